// Thread queues, windows and the calls on them. Windows and queues of this
// process are found in local maps; windows of other processes through the
// shared window table, and reached over the transport.

#include "platform/messages/window_messages.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "platform/messages/message_loop_hooks.h"
#include "platform/messages/message_transport.h"
#include "platform/messages/window_table.h"

namespace platform {
namespace {

using clock = std::chrono::steady_clock;

// A queue this long means its thread has stopped reading; further posts fail
// instead of growing memory without end.
constexpr size_t max_posted = 1u << 20;
// With a period of 0, take_locked would find the timer due again at every look and a loop would
// never get to sleep.
constexpr uint32_t min_timer_ms = 10;

// The cast keeps the low 32 bits, so the value wraps after 2^32 ms, about 49.7 days. Compare two
// times by unsigned subtraction, not by order.
uint32_t tick_ms() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock::now().time_since_epoch()).count());
}

struct thread_queue;

// Shared by the sender and the item in the receiver's queue, so either may let go first. Both
// sides change `phase` by compare-exchange only: queued to running to done or failed, queued
// straight to failed at teardown, and queued or running to abandoned on time-out. Whoever loses an
// exchange must accept the other side's outcome.
struct send_state {
    enum : int { queued, running, done, failed, abandoned };
    std::atomic<int> phase{queued};
    // Not atomic: written before `phase` becomes done and read only after done was seen.
    LRESULT result = 0;
    std::shared_ptr<thread_queue> sender;
};

struct sent_item {
    MSG msg;
    std::shared_ptr<send_state> state;
};

struct timer_entry {
    HWND hwnd;
    UINT_PTR id;
    uint32_t period_ms;
    clock::time_point due;
};

// `mutex` guards everything from `posted` down. Other threads reach the queue through a window
// entry or the thread map, and their shared_ptr may outlast the thread, so `alive` has to be
// checked under the lock before adding anything.
struct thread_queue {
    explicit thread_queue(uint32_t t) : tid(t) {}
    const uint32_t tid;
    std::mutex mutex;
    std::condition_variable cv;  // only the owning thread waits on it
    std::deque<MSG> posted;
    std::deque<sent_item> sent;
    std::vector<timer_entry> timers;
    bool quit = false;
    int quit_code = 0;
    bool alive = true;
    // Raised under the mutex just before the owner sleeps. A push that reads 0 may skip the
    // notify, because the owner looks at both deques again before it waits.
    int waiting = 0;
    // Shared so that a push can copy it under the lock and call it afterwards, even if the owner
    // replaces it in between.
    std::shared_ptr<const std::function<void()>> notifier;
};

struct window_entry {
    HWND hwnd;
    uint32_t tid;
    std::shared_ptr<thread_queue> queue;
    window_proc proc;
    bool destroying = false;  // touched by the owning thread only
};

struct process_state {
    uint32_t pid = 0;
    uint64_t start_time = 0;
    std::shared_mutex mutex;  // guards the two maps
    std::unordered_map<HWND, std::shared_ptr<window_entry>> windows;
    std::unordered_map<uint32_t, std::shared_ptr<thread_queue>> threads;
    bool transport_ok = false;  // other processes can reach our windows
};

std::atomic<process_state*> g_state{nullptr};
std::mutex g_state_mutex;
// Tells a queue made before a fork from one made after. The child inherits t_queue with epoch 1
// while g_epoch is now 2, so current_queue builds a new queue and ~queue_holder leaves the
// inherited one alone.
std::atomic<uint64_t> g_epoch{1};
std::atomic<UINT_PTR> g_next_thread_timer{0x10000};
thread_local uint32_t t_tid = 0;
// Set when the thread's queue has been torn down at thread exit, so that late
// calls from other thread-local destructors do not make a new queue.
thread_local bool t_queue_gone = false;

void deliver_received(const detail::received_message* messages, size_t count);

void after_fork_in_child() {
    // The child is a new process with one thread: nothing of the parent's
    // windows, queues or socket is its own. The old state is left behind
    // (other threads' objects in it may be half-changed).
    g_state.store(nullptr);
    // Another thread of the parent may have held the mutex at the fork. That thread does not exist
    // in the child, so only a freshly constructed mutex is sure to be unlocked.
    new (&g_state_mutex) std::mutex();
    g_epoch.fetch_add(1);
    t_tid = 0;
    detail::transport_forget_after_fork();
}

process_state& state() {
    process_state* s = g_state.load(std::memory_order_acquire);
    if (s) return *s;
    std::lock_guard guard(g_state_mutex);
    s = g_state.load();
    if (s) return *s;
    // The static survives a fork together with the registered handler, so a child that builds its
    // own state does not register it a second time.
    static bool fork_handler = (pthread_atfork(nullptr, nullptr, after_fork_in_child), true);
    (void)fork_handler;
    s = new process_state;  // lives as long as the process: the receiver thread uses it to the end
    s->pid = static_cast<uint32_t>(::getpid());
    s->start_time = detail::own_start_time();
    // Started before g_state is published. If a message arrives that early on another thread,
    // deliver_received calls state(), waits on g_state_mutex and then finds the finished object.
    s->transport_ok = detail::transport_start(deliver_received);
    g_state.store(s, std::memory_order_release);
    return *s;
}

// Call after changing `phase`. The sender tests `phase` under its own mutex before sleeping;
// passing through that mutex here means it has either seen the new value or is already waiting on
// cv. Without the empty lock the wake-up could fall between its test and its wait.
void notify_sender(send_state& st) {
    if (!st.sender) return;
    { std::lock_guard g(st.sender->mutex); }
    st.sender->cv.notify_all();
}

void teardown_queue(const std::shared_ptr<thread_queue>& q, process_state* s);

struct queue_holder {
    std::shared_ptr<thread_queue> queue;
    process_state* owner = nullptr;
    uint64_t epoch = 0;
    ~queue_holder() {
        t_queue_gone = true;
        if (queue && epoch == g_epoch.load()) teardown_queue(queue, owner);
        queue.reset();
    }
};
thread_local queue_holder t_queue;

// What a thread gets after its queue was torn down: takes nothing, holds nothing.
const std::shared_ptr<thread_queue>& dead_queue() {
    static const std::shared_ptr<thread_queue> dead = [] {
        auto q = std::make_shared<thread_queue>(0);
        q->alive = false;
        return q;
    }();
    return dead;
}

// Creates and registers the queue on a thread's first call. The entry in s.threads is what makes
// the thread reachable for PostThreadMessage, here and from deliver_received.
thread_queue& current_queue() {
    if (t_queue_gone) return *dead_queue();
    if (t_queue.queue && t_queue.epoch == g_epoch.load(std::memory_order_relaxed)) return *t_queue.queue;
    process_state& s = state();
    auto q = std::make_shared<thread_queue>(GetCurrentThreadId());
    {
        std::unique_lock lock(s.mutex);
        s.threads[q->tid] = q;
    }
    t_queue.queue = q;
    t_queue.owner = &s;
    t_queue.epoch = g_epoch.load();
    return *q;
}

// For callers that need the queue beyond the call: a send_state keeps its sender's queue this way,
// so a late reply can still lock and notify it after the sending thread has ended.
std::shared_ptr<thread_queue> current_queue_shared() {
    current_queue();
    return t_queue_gone ? dead_queue() : t_queue.queue;
}

void call_notifier(const std::shared_ptr<const std::function<void()>>& n) {
    if (n && *n) (*n)();
}

// Adds posted messages for one queue; false when the queue is gone or full.
bool push_posted(thread_queue& q, const MSG* messages, size_t count) {
    std::shared_ptr<const std::function<void()>> notify;
    bool wake;
    {
        std::lock_guard lock(q.mutex);
        // The whole run goes in or none of it. With 1048570 messages queued, 6 more just fit the
        // limit of 1048576, while 10 more are refused together.
        if (!q.alive || q.posted.size() + count > max_posted) return false;
        // Only a push that finds both deques empty calls the notifier. Code that sets one must
        // therefore drain the queue once told; further messages on a non-empty queue bring no
        // second call.
        if (q.posted.empty() && q.sent.empty()) notify = q.notifier;
        q.posted.insert(q.posted.end(), messages, messages + count);
        wake = q.waiting > 0;
    }
    if (wake) q.cv.notify_one();
    call_notifier(notify);
    return true;
}

// Refusing items once `alive` is false keeps a sender from waiting for an answer nobody will give:
// items queued earlier are failed by teardown_queue, later ones are turned away here.
bool push_sent(thread_queue& q, sent_item item) {
    std::shared_ptr<const std::function<void()>> notify;
    bool wake;
    {
        std::lock_guard lock(q.mutex);
        if (!q.alive) return false;
        if (q.posted.empty() && q.sent.empty()) notify = q.notifier;
        q.sent.push_back(std::move(item));
        wake = q.waiting > 0;
    }
    if (wake) q.cv.notify_one();
    call_notifier(notify);
    return true;
}

// Timers or quit changed: the loop must look again.
void wake_queue(thread_queue& q) {
    std::shared_ptr<const std::function<void()>> notify;
    {
        std::lock_guard lock(q.mutex);
        notify = q.notifier;
    }
    q.cv.notify_one();
    call_notifier(notify);
}

// The returned shared_ptr keeps the entry and its procedure alive after the map lock is dropped,
// even if the procedure destroys its own window while running.
std::shared_ptr<window_entry> find_window(HWND hwnd) {
    if (hwnd == 0) return nullptr;
    process_state& s = state();
    std::shared_lock lock(s.mutex);
    auto it = s.windows.find(hwnd);
    return it == s.windows.end() ? nullptr : it->second;
}

// Whether the procedure running on this thread was reached by SendMessage
// from this process (a record behind lParam can then be trusted).
thread_local bool tls_in_send = false;
// The process the message being handled came from (0: generated here).
thread_local uint32_t tls_sender_pid = 0;

// Restores the previous values on exit, so nesting works: a procedure handling a posted message
// may call SendMessage on its own window, and InSendMessage is true inside that call and false
// again after it.
struct send_scope {
    explicit send_scope(bool sent, uint32_t sender = 0)
        : saved(tls_in_send), saved_sender(tls_sender_pid)
    {
        tls_in_send = sent;
        tls_sender_pid = sent ? state().pid : sender;
    }
    ~send_scope()
    {
        tls_in_send = saved;
        tls_sender_pid = saved_sender;
    }
    bool saved;
    uint32_t saved_sender;
};

void handle_sent(sent_item& item) {
    send_state& st = *item.state;
    int expected = send_state::queued;
    if (!st.phase.compare_exchange_strong(expected, send_state::running)) return;  // sender gave up
    // Looked up only now, since the window may have been destroyed after the item was queued.
    // DestroyWindow leaves sent items in place and relies on this to fail them.
    auto w = find_window(item.msg.hwnd);
    if (!w) {
        expected = send_state::running;
        st.phase.compare_exchange_strong(expected, send_state::failed);
    } else {
        send_scope scope(true);
        LRESULT r = w->proc(item.msg.hwnd, item.msg.message, item.msg.wParam, item.msg.lParam);
        st.result = r;
        // Not a plain store: on time-out the sender may have moved `phase` from running to
        // abandoned, and that must stand.
        expected = send_state::running;
        st.phase.compare_exchange_strong(expected, send_state::done);
    }
    notify_sender(st);
}

void fail_sent(std::deque<sent_item>& items) {
    for (auto& item : items) {
        int expected = send_state::queued;
        if (item.state->phase.compare_exchange_strong(expected, send_state::failed)) notify_sender(*item.state);
    }
}

// Runs at thread exit. Clearing `alive` first, under the lock, stops new items; only then can the
// pending ones be failed without missing any.
void teardown_queue(const std::shared_ptr<thread_queue>& q, process_state* s) {
    std::deque<sent_item> pending;
    {
        std::lock_guard lock(q->mutex);
        q->alive = false;
        pending.swap(q->sent);
        q->posted.clear();
        q->timers.clear();
        q->notifier.reset();
    }
    // Done with q's mutex released, because notify_sender locks the sender's queue and holding two
    // queue mutexes at once could deadlock.
    fail_sent(pending);
    if (!s) return;
    std::vector<HWND> released;
    {
        std::unique_lock lock(s->mutex);
        auto t = s->threads.find(q->tid);
        // Erases the entry only while it still refers to this queue, not one registered later
        // under the same thread id.
        if (t != s->threads.end() && t->second == q) s->threads.erase(t);
        for (auto it = s->windows.begin(); it != s->windows.end();) {
            if (it->second->queue == q) {
                released.push_back(it->first);
                it = s->windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HWND h : released) detail::window_table_release(h);
}

// Both ends of the range count, so lo = hi = 0x8001 selects one number. Only 0 with 0 means no
// range; a lo above hi matches nothing.
bool matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
    if (filter != 0 && m.hwnd != filter) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// take_locked and next_due_locked both use this test. If they differed, a loop could wake for a
// timer it then refuses to take, and spin.
bool timer_matches(const timer_entry& t, HWND filter, UINT lo, UINT hi) {
    if (filter != 0 && t.hwnd != filter) return false;
    return (lo == 0 && hi == 0) || (WM_TIMER >= lo && WM_TIMER <= hi);
}

// With the queue locked (released around sent messages): handles all sent
// messages, then takes the first matching posted message, quit or due timer.
bool take_locked(thread_queue& q, std::unique_lock<std::mutex>& lock, MSG* out, HWND filter, UINT lo, UINT hi,
                 bool remove) {
    while (!q.sent.empty()) {
        // The item leaves the deque before the lock is released. The procedure may post to this
        // queue or run a loop of its own, which would otherwise find the same item again.
        sent_item item = std::move(q.sent.front());
        q.sent.pop_front();
        lock.unlock();
        handle_sent(item);
        lock.lock();
    }
    if (filter == 0 && lo == 0 && hi == 0) {
        if (!q.posted.empty()) {
            *out = q.posted.front();
            if (remove) q.posted.pop_front();
            return true;
        }
    } else {
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (!matches(*it, filter, lo, hi)) continue;
            *out = *it;
            if (remove) q.posted.erase(it);
            return true;
        }
    }
    // Quit ignores the filter but yields to posted messages that match it, so messages already
    // queued are still delivered to an unfiltered loop first.
    if (q.quit) {
        *out = MSG{};
        out->message = WM_QUIT;
        // Going through int64_t extends the sign: exit code -1 becomes all ones in wParam and
        // reads back as -1 when cast to int.
        out->wParam = static_cast<WPARAM>(static_cast<int64_t>(q.quit_code));
        out->time = tick_ms();
        if (remove) q.quit = false;
        return true;
    }
    if (!q.timers.empty()) {
        const auto now = clock::now();
        // Takes the timer that has been due longest. At time 105, one due at 90 goes before one
        // due at 100, so a fast timer that keeps coming due cannot shut out a slow one.
        timer_entry* best = nullptr;
        for (auto& t : q.timers)
            if (t.due <= now && timer_matches(t, filter, lo, hi) && (!best || t.due < best->due)) best = &t;
        if (best) {
            *out = MSG{};
            out->hwnd = best->hwnd;
            out->message = WM_TIMER;
            out->wParam = best->id;
            out->time = tick_ms();
            // One WM_TIMER at a time: the next is due a period after this one
            // was taken, however late the loop came.
            if (remove) best->due = now + std::chrono::milliseconds(best->period_ms);
            return true;
        }
    }
    return false;
}

std::optional<clock::time_point> next_due_locked(const thread_queue& q, HWND filter, UINT lo, UINT hi) {
    std::optional<clock::time_point> due;
    for (const auto& t : q.timers)
        if (timer_matches(t, filter, lo, hi) && (!due || t.due < *due)) due = t.due;
    return due;
}

// A window of another thread is refused even within this process, as its messages sit in a queue
// the caller does not read.
bool filter_ok(HWND filter) {
    if (filter == 0) return true;
    auto w = find_window(filter);
    return w && w->tid == GetCurrentThreadId();
}

void deliver_received(const detail::received_message* messages, size_t count) {
    process_state& s = state();
    // Runs of messages for the same queue go in with one lock.
    MSG run[64];
    size_t run_length = 0;
    thread_queue* run_queue = nullptr;
    // Held until the last flush. run_queue is a bare pointer, and teardown_queue needs this lock
    // exclusively before it can drop the map's references to the queue.
    std::shared_lock lock(s.mutex);
    auto flush = [&] {
        if (run_queue && run_length) push_posted(*run_queue, run, run_length);
        run_length = 0;
    };
    for (size_t i = 0; i < count; ++i) {
        const wire::posted_message& b = messages[i].body;
        thread_queue* q = nullptr;
        MSG m;
        m.message = b.message;
        m.wParam = b.wparam;
        m.lParam = b.lparam;
        m.time = b.time;
        // The process id comes from the transport's record, the thread id from the body that the
        // sender filled in.
        m.sender_pid = messages[i].sender_pid;
        m.sender_tid = b.sender_tid;
        if (b.kind == static_cast<uint32_t>(wire::target_kind::window)) {
            auto it = s.windows.find(b.target);
            if (it == s.windows.end()) continue;  // destroyed meanwhile
            q = it->second->queue.get();
            m.hwnd = b.target;
        } else if (b.kind == static_cast<uint32_t>(wire::target_kind::thread)) {
            auto it = s.threads.find(b.target);
            if (it == s.threads.end()) continue;
            q = it->second.get();
            m.hwnd = 0;
        } else {
            continue;
        }
        // A change of queue or a full buffer ends the run, which keeps the order of arrival. 130
        // messages for one queue go in as 64, 64 and 2; targets A, A, B, A make three runs.
        if (q != run_queue || run_length == std::size(run)) {
            flush();
            run_queue = q;
        }
        run[run_length++] = m;
    }
    flush();
}

bool send_to_process(uint32_t pid, uint64_t start_time, wire::target_kind kind, uint32_t target, UINT message,
                     WPARAM wParam, LPARAM lParam) {
    wire::posted_message b;
    b.magic = wire::post_magic;
    b.kind = static_cast<uint32_t>(kind);
    b.target = target;
    b.message = message;
    b.wparam = wParam;
    b.lparam = lParam;
    b.time = tick_ms();
    b.sender_tid = GetCurrentThreadId();
    return detail::transport_send(pid, start_time, b);
}

// The process a thread belongs to, from /proc; 0 when there is no such thread.
uint32_t thread_group_of(uint32_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/status", tid);
    FILE* f = std::fopen(path, "re");
    if (!f) return 0;
    char line[256];
    uint32_t tgid = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Tgid: %u", &tgid) == 1) break;
    std::fclose(f);
    return tgid;
}

MSG make_msg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = tick_ms();
    m.sender_pid = state().pid;
    m.sender_tid = GetCurrentThreadId();
    return m;
}

}  // namespace

uint32_t GetCurrentThreadId() {
    if (t_tid == 0) t_tid = static_cast<uint32_t>(::gettid());
    return t_tid;
}

HWND CreateWindow(window_proc proc) {
    process_state& s = state();
    // A window that other processes could not reach would fail silently later.
    if (!s.transport_ok || t_queue_gone) return 0;
    // Makes sure t_queue.queue is set before the entry copies it.
    current_queue();
    auto entry = std::make_shared<window_entry>();
    entry->tid = GetCurrentThreadId();
    entry->queue = t_queue.queue;
    entry->proc = std::move(proc);
    HWND hwnd = detail::window_table_allocate({s.pid, entry->tid, s.start_time});
    if (hwnd == 0) return 0;
    entry->hwnd = hwnd;
    std::unique_lock lock(s.mutex);
    s.windows[hwnd] = std::move(entry);
    return hwnd;
}

bool DestroyWindow(HWND hwnd) {
    auto w = find_window(hwnd);
    if (!w || w->tid != GetCurrentThreadId() || w->destroying) return false;
    // A procedure that calls DestroyWindow again while handling WM_DESTROY gets false instead of
    // recursing.
    w->destroying = true;
    if (w->proc) w->proc(hwnd, WM_DESTROY, 0, 0);
    process_state& s = state();
    {
        std::unique_lock lock(s.mutex);
        // PostMessage and deliver_received push to a window's queue while holding this lock
        // shared. Once the erase is done, no posted message for hwnd can still arrive, so the
        // purge below leaves none behind. Purging first would let one slip in between.
        s.windows.erase(hwnd);
    }
    detail::window_table_release(hwnd);
    {
        std::lock_guard lock(w->queue->mutex);
        auto& timers = w->queue->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const timer_entry& t) { return t.hwnd == hwnd; }),
                     timers.end());
        auto& posted = w->queue->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                     posted.end());
    }
    return true;
}

bool IsWindow(HWND hwnd) { return GetWindowThreadProcessId(hwnd, nullptr) != 0; }

uint32_t GetWindowThreadProcessId(HWND hwnd, uint32_t* pid) {
    if (hwnd == 0) return 0;
    process_state& s = state();
    if (auto w = find_window(hwnd)) {
        if (pid) *pid = s.pid;
        return w->tid;
    }
    detail::window_owner owner;
    if (!detail::window_table_lookup(hwnd, &owner)) return 0;
    if (owner.pid == s.pid && owner.start_time == s.start_time) return 0;  // ours, already gone
    // An entry can outlive a process that ended without releasing it, so the owner is checked by
    // pid and start time together; the pid alone may belong to a newer process.
    if (!detail::process_alive(owner.pid, owner.start_time)) return 0;
    if (pid) *pid = owner.pid;
    return owner.tid;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == 0) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
    process_state& s = state();
    {
        // Stays locked during the push, which DestroyWindow depends on when it clears the queue.
        std::shared_lock lock(s.mutex);
        auto it = s.windows.find(hwnd);
        if (it != s.windows.end()) {
            MSG m = make_msg(hwnd, message, wParam, lParam);
            return push_posted(*it->second->queue, &m, 1);
        }
    }
    detail::window_owner owner;
    if (!detail::window_table_lookup(hwnd, &owner)) return false;
    if (owner.pid == s.pid) return false;  // a window of ours that is gone, or of a dead process with our pid
    return send_to_process(owner.pid, owner.start_time, wire::target_kind::window, hwnd, message, wParam, lParam);
}

bool PostThreadMessage(uint32_t thread_id, UINT message, WPARAM wParam, LPARAM lParam) {
    if (thread_id == 0) return false;
    process_state& s = state();
    std::shared_ptr<thread_queue> q;
    {
        std::shared_lock lock(s.mutex);
        auto it = s.threads.find(thread_id);
        if (it != s.threads.end()) q = it->second;
    }
    // Pushed after the map lock is released; the copied shared_ptr keeps the queue valid, and
    // push_posted refuses if the thread has ended meanwhile.
    if (q) {
        MSG m = make_msg(0, message, wParam, lParam);
        return push_posted(*q, &m, 1);
    }
    uint32_t pid = thread_group_of(thread_id);
    if (pid == 0 || pid == s.pid) return false;
    uint64_t start = wire::process_start_time(pid);
    if (start == 0) return false;
    return send_to_process(pid, start, wire::target_kind::thread, thread_id, message, wParam, lParam);
}

// Quit is a flag, not a queued message. Calls with 5 and then 7 before the loop looks give a
// single WM_QUIT carrying 7.
void PostQuitMessage(int exit_code) {
    thread_queue& q = current_queue();
    {
        std::lock_guard lock(q.mutex);
        q.quit = true;
        q.quit_code = exit_code;
    }
    wake_queue(q);
}

bool SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, uint32_t timeout_ms,
                        LRESULT* result) {
    auto w = find_window(hwnd);
    if (!w) return false;
    // A direct call on the owner's thread; timeout_ms plays no part, since the caller is the one
    // running the procedure.
    if (w->tid == GetCurrentThreadId()) {
        send_scope scope(true);
        LRESULT r = w->proc(hwnd, message, wParam, lParam);
        if (result) *result = r;
        return true;
    }
    auto self = current_queue_shared();
    auto st = std::make_shared<send_state>();
    st->sender = self;
    if (!push_sent(*w->queue, sent_item{make_msg(hwnd, message, wParam, lParam), st})) return false;
    // Lets go of the entry so that a long wait does not keep a destroyed window's procedure alive.
    w.reset();

    const bool bounded = timeout_ms != 0xFFFFFFFFu;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock lock(self->mutex);
    for (;;) {
        // Read with self->mutex held, the other half of the handshake in notify_sender.
        int phase = st->phase.load();
        if (phase == send_state::done) {
            if (result) *result = st->result;
            return true;
        }
        if (phase == send_state::failed) return false;
        if (!self->sent.empty()) {
            // Another thread sends to us while we wait for it (or for a third).
            sent_item item = std::move(self->sent.front());
            self->sent.pop_front();
            lock.unlock();
            handle_sent(item);
            lock.lock();
            continue;
        }
        ++self->waiting;
        bool timed_out = false;
        if (bounded)
            timed_out = self->cv.wait_until(lock, deadline) == std::cv_status::timeout;
        else
            self->cv.wait(lock);
        --self->waiting;
        if (timed_out) {
            // Giving up is a race with handle_sent. Winning from queued means the procedure will
            // not start; winning from running means its reply is dropped. If both exchanges fail,
            // `phase` is normally done or failed by now and the next pass returns that outcome.
            int expected = send_state::queued;
            if (st->phase.compare_exchange_strong(expected, send_state::abandoned)) return false;
            expected = send_state::running;
            if (st->phase.compare_exchange_strong(expected, send_state::abandoned)) return false;
            // It finished just now: take the answer.
        }
    }
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    SendMessageTimeout(hwnd, message, wParam, lParam, 0xFFFFFFFFu, &r);
    return r;
}

int GetMessage(MSG* msg, HWND hwnd, UINT min_filter, UINT max_filter) {
    if (!msg || !filter_ok(hwnd)) return -1;
    thread_queue& q = current_queue();
    std::unique_lock lock(q.mutex);
    // Each wake-up, whether from a push, a due timer or no cause at all, leads back to
    // take_locked, which decides afresh what is there.
    for (;;) {
        if (!q.alive) return -1;  // called while the thread ends
        if (take_locked(q, lock, msg, hwnd, min_filter, max_filter, true)) return msg->message == WM_QUIT ? 0 : 1;
        auto due = next_due_locked(q, hwnd, min_filter, max_filter);
        ++q.waiting;
        if (due)
            q.cv.wait_until(lock, *due);
        else
            q.cv.wait(lock);
        --q.waiting;
    }
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT min_filter, UINT max_filter, UINT remove) {
    if (!msg || !filter_ok(hwnd)) return false;
    thread_queue& q = current_queue();
    std::unique_lock lock(q.mutex);
    // Does not wait, but still runs pending sent messages. Without PM_REMOVE the message, the quit
    // flag or the timer's due time stays as it was, so the next call reports it again.
    return take_locked(q, lock, msg, hwnd, min_filter, max_filter, (remove & PM_REMOVE) != 0);
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || msg->hwnd == 0) return 0;
    auto w = find_window(msg->hwnd);
    // The window may have been destroyed after the message was taken from the queue; the message
    // is then dropped with 0.
    if (!w || w->tid != GetCurrentThreadId() || !w->proc) return 0;
    send_scope scope(false, msg->sender_pid);
    return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool InSendMessage() { return tls_in_send; }

uint32_t current_message_sender_pid() { return tls_sender_pid; }

bool MsgWaitForMessages(uint32_t timeout_ms) {
    thread_queue& q = current_queue();
    const bool bounded = timeout_ms != 0xFFFFFFFFu;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock lock(q.mutex);
    for (;;) {
        if (!q.alive) return false;
        // Sent messages are run here but do not count as something available, so the wait goes on
        // after them.
        while (!q.sent.empty()) {
            sent_item item = std::move(q.sent.front());
            q.sent.pop_front();
            lock.unlock();
            handle_sent(item);
            lock.lock();
        }
        if (!q.posted.empty() || q.quit) return true;
        auto due = next_due_locked(q, 0, 0, 0);
        const auto now = clock::now();
        if (due && *due <= now) return true;
        // Tested after the queue and the timers, so a time-out of 0 works as a poll that still
        // reports what is ready.
        if (bounded && now >= deadline) return false;
        auto until = bounded ? deadline : clock::time_point::max();
        // Sleeps to the nearer of the two times. With a 100 ms time-out and a timer due in 30 ms
        // it wakes at 30 and returns true through the due test.
        if (due && *due < until) until = *due;
        ++q.waiting;
        if (until == clock::time_point::max())
            q.cv.wait(lock);
        else
            q.cv.wait_until(lock, until);
        --q.waiting;
    }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, uint32_t elapse_ms) {
    std::shared_ptr<thread_queue> q;
    if (hwnd != 0) {
        auto w = find_window(hwnd);
        if (!w) return 0;
        q = w->queue;
    } else {
        q = current_queue_shared();
    }
    const uint32_t period = std::max(elapse_ms, min_timer_ms);
    UINT_PTR result;
    {
        std::lock_guard lock(q->mutex);
        if (!q->alive) return 0;
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const timer_entry& t) { return t.hwnd == hwnd && t.id == id; });
        // An unknown id for a thread timer is replaced, not kept: the first SetTimer(0, 7, 100) in
        // a process returns 65536. Pass the returned id to restart or kill that timer.
        if (hwnd == 0 && it == q->timers.end()) id = g_next_thread_timer.fetch_add(1);
        const auto due = clock::now() + std::chrono::milliseconds(period);
        if (it != q->timers.end()) {
            it->period_ms = period;
            it->due = due;
        } else {
            q->timers.push_back({hwnd, id, period, due});
        }
        // 0 means failure, so a window timer with id 0 reports 1, while its WM_TIMER and KillTimer
        // still use 0.
        result = id != 0 ? id : 1;
    }
    // Has to follow the block above, because wake_queue locks the same non-recursive mutex.
    wake_queue(*q);
    return result;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<thread_queue> q;
    if (hwnd != 0) {
        auto w = find_window(hwnd);
        if (!w) return false;
        q = w->queue;
    } else {
        q = current_queue_shared();
    }
    std::lock_guard lock(q->mutex);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const timer_entry& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) return false;
    // No wake-up is needed: a loop sleeping towards this timer wakes once, finds nothing due and
    // waits again. Timers are not stored as posted messages, so none is left to remove.
    q->timers.erase(it);
    return true;
}

// The notifier runs on whichever thread pushes. It should only wake a loop: PostMessage and
// deliver_received hold the map lock while it runs, so calling back into functions that take that
// lock can block.
void set_queue_notifier(std::function<void()> notifier) {
    if (t_queue_gone) return;  // the queue and its notifier are gone already
    thread_queue& q = current_queue();
    std::lock_guard lock(q.mutex);
    if (notifier)
        q.notifier = std::make_shared<const std::function<void()>>(std::move(notifier));
    else
        q.notifier.reset();
}

int64_t next_timer_delay_ms() {
    thread_queue& q = current_queue();
    std::lock_guard lock(q.mutex);
    auto due = next_due_locked(q, 0, 0, 0);
    if (!due) return -1;
    // Rounds up so that a caller sleeping this long does not wake early: 0.4 ms left gives 1,
    // where 0 would make it spin until the timer is due. Overdue timers give 0.
    auto delay = std::chrono::ceil<std::chrono::milliseconds>(*due - clock::now()).count();
    return delay < 0 ? 0 : delay;
}

}  // namespace platform
