#pragma once
// Turns a DALI command by number, or a ready frame by bus message type, into
// the frame type, frame data, send flags and extra word of a send request.

#include <cstdint>

namespace ostrevan {

struct encoded_frame {
    uint16_t frame_type;
    uint32_t data;
    uint16_t send_flags;
    uint32_t extra;  // line mask << 24 | device type << 8 | DTR
};

encoded_frame encode_bus_command(uint32_t message_type, uint32_t data, int32_t flags, int32_t address,
                                 int32_t dtr_dt, uint32_t line_mask);

}  // namespace ostrevan
