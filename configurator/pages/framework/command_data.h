#pragma once
// One command as the command selections and the macro banks keep it.

#include <cstdint>
#include <vector>

struct command_data {
    // Flag bits.
    static constexpr uint8_t dali_command = 0x40;      // the code is a DALI command in its bank form
    static constexpr uint8_t parameters_follow = 0x20;  // parameter bytes follow in the macro bank
    static constexpr int no_kind = -1;
    static constexpr int analog_feedback_kind = 12001;

    uint8_t code = 0xFF;
    uint8_t flags = dali_command;
    std::vector<uint8_t> parameters;
    int kind = no_kind;

    bool operator==(const command_data&) const = default;
};

// No command: code 0xFF as a DALI command, no bytes, no kind.
inline command_data make_empty_command() { return command_data{0xFF, command_data::dali_command, {}, command_data::no_kind}; }
