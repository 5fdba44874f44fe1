#pragma once
// The trigger/action panel's working copy, apart from its list view: groups
// of entries sharing byte 0, placed into the gateway's 256 slots.

#include <cstdint>
#include <string>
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

// What the trigger and action edit dialogs store. Byte 2 (trigger) keeps
// the class in bits 7-5 and the mode in bits 4-0; numbers the bytes cannot
// hold are refused rather than cut to their low bits.
namespace hollin_ta_class {
constexpr uint8_t dali = 2, dali24 = 6, korrel = 7;
}

struct hollin_trigger_edit {
    int trigger_class = hollin_ta_class::dali;
    int mode = 0;                 // -1: none selected (actions store 0xFF)
    uint8_t lines = 0;            // line boxes, bit l for line l
    uint8_t address_byte = 0xFF;  // the selected (Korrel) address byte
    std::wstring korrel_class;    // the edit's text, Korrel class only
};

enum class hollin_edit_result { stored, invalid_korrel_class, invalid_class };
// The dialog's message for a refusal ("Invalid Korrel class entered!").
std::wstring hollin_edit_message(hollin_edit_result result);

// Trigger OK: bytes 2..5. Action OK: bytes 2 (class bits), 9..12. The
// entry is untouched on a refusal.
hollin_edit_result store_trigger(hollin_trigger_action& entry, const hollin_trigger_edit& edit);
hollin_edit_result store_action(hollin_trigger_action& entry, const hollin_trigger_edit& edit);

