/*
 * Reads and writes two wireless group devices with one shared body; the two classes differ only in
 * the kind record they pass to the base class. A read takes the DALI-2 part first, then the text
 * and the block, and a failure in the text does not stop the block. A write stops at the first
 * failure after the DALI-2 part. The step counts follow the same cell rules as the transfers, so a
 * change to one needs the same change in the other.
 */
#include "configurator/io/control/zephal_group_io.h"

#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/gear_bank_transfer.h"

namespace {

using namespace zephal_group;

// Gives each kind a plain function that fits its is_settings pointer. Classes derived from T pass
// the test too.
template <class T>
bool is_of(const BaseDeviceSettings& s)
{
    return dynamic_cast<const T*>(&s) != nullptr;
}

// The numbers are the last block cell, the read steps and the extra write steps for the block.
// zephal_group_io keeps a reference to the record, so both must live as long as the program.
const zephal_group_kind transmitter{is_of<ZephalBT5_Grp_Trm_DeviceSettings>, 4, 27, 10};
const zephal_group_kind receiver{is_of<ZephalBT5_Grp_Rcv_DeviceSettings>, 5, 28, 11};

}  // namespace

Zephal_BT5_Group_Tr_IO::Zephal_BT5_Group_Tr_IO() : zephal_group_io(transmitter) {}
Zephal_BT5_Group_Rcv_IO::Zephal_BT5_Group_Rcv_IO() : zephal_group_io(receiver) {}

unsigned zephal_group_text_length(const base_memory_bank& bank2)
{
    for (unsigned c = first_text_cell; c <= last_read_text_cell; ++c) {
        // The cell without a value is not counted, a terminator is: a 0 in cell 5 gives 3, an
        // empty cell 5 gives 2, an empty cell 3 gives 0.
        if (!bank2[c].has_value()) return c - first_text_cell;
        if (bank2[c].value() == 0) return c - first_text_cell + 1;
    }
    return 32;
}

io_results_t zephal_group_io::read_device_specific(CDALIDevice& device)
{
    // Results outside this list go on to the text and block, and the base result is still combined
    // into the final one.
    const io_results_t base = BaseDALI2DeviceIO::read_device(device);
    switch (base) {
    case io_failed:
    case io_device_missing:
    case io_wrong_settings:
    case io_command_failed:
    case io_error:
    case io_nothing_done: return base;
    default: break;
    }
    // Holds the settings object for the whole read, so that s stays valid even if device.settings
    // is replaced meanwhile.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(keep.get());
    if (!s || !kind_.is_settings(*s)) return io_wrong_settings;
    if (device.short_address >= 64) return io_not_supported;

    // The text cell by cell, up to its terminator.
    io_results_t text = io_success;
    DALI2MemoryBank& bank2 = s->get_memory_bank(text_bank);
    bank_cell_reader reader{unknown_dtr_position, &bank2};
    for (unsigned c = first_text_cell; c <= last_read_text_cell; ++c) {
        if (!reader.read_range(device, {text_bank, static_cast<uint8_t>(c), 1})) {
            text = io_not_supported;
            break;
        }
        // A cell still without a value counts as 1 here, so only a real 0 ends the text.
        if (bank2[c].value_or(1) == 0) break;
    }
    const io_results_t block =
        read_device_memory_bank_ranges(device, s->get_memory_bank(block_bank), {block_bank, 0, 0}) ? io_success
                                                                                                     : io_not_supported;
    return combine_io_results({base, text, block});
}

io_results_t zephal_group_io::write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings)
{
    BaseDALI2DeviceIO::write_device(device, settings);
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    if (!s || !kind_.is_settings(*s)) return io_wrong_settings;
    if (device.short_address >= 64) return io_not_supported;
    if (GenericDALI2_ControlDeviceIO::write_application_control(device, *s) != io_success) return io_command_failed;
    const uint8_t address = get_dali_address_byte(device);

    DALI2MemoryBank& bank2 = s->get_memory_bank(text_bank);
    std::vector<bank_cell_address> text;
    for (unsigned i = 0, n = zephal_group_text_length(bank2); i < n; ++i)
        text.push_back({text_bank, static_cast<uint8_t>(first_text_cell + i)});
    if (!write_bank_cells_dali24(device, bank2, address, text)) return io_command_failed;

    if (!s->has_memory_bank(block_bank)) return io_success;
    DALI2MemoryBank& bank3 = s->get_memory_bank(block_bank);
    // Two cells on the transmitter (3..4), three on the receiver (3..5).
    const unsigned block_size = kind_.last_block_cell - first_block_cell + 1;
    if (!bank3.has_values(first_block_cell, block_size)) return io_success;
    std::vector<bank_cell_address> block;
    for (unsigned c = first_block_cell; c <= kind_.last_block_cell; ++c) block.push_back({block_bank, static_cast<uint8_t>(c)});
    return write_bank_cells_dali24(device, bank3, address, block) ? io_success : io_command_failed;
}

int zephal_group_io::get_write_specific_step_count(CDALIDevice&, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    if (!s || !kind_.is_settings(*s)) return -1;
    // Every branch comes to 15 plus the number of text cells sent: 15 + 32 = 47 without an end, c
    // + 12 for an empty cell c (c - 3 cells sent), c + 13 for a 0 in cell c, and 15 without a text
    // bank.
    int count = 47;
    if (s->has_memory_bank(text_bank)) {
        const DALI2MemoryBank& bank2 = s->get_memory_bank(text_bank);
        for (unsigned c = first_text_cell; c <= last_read_text_cell; ++c) {
            if (!bank2[c].has_value()) {
                count = static_cast<int>(c) + 12;
                break;
            }
            if (bank2[c].value() == 0) {
                count = static_cast<int>(c) + 13;
                break;
            }
        }
    } else {
        count = first_text_cell + 12;
    }
    if (s->has_memory_bank(block_bank) &&
        s->get_memory_bank(block_bank).has_values(first_block_cell, kind_.last_block_cell - first_block_cell + 1))
        count += kind_.block_write_steps;
    return count;
}
