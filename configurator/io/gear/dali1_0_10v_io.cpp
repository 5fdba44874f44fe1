// The DALI-1 0-10 V gear: its own step tables, bound on the shared gear
// template's binder.

#include "configurator/io/gear/dali1_0_10v_io.h"

#include <algorithm>
#include <array>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/dt5_ext_features_adapter.h"
#include "configurator/adapters/dt_settings_access.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear/bank_image_ops.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/gear_io.h"

using namespace gear_family;
using settings_t = DALI2_0_10V_DeviceSettings;

namespace {

// Bank 3 is only read here, for the feature word and the capability byte. Bank 4 is both read and
// written, by the extended settings steps.
constexpr uint8_t capability_bank = 3, output_bank = 4;
// This one feature decides whether the system failure level is read, written and demanded by
// needs_read. The three must agree: if needs_read asked for a level that the read list leaves out,
// the device would count as unread after every read.
constexpr int failure_level_feature = 146;

namespace op {
constexpr uint8_t set_max_level = 42, set_min_level = 43, set_system_failure_level = 44, set_power_on_level = 45;
constexpr uint8_t set_fade_time = 46, set_fade_rate = 47, set_scene = 64, remove_from_scene = 80;
constexpr uint8_t query_present = 145, query_physical_minimum = 154, query_actual_level = 160;
constexpr uint8_t query_max_level = 161, query_min_level = 162, query_power_on_level = 163;
// The scene query is a base opcode: scene n is asked with 176 + n, so scene 15 goes out as 191.
constexpr uint8_t query_system_failure_level = 164, query_fade = 165, query_scene_level = 176;
}  // namespace op

bool has_failure_level(const CDALIDevice& d) { return device_supports_feature(&d, failure_level_feature); }

// The device's settings when the write works on another object: values it
// already holds are not sent again.
BaseDeviceSettings* held_of(CDALIDevice& device, BaseDeviceSettings& written)
{
    // Null means there is no second object to keep in step, either because the write works on the
    // device's own settings or because the device has none. The pointer owns nothing, so a caller
    // must hold its own shared_ptr for as long as it uses it.
    return device.settings.get() == &written ? nullptr : device.settings.get();
}

// Presence takes two answers, and silence to either query counts as a missing device. The second
// answer is not thrown away: it becomes the device's actual level and is marked valid.
io_results_t check_device(CDALIDevice& device, settings_t&)
{
    try {
        if (!query(device, op::query_present, 0, std::nullopt, true)) return io_device_missing;
        const std::optional<uint8_t> level = query(device, op::query_actual_level);
        if (!level) return io_device_missing;
        device.actual_level = *level;
        device.set_valid(device_valid::actual_level);
        return io_success;
    } catch (const DALIOperationAborted&) {
        // An abort must reach whoever runs the steps. The clause stands ahead of the general one
        // so that a cancelled run is not reported as a missing device.
        throw;
    } catch (const DCException&) {
        return io_device_missing;
    }
}

io_results_t read_identification(CDALIDevice& device, settings_t&)
{
    return device.read_gear_identification() ? io_success : io_not_supported;
}

io_results_t read_device_types(CDALIDevice& device, settings_t&)
{
    const auto types = io_bus::read_device_types(device);
    // Without an answer the list held so far stays as it was.
    if (!types) return io_not_supported;
    device.set_device_type_list(*types);
    return io_success;
}

io_results_t read_groups(CDALIDevice& device, settings_t& s)
{
    dali_groups_adapter groups(&s);
    // The settings are checked before anything goes on the bus, so the wrong kind of object costs
    // no traffic.
    if (!groups.is_valid()) return io_wrong_settings;
    const auto mask = io_bus::read_device_groups(device);
    if (!mask) return io_not_supported;
    // One bit per group, so the 16 DALI groups just fill the word.
    groups.set_groups(static_cast<uint16_t>(*mask));
    return io_success;
}

// Opcode and id are template arguments so that each instance is a plain function that fits the
// body pointer of the step table. A silent gear leaves the stored value untouched.
template <uint8_t opcode, unsigned id>
io_results_t query_parameter(CDALIDevice& device, settings_t& s)
{
    dali_parameters_adapter parameters(&s);
    if (!parameters.is_valid()) return io_wrong_settings;
    const std::optional<uint8_t> answer = query(device, opcode);
    if (!answer) return io_not_supported;
    // The fade query answers for two parameters in one byte, time in the high half and rate in the
    // low half: 0x47 is time 4, rate 7. The id is not used on this branch, so one table row covers
    // both.
    if (opcode == op::query_fade)
        parameters.set_fade_time_rate(*answer);
    else
        parameters.set_parameter(id, *answer);
    return io_success;
}

io_results_t read_scenes(CDALIDevice& device, settings_t& s)
{
    dali_scenes_adapter scenes(&s);
    if (!scenes.is_valid()) return io_wrong_settings;
    unsigned answered = 0;
    for (uint8_t n = 0; n < 16; ++n) {
        const std::optional<uint8_t> level = query(device, static_cast<uint8_t>(op::query_scene_level + n));
        // A silent scene is passed over and the rest are still asked; it keeps the level it had in
        // the settings.
        if (!level) continue;
        scenes.set_scene_level(n, *level);
        ++answered;
    }
    // With 16 answers the step succeeds, with none the query counts as unsupported, and anything
    // between, say 15, is partial. A level of 255 is an answer too and counts.
    return answered == 16 ? io_success : answered == 0 ? io_not_supported : io_partial;
}

// The feature word (cells 7, 8) is asked once; bit 1 of cell 8 announces
// the capability byte in cell 11.
io_results_t read_capabilities(CDALIDevice& device, settings_t& s)
{
    DALI2MemoryBank& bank = s.get_memory_bank(capability_bank);
    bank_image::bank_location_reader reader(device, bank);
    bool read = false;
    // If either cell is unknown both are read again, since they are fetched as one pair.
    if (!bank.cells[7] || !bank.cells[8]) {
        if (!reader.read({capability_bank, 7, 2})) return io_not_supported;
        read = true;
    }
    // The cells are tested again because the read above may just have filled them. With 0x06 in
    // cell 8 the mask leaves 0x02 and cell 11 is read; with 0x05 it leaves 0 and cell 11 is not
    // asked. Cell 11 itself is fetched on every run, even when the feature word was already known.
    if (bank.cells[7] && bank.cells[8] && (bank.cells[8].value() & 0x02))
        return reader.read({capability_bank, 11, 1}) ? io_success : io_not_supported;
    // Not applicable means that nothing was asked: the word was known and announces no capability
    // byte.
    return read ? io_success : io_not_applicable;
}

// Read and write both take their cells from here, so they cover the same ones. Each entry gives a
// first cell and a count: cells 3 and 4 in every case, and cells 9 to 12 as well when the gear has
// extensions with a custom range.
std::vector<bank_field> output_cells(CDALIDevice& device, settings_t& s)
{
    const dt5_ext_features_adapter extensions(&s, &device);
    std::vector<bank_field> cells{{output_bank, 3, 2, {}}};
    if (extensions.supports_any_extension() && extensions.supports_custom_range())
        cells.push_back({output_bank, 9, 4, {}});
    return cells;
}

io_results_t read_extended_settings(CDALIDevice& device, settings_t& s)
{
    // A gear without the maker's extensions has nothing here: the DT5 part is still read.
    if (!dt5_ext_features_adapter(&s, &device).supports_any_extension()) return io_not_applicable;
    const std::vector<bank_field> cells = output_cells(device, s);
    // Anything short of full success, a partial read included, is reported as not supported.
    return read_bank_fields(device, cells, s.get_memory_bank(output_bank)) == io_success ? io_success
                                                                                          : io_not_supported;
}

io_results_t read_dt5_part(CDALIDevice& device, settings_t&) { return DT5DeviceIO().read_device(device); }
io_results_t write_dt5_part(CDALIDevice& device, settings_t& s) { return DT5DeviceIO().write_device(device, s); }

struct parameter_row {
    unsigned id;
    uint8_t opcode;
    // Bounds, both inclusive, to which a value is clamped before it is sent.
    uint8_t lowest, highest;
    // Null means the row applies to every device.
    bool (*applies)(const CDALIDevice&);
};
// After MIN and MAX LEVEL, which go in the order the gear's clamping keeps.
constexpr std::array<parameter_row, 4> parameter_rows{{
    {gear_parameter::fade_rate, op::set_fade_rate, 1, 15, nullptr},
    {gear_parameter::fade_time, op::set_fade_time, 0, 15, nullptr},
    {gear_parameter::power_on_level, op::set_power_on_level, 0, 255, nullptr},
    {gear_parameter::system_failure_level, op::set_system_failure_level, 0, 255, has_failure_level},
}};

// An empty result means the settings do not know the value and nothing is to be sent. It must stay
// distinct from 0, which is a valid level and fade time.
std::optional<uint8_t> wanted_parameter(const dali_parameters_adapter& wanted, unsigned id)
{
    if (!wanted.has_parameter(id)) return std::nullopt;
    return wanted.get_parameter(id);
}

// Sends groups, then MIN and MAX, then the table rows, and stops at the first failure. Each value
// is copied to the device's own settings right after its command succeeds, so after a failure
// halfway they still show what has already gone out.
io_results_t write_parameters(CDALIDevice& device, settings_t& s)
{
    dali_parameters_adapter wanted(&s);
    if (!wanted.is_valid()) return io_not_applicable;
    // Keeps the settings alive while the raw pointer below is in use across the bus calls.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    BaseDeviceSettings* held = held_of(device, s);
    const auto remember = [&](unsigned id, uint8_t v) {
        if (held && dali_parameters_adapter(held).is_valid()) dali_parameters_adapter(held).set_parameter(id, v);
    };
    try {
        // The groups go on a full write and whenever they differ from what
        // was read; the levels below whenever the write settings hold them,
        // since the gear may have been reset or changed since the read.
        const dali_groups_adapter groups(&s), held_groups(held);
        // Unknown groups are never sent, not even when the device is flagged as changed. Without
        // flags, a held mask of 0x0003 and a wanted 0x0003 send nothing, while a wanted 0x0005 is
        // written. The tests on the held side run from null to invalid to unknown, so the masks
        // are compared only when both exist.
        if (groups.is_valid() && groups.has_groups() &&
            (device.groups_changed || device.full_write_pending || !held || !held_groups.is_valid() ||
             !held_groups.has_groups() || held_groups.get_groups() != groups.get_groups())) {
            if (!io_bus::write_device_groups(device, groups.get_groups(), true)) return io_command_failed;
            if (held && held_groups.is_valid()) dali_groups_adapter(held).set_groups(groups.get_groups());
            // Cleared only after the write went through, so a failed one is tried again next time.
            device.groups_changed = false;
        }
        const auto min = wanted_parameter(wanted, gear_parameter::min_level);
        const auto max = wanted_parameter(wanted, gear_parameter::max_level);
        if (min || max) {
            const auto send = [&](uint8_t opcode, uint8_t value) { return command(device, opcode, 0, value, true); };
            // Both limits go in one call because the order matters. A gear at 100..200 that is to
            // have 210..254 would clamp MIN to 200 if MIN went first, so MAX has to be raised
            // before it.
            if (!write_min_max_levels(device, min, max, send)) return io_command_failed;
            if (min) remember(gear_parameter::min_level, *min);
            if (max) remember(gear_parameter::max_level, *max);
        }
        for (const parameter_row& row : parameter_rows) {
            if (row.applies && !row.applies(device)) continue;
            const auto v = wanted_parameter(wanted, row.id);
            if (!v) continue;
            // A fade rate of 0 goes out as 1 and one of 20 as 15; for the two level rows the range
            // is the whole byte and nothing changes.
            if (!command(device, row.opcode, 0, std::clamp(*v, row.lowest, row.highest), true)) return io_command_failed;
            remember(row.id, *v);
        }
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return io_command_failed;
    }
    return io_success;
}

io_results_t write_scenes(CDALIDevice& device, settings_t& s)
{
    // Settings without scenes are the wrong settings here, not a step to skip.
    if (!dali_scenes_adapter(&s).is_valid()) return io_wrong_settings;
    return dali2_gear_steps::write_gear_scenes(device, s);
}

io_results_t write_extended_settings(CDALIDevice& device, settings_t& s)
{
    if (!s.has_bank(output_bank)) return io_command_failed;
    const DALI2MemoryBank& wanted = s.get_memory_bank(output_bank);
    const std::vector<bank_field> fields = output_cells(device, s);
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* held_settings = dynamic_cast<settings_t*>(keep.get());
    const DALI2MemoryBank* held =
        held_settings && held_settings != &s && held_settings->has_bank(output_bank) ? &held_settings->get_memory_bank(output_bank) : nullptr;
    std::vector<bank_location> cells;
    for (const bank_field& f : fields)
        for (unsigned c = f.first; c < unsigned(f.first) + f.count; ++c) {
            // One unknown cell ends the step before anything is sent, as the whole list is
            // gathered first.
            if (!wanted.cells[c]) return io_nothing_done;  // the gear takes the cells only as a set
            cells.push_back({output_bank, static_cast<uint8_t>(c), 1});
        }
    if (cells.empty()) return io_success;
    // The gathered cells are 3 and 4, or 3, 4, 9, 10, 11 and 12 with a custom range.
    if (!bank_image::write_bank_cells_dali16_enabling(device, wanted, cells)) return io_command_failed;
    // The device's own copy follows only after the write succeeded, and only if it is another
    // object that already has this bank.
    if (held)
        for (const bank_location& at : cells)
            held_settings->get_memory_bank(output_bank).cells[at.cell] = wanted.cells[at.cell];
    return io_success;
}

// Step texts: entries of the program's two-language table.
struct text_step {
    // Counted from first_localized_text_id; it serves only as the step's label.
    uint16_t text;
    io_results_t (*body)(CDALIDevice&, settings_t&);
    bool (*applies)(const CDALIDevice&) = nullptr;
};

// The rows stand in the order in which the steps enter the list; the text numbers play no part in
// it, as 149 before 140 shows. The steps pass nothing to each other directly: what one learns, the
// next finds in the device or its settings.
constexpr std::array<text_step, 14> reads{{
    {138, check_device},
    {139, read_identification, needs_device_information},
    {149, read_capabilities},
    {140, read_device_types},
    {141, read_groups},
    {142, query_parameter<op::query_physical_minimum, gear_parameter::physical_minimum>},
    {143, query_parameter<op::query_min_level, gear_parameter::min_level>},
    {144, query_parameter<op::query_max_level, gear_parameter::max_level>},
    {145, query_parameter<op::query_fade, gear_parameter::fade_time>},
    {147, query_parameter<op::query_power_on_level, gear_parameter::power_on_level>},
    {148, query_parameter<op::query_system_failure_level, gear_parameter::system_failure_level>, has_failure_level},
    {146, read_scenes},
    {150, read_extended_settings},
    {151, read_dt5_part},
}};
// The presence check is not a row here; the list builder puts it in front.
constexpr std::array<step_row<settings_t>, 4> writes{{
    {"Writing dali parameters", write_parameters},
    {"Writing dali scenes", write_scenes},
    {"Writing DT5 settings", write_dt5_part},
    {"Writing Extended settings", write_extended_settings},
}};
constexpr uint16_t checking_device_text = 138;

io_action named(uint16_t text, io_action step)
{
    // A throwaway action without a body is built just to have the text number turned into a name.
    // The step keeps everything else it had.
    step.name = io_action(first_localized_text_id + text, {}).name;
    return step;
}

}  // namespace

// Only builds the list; the queries and commands go out when the steps are run. Both read kinds
// give the same list, as do both write kinds, and any other kind gives an empty one.
std::vector<io_action> DALI_0_10V_IO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> list;
    const bool read = kind == io_read || kind == io_read_variant;
    const bool write = kind == io_write || kind == io_write_alternative;
    if (read) {
        for (const text_step& s : reads) {
            // Judged while the list is built, with what is known of the device at that moment, not
            // when the step's turn comes.
            if (s.applies && !s.applies(device)) continue;
            list.push_back(named(s.text, make_device_step<settings_t>("", device.id, io_step_function<settings_t>(s.body))));
        }
    } else if (write) {
        list.push_back(named(checking_device_text,
                             make_device_step<settings_t>("", device.id, io_step_function<settings_t>(check_device), true)));
        for (io_action& a : bind_steps<settings_t>(device, writes, true)) list.push_back(std::move(a));
    }
    return list;
}

// Works on stored data alone and asks the bus nothing. The first gap found is enough to require a
// read.
bool DALI_0_10V_IO::needs_read(CDALIDevice& device)
{
    if (!device.is_identification_complete() || !device.has_device_type_list()) return true;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const dali_parameters_adapter p(keep.get());
    // Validity is asked first, so missing or unsuitable settings end the test before any single
    // value is looked at.
    if (!p.is_valid() || !p.has_physical_minimum() || !p.has_min_level() || !p.has_max_level() ||
        !p.has_power_on_level())
        return true;
    if ((has_failure_level(device) && !p.has_system_failure_level()) || !p.has_fade_rate() || !p.has_fade_time())
        return true;
    const dali_groups_adapter g(keep.get());
    const dali_scenes_adapter sc(keep.get());
    // All 16 scenes must be known, so a partial scene read leaves the device in need of another.
    if (!g.is_valid() || !g.has_groups() || !sc.is_valid() || !sc.has_all_scene_levels()) return true;
    auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(keep.get());
    const DT5_DeviceSettings* dt5 = gear ? get_dt5_settings(*gear) : nullptr;
    // Settings without a DT5 part also ask for a read; otherwise that part decides for itself.
    return !dt5 || dt5->is_read_required();
}
