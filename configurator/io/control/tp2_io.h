#pragma once
// The TP2 touch panel: up to 16 touch buttons in banks 4..19 (a 17th in
// bank 20 with feature 105), the buttons' action data in the macro bank 3
// and, with feature 104, LED control cells in bank 21.
//
// Button bank cells: 3, 4 the button is in use unless a cell is missing or
// 0xFF; 5..34 its configuration; 11, 12 action kinds of events 1 and 2;
// 14, 15 their flags (bit 5: the action's data lie in the macro bank);
// 17 the button function (which events it has); 20, 21 the events' data
// index (data from macro cell index + 3); 23 (bank 4 only) moved while no
// button is in use.

#include <functional>

#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/io/device_description_io.h"

namespace tp2_bank {
inline constexpr uint8_t macro = 3, first_button = 4, last_plain_button = 19, extra_button = 20, led_control = 21;
}

// The panel's last button bank: 19, or 20 with feature 105.
uint8_t tp2_last_button_bank(const CDALIDevice& device);
// Whether event 1 (CmdX) or 2 (CmdY) of the button takes its extra bytes
// from the macro bank: the settings class's DTP2_ButtonBank decides.
bool tp2_event_uses_macro_data(const base_memory_bank& button, int event);

// Whether the multi-device page applied imported settings to the device (the
// model keeps no such mark yet: false until the page fills the slot).
std::function<bool(const CDALIDevice&)>& tp2_imported_settings_service();

io_results_t read_tp2_buttons(CDALIDevice& device, DALITP2_DeviceSettings& settings);
io_results_t read_tp2_macro_data(CDALIDevice& device, DALITP2_DeviceSettings& settings);
io_results_t read_tp2_led_control(CDALIDevice& device, DALITP2_DeviceSettings& settings);
io_results_t write_tp2_imported_settings(CDALIDevice& device, DALITP2_DeviceSettings& settings);
io_results_t write_tp2_buttons(CDALIDevice& device, DALITP2_DeviceSettings& settings);
io_results_t write_tp2_led_control(CDALIDevice& device, DALITP2_DeviceSettings& settings);

// Settings of the panel's class on the device: its own, or new ones (the
// DALI-2 part taken over) handed to the device. Only on the UI thread: a
// panel may hold the settings it replaces.
DALITP2_DeviceSettings* get_or_create_tp2_settings(CDALIDevice& device);

class DALI_TP2_IO : public BaseDALI2_TavrishControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override
    {
        return BaseDALI2_TavrishControlDeviceIO::supports_io_action(kind) && kind >= io_read &&
               kind <= io_write_alternative;
    }
    int get_read_step_count(CDALIDevice& device) override { return get_read_specific_step_count(device); }
    int get_write_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return get_write_specific_step_count(device, settings);
    }
    int get_read_specific_step_count(CDALIDevice& device) override;
    int get_write_specific_step_count(CDALIDevice& device, BaseDeviceSettings& settings) override;
};
