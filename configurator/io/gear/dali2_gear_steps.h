#pragma once
// The standard IEC 62386-102 steps that the DALI-2 gear families bind into
// their step lists under their own texts: status, actual level, power-on
// and system-failure levels, scene levels, and the writes of the levels,
// fades and scenes. Values are reached through the parameter and scene
// adapters, so one body serves every settings class they accept.
//
// A user abort is never folded into a result: it passes on to the runner.
// Writes send every value the write settings hold (see gear_family_io.h);
// MIN and MAX LEVEL go in the order the gear's clamping allows.

#include "configurator/io/base_device_io.h"
#include <array>

#include "configurator/io/gear/gear_family_io.h"

namespace dali2_gear_steps {

io_results_t query_gear_status(CDALIDevice& device, BaseDeviceSettings& settings);
io_results_t query_gear_actual_level(CDALIDevice& device, BaseDeviceSettings& settings);
io_results_t query_gear_power_on_level(CDALIDevice& device, BaseDeviceSettings& settings);
io_results_t query_gear_system_failure_level(CDALIDevice& device, BaseDeviceSettings& settings);
io_results_t query_gear_scene_levels(CDALIDevice& device, BaseDeviceSettings& settings);
io_results_t write_gear_parameters(CDALIDevice& device, BaseDeviceSettings& write_settings);
// write_gear_parameters up to the extended fade time: no power-on or
// system-failure level.
io_results_t write_gear_fades(CDALIDevice& device, BaseDeviceSettings& write_settings);
// write_gear_parameters without the system-failure level.
io_results_t write_gear_parameters_without_failure_level(CDALIDevice& device, BaseDeviceSettings& write_settings);
io_results_t write_gear_scenes(CDALIDevice& device, BaseDeviceSettings& write_settings);

// The read and write tables of a family that has nothing but these steps;
// families add their own rows after them.
extern const std::array<gear_family::step_row<BaseDeviceSettings>, 5> read_steps;
extern const std::array<gear_family::step_row<BaseDeviceSettings>, 2> write_steps;

}  // namespace dali2_gear_steps
