#pragma once
// A frame as the network send path and the bus interfaces take it: message
// type, data word, send flags and the DTR/DT word (DTR value in bits 0..7,
// device type in bits 8..15).

#include <cstdint>
#include <optional>

#include "configurator/model/frames.h"

// The flags word that travels with every bus message from the device through
// the network to the interface and the library.
namespace bus_send_flags {
inline constexpr uint32_t line_shift = 12;      // bits 12..15: the DALI line
inline constexpr uint32_t line_mask = 0xF000;
inline constexpr uint32_t no_dtr = 0x200;
inline constexpr uint32_t send_once = 0x400;    // no automatic repetition by the interface
inline constexpr uint32_t dtr_supplied = 0x10000;
inline constexpr uint32_t send_twice = 0x20000;
inline constexpr uint32_t device_type_supplied = 0x40000;
inline constexpr uint32_t library_passthrough = 0x80000;

constexpr uint32_t line(unsigned dali_line) { return (dali_line & 0xF) << line_shift; }
}  // namespace bus_send_flags

struct bus_message {
    int32_t message_type = 0;
    uint32_t data = 0;
    uint32_t flags = 0;
    uint16_t dtr_dt = 0;
};

// The bus message of a valid frame whose placeholders the sending device has
// already replaced, on DALI line dali_line. None for an invalid frame or a
// kind that has no message (the sender answers -100).
std::optional<bus_message> make_bus_message(const base_dali_frame& frame, unsigned dali_line);
