#pragma once
// The layout slots of a BT40 as its page and panels count them: a slot is
// used when its bit is set in the slot mask. On panels with layout pairs
// (the caller tells, by the firmware's feature) whose layout headers were
// read, a used slot of part 1 is the second part of a pair and has no tab of
// its own; its main part is the other used slot with the same number.
// Layout tab n shows the slot of the n-th set bit of the visible mask.
//
// Pure functions of the device settings: nothing here touches the bus.

#include <cstdint>

#include "configurator/pages/bt40_touch/bt40_settings.h"

namespace bt40_slots {

inline constexpr size_t number_byte = 1;
inline constexpr size_t part_byte = 3;

// The slot mask without second parts.
uint32_t visible_slot_mask(const DALITouchBT40DeviceSettings& s, bool pairs);
int visible_layout_count(const DALITouchBT40DeviceSettings& s, bool pairs);
// The slot of the n-th (from 0) set bit of the visible mask, of the slot
// mask for nth_used_slot; -1 when there is none.
int tab_to_slot(const DALITouchBT40DeviceSettings& s, bool pairs, int n);
int nth_used_slot(const DALITouchBT40DeviceSettings& s, int n);
// Set bits below bit n of the visible mask, of the slot mask.
int count_visible_slots_below(const DALITouchBT40DeviceSettings& s, bool pairs, int n);
int count_used_slots_below(const DALITouchBT40DeviceSettings& s, int n);
// The second part of the layout in `slot`: the lowest other used slot with
// the same number; -1 for a negative slot, without pairs, without the
// layout headers or when the slot's record is not loaded.
int find_second_part(const DALITouchBT40DeviceSettings& s, bool pairs, int slot);
// The n-th (from 1) slot below the slot count whose bit is clear; -1 when
// the slot count was not read or there is no such slot.
int find_free_slot(const DALITouchBT40DeviceSettings& s, int n);
bool is_slot_used(const DALITouchBT40DeviceSettings& s, int slot);
// The first layout number from start upwards (255 wraps to 1) that no used
// slot carries; -1 without the layout headers or when every number is taken.
int next_free_layout_number(const DALITouchBT40DeviceSettings& s, int start);

}  // namespace bt40_slots
