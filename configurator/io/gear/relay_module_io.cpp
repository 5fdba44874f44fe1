// The relay modules: their step and bank tables on the shared gear template.

#include "configurator/io/gear/relay_module_io.h"

#include <array>
#include <utility>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/dt_extension_io.h"

using namespace gear_family;
using settings_t = DALI2_RM_DeviceSettings;

namespace {

// Drives the relay modules' settings from two kinds of table. A bank_field row names a bank, a
// first cell, a cell count and a condition on the device; a step_row names a step, its body and a
// condition. Read steps fill the memory banks of a settings object, and write steps send the cells
// present there and note in the device's held settings what the gear confirmed. The constructor
// hands the ordinary tables to the shared template, while get_io_action_vector appends the
// extended ones. Both sets work on the same bank-2 image, so cells fetched by one can be sent by
// the other.
constexpr uint8_t settings_bank = 2, store_bank = 3, data_bank = 4;
constexpr int whole_data_bank_feature = 134;

bool has(const CDALIDevice& d, int feature) { return device_supports_feature(&d, feature); }
bool is_type(const CDALIDevice& d, std::initializer_list<int> types)
{
    for (int t : types)
        if (d.type == t) return true;
    return false;
}
bool with_dt7_part(const CDALIDevice& d) { return is_type(d, {443, 475, 482, 486}); }
// Excluding the type-7 models first keeps the two parts apart: a module runs the DT7 step or the
// DT5 step or neither, even if a model were ever put in both lists.
bool with_dt5_part(const CDALIDevice& d) { return !with_dt7_part(d) && is_type(d, {455, 483, 485}); }

// These three conditions split the bank-2 layout. Type 485 has two fixed layouts chosen by feature
// 152 alone, and the other types take single cells by feature, so a type-485 module with feature
// 133 gets no cell 6 from the settings tables.
bool type_485_152(const CDALIDevice& d) { return d.type == 485 && has(d, 152); }
bool type_485_plain(const CDALIDevice& d) { return d.type == 485 && !has(d, 152); }
bool other_with(const CDALIDevice& d, int feature) { return d.type != 485 && has(d, feature); }
bool has_whole_data_bank(const CDALIDevice& d) { return has(d, whole_data_bank_feature); }

// Bank-2 cells by model and feature. Cell 4 is the module's to report; the
// type-455 cells 8..12 go out only with the application settings.
const std::array<bank_field, 11> settings_reads{{
    {settings_bank, 3, 3, {}},
    {settings_bank, 7, 4, type_485_152},
    {settings_bank, 17, 2, type_485_152},
    {settings_bank, 32, 1, type_485_152},
    {settings_bank, 7, 6, type_485_plain},
    {settings_bank, 20, 1, type_485_plain},
    {settings_bank, 6, 1, [](const CDALIDevice& d) { return other_with(d, 133); }},
    {settings_bank, 7, 1, [](const CDALIDevice& d) { return other_with(d, 135) || other_with(d, 150); }},
    {settings_bank, 22, 1, [](const CDALIDevice& d) { return other_with(d, 136); }},
    {settings_bank, 20, 1, [](const CDALIDevice& d) { return other_with(d, 148); }},
    {settings_bank, 8, 5, [](const CDALIDevice& d) { return d.type == 455; }},
}};
// Mirrors settings_reads with the read-only cells left out, which is why the run 3..5 is split
// into cells 3 and 5. A type-485 module with feature 152, for example, is sent cells 3, 5, 7..10,
// 17, 18 and 32.
const std::array<bank_field, 11> settings_writes{{
    {settings_bank, 3, 1, {}},
    {settings_bank, 5, 1, {}},
    {settings_bank, 7, 4, type_485_152},
    {settings_bank, 17, 2, type_485_152},
    {settings_bank, 32, 1, type_485_152},
    {settings_bank, 7, 6, type_485_plain},
    {settings_bank, 20, 1, type_485_plain},
    {settings_bank, 6, 1, [](const CDALIDevice& d) { return other_with(d, 133); }},
    {settings_bank, 7, 1, [](const CDALIDevice& d) { return other_with(d, 135) || other_with(d, 150); }},
    {settings_bank, 22, 1, [](const CDALIDevice& d) { return other_with(d, 136); }},
    {settings_bank, 20, 1, [](const CDALIDevice& d) { return other_with(d, 148); }},
}};
// The read takes bank 4 whole, but only cells 3..82 (80 from cell 3) are written back.
const std::array<bank_field, 1> data_bank_writes{{{data_bank, 3, 80, {}}}};
// Only the type-483 module keeps these three cells, in bank 4 with feature 149, else in bank 3.
const std::array<bank_field, 1> type_483_bank4{{{data_bank, 3, 3, {}}}};
const std::array<bank_field, 1> type_483_bank3{{{store_bank, 3, 3, {}}}};

// The application settings the module's page edits.
const std::array<bank_field, 3> application_reads{{
    {settings_bank, 3, 3, {}},
    {settings_bank, 6, 1, [](const CDALIDevice& d) { return has(d, 133); }},
    {settings_bank, 7, 1, [](const CDALIDevice& d) { return has(d, 135); }},
}};
// The type-455 cells 8..12 are not among application_reads; they come from settings_reads, so this
// write has them only after an ordinary read or once the page has set them.
const std::array<bank_field, 4> application_writes{{
    {settings_bank, 3, 1, {}},
    {settings_bank, 5, 1, {}},
    {settings_bank, 6, 1, [](const CDALIDevice& d) { return has(d, 133); }},
    {settings_bank, 8, 5, [](const CDALIDevice& d) { return d.type == 455; }},
}};
// The unit count of the bus unit and this unit's index.
const std::array<bank_field, 1> unit_numbers{{{0, 25, 2, {}}}};

// Both ends are included: 25, 26 checks two cells. An empty range, with first above last, counts
// as present.
bool all_present(const DALI2MemoryBank& bank, unsigned first, unsigned last)
{
    for (unsigned c = first; c <= last; ++c)
        if (!bank.cells[c]) return false;
    return true;
}

// The rows carry their own bank number while the image is picked by the bank argument, so the two
// must agree. Every result but full success, a partial read included, becomes io_not_supported.
io_results_t read_fields(CDALIDevice& device, std::span<const bank_field> fields, settings_t& s, uint8_t bank)
{
    // Cells that do not answer keep what the settings held.
    return read_bank_fields(device, fields, s.get_memory_bank(bank)) == io_success ? io_success : io_not_supported;
}

// Every present cell goes out; the device's settings take what the device
// confirmed.
io_results_t write_fields(CDALIDevice& device, std::span<const bank_field> fields, settings_t& s, uint8_t bank)
{
    if (!s.has_bank(bank)) return io_success;  // nothing known to write
    // The shared pointer keeps the held settings alive while the frames go out, even if
    // device.settings is replaced meanwhile.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* held_settings = dynamic_cast<settings_t*>(keep.get());
    DALI2MemoryBank unknown(bank);
    // Confirmed cells go to the device's own bank image only if that is a different object from
    // the one being written. Otherwise source and record would be the same bank, so a throwaway
    // bank takes the confirmations.
    DALI2MemoryBank& held = held_settings && held_settings != &s ? held_settings->get_memory_bank(bank) : unknown;
    const io_results_t r = write_bank_fields(device, fields, held, s.get_memory_bank(bank));
    // io_not_applicable counts as done here; any other result short of success, a partial write
    // included, fails the step.
    return r == io_success || r == io_not_applicable ? io_success : io_command_failed;
}

// Reads bank 2, then the whole of bank 4 where feature 134 says so, then the three type-483 cells.
// The first failure ends it, and what was read before stays in the settings.
io_results_t read_rm_specific_settings(CDALIDevice& device, settings_t& s)
{
    if (read_fields(device, settings_reads, s, settings_bank) != io_success) return io_not_supported;
    if (has_whole_data_bank(device)) {
        bank_transaction transaction(device);
        if (!transaction.addressable()) return io_not_supported;
        // The bank is read into a separate image, so a failed read leaves the bank-4 cells of the
        // settings as they were.
        base_memory_bank image(data_bank);
        if (transaction.read(image, {}) != io_success) return io_not_supported;
        DALI2MemoryBank& target = s.get_memory_bank(data_bank);
        // Only cells that answered are merged; an absent one must not wipe a value already known.
        for (size_t c = 0; c < image.cells.size(); ++c)
            if (image.cells[c]) target.cells[c] = image.cells[c];
    }
    if (device.type == 483) {
        // One flag picks both the table and the bank image, which keeps the pair that read_fields
        // needs in agreement.
        const bool in_bank4 = has(device, 149);
        if (read_fields(device, in_bank4 ? std::span<const bank_field>(type_483_bank4) : type_483_bank3, s,
                        in_bank4 ? data_bank : store_bank) != io_success)
            return io_not_supported;
    }
    return io_success;
}

// Bank 4 is written only after bank 2 went out; a bank-2 failure ends the step with bank 4
// untouched.
io_results_t write_rm_specific_settings(CDALIDevice& device, settings_t& s)
{
    if (write_fields(device, settings_writes, s, settings_bank) != io_success) return io_command_failed;
    if (has_whole_data_bank(device)) return write_fields(device, data_bank_writes, s, data_bank);
    return io_success;
}

// The bank-2 cells come from the given device alone, but the unit numbers are read from each part
// of the physical device into that part's own settings.
io_results_t read_rm_application_settings(CDALIDevice& device, settings_t& s)
{
    if (read_fields(device, application_reads, s, settings_bank) != io_success) return io_not_supported;
    for (const device_ptr& part : device.get_all_device_parts()) {
        const std::shared_ptr<BaseDeviceSettings> keep = part->settings;
        auto* ps = dynamic_cast<settings_t*>(keep.get());
        // Without relay-module settings the part has no bank 0 to put its unit numbers in, so the
        // step ends here.
        if (!ps) return io_not_supported;
        // A part whose two cells are known is not asked again. The const access makes sure that
        // looking cannot change the part's settings.
        if (all_present(std::as_const(*ps).get_memory_bank(0), 25, 26)) continue;
        if (read_fields(*part, unit_numbers, *ps, 0) != io_success) return io_not_supported;
    }
    return io_success;
}

io_results_t write_rm_application_settings(CDALIDevice& device, settings_t& s)
{
    return write_fields(device, application_writes, s, settings_bank);
}

// The table condition goes by model number; this check goes by the device types of the unit
// itself, so a listed model without type 7 ends as not applicable. The read is given only the
// device, whereas the write below passes on the settings it was handed.
io_results_t read_rm_dt7_part(CDALIDevice& device, settings_t&)
{
    if (!device.supports_device_type(7)) return io_not_applicable;
    return DT7DeviceIO().read_device(device);
}
io_results_t write_rm_dt7_part(CDALIDevice& device, settings_t& s)
{
    if (!device.supports_device_type(7)) return io_not_applicable;
    return DT7DeviceIO().write_device(device, s);
}
io_results_t read_rm_dt5_part(CDALIDevice& device, settings_t&)
{
    if (!device.supports_device_type(5)) return io_not_applicable;
    return DT5DeviceIO().read_device(device);
}
io_results_t write_rm_dt5_part(CDALIDevice& device, settings_t& s)
{
    if (!device.supports_device_type(5)) return io_not_applicable;
    return DT5DeviceIO().write_device(device, s);
}

// The shared steps take BaseDeviceSettings, but a step_row needs a body taking settings_t. With
// the step as a template argument, each use becomes a plain function that can stand in a constexpr
// table.
template <io_results_t (*body)(CDALIDevice&, BaseDeviceSettings&)>
io_results_t standard(CDALIDevice& device, settings_t& s)
{
    return body(device, s);
}

// Six rows have no condition. Type 482 adds the DT7 row and type 455 the DT5 row, seven steps
// each, and a type in neither list runs six.
constexpr std::array<step_row<settings_t>, 8> rm_reads{{
    {"Reading Device Status", standard<dali2_gear_steps::query_gear_status>},
    {"Reading Actual Level", standard<dali2_gear_steps::query_gear_actual_level>},
    {"Reading Power On Level", standard<dali2_gear_steps::query_gear_power_on_level>},
    {"Reading System Failure Level", standard<dali2_gear_steps::query_gear_system_failure_level>},
    {"Reading Scenes", standard<dali2_gear_steps::query_gear_scene_levels>},
    {"Reading Tavrish Specific settings", read_rm_specific_settings},
    {"Reading DT7 settings", read_rm_dt7_part, with_dt7_part},
    {"Reading DT5 settings", read_rm_dt5_part, with_dt5_part},
}};
constexpr std::array<step_row<settings_t>, 5> rm_writes{{
    {"Writing dali parameters", standard<dali2_gear_steps::write_gear_parameters>},
    {"Writing dali scenes", standard<dali2_gear_steps::write_gear_scenes>},
    {"Writing Tavrish Specific settings", write_rm_specific_settings},
    {"Writing DT7 settings", write_rm_dt7_part, with_dt7_part},
    {"Writing DT5 settings", write_rm_dt5_part, with_dt5_part},
}};
constexpr std::array<step_row<settings_t>, 1> rm_extended_reads{{
    {"Reading Application settings", read_rm_application_settings},
}};
constexpr std::array<step_row<settings_t>, 1> rm_extended_writes{{
    {"Writing Application settings", write_rm_application_settings},
}};

}  // namespace

// The extended tables are not passed here; get_io_action_vector binds them when an extended kind
// is asked for.
dali2_rm_io::dali2_rm_io() : dali2_gear_family_io({}, rm_reads, {}, rm_writes) {}

// Walks rm_writes directly on the settings passed in, which need not be those the device holds.
// Other settings types are refused before a frame is sent.
io_results_t dali2_rm_io::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<settings_t*>(&settings);
    if (!s) return io_wrong_settings;
    std::vector<io_results_t> results;
    for (const step_row<settings_t>& row : rm_writes) {
        if (row.applies && !row.applies(device)) continue;
        const io_results_t r = row.body(device, *s);
        // A failure is returned as it is and the later rows do not run; other results are
        // collected and combined at the end.
        if (is_io_failure(r)) return r;
        results.push_back(r);
    }
    return combine_io_results_of(results);
}

std::vector<io_action> dali2_rm_io::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> list = dali2_gear_family_io::get_io_action_vector(kind, device);
    if (kind == io_read_extended || kind == io_write_extended) {
        // The flag selects the table and is also passed to bind_steps, so the two cannot disagree
        // about the direction.
        const bool write = kind == io_write_extended;
        for (io_action& a : bind_steps<settings_t>(device, write ? std::span<const step_row<settings_t>>(rm_extended_writes)
                                                                 : rm_extended_reads,
                                                   write))
            list.push_back(std::move(a));
    }
    return list;
}

bool dali2_rm_io::needs_read(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const settings_t*>(keep.get());
    // Validity bit 0 works the other way round from a "known" mark here: when it is set, a read is
    // needed whatever the base class would say.
    if (!s || s->validity.test(0)) return true;
    return BaseDALI2DeviceIO::needs_read(device);
}

// Looks at the unit numbers of all parts first, then at the bank-2 cells of this device. Parts
// with another settings type are passed over.
bool dali2_rm_io::needs_extended_read(CDALIDevice& device)
{
    for (const device_ptr& part : device.get_all_device_parts()) {
        const std::shared_ptr<BaseDeviceSettings> keep = part->settings;
        const auto* ps = dynamic_cast<const settings_t*>(keep.get());
        if (!ps) continue;
        if (!all_present(ps->get_memory_bank(0), 25, 26)) return true;  // bank 0 is always there
    }
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const settings_t*>(keep.get());
    if (!s) return false;
    // A bank that was never created needs the read just as missing cells do, and it is asked for
    // before the const access to it.
    if (!s->has_bank(settings_bank)) return true;
    return !all_present(s->get_memory_bank(settings_bank), 3, 6);
}

bool dali2_rm_io::store_rm_parameters_as_defaults(CDALIDevice& device, std::chrono::milliseconds wait)
{
    return store_parameters_command(device, store_bank, wait);
}
