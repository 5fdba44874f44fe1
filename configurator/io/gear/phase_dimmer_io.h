#pragma once
// The maker's DALI-2 phase dimmers: the standard status, level and scene
// steps, the operating mode and further settings in memory bank 2, the
// calibration for the connected lamp in bank 3, the lamp type's name as a
// text in bank 6, and a device-type-7 (switching) part. Beside the steps,
// the operations the phase-dimmer pages call directly: a new operating
// mode, a lamp type from the built-in table, the calibration read and the
// reset-behaviour store.

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "configurator/io/gear/gear_family_io.h"
#include "configurator/settings/dali2_gear_family_settings.h"

// The typed image of the dimmer's device-settings bank.
class DALI2PDDevsetBank : public DALI2MemoryBank {
public:
    DALI2PDDevsetBank() : DALI2MemoryBank(2) {}
};

// One lamp type of the built-in table: bank 3 cells 3..10, bank 2 cell 8, its name.
struct pd2_lamp_type {
    std::array<uint8_t, 8> calibration;
    uint8_t mode;
    std::string_view name;
};
// In the order the calibration page lists them.
std::span<const pd2_lamp_type> pd2_lamp_types();
// The first entry whose name equals the text exactly; none for another text.
const pd2_lamp_type* find_pd2_lamp_type(std::string_view name);

std::shared_ptr<DALI2_PD_DeviceSettings> get_pd2_current_settings(const CDALIDevice& device);
std::shared_ptr<DALI2_PD_DeviceSettings> get_pd2_write_settings(const CDALIDevice& device);

// The waits of the mode change: after the new mode, after its activation.
struct pd2_mode_waits {
    std::chrono::milliseconds after_mode{100};
    std::chrono::milliseconds after_activation{1000};
};

class dali_pd2_io : public gear_family::dali2_gear_family_io<DALI2_PD_DeviceSettings> {
public:
    dali_pd2_io();
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_not_applicable; }
    bool needs_read(CDALIDevice& device) override;
    bool needs_extended_read(CDALIDevice&) override { return false; }

    // The mode in bank 2 cell 3 of settings goes to the device and is
    // activated; the bank is locked again afterwards.
    static bool write_operating_mode(CDALIDevice& device, const DALI2_PD_DeviceSettings& settings,
                                     pd2_mode_waits waits = pd2_mode_waits());
    // The table entry's calibration, mode byte and name go to the device;
    // the device's settings take each bank the device confirmed, and then
    // the working settings take the same cells.
    static bool set_lamp_type(CDALIDevice& device, const std::string& name);
    // Bank 3 cells 3..10 into the device's settings; std::runtime_error
    // "incorrect device settings type!" for settings of another class.
    static bool read_calibration_settings(CDALIDevice& device);
    // The calibration dialog's name for the same read.
    static bool read_calibration_bank(CDALIDevice& device) { return read_calibration_settings(device); }
    static bool store_parameters_as_defaults(CDALIDevice& device,
                                             std::chrono::milliseconds wait = std::chrono::milliseconds(400));
};
