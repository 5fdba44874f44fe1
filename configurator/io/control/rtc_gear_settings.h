#pragma once
// Settings of the maker's real-time clock gear (type 328): the DALI-2 gear
// settings under their own class, holding the work bank (3), the scheduler
// bank (4) and the common bank in the bank map and the clock read back in
// parameter cells 30..39. Its record is the gear's record, then uint32
// version (1).

#include <memory>

#include "configurator/settings/dali2_gear_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

class DALIRTC_DeviceSettings_2 : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DALIRTC_DeviceSettings_2)
public:
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    DALIRTC_DeviceSettings_2() = default;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    static constexpr uint32_t record_version = 1;
    void Serialize(platform::CArchive& ar) override;
    // The clock's groups are not edited on its pages; it has no CSV row.
    bool are_groups_editable() const override { return false; }
    bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }

    // Parameter cells 30..35: second, minute, hour, day, month, year - 2000.
    static constexpr unsigned clock_cell = 30;
    // Parameter cells 36..39: PC clock minus device clock, seconds, little-endian.
    static constexpr unsigned offset_cell = 36;

    // Cells 30..35 hold a calendar date.
    bool has_valid_clock() const;
};

void register_rtc_gear_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
