/*
 * Polls the input value of one sensor instance on a worker thread and posts each value read to a
 * window. start() takes what it needs from the settings on the caller's thread, and run() then
 * talks only to the device, asking it for the resolution if the settings had none. Each bus
 * exchange is made under an I/O token, and the loop sleeps in short slices so that a stop request
 * is noticed quickly.
 */
#include "configurator/adapters/polling_adapters.h"

#include <system_error>

#include "configurator/adapters/instance_adapters.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/settings/dali2_control_settings.h"

namespace {
using clock = std::chrono::steady_clock;
// Longest single sleep of the worker, and so about the longest delay before it sees a stop request
// while waiting for the next poll.
constexpr auto slice = std::chrono::milliseconds(20);
constexpr const char* polling_token_name = "Sensor polling";
}  // namespace

// ---------------------------------------------------------------- sensor

namespace {

uint8_t device_address_byte(const CDALIDevice& device)
{
    // A short address takes the upper bits with the lowest bit set: 5 gives 11 and 63 gives 127.
    return device.short_address < 64 ? static_cast<uint8_t>(device.short_address * 2 + 1) : 0xFF;
}

std::optional<uint8_t> instance_query(CDALIDevice& device, uint8_t instance, uint8_t opcode)
{
    if (device.short_address >= 64) return std::nullopt;  // never by broadcast
    const dali24_bit_frame frame(device_address_byte(device), instance, opcode, false, true);
    const int answer = device.send_frame(frame);
    // send_frame returns an int, and only 0 to 255 is an answer byte; everything else becomes "no
    // answer".
    if (answer < 0 || answer > 255) return std::nullopt;
    return static_cast<uint8_t>(answer);
}

}  // namespace

std::optional<uint8_t> query_instance_resolution(CDALIDevice& device, uint8_t instance)
{
    return instance_query(device, instance, 0x81);
}

std::optional<uint32_t> read_instance_input_value(CDALIDevice& device, uint8_t instance, uint8_t resolution)
{
    if (resolution < 1 || resolution > 32) return std::nullopt;
    // Rounded up to whole bytes: 8 bits need one query, 10 bits need two.
    const unsigned bytes = (resolution + 7u) / 8u;
    uint64_t combined = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        // The first byte has its own opcode and the following ones share another, so the queries
        // must stay in this order. One missing answer drops the whole value.
        const auto b = instance_query(device, instance, i == 0 ? 0x8C : 0x8D);
        if (!b) return std::nullopt;
        combined = combined << 8 | *b;
    }
    // The value is left-aligned in its bytes, so the unused low bits are shifted out. With 10
    // bits, the bytes 0xB5 and 0x6D make 0xB56D, and a shift by 16 - 10 = 6 gives 725.
    return static_cast<uint32_t>(combined >> (8 * bytes - resolution));
}

sensor_polling_adapter::sensor_polling_adapter(const uint8_t& instance, std::shared_ptr<CDALIDevice> device,
                                               const int32_t& period_ms, platform::HWND owner)
    : settings_(device ? working_settings_of(*device) : nullptr),
      settings_class_(classify_device_settings(settings_)),
      instance_(instance),
      period_ms_(period_ms),
      device_(std::move(device)),
      owner_(owner)
{
}

// The worker's lambda holds this, so it must not run on after the members are gone.
sensor_polling_adapter::~sensor_polling_adapter() { stop(); }

bool sensor_polling_adapter::is_valid() const
{
    if (settings_class_ != settings_class::dali2_control_device || !device_) return false;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(settings_);
    return s && instance_ < s->get_instance_count();
}

bool sensor_polling_adapter::start()
{
    // Ends an earlier worker first, so that two never poll for the same adapter.
    stop();
    // The stored resolution is read here, on the owner's thread; the worker
    // never touches the settings.
    uint8_t resolution = 0;
    const bool valid = is_valid();
    dali24_instance_adapter instance(instance_, settings_);
    if (valid && instance.is_valid() && instance.has_resolution()) resolution = instance.get_resolution();
    // Validity and resolution are captured by value, which keeps the worker away from the settings
    // object.
    worker_ = std::jthread([this, resolution, valid](std::stop_token stop) {
        if (valid) run(stop, resolution);
    });
    return is_running();
}

void sensor_polling_adapter::stop() { stop_polling_worker(worker_); }

void sensor_polling_adapter::run(std::stop_token stop, uint8_t resolution)
{
    const io_token_wait patience{std::chrono::milliseconds(1000), stop};
    if (resolution == 0) {
        if (io_operation_lock token(*device_, polling_token_name, patience); token) {
            try {
                resolution = query_instance_resolution(*device_, instance_).value_or(0);
            } catch (...) {
            }
        }
    }
    // Still 0 when the token was not granted or the device did not answer; polling then ends
    // before the first read.
    if (resolution < 1 || resolution > 32) return;
    auto due = clock::now();
    while (!stop.stop_requested()) {
        if (clock::now() < due) {
            std::this_thread::sleep_for(slice);
            continue;
        }
        // The token lives only in the inner block, so it is given back before the message is
        // posted and before the sleep, and other bus users get their turn.
        std::optional<uint32_t> v;
        {
            io_operation_lock token(*device_, polling_token_name, patience);
            if (token) {
                try {
                    v = read_instance_input_value(*device_, instance_, resolution);
                } catch (...) {  // a failed or aborted query posts nothing
                }
            }
        }
        if (v) {
            value_ = *v;
            if (owner_) platform::PostMessage(owner_, sensor_value_message(), *v, resolution);
        }
        // The period counts from the end of a read, so a slow bus stretches the interval and
        // missed polls do not pile up.
        due = clock::now() + std::chrono::milliseconds(period_ms_);
        if (stop.stop_requested()) break;
        std::this_thread::sleep_for(slice);
    }
}
