#pragma once
// Frame types as a send request carries them, the send flags, the caller's
// bus message types and which frame type each ready-frame message type sends.

#include <array>
#include <cstdint>
#include <optional>

namespace protocol {

enum class frame_type : uint16_t {
    backward_8 = 1,   // 8-bit frame, also the kind of a received answer
    forward_16 = 2,
    forward_25 = 3,
    type_4 = 4,
    dsi = 5,
    forward_24 = 6,
    type_8 = 8,
    type_12 = 12,
    type_13 = 13,
    forward_32 = 14,
};

// Bytes 10..11 of a send request.
namespace send_flags {
inline constexpr uint16_t priority_mask = 0x0007;
inline constexpr uint16_t twice = 0x0100;
inline constexpr uint16_t dtr_first = 0x0200;
inline constexpr uint16_t device_type_first = 0x0400;
inline constexpr uint16_t store_actual_level_first = 0x0800;
}  // namespace send_flags

// The second argument of the library's SendBusData.
namespace bus_message {
inline constexpr int32_t standard_last = 255;     // 0..255 standard commands
inline constexpr int32_t special_first = 256;     // 256..287 special commands
inline constexpr int32_t special_last = 287;
inline constexpr int32_t ready_8 = 950;
inline constexpr int32_t ready_16 = 951;
inline constexpr int32_t ready_25 = 952;
inline constexpr int32_t ready_24 = 953;
inline constexpr int32_t ready_type_8 = 954;
inline constexpr int32_t ready_type_12 = 955;
inline constexpr int32_t ready_32 = 956;
inline constexpr int32_t ready_type_4 = 990;
inline constexpr int32_t arc_power_percent = 998;  // data = percent * 100
inline constexpr int32_t arc_power_raw = 999;
inline constexpr int32_t ready_dsi = 1000;
}  // namespace bus_message

struct ready_frame_kind {
    int32_t message_type;
    frame_type frame;
};
inline constexpr std::array<ready_frame_kind, 9> ready_frame_kinds{{
    {bus_message::ready_8, frame_type::backward_8},
    {bus_message::ready_16, frame_type::forward_16},
    {bus_message::ready_25, frame_type::forward_25},
    {bus_message::ready_24, frame_type::forward_24},
    {bus_message::ready_type_8, frame_type::type_8},
    {bus_message::ready_type_12, frame_type::type_12},
    {bus_message::ready_32, frame_type::forward_32},
    {bus_message::ready_type_4, frame_type::type_4},
    {bus_message::ready_dsi, frame_type::dsi},
}};

// The frame type of a ready-frame message type; none for commands.
constexpr std::optional<frame_type> ready_frame_type(int32_t message_type)
{
    for (const auto& k : ready_frame_kinds)
        if (k.message_type == message_type) return k.frame;
    return std::nullopt;
}

}  // namespace protocol
