#pragma once
// What the rotary switch main page decides from the device and its settings,
// apart from its widgets: which bank holds the rotary's destination and
// commands, the operating mode's text, the tabs it shows (the commands tab,
// or one per instance in the instance mode) and the values a device that
// was not read starts with.

#include <cstdint>
#include <string>
#include <vector>

#include "configurator/tree/tab_and_dialog_helpers.h"

class CDALIDevice;
class DALIROT_DeviceSettings;
class optional_byte;

namespace rotary_switch_page {

using tree_util::tab_item;

inline constexpr uint8_t instance_mode = 0xA4;
inline constexpr unsigned destination_cell = 3;

// Tab kinds, kept in a tab's image field.
enum tab_kind : int32_t {
    no_tab = -1,
    commands_tab = 1,
    type0_instance_tab = 2,
    push_button_instance_tab = 3,
    absolute_input_instance_tab = 4,
};
inline bool is_instance_tab(int32_t kind)
{
    return kind == type0_instance_tab || kind == push_button_instance_tab || kind == absolute_input_instance_tab;
}

// Bank 3 on devices with feature 35, else bank 2 (also without a device).
uint8_t settings_bank(const CDALIDevice* device);

// The text of an operating-mode cell; "Unknown mode" for another value and
// for an absent cell.
std::wstring mode_text(const optional_byte& mode);

struct tab_layout {
    std::vector<tab_item> tabs;
    bool show_mode = false;
    bool show_address = true;
    // No tab at all, and the commands panel shown all the same.
    bool commands_without_tab = false;
};
// The page's shape after a read. Without feature 36 (or without a device):
// no tab, the commands panel and the address shown, no mode. With it, in
// the instance mode with a known instance count: one tab per instance the
// settings hold whose type is 0 (or absent), 1 or 2, and no address;
// otherwise the one untitled commands tab.
tab_layout layout_tabs(const DALIROT_DeviceSettings& settings, bool has_mode_feature);

// The tab record of a kind and an instance number.
tab_item make_tab(int32_t kind, std::wstring text, uint16_t instance);

// The device's group mask: its settings' groups, else its own group word.
uint32_t device_group_mask(const CDALIDevice& device);

// A read that was skipped (offline, or nothing to read): the group cells
// 0..3 from the device's groups when one of them is missing, and bank 2's
// default image (broadcast, mode 0, ON = RECALL MAX LEVEL, OFF = OFF) when
// bank 2 holds no cell at all; each sets validity flag 0. True when
// anything was filled in.
bool fill_skipped_read(const CDALIDevice& device, DALIROT_DeviceSettings& settings);

}  // namespace rotary_switch_page
