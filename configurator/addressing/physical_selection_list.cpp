// The physical-selection list and its entries.

#include "configurator/addressing/physical_selection_list.h"

#include <algorithm>

namespace {

constexpr uint32_t korrel_event_kind = 3, dali24_event_kind = 6;
// The opcodes 186 to 189 become the buttons 0 to 3.
constexpr uint8_t first_button_opcode = 186, last_button_opcode = 189;

}  // namespace

// Each mismatch returns before the class and address are set. The address then keeps its default
// of -1, which is what makes add refuse the entry.
physical_selection_entry::physical_selection_entry(const physical_selection_event& event, std::wstring entry_name)
{
    const uint32_t w = event.frame_word;
    const uint32_t kind = w >> 24;
    if (kind == korrel_event_kind) {
        const uint8_t opcode = static_cast<uint8_t>(w);
        if (((w >> 16) & 0xFF) != 5 || opcode < first_button_opcode || opcode > last_button_opcode) return;
        device_class = korrel_device_class;
        short_address = static_cast<int32_t>((w >> 9) & 0x3F);
        // Example: 0x03050ABB has kind 3 and class byte 5; the bits from 9 up give address 5, and
        // opcode 187 gives button 1.
        button = opcode - first_button_opcode;
    } else if (kind == dali24_event_kind) {
        if ((w & 0xFFFF) == 0xFFFF)
            button = 0;
        else if ((w & 0x83FF) == 0x8200)
            button = static_cast<int32_t>((w >> 10) & 0x1F);
        else
            return;
        device_class = dali24_device_class;
        // Example: 0x060B8E00 has kind 6; its low half 0x8E00 passes the 0x8200 test with button
        // 3, and 0x0B without its lowest bit is address 5.
        short_address = static_cast<int32_t>((w >> 17) & 0x3F);
    } else {
        return;
    }
    name = std::move(entry_name);
    status = event.status;
    time_stamp = event.time_stamp;
}

// Nothing is checked here; add does that, and refuses a time whose status is not 0.
physical_selection_entry::physical_selection_entry(int32_t entry_class, int32_t address, int32_t entry_button,
                                                   const physical_selection_time& when, std::wstring entry_name)
    : name(std::move(entry_name)),
      device_class(entry_class),
      short_address(address),
      button(entry_button),
      status(when.status),
      time_stamp(when.time_stamp)
{
}

physical_selection_list& physical_selection_list::instance()
{
    static physical_selection_list list;
    return list;
}

void physical_selection_list::add(const physical_selection_entry& entry)
{
    if (entry.short_address < 0 || entry.short_address >= 64 || entry.button < 0 || entry.status != 0) return;
    const std::lock_guard guard(lock_);
    // Only a later event: one stamped like the last entry is that event again.
    if (!entries_.empty() && entry.time_stamp <= entries_.back().time_stamp) return;
    entries_.push_back(entry);
}

// With no last entry left to compare with, the next add takes any time stamp.
void physical_selection_list::clear()
{
    const std::lock_guard guard(lock_);
    entries_.clear();
}

// Each index may appear once: a repeated one would erase the entry that moved into the gap.
void physical_selection_list::remove_entries(const std::vector<unsigned>& indexes)
{
    const std::lock_guard guard(lock_);
    // From the last index to the first, so that the earlier ones still name their entries.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if (*it < entries_.size()) entries_.erase(entries_.begin() + *it);
}

void physical_selection_list::copy_entries(std::vector<physical_selection_entry>& out) const
{
    const std::lock_guard guard(lock_);
    if (&out == &entries_) return;
    out = entries_;
}
