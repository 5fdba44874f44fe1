#pragma once
// Window messages: per-thread message queues, windows with a procedure,
// posting within and between processes of one user, sending within a
// process, timers and machine-wide registered message numbers.
//
// A window belongs to the thread that created it; its procedure runs on that
// thread only, from DispatchMessage or, for sent messages, inside the owner's
// GetMessage/PeekMessage/MsgWaitForMessages (or directly when the sender is
// the owner). Window handles are 32-bit, nonzero and unique among the live
// windows of the user on the machine; a handle is not handed out again for a
// long time after its window is gone.
//
// Posting to a window of another process goes over a datagram socket of the
// receiving process; only messages from the same user id are accepted.
// Posting never waits longer than a short bound when the receiver is
// flooded; it fails at once for a destroyed window or a dead process.
//
// Queues are created on first use (any call below made by the thread),
// so a worker that wants thread messages calls PeekMessage once first.
// The layer runs without any GUI toolkit; a toolkit's event loop can take
// over dispatching through the hooks in message_loop_hooks.h.

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

using HWND = uint32_t;
using UINT = uint32_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using UINT_PTR = uint64_t;

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;        // milliseconds of the monotonic clock, when posted
    uint32_t sender_pid = 0;  // process that posted or sent it (0: generated here)
    uint32_t sender_tid = 0;
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Registered numbers lie in this range.
inline constexpr UINT registered_message_first = 0xC000;
inline constexpr UINT registered_message_last = 0xFFFF;

using window_proc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// The same number for the same name (ASCII letters compared without case) in
// every process of the user; 0 for an empty name, a name longer than 255
// bytes of UTF-8, or when all numbers are taken.
UINT RegisterWindowMessage(std::string_view name);
UINT RegisterWindowMessage(std::wstring_view name);
UINT RegisterWindowMessage(std::u16string_view name);

// The kernel thread id of the caller.
uint32_t GetCurrentThreadId();

// Creates a window owned by the calling thread; 0 on failure (also when
// this process cannot receive from others). Windows still alive when their
// thread ends are dropped without WM_DESTROY.
HWND CreateWindow(window_proc proc);
// Sends WM_DESTROY to the procedure, then the handle is dead. Only the owning
// thread may destroy a window (false otherwise). Messages still queued for it
// are dropped.
bool DestroyWindow(HWND hwnd);
// Also true for live windows of other processes of the user.
bool IsWindow(HWND hwnd);
// The owning thread id (0 when hwnd is not a window); *pid gets the process.
uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* pid = nullptr);

// hwnd 0 posts a thread message to the calling thread. False for a dead
// window or process, or when the receiver stays full past a short bound.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// To a thread of this or another process; false when that thread has no queue.
bool PostThreadMessage(uint32_t thread_id, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exit_code);

// Within the process only (a window of another process gets nothing and 0;
// post to it instead): a direct call on the owning thread, otherwise
// queued to the owner while the sender waits (and handles messages sent to
// its own thread meanwhile, so two threads sending to each other do not
// deadlock). 0 when hwnd is not a window of this process.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// As SendMessage with a bounded wait. False on time-out or when the window is
// not a window of this process or is destroyed before it answers; *result is
// then left alone. A message that timed out before its procedure started is
// not dispatched at all; one that had started runs to its end and its reply
// is dropped (so lParam pointing to the sender's stack is only safe when the
// procedure does not keep using it after the time-out).
bool SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                        uint32_t timeout_ms, LRESULT* result = nullptr);
// True while the running window procedure handles a message sent with
// SendMessage from this process; false for posted messages, which may come
// from other processes.  A procedure that takes lParam as a pointer checks it.
bool InSendMessage();
// The process that posted or sent the message the running window procedure
// handles (this process for sent messages); 0 outside a procedure or for a
// message generated here (timers).
uint32_t current_message_sender_pid();

// Waits for a message. Returns 1 for a message, 0 for WM_QUIT, -1 on error
// (hwnd given but not a window of this process). hwnd and the range filter
// posted messages as the usual rules say (min = max = 0: all).
int GetMessage(MSG* msg, HWND hwnd = 0, UINT min_filter = 0, UINT max_filter = 0);
bool PeekMessage(MSG* msg, HWND hwnd = 0, UINT min_filter = 0, UINT max_filter = 0,
                 UINT remove = PM_REMOVE);
// Calls the procedure of msg->hwnd; 0 when it is not a window of this process.
LRESULT DispatchMessage(const MSG* msg);
// Waits until a message (posted, sent, a due timer or quit) is available to
// the calling thread or the time-out passes; messages sent to the thread are
// handled while waiting. True when something is available.
bool MsgWaitForMessages(uint32_t timeout_ms);

// A timer of the window's owning thread (hwnd 0: of the calling thread, with
// a new id unless `id` names an existing thread timer). The same (hwnd, id)
// replaces the earlier timer. Returns the timer id, 0 on failure. Periods
// below 10 ms are raised to 10 ms.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, uint32_t elapse_ms);
bool KillTimer(HWND hwnd, UINT_PTR id);

}  // namespace platform
