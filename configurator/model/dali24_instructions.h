#pragma once
// Names and kinds of the 24-bit instructions of DALI-2 control devices
// (IEC 62386-103 device and instance instructions, special commands, and the
// instance-type instructions of the input types). The 24-bit command panel
// lists and sends instructions from these tables, the command texts name
// frames with them.
//
// One index space covers both tables: 0..87 the device table, 88..134 the
// instance-type table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class dali24_bit_frame;

namespace dali24_instruction_class {
inline constexpr uint8_t device = 0;
inline constexpr uint8_t device_configuration = 1;
inline constexpr uint8_t device_query = 2;
inline constexpr uint8_t instance_configuration = 4;
inline constexpr uint8_t instance_query = 5;
inline constexpr uint8_t special = 6;
inline constexpr uint8_t type_command = 7;
inline constexpr uint8_t type_configuration = 8;
inline constexpr uint8_t type_query = 9;
}  // namespace dali24_instruction_class

// Instance types of the instance-type table (0 in the device table).
namespace dali24_instance_type {
inline constexpr uint8_t none = 0;
inline constexpr uint8_t push_button = 1;
inline constexpr uint8_t absolute_input = 2;
inline constexpr uint8_t occupancy_sensor = 3;
inline constexpr uint8_t light_sensor = 4;
inline constexpr uint8_t general_input = 5;
}  // namespace dali24_instance_type

struct dali24_instruction {
    int32_t number;  // opcode, or 256 + second byte of 0xC1, 1280, 1792, 2304
    std::string_view name;
    bool answer;
    bool send_twice;
    uint8_t instruction_class;  // 0..9
    uint8_t instance_type;      // 0..5

    // Class in bits 0..3, instance type in bits 4..7.
    constexpr uint8_t class_word() const { return static_cast<uint8_t>(instruction_class | instance_type << 4); }
};

inline constexpr int dali24_device_table_size = 88;
inline constexpr int dali24_instance_table_size = 47;
inline constexpr int dali24_instruction_count = dali24_device_table_size + dali24_instance_table_size;

// Row of the joint index space; nullptr outside 0..134.
const dali24_instruction* dali24_instruction_at(int index);

bool get_dali24_command_info(int index, int32_t& number, std::string& name, bool& answer, bool& send_twice,
                             uint8_t& class_word);
bool get_device_instruction(int index, int32_t& number, std::string& name, bool& answer, bool& send_twice);
// First device-table row with that number.
bool find_device_instruction(int32_t number, std::string& name, bool& answer, bool& send_twice);
// First device-table row with that number of an instance class (3, 4, 5, 7,
// 8, 9), else the first instance-type row with it.
bool find_instance_instruction(int32_t number, std::string& name, bool& answer, bool& send_twice);
// Indices of the rows whose class bit is in class_mask and whose instance-type
// bit is in type_mask (0: every type), device table first.
std::vector<int> list_instructions(uint32_t class_mask, uint32_t type_mask);

// What a 24-bit frame says about itself, as far as the tables need it.
struct dali24_frame_decoding {
    int32_t number = -1;       // as dali24_command_number
    int address_kind = 0;      // 1 short, 2 group, 3 broadcast, 4 broadcast unaddressed, 8 special command
    int instance_kind = 0;     // 0 device-directed; 1..9 one of the instance-byte forms
};
inline constexpr int dali24_special_address_kind = 8;
// false for frames that name no instruction (event frames, reserved bytes).
bool decode_dali24_instruction(uint32_t frame_value, dali24_frame_decoding& out);

// Index of the row naming the frame's instruction, -1 when none.
int find_instruction_row(const dali24_frame_decoding& decoded);
int find_instruction_row(const dali24_bit_frame& frame);

// Bytes of data that follow the instruction number of a special command.
int special_command_data_bytes(int32_t number);
bool instruction_sends_twice(int32_t number, bool instance_type_table);
