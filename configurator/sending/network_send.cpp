// The network end of the send path: capability checks, the offline state,
// frame logging, the retry of packets a bridge destroyed and the 24-bit
// write-enable state; bridge detection and quiet mode around addressing.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/bus/bus_results.h"
#include "common/protocol/frames.h"
#include "configurator/model/bus_message.h"
#include "configurator/sending/device_send.h"
#include "configurator/sending/frame_log_mask.h"
#include "configurator/sending/progress_tracker.h"
#include "platform/logging/logger.h"

namespace {

namespace types = protocol::bus_message;

constexpr int32_t retry_limit_cap_ms = 20000;
constexpr auto retry_pause = std::chrono::milliseconds(10);
constexpr int64_t bridge_check_period_ticks = 3'000'000'000;  // 300 s in 100 ns
constexpr uint32_t enable_write_memory_24 = 0xFE15;

// Bridge detection on any network runs once at a time: a detection sends
// frames, and nested or concurrent questions get the cached answer.
std::atomic<bool> bridge_detection_running{false};

int64_t now_ticks()
{
    using namespace std::chrono;
    return duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(system_clock::now().time_since_epoch()).count();
}

// 24-bit commands that keep an enabled memory write in force (IEC 62386-103):
// the enable itself, the DTR loads and queries and the memory writes.
bool keeps_write_enabled(int command)
{
    switch (command) {
    case 21:
    case 54:
    case 55:
    case 56:
    case 288:
    case 289:
    case 304:
    case 305:
    case 306:
    case 1280:
    case 1792:
    case 2304: return true;
    default: return false;
    }
}

bool is_dali16_message(uint16_t type) { return type <= 287 || type == types::ready_16 || type == 999; }

}  // namespace

send_path_settings& send_settings()
{
    static send_path_settings settings;
    return settings;
}

send_path_services& send_hooks()
{
    static send_path_services services;
    return services;
}

const char* result_text(int32_t result) { return bus_result_name(result); }

void frame_log_text(std::string& out, uint16_t type, uint32_t data, int32_t flags, int32_t dtr_dt)
{
    const bool twice = (flags & bus_send_flags::send_twice) != 0;
    const bool dtr = (flags & bus_send_flags::dtr_supplied) != 0;
    if (is_dali16_message(type)) {
        out += twice ? "D16x2" : "D16";
        if (flags & bus_send_flags::device_type_supplied) out += fmt::format(" DT{:d}", (dtr_dt >> 8) & 0xFF);
        if (dtr) out += fmt::format(" DTR({:02X})", dtr_dt & 0xFF);
        out += fmt::format(" {:04X}", data);
        return;
    }
    switch (type) {
    case types::ready_8: out += fmt::format("D8 {:02X}", data); break;
    case types::ready_25:
        out += twice ? "D25x2" : "D25";
        if (dtr) out += fmt::format(" DTR({:02X})", dtr_dt & 0xFF);
        out += fmt::format(" {:06X}", data);
        break;
    case types::ready_24: out += fmt::format("{} {:06X}", twice ? "D24x2" : "D24", data); break;
    case types::ready_32: out += fmt::format("D32 {:08X}", data); break;
    default: out += fmt::format("UNKNOWN {:08X}", data); break;
    }
}

int32_t CDALINetwork::send_bus_data(uint16_t type, uint32_t data, int32_t flags, int32_t dtr_dt, int32_t line)
{
    // Held for the whole send: the repository may drop the interface meanwhile.
    const std::shared_ptr<BaseDALIBusInterface> bus = bus_interface;
    if (!bus) {
        logging::error("no sending interface!!!");
        return -4;
    }
    if ((type == types::ready_24 && !bus->supports_dali24()) || (type == types::ready_25 && !bus->supports_dali25()) ||
        (type == types::ready_32 && !bus->supports_dali32()))
        return -2;

    const auto limit = std::clamp(send_settings().max_query_timeout_ms.load(), 0, retry_limit_cap_ms);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
    int32_t result;
    for (;;) {
        result = bus->send_bus_data(type, data, flags, 0, dtr_dt, line);
        set_offline_notify(result == -20);
        if (send_settings().frame_logging.load(std::memory_order_relaxed)) {
            const int level = result == -2 || result >= 0 ? logging::verbosity_info : logging::verbosity_error;
            if (logging::enabled(level)) {
                std::string text;
                frame_log_text(text, type, data, flags, dtr_dt);
                const bool masked = frame_log_masked();
                if (masked) text = mask_frame_log_text(std::move(text));
                if (result == -2)
                    logging::write(level, text);
                else if (result >= 0 && masked)
                    logging::write(level, fmt::format("{} - **", text));
                else if (result >= 0)
                    logging::write(level, fmt::format("{} - {:02X}", text, result));
                else
                    logging::write(level, fmt::format("{} - {}", text, result_text(result)));
            }
        }
        if (result != -10 || !bridge_retry_enabled) break;
        if (!is_bridge_present() && redetect_bridge_on_loss) detect_bridge();
        if (!is_bridge_present()) return result;
        logging::info("Bridge present retry {}", 1);
        // The presets go out again with the frame: the packet the bridge
        // destroyed may have been the DTR or device-type preset itself, and
        // the command must not act on a stale DTR.
        if (std::chrono::steady_clock::now() >= deadline) return result;
        // The bridge forwards at its own pace; an immediate resend would only
        // collide again (and flood bus and log when the interface answers -10
        // at once).
        std::this_thread::sleep_for(retry_pause);
    }
    if (type == types::ready_24) {
        if ((data & 0xFFFF) == enable_write_memory_24 && (flags & bus_send_flags::send_twice)) network_state[1] = 1;
        if (!keeps_write_enabled(dali24_command_number(data))) network_state[1] = 0;
    }
    return result;
}

int32_t CDALINetwork::send_generic_data(uint8_t* request, const int& length)
{
    auto* server = dynamic_cast<Braxmoor*>(bus_interface.get());
    const std::shared_ptr<BaseDALIBusInterface> hold = bus_interface;
    if (!server) {
        last_error = -4;
        return -4;
    }
    const int32_t result = server->send_generic_data(request, length);
    if (result < 0) last_error = result;
    if (progress_tracker) progress_tracker->advance();
    return result;
}

bool CDALINetwork::detect_bridge()
{
    // The probe's own frames must not be retried as destroyed packets.
    struct restore_retry {
        CDALINetwork& net;
        uint8_t saved;
        ~restore_retry() { net.bridge_retry_enabled = saved; }
    } restore{*this, bridge_retry_enabled};
    bridge_retry_enabled = 0;
    const auto& probe = send_hooks().bridge_detect_lines;
    bridge_present = probe && probe(*this) ? 1 : 0;
    logging::info("{}", bridge_present ? "a bridge is detected" : "bridge not detected");
    return bridge_present != 0;
}

bool CDALINetwork::is_bridge_present()
{
    if (bridge_detection_running.exchange(true)) return bridge_present != 0;
    struct reset_flag {
        ~reset_flag() { bridge_detection_running = false; }
    } reset;
    const int64_t now = now_ticks();
    // A clock that went backwards counts as a recent check.
    if (now > last_bridge_check && now - last_bridge_check > bridge_check_period_ticks) {
        last_bridge_check = now;
        bridge_present = has_bridge_device() || detect_bridge() ? 1 : 0;
        return bridge_present != 0;
    }
    if (bridge_line_mask != 0) bridge_present = 1;
    return bridge_present != 0;
}

bool CDALINetwork::leave_bridge_io_mode()
{
    const auto& request = send_hooks().bridge_request_mode;
    bridge_present = request && request(*this, 1) ? 1 : 0;
    bridge_io_mode = 0;
    return bridge_present != 0;
}

bool CDALINetwork::enter_bridge_io_mode()
{
    const auto& request = send_hooks().bridge_request_mode;
    bridge_present = request && request(*this, 2) ? 1 : 0;
    bridge_io_mode = 1;
    return bridge_present != 0;
}

int32_t CDALINetwork::exchange_bridge_state(int32_t new_state)
{
    const int32_t old = (bridge_present ? 1 : 0) | (redetect_bridge_on_loss ? 2 : 0) | (bridge_retry_enabled ? 4 : 0);
    bridge_present = (new_state & 1) ? 1 : 0;
    redetect_bridge_on_loss = (new_state & 2) ? 1 : 0;
    bridge_retry_enabled = (new_state & 4) ? 1 : 0;
    return old;
}

namespace {

// Runs the quiet-mode frames with bus_retries at 1 and restores it (at least
// 1) afterwards, also when a send throws.
int32_t with_single_retries(CDALINetwork& net, const std::function<void()>& send)
{
    const int32_t saved = net.bus_retries;
    net.bus_retries = 1;
    struct restore {
        CDALINetwork& net;
        int32_t saved;
        ~restore() { net.bus_retries = saved > 0 ? saved : 1; }
    } r{net, saved};
    send();
    return saved > 0 ? saved : 1;
}

}  // namespace

void CDALINetwork::enter_quiet_mode(int32_t kinds)
{
    with_single_retries(*this, [&] {
        if (kinds & 5) send_frame_with_retries(dali16_bit_frame(0xA5, 0x00, false), 3);  // INITIALISE
        if ((kinds & 2) && bus_interface && bus_interface->supports_dali24())
            send_frame_with_retries(dali24_bit_frame(0xFF, 0xFE, 0x1D, true, false), 3);  // START QUIESCENT MODE
    });
}

int32_t CDALINetwork::exit_quiet_mode(int32_t kinds)
{
    return with_single_retries(*this, [&] {
        if (kinds & 5) send_frame_with_retries(dali16_bit_frame(0xA1, 0x00, false), 3);  // TERMINATE
        if ((kinds & 2) && bus_interface && bus_interface->supports_dali24())
            send_frame_with_retries(dali24_bit_frame(0xFF, 0xFE, 0x1E, true, false), 3);  // STOP QUIESCENT MODE
    });
}

quiet_mode_guard::quiet_mode_guard(std::shared_ptr<CDALINetwork> network, int32_t kinds)
    : network_(std::move(network)), kinds_(kinds)
{
    if (network_) network_->enter_quiet_mode(kinds_);
}

quiet_mode_guard::~quiet_mode_guard()
{
    if (!network_) return;
    try {
        network_->exit_quiet_mode(kinds_);
    } catch (...) {
        // Leaving quiet mode is best effort: the devices leave it by
        // themselves after their time-out, and a destructor must not throw.
        logging::warning("leaving quiet mode failed");
    }
}
