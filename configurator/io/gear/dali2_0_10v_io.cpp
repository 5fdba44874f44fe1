// The DALI-2 0-10 V gear: its step and bank tables on the shared gear template.

#include "configurator/io/gear/dali2_0_10v_io.h"

#include <array>

#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/dt_extension_io.h"

using namespace gear_family;
using settings_t = DALI2_0_10V_DeviceSettings;

namespace {

constexpr uint8_t own_bank = 2;
// The numbers after the bank are first cell and count: 3 with 7 covers cells 3 to 9 in one field,
// while own_writes uses 3 with 1 and 6 with 4 to step over cells 4 and 5.
const std::array<bank_field, 1> own_reads{{{own_bank, 3, 7, {}}}};
// Cells 4 and 5 are only read.
const std::array<bank_field, 2> own_writes{{{own_bank, 3, 1, {}}, {own_bank, 6, 4, {}}}};

// Every outcome of read_bank_fields other than io_success is reported as io_not_supported, so the
// step has just two results.
io_results_t read_own_settings(CDALIDevice& device, settings_t& s)
{
    return read_bank_fields(device, own_reads, s.get_memory_bank(own_bank)) == io_success ? io_success
                                                                                          : io_not_supported;
}

io_results_t write_own_settings(CDALIDevice& device, settings_t& s)
{
    // Settings without bank 2 fail the step, whereas a bank that merely lacks one of the five
    // cells ends in io_nothing_done below.
    if (!s.has_bank(own_bank)) return io_command_failed;
    DALI2MemoryBank& wanted = s.get_memory_bank(own_bank);
    // The gear takes the five cells only as a set: one unknown and none goes out.
    for (unsigned c : {3u, 6u, 7u, 8u, 9u})
        if (!wanted.cells[c].has_value()) return io_nothing_done;
    // The shared pointer keeps the device's settings alive while held refers into them.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* held_settings = dynamic_cast<settings_t*>(keep.get());
    DALI2MemoryBank unknown(own_bank);
    // held must never be the same object as wanted, so an empty bank stands in when the write runs
    // on the device's own settings or these are of another class.
    DALI2MemoryBank& held = held_settings && held_settings != &s ? held_settings->get_memory_bank(own_bank) : unknown;
    const io_results_t r = write_bank_fields(device, own_writes, held, wanted);
    // io_not_applicable counts as success here.
    return r == io_success || r == io_not_applicable ? io_success : io_command_failed;
}

io_results_t read_dt5_part(CDALIDevice& device, settings_t&) { return DT5DeviceIO().read_device(device); }
io_results_t write_dt5_part(CDALIDevice& device, settings_t& s) { return DT5DeviceIO().write_device(device, s); }

// Taking the body as a template argument gives each standard step a plain function with the
// settings_t signature the rows need; the reference converts to the base class in the call.
template <io_results_t (*body)(CDALIDevice&, BaseDeviceSettings&)>
io_results_t standard(CDALIDevice& device, settings_t& s)
{
    return body(device, s);
}

constexpr std::array<step_row<settings_t>, 6> own_read_rows{{
    {"Reading Device Status", standard<dali2_gear_steps::query_gear_status>},
    {"Reading Actual Level", standard<dali2_gear_steps::query_gear_actual_level>},
    {"Reading Power On Level", standard<dali2_gear_steps::query_gear_power_on_level>},
    {"Reading Scenes", standard<dali2_gear_steps::query_gear_scene_levels>},
    {"Reading Tavrish Specific settings", read_own_settings},
    {"Reading DT5 settings", read_dt5_part},
}};
constexpr std::array<step_row<settings_t>, 4> own_write_rows{{
    {"Writing dali parameters", standard<dali2_gear_steps::write_gear_parameters_without_failure_level>},
    {"Writing dali scenes", standard<dali2_gear_steps::write_gear_scenes>},
    {"Writing Tavrish Specific settings", write_own_settings},
    {"Writing DT5 settings", write_dt5_part},
}};

}  // namespace

dali2_0_10v_io::dali2_0_10v_io() : dali2_gear_family_io({}, own_read_rows, {}, own_write_rows) {}
