/*
 * Reads and writes the settings of rotary encoders whose memory layouts differ between
 * generations, told apart by five product features. A read runs the base read first and then
 * fetches the banks of the generation, filling the settings object held by the device. A write
 * runs the base write first and then hands the same settings to one of several forms, which check
 * that the cells they need are present before sending them. The operating mode kept in the
 * parameter cells steers both directions: it decides whether instances are transferred and, on the
 * older generation, which banks are written. Settings of an older record class are turned into the
 * current class when they come from a file.
 */
#include "configurator/io/control/rotary_encoder_io.h"

#include <algorithm>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/products/features.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"

// The class-name strings return in the registration and in the converter further down and have to
// stay identical there.
DALI_IMPLEMENT_SERIAL(DALIROT_DeviceSettings, "DALIROT_DeviceSettings", platform::VERSIONABLE_SCHEMA | 2)
DALI_IMPLEMENT_SERIAL(DALIDrehgeberDeviceSettings, "DALIDrehgeberDeviceSettings", platform::VERSIONABLE_SCHEMA | 2)

namespace {

using namespace rotary_encoder;

// Equal and lower versions pass; a higher one throws before any of the record's banks are read.
void check_record_version(uint32_t version, uint32_t own)
{
    if (version > own) throw platform::CUserException(platform::file_newer_version_text_id);
}

bool is_control_device(const CDALIDevice& device) { return device.device_class == device_class::dali2_control_device; }

// DALI short addresses run from 0 to 63; any other value counts as having no address.
bool addressed(const CDALIDevice& device) { return device.short_address < 64; }

// Reads a location into a copy of the settings' bank; the bank takes the
// cells only when all of them were read.
bool read_into(CDALIDevice& device, DALIROT_DeviceSettings& settings, const bank_cell_range& range)
{
    DALI2MemoryBank copy = settings.get_memory_bank(range.bank);
    if (!read_device_memory_bank_ranges(device, copy, range)) return false;
    settings.get_memory_bank(range.bank) = copy;
    return true;
}

// Control devices are written with 24-bit frames, everything else with 16-bit frames; the cell
// list is the same for both.
bool write_cells(CDALIDevice& device, base_memory_bank& image, const std::vector<bank_cell_address>& cells)
{
    const uint8_t address = get_dali_address_byte(device);
    return is_control_device(device) ? write_bank_cells_dali24(device, image, address, cells)
                                     : write_bank_cells_dali16(device, image, address, cells);
}

std::vector<bank_cell_address> cell_run(uint8_t bank, uint8_t first, uint8_t last)
{
    std::vector<bank_cell_address> cells;
    // The counter is wider than a byte, because a uint8_t would wrap from 255 to 0 and the loop
    // would never end with last = 255.
    for (unsigned c = first; c <= last; ++c) cells.push_back({bank, static_cast<uint8_t>(c)});
    return cells;
}

// Looks at the offsets only, so the caller must pass cells of the image's own bank. An empty list
// counts as present.
bool all_present(const base_memory_bank& image, const std::vector<bank_cell_address>& cells)
{
    return std::all_of(cells.begin(), cells.end(), [&](const bank_cell_address& c) { return image[c.offset].has_value(); });
}

// Bank 2 cells of the generation with feature 37: 3..9, 22 (and 23 without
// feature 39), 30..32.
std::vector<bank_cell_address> form_a_cells(const rotary_generation& g)
{
    // This gives 12 cells without feature 39 (7 + 1 + 1 + 3) and 11 with it. Reading and writing
    // share this list, so a change here affects both.
    std::vector<bank_cell_address> cells = cell_run(2, 3, 9);
    cells.push_back({2, 22});
    if (!g.f39) cells.push_back({2, 23});
    for (bank_cell_address c : cell_run(2, 30, 32)) cells.push_back(c);
    return cells;
}

// With no mode held the result is empty, and a comparison with instance_mode or another mode is
// then false.
std::optional<uint8_t> operating_mode(const BaseDALI2ControlDeviceSettings& settings)
{
    const optional_byte& mode = settings.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell];
    if (!mode.has_value()) return std::nullopt;
    return mode.value();
}

void send_device_command(CDALIDevice& device, uint8_t instruction)
{
    device.send_frame_with_retries(dali24_bit_frame(0xFB, 0xFE, instruction, true, false), 3);
}

// Power cycle notification and application controller, each only when the
// settings hold it. A frame that could not be delivered fails the write.
bool write_device_commands(CDALIDevice& device, const DALIROT_DeviceSettings& settings)
{
    const auto& cells = settings.parameters.cells;
    try {
        // Only the exact value 0xFF selects instruction 0x1F; any other held value, 0x01 included,
        // sends 0x20. The application controller below follows the same pattern with 0x16 and
        // 0x17.
        if (const optional_byte& pcn = cells[BaseDALI2ControlDeviceSettings::power_cycle_notification_cell]; pcn.has_value())
            send_device_command(device, pcn.value() == 0xFF ? 0x1F : 0x20);
        if (const optional_byte& ac = cells[BaseDALI2ControlDeviceSettings::application_controller_cell]; ac.has_value())
            send_device_command(device, ac.value() == 0xFF ? 0x16 : 0x17);
        return true;
    } catch (const DALIOperationAborted&) {
        // An abort has to reach the caller as an exception. This handler stands first so that the
        // general one below cannot turn it into an ordinary failure.
        throw;
    } catch (const std::exception& e) {
        logging::error("rotary encoder {}: device command not delivered: {}", device.short_address, e.what());
        return false;
    }
}

// The device commands go out before the cells are checked, so an incomplete bank 2 still sends the
// commands but none of its cells.
io_results_t write_form_a(CDALIDevice& device, DALIROT_DeviceSettings& settings, const rotary_generation& g)
{
    if (!write_device_commands(device, settings)) return io_command_failed;
    DALI2MemoryBank image = settings.get_memory_bank(2);  // DALIROT_SettingsBank
    const std::vector<bank_cell_address> cells = form_a_cells(g);
    if (!all_present(image, cells)) return io_command_failed;
    return write_cells(device, image, cells) ? io_success : io_command_failed;
}

// The name in bank 2 from cell 3: up to cell 31, ending before the first
// absent cell or with the first zero byte.
uint8_t name_cell_count(const base_memory_bank& bank2)
{
    // The closing zero is counted so that the device receives it too: 'A', 'B', 0 in cells 3 to 5
    // give 3. An absent cell 3 gives 0, and a name without a zero runs to the last name cell.
    uint8_t n = 0;
    for (unsigned c = name_first; c <= name_last; ++c) {
        if (!bank2[c].has_value()) break;
        ++n;
        if (bank2[c].value() == 0) break;
    }
    return n;
}

// Writes in the order commands, name, bank 3, instances, and stops at the first failure; what was
// sent before that stays in the device.
io_results_t write_form_b(CDALIDevice& device, DALIROT_DeviceSettings& settings)
{
    if (!write_device_commands(device, settings)) return io_command_failed;
    DALI2MemoryBank bank2 = settings.get_memory_bank(2);
    // Settings without a name skip this step instead of failing the write.
    if (const uint8_t n = name_cell_count(bank2); n > 0) {
        const bank_location name{2, name_first, n};
        const uint8_t address = get_dali_address_byte(device);
        const bool written = is_control_device(device) ? write_bank_location_dali24(device, bank2, address, name)
                                                       : write_bank_location_dali16(device, bank2, address, name);
        if (!written) return io_command_failed;
    }
    // Cells 3..8 and 10..15 make 12 cells. Cell 9 is left out, so its absence does not stop the
    // write.
    std::vector<bank_cell_address> bank3_cells = cell_run(3, 3, 8);
    for (bank_cell_address c : cell_run(3, 10, 15)) bank3_cells.push_back(c);
    DALI2MemoryBank bank3 = settings.get_memory_bank(3);
    if (!all_present(bank3, bank3_cells)) return io_command_failed;
    if (!write_cells(device, bank3, bank3_cells)) return io_command_failed;
    if (operating_mode(settings) == instance_mode) return DALIDrehGIO::write_instances(device, settings);
    return io_success;
}

// Serves devices with feature 34 but neither 37 nor 38, outside instance mode. Success returns the
// result of the base write, so that a partial base write is not reported as a full one.
io_results_t write_plain_form(CDALIDevice& device, DALIROT_DeviceSettings& settings, const rotary_generation& g,
                              io_results_t base_result)
{
    const uint8_t bank = g.f35 ? 3 : 2;
    DALI2MemoryBank image = settings.get_memory_bank(bank);  // DDGSettingsBank
    const std::vector<bank_cell_address> cells{{bank, 3}, {bank, 6}, {bank, 7}, {bank, 8}, {bank, 9}, {bank, 22}, {bank, 23}};
    if (!all_present(image, cells)) return io_command_failed;
    return write_cells(device, image, cells) ? base_result : io_command_failed;
}

// The mode is set and confirmed before any bank is sent, and a refusal ends the write there. Modes
// 0 and dt8_mode drop bank 3, dt6_mode drops bank 2; another mode, or none held, writes both.
io_results_t write_older_generation(CDALIDevice& device, DALIROT_DeviceSettings& settings, io_results_t base_result)
{
    bool bank2 = true, bank3 = true;
    if (const std::optional<uint8_t> mode = operating_mode(settings)) {
        if (!DALIDrehGIO::set_operating_mode_checked(device, *mode)) return io_command_failed;
        if (*mode == 0 || *mode == dt8_mode) bank3 = false;
        if (*mode == dt6_mode) bank2 = false;
    }
    for (uint8_t bank : {uint8_t{2}, uint8_t{3}}) {
        if ((bank == 2 && !bank2) || (bank == 3 && !bank3)) continue;
        const DALI2MemoryBank image = settings.get_memory_bank(bank);
        // Eleven cells from cell 3 are cells 3..13, the part of the 14 cells taken by the read
        // (0..13) that follows the first three. One absent cell stops the write before this bank
        // is touched.
        if (!image.has_values(3, 11)) return io_command_failed;
        if (!dali_utilities::DALI::write_dali24_memory_bank_cells(device, image, 3, 11, true, false))
            return io_command_failed;
    }
    return base_result;
}

}  // namespace

// ---- settings ----

DALIDrehgeberDeviceSettings::~DALIDrehgeberDeviceSettings() = default;

// Storing writes the version, then bank 2, then bank 3, and loading must follow the same order.
// Version 1 records end after bank 2, and second_mode then keeps the value it had.
void DALIDrehgeberDeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2DeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        first_mode.Serialize(ar);
        second_mode.Serialize(ar);
        return;
    }
    const uint32_t version = ar.read_u32();
    check_record_version(version, record_version);
    // The banks are loaded into locals first, so an archive error in the second one leaves both
    // members unchanged.
    DALI2MemoryBank first(2), second(3);
    first.Serialize(ar);
    if (version >= 2) second.Serialize(ar);
    first_mode = first;
    if (version >= 2) second_mode = second;
}

std::unique_ptr<BaseDeviceSettings> DALIDrehgeberDeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALIDrehgeberDeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// Copies only the part both classes share; what the control-device class adds to it starts with
// its defaults. The two mode images become banks 2 and 3.
DALIROT_DeviceSettings::DALIROT_DeviceSettings(const DALIDrehgeberDeviceSettings& old)
{
    static_cast<BaseDALI2DeviceSettings&>(*this) = old;
    banks.emplace(uint8_t{2}, old.first_mode);
    banks.emplace(uint8_t{3}, old.second_mode);
}

DALIROT_DeviceSettings::~DALIROT_DeviceSettings() = default;

void DALIROT_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    // Records below version 2 kept the instance values among the parameter cells, so they are
    // moved once the base part and the banks have been loaded.
    if (serialize_bank_list_record(ar, *this) < 2) migrate_instance_parameters();
}

std::unique_ptr<BaseDeviceSettings> DALIROT_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALIROT_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// The shared migration runs first, then the two values it does not cover. The targets are crossed:
// cell 128 goes to cell 56 of instance 2 and cell 129 to cell 55. Each source is emptied after the
// move, so a second run finds nothing and overwrites nothing.
void DALIROT_DeviceSettings::migrate_instance_parameters()
{
    migrate_flat_instance_parameters(*this);
    // The rotary encoder's own two values of instance 2.
    auto& p = parameters.cells;
    for (const auto& [from, to] : {std::pair{128u, 56u}, std::pair{129u, 55u}}) {
        if (!p[from].has_value()) continue;
        get_instance_parameters(2).cells[to] = p[from];
        p[from].reset();
    }
}

void register_rotary_encoder_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALIROT_DeviceSettings>(makers, archive, "DALIROT_DeviceSettings");
    // Only read from older files; the factory never makes it.
    archive.add(DALIDrehgeberDeviceSettings::runtime_class);
    // A loaded file's older record becomes the current class.
    settings_converters().add("DALIDrehgeberDeviceSettings", "DALIROT_DeviceSettings",
                              [](const CDALIDevice&, const BaseDeviceSettings& old, int) {
                                  const auto* older = dynamic_cast<const DALIDrehgeberDeviceSettings*>(&old);
                                  // An object of another class gives a null pointer instead of a
                                  // conversion.
                                  return older ? std::unique_ptr<BaseDeviceSettings>(
                                                     std::make_unique<DALIROT_DeviceSettings>(*older))
                                               : nullptr;
                              });
}

// ---- the generation's parts ----

rotary_generation rotary_generation::of(const CDALIDevice& device)
{
    // Feature 34 separates the newer devices from the older generation; the other flags matter
    // only together with it.
    rotary_generation g;
    g.f34 = device_supports_feature(device, 34);
    g.f35 = device_supports_feature(device, 35);
    g.f37 = device_supports_feature(device, 37);
    g.f38 = device_supports_feature(device, 38);
    g.f39 = device_supports_feature(device, 39);
    return g;
}

// Returns a reference to one static value, so a caller can change the wait for all later mode
// changes in the process. It starts at 100 ms.
std::chrono::milliseconds& rotary_mode_settle_time()
{
    static std::chrono::milliseconds wait{100};
    return wait;
}

// Tests the features in the same order as read_rotary_banks, so the count belongs to the path the
// read will take. Settings may be null; the fixed counts are used then.
int rotary_read_step_count(const CDALIDevice& device, const DALIROT_DeviceSettings* settings, rotary_generation g)
{
    const auto size_cell = [&](uint8_t bank) -> std::optional<uint8_t> {
        if (!settings || !settings->has_memory_bank(bank)) return std::nullopt;
        // Cell 0 of a DALI memory bank holds the offset of its last accessible cell, which makes
        // it a measure of the bank's size.
        const optional_byte& c = settings->find_bank(bank)[0];
        if (!c.has_value()) return std::nullopt;
        return c.value();
    };
    int steps = 0;
    if (g.f34 && g.f35) {
        const auto c = size_cell(3);
        // The fallback of 44 is what a cell 0 of 33 would give (11 + 33).
        steps = c ? 11 + *c : 44;
    } else if (g.f34 && g.f37) {
        steps = 28;
    } else if (g.f34) {
        const auto c = size_cell(2);
        steps = c ? 11 + *c : 44;
    } else {
        const auto c2 = size_cell(2);
        const auto c3 = size_cell(3);
        // Both fallbacks match a cell 0 of 13: 12 + 13 = 25 for bank 2 and 3 + 13 = 16 for bank 3,
        // together 41 steps.
        steps = (c2 ? 12 + *c2 : 25) + (c3 ? 3 + *c3 : 16);
    }
    return device.ident_read ? steps : steps + unread_identification_steps;
}

// A device without a short address is turned away before anything is sent. The read-required mark
// is cleared only once the banks a path depends on have arrived, so a failed read is asked for
// again.
io_results_t read_rotary_banks(CDALIDevice& device, DALIROT_DeviceSettings& settings, rotary_generation g)
{
    if (!addressed(device)) return io_not_supported;
    DALI2MemoryBank& bank0 = settings.get_memory_bank(0);
    if (g.f34 && g.f35) {
        // The article whose capabilities are forced to 3 is not in the
        // catalogue; the capabilities stay as the device answered them.
        if (!bank0.has_values(165, 3)) read_device_memory_bank_ranges(device, bank0, {0, 165, 3});
        if (!read_into(device, settings, {3, 0, 16})) return io_not_supported;
        if (g.f38) {
            DALI2MemoryBank& bank2 = settings.get_memory_bank(2);
            // The length of the name is not known beforehand, so it is read cell by cell up to the
            // first zero: a name of two characters takes three reads. A cell that cannot be read
            // ends the name but does not fail the read, and the cells before it are kept.
            for (unsigned c = name_first; c <= name_last; ++c) {
                const bank_cell_address cell[] = {{2, static_cast<uint8_t>(c)}};
                DALI2MemoryBank one = bank2;
                if (!read_device_bank_cell_list(device, one, cell)) break;
                bank2 = one;  // with cell 0, which the first read adds
                if (one[c].value_or(0) == 0) break;
            }
        }
        // The mode is taken from the settings, so it has to be there before this call; without one
        // the instances are skipped.
        if (operating_mode(settings) == instance_mode) read_all_instances(device);
    } else if (g.f34 && g.f37) {
        DALI2MemoryBank image(2);  // DALIROT_SettingsBank
        const std::vector<bank_cell_address> cells = form_a_cells(g);
        if (!read_device_bank_cell_list(device, image, cells)) return io_not_supported;
        DALI2MemoryBank& bank2 = settings.get_memory_bank(2);
        // Only cells that were read are copied, so cells of bank 2 outside the list, such as
        // 10..21, keep their values.
        for (size_t c = 0; c < image.cells.size(); ++c)
            if (image.cells[c].has_value()) bank2.cells[c] = image.cells[c];
    } else if (g.f34) {
        if (!read_into(device, settings, {2, 0, 0})) return io_not_supported;
    } else {
        if (!bank0.has_values(165, 2)) read_device_memory_bank_ranges(device, bank0, {0, 165, 2});
        if (!read_into(device, settings, {2, 0, 14})) return io_not_supported;
        // Bank 2 is required, bank 3 is not. If bank 3 fails it keeps its earlier content, the
        // result is partial, and the settings still no longer ask for a read.
        if (!read_into(device, settings, {3, 0, 14})) {
            settings.clear_read_required();
            return io_partial;
        }
    }
    settings.clear_read_required();
    return io_success;
}

io_results_t write_rotary_banks(CDALIDevice& device, DALIROT_DeviceSettings& settings, rotary_generation g,
                                io_results_t base_result)
{
    // The own-address frames of a device without a short address would
    // reach every control device of the bus.
    if (!addressed(device) && !device.is_offline()) return io_command_failed;
    // Feature 37 is tested before 38. Form B handles instance mode itself after its banks, while a
    // device with neither feature gets only its instances written in that mode. The result of the
    // base write is passed on only by the plain form and the older generation.
    if (g.f34) {
        if (g.f37) return write_form_a(device, settings, g);
        if (g.f38) return write_form_b(device, settings);
        if (operating_mode(settings) == instance_mode) return DALIDrehGIO::write_instances(device, settings);
        return write_plain_form(device, settings, g, base_result);
    }
    return write_older_generation(device, settings, base_result);
}

// ---- the I/O class ----

io_results_t DALIDrehGIO::read_device(CDALIDevice& device)
{
    // A missing device ends the read here. After any other result the banks are still read, and a
    // partial base read makes a complete bank read partial.
    const io_results_t base = BaseDALI2DeviceIO::read_device(device);
    if (base == io_device_missing) return io_device_missing;
    // Fetched after the base read, so an object installed by it is the one used. The shared
    // pointer keeps the settings alive even if the device is given others meanwhile.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* settings = dynamic_cast<DALIROT_DeviceSettings*>(keep.get());
    if (!settings) return io_wrong_settings;
    const io_results_t banks = read_rotary_banks(device, *settings, rotary_generation::of(device));
    if (banks != io_success) return banks;
    return base == io_partial ? io_partial : io_success;
}

int DALIDrehGIO::get_read_step_count(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    return rotary_read_step_count(device, dynamic_cast<const DALIROT_DeviceSettings*>(keep.get()),
                                  rotary_generation::of(device));
}

io_results_t DALIDrehGIO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const io_results_t base = BaseDALI2DeviceIO::write_device(device, settings);
    auto* rotary = dynamic_cast<DALIROT_DeviceSettings*>(&settings);
    if (!rotary) return io_wrong_settings;
    return write_rotary_banks(device, *rotary, rotary_generation::of(device), base);
}

// Sets the mode and returns true only when the device confirms it, or when nothing can be sent and
// the mode is just stored.
bool DALIDrehGIO::set_operating_mode_checked(CDALIDevice& device, uint8_t mode)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* settings = dynamic_cast<BaseDALI2ControlDeviceSettings*>(keep.get());
    // Stores into the device's own settings, which need not be the object being written; if they
    // are not control-device settings nothing is stored.
    const auto store = [&](uint8_t value) {
        if (settings) settings->parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] = value;
    };
    // Offline, or with sending blocked for the whole program: the mode is
    // kept for the next write.
    if (!device.can_send()) {
        store(mode);
        return true;
    }
    if (!addressed(device)) return false;
    try {
        // SET OPERATING MODE takes its value from DTR0, so this frame has to come directly before
        // the command.
        device.send_frame_with_retries(dali24_bit_frame(0xC1, 0x30, mode, false, false), 3);  // DTR0 := mode
        send_device_command(device, 0x18);                                                     // SET OPERATING MODE
        // The device needs time to change over; a query sent at once could still return the old
        // mode.
        std::this_thread::sleep_for(rotary_mode_settle_time());
        uint8_t answer = 0;
        if (!dali_utilities::DALI::query_operating_mode(device, answer)) return false;
        // A device asked for dt8_mode may answer 0, which is accepted. The answer is what gets
        // stored, so the settings then hold 0, and write_older_generation treats both values
        // alike.
        if (answer != mode && !(mode == dt8_mode && answer == 0)) return false;
        store(answer);
        return true;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception& e) {
        logging::error("rotary encoder {}: operating mode {:02X} not set: {}", device.short_address, mode, e.what());
        return false;
    }
}

// Goes through the instances in ascending order and returns the first failure, leaving the earlier
// ones written. With no instances it succeeds without sending anything.
io_results_t DALIDrehGIO::write_instances(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    if (!s) return io_wrong_settings;
    // The cap keeps the index within the supported instances even if the settings report more.
    const unsigned count = std::min<unsigned>(s->get_instance_count(), max_instances);
    for (uint8_t i = 0; i < count; ++i) {
        // An instance never read has nothing to send.
        if (!s->has_instance(i)) continue;
        const io_results_t r = write_instance_parameters(device, i, *s);
        if (r != io_success) return r;
    }
    return io_success;
}
