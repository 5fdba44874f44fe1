#pragma once
// Settings of the DALI-1 expander control gear: DALI levels, scenes and
// groups, and three cells of its memory bank 3.
//
// Record in the network file, after the root's (little-endian), version 2:
//   v1: int32 version | uint16 groups | 16 scene levels | min, max, power-on,
//       system failure level, fade time, fade rate (one byte each) |
//       uint32 n, n bank bytes
//   v2: uint8 phys_min_level (a version 1 record keeps the value it had)

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "configurator/model/base_device_settings.h"

class BaseClass0_DeviceSettings;

class Expander_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(Expander_DeviceSettings)
public:
    static constexpr int32_t record_version = 2;

    // Validity bits (bit numbers) of the fields.
    enum valid_bit : unsigned {
        groups_bit = 1,
        scenes_bit = 2,
        max_level_bit = 3,
        min_level_bit = 4,
        power_on_level_bit = 5,
        system_failure_level_bit = 6,
        fade_time_bit = 7,
        fade_rate_bit = 8,
        primary_failure_mode_bit = 9,  // bank byte 4
        phys_min_level_bit = 10,
        last_dap_repeat_bit = 11,         // bank byte 6
        disable_broadcast_arc_bit = 12,   // bank byte 7
    };

    // Indices into bank_bytes (cells of memory bank 3).
    static constexpr size_t primary_failure_mode_index = 4;
    static constexpr size_t last_dap_repeat_index = 6;
    static constexpr size_t disable_broadcast_arc_index = 7;

    Expander_DeviceSettings() = default;
    Expander_DeviceSettings(const Expander_DeviceSettings&) = default;
    // An expander that a file still holds with the plain DALI-1 gear
    // settings: the gear values those knew (groups, scenes, levels, fades)
    // are carried over with their bits; the bank-3 options and the physical
    // minimum start unknown.
    explicit Expander_DeviceSettings(const BaseClass0_DeviceSettings& plain);
    Expander_DeviceSettings& operator=(const Expander_DeviceSettings&) = default;
    ~Expander_DeviceSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool has_groups() const override { return true; }
    bool get_groups(uint32_t& mask) const override;
    void set_groups(uint32_t mask) override;
    bool are_groups_editable() const override { return true; }

    // Keys below the common part: "groups" (hex), "scenes", the levels and
    // fades, and each bank-3 option only while its bit is set.
    void export_xml(pugi::xml_node node) const override;
    // Unparsable groups and levels give 0; unparsable scenes and options
    // are skipped.
    bool import_xml(pugi::xml_node node) override;
    // Row 0 only: the values whose validity bits are set.
    bool make_csv_data(CommonCSVData*& out, const uint32_t& row) const override;
    // Cell 6 of bank 3 with its bit.
    void set_last_dap_repeat(uint8_t seconds);

    // Bank byte at index, when the vector reaches it.
    std::optional<uint8_t> bank_byte(size_t index) const;
    // Validity bit of a bank cell that carries an option (4, 6, 7).
    static std::optional<unsigned> bank_cell_bit(size_t index);
    // Stores the byte, growing the vector (with zeros) to reach index, and
    // marks an option cell known: a byte stored without its bit would be
    // neither exported nor written.
    void set_bank_byte(size_t index, uint8_t value);

    bool operator==(const Expander_DeviceSettings&) const = default;

    uint16_t groups = 0;
    std::array<uint8_t, 16> scene_levels{};
    uint8_t phys_min_level = 1;
    uint8_t min_level = 1;
    uint8_t max_level = 254;
    uint8_t power_on_level = 255;
    uint8_t system_failure_level = 255;
    uint8_t fade_time = 0;
    uint8_t fade_rate = 1;
    std::vector<uint8_t> bank_bytes;
};
