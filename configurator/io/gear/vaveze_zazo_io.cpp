// VavezeZazo horticulture luminaires: the direct read and write, the PSU
// test and the indicator panel's operations.

#include "configurator/io/gear/vaveze_zazo_io.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/class0_gear_settings.h"

using settings_t = VavezeZazoDeviceSettings;

namespace {

constexpr uint8_t engine_bank = 2, indicator_bank = 3;
// The alarm and state cells are neighbours, and the two-cell transfers that start at alarm_cell
// rely on it: location {2, 26, 2} covers cells 26 and 27.
constexpr uint8_t alarm_cell = 26, state_cell = 27, unit_cell = 30, written_indicator_cell = 40;
// Top bit of the state cell. The other seven bits are kept by enable_unit and disable_unit and
// zeroed by clear_alarms.
constexpr uint8_t unit_disabled = 0x80;

const wchar_t* const no_psu_text = L"No connection to PSU unit!";
const wchar_t* const read_problem_text = L"There were some problems reading device parameters!";
const wchar_t* const write_problem_text = L"There were some problems writing device parameters!";
const wchar_t* const clear_problem_text = L"There were some problems clearing values!";
const wchar_t* const read_back_problem_text = L"There were some problems reading from device!";
const wchar_t* const alarm_problem_text = L"Error reading alarms!";

// Both ends of a run are included, so {12, 16} gives five cells, and runs keep the order in which
// they are listed. The counter is unsigned rather than uint8_t because a run ending at 255 would
// otherwise wrap to 0 and never end.
std::vector<uint8_t> cell_runs(std::initializer_list<std::pair<uint8_t, uint8_t>> runs)
{
    std::vector<uint8_t> out;
    for (const auto& [first, last] : runs)
        for (unsigned c = first; c <= last; ++c) out.push_back(static_cast<uint8_t>(c));
    return out;
}

// The cells a read may miss without a message: the gear does not have them all.
constexpr uint8_t optional_read_cells[] = {0, 13, 15, 16};

// The bank 2 cells that read_device empties when the PSU is missing, so that old values do not
// pass for current ones. Cells 0, 3, 6 to 10 and 17 are read as well but are not in this list, so
// they keep what an earlier read stored.
const std::vector<uint8_t>& cleared_without_psu()
{
    static const std::vector<uint8_t> cells =
        cell_runs({{4, 4}, {12, 16}, {18, 31}, {34, 34}, {41, 60}, {62, 65}, {78, 79}, {94, 95}});
    return cells;
}

// One entry of size 1 per cell, in the order of the list, so the order chosen in read_cells
// reaches the transaction unchanged.
std::vector<bank_location> locations(uint8_t bank, const std::vector<uint8_t>& cells)
{
    std::vector<bank_location> out;
    for (uint8_t c : cells) out.push_back({bank, c, 1});
    return out;
}

// The caller's keep shares ownership of the settings, so the returned pointer stays valid while
// keep lives, even if device.settings is replaced meanwhile. The result is null when the device
// has no settings or settings of another class.
settings_t* settings_of(CDALIDevice& device, std::shared_ptr<BaseDeviceSettings>& keep)
{
    keep = device.settings;
    return dynamic_cast<settings_t*>(keep.get());
}

// Cells of bank 2 read in one transaction into image; the pointer stands
// where the list starts, so cell 0 is not read first.
bool read_engine_cells(CDALIDevice& device, base_memory_bank& image, std::vector<bank_location> cells)
{
    bank_transaction transaction(device);
    if (!transaction.addressable()) return false;
    DALI2MemoryBank read(image.bank_number());
    read[0] = 0;  // not wanted: keeps the reader from fetching it first
    if (transaction.read(read, cells) != io_success) return false;
    bool all = true;
    for (const bank_location& field : cells)
        for (unsigned c = field.cell; c < unsigned(field.cell) + field.size && c < memory_bank_cells; ++c) {
            // A cell that did not answer leaves the old value in image but makes the result false.
            // After a false result image can therefore hold a mix of new and old cells, which
            // matters to callers that pass the settings' own bank.
            if (read[c].has_value()) image[c] = read[c];
            all = all && read[c].has_value();
        }
    return all;
}

// An empty result means that the cell could not be read, which is different from a cell that holds
// 0. Taking value() is sound because read_engine_cells returns true only when the requested cell
// is present.
std::optional<uint8_t> read_engine_cell(CDALIDevice& device, uint8_t cell)
{
    DALI2MemoryBank image(engine_bank);
    if (!read_engine_cells(device, image, {{engine_bank, cell, 1}})) return std::nullopt;
    return image[cell].value();
}

// The cells in the order given, each as a bank write of its own (unlock,
// the cell with its read-back, relock): the order is the unit's.
bool write_engine_cells(CDALIDevice& device, std::initializer_list<std::pair<uint8_t, uint8_t>> cells)
{
    for (const auto& [cell, value] : cells) {
        bank_transaction transaction(device);
        DALI2MemoryBank image(engine_bank);
        image[cell] = value;
        // The first failure ends the sequence, and cells written before it keep their new values
        // in the gear; nothing is rolled back.
        if (transaction.write_cells(image, {{engine_bank, cell, 1}}) != io_success) return false;
    }
    return true;
}

// The device's bank image when the write runs on other settings; null otherwise.
DALI2MemoryBank* held_bank_of(CDALIDevice& device, const settings_t& written, uint8_t bank,
                              std::shared_ptr<BaseDeviceSettings>& keep)
{
    settings_t* held = settings_of(device, keep);
    // When the settings being written are the device's own, the image already holds the wanted
    // values and there is no second copy to bring up to date.
    if (!held || held == &written) return nullptr;
    return held->member_bank(bank);
}

}  // namespace

namespace vaveze_zazo {

const std::vector<uint8_t>& read_cells()
{
    static const std::vector<uint8_t> cells = cell_runs(
        {{0, 0}, {3, 4}, {6, 10}, {12, 14}, {17, 17}, {15, 16}, {18, 31}, {34, 34}, {41, 60}, {62, 65}, {78, 79},
         {94, 95}});
    return cells;
}

// Selects what write_device copies from the settings. The alarm, state and unit cells (26, 27, 30)
// and the cells clear_counters zeroes (28, 63, 64, 78, 79, 94, 95) are left out, so writing stored
// settings cannot bring back an old alarm, disabled state or count.
const std::vector<uint8_t>& write_cells()
{
    static const std::vector<uint8_t> cells =
        cell_runs({{15, 16}, {4, 4}, {12, 14}, {18, 25}, {29, 29}, {31, 31}, {34, 34}, {41, 60}, {65, 65}});
    return cells;
}

// Bank 3 cells read for the indicator panel. Of these, write_device sends back only cell 40.
const std::vector<uint8_t>& indicator_cells()
{
    static const std::vector<uint8_t> cells{38, 40, 43, 46, 60, 63, 64, 88};
    return cells;
}

}  // namespace vaveze_zazo

VavezeZazoDeviceSettings* DALIVavezeZazoIO::get_photon_grow_settings(CDALIDevice& device)
{
    return gear_family::family_settings_of<settings_t>(device);
}

bool DALIVavezeZazoIO::is_psu_connected(CDALIDevice& device)
{
    if (!device_supports_feature(&device, psu_test_feature)) return true;
    // Only the answer 198 of the lock byte says that the PSU is missing.
    const std::optional<uint8_t> lock = read_engine_cell(device, bank_transaction::lock_byte_cell);
    // An empty optional compares unequal to the answer value, so a failed read counts as
    // connected. Callers then go on and meet the failure in their own transfer, where they report
    // it.
    return lock != psu_missing_answer;
}

io_results_t DALIVavezeZazoIO::read_device(CDALIDevice& device)
{
    settings_t* made = get_photon_grow_settings(device);
    // Holds the settings for the whole read, since s is a plain reference used across many bus
    // operations.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    settings_t& s = *made;
    const io_results_t base = BaseDALI2DeviceIO::read_device(device);
    // Drops the power-on level, the system-failure level and all 16 scenes, so a device that is
    // gone does not go on showing levels from an earlier read.
    const auto forget_levels = [&] {
        s.clear_parameter(settings_t::power_on_level_cell);
        s.clear_parameter(settings_t::system_failure_level_cell);
        for (unsigned n = 0; n < 16; ++n) s.clear_parameter(settings_t::scenes_cell + n);
    };
    if (base == io_device_missing) {
        device.validity.reset(1);  // the status is not known
        forget_levels();
        return io_device_missing;
    }
    bool anything = is_io_success(base);
    bool partial = base == io_partial;

    dali2_gear_steps::query_gear_status(device, s);
    // An unanswered query clears the stored parameter instead of keeping the old one, and lowers
    // the final result to io_partial. One answer is enough to set anything, which later decides
    // between a partial read and a missing device.
    const auto level = [&](uint8_t opcode, unsigned cell) {
        if (const auto v = gear_family::query(device, opcode)) {
            s.set_parameter(cell, *v);
            anything = true;
        } else {
            s.clear_parameter(cell);
            partial = true;
        }
    };
    level(163, settings_t::power_on_level_cell);
    level(164, settings_t::system_failure_level_cell);
    // Scene n is asked with opcode 176 + n, so opcodes 176 to 191 fill the 16 consecutive
    // parameters from scenes_cell on.
    for (unsigned n = 0; n < 16; ++n) level(static_cast<uint8_t>(176 + n), settings_t::scenes_cell + n);

    if (is_psu_connected(device)) {
        VavezeZazoBank2 image;
        bank_transaction transaction(device);
        const std::vector<bank_location> cells = locations(engine_bank, vaveze_zazo::read_cells());
        if (transaction.addressable() && transaction.read(image, cells) == io_success) {
            // The whole bank is replaced, so a cell that gave no answer this time becomes absent
            // rather than keeping its earlier value.
            s.bank2 = image;
            anything = true;
            size_t present = 0, optional_present = 0;
            for (const bank_location& c : cells) present += image[c.cell].has_value() ? 1 : 0;
            for (uint8_t c : optional_read_cells) optional_present += image[c].has_value() ? 1 : 0;
            const size_t missing = cells.size() - present;
            // True only when a cell outside the optional list is missing. With just 15 and 16
            // absent, missing is 2 and 4 - 2 is 2, so nothing is reported; with 18 absent too, 3 >
            // 2 and the read is partial. This works because every optional cell is also in
            // read_cells.
            if (missing > std::size(optional_read_cells) - optional_present) {
                partial = true;
                add_error_text(read_problem_text);
            }
        } else {
            partial = true;
            // The PSU is tested again because it may have dropped out since the first test, and
            // the message should name that cause. The bank 2 cells stored earlier stay untouched
            // on this path.
            add_error_text(is_psu_connected(device) ? read_problem_text : no_psu_text);
        }
    } else {
        partial = true;
        add_error_text(no_psu_text);
        for (uint8_t c : cleared_without_psu()) s.bank2[c].reset();
    }

    if (!read_indicator_values(device)) {
        partial = true;
        // With no success from the base read, no level answer, no bank 2 and no complete indicator
        // read, the device counts as missing. This return leaves validity bits 0 and 10 as they
        // were.
        if (!anything) return io_device_missing;
    }
    s.validity.reset(0);
    s.validity.set(10);
    return partial ? io_partial : io_success;
}

io_results_t DALIVavezeZazoIO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<settings_t*>(&settings);
    if (!s) return io_wrong_settings;
    // The levels, fades, power-on and system-failure levels the settings hold.
    const io_results_t parameters = dali2_gear_steps::write_gear_parameters(device, *s);
    // Levels and scenes go out before the PSU test, so a write that ends with the missing-PSU
    // message may already have changed them in the gear.
    if (is_io_failure(parameters)) return io_command_failed;
    // Scenes only as a whole set: one unknown level and none goes out.
    if (s->has_parameters(settings_t::scenes_cell, 16) &&
        dali2_gear_steps::write_gear_scenes(device, *s) == io_command_failed)
        return io_command_failed;

    if (!is_psu_connected(device)) {
        add_error_text(no_psu_text);
        return io_command_failed;
    }
    std::shared_ptr<BaseDeviceSettings> keep;
    DALI2MemoryBank* held2 = held_bank_of(device, *s, engine_bank, keep);
    // Both pointers come from the same device.settings, so one keep serves them; it has to stay in
    // scope until the last merge into held2 or held3.
    DALI2MemoryBank* held3 = held_bank_of(device, *s, indicator_bank, keep);
    // Only the cells of the write list take part; the others are the gear's
    // to report. Every one the settings hold goes out, whatever was read:
    // the gear may have been reset or changed since. An empty image makes
    // each of them a change; what the gear took is then kept as held.
    const auto write = [&](const DALI2MemoryBank& wanted, DALI2MemoryBank* held) {
        DALI2MemoryBank taken(wanted.bank_number());
        const io_results_t r = bank_transaction(device).write_changes(taken, wanted);
        // Merged before the result is looked at, so cells the gear took before a failure are
        // recorded in the device's settings too.
        if (held) held->merge_present_cells(taken);
        return r;
    };
    DALI2MemoryBank wanted2(engine_bank);
    // Copies the optional as it is: a cell the settings do not hold stays absent in wanted2 and is
    // not sent as 0.
    for (uint8_t c : vaveze_zazo::write_cells()) wanted2[c] = s->bank2[c];
    const io_results_t bank2 = write(wanted2, held2);
    if (is_io_failure(bank2) || bank2 == io_not_supported) {
        add_error_text(is_psu_connected(device) ? write_problem_text : no_psu_text);
        return io_command_failed;
    }
    DALI2MemoryBank wanted3(indicator_bank);
    wanted3[written_indicator_cell] = s->bank3[written_indicator_cell];
    const io_results_t bank3 = write(wanted3, held3);
    if (is_io_failure(bank3) || bank3 == io_not_supported) return io_command_failed;
    return io_success;
}

bool DALIVavezeZazoIO::read_indicator_values(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = settings_of(device, keep);
    if (!s) return false;
    try {
        bank_transaction transaction(device);
        if (!transaction.addressable()) return false;
        // One cell at a time: the cells that came stay when a later one fails.
        for (uint8_t c : vaveze_zazo::indicator_cells()) {
            DALI2MemoryBank image(indicator_bank);
            image[0] = 0;  // not wanted: keeps the reader from fetching it first
            if (transaction.read(image, {{indicator_bank, c, 1}}) != io_success || !image[c].has_value()) return false;
            s->bank3[c] = image[c];
        }
        return true;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

// Common entry check of the panel operations. Null means either settings of another class, without
// a message, or a missing PSU, with one. The caller must hold keep for as long as it uses the
// pointer.
settings_t* DALIVavezeZazoIO::panel_settings(CDALIDevice& device, std::shared_ptr<BaseDeviceSettings>& keep)
{
    settings_t* s = settings_of(device, keep);
    if (!s) return nullptr;
    if (!is_psu_connected(device)) {
        add_error_text(no_psu_text);
        return nullptr;
    }
    return s;
}

bool DALIVavezeZazoIO::poll_alarm_state(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = panel_settings(device, keep);
    if (!s) return false;
    // Reads cells 26 and 27 straight into the settings' bank, so if only one of them answers, that
    // one is stored although the result is false.
    return read_engine_cells(device, s->bank2, {{engine_bank, alarm_cell, 2}});
}

bool DALIVavezeZazoIO::enable_unit(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = panel_settings(device, keep);
    if (!s) return false;
    // The state is read fresh from the gear, not taken from the settings, because its other bits
    // are written back: 0x85 becomes 0x05.
    const std::optional<uint8_t> state = read_engine_cell(device, state_cell);
    if (!state) return false;
    // The unit cell first, then the state without the disabled bit.
    if (!write_engine_cells(device, {{unit_cell, 0}, {state_cell, static_cast<uint8_t>(*state & ~unit_disabled)}}))
        return false;
    // The settings take what the gear reports, not what was sent. A failed read-back leaves the
    // stored cell as it was and the result is still true, since the writes themselves succeeded.
    if (const auto v = read_engine_cell(device, state_cell)) s->bank2[state_cell] = *v;
    if (const auto v = read_engine_cell(device, unit_cell)) s->bank2[unit_cell] = *v;
    return true;
}

bool DALIVavezeZazoIO::disable_unit(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = panel_settings(device, keep);
    if (!s) return false;
    const std::optional<uint8_t> state = read_engine_cell(device, state_cell);
    // A unit that is already disabled gives false without any write, the same result as a failed
    // read. Otherwise only the top bit is added, for example 0x05 to 0x85, and the unit cell is
    // not touched.
    if (!state || (*state & unit_disabled)) return false;
    if (!write_engine_cells(device, {{state_cell, static_cast<uint8_t>(*state | unit_disabled)}})) return false;
    if (const auto v = read_engine_cell(device, state_cell)) s->bank2[state_cell] = *v;
    return true;
}

bool DALIVavezeZazoIO::clear_alarms(CDALIDevice& device)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = panel_settings(device, keep);
    if (!s) return false;
    const std::optional<uint8_t> state = read_engine_cell(device, state_cell);
    if (!state) return false;
    // The alarm byte and the alarm flags go; the disabled bit stays.
    bank_transaction transaction(device);
    DALI2MemoryBank image(engine_bank);
    image[alarm_cell] = 0;
    // Built from the state just read: 0x83 becomes 0x80 and 0x03 becomes 0, so clearing alarms
    // does not enable a disabled unit.
    image[state_cell] = static_cast<uint8_t>(*state & unit_disabled);
    if (transaction.write_cells(image, {{engine_bank, alarm_cell, 2}}) != io_success) return false;
    // Read back into a separate image, so the settings change only when both cells have answered.
    DALI2MemoryBank back(engine_bank);
    if (!read_engine_cells(device, back, {{engine_bank, alarm_cell, 2}})) {
        add_error_text(alarm_problem_text);
        return false;
    }
    s->bank2[alarm_cell] = back[alarm_cell];
    s->bank2[state_cell] = back[state_cell];
    return true;
}

// Each bit of mask selects a row of cells to zero, and bits without a row are ignored. A mask of
// 0x05 zeroes cells 78, 94, 63 and 64.
bool DALIVavezeZazoIO::clear_counters(CDALIDevice& device, uint8_t mask)
{
    std::shared_ptr<BaseDeviceSettings> keep;
    settings_t* s = panel_settings(device, keep);
    if (!s) return false;
    struct counter_row {
        uint8_t bit;
        uint8_t cells[2];
        uint8_t count;
    };
    // The last row has a single cell, 28. Its second entry is only filler, and the count of 1
    // keeps cell 0 from being zeroed along with it.
    static constexpr counter_row counters[] = {{0x01, {78, 94}, 2}, {0x02, {79, 95}, 2}, {0x04, {63, 64}, 2},
                                               {0x10, {28, 0}, 1}};
    VavezeZazoBank2 image;
    for (const counter_row& row : counters)
        if (mask & row.bit)
            for (unsigned i = 0; i < row.count; ++i) image[row.cells[i]] = 0;
    const io_results_t written = bank_transaction(device).write_cells(image, {});
    // io_not_applicable is accepted like success, so the read-back below still refreshes the
    // settings in that case.
    if (written != io_success && written != io_not_applicable) {
        add_error_text(is_psu_connected(device) ? clear_problem_text : no_psu_text);
        return false;
    }
    VavezeZazoBank2 back;
    if (bank_transaction(device).read(back, {}) != io_success) {
        add_error_text(is_psu_connected(device) ? read_back_problem_text : no_psu_text);
        return false;
    }
    s->bank2.merge_present_cells(back);
    return true;
}
