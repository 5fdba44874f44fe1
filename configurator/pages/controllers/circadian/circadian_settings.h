#pragma once
// The circadian controller's settings: its capabilities, time zone, the
// 24-hour table of colour temperatures and brightness levels for one
// destination, the reactions to the sixteen scene numbers, and alarm
// records carried for the network file only. Validity bits: 0 base read,
// 1 capabilities, 2 clock, 4 daylight saving and UTC offset, 5 table, 6
// scenes bank and flags, 7 scene times.
//
// Record after the base part (little-endian): uint32 version (4), uint32
// capabilities, eight bytes (total alarms, alarm size, daylight saving
// mode, UTC offset, data bank, macro bank, mode, destination), 24 x uint16
// colour temperature, uint32 n and n x (uint32 version 1, six bytes); from
// version 2 uint8 scenes bank, uint8 count and count flag bytes; from 3 the
// 24 brightness bytes; from 4 uint8 count and count scene-time bytes.

#include <array>
#include <cstdint>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "platform/archive/archive_object.h"

class CDALIDevice;
class settings_class_registry;
namespace platform {
class archive_class_registry;
}

namespace circadian_valid {
inline constexpr uint32_t base = 0x01, capabilities = 0x02, clock = 0x04, time_zone = 0x10, table = 0x20,
                          scenes = 0x40, scene_times = 0x80;
}

class DALICircadian_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALICircadian_DeviceSettings)
public:
    static constexpr uint32_t record_version = 4;
    static constexpr uint32_t clock_capability = 0x0800, banks_capability = 0x8000;
    using alarm_record = std::array<uint8_t, 6>;

    DALICircadian_DeviceSettings() = default;
    DALICircadian_DeviceSettings(const DALICircadian_DeviceSettings&) = default;
    DALICircadian_DeviceSettings& operator=(const DALICircadian_DeviceSettings&) = default;
    ~DALICircadian_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return true; }
    bool get_groups(uint32_t&) const override { return false; }
    void set_groups(uint32_t) override {}
    bool are_groups_editable() const override { return false; }
    std::vector<parameter_section> get_parameter_sections() const override { return {}; }
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;
    bool is_complete() const override { return true; }
    bool make_csv_data(CommonCSVData*&, const uint32_t&) const override { return false; }

    bool valid(uint32_t mask) const { return check_validity_mask(validity, mask); }

    uint32_t capabilities = 0;
    uint8_t total_alarms = 0;
    uint8_t alarms_size = 0;
    uint8_t daylight_saving_mode = 0;
    int8_t utc_offset = 0;
    uint8_t data_bank = 0;
    uint8_t macro_bank = 0;
    uint8_t mode = 0;
    uint8_t destination_address = 0;
    std::array<uint16_t, 24> colour_temperature{};
    std::array<uint8_t, 24> brightness{};
    std::vector<alarm_record> alarms;
    uint8_t scenes_bank = 0;
    std::array<uint8_t, 16> scene_flags{};
    std::array<uint8_t, 16> scene_times{};
};

// An offline device's settings: capabilities 0xA800, no time zone, the
// table off (0 K, brightness MASK), scenes bank 6, no scene reactions.
void init_circadian_offline_defaults(CDALIDevice& device);

// The DALI-2 variant of the family: plain DALI-2 gear settings, known to the
// network file by their class name. Record: the DALI-2 gear record, then
// uint32 version (1).
// Like the other gear families it assigns only from its own class: another
// family's gear part holds that family's banks, which would then be shown
// and written as this controller's, and every caller (the edit copy, a
// saved copy put back) passes an object of this class.
class DALICircadian_DeviceSettings_2 : public BaseDALI2Gear_DeviceSettings {
    DALI_DECLARE_SERIAL(DALICircadian_DeviceSettings_2)
public:
    static constexpr uint32_t record_version = 1;
    DALICircadian_DeviceSettings_2() = default;
    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
};

void register_circadian_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
