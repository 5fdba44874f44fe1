#pragma once
// DALI-2 radio gear: internet radio players that keep their application
// settings in bank 2 (cells 3..9; 3, 6 and 8 written, cell 8 needing an
// activation), their network access in bank 4 (cells 3..6 the address,
// 7..39 the network name, 40..72 the key), an equaliser in bank 5
// (cells 3..12, always written together) and one station per bank 6..20
// (cell 3 the entry, 4..253 the text, each text ended by a zero cell).
//
// The network key is write-only: it is never read back, its frames are
// logged masked and the settings never keep it (see radio_settings.h).

#include <chrono>

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/memory_bank.h"
#include "configurator/settings/radio_settings.h"

class dali2_radio_io : public gear_family::dali2_gear_family_io<DALI2_Radio_DeviceSettings> {
public:
    dali2_radio_io();
    // The pages never ask for a read of a radio gear on their own.
    bool needs_read(CDALIDevice&) override { return false; }

    // The network name and key of image (bank 4), each up to and including its
    // terminator: unlock, the cells with read-back, relock; the frames are
    // logged masked. std::runtime_error "wrong device type - Korrel" for a
    // device that is neither gear nor a DALI-2 control device.
    static bool write_wifi_settings(CDALIDevice& device, const base_memory_bank& wifi_image);
    // One station bank (6..20): the entry cell alone when it is 0, else the
    // entry and the text with its terminator. False, nothing sent, for an
    // entry that is missing or a text that is not ended.
    static bool write_station_bank(CDALIDevice& device, const base_memory_bank& station_image);
    // The present cells of image to a 24-bit control device, its bank
    // unlocked first and locked again after.
    static bool write_control_device_bank(CDALIDevice& device, const base_memory_bank& image);
    // The cells of location from image to 16-bit control gear, after the
    // checked unlock of its bank, locked again after.
    static bool write_gear_bank_location(CDALIDevice& device, const base_memory_bank& image, bank_location location);
    // The cells of location from the device into image, with the device's own
    // address and frame width (24-bit frames for a DALI-2 control device); a
    // device without a short address is not asked at all. The status's ok
    // byte is non-zero when the location was read.
    static bank_read_status read_bank_location(CDALIDevice& device, base_memory_bank& image, bank_location location);
    // Makes the gear take the new application settings: location 1 of bank 2
    // takes 0x69 while the bank is open; the bank is locked again after wait.
    // False when the bank did not open (its lock byte did not answer), a frame
    // did not go out or the relock was not taken.
    static bool send_apply_code(CDALIDevice& device, std::chrono::milliseconds wait = std::chrono::milliseconds(1500));
};

namespace radio_io {
inline constexpr uint8_t app_bank = 2, wifi_bank = 4, equalizer_bank = 5;
inline constexpr uint8_t first_station_bank = 6, last_station_bank = 21;  // one a scene: 6 + scene
inline constexpr uint8_t name_first_cell = 7, name_last_cell = 39;
inline constexpr uint8_t key_first_cell = 40, key_last_cell = 72;
inline constexpr uint8_t station_entry_cell = 3, station_text_cell = 4, station_last_cell = 253;
inline constexpr uint8_t activation_cell = 8;
}  // namespace radio_io

// The present parameters become the values a reset brings back.
bool store_radio_parameters_as_defaults(CDALIDevice& device,
                                        std::chrono::milliseconds wait = std::chrono::milliseconds(4000));
