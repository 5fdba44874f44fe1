/*
 * Reads and writes a soft-start device through its memory banks: a zero-terminated list in bank 2
 * and cells of bank 3, after the general DALI-2 part. Reading collects what answers into the
 * settings the device already holds and reports a partial result when some part failed. Writing
 * takes its values from the settings passed in and, after the base part, stops at the first step
 * that fails. The write's step count looks for the end of the list much as the write itself does.
 */
#include "configurator/io/control/softstart_io.h"

#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/gear_bank_transfer.h"

namespace {

// Gives 0x08 and three runs of five, 0x10..0x14, 0x16..0x1A and 0x1C..0x20, 16 cells in all; 0x15
// and 0x1B between the runs are left out.
const std::vector<bank_cell_address>& config_cells()
{
    static const std::vector<bank_cell_address> cells = [] {
        std::vector<bank_cell_address> out{{softstart::config_bank, 0x08}};
        for (uint8_t first : {0x10, 0x16, 0x1C})
            for (uint8_t c = first; c <= first + 4; ++c) out.push_back({softstart::config_bank, c});
        return out;
    }();
    return cells;
}

}  // namespace

unsigned softstart_list_length(const base_memory_bank& bank2)
{
    unsigned n = 0;
    for (unsigned c = softstart::first_list_cell; c <= softstart::last_list_cell; ++c) {
        // A cell without a value ends the list uncounted, while the 0 itself counts because it has
        // to be sent: 5, 9, 0 gives 3, but 5, 9 and then a cell without a value gives 2.
        if (!bank2[c].has_value()) break;
        ++n;
        if (bank2[c].value() == 0) break;
    }
    return n;
}

int DALI_Softstart_IO::get_read_specific_step_count(CDALIDevice& device) { return device.ident_read ? 47 : 90; }

int DALI_Softstart_IO::get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings&)
{
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* s = dynamic_cast<DALISoftstart_DeviceSettings*>(keep.get());
    if (!s || !s->has_memory_bank(softstart::list_bank)) return s ? 43 : 7;
    const DALI2MemoryBank& bank2 = s->get_memory_bank(softstart::list_bank);
    for (unsigned c = softstart::first_list_cell; c <= softstart::last_list_cell; ++c) {
        // Both early ends come to 43 plus softstart_list_length: with the 0 in cell 05, three
        // cells are sent and 5 + 41 = 46.
        if (!bank2[c].has_value()) return static_cast<int>(c + 40);
        if (bank2[c].value() == 0) return static_cast<int>(c + 41);
    }
    return 75;
}

io_results_t DALI_Softstart_IO::read_device_specific(CDALIDevice& device)
{
    // The qualified call is needed: this class's own read_device leads back here, so a virtual
    // call would recurse without end.
    const io_results_t base = BaseDALI2DeviceIO::read_device(device);
    if (base == io_device_missing) return io_device_missing;
    bool something = base == io_success || base == io_partial;
    bool missing = base != io_success;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* s = dynamic_cast<DALISoftstart_DeviceSettings*>(keep.get());
    // General settings are not replaced here, on the worker: pages hold
    // plain pointers to them. The page makes soft-start settings from them
    // when it opens (adopt_softstart_settings).
    if (!s) return io_wrong_settings;
    if (device.short_address >= 64) return something ? io_partial : io_device_missing;

    // The list, cell by cell, up to its terminator.
    DALI2MemoryBank& bank2 = s->get_memory_bank(softstart::list_bank);
    bank_cell_reader reader{unknown_dtr_position, &bank2};
    for (unsigned c = softstart::first_list_cell; c <= softstart::last_list_cell; ++c) {
        if (!reader.read_range(device, {softstart::list_bank, static_cast<uint8_t>(c), 1})) {
            missing = true;
            break;
        }
        something = true;
        if (bank2[c].value_or(1) == 0) break;
    }
    if (read_device_memory_bank_ranges(device, s->get_memory_bank(softstart::config_bank),
                                       {softstart::config_bank, 0, 0}))
        something = true;
    else
        missing = true;
    if (!something) return io_device_missing;
    s->validity.reset(0);
    return missing ? io_partial : io_success;
}

io_results_t DALI_Softstart_IO::write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings)
{
    // A failure of the base part does not stop the later steps; its result is returned only once
    // they have all succeeded.
    const io_results_t result = BaseDALI2DeviceIO::write_device(device, settings);
    auto* s = dynamic_cast<DALISoftstart_DeviceSettings*>(&settings);
    if (!s || !dynamic_cast<DALISoftstart_DeviceSettings*>(device.settings.get())) return io_wrong_settings;
    if (device.short_address >= 64) return io_not_supported;
    if (GenericDALI2_ControlDeviceIO::write_application_control(device, *s) != io_success) return io_command_failed;
    const uint8_t address = get_dali_address_byte(device);

    DALI2MemoryBank& bank2 = s->get_memory_bank(softstart::list_bank);
    const unsigned n = softstart_list_length(bank2);
    std::vector<bank_cell_address> list;
    for (unsigned i = 0; i < n; ++i) list.push_back({softstart::list_bank, static_cast<uint8_t>(softstart::first_list_cell + i)});
    if (!write_bank_cells_dali24(device, bank2, address, list)) return io_command_failed;
    if (!write_bank_cells_dali24(device, s->get_memory_bank(softstart::config_bank), address, config_cells()))
        return io_command_failed;
    return result;
}
