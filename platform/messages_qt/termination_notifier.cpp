/*
 * Passes signals to the Qt event loop through a pipe: the signal handler writes a byte, and a
 * QSocketNotifier on the read end makes the callback, where ordinary code may run. The pipe
 * belongs to the process and is reused by later notifiers.
 */
#include "platform/messages_qt/termination_notifier.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
int g_pipe[2] = {-1, -1};

void on_signal(int)
{
    const char c = 1;
    // write() may be called in a signal handler. A full pipe fails at once instead of blocking.
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &c, 1);
}
}  // namespace

termination_notifier::termination_notifier(std::function<void()> on_terminate)
    : on_terminate_(std::move(on_terminate))
{
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char buf[16];
        // Emptying the pipe merges several pending signals into one callback.
        while (read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        if (on_terminate_) on_terminate_();
    });
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

termination_notifier::~termination_notifier()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
}

}  // namespace platform
