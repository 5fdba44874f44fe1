/*
 * Works out what the rotary switch page shows, and what an unread device starts with, from the
 * device's features and settings cells. The panel asks for a layout on each load and puts the tab
 * records into its strip; when a tab is selected it reads the kind and instance number back out of
 * the record. Load and store both ask for the settings bank here, so they work on the same cells.
 */
#include "configurator/pages/multi_controller/rotary_switch/rotary_switch_page_logic.h"

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/settings_texts.h"

namespace rotary_switch_page {

namespace {
constexpr int bank3_feature = 35;
constexpr unsigned groups_cell = 0;
}  // namespace

uint8_t settings_bank(const CDALIDevice* device)
{
    return device && device_supports_feature(device, bank3_feature) ? 3 : 2;
}

std::wstring mode_text(const optional_byte& mode)
{
    if (!mode.has_value()) return L"Unknown mode";
    switch (mode.value()) {
    case 0x00:
    case 0xA0: return settings_string(1113, L"Switch/Dim");
    case 0xA1: return settings_string(1086, L"Switch/Dim/Tunable White");
    case 0xA2: return settings_string(1087, L"Switch/Dim/RGB");
    case 0xA3: return settings_string(1088, L"Switch/Dim/RGBW");
    case instance_mode: return settings_string(1089, L"DALI-2 Instance Mode");
    default: return L"Unknown mode";
    }
}

tab_item make_tab(int32_t kind, std::wstring text, uint16_t instance)
{
    tab_item t;
    t.image = kind;
    t.text = std::move(text);
    t.low = instance;
    t.high = -1;
    return t;
}

tab_layout layout_tabs(const DALIROT_DeviceSettings& s, bool has_mode_feature)
{
    tab_layout out;
    if (!has_mode_feature) {
        out.commands_without_tab = true;
        return out;
    }
    out.show_mode = true;
    const optional_byte& mode = s.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell];
    const optional_byte& count = s.parameters.cells[BaseDALI2ControlDeviceSettings::instance_count_cell];
    // An absent mode or count also ends here, so a device with the feature but without values yet
    // still gets its commands tab.
    if (!(mode.has_value() && mode.value() == instance_mode && count.has_value())) {
        out.tabs.push_back(make_tab(commands_tab, L"", 0));
        return out;
    }
    out.show_address = false;
    for (unsigned i = 0; i < count.value(); ++i) {
        // Instances without settings and types above 2 get no tab, so a tab's position can differ
        // from its instance number: types 1, 5 and 2 for instances 0 to 2 give two tabs, which
        // carry 0 and 2.
        const auto it = s.instances.find(static_cast<uint8_t>(i));
        if (it == s.instances.end()) continue;
        const optional_byte& type = it->second.cells[0];
        const uint8_t t = type.value_or(0);
        if (t == 0) out.tabs.push_back(make_tab(type0_instance_tab, L"Type 0", static_cast<uint16_t>(i)));
        else if (t == 1) out.tabs.push_back(make_tab(push_button_instance_tab, L"Push Button Input", static_cast<uint16_t>(i)));
        else if (t == 2) out.tabs.push_back(make_tab(absolute_input_instance_tab, L"Absolute Input", static_cast<uint16_t>(i)));
    }
    return out;
}

uint32_t device_group_mask(const CDALIDevice& device)
{
    uint32_t mask = 0;
    // The settings come first because the page keeps just the low 16 bits of a new mask in the
    // device's own word.
    if (device.settings && device.settings->get_groups(mask)) return mask;
    return device.groups;
}

bool fill_skipped_read(const CDALIDevice& device, DALIROT_DeviceSettings& s)
{
    bool filled = false;
    if (!s.parameters.has_values(groups_cell, 4)) {
        s.set_parameter_u32(groups_cell, device_group_mask(device));
        s.validity.set(0);
        filled = true;
    }
    DALI2MemoryBank& bank = s.get_memory_bank(2);
    bool any = false;
    // One present cell is enough to keep the bank as it is; defaults replace it whole and are not
    // mixed with held values.
    for (size_t c = 0; c < memory_bank_cells && !any; ++c) any = bank[c].has_value();
    if (!any) {
        DALI2MemoryBank defaults(2);
        DDGSettingsBank::set_defaults(defaults);
        bank = defaults;
        s.validity.set(0);
        filled = true;
    }
    return filled;
}

}  // namespace rotary_switch_page
