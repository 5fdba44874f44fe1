/*
 * Maps delay codes to seconds and back by linear pieces that join without a gap, and fills the
 * lists from which a delay is picked. Codes 10, 11, 20, 21, 73 and 74 stand for 10, 15, 60, 70,
 * 590 and 600 s.
 */
#include "configurator/pages/shared/delay_code.h"

#include <cstdlib>

namespace delay_code {

unsigned seconds_of(uint8_t code)
{
    const unsigned c = code;
    if (c <= 10) return c;
    if (c <= 20) return c * 5 - 40;
    if (c <= 73) return c * 10 - 140;
    return c * 60 - 3840;
}

uint8_t of_seconds(unsigned s)
{
    if (s <= 10) return static_cast<uint8_t>(s);
    // 11..14 s lie below the first 5-second step and take its code.
    if (s <= 60) return static_cast<uint8_t>((s < 15 ? 0 : (s - 15) / 5) + 11);
    if (s <= 600) return static_cast<uint8_t>((s < 70 ? 0 : (s - 70) / 10) + 21);
    // The result is clamped before the cast, which would otherwise wrap: 11520 s gives 182 + 74 =
    // 256 and is held at 255.
    const unsigned code = (s - 600) / 60 + 74;
    return static_cast<uint8_t>(code > 255 ? 255 : code);
}

time_lists lists_for(unsigned s)
{
    time_lists lists;
    if (s >= 10800) {
        lists.minutes = {0};
        lists.seconds = {0};
        return lists;
    }
    for (int m = 0; m < 60; ++m) lists.minutes.push_back(m);
    if (s <= 55) {
        for (int v = 0; v <= 10; ++v) lists.seconds.push_back(v);
        for (int v = 15; v <= 55; v += 5) lists.seconds.push_back(v);
    } else if (s <= 590) {
        for (int v = 0; v <= 50; v += 10) lists.seconds.push_back(v);
    } else {
        lists.seconds = {0};
    }
    return lists;
}

int nearest_index(const std::vector<int>& items, int value)
{
    // The strict comparison below keeps the first of two equally near entries.
    int best = -1;
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        if (best < 0 || std::abs(items[static_cast<size_t>(i)] - value) < std::abs(items[static_cast<size_t>(best)] - value))
            best = i;
    return best;
}

}  // namespace delay_code
