#pragma once
// What the adapters ask of subsystems that are not part of the program yet:
// the device catalogue's firmware features, the clock families' bus readers
// and astronomical tables. Installed at start-up by the libraries that own
// them; until then each answers as noted.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configurator/adapters/clock_dates.h"

class CDALIDevice;
class BaseDeviceSettings;
class base_memory_bank;

struct adapter_service_table {
    // Whether the device supports a numbered firmware feature (false).
    std::function<bool(const CDALIDevice&, int feature)> device_supports_feature;
    // Reads the clock of a clock device from the bus (no value).
    std::function<std::optional<clock_reading>(CDALIDevice&)> read_rtc_clock;
    // Sets the clock and reads it back; the read time on success (false).
    std::function<bool(CDALIDevice&, const clock_value&, int32_t& read_time)> write_rtc_clock;
    // Recomputes the astronomical table of a coordinates bank with the time
    // zone, for the device's product (nothing).
    std::function<void(int32_t product, base_memory_bank& coordinates_bank, int8_t time_zone)> recompute_astro_table;
    // Whether the schedules of the settings switch by the sun (false).
    std::function<bool(int32_t product, BaseDeviceSettings& working_settings)> has_astro_schedules;
    // A text of the string table (empty).
    std::function<std::wstring(int id)> load_string;
    // The reset value of the QVW sensor's settings bank: 0 ignore, 1 standard,
    // 2 factory settings (no value / nothing done).
    std::function<std::optional<int>(BaseDeviceSettings&)> get_qvw_reset_value;
    std::function<void(BaseDeviceSettings&, int)> set_qvw_reset_value;
    // Writes one bank cell to the device at once (false).
    std::function<bool(CDALIDevice&, uint8_t bank, uint8_t cell, uint8_t value)> write_bank_cell;
    // Reads a family's reset-behaviour bank back into the settings (false).
    std::function<bool(CDALIDevice&, const std::string& family)> read_reset_bank;
    // Makes the device keep its current values as the ones a RESET with the
    // user-settings choice restores (false).
    std::function<bool(CDALIDevice&, const std::string& family)> store_reset_defaults;
    // The output count of a DALI-2 dimmer as its I/O computes it (1).
    std::function<uint8_t(const CDALIDevice&)> dimmer_output_count;
    // The modal touch-presets dialog of the rotary button and the light
    // sensor calibration dialog of the QVW sensor (2 / nothing shown).
    std::function<int(std::shared_ptr<CDALIDevice>)> edit_touch_presets;
    std::function<void(std::shared_ptr<CDALIDevice>)> calibrate_light_sensor;
};
adapter_service_table& adapter_services();

// The adapters' own families and the answers of the program (start-up).
void install_adapter_services();

bool device_supports_feature(const CDALIDevice* device, int feature);
