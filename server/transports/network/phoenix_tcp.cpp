/*
 * Carries DALI frames to a PLC by writing one 8-byte array and polling another over HTTP CGI, each
 * packed into one decimal 64-bit number. OpenPort connects and must get configuration mode
 * accepted before it reports success; the thread tick and each send then keep that mode alive
 * through check_heartbeat. SendBusData turns a request into one or more send_frame calls, which
 * block the calling thread until the input array shows the frame as done or the polls run out. The
 * last input array is kept in in_data_, shared by the HTTP callback and the sending path.
 */
#include "server/transports/network/phoenix_tcp.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "common/protocol/port_id.h"
#include "common/protocol/window_messages.h"
#include "platform/logging/logger.h"

namespace server {

namespace {

constexpr char read_cgi[] = "/cgi-bin/readVal.exe?";
constexpr char write_cgi[] = "/cgi-bin/writeVal.exe?";
constexpr char out_array[] = ".arrConfigurationOutData";
constexpr char in_array[] = ".arrConfigurationInData";
constexpr char enable_mode[] = ".xEnableConfigurationMode";
constexpr char heartbeat[] = ".xConfigurationHeartBeat";
constexpr uint32_t cgi_write = 0x1;
constexpr size_t feature_text_limit = 4080;

constexpr uint8_t send_frame_command = 9;
constexpr uint32_t dtr0_command = 0xA300;
constexpr uint32_t enable_device_type_command = 0xC100;
constexpr uint32_t store_actual_level_command = 0x21;

// Byte 0 takes the lowest eight bits, matching the packing in cgi_request: 0x0980 gives b[0] =
// 0x80 and b[1] = 0x09.
void to_bytes(uint64_t v, uint8_t* b)
{
    for (int k = 0; k < 8; ++k) b[k] = uint8_t(v >> (8 * k));
}

// A decimal unsigned 64-bit number and nothing else.
bool parse_u64(const std::string& text, uint64_t& value)
{
    // strtoull would skip leading blanks and accept a sign, so the first character has to be a
    // digit.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    errno = 0;
    char* end = nullptr;
    // Overflow shows up in errno, trailing characters in end. The value is written even when the
    // result is false ("12a" leaves 12), so callers must check the result first.
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0';
}

}  // namespace

// Empty names and names over 80 characters are refused as well.
bool valid_plc_identifier(const std::string& name)
{
    if (name.empty() || name.size() > 80) return false;
    // The unsigned type matters: isalnum is undefined for negative char values.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

std::string percent_encode(const std::string& text)
{
    std::string out;
    // Works byte by byte, so "a b" becomes "a%20b".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += char(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

PhoenixTCP::PhoenixTCP(std::string host, std::string task_name, std::string function_name, uint16_t tcp_port)
    : host_(std::move(host)), task_name_(std::move(task_name)), function_name_(std::move(function_name)),
      tcp_port_(tcp_port)
{
    interface_type_ = int32_t(protocol::interface_type::plc_mm_gateway);
}

// Disconnects while the members still exist, because the client holds this object as its callback
// context.
PhoenixTCP::~PhoenixTCP() { http_.disconnect(); }

int PhoenixTCP::cgi_reply_callback(void* user, const char* body, int content_length)
{
    // Replies of one or two characters are passed over, so the "1" that acknowledges a mode or
    // heartbeat write does not replace the input array in in_data_.
    if (!user || !body || content_length <= 2) return 0;
    uint64_t value;
    if (parse_u64(body, value)) static_cast<PhoenixTCP*>(user)->in_data_ = value;
    return 0;
}

int PhoenixTCP::cgi_request(const char* suffix, const uint8_t* value, size_t value_length, uint32_t flags)
{
    // Names were checked at open; encoding them as well keeps the request
    // line one request line whatever they hold.
    std::string path = (flags & cgi_write) ? write_cgi : read_cgi;
    path += percent_encode(task_name_);
    path += '.';
    path += percent_encode(function_name_);
    path += suffix;
    if ((flags & cgi_write) && value) {
        uint64_t v = 0;
        // Walks from the last byte down so that value[0] ends up lowest: {0x80, 9} is sent as
        // "+2432".
        for (size_t k = value_length; k-- > 0;) v = v << 8 | value[k];
        path += fmt::format("+{}", v);
    }
    return http_.send_request(path.c_str(), HttpRequestClient::flag_get | HttpRequestClient::flag_wait);
}

// Stores the array, then reduces it to a result: -1 without bit 0x10 in byte 0, -2 or -3 from the
// low two bits of byte 1, otherwise the answer in byte 6 (0..255).
int PhoenixTCP::parse_in_data(const std::string& body)
{
    uint64_t value;
    if (!parse_u64(body, value)) return -4;
    in_data_ = value;
    uint8_t in[8];
    to_bytes(value, in);
    if (!(in[0] & 0x10)) return -1;
    switch (in[1] & 0x03) {
    case 0: return -2;
    case 2: return -3;
    default: return in[6];
    }
}

// False means that no number was obtained and parsed is untouched; a negative parsed value still
// counts as a successful read.
bool PhoenixTCP::read_in_data(int& parsed)
{
    if (cgi_request(in_array, nullptr, 0, 0) < 1) return false;
    const std::string body = http_.get_reply_body();
    uint64_t value;
    if (!parse_u64(body, value)) return false;
    parsed = parse_in_data(body);
    return true;
}

int PhoenixTCP::enable_configuration_mode()
{
    const uint8_t one = 1;
    if (cgi_request(enable_mode, &one, 1, cgi_write) < 1) {
        configuration_mode_ = false;
        return 0;
    }
    // Acceptance is a body of exactly "1"; other replies leave the mode off.
    if (http_.get_reply_body() == "1") {
        last_handshake_ = std::chrono::steady_clock::now();
        configuration_mode_ = true;
        return 1;
    }
    configuration_mode_ = false;
    return 0;
}

// Does nothing while the mode is on and the last handshake is recent enough. When the mode is off,
// each call on a live connection tries to enable it again.
void PhoenixTCP::check_heartbeat()
{
    if (configuration_mode_ && std::chrono::steady_clock::now() - last_handshake_ <= heartbeat_period_) return;
    if (!http_.connected()) {
        configuration_mode_ = false;
        return;
    }
    if (!configuration_mode_) {
        enable_configuration_mode();
        return;
    }
    const uint8_t one = 1;
    if (cgi_request(heartbeat, &one, 1, cgi_write) > 0 && http_.get_reply_body() == "1") {
        last_handshake_ = std::chrono::steady_clock::now();
    } else {
        // Turning the mode off makes the next call go through enable_configuration_mode instead of
        // another heartbeat.
        configuration_mode_ = false;
    }
}

void PhoenixTCP::on_thread_tick() { check_heartbeat(); }

// Returns the answer byte, a negative result from parse_in_data, or -4 for an unsupported frame
// type, a failed write or a frame that was never confirmed.
int PhoenixTCP::send_frame(int frame_type, uint32_t data, uint8_t priority, bool twice)
{
    if (frame_type != 2 && frame_type != 3) return -4;
    uint8_t in[8];
    to_bytes(in_data_, in);
    // With both counter bytes zero the array may not have been read yet, so it is fetched before
    // the toggle bit and counter are taken from it.
    if (in[2] == 0 && in[3] == 0) {
        int parsed;
        read_in_data(parsed);
        to_bytes(in_data_, in);
    }
    uint8_t out[8];
    // The toggle bit is the inverse of the one last read, which lets the polls below tell a new
    // reply from the old array.
    out[0] = (in[0] & 0x80) ? 0x00 : 0x80;
    out[1] = send_frame_command;
    out[2] = in[2];
    out[3] = in[3];
    // The data is split over bytes 7, 4 and 5, high to low: 0x123456 gives 0x12, 0x34 and 0x56.
    out[4] = uint8_t(data >> 8);
    out[5] = uint8_t(data);
    out[6] = uint8_t((twice ? 0x80 : 0) | (frame_type == 3 ? 0x20 : 0) | (priority & 0x07));
    out[7] = uint8_t(data >> 16);
    if (cgi_request(out_array, out, 8, cgi_write) < 1) return -4;

    for (int poll = 0; poll < completion_polls; ++poll) {
        std::this_thread::sleep_for(poll_interval);
        int parsed;
        // A failed read still uses up one poll; the waits alone add up to 20 * 14 = 280 ms.
        if (!read_in_data(parsed)) continue;
        to_bytes(in_data_, in);
        const bool busy = in[0] & 0x08;
        const bool toggle_differs = (in[0] & 0x80) != (out[0] & 0x80);
        const bool echo_differs = in[4] != out[4] || in[5] != out[5] || in[7] != out[7];
        const bool not_counted = in[2] == out[2] && in[3] == out[3];
        // The reply belongs to this frame once the PLC is not busy, has taken over the toggle bit,
        // echoes the data and has changed at least one counter byte.
        if (busy || toggle_differs || echo_differs || not_counted) continue;
        notify_frame(protocol::notify_kind::received, frame_type, int32_t(data), reply_block().get<int32_t>(4));
        return parsed;
    }
    // Unanswered polls are a failure; a positive value here would read as
    // an answer byte.
    enable_configuration_mode();
    return -4;
}

int32_t PhoenixTCP::SendBusData(const ipc_message& request)
{
    TemplateDevice::SendBusData(request);
    check_heartbeat();
    expect_answer(request, 0);
    const auto r = request.get<protocol::send_request>();
    uint8_t priority = uint8_t(r.flags & 0x07);
    struct preset {
        uint16_t flag;
        uint32_t frame;
        bool twice;
    };
    // Sent in this order before the main frame. For data 0x0310 the last preset sends 0x0321,
    // twice.
    const preset presets[] = {
        {0x200, dtr0_command | r.dtr, false},
        {0x400, enable_device_type_command | r.device_type, false},
        {0x800, (r.data & 0xFF00) | store_actual_level_command, true},
    };
    // Here -2 means "nothing answered, go on"; starting with it lets the main frame go out when no
    // preset is flagged.
    int result = -2;
    for (const auto& p : presets) {
        if (!(r.flags & p.flag)) continue;
        result = send_frame(2, p.frame, priority, p.twice);
        // Any other result, an answer or an error, ends the sequence, and the main frame is not
        // sent.
        if (result != -2) break;
        // The requested priority applies to the first frame sent; later ones use 0.
        priority = 0;
    }
    if (result == -2) result = send_frame(r.frame_type, r.data, priority, (r.flags & 0x100) != 0);
    OnDataReceived(1, result, 0);
    return result;
}

int32_t PhoenixTCP::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (*port_id < first_port_id || *port_id > last_port_id) return -1;
    const int32_t own_type = int32_t(protocol::interface_type::plc_mm_gateway);
    // A port already open joins it, also while the client is
    // re-establishing a lost connection; the caller's port id stays as it is.
    if (open_count_ > 0 || http_.connected()) {
        if (*interface_type == 1) *interface_type = own_type;
        ++open_count_;
        notify_server(device_event::client_attached, 0, 0, 0);
        return client_handle;
    }
    if (!valid_plc_identifier(task_name_) || !valid_plc_identifier(function_name_)) {
        logging::error("PLC gateway: task or function name is not an identifier (task \"{}\", function \"{}\")",
                       percent_encode(task_name_), percent_encode(function_name_));
        return -1;
    }
    if (http_.connect(host_, tcp_port_, this, &PhoenixTCP::cgi_reply_callback) == 0) return -1;
    // Without configuration mode the open fails with -2, and the connection is given up so that a
    // later open starts anew.
    if (!enable_configuration_mode()) {
        http_.disconnect();
        return -2;
    }
    ++open_count_;
    device_id_ = int32_t(*port_id);
    if (*interface_type == 0 || *interface_type == 1) *interface_type = own_type;
    notify_server(device_event::opened, 0, 0, 0);
    notify_server(device_event::address_text, 0, reinterpret_cast<intptr_t>(host_.c_str()), 0);
    const std::string names = task_name_ + "." + function_name_;
    notify_server(device_event::version_text, 0, reinterpret_cast<intptr_t>(names.c_str()), 0);
    return client_handle;
}

// Returns 0 while other clients remain and 1 for the last one, whose close also drops the
// connection.
int32_t PhoenixTCP::ClosePort(int32_t)
{
    --open_count_;
    if (open_count_ > 0) {
        notify_server(device_event::client_closed, 0, 0, 0);
        return 0;
    }
    notify_server(device_event::last_client_closed, 0, 0, 0);
    http_.disconnect();
    return 1;
}

int32_t PhoenixTCP::GetDeviceFeatures(int32_t, ipc_message& block, int32_t)
{
    if (block.get<int32_t>(12) != 1) return 0;
    // Three texts, each with its NUL: lengths 9, 4 and 6 give 22 bytes, starting at offsets 16, 26
    // and 31.
    const size_t total = host_.size() + task_name_.size() + function_name_.size() + 3;
    if (total > feature_text_limit) return 0;
    std::memset(block.data() + 16, 0, protocol::ipc_block_size - 16);
    size_t at = 16;
    for (const std::string* text : {&host_, &task_name_, &function_name_}) {
        std::memcpy(block.data() + at, text->data(), text->size());
        at += text->size() + 1;
    }
    return int32_t(total);
}

}  // namespace server
