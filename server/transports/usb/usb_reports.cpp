/*
 * Translates between send requests and the interface's report bytes with constant tables and no
 * state of its own. On the way out, encode_send looks up the frame code, masks the data and fills
 * the payload, while pending_count works out the count the sender waits for. On the way in,
 * decode_input_report unpacks the fields and map_status turns status and data into a frame. The
 * other functions build or read version text, device keys and serial numbers.
 */
#include "server/transports/usb/usb_reports.h"

#include <fmt/format.h>

#include "common/protocol/port_id.h"

namespace server::usb {

namespace {

struct frame_code_row {
    uint16_t frame_type;
    frame_code code;
};

// Each row is {frame type, {code, mask}}. Types 4 and 5 share code 5 and differ only in how many
// data bits are kept.
constexpr frame_code_row frame_codes[] = {
    {1, {2, 0xFF}},     {2, {3, 0xFFFF}},    {3, {4, 0xFFFFFF}},  {4, {5, 0xFF}},        {5, {5, 0xFFFF}},
    {6, {6, 0xFFFFFF}}, {8, {8, 0x1FFFF}},   {12, {12, 0xFFFFF}}, {13, {0, 0xFF}},       {14, {14, 0xFFFFFFFF}},
};

struct control_row {
    uint16_t flag;
    uint8_t control;
    int32_t extra_frames;
};

constexpr control_row control_bits[] = {
    {0x100, 0x20, 1},  // send twice
    {0x200, 0x10, 1},  // DTR first
    {0x400, 0x08, 1},  // device-type prefix first
    {0x800, 0x04, 2},  // store the actual level first
};

struct status_row {
    int32_t kind;  // 0: not a frame kind of its own (see map_status)
    int32_t data;  // fixed result, or 0 to deliver the report's data
    bool pass_data;
};

// By status 0..15.
constexpr status_row status_table[16] = {
    {1, result_sent, false},  {1, result_no_answer, false},  {1, 0, true},  {2, 0, true},
    {3, 0, true},             {4, 0, true},                  {6, 0, true},  {1, 0, false},
    {8, 0, true},             {1, result_framing_error, false}, {1, result_framing_error, false},
    {1, result_framing_error, false}, {12, 0, true},          {1, result_framing_error, false},
    {14, 0, true},            {1, result_framing_error, false},
};

struct bus_error_row {
    uint8_t code;
    int32_t result;
};
constexpr bus_error_row bus_errors[] = {{1, -4}, {2, -5}, {4, -6}, {5, -8}, {6, -7}};

void put_be32(uint32_t v, uint8_t* out)
{
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

}  // namespace

std::optional<frame_code> frame_code_for(uint16_t frame_type)
{
    for (const auto& row : frame_codes)
        if (row.frame_type == frame_type) return row.code;
    return std::nullopt;
}

// Flags 0x900 match the 0x100 and 0x800 rows and give 0x20 | 0x04 = 0x24. Flags without a row are
// ignored.
uint8_t control_byte(uint16_t send_flags)
{
    uint8_t control = 0;
    for (const auto& row : control_bits)
        if (send_flags & row.flag) control |= row.control;
    return control;
}

int32_t pending_count(uint16_t send_flags)
{
    // Starts at 1 for the frame itself; flags 0x900 add 1 and 2, so the result is 4.
    int32_t pending = 1;
    for (const auto& row : control_bits)
        if (send_flags & row.flag) pending += row.extra_frames;
    return pending;
}

std::optional<output_payload> encode_send(const protocol::send_request& request, uint8_t sequence)
{
    const auto code = frame_code_for(request.frame_type);
    if (!code) return std::nullopt;
    const uint32_t data = request.data & code->data_mask;
    output_payload out;
    // This report carries no sequence, control byte or DTR, so it ends after two bytes.
    if (request.frame_type == 13) {
        out.bytes[0] = report_frame_type13;
        out.bytes[1] = uint8_t(data);
        out.length = 2;
        return out;
    }
    out.bytes[0] = report_frame;
    out.bytes[1] = sequence;
    out.bytes[2] = control_byte(request.flags);
    out.bytes[3] = code->code;
    // With frame type 2, data 0x1FF00 is masked to 0xFF00 and goes out as 00 00 FF 00.
    put_be32(data, &out.bytes[4]);
    out.bytes[8] = request.dtr;
    out.bytes[9] = uint8_t(request.flags & 0xFF);
    out.bytes[10] = request.device_type;
    out.length = frame_payload_size;
    return out;
}

output_payload encode_version_query(uint8_t which)
{
    output_payload out;
    out.bytes[0] = report_version_query;
    out.bytes[1] = which;
    out.length = version_query_size;
    return out;
}

// Statuses 2, 5 and 7 need the data to decide; the others come straight from the table. Status 5
// with data 0x80 gives kind 4, with 0x180 kind 5. Status 7 looks up the low data byte, so 2
// becomes -5, and a code without a row counts as a framing error.
received_frame map_status(uint8_t status, uint32_t data)
{
    const auto& row = status_table[status & 0x0F];
    switch (status & 0x0F) {
    case 2: return {1, int32_t(data & 0xFF)};
    case 5: return {data > 255 ? 5 : 4, int32_t(data)};
    case 7:
        for (const auto& e : bus_errors)
            if (e.code == (data & 0xFF)) return {1, e.result};
        return {1, result_framing_error};
    default: break;
    }
    return {row.kind, row.pass_data ? int32_t(data) : row.data};
}

std::optional<input_report> decode_input_report(const uint8_t* report, size_t length)
{
    // Byte 9 is the last one read, hence the minimum of 10.
    if (!report || length < input_report_min_size) return std::nullopt;
    input_report r{};
    r.message_type = report[1];
    r.status = report[2] & 0x0F;
    r.data = uint32_t(report[3]) << 24 | uint32_t(report[4]) << 16 | uint32_t(report[5]) << 8 | report[6];
    r.sequence = report[9];
    r.frame = map_status(r.status, r.data);
    return r;
}

std::string format_version_text(uint32_t version, uint16_t hardware)
{
    // Version 0x0102001E with hardware 0x0541 gives "1.2.30 / 5A".
    return fmt::format("{:d}.{:d}.{:d} / {:d}{:c}", version >> 24, (version >> 16) & 0xFF, version & 0xFFFF,
                       hardware >> 8, char(hardware & 0xFF));
}

uint32_t make_device_key(uint32_t serial, uint16_t product_id)
{
    // The low byte of the product id sits above 24 serial bits: serial 0x123456 with product
    // 0x0102 gives 0x02123456.
    return (serial & 0xFFFFFF) | uint32_t(product_id & 0xFF) << 24;
}

uint32_t port_id_for_key(uint32_t key) { return protocol::usb_port_id_for_serial(key); }

uint32_t parse_serial_number(const std::wstring& text)
{
    // As "%X" reads it: leading blanks, an optional 0x, then hex digits up to
    // the first other character; the value wraps at 32 bits.
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) i += 2;
    uint32_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        int d;
        if (c >= L'0' && c <= L'9') d = c - L'0';
        else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
        else break;
        // Older digits shift out at the top, so "123456789" ends as 0x23456789.
        value = value << 4 | uint32_t(d);
        any = true;
    }
    return any ? value : 0;
}

}  // namespace server::usb
