/*
 * Keeps a registry of settings families by class name and uses it to sort a settings object into a
 * small class number. Each family brings its own type test, so classify_device_settings can walk
 * the table of names without knowing the C++ types behind them. Until a family is registered its
 * name matches nothing, so registration has to come before any adapter is built, as adapters
 * compute their class once in the constructor. The rest turns devices, networks and class numbers
 * into the objects that the adapters work on.
 */
#include "configurator/adapters/settings_adapter.h"

#include <fmt/format.h>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/plain_dali1_fields.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/settings/phase_dimmer_settings.h"
#include "configurator/settings/nor_settings.h"

void settings_family_registry::add(std::string class_name, settings_family family)
{
    // Replacing in place keeps each name unique; find() stops at the first match, so a second
    // entry of the same name would never be seen.
    for (auto& [name, f] : families_)
        if (name == class_name) {
            f = std::move(family);
            return;
        }
    families_.emplace_back(std::move(class_name), std::move(family));
}

const settings_family* settings_family_registry::find(std::string_view class_name) const
{
    // The result points into the vector. Adding a new name later may move the entries, so the
    // pointer should not be kept across registrations.
    for (const auto& [name, f] : families_)
        if (name == class_name) return &f;
    return nullptr;
}

settings_family_registry& settings_families()
{
    // Created on the first call, so code that registers during static initialisation does not
    // depend on the order of source files.
    static settings_family_registry registry;
    return registry;
}

void register_adapter_families(settings_family_registry& registry)
{
    settings_family expander = family_of<Expander_DeviceSettings>();
    expander.dali1_fields = [](BaseDeviceSettings& b) {
        // A cast to a reference throws std::bad_cast on a wrong type, hence the rule that is_of
        // must have accepted the object. The returned pointers lead into that object and are good
        // only as long as it lives.
        auto& s = dynamic_cast<Expander_DeviceSettings&>(b);
        dali1_settings_fields f = plain_dali1_fields(s);
        f.physical_minimum = &s.phys_min_level;
        return f;
    };
    registry.add("Expander_DeviceSettings", std::move(expander));

    settings_family phase_dimmer = family_of<DALIPD_DeviceSettings>();
    phase_dimmer.dali1_fields = [](BaseDeviceSettings& b) {
        auto& s = dynamic_cast<DALIPD_DeviceSettings&>(b);
        using P = DALIPD_DeviceSettings;
        // This family keeps its levels and fade values in the parameters array, so each pointer is
        // set by hand. physical_minimum is not set and stays null, which tells adapters that the
        // value is not kept here.
        dali1_settings_fields f;
        f.groups = &s.groups;
        // Points at the first of the 16 scene bytes; the others must follow it in the array.
        f.scene_levels = &s.parameters[P::scene_levels_index];
        f.min_level = &s.parameters[P::min_level_index];
        f.max_level = &s.parameters[P::max_level_index];
        f.power_on_level = &s.parameters[P::power_on_level_index];
        f.system_failure_level = &s.parameters[P::system_failure_level_index];
        f.fade_time = &s.parameters[P::fade_time_index];
        f.fade_rate = &s.parameters[P::fade_rate_index];
        f.power_rating_mw = &s.power_100_pct;
        return f;
    };
    registry.add("DALIPD_DeviceSettings", std::move(phase_dimmer));

    settings_family nor = family_of<DALINor_DeviceSettings>();
    nor.dali1_fields = [](BaseDeviceSettings& b) {
        auto& s = dynamic_cast<DALINor_DeviceSettings&>(b);
        dali1_settings_fields f = plain_dali1_fields(s);
        f.physical_minimum = &s.physical_minimum;
        return f;
    };
    registry.add("DALINor_DeviceSettings", std::move(nor));

    settings_family class0 = family_of<BaseClass0_DeviceSettings>();
    class0.dali1_fields = [](BaseDeviceSettings& b) {
        auto& s = dynamic_cast<BaseClass0_DeviceSettings&>(b);
        dali1_settings_fields f = plain_dali1_fields(s);
        f.power_rating_mw = &s.power_100_pct;
        return f;
    };
    registry.add("BaseClass0_DeviceSettings", std::move(class0));

    // Banks and extensions are reached through the class's own map.
    registry.add("BaseDALI2Gear_DeviceSettings", family_of<BaseDALI2Gear_DeviceSettings>());
    // family_of fills in the type test only. The other functions stay empty, and calling an empty
    // std::function throws, so users have to test them first.
    registry.add("BaseDALI2ControlDeviceSettings", family_of<BaseDALI2ControlDeviceSettings>());
    // The DALI-2 gear families that are the gear settings under their own name.
    registry.add("DT6_Vor2Ezir_DeviceSettings", family_of<DT6_Vor2Ezir_DeviceSettings>());
    // These names have no row in settings_class_table. Their entries answer settings_is_of, while
    // the class number comes from whichever listed base the object derives from.
    registry.add("ZeraDaliSocket_DeviceSettings", family_of<ZeraDaliSocket_DeviceSettings>());
    registry.add("DALI2_PD_DeviceSettings", family_of<DALI2_PD_DeviceSettings>());
    registry.add("DALI2_0_10V_DeviceSettings", family_of<DALI2_0_10V_DeviceSettings>());
    registry.add("DALIExpanderMini_DeviceSettings", family_of<DALIExpanderMini_DeviceSettings>());
    registry.add("DALI2_Radio_DeviceSettings", family_of<DALI2_Radio_DeviceSettings>());
    registry.add("DALI2_RM_DeviceSettings", family_of<DALI2_RM_DeviceSettings>());
    registry.add("DT8_to_DT6_DeviceSettings", family_of<DT8_to_DT6_DeviceSettings>());
    registry.add("DALI2_Jalousie_DeviceSettings", family_of<DALI2_Jalousie_DeviceSettings>());
}

const std::vector<std::string_view>& adapter_family_class_names()
{
    // Built once. The views refer to string literals, so they stay valid for the whole run.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& row : settings_class_table) out.push_back(row.class_name);
        // The families the other tables name, classified as DALI-2 gear or
        // control devices (3 or 11) by their base.
        for (std::string_view name :
             {"DALI2_QVW_DeviceSettings", "DALI2_Jalousie_DeviceSettings", "DALI2_PSRTC_DeviceSettings",
              "DALI2_RM_DeviceSettings", "DALI2_ROT_NFC_Nvt_DeviceSettings", "DALI2_RTCSeq_DeviceSettings",
              "DALI2_Radio_DeviceSettings", "DALIQV_Air_DeviceSettings", "DALIROTNFCBtn_DeviceSettings",
              "DALIRTC_DeviceSettings_2", "DT6_Vor2Ezir_DeviceSettings", "DALI2_PD_DeviceSettings",
              "DALIExpanderMini_DeviceSettings", "DT8_to_DT6_DeviceSettings"})
            out.push_back(name);
        return out;
    }();
    return names;
}

std::vector<std::string> unregistered_adapter_families()
{
    std::vector<std::string> out;
    // Asks the registry at the time of the call, so a list taken before all libraries have
    // registered names too many.
    for (std::string_view name : adapter_family_class_names())
        if (!settings_families().has(name)) out.emplace_back(name);
    return out;
}

// Goes from number to name to registry entry. settings_class::none has no row, so 0 gives null
// just as an unregistered family does.
const settings_family* family_of_class(int32_t number)
{
    for (const auto& row : settings_class_table)
        if (row.number == number) return settings_families().find(row.class_name);
    return nullptr;
}

bool settings_is_of(const BaseDeviceSettings* settings, std::string_view class_name)
{
    if (!settings) return false;
    const settings_family* f = settings_families().find(class_name);
    // is_of is tested too, because an entry may be added without a type test; it then matches
    // nothing.
    return f && f->is_of && f->is_of(*settings);
}

int32_t classify_device_settings(const BaseDeviceSettings* settings)
{
    if (!settings) return settings_class::none;
    // The first match wins, so the row order is part of the result: an object that passes the
    // tests of both doviza_c31 and dali2_control_device gets 12, not 11, because that row comes
    // first.
    for (const auto& row : settings_class_table)
        if (settings_is_of(settings, row.class_name)) return row.number;
    return settings_class::none;
}

constraint_error::constraint_error(uint8_t rejected, uint8_t min, uint8_t max)
    : std::out_of_range(fmt::format("The value {} is out of the range [{}, {}]", rejected, min, max)),
      value(rejected),
      minimum(min),
      maximum(max)
{
}

BaseDeviceSettings* working_settings_of(CDALIDevice& device) { return get_device_settings(device); }

device_settings_adapter::device_settings_adapter(BaseDeviceSettings* s)
    : settings(s), settings_class(classify_device_settings(s))
{
}

// Takes the device's current settings, not the edit copy; for the values a page is changing, pass
// the result of working_settings_of to the pointer constructor.
device_settings_adapter::device_settings_adapter(CDALIDevice& device) : device_settings_adapter(device.settings.get())
{
}

device_settings_adapter::device_settings_adapter(CDALINetwork* network)
    : device_settings_adapter(network ? network->settings.get() : nullptr)
{
}

// The class number decides first, and for any class not listed, such as dali_rtc, the result is
// null whatever the object's type. The cast then gives null for a null pointer or a number that
// does not fit the object, so callers have to test the result.
BaseDALI2DeviceSettings* dali2_part(BaseDeviceSettings* settings, int32_t settings_class)
{
    switch (settings_class) {
    case settings_class::dali2_dimmer:
    case settings_class::vaveze_zazo:
    case settings_class::dali2_gear:
    case settings_class::dali2_control_device:
    case settings_class::doviza_c31:
        return dynamic_cast<BaseDALI2DeviceSettings*>(settings);
    default:
        return nullptr;
    }
}
