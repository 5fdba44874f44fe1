// DT6 dim-to-warm gear: its step and bank tables on the shared gear template.

#include "configurator/io/gear/dt6_dim_to_warm_io.h"

#include <array>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

using namespace gear_family;
using settings_t = DT6_Vor2Ezir_DeviceSettings;

namespace {

constexpr uint8_t settings_bank = 2, table_bank = 3, command_bank = 4;
constexpr int table_feature = 96, further_settings_feature = 97;

bool has_further_settings(const CDALIDevice& d) { return device_supports_feature(&d, further_settings_feature); }
bool has_table(const CDALIDevice& d) { return device_supports_feature(&d, table_feature); }

// Cell 11 is the gear's to report, never ours to write.
const std::array<bank_field, 2> settings_reads{{
    {settings_bank, 3, 3, {}},
    {settings_bank, 8, 4, has_further_settings},
}};
// A row gives the bank, the first cell, the number of cells and an optional condition on the
// device. The second row starts at cell 8 like its read twin but counts 3 instead of 4, which is
// what keeps cell 11 out of the writes.
const std::array<bank_field, 2> settings_writes{{
    {settings_bank, 3, 3, {}},
    {settings_bank, 8, 3, has_further_settings},
}};
const std::array<bank_field, 1> table_cells{{{table_bank, 3, 64, {}}}};

io_results_t read_fields(CDALIDevice& device, std::span<const bank_field> fields, settings_t& s, uint8_t bank)
{
    // Any result other than full success, partial answers included, becomes io_not_supported, so a
    // read step reports just these two outcomes.
    return read_bank_fields(device, fields, s.get_memory_bank(bank)) == io_success ? io_success : io_not_supported;
}

// Every present cell goes out; the device's settings' image of the bank
// (an empty stand-in when the write runs on the device's own settings)
// takes what the device confirmed. io_not_applicable when nothing went out.
io_results_t write_fields(CDALIDevice& device, std::span<const bank_field> fields, settings_t& s, uint8_t bank)
{
    if (!s.has_bank(bank)) return io_not_applicable;  // nothing known to write
    // The extra reference keeps the device's settings alive through the bus traffic below, since
    // held may point into them.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* held_settings = dynamic_cast<settings_t*>(keep.get());
    DALI2MemoryBank unknown(bank);
    DALI2MemoryBank& held = held_settings && held_settings != &s ? held_settings->get_memory_bank(bank) : unknown;
    const io_results_t r = write_bank_fields(device, fields, held, s.get_memory_bank(bank));
    if (r == io_not_applicable || r == io_success) return r;
    return io_command_failed;
}

io_results_t read_vor2ezir_settings(CDALIDevice& device, settings_t& s)
{
    return read_fields(device, settings_reads, s, settings_bank);
}
io_results_t read_table_cells(CDALIDevice& device, settings_t& s)
{
    return read_fields(device, table_cells, s, table_bank);
}

io_results_t write_vor2ezir_settings(CDALIDevice& device, settings_t& s)
{
    // Having nothing to write ends as success without the device-type query; that query runs only
    // after cells really went out. If it gets no answer, the device keeps its former type list and
    // the step still succeeds.
    const io_results_t r = write_fields(device, settings_writes, s, settings_bank);
    if (r == io_command_failed) return r;
    // The settings can change which device types the gear reports.
    if (r == io_success)
        if (const auto types = io_bus::read_device_types(device)) device.set_device_type_list(*types);
    return io_success;
}
io_results_t write_table_cells(CDALIDevice& device, settings_t& s)
{
    return write_fields(device, table_cells, s, table_bank) == io_command_failed ? io_command_failed : io_success;
}

// Fits a shared step, which takes the base settings class, to the signature the step tables need.
// The function is a template argument, so each use is a plain function that a constexpr table can
// hold.
template <io_results_t (*body)(CDALIDevice&, BaseDeviceSettings&)>
io_results_t standard(CDALIDevice& device, settings_t& s)
{
    return body(device, s);
}

// The four read queries of this family log why they failed: the bus result
// code the send path gave up with, or a plain line for any other fault. An
// abort passes on to the runner.
std::optional<uint8_t> logged_query(CDALIDevice& device, uint8_t opcode, std::string_view what)
{
    try {
        // An empty answer from the query returns straight from here and is not logged; the log
        // lines below belong to exceptions alone.
        return query(device, opcode, 0, std::nullopt, true);
    } catch (const DALIOperationAborted&) {
        // This handler stands first so that no wider handler below can turn an abort into a
        // missing answer and let the remaining steps run on.
        throw;
    } catch (const DCException& e) {
        logging::error("Exception code {} when reading {}", e.get_code(), what);
    } catch (const std::exception&) {
        logging::error("Exception when reading {}", what);
    }
    return std::nullopt;
}

constexpr uint8_t query_status = 144, query_power_on_level = 163, query_system_failure_level = 164,
                  query_scene_level = 176;

io_results_t read_status(CDALIDevice& device, settings_t&)
{
    const auto answer = logged_query(device, query_status, "device status");
    if (!answer) {
        device.validity.reset(1);  // the status is no longer known
        return io_not_supported;
    }
    // The value is stored before its valid flag is set, so the flag does not vouch for an older
    // status.
    device.status = *answer;
    device.set_valid(device_valid::status);
    return io_success;
}

// One body serves both levels: the opcode picks the query and the log text, the id picks the
// parameter that takes the answer. Without an answer the parameter keeps its former value, unlike
// the status above, which is marked unknown.
template <uint8_t opcode, unsigned id>
io_results_t read_level(CDALIDevice& device, settings_t& s)
{
    dali_parameters_adapter parameters(&s);
    if (!parameters.is_valid()) return io_not_supported;
    const auto answer =
        logged_query(device, opcode, opcode == query_power_on_level ? "power on level" : "system fail level");
    if (!answer) return io_not_supported;
    parameters.set_parameter(id, *answer);
    return io_success;
}

io_results_t read_scenes(CDALIDevice& device, settings_t& s)
{
    dali_scenes_adapter scenes(&s);
    if (!scenes.is_valid()) return io_not_supported;
    for (uint8_t n = 0; n < 16; ++n) {
        const auto level = logged_query(device, static_cast<uint8_t>(query_scene_level + n), "scenes");
        // The first silent scene ends the step, so a failure at scene 5 leaves 0 to 4 fresh and 5
        // to 15 as they were.
        if (!level) return io_not_supported;  // the scenes before it stay
        scenes.set_scene_level(n, *level);
    }
    return io_success;
}

// The third entry of a row is its condition: the table step applies only to devices that report
// the table feature, and rows without one have no such limit.
constexpr std::array<step_row<settings_t>, 6> dt6_reads{{
    {"Reading Device Status", read_status},
    {"Reading Power On Level", read_level<query_power_on_level, gear_parameter::power_on_level>},
    {"Reading System Failure Level", read_level<query_system_failure_level, gear_parameter::system_failure_level>},
    {"Reading Scenes", read_scenes},
    {"Reading settings", read_vor2ezir_settings},
    {"Reading Vor2Ezir table", read_table_cells, has_table},
}};
constexpr std::array<step_row<settings_t>, 4> dt6_writes{{
    {"Writing dali parameters", standard<dali2_gear_steps::write_gear_parameters>},
    {"Writing dali scenes", standard<dali2_gear_steps::write_gear_scenes>},
    {"Writing settings", write_vor2ezir_settings},
    {"Writing Vor2Ezir table", write_table_cells, has_table},
}};

}  // namespace

DT6Vor2EzirIO::DT6Vor2EzirIO() : dali2_gear_family_io({}, dt6_reads, {}, dt6_writes) {}

// An estimate for the progress display, built from what the settings hold. With both levels, all
// sixteen scenes and the three bank cells it gives 10 + 1 + 1 + 16 + 8 = 36; settings of another
// class give 0.
int DT6Vor2EzirIO::get_write_step_count(CDALIDevice&, BaseDeviceSettings& settings)
{
    const auto* s = dynamic_cast<const settings_t*>(&settings);
    if (!s) return 0;
    int n = 10;
    if (s->has_parameters(BaseDALI2Gear_DeviceSettings::power_on_level_cell, 1)) n += 1;
    if (s->has_parameters(BaseDALI2Gear_DeviceSettings::system_failure_level_cell, 1)) n += 1;
    if (s->has_parameters(BaseDALI2Gear_DeviceSettings::scenes_cell, 16)) n += 16;
    if (s->has_bank(settings_bank)) {
        const DALI2MemoryBank& bank = s->get_memory_bank(settings_bank);
        // The eight steps count only when cells 3, 4 and 5 are all present; a bank with one of
        // them missing adds nothing here, although its present cells are still written.
        if (bank.cells[3] && bank.cells[4] && bank.cells[5]) n += 8;
    }
    return n;
}

DT6_Vor2Ezir_DeviceSettings* DT6Vor2EzirIO::get_or_create_dt6_vor2ezir_settings(CDALIDevice& device)
{
    return gear_family::family_settings_of<settings_t>(device);
}

io_results_t DT6Vor2EzirIO::read_vor2ezir_table(CDALIDevice& device)
{
    settings_t* s = get_or_create_dt6_vor2ezir_settings(device);
    // Taken after the settings were fetched, because that call can give the device new ones; a
    // reference taken earlier would hold the old object and not the one s points to.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    return read_table_cells(device, *s);
}

bool DT6Vor2EzirIO::store_parameters_as_defaults(CDALIDevice& device, std::chrono::milliseconds wait)
{
    return store_parameters_command(device, command_bank, wait);
}
