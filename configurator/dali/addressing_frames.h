#pragma once
// The frames of the addressing procedures, built once here so that every
// pass sends the same bytes: the 16-bit special commands of IEC 62386-102,
// the 24-bit special commands and instructions of IEC 62386-103 and the
// Korrel forms. 24-bit frames take their send-twice mark from one table of
// the 103 configuration instructions, so that no caller can forget it (a 103
// device ignores a configuration instruction that is not repeated).

#include <cstdint>

#include "configurator/model/frames.h"

namespace addressing_frames {

// 16-bit special commands by address byte.
inline constexpr uint8_t terminate = 0xA1;
inline constexpr uint8_t dtr0 = 0xA3;
inline constexpr uint8_t initialise = 0xA5;
inline constexpr uint8_t randomise = 0xA7;
inline constexpr uint8_t compare = 0xA9;
inline constexpr uint8_t withdraw = 0xAB;
inline constexpr uint8_t search_h = 0xB1;
inline constexpr uint8_t search_m = 0xB3;
inline constexpr uint8_t search_l = 0xB5;
inline constexpr uint8_t program_short = 0xB7;
inline constexpr uint8_t verify_short = 0xB9;
inline constexpr uint8_t query_short = 0xBB;
inline constexpr uint8_t physical_selection = 0xBD;
inline constexpr uint8_t dtr1 = 0xC3;

// 16-bit opcodes.
inline constexpr uint8_t recall_max_level = 0x05;
inline constexpr uint8_t recall_min_level = 0x06;
inline constexpr uint8_t save_persistent_variables = 0x22;
inline constexpr uint8_t set_system_failure_level = 0x2C;
inline constexpr uint8_t store_short_address = 0x80;
inline constexpr uint8_t remove_from_group = 0x70;
inline constexpr uint8_t query_status = 0x90;
inline constexpr uint8_t query_gear_present = 0x91;
inline constexpr uint8_t query_version = 0x97;
inline constexpr uint8_t query_random_h = 0xC2;
inline constexpr uint8_t read_memory_location = 0xC5;

// 24-bit special commands: the second byte of 0xC1 frames.
inline constexpr uint8_t c24_terminate = 0x00;
inline constexpr uint8_t c24_initialise = 0x01;
inline constexpr uint8_t c24_randomise = 0x02;
inline constexpr uint8_t c24_compare = 0x03;
inline constexpr uint8_t c24_withdraw = 0x04;
inline constexpr uint8_t c24_search_h = 0x05;
inline constexpr uint8_t c24_search_m = 0x06;
inline constexpr uint8_t c24_search_l = 0x07;
inline constexpr uint8_t c24_program_short = 0x08;
inline constexpr uint8_t c24_query_short = 0x0A;
inline constexpr uint8_t c24_dtr0 = 0x30;

// 24-bit device instructions.
inline constexpr uint8_t i24_set_short_address = 0x14;
inline constexpr uint8_t i24_set_operating_mode = 0x18;
inline constexpr uint8_t i24_remove_groups_low = 0x1B;
inline constexpr uint8_t i24_remove_groups_high = 0x1C;
inline constexpr uint8_t i24_save_persistent_variables = 0x21;
inline constexpr uint8_t i24_query_device_status = 0x30;
inline constexpr uint8_t i24_query_version = 0x34;
inline constexpr uint8_t i24_query_random_h = 0x39;

// Whether IEC 62386-103 wants the 24-bit frame twice
// (is_dali24_send_twice_frame).
bool dali24_sends_twice(uint32_t frame_value);

// A 24-bit frame with its send-twice mark from the table.
dali24_bit_frame frame24(uint8_t byte1, uint8_t byte2, uint8_t byte3, bool answer_required = false);
// A 0xC1 special command.
dali24_bit_frame special24(uint8_t command, uint8_t data, bool answer_required = false);
// A device instruction (instance byte 0xFE) to a command address byte.
dali24_bit_frame instruction24(uint8_t address_byte, uint8_t opcode, bool answer_required = false);

// A 16-bit frame (send-twice from the command number).
dali16_bit_frame frame16(uint8_t address_byte, uint8_t second, bool answer_required = false);
// A 16-bit command with DTR0 preset carried in the frame.
dali16_bit_frame frame16_dtr(uint8_t address_byte, uint8_t opcode, uint8_t dtr_value);

// Command address byte of a short address: 2A+1, 0xFF above 63.
constexpr uint8_t command_byte(int address)
{
    return address >= 0 && address < 64 ? static_cast<uint8_t>(2 * address + 1) : 0xFF;
}

// INITIALISE to one gear alone: the data byte 2A+1 names it, where data 0
// would put every gear of the line into initialisation. TERMINATE follows,
// but where it does not reach the line (the interface lost, a fault
// between) all gear would stay in initialisation for fifteen minutes, open
// to the addressing commands of any tool on the line (a new short address,
// a random address) meant for others. Sent twice, as INITIALISE must be.
// Only for a gear with a short address (0..63).
dali16_bit_frame initialise_one_gear(int short_address);

}  // namespace addressing_frames
