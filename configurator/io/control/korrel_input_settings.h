#pragma once
// Settings of two DALI-1 Korrel input devices:
//
// The ZR multi-controller (class 5, id 4): the nine bytes of its input and
// the byte list of the macro the input runs. Record after the root's
// (little-endian), version 1: uint32 version | 9 x uint8 (variant,
// destination, function, staircase delay, Cmd X value and flags, Cmd Y value
// and flags, power up) | uint32 n | n macro bytes.
//
// The corridor module (class 5, ids 12, 14): its parameter block (table 0,
// 13 bytes) and power-up block (table 1, 2 bytes). Record, version 2:
// uint32 version | uint32 n, n bytes | uint32 n, n bytes; version 1 has no
// power-up block.

#include <cstdint>
#include <memory>
#include <vector>

#include "configurator/model/base_device_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

class DALIZR_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALIZR_DeviceSettings)
public:
    static constexpr uint32_t record_version = 1;

    DALIZR_DeviceSettings() = default;
    DALIZR_DeviceSettings(const DALIZR_DeviceSettings&) = default;
    DALIZR_DeviceSettings& operator=(const DALIZR_DeviceSettings&) = default;
    ~DALIZR_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    uint8_t variant = 0;
    uint8_t destination_address = 0;
    uint8_t input_function = 0;
    uint8_t staircase_delay = 0;
    uint8_t cmd_x_value = 0;
    uint8_t cmd_x_flags = 0;
    uint8_t cmd_y_value = 0;
    uint8_t cmd_y_flags = 0;
    uint8_t power_up = 0;
    std::vector<uint8_t> macro_bytes;
};

class DALICorridorModule_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALICorridorModule_DeviceSettings)
public:
    static constexpr uint32_t record_version = 2;
    static constexpr unsigned parameters_bit = 0;
    static constexpr unsigned power_up_bit = 1;

    DALICorridorModule_DeviceSettings() = default;
    DALICorridorModule_DeviceSettings(const DALICorridorModule_DeviceSettings&) = default;
    DALICorridorModule_DeviceSettings& operator=(const DALICorridorModule_DeviceSettings&) = default;
    ~DALICorridorModule_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // "destinations" and the key elements of both blocks.
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;
    // One controls row: the first 16 bytes of a read parameter block.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& index) const override;

    // The block a skipped read gives a module never read.
    static std::vector<uint8_t> default_parameters();

    std::vector<uint8_t> parameters;
    std::vector<uint8_t> power_up;
};

// Hold-time bytes of the corridor module: 15-second steps, or with the
// extended feature the piecewise code (0..10 s by the second, then 5-, 10-
// and 60-second steps up to 11460 s).
int corridor_hold_seconds(uint8_t code, bool extended);
uint8_t corridor_hold_code(int seconds, bool extended);

void register_korrel_input_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
