#pragma once
// What the KIRT interface's packets mean for the command in progress and for
// the clients: the completion test of a request against the packets received
// since it was sent, and the classification of report packets (type 49).
//
// Report packet bytes: [3..4] tick (low byte first), [6] status = class << 6
// | code, [7] sequence number (classes 0 and 1) or measurement type, frame
// data from [8] (class 0) or [7] (class 2), answer byte at [8] (class 1).

#include <cstdint>
#include <optional>
#include <vector>

#include "server/transports/serial/kirt_packet.h"

namespace server {

// None while the command is not complete.
std::optional<int32_t> kirt_command_result(const kirt_packet& request, const std::vector<kirt_packet>& received);

// The answer a completed command hands back: the first received packet of the
// request's type + 1 (for the generic types 12..16 the first packet at all).
const kirt_packet* kirt_answer_packet(const kirt_packet& request, const std::vector<kirt_packet>& received);

namespace report_class {
inline constexpr uint8_t own_frame = 0;
inline constexpr uint8_t own_answer = 1;
inline constexpr uint8_t bus_frame = 2;
inline constexpr uint8_t event = 3;
}  // namespace report_class

struct kirt_report {
    uint8_t cls;
    uint8_t code;
    uint16_t tick;
};
// None unless the packet is a report long enough to hold its status byte.
std::optional<kirt_report> read_report(const kirt_packet& packet);

struct reported_frame {
    int32_t kind;
    int32_t value;
};
// The frame notification of a class 0, 2 or 3 report; none when the report
// carries no frame (or lacks the bytes its code needs).
std::optional<reported_frame> classify_report(const kirt_packet& packet);

}  // namespace server
