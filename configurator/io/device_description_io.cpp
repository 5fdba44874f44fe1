// Device description I/O of the maker's DALI-2 control devices.

#include "configurator/io/device_description_io.h"

#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear_bank_transfer.h"

// Adds the description text of memory bank 2 to the step list, the read, the write and the
// read-needed test of the generic control device I/O. These four ask
// is_tavrish_dali2_control_device first, which relies on a function installed through the
// reference returned here; until one is installed they do the generic work only. Step functions
// and whole transfers alike open the settings' bank through a memory_bank_edit and hand its image
// to read_text or write_text. The generic part goes first, and in a whole write its failure keeps
// the text from being sent.
std::function<bool(const CDALIDevice&)>& tavrish_control_device_service()
{
    static std::function<bool(const CDALIDevice&)> service;
    return service;
}

bool is_tavrish_dali2_control_device(const CDALIDevice& device)
{
    if (device.device_class != device_class::dali2_control_device) return false;
    const auto& service = tavrish_control_device_service();
    // An empty std::function would throw when called, so with no service installed the answer is
    // false for every device.
    return service && service(device);
}

// Steps one cell ahead, up to and with end.cell, and throws beyond it: with the end at 31, cell 30
// gives 31 and cell 31 throws. Only the cell of end is compared, not its bank.
bank_location advance_bank_location(const bank_location& current, const bank_location& end)
{
    if (current.cell >= last_memory_bank_cell || current.cell + 1 > end.cell)
        throw std::out_of_range("Iterator out of range");
    return {current.bank, static_cast<uint8_t>(current.cell + 1), 1};
}

namespace {

// Without create, a missing bank gives null, so a write does not plant an empty bank in the
// settings. The lambda holds the settings by reference; they must outlive the edit.
memory_bank_edit<D2_DescriptionBank>::bank_source bank2_of(BaseDALI2ControlDeviceSettings& s)
{
    return [&s](bool create) -> base_memory_bank* {
        if (!create && !s.has_memory_bank(D2_DescriptionBank::bank)) return nullptr;
        return &s.get_memory_bank(D2_DescriptionBank::bank);
    };
}

// Reads the text cells until the terminator: 1, or 6 when a cell read failed.
io_results_t read_text(CDALIDevice& device, base_memory_bank& image)
{
    const bank_location end{D2_DescriptionBank::bank, D2_DescriptionBank::last_text_cell, 1};
    bank_location at{D2_DescriptionBank::bank, D2_DescriptionBank::first_text_cell, 1};
    // One cell a pass, so that nothing after the terminator is asked for: a text of two characters
    // reads cells 3, 4 and 5 and stops at the 0 in cell 5.
    for (;;) {
        if (read_device_memory_bank_ranges_status(device, image, at).ok == 0) return io_not_supported;
        if (image[at.cell].has_value() && image[at.cell].value() == 0) return io_success;
        // A text that fills the cells to the end has no terminator and is a success too. The test
        // must come before the step, which would throw here.
        if (at.cell == end.cell) return io_success;
        at = advance_bank_location(at, end);
    }
}

// The text cells to write: present cells from cell 3 on, up to and with a
// present 0, never past an absent cell or cell 31.
uint8_t text_cells_to_write(const base_memory_bank& image)
{
    // Cells 3..5 holding 'H', 'i' and 0 give 3; an absent cell 3 gives 0, and write_text then
    // sends nothing.
    uint8_t count = 0;
    for (unsigned c = D2_DescriptionBank::first_text_cell; c <= D2_DescriptionBank::last_text_cell; ++c) {
        if (!image[c].has_value()) break;
        ++count;
        if (image[c].value() == 0) break;
    }
    return count;
}

io_results_t write_text(CDALIDevice& device, const base_memory_bank& image)
{
    const uint8_t count = text_cells_to_write(image);
    if (count == 0) return io_success;
    bank_transaction t(device);
    bank_write_options options;
    options.unlock = true;
    const io_results_t r =
        t.write_cells(image, {{D2_DescriptionBank::bank, D2_DescriptionBank::first_text_cell, count}}, options);
    // Folds every failure into the one code that write_device tests for to stop.
    return r == io_success ? io_success : io_command_failed;
}

}  // namespace

io_results_t BaseDALI2_TavrishControlDeviceIO::read_device_description(CDALIDevice& device,
                                                                       BaseDALI2DeviceSettings& settings)
{
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    if (!s) return io_wrong_settings;
    memory_bank_edit<D2_DescriptionBank> edit(bank2_of(*s));
    D2_DescriptionBank* image = edit.get_edit_bank(true);
    if (!image) return io_wrong_settings;
    // The edit merges into the settings' bank 2 when it ends, also after a
    // failed cell: the cells read so far stay.
    return read_text(device, *image);
}

io_results_t BaseDALI2_TavrishControlDeviceIO::write_device_description(CDALIDevice& device,
                                                                        BaseDALI2DeviceSettings& settings)
{
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
    if (!s) return io_wrong_settings;
    memory_bank_edit<D2_DescriptionBank> edit(bank2_of(*s));
    const D2_DescriptionBank* image = edit.get_edit_bank(false);
    // A description never read nor set has nothing to send, as in the whole
    // write: the device keeps its text.
    if (!image) return io_not_applicable;
    return write_text(device, *image);
}

std::vector<io_action> BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(const io_actions& kind,
                                                                             CDALIDevice& device)
{
    std::vector<io_action> list = GenericDALI2_ControlDeviceIO::get_io_action_vector(kind, device);
    if (!is_tavrish_dali2_control_device(device)) return list;
    // The steps keep the id and not the reference, because the device may be gone by the time one
    // runs; the trampoline then reports that.
    const uint32_t id = device.id;
    if (kind == io_read || kind == io_read_variant)
        list.emplace_back("Reading device description",
                          [id] { return call_with_dali2_control_device_settings(id, read_device_description); });
    else if (kind == io_write || kind == io_write_alternative)
        list.emplace_back("Writing device description", [id] {
            return call_with_dali2_control_device_write_settings(id, write_device_description);
        });
    return list;
}

io_results_t BaseDALI2_TavrishControlDeviceIO::read_device(CDALIDevice& device)
{
    const io_results_t r1 = GenericDALI2_ControlDeviceIO::read_device(device);
    io_results_t r2 = io_not_applicable;
    if (is_tavrish_dali2_control_device(device)) {
        // Taken after the generic read, so it is the settings object which that read left behind.
        // The copy keeps it alive through the bus reads and until the edit has merged, even if the
        // device gets other settings meanwhile.
        const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
        if (auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(keep.get())) {
            memory_bank_edit<D2_DescriptionBank> edit(bank2_of(*s));
            if (D2_DescriptionBank* image = edit.get_edit_bank(true)) r2 = read_text(device, *image);
        }
    }
    return combine_io_results({r1, r2});
}

io_results_t BaseDALI2_TavrishControlDeviceIO::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const io_results_t r1 = GenericDALI2_ControlDeviceIO::write_device(device, settings);
    if (is_io_failure(r1)) return r1;
    io_results_t r2 = io_not_applicable;
    if (is_tavrish_dali2_control_device(device)) {
        if (auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings)) {
            memory_bank_edit<D2_DescriptionBank> edit(bank2_of(*s));
            if (const D2_DescriptionBank* image = edit.get_edit_bank(false)) {
                r2 = write_text(device, *image);
                if (r2 == io_command_failed) return io_command_failed;
            }
        }
    }
    return combine_io_results({r1, r2});
}

bool BaseDALI2_TavrishControlDeviceIO::needs_read(CDALIDevice& device)
{
    if (GenericDALI2_ControlDeviceIO::needs_read(device)) return true;
    if (!is_tavrish_dali2_control_device(device)) return false;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    const auto* s = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(keep.get());
    if (!s || !s->has_memory_bank(D2_DescriptionBank::bank)) return true;
    DALIDataArray<memory_bank_cells> bank2;
    if (!s->get_memory_bank_copy(D2_DescriptionBank::bank, bank2)) return true;
    // One present cell is enough: a read that broke off after cell 3 does not ask for another,
    // while a bank with all cells absent does.
    for (size_t c = 0; c < memory_bank_cells; ++c)
        if (bank2.cells[c].has_value()) return false;
    return true;
}
