/*
 * Builds the frames of the addressing procedures through a few small helpers. The 24-bit forms all
 * end in frame24, which looks up the send-twice mark, while the 16-bit forms construct their frame
 * directly.
 */
#include "configurator/dali/addressing_frames.h"

namespace addressing_frames {

bool dali24_sends_twice(uint32_t frame_value) { return is_dali24_send_twice_frame(frame_value); }

dali24_bit_frame frame24(uint8_t byte1, uint8_t byte2, uint8_t byte3, bool answer_required)
{
    // First byte highest: 0xC1, 0x01, 0x00 gives 0xC10100, the form the lookup takes.
    const uint32_t value = static_cast<uint32_t>(byte1) << 16 | static_cast<uint32_t>(byte2) << 8 | byte3;
    return dali24_bit_frame(byte1, byte2, byte3, dali24_sends_twice(value), answer_required);
}

dali24_bit_frame special24(uint8_t command, uint8_t data, bool answer_required)
{
    return frame24(0xC1, command, data, answer_required);
}

dali24_bit_frame instruction24(uint8_t address_byte, uint8_t opcode, bool answer_required)
{
    return frame24(address_byte, 0xFE, opcode, answer_required);
}

dali16_bit_frame frame16(uint8_t address_byte, uint8_t second, bool answer_required)
{
    return dali16_bit_frame(address_byte, second, answer_required);
}

dali16_bit_frame frame16_dtr(uint8_t address_byte, uint8_t opcode, uint8_t dtr_value)
{
    dali16_bit_frame f(address_byte, opcode, false);
    f.dtr = dtr_value;
    return f;
}

dali16_bit_frame initialise_one_gear(int short_address)
{
    // Address 5 gives the data byte 11; the mark for the repeat is set by hand on the next line.
    dali16_bit_frame f(initialise, command_byte(short_address), false);
    f.send_twice = 1;
    return f;
}

}  // namespace addressing_frames
