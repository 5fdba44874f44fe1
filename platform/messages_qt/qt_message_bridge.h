#pragma once
// Lets a Qt thread receive window messages while it runs a Qt event loop
// (QCoreApplication::exec, QThread::exec, modal dialogs) instead of a
// GetMessage loop.

#include <functional>

#include "platform/messages/window_messages.h"

namespace platform {

// After this call, messages for windows of the calling thread (posted from
// any thread or process, sent from other threads, timers) are dispatched by
// the thread's Qt event loop. A WM_QUIT ends that loop (the application's for
// the main thread) with its exit code. Thread messages (no window) go to
// `thread_message`, when given. False when no QCoreApplication exists.
// Calling it again replaces the thread-message handler.
bool attach_qt_message_bridge(std::function<void(const MSG&)> thread_message = {});

// Back to plain GetMessage/PeekMessage for the calling thread. Done by itself
// when the thread ends or the application object is destroyed.
void detach_qt_message_bridge();

}  // namespace platform
