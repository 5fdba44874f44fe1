#pragma once
// The rotary unit with NFC (473) and the rotary NFC push button (430): named
// steps over their device specific cells of bank 0, the reset settings of
// bank 3 and the button settings of bank 4, and the store command of the
// reset-behaviour dialog (bank 5 cell 1, written with a pause before the
// bank is locked again).
//
// Both write steps send only cells that hold a value in the page settings.

#include <vector>

#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/device_description_io.h"

namespace rotary_nfc {
inline constexpr uint8_t reset_bank = 3;
inline constexpr uint8_t button_bank = 4;
inline constexpr uint8_t store_bank = 5;
inline constexpr uint8_t button_count_cell = 169;  // bank 0, push button
inline constexpr uint8_t default_buttons = 5;
inline constexpr uint8_t button_stride = 32;
inline constexpr uint8_t button_cells = 17;
inline constexpr int all_button_cells_feature = 40;
inline constexpr uint8_t buttons_off_mode = 0xA4;  // the instances serve the buttons
// Bank 0 of the NVT unit: the rotary modes it offers, bit n for mode 160 + n
// (the first of its device specific cells).
inline constexpr uint8_t mode_mask_cell = 165;
}  // namespace rotary_nfc

class dali2_rot_nfc_n_io : public BaseDALI2_TavrishControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override;
};

class DALI_ROT_NFC_Btn_IO : public BaseDALI2_TavrishControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override;
};

// The step bodies, on the settings the binder hands over.
io_results_t read_rot_nfc_device_specific(CDALIDevice& device, DALI2_ROT_NFC_Nvt_DeviceSettings& settings);
io_results_t read_rot_nfc_reset_settings(CDALIDevice& device, DALI2_ROT_NFC_Nvt_DeviceSettings& settings);
io_results_t read_rot_nfc_button_settings(CDALIDevice& device, DALI2_ROT_NFC_Nvt_DeviceSettings& settings);
io_results_t write_rot_nfc_reset_settings(CDALIDevice& device, DALI2_ROT_NFC_Nvt_DeviceSettings& page, bool full_write);
io_results_t write_rot_nfc_button_settings(CDALIDevice& device, DALI2_ROT_NFC_Nvt_DeviceSettings& page);

io_results_t read_rot_btn_reset_settings(CDALIDevice& device, DALIROTNFCBtn_DeviceSettings& settings);
io_results_t read_rot_btn_buttons(CDALIDevice& device, DALIROTNFCBtn_DeviceSettings& settings);
io_results_t write_rot_btn_reset_settings(CDALIDevice& device, DALIROTNFCBtn_DeviceSettings& page, bool full_write);
io_results_t write_rot_btn_buttons(CDALIDevice& device, DALIROTNFCBtn_DeviceSettings& page);

// Bank 4 cells of the push button's buttons, 17 per button at a stride of
// 32; as many buttons as bank 4 can hold (8).
std::vector<bank_cell_address> rot_btn_button_cells(unsigned buttons);

// The store command of the reset-behaviour settings: unlock bank 5, cell 1
// := 1, 1100 ms, lock again. False when a frame fails, without a frame for
// a device without a short address; the bank is locked again on every path
// after its unlock, and a user abort passes on after that.
bool rot_nfc_store_reset_behaviour(CDALIDevice& device);
// The pause between the store command and the relock; tests shorten it.
std::chrono::milliseconds& rot_nfc_store_pause();

// The reset-behaviour dialog's read of the family's reset cells into the
// device's settings; false without a frame for settings of another class.
bool read_rotary_reset_bank(CDALIDevice& device);
