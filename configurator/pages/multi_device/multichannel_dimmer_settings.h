#pragma once
// The parameters the channels of a multi-channel dimmer share: one settings
// object for every part of the composite. Stored in the network file, in
// the device settings files (XML) and in the device list (CSV).
//
// Each part of the dimmer owns its channel's gear values; the bank images
// of the physical device and the word saying which of them are known are
// held through shared pointers, so that all parts of one device can hold
// the very same images (a bank read through one part is seen by all).
//
// Record after the base settings (little-endian, written as version 6):
//   uint32 version | uint16 groups | 16 x uint8 scene levels |
//   uint8 min, max, power-on, system-failure level, fade time, fade rate |
//   4 x uint8 switching thresholds | bank 3, extra A, channel configuration,
//   extra B images (uint32 n, n bytes each) | v2: uint32 image flags |
//   v3: uint8 physical minimum | v4: 8 x uint8 device-type-6 values |
//   v5: the Vor2Ezir image | v6: uint32 power at 100 % in milliwatts.
// Validity bits: 1 groups, 2 scene levels, 3 max, 4 min, 5 power-on,
// 6 system-failure level, 7 fade time, 8 fade rate, 9 the switching
// thresholds, 10 physical minimum, 11..18 the device-type-6 values, 19 the
// values were filled without reading the channel (the power at 100 % is
// known by bits 2 and 4).

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "platform/archive/archive_object.h"

class BaseClass0_DeviceSettings;
class base_memory_bank;
class settings_class_registry;

class MultiChannelDimmer_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(MultiChannelDimmer_DeviceSettings)
public:
    static constexpr uint32_t record_version = 6;
    // The power at 100 % counts as known while the scene levels (bit 2) and
    // the minimum level (bit 4) are: the power-rating adapter stores a power
    // entered for this class under these two bits, and the files carry it by
    // the same rule.
    static constexpr uint32_t power_validity_mask = 1u << 2 | 1u << 4;
    // Set when the values were filled from the device's cached values, not
    // read from the channel: the next read starts from nothing. A validity
    // bit, so that the network file and the settings files carry it.
    static constexpr size_t filled_without_read_bit = 19;
    bool filled_without_read() const { return validity.test(filled_without_read_bit); }

    using cell_image = std::vector<uint8_t>;
    // The image a bank read leaves for one of the images below: cells 0 up
    // to the last one that answered, a silent cell before it 0. Every page
    // of the dimmer keeps a bank it read by this rule, as the parts share
    // the images; a cell never read is not kept as a value.
    static cell_image image_of(const base_memory_bank& bank);
    // Flags of image_flags.
    static constexpr uint32_t bank3_known = 0x400, extra_a_known = 0x800, channel_config_known = 0x1000,
                              vor2ezir_known = 0x4000, images_are_defaults = 0x100000;

    MultiChannelDimmer_DeviceSettings() = default;
    // A copy owns images of its own with the source's contents.
    MultiChannelDimmer_DeviceSettings(const MultiChannelDimmer_DeviceSettings& other);
    // The base part and the dimmer values; the images keep their objects
    // (and whoever shares them) and take the source's contents.
    MultiChannelDimmer_DeviceSettings& operator=(const MultiChannelDimmer_DeviceSettings& other);
    // Plain DALI-1 gear settings of a part turned into this class: the gear
    // values and their validity bits 0..8, empty images.
    explicit MultiChannelDimmer_DeviceSettings(const BaseClass0_DeviceSettings& plain);

    // The values of a part of the same class: gear values, the images'
    // contents (into this object's own image objects), the flag word, the
    // physical minimum, thresholds, device-type-6 values and the power.
    // Validity bits are not touched.
    void copy_dimmer_values(const MultiChannelDimmer_DeviceSettings& source);
    // Makes this part hold the very images and flag word of `source`.
    void share_images_of(const MultiChannelDimmer_DeviceSettings& source);
    bool shares_images_with(const MultiChannelDimmer_DeviceSettings& other) const
    {
        return bank3_image == other.bank3_image && image_flags == other.image_flags;
    }
    uint32_t flags() const { return *image_flags; }
    // Cell 4 of the channel configuration image (0 while it is not known).
    uint8_t get_channel_mode() const { return get_channel_config_byte(4, 0); }
    uint8_t get_channel_config_byte(size_t k, uint8_t fallback) const;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    void export_xml(pugi::xml_node node) const override;
    bool import_xml(pugi::xml_node node) override;
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;
    // The groups are this part's own once they were read: the gear I/O asks
    // the settings whether they serve the groups (they have no adapter of
    // their own) and sends a part's group frames only then, so this stays
    // true while they are known; answering false, a Write would silently
    // drop the groups the user set. The tree and the pages may change them.
    bool has_groups() const override { return validity.test(1); }
    bool are_groups_editable() const override { return true; }
    bool get_groups(uint32_t& mask) const override;
    void set_groups(uint32_t mask) override;

    bool operator==(const MultiChannelDimmer_DeviceSettings& other) const;

    bool power_known() const { return check_validity_mask(validity, power_validity_mask); }
    void set_power_mw(uint32_t milliwatts)
    {
        power_100_pct = milliwatts;
        validity.set_bits_from_mask(power_validity_mask);
    }

    uint16_t groups = 0;
    std::array<uint8_t, 16> scene_levels{};
    uint8_t min_level = 0, max_level = 0, power_on_level = 0, system_failure_level = 0, fade_time = 0, fade_rate = 0;
    uint8_t physical_min_level = 0;
    // Device type 7: up switch-on, up switch-off, down switch-on, down
    // switch-off threshold.
    std::array<uint8_t, 4> switching_thresholds{};
    // Device type 6: dimming curve, features, gear type, failure status,
    // minimum fast fade time, fast fade time, possible operating modes,
    // operating mode.
    std::array<uint8_t, 8> led_parameters{};
    std::shared_ptr<cell_image> bank3_image = std::make_shared<cell_image>();
    std::shared_ptr<cell_image> extra_image_a = std::make_shared<cell_image>();
    std::shared_ptr<cell_image> channel_config_image = std::make_shared<cell_image>();
    std::shared_ptr<cell_image> extra_image_b = std::make_shared<cell_image>();
    std::shared_ptr<cell_image> vor2ezir_image = std::make_shared<cell_image>();
    std::shared_ptr<uint32_t> image_flags = std::make_shared<uint32_t>(0);
    // In thousandths of the unit shown (milliwatts).
    uint32_t power_100_pct = 0;
};

// Enters the class into the settings factory and the archive's class list.
void register_multichannel_dimmer_settings(settings_class_registry& settings, platform::archive_class_registry& archive);
