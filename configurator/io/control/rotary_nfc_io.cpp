/*
 * Reads and writes the reset and button cells of two rotary control devices and stores their reset
 * behaviour. Each I/O class takes the step list of its base and appends its own named steps, which
 * are given the device id and the settings class they work on. Reads fill memory bank images in
 * the device's settings; writes take the cells from the page settings, and the alternative write
 * kind sends fewer reset cells. The store command and the reset bank read at the end work outside
 * the step lists, straight on a device.
 */
#include "configurator/io/control/rotary_nfc_io.h"

#include <algorithm>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/io/control/control_family.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/frames.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

namespace {

using namespace rotary_nfc;

using Nvt = DALI2_ROT_NFC_Nvt_DeviceSettings;
using Btn = DALIROTNFCBtn_DeviceSettings;

// Bank 4 cells the rotary unit writes back: the whole list with feature 40,
// else its first ten (04..0F without 08 and 09; the scene masks 10..13 are
// the feature's). Cell 15 is the level of a fast right turn while off, which
// the command page offers whenever the cell was read and sets (0xFE) together
// with bits 6-7 of cell 11: left out, a device whose cell 15 holds another
// level would take the switched-on option with its old level, and the
// user's setting would never reach it. A cell the device does not let be
// written is ignored by it (IEC 62386-103), and a cell never read is not sent.
constexpr uint8_t nvt_button_write_cells[] = {4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// Counts a prefix of the list above, so the order of that list matters: its first ten entries end
// with cell 15, and a cell inserted before it would push 15 out of the short write.
constexpr size_t nvt_button_write_cells_without_feature = 10;

io_results_t read_location(CDALIDevice& device, DALI2MemoryBank& image, uint8_t first, uint8_t count)
{
    return read_device_memory_bank_ranges(device, image, {image.bank_number(), first, count}) ? io_success
                                                                                              : io_not_supported;
}

bool is_write(const io_actions& kind) { return kind == io_write || kind == io_write_alternative; }
bool is_read(const io_actions& kind) { return kind == io_read || kind == io_read_variant; }

// The page settings' operating mode, when the page holds one.
std::optional<uint8_t> page_operating_mode(const CDALIDevice& device)
{
    // dynamic_cast of a null pointer gives null, so a device without page settings ends in the
    // same empty result as one whose page is of another class.
    const auto* page = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(device.settings_backup.get());
    if (!page) return std::nullopt;
    const optional_byte& mode = page->parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell];
    if (!mode.has_value()) return std::nullopt;
    return mode.value();
}

// Cell 169 of bank 0 when it holds a value, else 5. Read and write both size their cell list by
// it, so they cover the same cells as long as the two settings objects agree on that cell.
uint8_t button_count(BaseDALI2ControlDeviceSettings& settings)
{
    return settings.get_memory_bank(0)[button_count_cell].value_or(default_buttons);
}

// The frames of the store command, each with three attempts.
void send24(CDALIDevice& device, uint8_t b1, uint8_t b2, uint8_t b3, bool twice = false)
{
    // The fourth argument asks for the frame to be sent twice, which DALI demands of configuration
    // commands such as ENABLE WRITE MEMORY; the other frames go out once.
    device.send_frame_with_retries(dali24_bit_frame(b1, b2, b3, twice, false), 3);
}

}  // namespace

std::chrono::milliseconds& rot_nfc_store_pause()
{
    static std::chrono::milliseconds pause{1100};
    return pause;
}

// ---- rotary unit with NFC ----

io_results_t read_rot_nfc_device_specific(CDALIDevice& device, Nvt& settings)
{
    DALI2MemoryBank& bank0 = settings.get_memory_bank(0);
    // Cells 165..169 already complete, with cell 0 present, save the bus read. One empty cell
    // among them makes the whole range be read again.
    if (bank0[0].has_value() && bank0.has_values(165, 5)) return io_success;
    return read_location(device, bank0, 165, 5);
}

io_results_t read_rot_nfc_reset_settings(CDALIDevice& device, Nvt& settings)
{
    return read_location(device, settings.get_memory_bank(reset_bank), 22, 7);
}

io_results_t read_rot_nfc_button_settings(CDALIDevice& device, Nvt& settings)
{
    return read_location(device, settings.get_memory_bank(button_bank), 3, 17);
}

io_results_t write_rot_nfc_reset_settings(CDALIDevice& device, Nvt& page, bool full_write)
{
    // A write of the alternative kind leaves cell 24 alone.
    std::vector<bank_cell_address> cells;
    if (full_write) cells.push_back({reset_bank, 24});
    cells.push_back({reset_bank, 28});
    return write_bank_cells_dali24(device, page.get_memory_bank(reset_bank), get_dali_address_byte(device), cells)
               ? io_success
               : io_command_failed;
}

io_results_t write_rot_nfc_button_settings(CDALIDevice& device, Nvt& page)
{
    const size_t n = device_supports_feature(&device, all_button_cells_feature) ? std::size(nvt_button_write_cells)
                                                                                : nvt_button_write_cells_without_feature;
    std::vector<bank_cell_address> cells;
    for (size_t i = 0; i < n; ++i) cells.push_back({button_bank, nvt_button_write_cells[i]});
    return write_bank_cells_dali24(device, page.get_memory_bank(button_bank), get_dali_address_byte(device), cells)
               ? io_success
               : io_command_failed;
}

bool dali2_rot_nfc_n_io::supports_io_action(io_actions kind)
{
    // The range test relies on the order of the io_actions enumerators: kinds outside
    // io_read..io_write_alternative are refused before the base is asked.
    return kind >= io_read && kind <= io_write_alternative && BaseDALI2_TavrishControlDeviceIO::supports_io_action(kind);
}

std::vector<io_action> dali2_rot_nfc_n_io::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> steps = BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(kind, device);
    const uint32_t id = device.id;
    if (is_read(kind)) {
        steps.push_back(control_read_step<Nvt>("Reading device specific settings", id, read_rot_nfc_device_specific));
        steps.push_back(control_read_step<Nvt>("Reading reset settings", id, read_rot_nfc_reset_settings));
        steps.push_back(control_read_step<Nvt>("Reading button settings", id, read_rot_nfc_button_settings));
    } else if (is_write(kind)) {
        const bool full = kind == io_write;
        steps.push_back(control_write_step<Nvt>("Writing DALI Reset settings", id, [full](CDALIDevice& d, Nvt& s) {
            return write_rot_nfc_reset_settings(d, s, full);
        }));
        // The mode is looked up while the list is built, not when the step runs. With no known
        // mode, or with 0xA4, the list gets no button step and the button cells of the page are
        // not sent.
        const std::optional<uint8_t> mode = page_operating_mode(device);
        if (mode && *mode != buttons_off_mode)
            steps.push_back(control_write_step<Nvt>("Writing button settings", id, write_rot_nfc_button_settings));
    }
    return steps;
}

// ---- rotary NFC push button ----

std::vector<bank_cell_address> rot_btn_button_cells(unsigned buttons)
{
    // Button 8 would end past cell 254.
    buttons = std::min(buttons, 8u);
    std::vector<bank_cell_address> cells;
    // Button b starts at cell 3 + 32 * b: button 0 takes 3..19, button 1 takes 35..51 and button 7
    // takes 227..243, which still fits the uint8_t offset.
    for (unsigned b = 0; b < buttons; ++b)
        for (unsigned c = 0; c < button_cells; ++c)
            cells.push_back({button_bank, static_cast<uint8_t>(3 + button_stride * b + c)});
    return cells;
}

io_results_t read_rot_btn_reset_settings(CDALIDevice& device, Btn& settings)
{
    const bank_cell_address cells[] = {{reset_bank, 3}, {reset_bank, 22}, {reset_bank, 23}, {reset_bank, 24}};
    return read_device_bank_cell_list(device, settings.get_memory_bank(reset_bank), cells) ? io_success
                                                                                          : io_not_supported;
}

io_results_t read_rot_btn_buttons(CDALIDevice& device, Btn& settings)
{
    DALI2MemoryBank& bank0 = settings.get_memory_bank(0);
    // The button count decides which cells are read next, so it is fetched first when the settings
    // lack it.
    if (!bank0[button_count_cell].has_value()) {
        const bank_cell_address count[] = {{0, button_count_cell}};
        if (!read_device_bank_cell_list(device, bank0, count)) return io_not_supported;
    }
    const std::vector<bank_cell_address> cells = rot_btn_button_cells(button_count(settings));
    // Read into a scratch image, so that a failed read leaves the button cells in the settings as
    // they were. Afterwards only cells with a value are copied, and the others keep their former
    // content.
    DALI2MemoryBank image(button_bank);
    if (!read_device_bank_cell_list(device, image, cells)) return io_not_supported;
    DALI2MemoryBank& target = settings.get_memory_bank(button_bank);
    for (size_t c = 0; c < image.cells.size(); ++c)
        if (image.cells[c].has_value()) target.cells[c] = image.cells[c];
    return io_success;
}

io_results_t write_rot_btn_reset_settings(CDALIDevice& device, Btn& page, bool full_write)
{
    // A page without bank 3 is an error here, while write_rot_btn_buttons takes a missing bank 4
    // as nothing to send and succeeds.
    if (!page.has_memory_bank(reset_bank)) return io_wrong_settings;
    std::vector<bank_cell_address> cells{{reset_bank, 3}};
    if (full_write) cells.push_back({reset_bank, 24});
    return write_bank_cells_dali24(device, page.get_memory_bank(reset_bank), get_dali_address_byte(device), cells)
               ? io_success
               : io_command_failed;
}

io_results_t write_rot_btn_buttons(CDALIDevice& device, Btn& page)
{
    if (!page.has_memory_bank(button_bank)) return io_success;
    const std::vector<bank_cell_address> cells = rot_btn_button_cells(button_count(page));
    return write_bank_cells_dali24(device, page.get_memory_bank(button_bank), get_dali_address_byte(device), cells)
               ? io_success
               : io_command_failed;
}

bool DALI_ROT_NFC_Btn_IO::supports_io_action(io_actions kind)
{
    return kind >= io_read && kind <= io_write_alternative && BaseDALI2_TavrishControlDeviceIO::supports_io_action(kind);
}

std::vector<io_action> DALI_ROT_NFC_Btn_IO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> steps = BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(kind, device);
    const uint32_t id = device.id;
    if (is_read(kind)) {
        steps.push_back(control_read_step<Btn>("Reading reset settings", id, read_rot_btn_reset_settings));
        steps.push_back(control_read_step<Btn>("Reading buttons settings", id, read_rot_btn_buttons));
    } else if (is_write(kind)) {
        const bool full = kind == io_write;
        steps.push_back(control_write_step<Btn>("Writing DALI Reset settings", id, [full](CDALIDevice& d, Btn& s) {
            return write_rot_btn_reset_settings(d, s, full);
        }));
        steps.push_back(control_write_step<Btn>("Writing buttons settings", id, write_rot_btn_buttons));
    }
    return steps;
}

// ---- reset behaviour ----

bool rot_nfc_store_reset_behaviour(CDALIDevice& device)
{
    if (device.device_class != device_class::dali2_control_device || device.short_address >= 64) return false;
    bool unlocked = false;
    // The failure may have left DTR0 at another cell, so both registers are loaded again before
    // the lock value goes to cell 2. Errors end inside the lambda, so the caller sees the first
    // failure and not one of the relock.
    const auto relock = [&] {
        // Best effort: the bank must not stay open after a failed store.
        try {
            send24(device, 0xC7, store_bank, 0x02);
            send24(device, 0xC1, 0x20, 0xFF);
        } catch (const DALIOperationAborted&) {
        } catch (const std::exception&) {
        }
    };
    try {
        send24(device, 0xC7, store_bank, 0x02);        // DTR1:DTR0 := 5:2
        send24(device, 0xFB, 0xFE, 0x15, true);        // ENABLE WRITE MEMORY
        // Set before the unlock frame, not after it: a frame reported as failed may still have
        // reached the device, and the bank must then be locked too.
        unlocked = true;
        send24(device, 0xC1, 0x20, 0x55);              // WRITE MEMORY LOCATION: unlock
        // A memory write moves DTR0 on by one, so after the unlock of cell 2 it points at cell 3
        // and has to be set back to 1.
        send24(device, 0xC1, 0x30, 0x01);              // DTR0 := 1
        send24(device, 0xC1, 0x20, 0x01);              // cell 1 := 1, the store command
        std::this_thread::sleep_for(rot_nfc_store_pause());
        send24(device, 0xC1, 0x30, 0x02);              // DTR0 := 2
        send24(device, 0xC1, 0x20, 0xFF);              // lock again
        return true;
    } catch (const DALIOperationAborted&) {
        // The relock comes before the rethrow. An abort stays an abort for the caller, while any
        // other standard exception is logged and becomes false.
        if (unlocked) relock();
        throw;
    } catch (const std::exception& e) {
        logging::error("storing the reset behaviour of device {}: {}", device.short_address, e.what());
        if (unlocked) relock();
        return false;
    }
}

bool read_rotary_reset_bank(CDALIDevice& device)
{
    if (device.device_class != device_class::dali2_control_device || device.short_address >= 64) return false;
    // The copy of the shared pointer keeps the settings object alive while the frames run, even if
    // the device is given another one meanwhile.
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    if (auto* s = dynamic_cast<Nvt*>(keep.get())) return read_rot_nfc_reset_settings(device, *s) == io_success;
    if (auto* s = dynamic_cast<Btn*>(keep.get())) return read_rot_btn_reset_settings(device, *s) == io_success;
    return false;
}
