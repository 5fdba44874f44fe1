// The standard gear steps of the DALI-2 families.

#include "configurator/io/gear/dali2_gear_steps.h"

#include <algorithm>
#include <array>
#include <span>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/gear_io.h"
#include "configurator/sending/device_send.h"

using namespace gear_family;

namespace dali2_gear_steps {

namespace {

namespace op {
// In IEC 62386-102 the set commands take their value from DTR0, so the writes below hand command()
// a value along with the opcode; the queries carry none.
constexpr uint8_t set_max_level = 42;
constexpr uint8_t set_min_level = 43;
constexpr uint8_t set_system_failure_level = 44;
constexpr uint8_t set_power_on_level = 45;
constexpr uint8_t set_fade_time = 46;
constexpr uint8_t set_fade_rate = 47;
constexpr uint8_t set_extended_fade_time = 48;
// The three scene opcodes are bases to which the scene number 0 to 15 is added: scene 5 is stored
// with 69, removed with 85 and queried with 181.
constexpr uint8_t set_scene = 64;
constexpr uint8_t remove_from_scene = 80;
constexpr uint8_t query_status = 144;
constexpr uint8_t query_actual_level = 160;
constexpr uint8_t query_power_on_level = 163;
constexpr uint8_t query_system_failure_level = 164;
constexpr uint8_t query_scene_level = 176;
}  // namespace op

// One value of the parameter write: the adapter's id, its command and the
// range the gear accepts.
struct parameter_row {
    unsigned id;
    uint8_t opcode;
    // Both ends are inclusive and go straight into std::clamp, so lowest must not exceed highest.
    uint8_t lowest, highest;
};
// After MIN and MAX LEVEL, which go together (their order depends on the values).
constexpr std::array<parameter_row, 5> parameter_rows{{
    {gear_parameter::fade_rate, op::set_fade_rate, 1, 15},
    {gear_parameter::fade_time, op::set_fade_time, 0, 15},
    {gear_parameter::extended_fade_time, op::set_extended_fade_time, 0, 79},
    {gear_parameter::power_on_level, op::set_power_on_level, 0, 255},
    {gear_parameter::system_failure_level, op::set_system_failure_level, 0, 255},
}};

// The device's settings when the write works on another object.
BaseDeviceSettings* held_of(CDALIDevice& device, BaseDeviceSettings& written)
{
    // Null means there is no second object to keep in step, because the write already works on the
    // device's own settings. The pointer does not own them, so callers first take a shared_ptr to
    // device.settings.
    return device.settings.get() == &written ? nullptr : device.settings.get();
}

// A value the settings do not hold becomes nullopt, and the writes skip it instead of sending a
// made-up default.
std::optional<uint8_t> wanted_parameter(const dali_parameters_adapter& wanted, unsigned id)
{
    if (!wanted.has_parameter(id)) return std::nullopt;
    return wanted.get_parameter(id);
}

io_results_t query_into_device(CDALIDevice& device, uint8_t opcode, uint8_t& field, uint32_t valid_bit)
{
    const auto answer = query(device, opcode);
    if (!answer) {
        // The argument is a bit index, not a mask: 1 for the status and 0 for the other caller's
        // actual level. A caller with a third value would need its own index here. The field keeps
        // its old content and only loses its mark.
        device.validity.reset(valid_bit == device_valid::status ? 1 : 0);
        return io_not_supported;
    }
    field = *answer;
    device.set_valid(valid_bit);
    return io_success;
}

io_results_t query_parameter(CDALIDevice& device, BaseDeviceSettings& settings, uint8_t opcode, unsigned id)
{
    dali_parameters_adapter parameters(&settings);
    // Tested before the query, so settings the adapter does not accept cause no bus traffic.
    if (!parameters.is_valid()) return io_not_supported;
    const auto answer = query(device, opcode);
    // No answer leaves the value held so far in place, unlike query_into_device, which withdraws
    // the validity mark.
    if (!answer) return io_not_supported;
    parameters.set_parameter(id, *answer);
    return io_success;
}

}  // namespace

io_results_t query_gear_status(CDALIDevice& device, BaseDeviceSettings&)
{
    return query_into_device(device, op::query_status, device.status, device_valid::status);
}

io_results_t query_gear_actual_level(CDALIDevice& device, BaseDeviceSettings&)
{
    return query_into_device(device, op::query_actual_level, device.actual_level, device_valid::actual_level);
}

io_results_t query_gear_power_on_level(CDALIDevice& device, BaseDeviceSettings& settings)
{
    return query_parameter(device, settings, op::query_power_on_level, gear_parameter::power_on_level);
}

io_results_t query_gear_system_failure_level(CDALIDevice& device, BaseDeviceSettings& settings)
{
    return query_parameter(device, settings, op::query_system_failure_level, gear_parameter::system_failure_level);
}

io_results_t query_gear_scene_levels(CDALIDevice& device, BaseDeviceSettings& settings)
{
    dali_scenes_adapter scenes(&settings);
    if (!scenes.is_valid()) return io_not_supported;
    for (uint8_t n = 0; n < 16; ++n) {
        const auto level = query(device, static_cast<uint8_t>(op::query_scene_level + n));
        if (!level) return io_not_supported;  // the scenes before it stay
        // 255 (MASK) means that the gear has no level for this scene. It is stored like any level,
        // and write_gear_scenes turns it back into a removal.
        scenes.set_scene_level(n, *level);
    }
    return io_success;
}

namespace {
// Declared ahead so that the three public writes below share one body and differ only in how many
// leading rows they pass.
io_results_t write_parameter_rows(CDALIDevice& device, BaseDeviceSettings& write_settings,
                                  std::span<const parameter_row> rows);
}

io_results_t write_gear_parameters(CDALIDevice& device, BaseDeviceSettings& write_settings)
{
    return write_parameter_rows(device, write_settings, parameter_rows);
}

io_results_t write_gear_fades(CDALIDevice& device, BaseDeviceSettings& write_settings)
{
    // The rows end with the two levels; these families leave them to the device.
    return write_parameter_rows(device, write_settings, std::span(parameter_rows).first(3));
}

io_results_t write_gear_parameters_without_failure_level(CDALIDevice& device, BaseDeviceSettings& write_settings)
{
    // Dropping the last row leaves out the system-failure level, so the order of parameter_rows
    // matters: a row added at the end would change what this write and write_gear_fades send.
    return write_parameter_rows(device, write_settings, std::span(parameter_rows).first(4));
}

namespace {
// Sends MIN and MAX LEVEL first, then the rows in table order, and stops at the first failure;
// rows already sent stay remembered. With no value to send the result is still io_success, unlike
// write_gear_scenes.
io_results_t write_parameter_rows(CDALIDevice& device, BaseDeviceSettings& write_settings,
                                  std::span<const parameter_row> rows)
{
    dali_parameters_adapter wanted(&write_settings);
    if (!wanted.is_valid()) return io_not_applicable;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    BaseDeviceSettings* held_settings = held_of(device, write_settings);
    // Carries a value that went out over to the device's settings when those are a separate
    // object; otherwise it does nothing.
    const auto remember = [&](unsigned id, uint8_t v) {
        dali_parameters_adapter held(held_settings);
        if (held_settings && held.is_valid()) held.set_parameter(id, v);
    };
    try {
        // Every value the write settings hold goes out: the gear may have
        // been reset or changed by another tool since it was read.
        const auto min = wanted_parameter(wanted, gear_parameter::min_level);
        const auto max = wanted_parameter(wanted, gear_parameter::max_level);
        if (min || max) {
            const auto send = [&](uint8_t opcode, uint8_t value) { return command(device, opcode, 0, value, true); };
            // Both levels are remembered only after the whole pair went through.
            if (!write_min_max_levels(device, min, max, send)) return io_command_failed;
            if (min) remember(gear_parameter::min_level, *min);
            if (max) remember(gear_parameter::max_level, *max);
        }
        for (const parameter_row& row : rows) {
            const auto v = wanted_parameter(wanted, row.id);
            if (!v) continue;
            // A fade rate of 0 goes out as 1 and an extended fade time of 200 as 79.
            const uint8_t sent = std::clamp(*v, row.lowest, row.highest);
            if (!command(device, row.opcode, 0, sent, true)) return io_command_failed;
            remember(row.id, *v);
        }
    } catch (const DALIOperationAborted&) {
        // Caught ahead of std::exception, whose handler would turn the user's stop into
        // io_command_failed.
        throw;
    } catch (const std::exception&) {
        return io_command_failed;
    }
    return io_success;
}

}  // namespace

io_results_t write_gear_scenes(CDALIDevice& device, BaseDeviceSettings& write_settings)
{
    dali_scenes_adapter wanted(&write_settings);
    if (!wanted.is_valid()) return io_not_applicable;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    BaseDeviceSettings* held_settings = held_of(device, write_settings);
    dali_scenes_adapter held(held_settings);
    const bool remember = held_settings && held.is_valid();
    // Stays io_not_applicable when the settings hold no scene level at all.
    io_results_t r = io_not_applicable;
    try {
        for (uint8_t n = 0; n < 16; ++n) {
            if (!wanted.has_scene_level(n)) continue;
            const uint8_t level = wanted.get_scene_level(n);
            // Noting the success before the send does no harm, because a failed send returns
            // directly and never uses r.
            accumulate_io_result(r, io_success);
            // STORE DTR AS SCENE 255 would do the same; REMOVE FROM SCENE says it.
            const bool ok = level == 255 ? command(device, static_cast<uint8_t>(op::remove_from_scene + n), 0,
                                                   std::nullopt, true)
                                         : command(device, static_cast<uint8_t>(op::set_scene + n), 0, level, true);
            if (!ok) return io_command_failed;
            // Updated scene by scene, so a failure or stop halfway leaves the held settings with
            // the scenes that did go out.
            if (remember) held.set_scene_level(n, level);
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_command_failed;
    }
    return r;
}

// The extern declarations in the header give these const arrays external linkage; without them a
// const at namespace scope would be local to this file and the families could not link to it.
const std::array<step_row<BaseDeviceSettings>, 5> read_steps{{
    {"Reading Device Status", query_gear_status},
    {"Reading Actual Level", query_gear_actual_level},
    {"Reading Power On Level", query_gear_power_on_level},
    {"Reading System Failure Level", query_gear_system_failure_level},
    {"Reading Scenes", query_gear_scene_levels},
}};
const std::array<step_row<BaseDeviceSettings>, 2> write_steps{{
    {"Writing dali parameters", write_gear_parameters},
    {"Writing dali scenes", write_gear_scenes},
}};

}  // namespace dali2_gear_steps
