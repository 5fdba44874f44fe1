#pragma once
// The parameters the channels of a multi-channel dimmer share: one settings
// object for every part of the composite. Stored in the network file, in
// the device settings files (XML) and in the device list (CSV).
//
// Record after the base settings (little-endian, written as version 6):
//   uint32 version | uint16 groups | 16 x uint8 scene levels |
//   uint8 min, max, power-on, system-failure level, fade time, fade rate |
//   4 x uint8 parameters | 4 x (uint32 n, n bytes) value lists |
//   v2: int32 channel value | v3: uint8 parameter 22 | v4: 8 x uint8
//   parameters 70..77 | v5: uint32 n, n bytes value list 5 |
//   v6: uint32 power at 100 % in milliwatts.
// Validity bits: 1 groups, 2 scene levels, 3 max, 4 min, 5 power-on,
// 6 system-failure level, 7 fade time, 8 fade rate, 10 parameter 22,
// 11..18 parameters 70..77, 19 the power at 100 %.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "platform/archive/archive_object.h"

class settings_class_registry;

class MultiChannelDimmer_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(MultiChannelDimmer_DeviceSettings)
public:
    static constexpr uint32_t record_version = 6;
    static constexpr size_t power_valid_bit = 19;

    MultiChannelDimmer_DeviceSettings() = default;
    MultiChannelDimmer_DeviceSettings(const MultiChannelDimmer_DeviceSettings&) = default;
    MultiChannelDimmer_DeviceSettings& operator=(const MultiChannelDimmer_DeviceSettings&) = default;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;
    bool has_groups() const override { return validity.test(1); }
    bool get_groups(uint32_t& mask) const override;
    void set_groups(uint32_t mask) override;

    bool operator==(const MultiChannelDimmer_DeviceSettings& other) const;

    bool power_known() const { return validity.test(power_valid_bit); }
    void set_power_mw(uint32_t milliwatts)
    {
        power_mw = milliwatts;
        validity.set(power_valid_bit);
    }

    uint16_t groups = 0;
    std::array<uint8_t, 16> scene_levels{};
    uint8_t min_level = 0, max_level = 0, power_on_level = 0, system_failure_level = 0, fade_time = 0, fade_rate = 0;
    uint8_t parameter_22 = 0;
    std::array<uint8_t, 8> parameters_70{};
    std::array<uint8_t, 4> archive_parameters{};
    std::array<std::vector<uint8_t>, 5> value_lists{};
    int32_t channel_value = 0;
    uint32_t power_mw = 0;
    // The values were filled from the device's cached values, not read from
    // the channel: the next read starts from nothing. Kept apart from the
    // validity bits (bit 19 is the power's) and not stored in files.
    bool filled_without_read = false;
};

// Enters the class into the settings factory and the archive's class list.
void register_multichannel_dimmer_settings(settings_class_registry& settings, platform::archive_class_registry& archive);
