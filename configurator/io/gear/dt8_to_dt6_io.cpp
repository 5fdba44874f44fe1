// The DT8-to-DT6 converter: its step tables on the shared gear template.

#include "configurator/io/gear/dt8_to_dt6_io.h"

#include <array>

#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/dt_extension_io.h"

using namespace gear_family;
using settings_t = DT8_to_DT6_DeviceSettings;

namespace {

constexpr uint8_t own_bank = 2;
constexpr uint8_t colour_type = 8;
// Five cells from cell 4 on, so 4 to 8; the read, the write and the needs_read test all rely on
// this range.
const std::array<bank_field, 1> own_cells{{{own_bank, 4, 5, {}}}};

io_results_t read_converter_settings(CDALIDevice& device, settings_t& s)
{
    // Cells that do not answer keep what the settings held.
    const io_results_t r = read_bank_fields(device, own_cells, s.get_memory_bank(own_bank));
    // A partial answer also counts as io_not_supported, although the cells that did answer are
    // already stored.
    return r == io_success ? io_success : io_not_supported;
}

io_results_t write_converter_settings(CDALIDevice& device, settings_t& s)
{
    // Settings without this bank fail the step, whereas a bank that exists but has no cell to send
    // ends as success further down.
    if (!s.has_bank(own_bank)) return io_command_failed;
    // Keeps the device's settings alive while held refers to a bank inside them.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* held_settings = dynamic_cast<settings_t*>(keep.get());
    // Every present cell goes out; held takes what the device confirmed.
    DALI2MemoryBank unknown(own_bank);
    DALI2MemoryBank& held = held_settings && held_settings != &s ? held_settings->get_memory_bank(own_bank) : unknown;
    const io_results_t r = write_bank_fields(device, own_cells, held, s.get_memory_bank(own_bank));
    if (r == io_not_applicable) return io_success;
    return r == io_success ? io_success : io_command_failed;
}

io_results_t read_converter_dt8_part(CDALIDevice& device, settings_t&)
{
    // The type list is asked at run time, so a converter that does not report type 8 skips the
    // colour part without counting as a failure.
    if (!device.supports_device_type(colour_type)) return io_not_applicable;
    return DT8DeviceIO().read_device(device);
}

io_results_t write_converter_dt8_part(CDALIDevice& device, settings_t& s)
{
    if (!device.supports_device_type(colour_type)) return io_not_applicable;
    // Hands on the settings being written, not the device's own, so the colour part sends the same
    // set of values as the steps before it.
    return DT8DeviceIO().write_device(device, s);
}

io_results_t write_converter_parameters(CDALIDevice& device, settings_t& s)
{
    return dali2_gear_steps::write_gear_fades(device, s);
}

io_results_t query_status(CDALIDevice& device, settings_t& s) { return dali2_gear_steps::query_gear_status(device, s); }

constexpr std::array<step_row<settings_t>, 3> converter_reads{{
    {"Reading Device Status", query_status},
    {"Reading Tavrish Specific settings", read_converter_settings},
    {"Reading DT8 settings", read_converter_dt8_part},
}};
constexpr std::array<step_row<settings_t>, 3> converter_writes{{
    {"Writing dali parameters", write_converter_parameters},
    {"Writing Tavrish Specific settings", write_converter_settings},
    {"Writing DT8 settings", write_converter_dt8_part},
}};

}  // namespace

dali2_dt8_to_dt6_io::dali2_dt8_to_dt6_io() : dali2_gear_family_io({}, converter_reads, {}, converter_writes) {}

bool dali2_dt8_to_dt6_io::needs_read(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const settings_t*>(keep.get());
    // Settings of another class cannot hold the five cells, so they need a read at once; this test
    // must come first because the rest dereferences s.
    if (!s || s->validity.test(0) || BaseDALI2DeviceIO::needs_read(device)) return true;
    if (!s->has_bank(own_bank)) return true;
    const DALI2MemoryBank& bank = s->get_memory_bank(own_bank);
    // One unknown cell is enough to ask for a read, since the pages edit all five.
    for (unsigned c = 4; c <= 8; ++c)
        if (!bank.cells[c].has_value()) return true;
    return false;
}
