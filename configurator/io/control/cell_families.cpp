/*
 * Describes in a table which memory bank cells each device family reads and writes, and turns a
 * device's row into runnable steps. append_cell_family_steps finds the row by device type and
 * binds its steps to the device id; when a step runs, read_cell_step or write_cell_step walks its
 * lists in order and moves cells between the device and the bank images in the settings. Those
 * images are the shared state: whether a list applies can depend on a cell that an earlier list
 * has read. The C0_10V actual values have a short read of their own outside the table.
 */
#include "configurator/io/control/cell_families.h"

#include <algorithm>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/control_family.h"
#include "configurator/io/gear_bank_transfer.h"

namespace {

// Stored in a table row as its settings check. The pointer form of dynamic_cast gives null for
// another class, where the reference form would throw.
template <class T>
bool is_of(const BaseDeviceSettings& s)
{
    return dynamic_cast<const T*>(&s) != nullptr;
}

const std::vector<uint8_t> c0_10v_488_read{0x03, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A};
const std::vector<uint8_t> c0_10v_476_read{0x04, 0x05, 0x06, 0x07, 0x14, 0x17, 0x18, 0x19, 0x1A, 0x29, 0x2A, 0x31, 0x32};
const std::vector<uint8_t> c31_bank5{0x07, 0x08, 0x09, 0x0B, 0x7B, 0x7C, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84};

std::vector<uint8_t> cell_range(uint8_t first, uint8_t last)
{
    std::vector<uint8_t> cells;
    // The counter must be wider than a cell address: a uint8_t would wrap from 0xFF to 0 and never
    // pass a last of 0xFF. Both ends are included, so 0x03 to 0x0A gives 8 cells.
    for (unsigned c = first; c <= last; ++c) cells.push_back(static_cast<uint8_t>(c));
    return cells;
}

// Operating times and counters 03..10, bus current and utilisation 20..22:
// one list, one pointer check.
const std::vector<uint8_t> zrvl_logs = [] {
    std::vector<uint8_t> cells = cell_range(0x03, 0x10);
    cells.insert(cells.end(), {0x20, 0x21, 0x22});
    return cells;
}();

// A negative feature means no feature test. needs_last_cell is compared with cell 0 of the image:
// when 0x5E is needed, a cell 0 of 0x5D skips the list and 0x5E lets it run. A cell 0 without a
// value counts as 0, so the list is skipped.
bool applies(const cell_list_plan& plan, CDALIDevice& device, const base_memory_bank& image)
{
    if (plan.feature >= 0 && device_supports_feature(&device, plan.feature) != plan.feature_present) return false;
    if (plan.needs_last_cell && image[0].value_or(0) < plan.needs_last_cell) return false;
    return true;
}

std::vector<bank_cell_address> addresses(const cell_list_plan& plan)
{
    std::vector<bank_cell_address> out;
    for (uint8_t c : plan.cells) out.push_back({plan.bank, c});
    return out;
}

}  // namespace

const std::vector<cell_family>& cell_families()
{
    // Built on the first call from copies of the lists above, so that call must come after this
    // file's static initialization. Lists that name the same feature once with true and once with
    // false exclude each other: type 476 writes cell 0x07 only when feature 153 is present.
    static const std::vector<cell_family> families = {
        {"ZRVL power supply", {355}, is_of<DALI2PS_DeviceSettings>,
         {{0, "Reading logs", {{2, zrvl_logs}}},
          {0, "Reading settings", {{3, {}}}}},
         {{0, "Writing settings", {{3, cell_range(0x03, 0x0A), -1, true, 0, true}}}}},
        {"0-10 V converter (488)", {488}, is_of<C0_10V_DALI2_DeviceSettings>,
         {{20180, "", {{3, c0_10v_488_read}}}},
         {{20181, "", {{3, {0x04, 0x05, 0x06, 0x08, 0x09, 0x0A}}}}}},
        {"0-10 V converter", {476}, is_of<C0_10V_DALI2_DeviceSettings>,
         {{20180, "", {{3, c0_10v_476_read}}}},
         {{20181, "",
           {{3, {0x04, 0x05, 0x06, 0x17, 0x18, 0x19, 0x1A}, 153, false},
            {3, {0x04, 0x05, 0x06, 0x07, 0x17, 0x18, 0x19, 0x1A}, 153, true}}}}},
        {"QV Air", {431, 432, 481}, is_of<DALIQV_Air_DeviceSettings>,
         {{0, "Reading settings", {{3, {0x03, 0xB6}, 126, true}, {3, {}, 126, false}}}},
         {{0, "Writing settings", {{3, {0x03, 0xB6}, 126, true}, {3, {0x03}, 126, false}}}}},
        {"JT", {417}, is_of<DALI_JT_DeviceSettings>,
         {{0, "Reading settings", {{3, {0x00}}, {3, {0x5E}, -1, true, 0x5E}}}},
         {{0, "Writing settings", {{3, {0x5E}, -1, true, 0x5E}}}}},
        {"DUZU dual-DALI", {437}, is_of<DUZUDualDALI_DeviceSettings>,
         {{0, "Reading configuration", {{2, {}}}}},
         {{0, "Writing configuration", {{2, cell_range(0x03, 0x12)}}}}},
        {"Doviza C31", {452}, is_of<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings>,
         {{0, "Reading settings", {{3, {0x0D}}, {5, c31_bank5}}}},
         {{0, "Writing settings", {{3, {0x0D}}, {5, c31_bank5}}}}},
    };
    return families;
}

const cell_family* find_cell_family(int32_t device_type)
{
    for (const cell_family& f : cell_families())
        if (std::find(f.device_types.begin(), f.device_types.end(), device_type) != f.device_types.end()) return &f;
    return nullptr;
}

io_results_t read_cell_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, const cell_family& family,
                            const cell_step& step)
{
    if (!family.is_settings(settings)) return io_wrong_settings;
    for (const cell_list_plan& plan : step.lists) {
        DALI2MemoryBank& image = settings.get_memory_bank(plan.bank);
        // Tested just before each list and not up front: the JT read fetches cell 0 with its first
        // list, and the second is judged by it. A skipped list is no failure, so a read whose
        // lists are all skipped still gives io_success.
        if (!applies(plan, device, image)) continue;
        bool ok;
        if (plan.cells.empty()) {
            ok = read_device_memory_bank_ranges(device, image, {plan.bank, 0, 0});
        } else {
            const std::vector<bank_cell_address> cells = addresses(plan);
            ok = read_device_bank_cell_list(device, image, cells);
        }
        if (!ok) return io_not_supported;
    }
    return io_success;
}

io_results_t write_cell_step(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings, const cell_family& family,
                             const cell_step& step)
{
    if (!family.is_settings(settings)) return io_wrong_settings;
    bool sent = false;
    for (const cell_list_plan& plan : step.lists) {
        DALI2MemoryBank& image = settings.get_memory_bank(plan.bank);
        if (!applies(plan, device, image)) continue;
        const std::vector<bank_cell_address> cells = addresses(plan);
        const auto has_value = [&](const bank_cell_address& c) { return image[c.offset].has_value(); };
        // With all_present one missing value skips the whole list, so the ZRVL settings go out
        // only when all 8 cells have one; otherwise a single value is enough. An empty cell list
        // is skipped in the second case, since none_of is true for it.
        if (plan.all_present ? !std::all_of(cells.begin(), cells.end(), has_value)
                             : std::none_of(cells.begin(), cells.end(), has_value))
            continue;
        // Ends the step at once; lists sent before this one are not undone.
        if (!write_bank_cells_dali24(device, image, get_dali_address_byte(device), cells)) return io_command_failed;
        sent = true;
    }
    // Unlike a read, a write whose lists were all skipped reports io_not_applicable, so the caller
    // can tell it from one that sent something.
    return sent ? io_success : io_not_applicable;
}

void append_cell_family_steps(std::vector<io_action>& steps, const io_actions& kind, CDALIDevice& device)
{
    const cell_family* family = find_cell_family(device.type);
    if (!family) return;
    const uint32_t id = device.id;
    const bool read = kind == io_read || kind == io_read_variant;
    const bool write = kind == io_write || kind == io_write_alternative;
    if (!read && !write) return;
    using S = BaseDALI2ControlDeviceSettings;
    for (const cell_step& step : read ? family->reads : family->writes) {
        // The step runs after this function has returned, so it captures pointers into the static
        // table, which stay valid, and the device id instead of the device.
        const cell_step* which = &step;
        const auto run = bind_control_step<S>(
            id,
            [family, which, write](CDALIDevice& d, S& s) {
                return write ? write_cell_step(d, s, *family, *which) : read_cell_step(d, s, *family, *which);
            },
            write);
        if (step.text_id)
            steps.emplace_back(step.text_id, run);
        else
            steps.emplace_back(step.text, run);
    }
}

bool read_c0_10v_actual_values(CDALIDevice& device)
{
    auto* settings = dynamic_cast<C0_10V_DALI2_DeviceSettings*>(device.settings.get());
    if (!settings) return false;
    // The bank passed on is reached through a raw pointer; this copy of the owner keeps the
    // settings alive if device.settings is replaced during the read.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    return read_c0_10v_actual_values(device, settings->get_memory_bank(3));
}

bool read_c0_10v_actual_values(CDALIDevice& device, base_memory_bank& bank3)
{
    // In hex these are 0x14, 0x31 and 0x32, which the type 476 read list also holds and the 488
    // list does not. Taking the bank as a parameter lets a caller read into an image outside the
    // device's settings.
    const bank_cell_address cells[] = {{3, 20}, {3, 49}, {3, 50}};
    return read_device_bank_cell_list_status(device, bank3, cells).ok != 0;
}
