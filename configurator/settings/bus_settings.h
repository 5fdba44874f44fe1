#pragma once
// The settings of a bus node: what the program knows of the node's bus
// interface (model, maker, name, internal flash) and a parameter image of
// the interface whose cells cache answers such as the bus power supply.
//
// Network-file record, after the root's (little-endian):
//   uint32 version 4 | vendor_name, interface_name (wide strings) |
//   uint32 interface_model | uint8 has_flash | uint32 flash_size |
//   4 x uint8 description bytes | 4 x uint16 description words |
//   uint8 flash_usable | DALIDataArray<1000> parameter image
// Version 1 ends after interface_model, version 2 after the description
// words (the flash fields then count as unknown), version 3 before the image.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "configurator/model/base_device_settings.h"
#include "configurator/model/data_array.h"

// Validity bits of the field groups.
namespace bus_settings_valid {
inline constexpr uint32_t interface_model = 0x1;
inline constexpr uint32_t vendor_name = 0x2;
inline constexpr uint32_t interface_name = 0x4;
inline constexpr uint32_t flash = 0x8;
}  // namespace bus_settings_valid

// Cells of the parameter image.
namespace bus_settings_cell {
inline constexpr size_t bus_power_supply = 0;
inline constexpr size_t bus_measurement = 3;
}  // namespace bus_settings_cell

class DALIBusSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALIBusSettings)
public:
    static constexpr uint32_t record_version = 4;

    DALIBusSettings() = default;
    DALIBusSettings(const DALIBusSettings&) = default;
    DALIBusSettings& operator=(const DALIBusSettings&) = default;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    std::vector<parameter_section> get_parameter_sections() const override { return {}; }

    bool is_valid(uint32_t mask) const { return check_validity_mask(validity, mask); }
    void set_valid(uint32_t mask) { validity.set_bits_from_mask(mask); }

    std::wstring vendor_name;
    std::wstring interface_name;
    int32_t interface_model = 0;
    uint8_t has_flash = 0;
    uint32_t flash_size = 0;
    std::array<uint8_t, 4> flash_description_bytes{};
    std::array<uint16_t, 4> flash_description_words{};
    uint8_t flash_usable = 0;
    DALIDataArray<1000> parameters;
};

// Enters the settings class into the archive's class list.
void register_bus_io_archive_classes(platform::archive_class_registry& registry);
