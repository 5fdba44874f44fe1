#pragma once
// The trigger/action panel's working copy, apart from its list view: groups
// of entries sharing byte 0, placed into the gateway's 256 slots.

#include <cstdint>
#include <vector>

#include "configurator/gateways/hollin_settings.h"

using hollin_trigger_table = decltype(DALIHollinSettings::trigger_action_table);

class hollin_trigger_actions_model {
public:
    static constexpr uint8_t no_group = 255;

    void load_table(const hollin_trigger_table& table) { table_ = table; }
    void store_table(hollin_trigger_table& table) const { table = table_; }
    const hollin_trigger_table& table() const { return table_; }
    // The gateway's table has been read (or written) at least once.
    bool is_loaded() const { return table_.any_valid(); }

    // The group numbers of the entries in use, ascending.
    std::vector<uint8_t> groups() const;
    // The group's entries in use, in slot order.
    std::vector<hollin_trigger_action> collect_group(uint8_t group) const;
    // The smallest number 0..254 no valid entry carries in byte 0; 255 when
    // every number is taken.
    uint8_t lowest_free_group() const;
    void clear_group(uint8_t group) { clear_group(table_, group); }
    // Replaces the group's entries. Placed on a copy that is kept only when
    // every entry found a slot, so a refusal leaves the old group whole.
    // False: not enough space (the panel tells the user).
    bool write_group(uint8_t group, const std::vector<hollin_trigger_action>& entries);

private:
    static bool in_use(const hollin_trigger_table& t, size_t i)
    {
        return t.is_valid(i) && !t.records[i].is_empty();
    }
    static void clear_group(hollin_trigger_table& t, uint8_t group);

    hollin_trigger_table table_;
};
