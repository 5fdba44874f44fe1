#pragma once
// The standard levels of DALI-2 gear kept in the DALI-2 parameter cells
// (9 POWER ON LEVEL, 10 SYSTEM FAILURE LEVEL, 30..45 the scenes, 8 the fade
// byte), read and written cell by cell, for the families that keep them
// there themselves (LED dimmers, sockets).
//
// A query that gets no answer clears its cell. Writes send every cell that
// the write settings hold, whatever held (the device's settings, may be
// null) says, each store twice; the scenes go only as a complete set of
// sixteen, a scene of 255 as REMOVE FROM SCENE. held takes what went out.

#include "configurator/io/base_device_io.h"
#include "configurator/settings/dali2_device_settings.h"

namespace dali2_level_cells {

inline constexpr unsigned fade = 8, power_on = 9, system_failure = 10, scenes = 30;

// A query into a cell: io_success, or io_not_supported (the cell cleared).
io_results_t query_into(CDALIDevice& device, BaseDALI2DeviceSettings& s, uint8_t opcode, unsigned cell,
                        uint8_t device_type = 0);
// Power-on, system-failure and the sixteen scene levels, folded.
io_results_t read_levels(CDALIDevice& device, BaseDALI2DeviceSettings& s);
// The same three; io_command_failed at the first store that did not go out.
io_results_t write_levels(CDALIDevice& device, const BaseDALI2DeviceSettings& wanted, BaseDALI2DeviceSettings* held);
// FADE TIME and FADE RATE from the two nibbles of cell 8.
io_results_t write_fades(CDALIDevice& device, const BaseDALI2DeviceSettings& wanted, BaseDALI2DeviceSettings* held);

}  // namespace dali2_level_cells
