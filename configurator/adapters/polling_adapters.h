#pragma once
// Periodic work on a worker thread of its own, for windows that show values
// which change while they are open. The owner starts the adapter when it
// shows and stops it when it hides or closes; destruction stops it.
//
// The schedule runs on the steady clock, so setting the system clock does
// not stall or hurry it. Sleeps are 20 ms slices: a stop request is seen
// within about 20 ms plus the duration of the current tick.

#include <chrono>
#include <cstdint>
#include <functional>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "configurator/adapters/settings_adapter.h"
#include "platform/messages/window_messages.h"

// Requests stop and joins the worker; std::system_error when called from it.
void stop_polling_worker(std::jthread& worker);

class generic_polling_adapter {
public:
    generic_polling_adapter(int32_t period_ms, std::function<void()> on_tick, std::function<void()> on_stop = {});
    ~generic_polling_adapter();
    generic_polling_adapter(const generic_polling_adapter&) = delete;
    generic_polling_adapter& operator=(const generic_polling_adapter&) = delete;

    // A running worker keeps the copies it started with until it is restarted.
    void set(int32_t period_ms, std::function<void()> on_tick, std::function<void()> on_stop = {});
    // Stops a running worker first; true when a worker now runs.
    bool start();
    // Requests stop and joins; std::system_error when called from the worker.
    void stop();
    bool is_running() const { return worker_.get_id() != std::thread::id(); }

private:
    std::function<void()> on_tick_;
    std::function<void()> on_stop_;
    int32_t period_ms_;
    std::jthread worker_;
};

// The generic worker under the name the pages use: the action, the stop
// action and the period (a second unless told).
class periodic_task : public generic_polling_adapter {
public:
    static constexpr int32_t default_period_ms = 1000;
    explicit periodic_task(std::function<void()> action = {}, std::function<void()> stop_action = {},
                           int32_t period_ms = default_period_ms)
        : generic_polling_adapter(period_ms, std::move(action), std::move(stop_action))
    {
    }
};

// The message a sensor poller posts to its owner: wParam the raw input value
// (the instance's resolution wide), lParam the resolution in bits. A message
// of its own, so that no page reads it as one of its text or state messages.
platform::UINT sensor_value_message();

// Polls the input value of one instance of a DALI-2 control device under the
// bus's I/O token ("Sensor polling"); a poll whose token cannot be had within
// a second is skipped. The worker never changes the settings the pages edit:
// a resolution it had to ask the device for travels with each posted value,
// and the owner may store it on its own thread.
class sensor_polling_adapter {
public:
    sensor_polling_adapter(const uint8_t& instance, std::shared_ptr<CDALIDevice> device, const int32_t& period_ms,
                           platform::HWND owner);
    ~sensor_polling_adapter();
    sensor_polling_adapter(const sensor_polling_adapter&) = delete;
    sensor_polling_adapter& operator=(const sensor_polling_adapter&) = delete;

    bool is_valid() const;
    bool start();
    void stop();
    bool is_running() const { return worker_.get_id() != std::thread::id(); }
    // The last value read (written by the worker).
    uint32_t last_value() const { return value_.load(); }

private:
    void run(std::stop_token stop, uint8_t resolution);

    BaseDeviceSettings* settings_;
    int32_t settings_class_;
    uint8_t instance_;
    int32_t period_ms_;
    std::atomic<uint32_t> value_{0};
    std::shared_ptr<CDALIDevice> device_;
    platform::HWND owner_;
    std::jthread worker_;
};

// The bus side of a sensor poll, on the device's own address: the instance's
// resolution (instance query 0x81) and its input value (0x8C, then 0x8D per
// further byte, cut to the resolution). Empty without an answer.
std::optional<uint8_t> query_instance_resolution(CDALIDevice& device, uint8_t instance);
std::optional<uint32_t> read_instance_input_value(CDALIDevice& device, uint8_t instance, uint8_t resolution);
