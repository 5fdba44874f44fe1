#pragma once
// The DALI-1 fields of a family that keeps them under the common names.

#include "configurator/adapters/settings_adapter.h"

// Groups, scene levels, the levels and the fade time and rate (the physical
// minimum and the power rating are the family's to add).
template <class Settings>
dali1_settings_fields plain_dali1_fields(Settings& s)
{
    dali1_settings_fields f;
    f.groups = &s.groups;
    f.scene_levels = s.scene_levels.data();
    f.min_level = &s.min_level;
    f.max_level = &s.max_level;
    f.power_on_level = &s.power_on_level;
    f.system_failure_level = &s.system_failure_level;
    f.fade_time = &s.fade_time;
    f.fade_rate = &s.fade_rate;
    return f;
}
