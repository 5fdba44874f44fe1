/*
 * Moves standard levels between a DALI-2 device and the parameter cells: reads put each answer
 * into its cell, writes send the cells of the wanted settings and note in held what went out.
 * Reading passes each query through query_into and folds the results, so one silent query does not
 * stop the rest; writing passes each level through store and stops at the first failure. The fades
 * have their own write because one cell feeds two commands.
 */
#include "configurator/io/gear/dali2_level_cells.h"

#include <algorithm>

#include "configurator/io/gear/gear_family_io.h"

namespace dali2_level_cells {

namespace {

constexpr uint8_t set_system_failure_level = 44, set_power_on_level = 45, set_fade_time = 46, set_fade_rate = 47,
                  set_scene = 64, remove_from_scene = 80, query_power_on_level = 163,
                  query_system_failure_level = 164, query_scene_level = 176;

// One store of a cell's value when wanted holds it; false when it did not go out.
bool store(CDALIDevice& device, const BaseDALI2DeviceSettings& wanted, BaseDALI2DeviceSettings* held, unsigned cell,
           uint8_t opcode, uint8_t remove_opcode = 0)
{
    // An absent cell counts as success with nothing sent, so partly filled settings do not fail
    // the write.
    if (!wanted.has_parameters(cell, 1)) return true;
    const uint8_t v = wanted.get_parameter(cell);
    // The scene calls alone pass a remove opcode: 255 for scene 3 sends 83 without data and 100
    // sends 67 with 100, while 255 for the power-on level is stored as a value.
    const bool ok = remove_opcode && v == 255 ? gear_family::command(device, remove_opcode, 0, std::nullopt, true)
                                               : gear_family::command(device, opcode, 0, v, true);
    // Updated only after the command went out, so a failure leaves the old value in held.
    if (ok && held) held->set_parameter(cell, v);
    return ok;
}

}  // namespace

io_results_t query_into(CDALIDevice& device, BaseDALI2DeviceSettings& s, uint8_t opcode, unsigned cell,
                        uint8_t device_type)
{
    if (const auto v = gear_family::query(device, opcode, device_type)) {
        s.set_parameter(cell, *v);
        return io_success;
    }
    s.clear_parameter(cell);
    return io_not_supported;
}

io_results_t read_levels(CDALIDevice& device, BaseDALI2DeviceSettings& s)
{
    io_results_t r = io_not_applicable;
    accumulate_io_result(r, query_into(device, s, query_power_on_level, power_on));
    accumulate_io_result(r, query_into(device, s, query_system_failure_level, system_failure));
    for (uint8_t n = 0; n < 16; ++n)
        accumulate_io_result(r, query_into(device, s, static_cast<uint8_t>(query_scene_level + n), scenes + n));
    return r;
}

io_results_t write_levels(CDALIDevice& device, const BaseDALI2DeviceSettings& wanted, BaseDALI2DeviceSettings* held)
{
    if (!store(device, wanted, held, power_on, set_power_on_level)) return io_command_failed;
    if (!store(device, wanted, held, system_failure, set_system_failure_level)) return io_command_failed;
    // A page that knows only some of the scenes knows none.
    if (wanted.has_parameters(scenes, 16))
        for (uint8_t n = 0; n < 16; ++n)
            if (!store(device, wanted, held, scenes + n, static_cast<uint8_t>(set_scene + n),
                       static_cast<uint8_t>(remove_from_scene + n)))
                return io_command_failed;
    return io_success;
}

io_results_t write_fades(CDALIDevice& device, const BaseDALI2DeviceSettings& wanted, BaseDALI2DeviceSettings* held)
{
    if (!wanted.has_parameters(fade, 1)) return io_success;
    // One byte carries both fades: 0x47 sends fade time 4 and fade rate 7.
    const uint8_t v = wanted.get_parameter(fade);
    if (!gear_family::command(device, set_fade_time, 0, static_cast<uint8_t>(v >> 4), true)) return io_command_failed;
    // FADE RATE 0 is not a rate: the gear's slowest one is 1.
    if (!gear_family::command(device, set_fade_rate, 0, std::max<uint8_t>(v & 0x0F, 1), true))
        return io_command_failed;
    if (held) held->set_parameter(fade, v);
    return io_success;
}

}  // namespace dali2_level_cells
