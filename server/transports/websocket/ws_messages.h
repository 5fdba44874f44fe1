#pragma once
// The KIRT websocket messages: writing the frames the server sends, reading
// what the gateway reports, and judging a command by the gateway's result
// messages.  Pure functions, so that the rules are tested without a peer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

namespace server {

// Compact, members in ascending name order.
std::string write_compact(const Json::Value& value);
// None (with the reader's messages in `errors`) when the text is no JSON.
std::optional<Json::Value> parse_json(std::string_view text, std::string& errors);

Json::Value make_dali_frame_message(int line, int bits, uint32_t data, bool wait_for_answer, bool send_twice,
                                    int priority);
std::string make_authenticate_message(const uint8_t (&random)[32]);
// Sent after every "info"; a fixed text with its members in this order.
inline constexpr std::string_view filtering_request = R"({"type":"filtering","data":{"ping":true,"group":true}})";
inline constexpr std::string_view info_request = R"({"type": "info"})";

// An object with "type" and an object "data"; its type, else empty.
std::string message_type(const Json::Value& message);

struct pending_command {
    Json::Value request;  // null when no command is on its way
    uint8_t expected_frames = 1;
    bool wait_for_answer = false;
    std::vector<Json::Value> messages;  // ascending time stamps
};

void start_command(pending_command& command, const Json::Value& frame);
// Adds a "daliFrame" or "daliAnswer" result of the command's line; false
// when the message is not one of the command's.
bool collect_message(pending_command& command, const Json::Value& message);
// The command's result once the collected messages decide it.
// A gateway error code that has no result code of its own is described in
// `log_line` when one is given.
std::optional<int32_t> evaluate_command(const pending_command& command, std::string* log_line = nullptr);

// A frame seen on a line ("daliPelnaro") or a line's bus status
// ("daliStatus"), as the client windows get it.
struct line_frame {
    int32_t descriptor;  // (line << 16) | frame type
    int32_t value;
};
std::optional<line_frame> decode_monitor_frame(const Json::Value& data);
std::optional<line_frame> decode_bus_status(const Json::Value& data);

inline constexpr uint64_t no_number64 = ~uint64_t(0);
inline constexpr uint32_t no_number32 = ~uint32_t(0);
inline constexpr uint64_t serial_given_as_text = uint64_t(0xF0EF0EF0) << 32 | 0xEF0EF0EA;

struct gateway_info {
    std::string name;
    std::string version;
    std::string tier;
    uint8_t descriptor[8] = {};
    bool emergency_light = false;
    bool node_red = false;
    uint8_t auth_random[32] = {};
    bool auth_random_made = false;
    bool authenticated = false;
    uint64_t serial = no_number64;
    std::string serial_text;
    std::string pcb;
    uint64_t gtin = no_number64;
    uint32_t article_number = no_number32;
    std::string article_info;
    uint32_t production_year = no_number32;
    uint32_t production_week = no_number32;
};

// Reads the members of an "info" message's data that have the expected
// types; true when the message gave a serial.
bool read_gateway_info(const Json::Value& data, gateway_info& info);

// An accepted gateway product and the firmware from which it authenticates.
struct gateway_gtin_entry {
    uint64_t gtin;
    uint32_t min_auth_firmware;  // one byte per version part, 1.14.0 = 0x010E00
};

const gateway_gtin_entry* find_gateway_gtin(const std::vector<gateway_gtin_entry>& table, uint64_t gtin);
// The version text before "/" as bytes; none without a "/".
std::optional<uint32_t> parse_firmware_version(std::string_view text);
bool firmware_supports_authentication(const std::vector<gateway_gtin_entry>& table, const gateway_info& info);

// The 32 digest bytes of an "authenticate" answer; none unless exactly 32.
std::optional<std::vector<uint8_t>> read_digest(const Json::Value& data);

}  // namespace server
