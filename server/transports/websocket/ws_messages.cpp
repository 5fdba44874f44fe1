/*
 * Builds the JSON messages for the gateway and turns its replies into result codes, bus frames and
 * identity data. A command lives in a pending_command: start_command fills it from the frame sent,
 * collect_message adds the replies for the same line, and evaluate_command reads the whole list
 * again each time until it can give a result. The decoders go through member(), so missing or
 * wrongly shaped parts mostly read as absent. Nothing here takes a lock, so callers must guard a
 * pending_command or gateway_info that threads share.
 */
#include "server/transports/websocket/ws_messages.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "common/text/json_depth.h"

namespace server {

namespace {

// A static value, so that member() can return a reference to it that stays valid after the call.
const Json::Value& null_value()
{
    static const Json::Value none;
    return none;
}

// A member of an object; null for anything else, so that a message of the
// wrong shape reads as one without the member.
const Json::Value& member(const Json::Value& value, const char* name)
{
    // Checked first because find() accepts only objects and null, and fails on other types.
    if (!value.isObject()) return null_value();
    const Json::Value* found = value.find(name, name + std::char_traits<char>::length(name));
    return found ? *found : null_value();
}

// An integer member; `missing` when absent, none when of another type.
std::optional<int64_t> integer_member(const Json::Value& value, const char* name, std::optional<int64_t> missing)
{
    const Json::Value& m = member(value, name);
    // An explicit null in the message counts as absent too.
    if (m.isNull()) return missing;
    if (m.isInt64()) return m.asInt64();
    return std::nullopt;
}

// A message without a numeric timestamp gets 0 and so sorts ahead of those with a positive one.
double time_stamp(const Json::Value& message)
{
    const Json::Value& stamp = member(member(message, "timeSignature"), "timestamp");
    return stamp.isNumeric() ? stamp.asDouble() : 0.0;
}

}  // namespace

std::string write_compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Returns nothing on failure and leaves the reason in errors, whether the depth check, the parser
// or an exception stopped it.
std::optional<Json::Value> parse_json(std::string_view text, std::string& errors)
{
    // The parser descends by recursion, so the depth is checked before it runs. Its own limit is
    // set one higher, so that this check and its message come first.
    if (!json_depth_within_limit(text)) {
        errors = "nested deeper than " + std::to_string(json_depth_limit) + " levels";
        return std::nullopt;
    }
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = Json::UInt(json_depth_limit + 1);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return std::nullopt;
    } catch (const std::exception& e) {
        errors = e.what();
        return std::nullopt;
    }
    return value;
}

Json::Value make_dali_frame_message(int line, int bits, uint32_t data, bool wait_for_answer, bool send_twice,
                                    int priority)
{
    Json::Value message(Json::objectValue);
    message["type"] = "daliFrame";
    Json::Value& body = message["data"];
    body["line"] = line;
    body["numberOfBits"] = bits;
    Json::Value bytes(Json::arrayValue);
    // The bytes go out highest first: 16 bits of 0xA305 become [163, 5]. Both 24 and 25 bits use
    // three bytes, and numberOfBits alone tells them apart.
    const int count = bits == 8 ? 1 : bits == 16 ? 2 : 3;
    for (int i = count - 1; i >= 0; --i) bytes.append(Json::UInt((data >> (8 * i)) & 0xFF));
    body["daliData"] = bytes;
    body["mode"]["sendTwice"] = send_twice;
    body["mode"]["waitForAnswer"] = wait_for_answer;
    body["mode"]["priority"] = priority;
    return message;
}

std::string make_authenticate_message(const uint8_t (&random)[32])
{
    Json::Value message(Json::objectValue);
    message["type"] = "authenticate";
    Json::Value bytes(Json::arrayValue);
    // The 32 bytes travel as an array of plain numbers, the same form in which read_digest expects
    // the digest.
    for (uint8_t b : random) bytes.append(Json::UInt(b));
    message["data"]["random"] = bytes;
    return write_compact(message);
}

// Empty unless type is a string and data an object, so a caller that gets a name may read data as
// an object.
std::string message_type(const Json::Value& message)
{
    const Json::Value& type = member(message, "type");
    if (!type.isString() || !member(message, "data").isObject()) return {};
    return type.asString();
}

void start_command(pending_command& command, const Json::Value& frame)
{
    command = pending_command{};
    // Anything but a daliFrame leaves the request null, and collect_message and evaluate_command
    // then ignore the command.
    if (message_type(frame) != "daliFrame") return;
    command.request = frame;
    const Json::Value& mode = member(member(frame, "data"), "mode");
    const Json::Value& twice = member(mode, "sendTwice");
    const Json::Value& wait = member(mode, "waitForAnswer");
    // A frame sent twice needs two confirmations from the gateway before it counts as sent.
    command.expected_frames = twice.isBool() && twice.asBool() ? 2 : 1;
    command.wait_for_answer = wait.isBool() && wait.asBool();
}

// Keeps a reply only if it is a daliFrame or daliAnswer for the line of the request, and tells
// whether it was kept.
bool collect_message(pending_command& command, const Json::Value& message)
{
    const std::string type = message_type(message);
    if (command.request.isNull() || (type != "daliFrame" && type != "daliAnswer")) return false;
    const Json::Value& line = member(member(message, "data"), "line");
    const Json::Value& wanted = member(member(command.request, "data"), "line");
    if (!line.isInt64() || line.asInt64() != wanted.asInt64()) return false;
    command.messages.push_back(message);
    // Replies are ordered by the gateway's timestamps rather than by arrival; the stable sort
    // leaves those with equal stamps in the order they came.
    std::stable_sort(command.messages.begin(), command.messages.end(),
                     [](const Json::Value& a, const Json::Value& b) { return time_stamp(a) < time_stamp(b); });
    return true;
}

// Returns nothing while more replies are needed. Otherwise a value from 0 to 255 is the answer
// byte, -2 means sent with no answer to report, and other negative values are failures. log_line
// may be null.
std::optional<int32_t> evaluate_command(const pending_command& command, std::string* log_line)
{
    if (command.request.isNull()) return std::nullopt;
    int confirmed = 0;
    for (const Json::Value& message : command.messages) {
        if (message_type(message) != "daliFrame") continue;
        // A confirmation without a result field counts as 0, a success; a result of another type
        // ends the command with -4.
        const auto result = integer_member(member(message, "data"), "result", 0);
        if (!result) {
            if (log_line) *log_line = "error Nr ? on send answer.";
            return -4;
        }
        if (*result == 0) {
            ++confirmed;
        } else if (*result >= 1 && *result <= 7) {
            // The codes 1 to 7 map to -21 to -27, so 3 gives -23.
            return int32_t(-20 - *result);
        } else if (*result == 61 || *result == 63) {
            return -10;
        } else {
            if (log_line) *log_line = "error Nr " + std::to_string(*result) + " on send answer.";
            return -4;
        }
    }
    // An answer that arrives before its confirmation is not lost: it stays in the list and is read
    // once enough frames are confirmed.
    if (confirmed < command.expected_frames) return std::nullopt;
    if (!command.wait_for_answer) return -2;

    int32_t result = -4;
    int answers = 0;
    const Json::Value* last_answer = nullptr;
    for (const Json::Value& message : command.messages)
        if (message_type(message) == "daliAnswer") last_answer = &message;
    // Each answer with an integer result overwrites the one before, so the latest of them decides.
    for (const Json::Value& message : command.messages) {
        if (message_type(message) != "daliAnswer") continue;
        const Json::Value& code = member(member(message, "data"), "result");
        if (!code.isInt64()) continue;
        ++answers;
        switch (code.asInt64()) {
        case 0: result = -2; break;
        case 8: {
            const Json::Value& byte = member(member(*last_answer, "data"), "daliData");
            // A value outside a byte gives -4 and so cannot be taken for one of the other codes.
            result = byte.isInt64() && byte.asInt64() >= 0 && byte.asInt64() <= 255 ? int32_t(byte.asInt64()) : -4;
            break;
        }
        case 63: result = -3; break;
        default:
            if (log_line) *log_line = "error Nr" + std::to_string(code.asInt64()) + " device answer.";
            result = -4;
            break;
        }
    }
    // One answer is enough even for a frame sent twice; with none yet, the command goes on
    // waiting.
    if (answers >= command.expected_frames || (command.expected_frames == 2 && answers == 1)) return result;
    return std::nullopt;
}

std::optional<line_frame> decode_monitor_frame(const Json::Value& data)
{
    const auto line = integer_member(data, "line", std::nullopt);
    if (!line) return std::nullopt;
    const int32_t line_bits = int32_t(uint32_t(*line & 0xFF) << 16);
    const Json::Value& framing = member(data, "framingError");
    if (framing.isBool() && framing.asBool()) return line_frame{line_bits | 1, -3};
    const auto bits = integer_member(data, "bits", std::nullopt);
    if (!bits) return std::nullopt;
    const Json::Value& bytes = member(data, "data");
    auto byte = [&](Json::ArrayIndex i) -> uint32_t {
        // A missing byte reads as 0, so a short array still gives a frame of the stated length.
        if (!bytes.isArray() || i >= bytes.size()) return 0;
        const Json::Value& b = bytes[i];
        return b.isIntegral() ? uint32_t(b.asLargestUInt() & 0xFF) : 0;
    };
    uint32_t value = 0;
    int32_t type = 1;
    switch (*bits) {
    case 8:
        type = 1;
        if (bytes.isArray() && !bytes.empty() && bytes[0].isIntegral()) value = uint32_t(bytes[0].asLargestInt());
        break;
    case 16: type = 2; value = (byte(0) << 8 | byte(1)) & 0xFFFF; break;
    case 24: type = 6; value = byte(0) << 16 | byte(1) << 8 | byte(2); break;
    case 25: type = 3; value = byte(0) << 16 | byte(1) << 8 | byte(2); break;
    case 32: type = 14; value = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3); break;
    default: return line_frame{line_bits | 1, -3};
    }
    // A 32-bit frame whose first byte is 128 or more comes out negative, with its bits unchanged.
    return line_frame{line_bits | type, int32_t(value)};
}

std::optional<line_frame> decode_bus_status(const Json::Value& data)
{
    const auto line = integer_member(data, "line", std::nullopt);
    const auto status = integer_member(data, "status", std::nullopt);
    if (!line || !status || (*status != 0 && *status != 1)) return std::nullopt;
    return line_frame{int32_t(uint32_t(*line & 0xFF) << 16) | 1, *status == 0 ? -6 : -5};
}

// Overwrites only the fields that come with the expected type, so a later partial message keeps
// what is known. Returns whether this message itself carried a serial.
bool read_gateway_info(const Json::Value& data, gateway_info& info)
{
    auto text = [&](const Json::Value& from, const char* name, std::string& field) {
        const Json::Value& m = member(from, name);
        if (m.isString()) field = m.asString();
    };
    auto flag = [&](const Json::Value& from, const char* name, bool& field) {
        const Json::Value& m = member(from, name);
        if (m.isBool()) field = m.asBool();
    };
    auto number32 = [&](const Json::Value& from, const char* name, uint32_t& field) {
        const Json::Value& m = member(from, name);
        if (m.isUInt()) field = m.asUInt();
        return m.isUInt();
    };
    text(data, "name", info.name);
    text(data, "version", info.version);
    text(data, "tier", info.tier);
    flag(data, "emergencyLight", info.emergency_light);
    flag(data, "nodeRed", info.node_red);

    bool serial_given = false;
    const Json::Value& device = member(data, "device");
    const Json::Value& serial = member(device, "serial");
    if (serial.isUInt64()) {
        info.serial = serial.asUInt64();
        serial_given = true;
    } else if (serial.isString()) {
        info.serial_text = serial.asString();
        // A serial sent as text is kept in serial_text, and the number gets a marker so that it no
        // longer counts as missing.
        info.serial = serial_given_as_text;
        serial_given = true;
    }
    const Json::Value& gtin = member(device, "gtin");
    if (gtin.isUInt64()) info.gtin = gtin.asUInt64();
    text(device, "pcb", info.pcb);
    text(device, "articleInfo", info.article_info);
    number32(device, "articleNumber", info.article_number);
    number32(device, "productionYear", info.production_year);
    number32(device, "productionWeek", info.production_week);

    const Json::Value& descriptor = member(data, "descriptor");
    uint32_t lines = 0;
    // Without a numeric lines member the descriptor bytes stay untouched.
    if (number32(descriptor, "lines", lines)) {
        info.descriptor[0] = uint8_t(lines);
        uint32_t value = 0;
        if (number32(descriptor, "bufferSize", value)) info.descriptor[1] = uint8_t(value);
        if (number32(descriptor, "tickResolution", value)) {
            // The four bytes go highest first: 0x01020304 fills them with 1, 2, 3 and 4.
            info.descriptor[2] = uint8_t(value >> 24);
            info.descriptor[3] = uint8_t(value >> 16);
            info.descriptor[4] = uint8_t(value >> 8);
            info.descriptor[5] = uint8_t(value);
        }
        // An absent maxYnFrameSize sets 1, while one of the wrong type leaves the former byte.
        info.descriptor[6] = member(descriptor, "maxYnFrameSize").isNull() ? 1 : info.descriptor[6];
        if (number32(descriptor, "maxYnFrameSize", value)) info.descriptor[6] = uint8_t(value);
        bool specifier = info.descriptor[7] != 0;
        flag(descriptor, "deviceListSpecifier", specifier);
        info.descriptor[7] = specifier ? 1 : 0;
    }
    return serial_given;
}

// Gives null for an unknown product. The pointer leads into the table and lasts only while the
// table is unchanged.
const gateway_gtin_entry* find_gateway_gtin(const std::vector<gateway_gtin_entry>& table, uint64_t gtin)
{
    for (const gateway_gtin_entry& entry : table)
        if (entry.gtin == gtin) return &entry;
    return nullptr;
}

// Packs one byte per part: "v1.14.0/x" gives 0x010E00. Text without a slash gives nothing. Two
// parts, as in "1.14/x", give only 0x010E, so the minimum it is compared with must have as many
// parts.
std::optional<uint32_t> parse_firmware_version(std::string_view text)
{
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view version = text.substr(0, slash);
    if (!version.empty() && version.front() == 'v') version.remove_prefix(1);
    uint32_t value = 0;
    while (true) {
        const size_t dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        uint8_t number = 0;
        for (char c : part) {
            // A part ends at its first other character, so "3-rc1" counts as 3 and a part without
            // leading digits as 0.
            if (c < '0' || c > '9') break;
            number = uint8_t(number * 10 + (c - '0'));
        }
        value = value << 8 | number;
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return value;
}

// An unknown product or a version that cannot be read counts as no support.
bool firmware_supports_authentication(const std::vector<gateway_gtin_entry>& table, const gateway_info& info)
{
    const gateway_gtin_entry* entry = find_gateway_gtin(table, info.gtin);
    if (!entry) return false;
    const auto version = parse_firmware_version(info.version);
    return version && *version >= entry->min_auth_firmware;
}

std::optional<std::vector<uint8_t>> read_digest(const Json::Value& data)
{
    const Json::Value& digest = member(data, "digest");
    // Exactly 32 whole numbers are required; anything else gives no digest, which on_authenticate
    // treats as no match.
    if (!digest.isArray() || digest.size() != 32) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (const Json::Value& b : digest) {
        if (!b.isIntegral()) return std::nullopt;
        bytes.push_back(uint8_t(b.asLargestUInt() & 0xFF));
    }
    return bytes;
}

}  // namespace server
