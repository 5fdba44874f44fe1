/*
 * Runs a callback at intervals on a worker thread and provides the one way that thread is ended.
 * Restarting, stopping and destroying the adapter all go through stop_polling_worker, which
 * requests the stop before it joins. A separate function supplies the id of the message that
 * carries sensor values.
 */
#include "configurator/adapters/polling_adapters.h"

#include <system_error>


namespace {

using clock = std::chrono::steady_clock;
constexpr auto slice = std::chrono::milliseconds(20);

}  // namespace

void stop_polling_worker(std::jthread& worker)
{
    // A worker that was never started or is already joined has the default id, so repeated stops
    // do nothing.
    if (worker.get_id() == std::thread::id()) return;
    if (worker.get_id() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    worker.request_stop();
    worker.join();
    worker = std::jthread();
}

generic_polling_adapter::generic_polling_adapter(int32_t period_ms, std::function<void()> on_tick,
                                                 std::function<void()> on_stop)
    : on_tick_(std::move(on_tick)), on_stop_(std::move(on_stop)), period_ms_(period_ms)
{
}

generic_polling_adapter::~generic_polling_adapter() { stop(); }

void generic_polling_adapter::set(int32_t period_ms, std::function<void()> on_tick, std::function<void()> on_stop)
{
    period_ms_ = period_ms;
    on_tick_ = std::move(on_tick);
    on_stop_ = std::move(on_stop);
}

bool generic_polling_adapter::start()
{
    stop();
    // The callbacks and period are captured by value, so the worker touches no adapter member and
    // set can run beside it.
    worker_ = std::jthread([tick = on_tick_, done = on_stop_, period = std::chrono::milliseconds(period_ms_)](
                               std::stop_token stop) {
        auto due = clock::now();
        while (!stop.stop_requested()) {
            if (clock::now() >= due) {
                try {
                    tick();  // an empty callable throws, and is ignored like any failing tick
                } catch (...) {
                }
                // Counted from the end of the tick, so slow ticks never pile up: a 300 ms tick
                // with a 1000 ms period starts about every 1300 ms.
                due = clock::now() + period;
            }
            if (stop.stop_requested()) break;
            std::this_thread::sleep_for(slice);
        }
        // Runs on the worker before join returns, so a restart also runs the old stop action
        // before the new worker exists.
        if (done) done();
    });
    return is_running();
}

void generic_polling_adapter::stop() { stop_polling_worker(worker_); }

platform::UINT sensor_value_message()
{
    static const platform::UINT id = platform::RegisterWindowMessage(std::string_view("DALI-Presdan sensor input value"));
    return id;
}
