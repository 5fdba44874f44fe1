#include "configurator/gateways/pages/hollin_trigger_actions.h"

#include <algorithm>
#include <bitset>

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
