#pragma once
// Settings of the BT40 Bluetooth touch panel: general options, capabilities
// and 32 layout slots plus the proximity record, each a 240-byte image as the
// device keeps it. The class converts with the older touch panel class by
// the device's version (the network model's conversion table).
//
// Record in the network file, after the root's (little-endian): uint32
// version 2 | uint32 reserved word | uint32 slot mask | uint8 slot count |
// uint8 start layout | uint16 PIN | uint8 BT version | uint8 features |
// uint8 power-up | uint8 power-up destination | 33 x (uint32 version 2 |
// 240 image bytes | uint8 loaded) | uint8 active layout. Version 1 (of the
// settings or of a record) ends before the active layout (or the loaded
// byte), which keep their values.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "configurator/model/base_device_settings.h"

class settings_class_registry;
namespace pugi {
class xml_node;
}
namespace platform {
class archive_class_registry;
}

// One layout slot: the image and whether it holds the layout's content.
struct layout_record {
    static constexpr uint32_t record_version = 2;
    static constexpr size_t image_size = 240;

    bool loaded = false;
    std::array<uint8_t, image_size> image{};

    void Serialize(platform::CArchive& ar);
    bool operator==(const layout_record&) const = default;

    // Appends the record's "layout" element; the picture bytes, when given,
    // go into its "picture" element.
    pugi::xml_node write_xml(pugi::xml_node parent, const std::vector<uint8_t>* picture = nullptr) const;
    // The same with the layout's own picture when asked for: the file of its
    // number and the device's identity (the serial number, -1 when it is not
    // known), else the one named without identity; a file that cannot be
    // read whole adds no picture.
    pugi::xml_node write_xml(pugi::xml_node parent, bool with_picture, int64_t identity) const;
    // Reads a "layout" element into this record, zeroed first. Bad numbers
    // leave their field as it was; nothing is stored past image byte 239.
    // When the element carries a "picture" that decodes, the picture goes
    // into a new temporary file (make_temp_file_name, prefix "dc_") that
    // picture_path receives and the caller then owns; otherwise
    // picture_path is left as it was.
    void read_xml(pugi::xml_node layout, std::filesystem::path& picture_path);
};

class DALITouchBT40DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALITouchBT40DeviceSettings)
public:
    static constexpr uint32_t record_version = 2;
    static constexpr size_t slot_count = 32;
    static constexpr size_t proximity_slot = 32;
    static constexpr size_t record_count = 33;

    // Validity bits of the parts read from the device.
    enum section : unsigned {
        common_part = 0,
        slot_count_read = 1,
        slot_mask_read = 2,
        pin_read = 3,
        startup_read = 4,
        power_up_read = 5,
        features_read = 6,
        layout_headers_read = 7,
        bt_version_read = 9,
        proximity_read = 10,
        active_layout_read = 11,
    };
    // Bits of feature_flags.
    static constexpr uint8_t led_on = 0x01, beep_on = 0x02, pin_enabled = 0x04, proximity_enabled = 0x08;

    DALITouchBT40DeviceSettings() = default;
    DALITouchBT40DeviceSettings(const DALITouchBT40DeviceSettings&) = default;
    DALITouchBT40DeviceSettings& operator=(const DALITouchBT40DeviceSettings&) = default;
    ~DALITouchBT40DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    // Capabilities, features, start layout, power-up, the used layouts with
    // their pictures and the proximity event. An import keeps the device's
    // capabilities, PIN and active layout and stores the layouts' pictures
    // as the imported pictures of their numbers.
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;

    // Record 32: the one-button image of the command sent when a person
    // comes near.
    layout_record& proximity_record() { return layouts[proximity_slot]; }
    const layout_record& proximity_record() const { return layouts[proximity_slot]; }
    // Slot 0..32; std::runtime_error "invalid layout index" beyond.
    layout_record& layout_record_at(size_t slot);
    const layout_record& layout_record_at(size_t slot) const;

    bool operator==(const DALITouchBT40DeviceSettings&) const = default;

    uint32_t reserved_word = 0;
    uint32_t layout_slot_mask = 0;
    uint8_t layout_slot_count = 0;
    uint8_t startup_layout = 0;
    uint16_t pin_code = 0;
    uint8_t bt_version = 0;
    uint8_t feature_flags = 0;
    uint8_t power_up = 0;
    uint8_t power_up_destination = 0;
    std::array<layout_record, record_count> layouts{};
    uint8_t active_layout = 0;
};

// A record's byte at position 0..239; std::runtime_error "invalid layout
// channel index" beyond.
uint8_t& layout_byte_at(layout_record& record, size_t position);
uint8_t layout_byte_at(const layout_record& record, size_t position);

// The layout pictures in the folder "BT40 Layouts" of the program's data
// folder: "layout_{n}_imported.png", "layout_{n}.png" for identity -1,
// else "layout_{n}_{identity}.png"; empty when the folder cannot be had.
std::filesystem::path layout_picture_path(int number, int64_t identity, bool imported);

// Makes the folder of the layout pictures (private to the user) when it is
// missing; true when it is there afterwards.
bool ensure_layout_picture_folder();

// A new, empty file in the user's temporary folder (private to the user):
// the prefix followed by characters that no other file there has, made
// only if no file of that name exists, readable by the user alone.
// std::runtime_error "temp file error" when the folder cannot be had or no
// file can be made.
std::filesystem::path make_temp_file_name(std::string_view prefix);

// The settings a touch panel gets in place of the older panel's settings:
// every field 0, four layout slots (what the older panel offers).
std::unique_ptr<DALITouchBT40DeviceSettings> bt40_settings_for_older_panel();

// Registers the class with the settings factory and the archive, and the
// conversions between it and the older panel's class that a loaded file's
// device gets by its firmware version.
void register_bt40_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
