#pragma once
// Settings of the maker's converter with up to three 0-10 V inputs, each
// turned into DALI commands: one Korrel parameter table per input channel
// (keyed 0..2, the table number is the key) and, on firmware that has it,
// the operating mode byte that decides how the channels work together
// (1 independent, 17 balance and dim, 33 colour and dim).
//
// Validity bits: 0..2 the table of channel 0..2, 3 the operating mode.
//
// Record in the network file, after the root's (little-endian), version 2:
//   uint32 version | uint32 n | n x (uint32 channel | the table's cell
//   image record | uint32 1 | uint32 table number) | uint8 operating mode
// Versions 0 and 1: n x (uint32 channel | uint32 count | count bytes from
// cell 0), no operating mode.

#include <cstdint>
#include <map>
#include <memory>

#include "configurator/identification/identification.h"
#include "configurator/model/base_device_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

class _3x0_10v_DALI_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(_3x0_10v_DALI_DeviceSettings)
public:
    static constexpr uint32_t record_version = 2;
    static constexpr unsigned mode_bit = 3;

    _3x0_10v_DALI_DeviceSettings() = default;
    _3x0_10v_DALI_DeviceSettings(const _3x0_10v_DALI_DeviceSettings&) = default;
    _3x0_10v_DALI_DeviceSettings& operator=(const _3x0_10v_DALI_DeviceSettings&) = default;
    ~_3x0_10v_DALI_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    // The channel's table, made empty (numbered as the channel) on first use.
    KorrelParameterTable& get_channel_table(unsigned channel);

    std::map<int32_t, KorrelParameterTable> channels;
    uint8_t operating_mode = 0;
};

// 1, 2 or 3 from the article suffix ("-1-HS", "-2-HS", "-3-HS"); 1 without one.
int get_3x0_10v_channel_count(const CDALIDevice& device);

void register_3x0_10v_settings(settings_class_registry& factory, platform::archive_class_registry& archive);
