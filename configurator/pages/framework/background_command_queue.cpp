#include "configurator/pages/framework/background_command_queue.h"

#include "configurator/bus/bus_interface.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/bus_action.h"
#include "platform/logging/logger.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BG_PAUSE() _mm_pause()
#else
#define BG_PAUSE() std::this_thread::yield()
#endif

background_command_queue::~background_command_queue() { stop(); }

void background_command_queue::stop()
{
    std::shared_ptr<std::jthread> thread;
    {
        std::lock_guard guard(thread_lock_);
        thread = std::move(thread_);
    }
    // Stop request, then join: a running command is waited for.
    thread.reset();
    background_command dropped;
    while (pop(dropped)) dropped = {};
}

bool background_command_queue::push(std::shared_ptr<CDALIDevice> device,
                                    std::function<void(std::shared_ptr<CDALIDevice>)> command)
{
    background_command entry{std::move(command), device ? device->id : 0u};
    bool stored = false;
    int32_t w = write_index_.load();
    while (w - read_index_.load() < static_cast<int32_t>(slot_count)) {
        if (write_index_.compare_exchange_weak(w, w + 1)) {
            std::atomic<uint8_t>& state = states_[static_cast<unsigned>(w) & (slot_count - 1)];
            for (uint8_t expected = 0; !state.compare_exchange_weak(expected, 1); expected = 0) BG_PAUSE();
            slots_[static_cast<unsigned>(w) & (slot_count - 1)] = std::move(entry);
            state.store(2, std::memory_order_release);
            stored = true;
            break;
        }
    }
    if (running_.exchange(1) == 0) start_thread();
    return stored;
}

bool background_command_queue::pop(background_command& out)
{
    int32_t r = read_index_.load();
    while (write_index_.load() - r > 0) {
        if (read_index_.compare_exchange_weak(r, r + 1)) {
            std::atomic<uint8_t>& state = states_[static_cast<unsigned>(r) & (slot_count - 1)];
            for (uint8_t expected = 2; !state.compare_exchange_weak(expected, 3); expected = 2) BG_PAUSE();
            out = std::move(slots_[static_cast<unsigned>(r) & (slot_count - 1)]);
            slots_[static_cast<unsigned>(r) & (slot_count - 1)] = {};
            state.store(0, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void background_command_queue::start_thread()
{
    auto next = std::make_shared<std::jthread>([this](std::stop_token stop) { run(stop); });
    std::shared_ptr<std::jthread> previous;
    {
        std::lock_guard guard(thread_lock_);
        previous = std::exchange(thread_, std::move(next));
    }
    // The previous thread has cleared the running flag: it is at its end.
    previous.reset();
}

void background_command_queue::run(std::stop_token stop)
{
    logging::set_thread_name("dali_bgt");
    logging::info("DALI background commands thread started");
    using clock = std::chrono::steady_clock;
    for (;;) {
        auto deadline = clock::now() + idle_time;
        while (!stop.stop_requested() && clock::now() < deadline) {
            background_command entry;
            try {
                if (!pop(entry)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                const auto command = [&entry](const std::shared_ptr<CDALIDevice>& device) {
                    return [&entry, device](bus_action_progress&) { entry.command(device); };
                };
                if (entry.device_id == 0) {
                    // A failed command is dropped; the next one runs.
                    bus_action_run(bus_action{nullptr, background_command_queue::holder_name}).run(command(nullptr));
                    deadline = clock::now() + idle_time;
                    continue;
                }
                // The command waits as long as it takes: for its device to be
                // found and for the token, however long another holds it.
                bool done = false;
                while (!done && !stop.stop_requested()) {
                    std::shared_ptr<CDALIDevice> device = find_device_in_networks(entry.device_id);
                    if (!device) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        continue;
                    }
                    bus_action action = bus_action::on(*device, background_command_queue::holder_name);
                    if (!action.bus) {
                        // A device command needs the bus: wait for the device's network to get one.
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        continue;
                    }
                    bus_action_run run(std::move(action), stop);
                    if (!run.started()) continue;
                    done = true;
                    // A failed command is dropped as well.
                    run.run(command(device));
                    deadline = clock::now() + idle_time;
                }
            } catch (...) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (stop.stop_requested()) {
            background_command dropped;
            while (pop(dropped)) dropped = {};
            running_.store(0);
            break;
        }
        running_.store(0);
        // A command pushed between the last empty pop and the flag's clearing
        // found the flag set and started no thread: serve it here rather than
        // leave it waiting for the next push.
        if (waiting() == 0 || running_.exchange(1) != 0) break;
    }
    logging::info("DALI background commands thread finished");
}
