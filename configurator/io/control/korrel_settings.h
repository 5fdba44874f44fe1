#pragma once
// Settings of the Korrel devices read and written here.
//
// The LCD display: the images of its parameter tables, read into and
// written from in place. Record in the network file, after the root's
// (little-endian), version 1:
//   uint32 version | uint32 n | n x (int32 table number | cell image
//   record | uint32 version 1 | uint32 entry count), in number order
//   (records of earlier builds with a uint8 number and an int32 entry count
//   before the image still load)
//
// The daylight sensor: four table images (entry k = byte k), its feature
// byte, password and the version of its Bluetooth part. Record, version 1:
//   int32 version | 4 x (uint32 n, n bytes) | uint8 feature byte |
//   uint16 password | uint8 Bluetooth version

#include <array>
#include <cstdint>
#include <vector>
#include <map>
#include <memory>

#include "configurator/identification/identification.h"
#include "configurator/model/base_device_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

class DALI_LCD_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALI_LCD_DeviceSettings)
public:
    static constexpr int32_t record_version = 1;
    static constexpr int32_t table_record_version = 1;

    DALI_LCD_DeviceSettings() = default;
    DALI_LCD_DeviceSettings(const DALI_LCD_DeviceSettings&) = default;
    DALI_LCD_DeviceSettings& operator=(const DALI_LCD_DeviceSettings&) = default;
    ~DALI_LCD_DeviceSettings() override;

    // After the base part: uint32 version 1 | uint32 table count | per table
    // in key order: int32 number | its image (uint32 version 1, uint32 id =
    // the number, the present cells' bits, one byte per present cell) |
    // uint32 version 1 | uint32 entry count. Records of earlier builds (per
    // table: number | uint8 number | int32 entry count | image with id 0)
    // still load.
    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // The tables are not exchanged by XML: an import takes the base part and
    // reports that the settings themselves were not imported.
    bool has_groups() const override { return true; }
    bool import_xml(pugi::xml_node node) override;
    // "Must be read from the device" is bit 1 of the validity flags, so that
    // it is saved and loaded with the settings.
    static constexpr uint32_t read_required_bit = 0x02;
    bool is_read_required() const override { return check_validity_mask(validity, read_required_bit); }
    void clear_read_required() override { clear_valid_flags(read_required_bit); }
    void set_read_required() override { set_valid_flags(read_required_bit); }

    // The table of that number, made on first use with its key as number.
    KorrelParameterTable& table(int number);

    std::map<int, KorrelParameterTable> tables;
};

// Record after the base part: uint32 version (2), the four table images
// (uint32 byte count, the bytes), then uint8 feature byte, uint16 password,
// uint8 Bluetooth version. Version 1 records end after the images: they load
// with the feature byte 0 and the password and Bluetooth version kept.
class DALIDaylight_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALIDaylight_DeviceSettings)
public:
    static constexpr int32_t record_version = 2;
    static constexpr size_t table_count = 4;
    // Validity bits (bit numbers): the image of table n has bit n + 1.
    static constexpr unsigned table_bit(size_t n) { return static_cast<unsigned>(n) + 1; }
    static constexpr unsigned feature_bit = 5;
    static constexpr unsigned password_bit = 6;
    static constexpr unsigned bluetooth_bit = 7;
    static constexpr unsigned read_required_bit = 8;
    // Feature byte: the password is written; table 3 entries 22, 23 are.
    static constexpr uint8_t feature_password = 0x04;
    static constexpr uint8_t feature_table3_tail = 0x08;

    // Image lengths of a table the device has not delivered yet: the first
    // byte of such an image is its length, the rest zeros.
    static constexpr size_t table_image_length = 22;
    static constexpr size_t motion_table_image_length = 26;
    static constexpr size_t motion_table = 3;

    // A new record holds the empty-table images, so that a device never read
    // is saved with complete images.
    DALIDaylight_DeviceSettings();
    DALIDaylight_DeviceSettings(const DALIDaylight_DeviceSettings&) = default;
    DALIDaylight_DeviceSettings& operator=(const DALIDaylight_DeviceSettings&) = default;
    ~DALIDaylight_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool is_read_required() const override;
    void clear_read_required() override;
    void set_read_required() override;

    // Put the empty-table image back into `image`: 22 bytes for the
    // luminaire, CDC and timer tables, 26 for the motion table.
    static void reset_table_image(std::vector<uint8_t>& image);
    static void reset_motion_table_image(std::vector<uint8_t>& image);
    // The image of table n back to its empty-table form.
    void reset_table(size_t n);

    std::array<std::vector<uint8_t>, table_count> tables;
    uint8_t feature_byte = 0;
    uint16_t password = 0;
    uint8_t bluetooth_version = 0;
};

void register_korrel_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
