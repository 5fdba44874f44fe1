#pragma once
// One command as the command selections and the macro banks keep it.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "configurator/model/macro_command_kinds.h"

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

    // {rest, head}: the head goes into the macro bank, the rest stays with
    // the command's editor. Both are empty unless parameters_follow is set.
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> split_parameter_bytes() const
    {
        if (!(flags & parameters_follow)) return {};
        const int n = command_kind_macro_length(kind);
        const auto& p = parameters;
        if (n > 0) {
            if (p.size() < static_cast<size_t>(n)) return {{}, p};
            return {{p.begin() + n, p.end()}, {p.begin(), p.begin() + n}};
        }
        if (n == -1) {
            const auto head = static_cast<std::ptrdiff_t>(p.size() / 5 * 5);
            return {{p.begin() + head, p.end()}, {p.begin(), p.begin() + head}};
        }
        return {p, {}};
    }
};

// No command: code 0xFF as a DALI command, no bytes, no kind.
inline command_data make_empty_command() { return command_data{0xFF, command_data::dali_command, {}, command_data::no_kind}; }
