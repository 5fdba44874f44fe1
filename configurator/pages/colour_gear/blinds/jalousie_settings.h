#pragma once
// Settings of the DALI-1 blinds controller: its groups and its scene-command
// table, each rule running the blinds up or down for a time when a DALI
// command arrives. The table lives in memory bank 5 from cell 3 on, five
// cells a rule: flags, reserved, command, travel time low and high byte.
// Cell 0 (the bank's last location L) gives (L - 2) / 5 rules.
//
// Validity bits: 0 the controller identified itself when it was last read,
// 1 groups, 2 the rule table.
//
// Record after the base settings (little-endian), version 1:
//   uint32 version | uint16 groups | uint32 count n (0..63) | n x {uint32
//   version 1 | flags | reserved | command | uint16 travel time}.
// A count above 63 is no record of this class: the load fails with an
// archive error rather than misreading the rest of the file.

#include <cstdint>
#include <memory>
#include <vector>

#include "configurator/model/base_device_settings.h"
#include "platform/archive/archive_object.h"

class settings_class_registry;

struct jalousie_command_entry {
    static constexpr uint8_t enabled_flag = 0x80;
    static constexpr uint8_t up_flag = 0x40;
    static constexpr uint8_t broadcast_flag = 0x20;

    uint8_t flags = 0;
    uint8_t reserved = 0;
    uint8_t command = 0;       // 16..31: GO TO SCENE 0..15
    uint16_t travel_time = 0;  // tenths of a second
    bool operator==(const jalousie_command_entry&) const = default;
};

class DALIJalousie_DeviceSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALIJalousie_DeviceSettings)
public:
    static constexpr uint32_t record_version = 1;
    static constexpr size_t max_entries = 63;
    static constexpr uint8_t table_bank = 5;
    static constexpr uint8_t first_table_cell = 3;
    static constexpr size_t identified_bit = 0, groups_bit = 1, commands_bit = 2;

    DALIJalousie_DeviceSettings() = default;
    DALIJalousie_DeviceSettings(const DALIJalousie_DeviceSettings&) = default;
    DALIJalousie_DeviceSettings& operator=(const DALIJalousie_DeviceSettings&) = default;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    bool get_groups(uint32_t& mask) const override;
    void set_groups(uint32_t mask) override;
    bool are_groups_editable() const override { return true; }
    bool is_complete() const override { return true; }
    bool make_csv_data(CommonCSVData*& out, const uint32_t& kind) const override;

    // The number of rules a bank whose last accessible cell is last holds.
    static size_t entries_for_last_cell(uint8_t last) { return last < 2 ? 0 : (last - 2u) / 5u; }
    // The rules as bank cells from cell 3 on, and back.
    std::vector<uint8_t> table_bytes() const;
    static std::vector<jalousie_command_entry> entries_from_bytes(const std::vector<uint8_t>& bytes);

    uint16_t groups = 0;
    std::vector<jalousie_command_entry> commands;
};

void register_jalousie_settings(settings_class_registry& settings, platform::archive_class_registry& archive);
