// Bytes from a serial interface: the KIRT receive machine cuts them into
// packets, and each packet is read as a report and against the commands in
// progress; the same bytes are also taken as the frames of a serial DALI
// interface.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/quiet_log.h"
#include "server/transports/serial/kirt_completion.h"
#include "server/transports/serial/kirt_port.h"
#include "server/transports/serial/serial_dali_port.h"

namespace {

using namespace server;

struct sink final : kirt_packet_sink {
    std::vector<kirt_packet> received;
    void on_kirt_packet(const kirt_packet& packet) override
    {
        if (received.size() < 64) received.push_back(packet);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sink packets;
    Serial_KIRT_Port port(9, &packets);
    for (size_t i = 0; i < size; ++i) port.receive_byte(data[i]);

    // A 16-bit frame waiting for its answer, a settings read and a generic request.
    const kirt_packet requests[] = {
        build_frame_packet(kirt_frame_16(kirt_control_byte(false, true, 4), 0xFF90)),
        build_kirt_packet(kirt_type::settings, {0, 1}),
        build_kirt_packet(kirt_type::generic_first, {7}),
        build_kirt_packet(kirt_type::device_information),
    };
    for (const kirt_packet& packet : packets.received) {
        (void)read_report(packet);
        (void)classify_report(packet);
        for (size_t offset = 0; offset < 8; ++offset) (void)kirt_payload_byte(packet, offset);
        if (is_frame_send_type(packet.size() > 1 ? packet[1] : 0)) {
            const size_t frames = kirt_frame_count(packet);
            for (size_t f = 0; f < frames && f < 16; ++f) (void)kirt_frame_control(packet, f);
        }
    }
    for (const kirt_packet& request : requests) {
        (void)kirt_command_result(request, packets.received);
        (void)kirt_answer_packet(request, packets.received);
    }

    for (size_t i = 0; i < size;) {
        const auto shape = serial_frame_shape_of(data[i]);
        if (!shape || shape->length == 0 || shape->length > size - i) {
            ++i;
            continue;
        }
        (void)serial_frame_well_formed(data + i, shape->length);
        i += shape->length;
    }
    return 0;
}
