/*
 * Reads and rewrites the groups in a fixed-size trigger/action table, and packs dialog input into
 * the bytes of a single entry. The group number is byte 0 of each record, so a group is whatever
 * records carry it, in any slots. Rewriting a group clears its old records and places the new ones
 * in empty slots. The two store functions validate the whole edit before touching the entry, so a
 * refused edit leaves it unchanged.
 */
#include "configurator/gateways/pages/hollin_trigger_actions.h"

#include <algorithm>
#include <optional>
#include <bitset>

#include "configurator/sending/device_send.h"

// The bitset removes duplicates and sorts: records of groups 5, 2, 5 give 2, 5.
std::vector<uint8_t> hollin_trigger_actions_model::groups() const
{
    std::bitset<256> seen;
    for (size_t i = 0; i < table_.size; ++i)
        if (in_use(table_, i)) seen.set(table_.records[i].bytes[0]);
    std::vector<uint8_t> out;
    for (size_t g = 0; g < seen.size(); ++g)
        if (seen.test(g)) out.push_back(static_cast<uint8_t>(g));
    return out;
}

std::vector<hollin_trigger_action> hollin_trigger_actions_model::collect_group(uint8_t group) const
{
    std::vector<hollin_trigger_action> out;
    for (size_t i = 0; i < table_.size; ++i)
        if (in_use(table_, i) && table_.records[i].bytes[0] == group) out.push_back(table_.records[i]);
    return out;
}

// Tests is_valid() where groups() tests in_use(), so a group whose valid entries have their
// triggers cleared still counts as taken. Returns no_group when every lower number is taken.
uint8_t hollin_trigger_actions_model::lowest_free_group() const
{
    std::bitset<256> taken;
    for (size_t i = 0; i < table_.size; ++i)
        if (table_.is_valid(i)) taken.set(table_.records[i].bytes[0]);
    for (unsigned g = 0; g < no_group; ++g)
        if (!taken.test(g)) return static_cast<uint8_t>(g);
    return no_group;
}

void hollin_trigger_actions_model::clear_group(hollin_trigger_table& t, uint8_t group)
{
    for (size_t i = 0; i < t.size; ++i)
        if (in_use(t, i) && t.records[i].bytes[0] == group) t.records[i] = hollin_trigger_action{};
}

// Entries take the empty slots in ascending order: with 1 and 4 empty, two entries land there and
// a third makes the call fail with table_ untouched. An empty list just removes the group.
bool hollin_trigger_actions_model::write_group(uint8_t group, const std::vector<hollin_trigger_action>& entries)
{
    // Counting in-use entries and placing into free slots could disagree
    // (a valid entry with its trigger cleared is neither); placing on a
    // copy makes the placement itself the count.
    hollin_trigger_table next = table_;
    clear_group(next, group);
    size_t slot = 0;
    for (const hollin_trigger_action& entry : entries) {
        while (slot < next.size && !next.records[slot].is_empty()) ++slot;
        if (slot == next.size) return false;
        hollin_trigger_action placed = entry;
        placed.bytes[0] = group;
        next.set(slot++, placed);
    }
    table_ = next;
    return true;
}

namespace {

// Only these modes make the store functions write address bytes; for others the old ones stay in
// the entry.
bool takes_address(int mode) { return mode == 0 || mode == 5; }

// The Korrel class number as one byte; empty for no number or one out of 0..255.
std::optional<uint8_t> korrel_class_byte(const std::wstring& text)
{
    const auto number = parse_wstring_int(text);
    if (!number || *number < 0 || *number > 255) return std::nullopt;
    return static_cast<uint8_t>(*number);
}

// A result of stored here means only that the edit is acceptable. Class must fit three bits and
// mode five; -1, no action, passes only for store_action.
hollin_edit_result check(const hollin_trigger_edit& edit, bool mode_may_be_none)
{
    if (edit.trigger_class < 0 || edit.trigger_class > 7) return hollin_edit_result::invalid_class;
    if (edit.mode > 31 || (edit.mode < 0 && !(mode_may_be_none && edit.mode == -1)))
        return hollin_edit_result::invalid_class;
    if (edit.trigger_class == hollin_ta_class::korrel && takes_address(edit.mode) && !korrel_class_byte(edit.korrel_class))
        return hollin_edit_result::invalid_korrel_class;
    return hollin_edit_result::stored;
}

}  // namespace

std::wstring hollin_edit_message(hollin_edit_result result)
{
    switch (result) {
    case hollin_edit_result::invalid_korrel_class: return L"Invalid Korrel class entered!";
    case hollin_edit_result::invalid_class: return L"Invalid trigger/action class or mode!";
    case hollin_edit_result::stored: break;
    }
    return {};
}

hollin_edit_result store_trigger(hollin_trigger_action& entry, const hollin_trigger_edit& edit)
{
    if (const auto r = check(edit, false); r != hollin_edit_result::stored) return r;
    auto& b = entry.bytes;
    // Class in bits 7-5, mode below: class 3 with mode 5 gives 0x65.
    b[2] = static_cast<uint8_t>(edit.trigger_class << 5 | edit.mode);
    b[3] = edit.lines & 0x0F;
    if (!takes_address(edit.mode)) return hollin_edit_result::stored;
    if (edit.trigger_class == hollin_ta_class::dali) {
        // Bit 0 is always set in the stored address: 0x86 becomes 0x87.
        b[4] = edit.address_byte | 1;
    } else if (edit.trigger_class == hollin_ta_class::korrel) {
        // Dereferencing is sound because check() has already refused a missing or out-of-range
        // number for this class and these modes.
        b[4] = *korrel_class_byte(edit.korrel_class);
        b[5] = edit.address_byte | 1;
    }
    return hollin_edit_result::stored;
}

hollin_edit_result store_action(hollin_trigger_action& entry, const hollin_trigger_edit& edit)
{
    if (const auto r = check(edit, true); r != hollin_edit_result::stored) return r;
    auto& b = entry.bytes;
    // Trigger and action share the class bits, so storing an action can change the trigger's class
    // while its mode stays: 0x65 with class 1 becomes 0x25.
    b[2] = static_cast<uint8_t>(edit.trigger_class << 5 | (b[2] & 0x1F));
    // 0xFF marks an entry without an action. Mode -1 takes no address, so the function then
    // returns before the address bytes.
    b[9] = edit.mode < 0 ? 0xFF : static_cast<uint8_t>(edit.mode);
    b[10] = edit.lines & 0x0F;
    if (!takes_address(edit.mode)) return hollin_edit_result::stored;
    if (edit.trigger_class == hollin_ta_class::dali) {
        b[11] = edit.address_byte | 1;
    } else if (edit.trigger_class == hollin_ta_class::korrel) {
        b[11] = *korrel_class_byte(edit.korrel_class);
        b[12] = edit.address_byte | 1;
    }
    return hollin_edit_result::stored;
}
