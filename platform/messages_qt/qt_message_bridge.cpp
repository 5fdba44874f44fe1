/*
 * Drains a thread's message queue from inside its Qt event loop. The queue notifier calls
 * pump_link::request(), which posts a drain event to the thread's message_pump; drain() then
 * dispatches messages and arms a QTimer for the next window timer. The bridge itself is
 * thread-local, while the link is shared with the notifier and guards its pump pointer with a
 * mutex.
 */
#include "platform/messages_qt/qt_message_bridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/messages/message_loop_hooks.h"

namespace platform {
namespace {

// A burst is drained in slices so that the Qt loop keeps serving its own
// events (painting, input) during a flood.
constexpr int slice = 512;

// registerEventType() gives a new number on each call, so the first one is kept and shared by the
// pumps of all threads.
QEvent::Type drain_event_type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Shared with the notifier, which runs on other threads and may outlive the pump.
struct pump_link {
    // Held across postEvent, so detach() cannot clear and delete the pump between the check and
    // the post.
    std::mutex mutex;
    QObject* pump = nullptr;
    std::atomic<bool> pending{false};

    void request() {
        std::lock_guard guard(mutex);
        // While a drain event is outstanding, further requests post nothing: a thousand messages
        // before the next drain cost one Qt event.
        if (pump && !pending.exchange(true)) QCoreApplication::postEvent(pump, new QEvent(drain_event_type()));
    }
};

class message_pump : public QObject {
public:
    explicit message_pump(std::shared_ptr<pump_link> link) : link_(std::move(link)) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { drain(); });
    }

    std::function<void(const MSG&)> thread_message;

    bool event(QEvent* e) override {
        if (e->type() != drain_event_type()) return QObject::event(e);
        drain();
        return true;
    }

    void drain() {
        // Cleared before the first peek, so a message arriving during the drain posts a new event.
        // Cleared after the loop, one that came just after the last peek could stay unnoticed.
        link_->pending.store(false);
        MSG msg;
        for (int n = 0; PeekMessage(&msg); ++n) {
            if (msg.message == WM_QUIT) {
                const int code = static_cast<int>(static_cast<int64_t>(msg.wParam));
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    QCoreApplication::exit(code);
                else
                    QThread::currentThread()->exit(code);
                break;
            }
            if (msg.hwnd == 0) {
                if (thread_message) thread_message(msg);
            } else {
                DispatchMessage(&msg);
            }
            // The rest waits for a new event, which queues behind those Qt already holds.
            if (n + 1 == slice) {
                link_->request();
                break;
            }
        }
        // Negative means no timer is set. Longer delays are clamped to what QTimer's int can hold;
        // firing early only drains and arms again.
        const int64_t delay = next_timer_delay_ms();
        if (delay < 0)
            timer_.stop();
        else
            timer_.start(static_cast<int>(std::min<int64_t>(delay, 0x7FFFFFFF)));
    }

private:
    std::shared_ptr<pump_link> link_;
    QTimer timer_;
};

struct thread_bridge {
    std::shared_ptr<pump_link> link;
    std::unique_ptr<message_pump> pump;

    void detach() {
        if (!pump) return;
        // The notifier is removed first; clearing the pointer under the mutex then covers a call
        // that is already running.
        set_queue_notifier({});
        {
            std::lock_guard guard(link->mutex);
            link->pump = nullptr;
        }
        // Without an application the event machinery is gone; a QObject
        // with a timer cannot be torn down cleanly any more.
        if (QCoreApplication::instance())
            pump.reset();
        else
            (void)pump.release();
        link.reset();
    }
    ~thread_bridge() { detach(); }
};

thread_local thread_bridge t_bridge;

void detach_main_thread_bridge() { detach_qt_message_bridge(); }

}  // namespace

bool attach_qt_message_bridge(std::function<void(const MSG&)> thread_message) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (!t_bridge.pump) {
        t_bridge.link = std::make_shared<pump_link>();
        t_bridge.pump = std::make_unique<message_pump>(t_bridge.link);
        {
            std::lock_guard guard(t_bridge.link->mutex);
            t_bridge.link->pump = t_bridge.pump.get();
        }
        // Weak, so the notifier does not keep the link alive after detach.
        std::weak_ptr<pump_link> weak = t_bridge.link;
        set_queue_notifier([weak] {
            if (auto link = weak.lock()) link->request();
        });
        // Runs the detach while the application is being destroyed, ahead of the main thread's
        // thread-local destructors.
        if (QThread::currentThread() == app->thread()) qAddPostRoutine(detach_main_thread_bridge);
    }
    t_bridge.pump->thread_message = std::move(thread_message);
    // Whatever arrived before the bridge, and the timers already set.
    t_bridge.link->request();
    return true;
}

void detach_qt_message_bridge() { t_bridge.detach(); }

}  // namespace platform
