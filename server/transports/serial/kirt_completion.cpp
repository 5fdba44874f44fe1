/*
 * Works out from the packets received since a request whether the command has finished and with
 * what result, and turns report packets into frame notifications. A frame-sending command ends in
 * two stages: the interface first accepts the request and names a sequence number, then reports of
 * its own frames and of their answers follow under that number. kirt_command_result checks the
 * first stage and leaves the second to match_frame, frame by frame. Nothing is remembered between
 * calls, so the caller passes the complete list again after every new packet. Negative results are
 * status codes and the rest are answer bytes or 0.
 */
#include "server/transports/serial/kirt_completion.h"

namespace server {

namespace {

// Largest distance in ticks at which a lone answer still counts for a frame sent twice.
constexpr uint16_t tick_window = 8191;

struct sequenced_report {
    kirt_report report;
    uint8_t sequence;
};

// None when the payload ends before byte 7, so the positions collected in match_frame can be read
// again without a test.
std::optional<sequenced_report> read_sequenced(const kirt_packet& packet)
{
    const auto r = read_report(packet);
    const auto s = kirt_payload_byte(packet, 7);
    if (!r || !s) return std::nullopt;
    return sequenced_report{*r, *s};
}

// The result an answer report gives.
int32_t answer_value(const kirt_packet& packet, const kirt_report& r)
{
    // A backward frame the interface could not decode (answers that collided)
    // is a framing error, not a gear that kept silent.
    if (r.code == 7) return -3;
    // Codes 8 and 63 bring an answer byte; any other code means that no answer came and gives -2.
    if (r.code != 8 && r.code != 63) return -2;
    const auto b = kirt_payload_byte(packet, 8);
    return b ? int32_t(*b) : -4;
}

// Frame with control byte `control` and sequence number s, over the packets
// from `scan`; moves `scan` past the answers it consumed.
std::optional<int32_t> match_frame(const std::vector<kirt_packet>& rx, size_t& scan, uint8_t control, uint8_t s)
{
    std::vector<size_t> tx;
    for (size_t i = scan; i < rx.size(); ++i) {
        const auto r = read_sequenced(rx[i]);
        if (r && r->report.cls == report_class::own_frame && r->sequence == s) tx.push_back(i);
    }
    // A frame sent twice is reported twice, and may be answered twice.
    const size_t expected = (control & kirt_control::twice) ? 2 : 1;
    if (tx.size() != expected) return std::nullopt;
    for (size_t t : tx) {
        // A frame that was reported as failed ends the command here, before any answer is looked
        // for.
        switch (read_report(rx[t])->code) {
        case 61: return -10;
        case 62: return -5;
        case 63: return -10;
        default: break;
        }
    }
    // A frame that asks for no answer is finished as soon as its own reports are there.
    if (!(control & kirt_control::answer)) return -2;
    std::vector<size_t> answers;
    for (size_t i = tx.front() + 1; i < rx.size(); ++i) {
        const auto r = read_sequenced(rx[i]);
        if (r && r->report.cls == report_class::own_answer && r->sequence == s) answers.push_back(i);
    }
    if (answers.size() == expected) {
        // The second answer has to come after the second report of the frame; otherwise the
        // answers cannot be paired.
        if (expected == 2 && answers[1] < tx[1]) return -4;
        scan = answers.back() + 1;
        return answer_value(rx[answers.back()], *read_report(rx[answers.back()]));
    }
    if (expected == 2 && answers.size() == 1) {
        const uint16_t answer_tick = read_report(rx[answers[0]])->tick;
        // The 16-bit difference survives a wrap of the tick counter: a frame at 65000 and an
        // answer at 200 are 736 apart. An answer older than the frame gives a huge difference
        // instead, such as 65436 for 300 and 200, and leaves the command waiting.
        for (size_t t : tx)
            if (uint16_t(answer_tick - read_report(rx[t])->tick) > tick_window) return std::nullopt;
        scan = answers[0] + 1;
        return answer_value(rx[answers[0]], *read_report(rx[answers[0]]));
    }
    return std::nullopt;
}

}  // namespace

std::optional<kirt_report> read_report(const kirt_packet& packet)
{
    if (packet.size() < 2 || packet[1] != kirt_type::report) return std::nullopt;
    const auto lo = kirt_payload_byte(packet, 3), hi = kirt_payload_byte(packet, 4), status = kirt_payload_byte(packet, 6);
    if (!lo || !hi || !status) return std::nullopt;
    // A status byte of 0x48 splits into class 1 and code 8.
    return kirt_report{uint8_t(*status >> 6), uint8_t(*status & 0x3F), uint16_t(*lo | *hi << 8)};
}

// The pointer refers into `received` and is valid only as long as that list is unchanged;
// kirt_command_result also derives the packet's position from it.
const kirt_packet* kirt_answer_packet(const kirt_packet& request, const std::vector<kirt_packet>& received)
{
    if (request.size() < 2) return nullptr;
    const uint8_t type = request[1];
    if (type >= kirt_type::generic_first && type <= kirt_type::generic_last)
        return received.empty() ? nullptr : &received.front();
    for (const auto& p : received)
        if (p.size() > 1 && p[1] == uint8_t(type + 1)) return &p;
    return nullptr;
}

std::optional<int32_t> kirt_command_result(const kirt_packet& request, const std::vector<kirt_packet>& received)
{
    if (request.size() < 2) return std::nullopt;
    const uint8_t type = request[1];
    if (type >= kirt_type::generic_first && type <= kirt_type::generic_last)
        return received.empty() ? std::nullopt : std::optional<int32_t>(0);
    const kirt_packet* answer = kirt_answer_packet(request, received);
    if (!answer) return std::nullopt;
    if (!is_frame_send_type(type)) return 0;
    const uint8_t length = kirt_payload_length(*answer);
    // One payload byte is a refusal with an error code, two are an acceptance with the first
    // sequence number and the number of frames.
    if (length == 1) {
        const uint8_t error = (*answer)[3];
        // Error codes 0 to 7 become -20 to -27, so error 3 gives -23.
        return error <= 7 ? -(20 + int32_t(error)) : -4;
    }
    if (length != 2) return std::nullopt;
    const size_t frames = kirt_frame_count(request);
    if ((*answer)[4] != frames) return -4;
    const uint8_t first_sequence = (*answer)[3];
    // The search starts at the acceptance, so reports that came before it are not taken for this
    // command.
    size_t scan = size_t(answer - received.data());
    int32_t result = -2;
    for (size_t i = 0; i < frames; ++i) {
        // Sequence numbers wrap in one byte: the frame after 255 has number 0.
        const auto r = match_frame(received, scan, kirt_frame_control(request, i), uint8_t(first_sequence + i));
        if (!r) return std::nullopt;
        result = *r;
        // Silence (-2) on a leading frame does not stop the loop, while another negative result
        // does. The last frame examined gives the result, so a prefix without an answer does not
        // hide the answer to the real command.
        if (result < 0 && result != -2) break;
    }
    return result;
}

std::optional<reported_frame> classify_report(const kirt_packet& packet)
{
    const auto r = read_report(packet);
    if (!r) return std::nullopt;
    // Answers to own frames are not notified from here; match_frame makes them the result of the
    // command.
    if (r->cls == report_class::own_answer) return std::nullopt;
    if (r->cls == report_class::event) {
        if (r->code == 1) return reported_frame{1, -5};
        if (r->code == 2) return reported_frame{1, -6};
        return std::nullopt;
    }
    const size_t at = r->cls == report_class::own_frame ? 8 : 7;
    // Joins bytes most significant first, and gives none if the payload is too short for the code.
    auto data = [&](size_t count) -> std::optional<uint32_t> {
        uint32_t v = 0;
        for (size_t i = 0; i < count; ++i) {
            const auto b = kirt_payload_byte(packet, at + i);
            if (!b) return std::nullopt;
            v = v << 8 | *b;
        }
        return v;
    };
    const bool own = r->cls == report_class::own_frame;
    std::optional<uint32_t> v;
    switch (r->code) {
    case 7: return reported_frame{1, -3};
    case 8:
        if ((v = data(1))) return reported_frame{1, int32_t(*v)};
        break;
    case 16:
        if ((v = data(2))) return reported_frame{2, int32_t(*v)};
        break;
    case 24:
        if ((v = data(3))) return reported_frame{6, int32_t(*v)};
        break;
    // For bytes 01 02 83 80 the upper part is 0x0102, the third byte shifted left loses its marker
    // bit and gives 0x06, and the top bit of the last byte adds 1: the frame is 0x010207.
    case 25:
        // Bytes 2..3 hold bits 7..1 under a marker bit, then bit 0 on top.
        if ((v = data(4)))
            return reported_frame{3, int32_t((*v >> 16) << 8 | ((((*v >> 8) & 0xFF) << 1 | (*v & 0xFF) >> 7) & 0xFF))};
        break;
    case 32:
        if ((v = data(4))) return reported_frame{14, int32_t(*v)};
        break;
    // Codes 61 and 62 swap roles: 61 is an error for an own frame and 62 for a frame of others,
    // and the opposite case is reported as value 0.
    case 61: return reported_frame{1, own ? -10 : 0};
    case 62: return reported_frame{1, own ? 0 : -11};
    case 63:
        if (!own) return reported_frame{1, -3};
        break;
    default: break;
    }
    return std::nullopt;
}

}  // namespace server
