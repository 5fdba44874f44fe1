#pragma once
// Turns SIGTERM and SIGINT into a call on the Qt thread.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class termination_notifier {
public:
    explicit termination_notifier(std::function<void()> on_terminate);
    ~termination_notifier();
    termination_notifier(const termination_notifier&) = delete;
    termination_notifier& operator=(const termination_notifier&) = delete;

private:
    std::function<void()> on_terminate_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
