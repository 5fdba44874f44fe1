#pragma once
// VavezeZazo horticulture luminaires: DALI-2 gear of an outside maker with
// its light-engine settings in bank 2 and live indicator values in bank 3,
// whose power supply unit (PSU) may be disconnected from the DALI part.
// The pages call the direct read and write (no step lists of its own);
// the indicator panel calls the unit, alarm and counter operations.
//
// The PSU test: with feature 91 the lock byte of bank 2 reads 198 while
// the PSU is not connected; without the feature the PSU always counts as
// connected. Bank writes unlock, confirm each cell and relock on every
// way out; writes send every value the write settings hold.

#include <cstdint>

#include "configurator/io/dali2_device_io.h"
#include "configurator/settings/vaveze_zazo_settings.h"

class DALIVavezeZazoIO : public BaseDALI2DeviceIO {
public:
    static constexpr int psu_test_feature = 91;
    static constexpr uint8_t psu_missing_answer = 198;

    bool supports_io_action(io_actions) override { return false; }
    io_results_t read_device(CDALIDevice& device) override;
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    io_results_t read_device_specific(CDALIDevice&) override { return io_failed; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override { return io_failed; }

    // The indicator panel's commands; each false when it did not succeed
    // (a message in the error list says why where there is one).
    bool enable_unit(CDALIDevice& device);
    bool disable_unit(CDALIDevice& device);
    bool clear_alarms(CDALIDevice& device);
    // mask bit 0: cells 78, 94; bit 1: 79, 95; bit 2: 63, 64; bit 4: 28.
    bool clear_counters(CDALIDevice& device, uint8_t mask);
    // The indicator panel's name for the same clearing of the chosen values.
    bool clear_values(CDALIDevice& device, uint8_t flags) { return clear_counters(device, flags); }
    bool poll_alarm_state(CDALIDevice& device);
    bool read_indicator_values(CDALIDevice& device);

    static bool is_psu_connected(CDALIDevice& device);
    // The device's settings as VavezeZazo settings, made (from DALI-1 gear
    // settings where the device had those) when they are of another class.
    static VavezeZazoDeviceSettings* get_photon_grow_settings(CDALIDevice& device);

private:
    // What every panel command needs first: the family's settings (held in
    // keep for the command's length) and a connected PSU, told when missing.
    VavezeZazoDeviceSettings* panel_settings(CDALIDevice& device, std::shared_ptr<BaseDeviceSettings>& keep);
};

namespace vaveze_zazo {
// Bank 2 cells of the read (57) and of the write (38), and the indicator cells of bank 3.
const std::vector<uint8_t>& read_cells();
const std::vector<uint8_t>& write_cells();
const std::vector<uint8_t>& indicator_cells();
}  // namespace vaveze_zazo
