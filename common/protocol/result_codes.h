#pragma once
// Bus result codes shared by the server, the library and the clients:
// 0..255 is an answer byte, negative values are the codes below.

#include <cstdint>
#include <string>

namespace protocol {

namespace bus_result {
inline constexpr int32_t ok = -1;  // sent, no answer expected
inline constexpr int32_t no_answer = -2;
inline constexpr int32_t framing_error = -3;
inline constexpr int32_t generic_error = -4;
inline constexpr int32_t bus_short = -5;
inline constexpr int32_t bus_voltage_ok = -6;
inline constexpr int32_t dali_mode = -7;
inline constexpr int32_t dsi_mode = -8;
inline constexpr int32_t line_busy = -9;
inline constexpr int32_t packet_destroyed = -10;
inline constexpr int32_t no_owning_network = -11;
inline constexpr int32_t not_connected = -20;
inline constexpr int32_t bus_voltage_fail = -21;
inline constexpr int32_t initialise_mode = -22;
inline constexpr int32_t quiescent_mode = -23;
inline constexpr int32_t send_buffer_full = -24;
inline constexpr int32_t invalid_line = -25;
inline constexpr int32_t invalid_parameter = -26;
inline constexpr int32_t macro_running = -27;
inline constexpr int32_t invalid_frame = -100;
inline constexpr int32_t sending_blocked = -111;
}  // namespace bus_result

inline constexpr bool is_answer(int32_t result) { return result >= 0 && result <= 255; }

// The text the server logs for a result.
std::string result_code_text(int32_t result);

}  // namespace protocol
