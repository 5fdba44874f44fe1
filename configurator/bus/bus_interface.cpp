/*
 * Receives the bus server's messages in a hidden window, queues them as events and tells the
 * application thread what changed. The window procedure finds the interface through a shared link
 * and passes each message to its handler, which stores events under lock. Notices go to the thread
 * named by set_application_thread_id and are dropped until one is set. Bursts pass through a timer
 * that merges them into one notice. The same lock guards the claim that lets one I/O operation run
 * at a time.
 */
#include "configurator/bus/bus_interface.h"

#include "configurator/bus/bus_results.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "common/protocol/window_messages.h"
#include "platform/logging/logger.h"

namespace {

// Zero means no thread is registered yet; post_to_application then does nothing.
std::atomic<uint32_t> app_thread{0};

// The loss of an interface is believed only from the bus server itself: any
// other program of the user could post the same message to our window.
bool sent_by_bus_server()
{
    const uint32_t pid = platform::current_message_sender_pid();
    if (pid == 0) return false;
    std::error_code ec;
    // The link names the binary the process is running. The error_code form reports an ended
    // process or an unreadable link as an error instead of throwing, and the message is then not
    // believed.
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return !ec && exe.filename() == "Braxmoor";
}

// A burst of status codes or protocol events gives one refresh notice at the
// end of the first whole period in which no further one arrived.
class settle_timer {
public:
    explicit settle_timer(std::chrono::milliseconds period) : period_(period) {}

    // The first call moves 0 to 1 and starts the thread; a call during the wait just sets 2. With
    // a period of 120 ms and calls at 0 and 50 ms, the sleep ending at 120 finds 2 and starts
    // over, so the single notice comes at about 240 ms.
    void arm()
    {
        int idle = 0;
        if (!state_.compare_exchange_strong(idle, 1)) {
            state_ = 2;
            return;
        }
        std::thread([this] {
            do {
                // Reset at the start of each period, so only a call made during this sleep
                // prolongs the wait.
                state_ = 1;
                std::this_thread::sleep_for(period_);
            } while (state_ == 2);
            post_to_application(bus_state_message, static_cast<platform::WPARAM>(bus_refresh_notice), 0);
            state_ = 0;
        }).detach();
    }

private:
    std::chrono::milliseconds period_;
    std::atomic<int> state_{0};  // 0 idle, 1 waiting, 2 re-armed
};

settle_timer& bus_error_timer()
{
    static settle_timer* timer = new settle_timer(std::chrono::milliseconds(120));  // outlives detached threads
    return *timer;
}

// Separate from the bus error timer, so a burst of one sort does not delay the notice of the
// other.
settle_timer& kirt_timer()
{
    static settle_timer* timer = new settle_timer(std::chrono::milliseconds(150));
    return *timer;
}

}  // namespace

// The numbers are results, not only failures: -1 is success and -2 the normal end of an unanswered
// query.
const char* bus_result_name(int32_t result)
{
    switch (result) {
    case -1: return "OK";
    case -2: return "No answer";
    case -3: return "Framing error";
    case -4: return "Generic error";
    case -5: return "Error Bus short";
    case -6: return "Bus Voltage OK";
    case -7: return "DALI mode active";
    case -8: return "DSI mode active";
    case -9: return "Error line is busy";
    case -10: return "Error packet destroyed";
    case -20: return "Error not connected";
    case -21: return "Error Bus Voltage fail";
    case -22: return "Error initilize mode active";
    case -23: return "Error quiescent mode active";
    case -24: return "Error send buffer overflow";
    case -25: return "Error invalid DALI line ";
    case -26: return "Error invalid parameter";
    case -27: return "Error macro is running";
    default: return "Unknown error";
    }
}

void set_application_thread_id(uint32_t thread_id) { app_thread = thread_id; }
uint32_t application_thread_id() { return app_thread; }

void post_to_application(platform::UINT message, platform::WPARAM wparam, platform::LPARAM lparam)
{
    // The id is loaded once, so the test and the post use the same value.
    if (const uint32_t id = app_thread.load()) platform::PostThreadMessage(id, message, wparam, lparam);
}

const bus_message_ids& registered_bus_messages()
{
    static const bus_message_ids ids{platform::RegisterWindowMessage(protocol::dali_data_message_name),
                                     platform::RegisterWindowMessage(protocol::dali_ex_data_message_name),
                                     platform::RegisterWindowMessage(protocol::kirt_event_message_name)};
    return ids;
}

// The window procedure reaches the interface through this link, which the
// destructor cuts, so that a message dispatched after the interface is gone
// (the window may belong to another thread that cannot be made to destroy
// it in time) finds nobody instead of a dead object.
struct BaseDALIBusInterface::window_link {
    std::mutex mutex;
    BaseDALIBusInterface* target = nullptr;
};

BaseDALIBusInterface::BaseDALIBusInterface() : link_(std::make_shared<window_link>()) { link_->target = this; }

// Taking the mutex waits for a handler still running on another thread. An interface must
// therefore not be destroyed from inside its own handler, which already holds it.
BaseDALIBusInterface::~BaseDALIBusInterface()
{
    {
        std::lock_guard guard(link_->mutex);
        link_->target = nullptr;
    }
    // Done after the mutex is released, because the window procedure takes the same mutex.
    if (window_) platform::DestroyWindow(window_);
}

bool BaseDALIBusInterface::create_message_window()
{
    // Repeated calls keep a living window; a handle whose window is gone gets a new one.
    if (window_ && platform::IsWindow(window_)) return true;
    const bus_message_ids ids = registered_bus_messages();
    // The window procedure holds its own reference, so the link outlives the interface as long as
    // the window needs it.
    auto link = link_;
    window_ = platform::CreateWindow([link, ids](platform::HWND, platform::UINT message, platform::WPARAM wparam,
                                                 platform::LPARAM lparam) -> platform::LRESULT {
        // Held for the whole handler, which keeps the target alive until it returns.
        std::lock_guard guard(link->mutex);
        BaseDALIBusInterface* target = link->target;
        if (!target) return 0;
        if (message == ids.dali_data) return target->on_dali_data(wparam, lparam);
        if (message == ids.ex_data) return target->on_ex_data(wparam, lparam);
        if (message == ids.kirt_event) return target->on_kirt_event(wparam, lparam);
        return 0;
    });
    return window_ != 0;
}

void BaseDALIBusInterface::check_abort()
{
    // The exchange consumes the request, so one abort stops one operation and the next can run.
    if (abort_flag.exchange(false)) throw DALIOperationAborted();
}

// Without a bus each send ends as "No answer", though an abort request still takes effect.
int BaseDALIBusInterface::send_bus_data(int, uint32_t, int, int, int, int)
{
    check_abort();
    return -2;
}

int BaseDALIBusInterface::get_device_features(int, uint8_t*, unsigned*) { return 0; }
int BaseDALIBusInterface::set_device_features(int, uint8_t*, unsigned*) { return 0; }

// The low byte of wparam is the kind. Kind 32, the lost interface, is never queued; the rest are
// queued first, and kind 1 is then also logged and may raise a notice.
platform::LRESULT BaseDALIBusInterface::on_dali_data(platform::WPARAM wparam, platform::LPARAM lparam)
{
    const uint32_t kind = static_cast<uint32_t>(wparam & 0xFF);
    if (kind == 32) {
        if (reports_lost_interface() && sent_by_bus_server())
            post_to_application(bus_state_message, static_cast<platform::WPARAM>(static_cast<int64_t>(interface_lost_code)),
                                open_port_id());
        return 0;
    }
    {
        std::lock_guard guard(lock);
        // The kind takes the top byte and the value the lower 24 bits: kind 1 with -3 becomes
        // 0x01FFFFFD, so a reader must restore the sign.
        events.push({(kind << 24) | (static_cast<uint32_t>(lparam) & 0xFFFFFF), std::chrono::system_clock::now()});
    }
    if (kind == 1) {
        const int32_t code = static_cast<int32_t>(lparam);
        // Most of these are the answers of the gear (0..255); "sent" and "no
        // answer" are the usual ends of a command and a query. Only the
        // other negative codes are the line's or the interface's errors.
        if (code >= 0)
            logging::info("answer: {}", code);
        else if (code == -1 || code == -2)
            logging::info("result: {} ({})", code, bus_result_name(code));
        else
            logging::info("error: {} ({})", code, bus_result_name(code));
        // A short or returned voltage is posted at once; -3 and -11 go through the timer.
        if (code == -5 || code == -6)
            post_to_application(bus_state_message, static_cast<platform::WPARAM>(static_cast<int64_t>(code)), 0);
        else if (code == -11 || code == -3)
            bus_error_timer().arm();
    }
    return 0;
}

platform::LRESULT BaseDALIBusInterface::on_ex_data(platform::WPARAM, platform::LPARAM) { return 0; }

// Rebuilds an event from pieces of four bytes. The low byte of wparam is the piece index and the
// next one the sequence; index 0 starts a new event and discards an unfinished one. The first byte
// collected is the length, not counting itself: length 6 needs 7 bytes, so the second piece
// completes it and the eighth byte is ignored.
platform::LRESULT BaseDALIBusInterface::on_kirt_event(platform::WPARAM wparam, platform::LPARAM lparam)
{
    const uint8_t index = static_cast<uint8_t>(wparam & 0xFF);
    const uint8_t sequence = static_cast<uint8_t>((wparam >> 8) & 0xFF);
    if (index == 0) {
        kirt_sequence_ = sequence;
        kirt_position_ = 0;
    }
    // A piece of another sequence, such as one whose first piece was missed, is dropped.
    if (sequence != kirt_sequence_) return 0;
    // The position is wider than a byte so that events with a length byte of
    // 252 and more complete too; the buffer holds the longest one.
    if (kirt_position_ + 4 > sizeof kirt_buffer_) {
        kirt_position_ = 0;
        return 0;
    }
    const uint32_t piece = static_cast<uint32_t>(lparam);
    // The lowest byte comes first, and shifting keeps that independent of the machine's byte
    // order.
    for (int i = 0; i < 4; ++i) kirt_buffer_[kirt_position_ + i] = static_cast<uint8_t>(piece >> (8 * i));
    kirt_position_ += 4;
    const unsigned length = kirt_buffer_[0];
    // Equality is still incomplete because of the length byte: length 4 needs five bytes and so a
    // second piece.
    if (kirt_position_ <= length) return 0;

    byte_buffer event;
    event.bytes.assign(kirt_buffer_ + 1, kirt_buffer_ + 1 + length);
    kirt_position_ = 0;
    // Bytes 3 and 4 are read below, so shorter events are queued without a check.
    if (event.bytes.size() > 4) {
        const uint8_t b3 = event.bytes[3];
        // Matches the values 0xBE and 0xBF, which post the refresh notice at once.
        if ((b3 >> 6) == 2 && ((b3 & 0x3F) == 62 || (b3 & 0x3F) == 63))
            post_to_application(bus_state_message, bus_refresh_notice, 0);
        else if (b3 == 0xC6 && event.bytes[4] == 0xFE)
            kirt_timer().arm();
    }
    std::lock_guard guard(lock);
    kirt_events_.push(std::move(event));
    return 0;
}

// The answer may be outdated as soon as the lock is released; use try_take_io_operation to claim.
bool BaseDALIBusInterface::is_io_operation_active()
{
    std::lock_guard guard(lock);
    return io_active_;
}

std::string BaseDALIBusInterface::get_io_operation()
{
    std::lock_guard guard(lock);
    return io_name_;
}

// Claiming fails while another operation is active. Releasing succeeds whatever name is given, so
// only the holder should do it.
bool BaseDALIBusInterface::set_io_operation(bool active, const std::string& name)
{
    std::lock_guard guard(lock);
    if (active && io_active_) return false;
    io_active_ = active;
    io_name_ = name;
    return true;
}

// Test and claim happen under one lock, so two callers cannot both succeed. On refusal holder, if
// given, receives the active operation's name; the claim lasts until set_io_operation releases it.
bool BaseDALIBusInterface::try_take_io_operation(const std::string& name, std::string* holder)
{
    std::lock_guard guard(lock);
    if (io_active_) {
        if (holder) *holder = io_name_;
        return false;
    }
    io_active_ = true;
    io_name_ = name;
    return true;
}

// Returns copies in queue order; an empty filter accepts every event. The filter runs with lock
// held, so keep it short.
std::vector<byte_buffer> BaseDALIBusInterface::get_kirt_events(const std::function<bool(const byte_buffer&)>& filter,
                                                               bool clear)
{
    std::lock_guard guard(lock);
    std::vector<byte_buffer> out;
    for (size_t i = 0; i < kirt_events_.size(); ++i)
        if (!filter || filter(kirt_events_[i])) out.push_back(kirt_events_[i]);
    // Empties the whole queue, including the events the filter turned down.
    if (clear) kirt_events_.clear();
    return out;
}
