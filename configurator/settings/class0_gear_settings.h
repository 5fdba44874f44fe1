#pragma once
// Settings of plain DALI-1 control gear: groups, the 16 scene levels, the
// level limits, the power-on and system-failure levels, the fade settings,
// and two values some gear report (a colour mode and a power figure).
//
// Record in the network file, after the root's (little-endian), version 3:
//   uint32 version | uint16 groups | 16 scene levels | min, max, power-on,
//   system failure level, fade time, fade rate (one byte each) |
//   v2: uint8 cwww_mode | v3: uint32 power_100_pct
// Versions 0 and 1 end after the fade rate; fields a record does not hold
// keep their values.

#include <array>
#include <cstdint>
#include <memory>

#include "configurator/model/base_device_settings.h"

class BaseClass0_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(BaseClass0_DeviceSettings)
public:
    static constexpr uint32_t record_version = 3;

    // Validity bits: a value counts as known only when its bit is set.
    enum valid_bit : unsigned {
        groups_bit = 1,
        scenes_bit = 2,  // all 16 levels together
        max_level_bit = 3,
        min_level_bit = 4,
        power_on_level_bit = 5,
        system_failure_level_bit = 6,
        fade_time_bit = 7,
        fade_rate_bit = 8,
        cwww_mode_bit = 9,
        power_100_pct_bit = 10,
    };

    BaseClass0_DeviceSettings();
    BaseClass0_DeviceSettings(const BaseClass0_DeviceSettings&) = default;
    BaseClass0_DeviceSettings& operator=(const BaseClass0_DeviceSettings&) = default;
    ~BaseClass0_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return true; }
    bool get_groups(uint32_t& mask) const override;
    // Keeps the low 16 bits and marks the groups known.
    void set_groups(uint32_t mask) override;
    bool are_groups_editable() const override { return true; }
    void export_xml(pugi::xml_node node) const override;
    // A value the file does not carry, or carries in a form that does not
    // parse, keeps the value the settings had: the validity bits come from
    // the file, and an invented 0 would later be written as MIN LEVEL 0.
    bool import_xml(pugi::xml_node node) override;
    // One gear record (index 0); the values that are known fill their columns.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;

    // Takes over the gear values of another object: groups, the 16 scene
    // levels, the level and fade bytes, the colour mode and the power
    // figure. The validity bits and the root's data stay (the root's
    // assignment copies those), so a page copy can take the values of the
    // device's settings without becoming another object.
    void copy_gear_values(const BaseClass0_DeviceSettings& other);
    void copy_class0_values(const BaseClass0_DeviceSettings& other) { copy_gear_values(other); }

    bool operator==(const BaseClass0_DeviceSettings& other) const
    {
        return BaseDeviceSettings::operator==(other) && groups == other.groups &&
               scene_levels == other.scene_levels && min_level == other.min_level &&
               max_level == other.max_level && power_on_level == other.power_on_level &&
               system_failure_level == other.system_failure_level && fade_time == other.fade_time &&
               fade_rate == other.fade_rate && cwww_mode == other.cwww_mode && power_100_pct == other.power_100_pct;
    }

    uint16_t groups = 0;
    std::array<uint8_t, 16> scene_levels{};  // 255: not member of the scene
    uint8_t min_level = 1;
    uint8_t max_level = 254;
    uint8_t power_on_level = 255;
    uint8_t system_failure_level = 255;
    uint8_t fade_time = 0;
    uint8_t fade_rate = 0;
    uint8_t cwww_mode = 0;
    uint32_t power_100_pct = 0;  // power at 100 % level x 1000
};

// The plain gear values (groups, scene levels, level limits, power-on and
// system-failure levels, fade time and rate) from one settings object to
// another of any family that holds them under these names.
template <class To, class From>
void copy_plain_gear_levels(To& to, const From& from)
{
    to.groups = from.groups;
    to.scene_levels = from.scene_levels;
    to.min_level = from.min_level;
    to.max_level = from.max_level;
    to.power_on_level = from.power_on_level;
    to.system_failure_level = from.system_failure_level;
    to.fade_time = from.fade_time;
    to.fade_rate = from.fade_rate;
}
