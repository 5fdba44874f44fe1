/*
 * Reads and writes a DALI-2 socket's settings: the common DALI-2 values, cells of memory bank 1,
 * fades, levels and scenes. A read first makes sure the device holds settings of the socket class,
 * runs the base read, fills in bank 1 cells, then queries the actual level, the status and the
 * stored levels and folds the outcomes into one result. A write sends groups, fades and levels in
 * that order and stops at the first failure. The step counts are worked out apart from the
 * transfers, so both must be changed together.
 */
#include "configurator/io/gear/zera_socket_io.h"

#include <algorithm>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/device_commands.h"
#include "configurator/io/gear/dali2_gear_steps.h"
#include "configurator/io/gear/dali2_level_cells.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/class0_gear_settings.h"

using settings_t = ZeraDaliSocket_DeviceSettings;
namespace cells = dali2_level_cells;

namespace {

constexpr uint8_t luminaire_bank = 1;
// Identification known: part count and index, PCB, assembly, identification number, GTIN.
constexpr uint32_t identification_flags = device_valid::part_count | device_valid::part_index | device_valid::pcb |
                                          device_valid::assembly | device_valid::ident | device_valid::gtin;

}  // namespace

// The object belongs to device.settings, so a caller that goes on to use the bus copies that
// shared pointer after this call; a copy taken before could hold a replaced object.
settings_t* zera_dali_socket_io::get_or_create_socket_settings(CDALIDevice& device)
{
    return gear_family::family_settings_of<settings_t>(device);
}

int zera_dali_socket_io::get_extended_read_step_count(CDALIDevice& device)
{
    int n = device.is_valid(identification_flags) ? 0 : 27;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const settings_t*>(keep.get());
    if (!s || !s->bank1->has_values(9, 8)) n += 10;
    return n;
}

int zera_dali_socket_io::get_write_step_count(CDALIDevice&, BaseDeviceSettings& settings)
{
    const auto* s = dynamic_cast<const settings_t*>(&settings);
    if (!s) return 0;
    // Six steps are counted in any case; with both levels and a complete scene set the total is 6
    // + 1 + 1 + 16 = 24.
    int n = 6;
    if (s->has_parameters(cells::power_on, 1)) n += 1;
    if (s->has_parameters(cells::system_failure, 1)) n += 1;
    if (s->has_parameters(cells::scenes, 16)) n += 16;
    return n;
}

io_results_t zera_dali_socket_io::read_device_extended(CDALIDevice& device)
{
    // The settings first: the DALI-2 part of the read needs DALI-2 settings.
    settings_t* s = get_or_create_socket_settings(device);
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const io_results_t base = BaseDALI2DeviceIO::read_device(device);
    const base_memory_bank& bank1 = *s->bank1;
    // Cells 3..8 and 9..16 are tested apart. With neither group present 3..17 is asked for, with
    // only the first 9..17, with only the second 3..9; with both, start and stop are 9 and no
    // transfer is opened.
    const uint8_t start = bank1.has_values(3, 6) ? 9 : 3;
    uint8_t stop = bank1.has_values(9, 8) ? 9 : 17;
    io_results_t luminaire = io_success;
    if (start < stop) {
        bank_transaction transaction(device);
        // Reading into a copy leaves the settings' cells as they were when a later transfer fails.
        base_memory_bank image = bank1;
        bool ok = transaction.addressable();
        // A location above the bank's last one gives no answer and leaves the
        // device's pointer where it was, which would fail the whole read:
        // the range ends at the last location the bank names.
        if (ok && !image.cells[0].has_value())
            ok = !is_io_failure(transaction.read(image, {{luminaire_bank, 0, 1}}));
        // A bank that ends at cell 8 with start 9 leaves nothing more to read, which still counts
        // as success.
        if (ok && image.cells[0].has_value()) stop = std::min(stop, image.cells[0].value());
        if (ok && start <= stop)
            ok = !is_io_failure(
                transaction.read(image, {{luminaire_bank, start, static_cast<uint8_t>(stop - start + 1)}}));
        if (ok) s->bank1->merge_present_cells(image);
        luminaire = ok ? io_success : io_not_supported;
    }
    return combine_io_results({base, luminaire});
}

io_results_t zera_dali_socket_io::read_device(CDALIDevice& device)
{
    bool read_something = false, partial = false;
    const io_results_t first = read_device_extended(device);
    if (first == io_device_missing || first == io_wrong_settings) return io_device_missing;
    if (is_io_success(first)) read_something = true;
    if (first == io_partial || first == io_not_supported) partial = true;

    settings_t* s = get_or_create_socket_settings(device);
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    dali2_gear_steps::query_gear_actual_level(device, *s);
    dali2_gear_steps::query_gear_status(device, *s);
    const io_results_t levels = cells::read_levels(device, *s);
    if (is_io_success(levels)) read_something = true;
    if (levels != io_success) partial = true;
    if (!read_something) return io_device_missing;
    s->validity.reset(0);
    return partial ? io_partial : io_success;
}

io_results_t zera_dali_socket_io::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<settings_t*>(&settings);
    if (!s) return io_wrong_settings;
    auto* held = dynamic_cast<settings_t*>(device.settings.get());
    // When the caller passes the device's own settings, there is no separate earlier state to hand
    // on.
    if (held == s) held = nullptr;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    uint32_t mask = 0;
    if ((device.groups_changed || device.full_write_pending) && s->get_groups(mask)) {
        if (!io_bus::write_device_groups(device, mask, true)) return io_command_failed;
        // Cleared only once the groups went out, so a failed send leaves them due at the next
        // write.
        device.groups_changed = false;
    }
    if (cells::write_fades(device, *s, held) != io_success) return io_command_failed;
    return cells::write_levels(device, *s, held);
}

bool zera_dali_socket_io::needs_read(CDALIDevice& device)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const settings_t*>(keep.get());
    // Missing bank 1 cells do not ask for a read here; only levels and scenes do.
    return !s || !s->has_parameters(cells::power_on, 2) || !s->has_parameters(cells::scenes, 16);
}
