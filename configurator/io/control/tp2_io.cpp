// Reading and writing the TP2 touch panel's buttons, macro data and LED
// control cells.

#include "configurator/io/control/tp2_io.h"

#include <algorithm>

#include "configurator/adapters/adapter_services.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/control_family.h"
#include "configurator/io/control/operating_mode_io.h"
#include "configurator/io/control/tp2_layout_pictures.h"
#include "configurator/io/dali2_device_io.h"
#include "configurator/io/gear_bank_transfer.h"
#include "platform/logging/logger.h"

namespace {

namespace tb = tp2_bank;
constexpr uint8_t record_size = 5;

// The button model and the command table are the settings class's: a
// button exists while cells 3 and 4 hold a value other than 0xFF; the
// function in cell 17 decides which of CmdX and CmdY it uses, and a
// command's flags bit 5 whether its extra bytes lie in the macro bank.
bool button_configured(const base_memory_bank& b) { return tp2_button_exists(b); }

constexpr uint8_t command_cell(int event) { return event == 1 ? DTP2_ButtonBank::command_x_cell : DTP2_ButtonBank::command_y_cell; }
constexpr uint8_t offset_cell(int event)
{
    return event == 1 ? DTP2_ButtonBank::command_x_offset_cell : DTP2_ButtonBank::command_y_offset_cell;
}

bool feature(const CDALIDevice& device, int f) { return device_supports_feature(&device, f); }

// The macro cells of one event: {first, count}; count -1 for a record list,
// 0 for a command without extra bytes (or a byte that is no special command).
std::pair<unsigned, int> event_data(const base_memory_bank& button, int event)
{
    const int length = tp2_command_data_length(button[command_cell(event)].value_or(0));
    return {button[offset_cell(event)].value_or(0) + DTP2_MacroDataBank::first_data_cell, length < -1 ? 0 : length};
}

// Present macro cells an event's action uses (the step count of a write).
int present_action_bytes(const base_memory_bank& macro, const base_memory_bank& button, int event)
{
    auto [first, length] = event_data(button, event);
    int n = 0;
    if (length >= 0) {
        for (unsigned c = first; c < first + length && c <= last_memory_bank_cell; ++c) n += macro[c] ? 1 : 0;
        return n;
    }
    for (unsigned f = first; f + record_size - 1 <= last_memory_bank_cell; f += record_size) {
        for (unsigned c = f; c < f + record_size; ++c) n += macro[c] ? 1 : 0;
        if ((macro[f].value_or(0) & 0x80) != 0) break;
    }
    return n;
}

// A record list from cell f on: records below 250, up to the one whose first
// byte has bit 7 set.
bool read_macro_records(CDALIDevice& device, bank_cell_reader& reader, unsigned f)
{
    for (; f < 250; f += record_size) {
        if (!reader.read_range(device, {tb::macro, static_cast<uint8_t>(f), record_size})) return false;
        if (((*reader.image)[f].value_or(0) & 0x80) != 0) return true;
    }
    return true;
}

bool write_cells(CDALIDevice& device, base_memory_bank& image, const std::vector<bank_cell_address>& cells)
{
    return write_bank_cells_dali24(device, image, get_dali_address_byte(device), cells);
}

std::vector<bank_cell_address> present_cells(const base_memory_bank& image, const bank_location& at)
{
    std::vector<bank_cell_address> out;
    for (const bank_location& c : image.get_location_cells(at)) out.push_back({c.bank, c.cell});
    return out;
}

}  // namespace

uint8_t tp2_last_button_bank(const CDALIDevice& device)
{
    return feature(device, 105) ? tb::extra_button : tb::last_plain_button;
}

bool tp2_event_uses_macro_data(const base_memory_bank& button, int event)
{
    const DTP2_ButtonBank view(button);
    return event == 1 ? view.has_command_x_data() : view.has_command_y_data();
}

std::function<bool(const CDALIDevice&)>& tp2_imported_settings_service()
{
    static std::function<bool(const CDALIDevice&)> service;
    return service;
}

DALITP2_DeviceSettings* get_or_create_tp2_settings(CDALIDevice& device)
{
    if (auto* mine = dynamic_cast<DALITP2_DeviceSettings*>(device.settings.get())) return mine;
    auto fresh = std::make_shared<DALITP2_DeviceSettings>();
    if (const auto* dali2 = dynamic_cast<const BaseDALI2DeviceSettings*>(device.settings.get()))
        static_cast<BaseDALI2DeviceSettings&>(*fresh) = *dali2;
    device.settings = fresh;
    return fresh.get();
}

io_results_t read_tp2_buttons(CDALIDevice& device, DALITP2_DeviceSettings& settings)
{
    const uint8_t last = tp2_last_button_bank(device);
    for (uint8_t b = tb::first_button; b <= last; ++b) {
        DALI2MemoryBank copy = settings.has_memory_bank(b) ? settings.find_bank(b) : DALI2MemoryBank(b);
        bank_cell_reader reader{unknown_dtr_position, &copy};
        if (!reader.read_range(device, {b, 3, 2})) return io_not_supported;
        if (button_configured(copy) || b == tb::extra_button) {
            if (!reader.read_range(device, {b, 5, 30})) return io_not_supported;
        } else if (b == tb::first_button) {
            if (!reader.read_range(device, {b, 23, 1})) return io_not_supported;
        }
        // A bank the device does not have answers nothing: no empty bank is
        // made for it, so that nothing is later stored into it or written.
        if (!settings.has_memory_bank(b) && copy.get_location_cells({b, 0, 255}).empty()) continue;
        settings.get_memory_bank(b) = copy;
    }
    if (!feature(device, 104)) return io_success;
    return read_device_memory_bank_ranges(device, settings.get_memory_bank(tb::led_control), {tb::led_control, 0, 0})
               ? io_success
               : io_not_supported;
}

io_results_t read_tp2_macro_data(CDALIDevice& device, DALITP2_DeviceSettings& settings)
{
    const uint8_t last = tp2_last_button_bank(device);
    bank_cell_reader reader{unknown_dtr_position, &settings.get_memory_bank(tb::macro)};
    for (uint8_t b = tb::first_button; b <= last; ++b) {
        if (!settings.has_memory_bank(b)) continue;
        const DALI2MemoryBank button = settings.get_memory_bank(b);
        if (!button_configured(button) && b != tb::extra_button) continue;
        for (int event : {1, 2}) {
            if (!tp2_event_uses_macro_data(button, event)) continue;
            const auto [first, length] = event_data(button, event);
            bool ok = true;
            if (length >= 1) {
                const auto size = static_cast<uint8_t>(std::min<unsigned>(length, memory_bank_cells - first));
                ok = first > last_memory_bank_cell || reader.read_range(device, {tb::macro, static_cast<uint8_t>(first), size});
            } else if (length == -1) {
                ok = read_macro_records(device, reader, first);
            }
            if (!ok) return io_not_supported;
        }
    }
    return io_success;
}

io_results_t read_tp2_led_control(CDALIDevice& device, DALITP2_DeviceSettings& settings)
{
    DALI2MemoryBank image(tb::led_control);
    if (!read_device_memory_bank_ranges(device, image, {tb::led_control, 0, 0})) return io_not_supported;
    settings.get_memory_bank(tb::led_control) = image;
    return io_success;
}

io_results_t write_tp2_imported_settings(CDALIDevice& device, DALITP2_DeviceSettings& settings)
{
    if (!send_settings_operating_mode(device, settings)) return io_wrong_settings;
    if (settings.has_parameters(0, 2)) {
        uint32_t mask = 0;
        for (unsigned i = 0; i < 4; ++i)
            mask |= uint32_t{settings.has_parameters(i, 1) ? settings.get_parameter(i) : uint8_t{0}} << (8 * i);
        if (!dali_utilities::DALI::write_device_groups(device, mask, true)) return io_command_failed;
    }
    // A picture that could not be moved is told (the move logs why), the
    // settings are written nevertheless.
    if (settings.pending_write && !move_imported_tp2_layout(device)) return io_partial;
    return io_success;
}

io_results_t write_tp2_buttons(CDALIDevice& device, DALITP2_DeviceSettings& settings)
{
    const bool none = settings.count_configured_buttons() == 0;
    const uint8_t last = tp2_last_button_bank(device);
    for (uint8_t b = tb::first_button; b <= last; ++b) {
        // A bank never read nor set is left as the device holds it: the
        // settings know nothing of that button, not even that it is unused.
        if (!settings.has_memory_bank(b)) continue;
        DALI2MemoryBank copy = settings.get_memory_bank(b);
        bool ok;
        if (!copy[3] && !copy[4]) {
            // Neither cell of the button's state is known (a key beep set on
            // a panel never read): only what was set goes out.
            const std::vector<bank_cell_address> cells = present_cells(copy, {b, 3, 29});
            ok = cells.empty() || write_cells(device, copy, cells);
        } else if (!button_configured(copy) && b != tb::extra_button) {
            // A button not in use is sent as such, whatever else its bank holds.
            copy[3] = 0xFF;
            copy[4] = 0xFF;
            std::vector<bank_cell_address> cells{{b, 3}, {b, 4}};
            if (b == tb::first_button && none) cells.push_back({b, 23});
            ok = write_cells(device, copy, cells);
        } else {
            ok = write_cells(device, copy, present_cells(copy, {b, 3, 29}));
        }
        if (!ok) return io_command_failed;
    }
    if (settings.has_memory_bank(tb::macro)) {
        DALI2MemoryBank& macro = settings.get_memory_bank(tb::macro);
        const std::vector<bank_cell_address> cells = present_cells(macro, {tb::macro, 3, 252});
        if (!cells.empty() && !write_cells(device, macro, cells)) return io_command_failed;
    }
    return io_success;
}

io_results_t write_tp2_led_control(CDALIDevice& device, DALITP2_DeviceSettings& settings)
{
    if (!settings.has_memory_bank(tb::led_control)) return io_not_applicable;
    DALI2MemoryBank copy = settings.get_memory_bank(tb::led_control);
    return write_cells(device, copy, present_cells(copy, {tb::led_control, 3, 5})) ? io_success : io_command_failed;
}

int DALI_TP2_IO::get_read_specific_step_count(CDALIDevice& device)
{
    // The count needs no settings of the panel's class; replacing the
    // device's settings here would pull them from under a panel when a
    // worker asks.
    return needs_device_information(device) ? 631 : 588;
}

int DALI_TP2_IO::get_write_specific_step_count(CDALIDevice&, BaseDeviceSettings& settings)
{
    auto* s = dynamic_cast<DALITP2_DeviceSettings*>(&settings);
    if (!s) return 7;
    int steps = 7;
    const bool macro = s->has_memory_bank(tb::macro);
    for (uint8_t b = tb::first_button; b <= tb::last_plain_button; ++b) {
        if (!s->has_memory_bank(b)) {
            steps += 11;
            continue;
        }
        const DALI2MemoryBank& button = s->find_bank(b);
        steps += 8 + static_cast<int>(button.get_location_cells({b, 3, 252}).size());
        if (!macro) continue;
        for (int event : {1, 2})
            if (tp2_event_uses_macro_data(button, event))
                steps += present_action_bytes(s->find_bank(tb::macro), button, event);
    }
    return steps;
}

std::vector<io_action> DALI_TP2_IO::get_io_action_vector(const io_actions& kind, CDALIDevice& device)
{
    std::vector<io_action> steps = BaseDALI2_TavrishControlDeviceIO::get_io_action_vector(kind, device);
    using S = DALITP2_DeviceSettings;
    const uint32_t id = device.id;
    const bool led = feature(device, 104);
    if (kind == io_read || kind == io_read_variant) {
        steps.push_back(control_read_step<S>("Reading button settings", id, read_tp2_buttons));
        steps.push_back(control_read_step<S>("Reading macro data", id, read_tp2_macro_data));
        if (led) steps.push_back(control_read_step<S>("Reading LED control settings", id, read_tp2_led_control));
    } else if (kind == io_write || kind == io_write_alternative) {
        const auto& imported = tp2_imported_settings_service();
        if (imported && imported(device))
            steps.push_back(control_write_step<S>("Writing imported settings", id, write_tp2_imported_settings));
        steps.push_back(control_write_step<S>("Writing buttons settings", id, write_tp2_buttons));
        if (led) steps.push_back(control_write_step<S>("Writing LED control settings", id, write_tp2_led_control));
    }
    return steps;
}
