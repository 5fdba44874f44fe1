// The expander mini: its step and bank tables on the shared gear template.

#include "configurator/io/gear/expander_mini_io.h"

#include <array>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/held_bank.h"

using namespace gear_family;
using settings_t = DALIExpanderMini_DeviceSettings;

namespace {

// The tables here only read and write this one bank, because read_bank_fields builds its image for
// the bank of the first field that applies, and write_bank_fields never compares a field's bank
// with the edit image.
constexpr uint8_t own_bank = 2;
constexpr uint8_t optional_cell = 8;
constexpr int keeps_cell_8 = 137, has_cell_9 = 138, has_cell_10 = 139;

bool with_cell_9(const CDALIDevice& d) { return device_supports_feature(&d, has_cell_9); }
bool with_cell_10(const CDALIDevice& d) { return device_supports_feature(&d, has_cell_10); }

// A row is bank, first cell, count and condition, so {own_bank, 0, 9, {}} covers cells 0 to 8 on
// every device.
const std::array<bank_field, 3> settings_reads{{
    {own_bank, 0, 9, {}},
    {own_bank, 9, 1, with_cell_9},
    {own_bank, 10, 1, with_cell_10},
}};
// Cell 4 is only read; cell 8 is written when known (see write_expander_settings).
const std::array<bank_field, 4> required_writes{{
    {own_bank, 3, 1, {}},
    {own_bank, 5, 3, {}},
    {own_bank, 9, 1, with_cell_9},
    {own_bank, 10, 1, with_cell_10},
}};

io_results_t read_expander_settings(CDALIDevice& device, settings_t& s)
{
    // The answers land in a local image first, so a failed read leaves s as it was and cell 8 can
    // still be dropped before the merge.
    DALI2MemoryBank image(own_bank);
    if (read_bank_fields(device, settings_reads, image) != io_success) return io_not_supported;
    // An emptied cell does not count as present, so the merge below keeps whatever s already had
    // in cell 8.
    if (!device_supports_feature(&device, keeps_cell_8)) image.cells[optional_cell].reset();
    s.get_memory_bank(own_bank).merge_present_cells(image);
    return io_success;
}

io_results_t write_expander_settings(CDALIDevice& device, settings_t& s)
{
    if (!s.has_bank(own_bank)) return io_command_failed;
    const DALI2MemoryBank& wanted = s.get_memory_bank(own_bank);
    std::vector<bank_field> fields;
    for (const bank_field& f : required_writes) {
        if (f.applies && !f.applies(device)) continue;
        // All required cells are checked before the first frame goes out: {own_bank, 5, 3, {}}
        // looks at cells 5, 6 and 7, and one unknown cell ends the step with nothing written.
        for (unsigned c = f.first; c < unsigned(f.first) + f.count; ++c)
            if (!wanted.cells[c].has_value()) return io_nothing_done;
        fields.push_back(f);
    }
    if (wanted.cells[optional_cell].has_value()) fields.push_back({own_bank, optional_cell, 1, {}});
    held_bank<settings_t> held(device, s, own_bank);
    const io_results_t r = write_bank_fields(device, fields, held.get(), wanted);
    // Every result other than these two becomes io_command_failed, including the io_not_supported
    // of a device that cannot be addressed.
    return r == io_success || r == io_not_applicable ? io_success : io_command_failed;
}

// The step table takes plain function pointers with a settings_t parameter, and a pointer to a
// function on BaseDeviceSettings does not convert to that. Each instantiation is a function of the
// right type that passes s on as its base.
template <io_results_t (*body)(CDALIDevice&, BaseDeviceSettings&)>
io_results_t standard(CDALIDevice& device, settings_t& s)
{
    return body(device, s);
}

// The steps run in row order, after the list the DALI-2 base class supplies.
constexpr std::array<step_row<settings_t>, 6> expander_reads{{
    {"Reading Device Status", standard<dali2_gear_steps::query_gear_status>},
    {"Reading Actual Level", standard<dali2_gear_steps::query_gear_actual_level>},
    {"Reading Power On Level", standard<dali2_gear_steps::query_gear_power_on_level>},
    {"Reading System Fail Level", standard<dali2_gear_steps::query_gear_system_failure_level>},
    {"Reading Scenes", standard<dali2_gear_steps::query_gear_scene_levels>},
    {"Reading Expander settings", read_expander_settings},
}};
constexpr std::array<step_row<settings_t>, 3> expander_writes{{
    {"Writing dali parameters", standard<dali2_gear_steps::write_gear_parameters>},
    {"Writing dali scenes", standard<dali2_gear_steps::write_gear_scenes>},
    {"Writing Expander settings", write_expander_settings},
}};

}  // namespace

// The two empty arguments are the common step lists; the standard steps sit in the family's own
// tables instead. The base keeps only spans, so the tables must have static storage, as they do
// here.
dali_expander_mini_io::dali_expander_mini_io() : dali2_gear_family_io({}, expander_reads, {}, expander_writes) {}
