#pragma once
// The catalogue's slots that the device families fill at start-up: the ZR
// NFC default configuration and the rotary families' mode cells. Until they
// are filled the catalogue offers no delivery-state restore and lists the
// six named rotary modes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CDALIDevice;

struct default_configuration_services {
    // Fills the device's settings with the ZR NFC default configuration;
    // false, and nothing changed, when they are not the ZR NFC settings class
    // (the control-device I/O library, which holds that class, fills it).
    std::function<bool(CDALIDevice& device)> fill_zr_nfc_defaults;
    // Shows the modal progress text until close(result) is called from the
    // worker, and gives that result back.
    std::function<int(const std::wstring& text, const std::function<void(std::function<void(int)> close)>& start)>
        run_modal;
    // Percent of the write, posted from the worker.
    std::function<void(int percent)> post_progress;
};
default_configuration_services& default_configuration_hooks();

// The mode cells of the two rotary families, read from their settings by the
// control-device I/O library that holds those classes (filled at start-up;
// until then both families list the six named modes).
struct rotary_mode_cells {
    uint16_t supported = 0;  // bit n: mode 160 + n
    uint8_t current = 0;
};
struct rotary_mode_services {
    // Type 408: nullopt unless the settings are the rotary encoder's and all
    // three mode cells are present.
    std::function<std::optional<rotary_mode_cells>(const CDALIDevice& device)> rotary_encoder_modes;
    // Type 473: the bank-0 mode-mask byte of the rotary NFC unit's settings;
    // nullopt for other settings or an absent cell.
    std::function<std::optional<uint8_t>(const CDALIDevice& device)> rot_nfc_mode_mask;
};
rotary_mode_services& rotary_mode_hooks();
