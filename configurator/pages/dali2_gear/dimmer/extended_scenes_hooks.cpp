/*
 * Connects the scenes panel to the dimmer's settings through callbacks in a shared hooks object.
 * Each callback casts the given settings to the dimmer class first and does nothing, or reports no
 * state, when that fails. The hooks take effect once the installer has run.
 */
#include "configurator/pages/dali2_gear/dimmer/extended_scenes_hooks.h"

#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/settings/dali2_dimmer_settings.h"

namespace {
DALI2DimmerDeviceSettings* dimmer_of(BaseDeviceSettings* settings)
{
    return dynamic_cast<DALI2DimmerDeviceSettings*>(settings);
}
}  // namespace

std::optional<bool> dimmer_extended_scenes_state(BaseDeviceSettings* settings)
{
    const DALI2DimmerDeviceSettings* dimmer = dimmer_of(settings);
    if (!dimmer) return std::nullopt;
    const DALI2DimmerExtendedScenesBank& bank = dimmer->bank10;
    constexpr unsigned first = DALI2DimmerExtendedScenesBank::first_record_cell;
    // Both ends belong to the range, hence the + 1. One unread cell is enough for no answer,
    // because its scene could still turn the state on.
    if (!bank.has_values(first, DALI2DimmerExtendedScenesBank::last_cell - first + 1)) return std::nullopt;
    if (bank.any_scene_enabled()) return true;
    constexpr unsigned cell = DALI2DimmerDeviceSettings::extended_scenes_switch_cell;
    // An unread switch cell counts as off here, not as unknown.
    return dimmer->has_parameters(cell, 1) && dimmer->get_parameter(cell) != 0;
}

void store_dimmer_extended_scenes_switch(BaseDeviceSettings* settings, bool on)
{
    if (DALI2DimmerDeviceSettings* dimmer = dimmer_of(settings))
        dimmer->set_parameter(DALI2DimmerDeviceSettings::extended_scenes_switch_cell, on ? 1 : 0);
}

void clear_dimmer_extended_function(BaseDeviceSettings* settings, unsigned scene)
{
    DALI2DimmerDeviceSettings* dimmer = dimmer_of(settings);
    const auto s = static_cast<uint8_t>(scene & 15);
    // The null test has to come first, since has_record goes through the dimmer.
    if (!dimmer || !dimmer->bank10.has_record(s)) return;
    dimmer->bank10.set_mode(s, 0);
}

void install_dimmer_extended_scenes_hooks()
{
    dt8_scenes_panel_hooks& hooks = dt8_scenes_hooks();
    hooks.extended_scenes_state = dimmer_extended_scenes_state;
    hooks.store_extended_scenes_switch = store_dimmer_extended_scenes_switch;
    hooks.clear_extended_function = clear_dimmer_extended_function;
}
