// Reading and writing the ZR multi-controllers' inputs, macro data and
// bank 8.

#include "configurator/io/control/zr_io.h"

#include <algorithm>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/control_family.h"
#include "configurator/io/control/operating_mode_io.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/products/device_queries.h"

namespace {

// The input banks follow one another from first_input, so input i lives in bank 4 + i and
// fourth_input, 7, is input index 3.
constexpr uint8_t macro_bank = 3, first_input = 4, model_bank = 8, fourth_input = 7;
constexpr uint8_t record_size = 5;

uint8_t input_count(const CDALIDevice& device)
{
    // The cap of 246 keeps the highest bank number at 4 + 245 = 249, so the narrowing casts of
    // first_input + i cannot wrap. A negative count becomes 0.
    return static_cast<uint8_t>(std::clamp(get_device_input_count(device), 0, 250 - first_input));
}

bool read_whole(CDALIDevice& device, base_memory_bank& image)
{
    return read_device_memory_bank_ranges(device, image, {image.bank_number(), 0, 0});
}

// The macro's 5-cell records from cell f up to the bank's last accessible
// cell, ending early at the record whose first byte has bit 7 set.
bool read_macro_records(CDALIDevice& device, bank_cell_reader& reader, unsigned f)
{
    base_memory_bank& image = *reader.image;
    // Cell 0 holds the number of the last accessible cell and bounds the loop below. It is fetched
    // only while the image lacks it, so several chains in one pass share one read.
    if (!image[0] && !reader.read_range(device, {macro_bank, 0, 1})) return false;
    // Only whole records count: with last cell 254 and f = 3 it is (254 - 3 + 1) / 5 = 50. With
    // last cell 10 and f = 20 the signed arithmetic gives -1 and the loop does not run, which is
    // why both operands are cast to int.
    const int count = (static_cast<int>(image[0].value_or(0)) - static_cast<int>(f) + 1) / record_size;
    // A start beyond the bank's end has nothing to read.
    for (int k = 0; k < count; ++k) {
        const unsigned d = f + record_size * k;
        // By the count above a record ends at or before the cell named by cell 0, so the shorter
        // size applies only when cell 0 names a cell past last_memory_bank_cell.
        const auto size = static_cast<uint8_t>(d + record_size - 1 > last_memory_bank_cell ? memory_bank_cells - d
                                                                                             : record_size);
        if (!reader.read_range(device, {macro_bank, static_cast<uint8_t>(d), size})) return false;
        if ((image[d].value_or(0) & 0x80) != 0) return true;
    }
    return true;
}

// The event's data: true when something was read, nullopt on a failure.
std::optional<bool> read_event_data(CDALIDevice& device, bank_cell_reader& reader, const base_memory_bank& input,
                                    uint8_t kind_cell, uint8_t index_cell)
{
    // The length decides the path: positive reads a fixed block, -1 follows a record chain, and 0
    // or -2 (unknown kind) reads nothing and is no failure.
    const int length = get_zr_macro_length(input[kind_cell].value_or(0));
    // The index counts from macro cell 3, so index 0 means cell 3. Index 255 gives 258, past the
    // bank, hence the unsigned type and the range check before the narrowing cast.
    const unsigned f = input[index_cell].value_or(0) + 3u;
    if (length >= 1) {
        if (f > last_memory_bank_cell) return false;
        const auto size = static_cast<uint8_t>(std::min<unsigned>(length, memory_bank_cells - f));
        if (!reader.read_range(device, {macro_bank, static_cast<uint8_t>(f), size})) return std::nullopt;
        return true;
    }
    // A chain's length is known only while it is read. It counts as read even when no whole record
    // fits behind f.
    if (length == -1) {
        if (!read_macro_records(device, reader, f)) return std::nullopt;
        return true;
    }
    return false;
}

// Two single cells from single_first are followed directly by entries of four cells; last_entry is
// the first cell of the last entry, not its end.
struct pairing_layout {
    uint8_t single_first;
    uint8_t first_entry;
    uint8_t last_entry;
};
pairing_layout pairing_of(const CDALIDevice& device)
{
    // Both layouts hold 60 entries: (242 - 6) / 4 + 1 and (241 - 5) / 4 + 1. Type 487 has
    // everything one cell later, its last entry covering cells 242..245.
    return device.type == 487 ? pairing_layout{4, 6, 242} : pairing_layout{3, 5, 241};
}
bool pairing_complete(const CDALIDevice& device, const base_memory_bank& bank8)
{
    return device.type == 487 ? bank8.has_values(6, 1) && bank8.has_values(245, 1) : bank8.has_values(245, 4);
}

bool write_image(CDALIDevice& device, const base_memory_bank& image)
{
    // Writes answered and compared.
    return dali_utilities::DALI::write_dali24_memory_bank_image(device, image, true, true);
}

bool has_any_value(const base_memory_bank& image)
{
    // Looks at cells 3..254 only. An image that holds nothing but header cells, such as cell 0
    // fetched for a chain, therefore counts as empty and is not written.
    return !image.get_location_cells({image.bank_number(), 3, 252}).empty();
}

}  // namespace

std::span<const zr_macro_kind> zr_macro_kinds()
{
    // Go Home, sequential scene recall, dynamic scene, save the actual level
    // as a scene, user DALI commands, DT8 cooler and warmer, send RGB- and
    // RGB+, delayed off.
    static constexpr zr_macro_kind kinds[] = {{1, 1, 979},   {2, 3, 980},  {3, 26, 981},  {4, 27, 1116}, {5, 25, 1002},
                                              {6, 10, 987},  {7, 11, 988}, {0, 29, 1198}, {0, 30, 1199}, {10, 28, 1149}};
    // The table has static storage, so the returned span stays valid after the call.
    return kinds;
}

int zr_macro_length_of_row(int row)
{
    constexpr int variable = -1;
    static constexpr int lengths[30] = {2, 0, 3, 9, 1, 2, 1, variable, 1, 0, 0, variable, 33, 3, 2,
                                        2, 3, 3, 3, 3, 2, 4, 0, 0, variable, 33, 1, 2, 0, 0};
    // Rows count from 1: kind 3 has row 26, which is lengths[25] = 33, and kind 5 has row 25,
    // which is the variable chain, -1.
    return row >= 1 && row <= 30 ? lengths[row - 1] : 0;
}

int get_zr_macro_length(uint8_t kind)
{
    // The first match wins. For kind 0 this makes no difference, as its rows 29 and 30 both give
    // length 0.
    for (const zr_macro_kind& k : zr_macro_kinds())
        if (k.kind == kind) return zr_macro_length_of_row(k.length_row);
    return -2;
}

std::function<bool(const CDALIDevice&)>& zr_orientation_light_service()
{
    // One slot for the whole program, handed out by reference so that it can be filled from
    // outside. It starts empty, so a caller must test it before calling it.
    static std::function<bool(const CDALIDevice&)> service;
    return service;
}

io_results_t read_zr_inputs(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    const uint8_t n = input_count(device);
    // The first bank that cannot be read ends the step; the banks read before it keep their new
    // cells. A device without inputs succeeds at once.
    for (uint8_t i = 0; i < n; ++i)
        if (!read_whole(device, settings.get_memory_bank(static_cast<uint8_t>(first_input + i)))) return io_not_supported;
    return io_success;
}

io_results_t read_zr_macros(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    // Needs the input banks of read_zr_inputs: their modes, flags, kinds and indexes decide which
    // macro cells are fetched, so this step has to run after that one.
    const uint8_t n = input_count(device);
    if (n == 0) return io_nothing_to_report;
    bank_cell_reader reader{unknown_dtr_position, &settings.get_memory_bank(macro_bank)};
    bool read = false;
    for (uint8_t i = 0; i < n; ++i) {
        const D2_ZRNFC_InputBank input = settings.get_memory_bank(static_cast<uint8_t>(first_input + i));
        // An absent mode cell counts as 0, so an input whose bank was not read asks for no macro
        // data.
        const uint8_t mode = input[13].value_or(0);
        const auto flag = [&](uint8_t cell) { return (input[cell].value_or(0) & 0x20) != 0; };
        // Event 1 takes its flags from cell 10, its kind from cell 7 and its index from cell 16.
        // Bit 5 must be set: flags 0x20 lead to a read, 0x40 or 0xC7 do not.
        if (mode != 0 && flag(10)) {
            const auto r = read_event_data(device, reader, input, 7, 16);
            if (!r) return io_not_supported;
            read = read || *r;
        }
        // Event 2 uses cells 11, 8 and 17 and is skipped in mode 1, where only event 1 exists. Its
        // data may lie far from those of event 1, so each is read as a range of its own.
        if (mode != 0 && mode != 1 && flag(11)) {
            const auto r = read_event_data(device, reader, input, 8, 17);
            if (!r) return io_not_supported;
            read = read || *r;
        }
    }
    return read ? io_success : io_nothing_to_report;
}

io_results_t read_zr_bank8(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    return read_whole(device, settings.get_memory_bank(model_bank)) ? io_success : io_not_supported;
}

io_results_t read_zr_orientation_light(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    return read_device_memory_bank_ranges_clipped(device, settings.get_memory_bank(model_bank), {model_bank, 3, 0})
               ? io_success
               : io_not_supported;
}

io_results_t read_zr_pairing(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    DALI2MemoryBank& bank8 = settings.get_memory_bank(model_bank);
    const pairing_layout l = pairing_of(device);
    // Judged before the reads below put new cells into the same image.
    const bool complete = pairing_complete(device, bank8);
    bank_cell_reader reader{unknown_dtr_position, &bank8};
    // The two cells in front of the entries: 4 and 5 on type 487, 3 and 4 on the others.
    if (!reader.read_range(device, {model_bank, l.single_first, 1}) ||
        !reader.read_range(device, {model_bank, static_cast<uint8_t>(l.single_first + 1), 1}))
        return io_not_supported;
    for (unsigned e = l.first_entry; e <= l.last_entry; e += 4) {
        const bank_location entry{model_bank, static_cast<uint8_t>(e), 4};
        if (!reader.read_range(device, entry)) return io_not_supported;
        // A zero entry ends the read early only if the image was complete beforehand; the entries
        // after it then keep the values already held. Otherwise the loop goes through all 60
        // entries.
        if (complete && bank8.get_u32_le(entry, 0) == 0) return io_success;
    }
    return io_success;
}

io_results_t write_zr_operating_mode(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    return send_settings_operating_mode(device, settings) ? io_success : io_wrong_settings;
}

io_results_t write_zr_inputs(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    const uint8_t n = input_count(device);
    for (uint8_t i = 0; i < n; ++i) {
        const auto bank = static_cast<uint8_t>(first_input + i);
        DALI2MemoryBank& image = settings.get_memory_bank(bank);
        if (bank == fourth_input) {
            // The fourth input's mode carries whether another input is in mode 1.
            const uint8_t mode = image[19].value_or(0) & 0x0F;
            // Bits 0..3 are kept, bit 5 is set anew and the other bits are cleared: 0x03 becomes
            // 0x23 when another input is in mode 1. The change is made in the settings' own bank,
            // so it stays there even if the write fails.
            image[19] = static_cast<uint8_t>(mode | (settings.uses_input4_as_alt_key() ? 0x20 : 0));
        }
        if (!write_image(device, image)) return io_command_failed;
    }
    return io_success;
}

io_results_t write_zr_macros(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    // Having no macro data is a success, not an error: the step is always listed, also for devices
    // whose inputs use no macro.
    if (!settings.has_memory_bank(macro_bank) || !has_any_value(settings.get_memory_bank(macro_bank))) return io_success;
    return write_image(device, settings.get_memory_bank(macro_bank)) ? io_success : io_command_failed;
}

io_results_t write_zr_enocean(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    // The cells are removed from a copy, so the settings still hold the status values last read.
    DALI2MemoryBank copy = settings.get_memory_bank(model_bank);
    // The receiver channels' status cells belong to the device.
    for (uint8_t c : {8, 14, 20, 26}) copy[c].reset();
    // Tested after the removal, so a bank that held only status cells is not sent.
    if (!has_any_value(copy)) return io_success;
    return write_image(device, copy) ? io_success : io_command_failed;
}

io_results_t write_zr_orientation_light(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    const bank_cell_address cell[] = {{model_bank, 3}};
    return write_bank_cells_dali24(device, settings.get_memory_bank(model_bank), get_dali_address_byte(device), cell)
               ? io_success
               : io_command_failed;
}

io_results_t write_zr_pairing(CDALIDevice& device, DALIZR_NFCDeviceSettings& settings)
{
    // The write works on a copy; if it fails, the settings' bank stays as it was.
    DALI2MemoryBank working = settings.get_memory_bank(model_bank);
    const pairing_layout l = pairing_of(device);
    std::vector<bank_cell_address> cells;
    for (unsigned e = l.first_entry; e <= l.last_entry; e += 4) {
        const bank_location entry{model_bank, static_cast<uint8_t>(e), 4};
        // Entries that are not held in full or are zero are left out, so their cells on the device
        // are not touched.
        if (!working.has_values(e, 4) || working.get_u32_le(entry, 0) == 0) continue;
        for (unsigned c = e; c < e + 4; ++c) cells.push_back({model_bank, static_cast<uint8_t>(c)});
    }
    if (!write_bank_cells_dali24(device, working, get_dali_address_byte(device), cells)) return io_command_failed;
    settings.get_memory_bank(model_bank) = working;  // with the lock byte the write confirmed
    return io_success;
}

std::vector<io_action> DALI2_ZR_IO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    // The steps of the base class come first, and for kinds other than read and write they are the
    // whole list.
    std::vector<io_action> steps = BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(kind, device);
    using S = DALIZR_NFCDeviceSettings;
    const uint32_t id = device.id;
    const bool enocean = device.type == 435, pairing = device.type == 478 || device.type == 487;
    const auto& light_service = zr_orientation_light_service();
    // The slot is tested before it is called, since calling an empty std::function throws.
    const bool light = device.type == 456 && light_service && light_service(device);
    if (kind == io_read || kind == io_read_variant) {
        // Inputs go before macros, because the macro step finds its cells through the input banks.
        steps.push_back(control_read_step<S>("Reading inputs settings", id, read_zr_inputs));
        steps.push_back(control_read_step<S>("Reading macro settings", id, read_zr_macros));
        if (enocean) steps.push_back(control_read_step<S>("Reading EnOcean settings", id, read_zr_bank8));
        if (light) steps.push_back(control_read_step<S>("Reading Orientation Light settings", id, read_zr_orientation_light));
        if (pairing) steps.push_back(control_read_step<S>("Reading Pairing settings", id, read_zr_pairing));
    } else if (kind == io_write || kind == io_write_alternative) {
        // Gives no value when the settings are of another class or do not hold the operating mode
        // cell.
        const auto mode_of = [](const std::shared_ptr<BaseDeviceSettings>& s) -> std::optional<uint8_t> {
            const auto* c = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(s.get());
            constexpr unsigned cell = BaseDALI2ControlDeviceSettings::operating_mode_cell;
            if (!c || !c->has_parameters(cell, 1)) return std::nullopt;
            return c->get_parameter(cell);
        };
        const auto now = mode_of(device.settings), wanted = mode_of(device.settings_backup);
        // The step is added only when both modes are known and differ, and it stands before the
        // bank writes.
        if (now && wanted && *now != *wanted)
            steps.push_back(control_write_step<S>("Writing Operating Mode", id, write_zr_operating_mode));
        steps.push_back(control_write_step<S>("Writing inputs settings", id, write_zr_inputs));
        steps.push_back(control_write_step<S>("Writing macro settings", id, write_zr_macros));
        if (enocean) steps.push_back(control_write_step<S>("Writing EnOcean settings", id, write_zr_enocean));
        if (light)
            steps.push_back(control_write_step<S>("Writing Orientation Light settings", id, write_zr_orientation_light));
        if (pairing) steps.push_back(control_write_step<S>("Writing Pairing settings", id, write_zr_pairing));
    }
    return steps;
}
