#pragma once
// The command kinds as the macro banks keep them.

#include <array>
#include <cstddef>

// Bytes a command kind keeps in a macro bank: -1 a run of whole 5-byte
// records, 0 none (and for every kind outside 1..30).
inline int command_kind_macro_length(int kind)
{
    static constexpr std::array<int, 30> lengths{2, 0, 3, 9, 1, 2, 1, -1, 1, 0, 0, -1, 33, 3, 2,
                                                 2, 3, 3, 3, 3, 2, 4, 0, 0, -1, 33, 1, 2, 0, 0};
    return kind >= 1 && kind <= 30 ? lengths[static_cast<size_t>(kind - 1)] : 0;
}
