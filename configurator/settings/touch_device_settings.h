#pragma once
// Settings of the DALI-1 touch devices with seven button channels.
//
// Record in the network file, after the root's (little-endian), version 1:
//   int32 version | uint8 layout | uint8 option_byte | seven button records,
//   each: int32 version 1 | 6 data bytes | uint8 flag (0 or 1)

#include <array>
#include <cstdint>
#include <memory>

#include "configurator/model/base_device_settings.h"

// One button channel's parameter bytes as read from the device.
class ButtonInfo {
public:
    static constexpr int32_t record_version = 1;

    ButtonInfo() = default;
    ButtonInfo(const ButtonInfo&) = default;
    ButtonInfo& operator=(const ButtonInfo&) = default;
    virtual ~ButtonInfo() = default;

    void Serialize(platform::CArchive& ar);

    bool operator==(const ButtonInfo&) const = default;

    // Byte 0 enables a command, byte 1 selects level mode, byte 2 holds the
    // level or the command, byte 4 a special action code.
    std::array<uint8_t, 6> data{};
    bool flag = false;
};

class DALITouchDeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALITouchDeviceSettings)
public:
    static constexpr int32_t record_version = 1;
    static constexpr size_t button_count = 7;
    static constexpr unsigned layout_bit = 0;  // validity: the layout code was read

    DALITouchDeviceSettings() = default;
    DALITouchDeviceSettings(const DALITouchDeviceSettings&) = default;
    DALITouchDeviceSettings& operator=(const DALITouchDeviceSettings&) = default;
    ~DALITouchDeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    // Button channel n; std::runtime_error "invalid layout channel index"
    // for n of 7 or more.
    ButtonInfo& button_at(size_t n);
    const ButtonInfo& button_at(size_t n) const;

    bool operator==(const DALITouchDeviceSettings&) const = default;

    uint8_t layout = 0;  // selects the page's button layout
    uint8_t option_byte = 0;
    std::array<ButtonInfo, button_count> buttons{};
};
