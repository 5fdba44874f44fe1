#pragma once
// Report payloads of the USB DALI interface, both ways. Output payloads go
// behind report id 0 and are padded to the output report length by the HID
// layer; input reports are read with their report id in byte 0.
//
// Frame payload (11 bytes): 0 0x12 | 1 sequence | 2 control | 3 frame code |
// 4..7 data, most significant byte first | 8 DTR | 9 send flags low byte |
// 10 device type.  Frame type 13: 0 0x15 | 1 data bits 0..7.
// Version query (6 bytes): 0 0x01 | 1 0 or 1 | 2..5 0.
// Input report: 0 report id | 1 message type | 2 status (bits 0..3) |
// 3..6 data, most significant byte first | 7..8 unused | 9 sequence.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/protocol/ipc_message.h"

namespace server::usb {

inline constexpr uint8_t report_frame = 0x12;
inline constexpr uint8_t report_frame_type13 = 0x15;
inline constexpr uint8_t report_version_query = 0x01;
inline constexpr size_t frame_payload_size = 11;
inline constexpr size_t version_query_size = 6;
inline constexpr size_t input_report_min_size = 10;

// Input message types.
inline constexpr uint8_t message_event = 0x10;
inline constexpr uint8_t message_bus_frame = 0x11;
inline constexpr uint8_t message_own_frame = 0x12;

// Frame kinds and results the interface's reports turn into.
inline constexpr int32_t result_sent = -1;
inline constexpr int32_t result_no_answer = -2;
inline constexpr int32_t result_framing_error = -3;
inline constexpr int32_t result_packet_destroyed = -10;

struct frame_code {
    uint8_t code;
    uint32_t data_mask;
};

// The frame code and the data bits kept for a frame type; none for a type
// the interface cannot send. Frame type 13 has its own report (code 0).
std::optional<frame_code> frame_code_for(uint16_t frame_type);

// Control byte of a frame report from the send flags.
uint8_t control_byte(uint16_t send_flags);

// Frames the interface reports for one send before the one that completes it.
int32_t pending_count(uint16_t send_flags);

struct output_payload {
    std::array<uint8_t, frame_payload_size> bytes{};
    size_t length = 0;
};

// The payload of a send request (its data already masked); none for an
// unsupported frame type.
std::optional<output_payload> encode_send(const protocol::send_request& request, uint8_t sequence);

output_payload encode_version_query(uint8_t which);

struct received_frame {
    int32_t kind;  // 1 an answer, else the frame type seen
    int32_t data;  // answer byte, frame bits or a bus result code
};

// Status (bits 0..3 only) and the report's data to the frame delivered.
received_frame map_status(uint8_t status, uint32_t data);

struct input_report {
    uint8_t message_type;
    uint8_t status;
    uint32_t data;
    uint8_t sequence;
    received_frame frame;
};
// None when the report is too short to hold the fields.
std::optional<input_report> decode_input_report(const uint8_t* report, size_t length);

// "major.minor.build / hardware-number hardware-letter", e.g. "1.2.30 / 5A".
std::string format_version_text(uint32_t version, uint16_t hardware);

// Device key of a listed HID device and the port id of a USB interface.
uint32_t make_device_key(uint32_t serial, uint16_t product_id);
uint32_t port_id_for_key(uint32_t key);
// The serial-number text read as a hexadecimal number; 0 when it is not one.
uint32_t parse_serial_number(const std::wstring& text);

}  // namespace server::usb
