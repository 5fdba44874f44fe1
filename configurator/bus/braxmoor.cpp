/*
 * Sends frames to a real DALI bus through the CDALIdll base and controls when they go out.
 * send_bus_data works under send_mutex_: it first repeats an INITIALISE that is about to lapse,
 * then waits if the estimated load is too high, books the frame's time and forwards it. Framing
 * errors are collected under a mutex of their own, so pages can read them during a send. The
 * capability queries decide by interface type and ask the device only where the type is not
 * enough. The open methods either connect at once or just store the target for later.
 */
#include "configurator/bus/braxmoor.h"

#include "common/protocol/frames.h"
#include "common/protocol/result_codes.h"

#include <arpa/inet.h>
#include <cstring>
#include <thread>

#include "platform/logging/logger.h"

namespace {

constexpr uint32_t backward_frame_us = 7497;
constexpr uint32_t forward16_us = 14161;
// INITIALISE lapses after 15 minutes on the gear, so repeating after 13 leaves a margin of two.
constexpr auto initialise_repeat = std::chrono::minutes(13);

// Command numbers the estimate counts as two frames even when the caller did not set 0x20000: 32,
// 129 and 258 do, 31 and 130 do not.
bool is_library_send_twice(int type)
{
    return (type >= 32 && type <= 129) || type == 258 || type == 259;
}

// Command numbers the estimate charges with one extra 16-bit frame for loading the DTR, unless
// flag 0x200 is set.
bool is_library_dtr_preset(int type)
{
    return type == 35 || type == 36 || (type >= 42 && type <= 48) || (type >= 64 && type <= 79) || type == 128;
}

}  // namespace

// Flag 0x20000 doubles the frame; 0x10000 and, for the types that reach the default case, 0x40000
// add one 16-bit frame each. Type 42 without flags is in both library lists: 28322 for the pair
// plus 14161 for the DTR gives 42483 us.
uint32_t Braxmoor::estimated_bus_time(int message_type, int flags)
{
    const uint32_t repeat = (flags & 0x20000) ? 2 : 1;
    switch (message_type) {
    case 950:
        return backward_frame_us;
    case 952:
        return 21658 * repeat + ((flags & 0x10000) ? forward16_us : 0);
    case 953:
        return 20825 * repeat;
    case 956:
        return 27489 * repeat;
    default:
        break;
    }
    uint32_t time = forward16_us * repeat;
    const bool command_number = message_type < 950;
    // 28322 is twice forward16_us. Flag 0x400 suppresses the second frame, and with 0x20000 the
    // repeat factor has already counted it.
    if (command_number && !(flags & 0x20000) && !(flags & 0x400) && is_library_send_twice(message_type)) time = 28322;
    if ((flags & 0x10000) || (command_number && !(flags & 0x200) && is_library_dtr_preset(message_type)))
        time += forward16_us;
    if (flags & 0x40000) time += forward16_us;
    return time;
}

void Braxmoor::set_initialise_extension(bool on)
{
    // send_bus_data reads the flag under the same mutex, so a change takes effect between two
    // sends.
    std::lock_guard guard(send_mutex_);
    initialise_extension_ = on;
}

// Runs with send_mutex_ held, before the frame itself goes out. 16-bit and 24-bit sessions are
// tracked apart: a start frame sent twice is recorded, a terminate frame drops the record, and
// another frame of that width repeats the record once it is over 13 minutes old. Nothing happens
// without a send, as there is no timer.
void Braxmoor::extend_initialise(int message_type, uint32_t data, int flags)
{
    // The explicit this-> is needed because the local variable hides the member of the same name.
    const auto now = this->now();
    auto repeat = [&](std::optional<send_record>& record, clock::time_point& time, const char* text) {
        if (!record || now - time <= initialise_repeat) return;
        logging::warning("{}", text);
        // Calls the base class directly: going through this class's send_bus_data would lock
        // send_mutex_ a second time.
        CDALIdll::send_bus_data(record->message_type, record->data, record->flags, record->address, record->dtr_dt,
                                record->extra);
        time = now;
    };
    if (message_type == 951) {
        if ((data & 0xFFFF) == 0xA100) {
            // 0xA1 is TERMINATE and 0xA5 INITIALISE in the high byte; 0xA500 with flag 0x20000 is
            // therefore recorded.
            initialise16_.reset();
        } else if (((data >> 8) & 0xFF) == 0xA5 && (flags & 0x20000)) {
            initialise16_ = send_record{message_type, data, flags, 0, 0, 0};
            initialise16_time_ = now;
        } else {
            repeat(initialise16_, initialise16_time_, "Extending DALI16 INITIALISE");
        }
    } else if (message_type == 256) {
        // TERMINATE given as a command number ends the 16-bit session just like the frame 0xA100.
        initialise16_.reset();
    } else if (message_type == 953) {
        const uint32_t frame = data & 0xFFFFFF;
        if (frame == 0xC10000) {
            initialise24_.reset();
        } else if ((frame & 0xFFFF00) == 0xC10100 && (flags & 0x20000)) {
            initialise24_ = send_record{message_type, data, flags, 0, 0, 0};
            initialise24_time_ = now;
        } else {
            repeat(initialise24_, initialise24_time_, "Extending DALI24 INITIALISE");
        }
    }
}

// Compares booked bus time with the time passed since the window opened. With 30000 us booked in
// 40000 us the load is 0.75, above the default limit of 2/3, so it sleeps about 45000 - 40000 =
// 5000 us. After a wait the window goes on with its booked time; below the limit a new one starts.
void Braxmoor::throttle()
{
    const auto now = this->now();
    if (bus_time_ > 0 && window_open_) {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(now - window_start_).count();
        // The test for elapsed <= 0 comes first and keeps the division from seeing zero when the
        // clock has not advanced.
        if (elapsed <= 0 || static_cast<double>(bus_time_) / static_cast<double>(elapsed) > utilisation_limit) {
            const auto wait = static_cast<int64_t>(bus_time_ / utilisation_limit - static_cast<double>(elapsed));
            logging::info("bus utilisation too high: wait for {}us", wait);
            this->wait(std::chrono::microseconds(wait));
            return;
        }
    }
    bus_time_ = 0;
    window_start_ = now;
    window_open_ = true;
}

int Braxmoor::send_bus_data(int message_type, uint32_t data, int flags, int address, int dtr_dt, int extra)
{
    // Checked before the lock is taken, so an aborted worker throws without waiting for another
    // worker's send.
    check_abort();
    // Sends come from several workers; the throttle state and the records
    // are one state with the send.
    std::lock_guard guard(send_mutex_);
    if (initialise_extension_) extend_initialise(message_type, data, flags);
    throttle();
    bus_time_ += estimated_bus_time(message_type, flags);
    const int result = CDALIdll::send_bus_data(message_type, data, flags, address, dtr_dt, extra);
    // A result of zero or more is an answer, so a backward frame has occupied the bus as well.
    if (result >= 0) bus_time_ += backward_frame_us;
    if (result == protocol::bus_result::framing_error) {
        // The address byte leads the frame: bits 8..15 of a 16-bit frame,
        // 16..23 of a 24- or 25-bit one, 24..31 of a 32-bit one.
        // A standard or special command carries the address as its data.
        namespace m = protocol::bus_message;
        const int shift = message_type == m::ready_16                                  ? 8
                          : message_type == m::ready_24 || message_type == m::ready_25 ? 16
                          : message_type == m::ready_32                                ? 24
                                                                                       : 0;
        // The type sits above the low eight bits: type 160 with data 5 and no shift gives 0xA005.
        const uint32_t key = static_cast<uint32_t>(message_type) << 8 | ((data >> shift) & 0xFF);
        // Taken inside send_mutex_. The other users of framing_mutex_ hold it alone, so the two
        // cannot lock crosswise.
        std::lock_guard framing(framing_mutex_);
        framing_errors_.insert(key);
    }
    return result;
}

void Braxmoor::clear_framing_errors()
{
    std::lock_guard guard(framing_mutex_);
    framing_errors_.clear();
}

// Counts distinct keys: an address that failed three times with the same frame type counts once.
size_t Braxmoor::framing_error_count() const
{
    std::lock_guard guard(framing_mutex_);
    return framing_errors_.size();
}

std::set<uint32_t> Braxmoor::framing_errors() const
{
    std::lock_guard guard(framing_mutex_);
    return framing_errors_;
}

bool Braxmoor::is_standard_interface_type()
{
    switch (interface_type()) {
    case 15: case 17: case 18: case 19: case 20: case 21:
        return false;
    default:
        return true;
    }
}

// Two exchanges build a 24-bit word: bytes 2 and 3 of the first reply are the upper part, byte 3
// of the second the lowest. 0x01, 0x02 and 0x03 give 0x010203. The last request byte is the XOR of
// the first two.
int Braxmoor::dali24_capability()
{
    if (dali24_capability_ >= 0) return dali24_capability_;
    uint8_t request[5] = {0x6F, 0x01, 0x00, 0x00, 0x6F ^ 0x01};
    int word = 0;
    if (send_generic_data(request, 5) == 5 && request[1] == 1) {
        word = (request[2] << 16) | (request[3] << 8);
        uint8_t second[5] = {0x6F, 0x02, 0x00, 0x00, 0x6F ^ 0x02};
        if (send_generic_data(second, 5) == 5) word |= second[3];
    }
    // A failed query is stored as 0, so the device is not asked again during this object's life.
    dali24_capability_ = word;
    return word;
}

bool Braxmoor::supports_dali24()
{
    switch (interface_type()) {
    case 11: case 16: case 18: case 19: case 20: case 21:
        return true;
    case 9:
        // The first call for type 9 talks to the device; later calls use the stored word.
        return dali24_capability() > 0;
    default:
        return false;
    }
}

// Only what the interface's transport can put on the wire: the serial
// interface and the extended DSI cable carry no 25-bit frames and refuse
// them (-4), as does the OPC UA controller.
bool Braxmoor::supports_dali25()
{
    switch (interface_type()) {
    case 3: case 8: case 17:
        return false;
    default:
        return true;
    }
}

// The first exchange yields the upper 16 bits and the second the lower: 0x02, 0x01 and then 0x00,
// 0x05 give 0x02010005. A short reply to either gives 0, which fails the minimum in
// supports_dali32.
uint32_t Braxmoor::usb_firmware_version()
{
    uint8_t buffer[64] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    if (send_generic_data(buffer, 6) < 6) return 0;
    const uint32_t high = (buffer[3] << 8) | buffer[4];
    uint8_t second[64] = {0x01, 0x01, 0x00, 0x00, 0x00, 0x00};
    if (send_generic_data(second, 6) < 6) return 0;
    return (high << 16) | (second[1] << 8) | second[2];
}

uint32_t Braxmoor::get_usb_firmware_version() { return interface_type() == 11 ? usb_firmware_version() : 0; }

void Braxmoor::read_bus_state(bool)
{
    if (interface_type() != 11) {
        bus_state_.reset();
        return;
    }
    uint8_t buffer[64] = {0x12, 0x5A, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00};
    const int count = send_generic_data(buffer, 11);
    if (count < 8 || buffer[1] != 0x77) {
        bus_state_.reset();
        return;
    }
    // A valid reply with another value in this byte keeps the state read before.
    if (buffer[5] == 2) bus_state_ = 0;
    else if (buffer[5] == 4) bus_state_ = 1;
}

// The answer is stored on the first call, a negative one too. The type tests come first, so only
// type 11 causes a firmware query.
bool Braxmoor::supports_dali32()
{
    if (dali32_) return *dali32_;
    const int type = interface_type();
    dali32_ = type == 19 || type == 20 || (type == 11 && usb_firmware_version() >= 0x02010000);
    return *dali32_;
}

// The caller's buffer must hold at least 252 bytes, and the reply must be shorter than *length:
// with exactly 252, at most 251 bytes are accepted. The size comes back as the return value;
// *length is not changed.
int Braxmoor::get_device_features(int feature, uint8_t* buffer, unsigned* length)
{
    if (!buffer || !length || *length < 252) return 0;
    feature_request request;
    request.feature = feature;
    if (CDALIdll::get_device_features(request, -1) <= 0) return 0;
    const int count = request.result;
    if (count <= 0 || static_cast<unsigned>(count) >= *length || count > 252) return 0;
    std::memcpy(buffer, request.data, static_cast<size_t>(count));
    return count;
}

int Braxmoor::set_device_features(int feature, uint8_t* buffer, unsigned* length)
{
    if (!buffer || !length || *length < 252) return 0;
    feature_request request;
    request.feature = feature;
    // Copies 252 bytes whatever the feature needs, so the caller's whole buffer must be readable.
    // The reply later overwrites its beginning.
    std::memcpy(request.data, buffer, 252);
    const int result = CDALIdll::set_device_features(request, -1);
    if (result <= 0 || static_cast<unsigned>(result) >= *length || result > 252) return 0;
    std::memcpy(buffer, request.data, static_cast<size_t>(result));
    return result;
}

platform::HWND Braxmoor::notification_window()
{
    create_message_window();
    return window();
}

int Braxmoor::open_port(int port_id, int type_flags)
{
    return CDALIdll::open_port(port_id, type_flags, notification_window());
}

// Three paths that the other open methods share: an empty target opens the general port id,
// open_now connects at once, and otherwise the target is only stored and the port forgotten.
int Braxmoor::open_named(const std::wstring& ipv4, bool open_now)
{
    if (ipv4.empty()) return open_port(0x2000000, 1);
    const std::string text(ipv4.begin(), ipv4.end());
    if (open_now) return open_tcp_gateway(text, notification_window());
    uint32_t address = 0;
    // Text that is not a dotted IPv4 address returns -1 before the stored target or port is
    // touched.
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return -1;
    set_gateway_address(address);
    forget_port();
    return 0;
}

int Braxmoor::open_host_3(const std::string& t1, const std::string& t2, const std::string& t3, bool open_now)
{
    if (t1.empty()) return open_port(0x1000000, 1);
    if (open_now) return CDALIdll::open_host_3(t1, t2, t3, notification_window());
    set_plc_texts(t1, t2, t3);
    forget_port();
    return 0;
}

int Braxmoor::open_url(const std::string& url, bool open_now)
{
    if (url.empty()) return open_port(0x3000000, 1);
    if (open_now) return CDALIdll::open_url(url, notification_window());
    set_url(url);
    forget_port();
    return 0;
}

// The host alone selects the path; with an empty host the port argument is not used.
int Braxmoor::open_host(const std::string& host, uint16_t port, bool open_now)
{
    if (host.empty()) return open_port(0x1001000, 1);
    if (open_now) return CDALIdll::open_host(host, port, notification_window());
    set_host(host, port);
    forget_port();
    return 0;
}

int Braxmoor::open_with_cloud_token(const std::string& device_id, bool open_now)
{
    if (device_id.empty()) return open_port(0x4000000, 1);
    if (open_now) return open_cloud(device_id, notification_window());
    set_cloud_device(device_id);
    forget_port();
    return 0;
}

// A snapshot: the cached values do not follow the interface, so take it again after another one is
// opened.
void Braxmoor::cache_interface_identity() { set_cached_identity(interface_type(), port_id(), usb_serial()); }

void Braxmoor::set_cached_identity(int type, int port_id, int serial)
{
    cached_type_ = type;
    cached_port_id_ = port_id;
    cached_serial_ = serial;
}

// Works out the identity from the id alone, without an open interface. For type 11 the serial is
// the id minus 1280, so 1285 gives 5. Other recognised types get serial -1; an unmatched id sets
// type -1 and keeps the serial.
void Braxmoor::set_cached_identity_from_port(int id)
{
    cached_port_id_ = id;
    // As unsigned, a negative id becomes larger than all the ranges and matches none.
    const uint32_t p = static_cast<uint32_t>(id);
    int type = -1;
    if (p >= 1 && p <= 255) type = 8;
    else if (p >= 1024 && p <= 0xFFFFFF) type = 11;
    else if (p >= 0x1000000 && p <= 0x1000FFF) type = 15;
    else if (p == 0x2000000) type = 16;
    else if (p >= 0x1001000 && p <= 0x1001FFF) type = 17;
    else if (p >= 0x3000000 && p <= 0x3000FFF) type = 18;
    else if (p >= 0x4000000 && p <= 0x4000FFF) type = 21;
    cached_type_ = type;
    if (type == 11) cached_serial_ = id - 1280;
    else if (type != -1) cached_serial_ = -1;
}
