// Reading and writing the DALI-2 sequencer's banks.

#include "configurator/io/control/sequencer_io.h"

#include <algorithm>

#include "configurator/adapters/adapter_services.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/control_family.h"

namespace {

namespace sb = sequencer_bank;

// Cells of bank 3 read (from cell 0) and written (from cell 3).
uint8_t general_read_count(const CDALIDevice& device)
{
    // The longer image is tested first: a device with feature 129 gets 18 cells (0..17) even if it
    // also has 128, one with 128 alone gets 17 (0..16), another one 13 (0..12).
    if (device_supports_feature(&device, 129)) return 18;
    if (device_supports_feature(&device, 128)) return 17;
    return 13;
}

constexpr uint8_t record_size = 5;

// Records a sequence bank holds: (cell 0 - 7) / 5 in 8-bit arithmetic, 20
// when cell 0 was not read.
unsigned record_capacity(const base_memory_bank& image)
{
    if (!image[0]) return 20;
    return static_cast<uint8_t>(image[0].value() - 7) / record_size;
}

bool ends_list(const base_memory_bank& image, unsigned first)
{
    // An absent or half-read record does not end the list; all five cells must be there before bit
    // 7 counts.
    return image.has_values(first, record_size) && (image[first].value() & 0x80) != 0;
}

}  // namespace

int sequence_data_length(uint8_t type)
{
    switch (type) {
    case 3: return 33;  // dynamic scene
    case 5: return -1;  // user-defined DALI commands
    default: return -2;
    }
}

io_results_t read_sequencer_general_settings(CDALIDevice& device, DALI2Sequencer_DeviceSettings& settings)
{
    // The read works on a copy, so a failure leaves the settings untouched, and cells past the
    // range read keep their earlier values.
    DALI2MemoryBank image = settings.get_memory_bank(sb::general);
    bank_cell_reader reader{unknown_dtr_position, &image};
    if (!reader.read_range(device, {sb::general, 0, general_read_count(device)})) return io_not_supported;
    settings.get_memory_bank(sb::general) = image;
    return io_success;
}

io_results_t read_sequencer_sequences(CDALIDevice& device, DALI2Sequencer_DeviceSettings& settings)
{
    for (uint8_t n = sb::first_sequence; n <= sb::last_sequence; ++n) {
        // A bank read only in part never reaches the settings.
        DALI2MemoryBank image(n);
        // The three header cells are read first because the type decides how much data follows.
        // The status tells which bank and offset the device was left at, and the reader below
        // starts from that position.
        const bank_cell_address head[] = {{n, 0}, {n, sb::destination}, {n, sb::type}};
        const bank_read_status status = read_device_bank_cell_list_status(device, image, head);
        if (!status.ok) return io_not_supported;
        bank_cell_reader reader{{status.bank, status.offset}, &image};
        // A bank without a type, or with a type other than 3 and 5, is stored with just its header
        // cells; the image replaces the earlier bank whole.
        if (image[sb::type]) {
            const uint8_t type = image[sb::type].value();
            const int length = sequence_data_length(type);
            if (length >= 0) {
                const auto count = static_cast<uint8_t>(std::min(length, 247));
                if (!reader.read_range(device, {n, sb::data, count})) return io_not_supported;
            } else if (type == 5) {
                const unsigned capacity = record_capacity(image);
                for (unsigned i = 0; i < capacity; ++i) {
                    bool ended = false;
                    // Earlier records are looked at again before each read, so nothing past the
                    // end record is requested. If record 0 has bit 7 set, i = 1 finds it and the
                    // loop stops after one record.
                    for (unsigned k = 0; k < i && !ended; ++k) ended = ends_list(image, sb::data + record_size * k);
                    if (ended) break;
                    const unsigned first = sb::data + record_size * i;
                    // A record that would run past the last cell is cut to the cells that exist,
                    // so the range stays inside the bank.
                    const auto size = static_cast<uint8_t>(first + record_size - 1 > last_memory_bank_cell
                                                               ? memory_bank_cells - first
                                                               : record_size);
                    if (!reader.read_range(device, {n, static_cast<uint8_t>(first), size})) return io_not_supported;
                }
            }
        }
        // Each bank is stored as soon as it is complete: when bank 6 fails, banks 4 and 5 already
        // hold the new values.
        settings.get_memory_bank(n) = image;
    }
    return io_success;
}

io_results_t write_sequencer_general_settings(CDALIDevice& device, DALI2Sequencer_DeviceSettings& settings)
{
    if (!settings.has_memory_bank(sb::general)) return io_wrong_settings;
    // Writing starts at cell 3, so the three cells before it come off the count: 13 gives 10 cells
    // (3..12), 17 gives 14 (3..16) and 18 gives 15 (3..17).
    const uint8_t count = general_read_count(device) - 3;
    return write_bank_location_dali24(device, settings.get_memory_bank(sb::general), get_dali_address_byte(device),
                                      {sb::general, 3, count})
               ? io_success
               : io_command_failed;
}

io_results_t write_sequencer_sequences(CDALIDevice& device, DALI2Sequencer_DeviceSettings& settings)
{
    for (uint8_t n = sb::first_sequence; n <= sb::last_sequence; ++n) {
        // An absent bank is left as it is in the device and does not count as a failure.
        if (!settings.has_memory_bank(n)) continue;
        if (!dali_utilities::DALI::write_dali24_memory_bank_image(device, settings.get_memory_bank(n), true, false))
            return io_command_failed;
    }
    return io_success;
}

std::vector<io_action> DALI2_Sequencer_IO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> steps = BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(kind, device);
    using S = DALI2Sequencer_DeviceSettings;
    const uint32_t id = device.id;
    if (kind == io_read || kind == io_read_variant) {
        steps.push_back(control_read_step<S>("Reading general settings", id, read_sequencer_general_settings));
        steps.push_back(control_read_step<S>("Reading sequences", id, read_sequencer_sequences));
    } else if (kind == io_write || kind == io_write_alternative) {
        steps.push_back(control_write_step<S>("Writing general settings", id, write_sequencer_general_settings));
        steps.push_back(control_write_step<S>("Writing sequences", id, write_sequencer_sequences));
    }
    return steps;
}
