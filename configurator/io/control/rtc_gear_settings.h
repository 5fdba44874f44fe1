#pragma once
// Settings of the maker's real-time clock gear (type 328): the DALI-2 gear
// settings under their own class, holding the work bank (3), the scheduler
// bank (4) and the common bank in the bank map and the clock read back in
// parameter cells 30..39. Its record is the gear's record, then uint32
// version (1).

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "configurator/settings/dali2_gear_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

// The clock's older settings class, met only in older network files: the
// settings root record, uint32 version (5), uint32 header word, four bytes,
// the schedule list, from version 2 a flags byte and the delayed jobs, from
// 3 latitude and longitude, from 4 one more byte, from 5 the bank images.
// Loading a file turns it into a DALIRTC_DeviceSettings_2 at once.
class DALIRTC_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALIRTC_DeviceSettings)
public:
    static constexpr uint32_t record_version = 5;
    static constexpr uint32_t entry_version = 1;

    struct delayed_job {
        uint8_t flags = 0;
        uint32_t delay = 0;
        uint8_t start_address = 0, start_data = 0, stop_address = 0, stop_data = 0;
        bool operator==(const delayed_job&) const = default;
    };

    DALIRTC_DeviceSettings() = default;
    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    uint32_t header = 0;
    std::array<uint8_t, 4> bytes{};
    std::vector<std::array<uint8_t, 6>> schedule;
    uint8_t job_flags = 0;
    std::vector<delayed_job> delayed_jobs;
    int32_t latitude = 0, longitude = 0;  // micro-degrees
    uint8_t extra = 0;
    std::map<int32_t, DALIMemoryBank> banks;
};

class DALIRTC_DeviceSettings_2 : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DALIRTC_DeviceSettings_2)
public:
    using BaseDALI2Gear_DeviceSettings::BaseDALI2Gear_DeviceSettings;
    DALIRTC_DeviceSettings_2() = default;
    // Empty gear settings holding the present cells of the older record's
    // banks; its schedules, jobs and coordinates are not carried over.
    explicit DALIRTC_DeviceSettings_2(const DALIRTC_DeviceSettings& old);
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    static constexpr uint32_t record_version = 1;
    void Serialize(platform::CArchive& ar) override;
    // The clock's groups are not edited on its pages; it has no CSV row.
    bool are_groups_editable() const override { return false; }
    bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }
    // The export is the DALI-2 gear base's, which already leaves the scenes
    // (and the groups) out for every DALI-2 gear.
    // A settings file gives the clock what the importing clock can hold: the
    // time zone (cells 22 and 23 of bank 3) when both clocks have feature 45,
    // the valid schedule entries of bank 4 packed from slot 0 (28 with
    // feature 46, else 14; sun-relative ones only with feature 47), and the
    // coordinates and sun tables of the common bank (cells 12..254) when both
    // have feature 47. Without an import target no feature counts.
    bool import_xml(pugi::xml_node node) override;

    // Feature ids of the catalogue's feature table for the clock.
    static constexpr int time_zone_feature = 45;
    static constexpr int long_schedule_feature = 46;
    static constexpr int astro_feature = 47;
    static constexpr uint8_t work_bank = 3, scheduler_bank = 4, default_common_bank = 6;
    static constexpr unsigned common_bank_cell = 29;

    // Parameter cells 30..35: second, minute, hour, day, month, year - 2000.
    static constexpr unsigned clock_cell = 30;
    // Parameter cells 36..39: PC clock minus device clock, seconds, little-endian.
    static constexpr unsigned offset_cell = 36;

    // Cells 30..35 hold a calendar date.
    bool is_clock_valid() const;
};

void register_rtc_gear_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
