/*
 * Turns the slot mask into tab positions and back, and searches it for pair partners, free slots
 * and free layout numbers. Tab queries filter the mask through visible_slot_mask and hand it to
 * nth_set_bit or bits_below; the "used" variants pass it unfiltered. Validity bits gate what
 * depends on data read from the device, and searches report failure as -1.
 */
#include "configurator/pages/bt40_touch/bt40_slots.h"

#include <bit>

namespace bt40_slots {
namespace {

using S = DALITouchBT40DeviceSettings;

bool valid(const S& s, unsigned bit) { return s.validity.test(bit); }
bool headers_read(const S& s) { return valid(s, S::layout_headers_read); }

// With mask 0b101 and n = 1, bit 0 takes n down to 0 and bit 2 is returned.
int nth_set_bit(uint32_t mask, int n)
{
    if (n < 0) return -1;
    for (int i = 0; i < 32; ++i)
        if (mask >> i & 1u) {
            if (n == 0) return i;
            --n;
        }
    return -1;
}

int bits_below(uint32_t mask, int n)
{
    if (n <= 0) return 0;
    // Shifting a 32-bit value by 32 is undefined, so from n = 32 on the whole mask is counted.
    if (n < 32) mask &= (uint32_t{1} << n) - 1;
    return std::popcount(mask);
}

}  // namespace

uint32_t visible_slot_mask(const S& s, bool pairs)
{
    uint32_t mask = s.layout_slot_mask;
    if (pairs && headers_read(s))
        for (size_t i = 0; i < S::slot_count; ++i)
            if (s.layouts[i].image[part_byte] == 1) mask &= ~(uint32_t{1} << i);
    return mask;
}

int visible_layout_count(const S& s, bool pairs) { return std::popcount(visible_slot_mask(s, pairs)); }

int tab_to_slot(const S& s, bool pairs, int n) { return nth_set_bit(visible_slot_mask(s, pairs), n); }

int nth_used_slot(const S& s, int n) { return nth_set_bit(s.layout_slot_mask, n); }

int count_visible_slots_below(const S& s, bool pairs, int n) { return bits_below(visible_slot_mask(s, pairs), n); }

int count_used_slots_below(const S& s, int n) { return bits_below(s.layout_slot_mask, n); }

int find_second_part(const S& s, bool pairs, int slot)
{
    if (slot < 0 || slot >= static_cast<int>(S::slot_count) || !pairs || !headers_read(s)) return -1;
    const layout_record& main = s.layouts[static_cast<size_t>(slot)];
    if (!main.loaded) return -1;
    // Only the number is compared, not the part, so asking from a loaded second part returns its
    // main slot.
    for (int i = 0; i < static_cast<int>(S::slot_count); ++i)
        if (i != slot && (s.layout_slot_mask >> i & 1u) &&
            s.layouts[static_cast<size_t>(i)].image[number_byte] == main.image[number_byte])
            return i;
    return -1;
}

int find_free_slot(const S& s, int n)
{
    if (!valid(s, S::slot_count_read) || n < 1) return -1;
    // The count is a byte and may exceed 32; the cap keeps the shifts below within the mask.
    const int count = std::min<int>(s.layout_slot_count, S::slot_count);
    for (int i = 0; i < count; ++i)
        if (!(s.layout_slot_mask >> i & 1u) && --n == 0) return i;
    return -1;
}

bool is_slot_used(const S& s, int slot)
{
    return valid(s, S::slot_count_read) && slot >= 0 && slot < std::min<int>(s.layout_slot_count, S::slot_count) &&
           (s.layout_slot_mask >> slot & 1u);
}

int next_free_layout_number(const S& s, int start)
{
    if (!headers_read(s)) return -1;
    const auto taken = [&s](int number) {
        const int count = std::min<int>(s.layout_slot_count, S::slot_count);
        for (int i = 0; i < count; ++i)
            if ((s.layout_slot_mask >> i & 1u) && s.layouts[static_cast<size_t>(i)].image[number_byte] == number)
                return true;
        return false;
    };
    int number = start < 1 || start > 255 ? 1 : start;
    // 255 tries visit each number from 1 to 255 once, so 0 is never given out.
    for (int tried = 0; tried < 255; ++tried) {
        if (!taken(number)) return number;
        number = number == 255 ? 1 : number + 1;
    }
    return -1;
}

}  // namespace bt40_slots
