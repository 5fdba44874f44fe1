#pragma once
// Settings of the multi-line gateway: its identity block, network set-up,
// clock, zones, cross-line button functions, control-device slot map,
// schedule, line and sensor polling, trigger/action table, sensor and
// emergency-device lists and circadian table. Each part has a valid flag,
// so that a gateway never read shows nothing rather than defaults.
//
// Record in the network file, after the root's (little-endian): uint32
// version 11, then sixteen items, each with its own version word:
//   network config (1: dhcp, address, mask, gateway as uint32)
//   system info (2: uint16 29 + name bytes, uint8 instance, 16 bytes of
//     offsets 30..45, uint16 16 + article-info bytes)
//   uint32 60 + zone bytes | rtc (1: six uint32)
//   cross-line table (table form, records v1 + 13 bytes)            [all]
//   slot map (2: count, per pair key, v1, uint16 value)              [v2]
//   schedule (3: flags, count, per entry index, v2, 14 bytes;
//     int32 highest index; count + tasks)                            [v3]
//   uint32 4 + 4 low bytes of the polling words                      [v4]
//     + 4 high bytes                                                 [v5]
//   trigger/action table (records v1 + 16 bytes)                     [v6]
//   sensor polling (v1 + 4 bytes), sensors (v1 + 6 bytes)            [v7]
//   EM devices (1: flags, per set bit below 200 v1 + 4 bytes)        [v8]
//   uint8 reserved                                                   [v9]
//   circadian (1: 4 + 24 + 24 uint16)                                [v10]
//   time zone (1: flags, zone as uint16)                             [v11]
// Table form: uint32 1, the validity flags, then each valid record in index
// order. A newer version of any part, or a count or text length beyond its
// block, refuses the file.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "configurator/gateways/hollin_records.h"
#include "configurator/gateways/hollin_schedule.h"
#include "configurator/model/base_device_settings.h"

struct hollin_schedule_table {
    static constexpr uint32_t slot_count = 128;
    std::map<uint32_t, hollin_schedule_entry> entries;
    validity_flags<128> entry_flags;
    std::vector<hollin_scheduled_task> scheduled_tasks;
    int32_t highest_entry_index = -1;

    // The entry at index, inserted as the empty entry when absent.
    hollin_schedule_entry& at(uint32_t index) { return entries[index]; }
    // Moves the entries down to 0..n-1 in their order.
    void compact();
    bool operator==(const hollin_schedule_table& o) const
    {
        return entries == o.entries && static_cast<const std::bitset<128>&>(entry_flags) == o.entry_flags &&
               highest_entry_index == o.highest_entry_index && scheduled_tasks == o.scheduled_tasks;
    }
};

// Validity bits of the parts.
namespace hollin_valid {
inline constexpr unsigned system_info = 0;
inline constexpr unsigned zones = 1;
inline constexpr unsigned rtc = 2;
inline constexpr unsigned network = 3;
inline constexpr unsigned line_polling = 4;
inline constexpr unsigned spare = 5;
inline constexpr unsigned circadian = 6;
inline constexpr unsigned time_zone = 7;
}  // namespace hollin_valid

class DALIHollinSettings : public BaseDeviceSettings {
    DALI_DECLARE_SERIAL(DALIHollinSettings)
public:
    static constexpr uint32_t record_version = 11;
    static constexpr size_t zones = 15;
    static constexpr size_t cross_line_entries = 1024;
    static constexpr size_t trigger_actions = 256;
    static constexpr size_t sensor_polls = 16;
    static constexpr size_t sensors = 1024;
    static constexpr size_t em_devices = 200;
    // Highest slot word offset (address + 100 x slot).
    static constexpr uint32_t max_slot_index = 3163;

    DALIHollinSettings() = default;
    DALIHollinSettings(const DALIHollinSettings&) = default;
    DALIHollinSettings& operator=(const DALIHollinSettings&) = default;
    ~DALIHollinSettings() override;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
    void export_xml(pugi::xml_node node) const override;
    // Gateway settings are never imported from XML.
    bool import_xml(pugi::xml_node node) override;
    bool is_complete() const override;

    void copy_from(const DALIHollinSettings& other);
    // The parts read from the gateway return to "not read"; the time-zone
    // bit, the data bytes and the task list stay.
    void invalidate_read_data();

    std::string name_text() const { return system_info.name_text(); }
    std::string article_info_text() const { return system_info.article_info_text(); }
    uint32_t article_number() const { return system_info.article_number(); }

    int add_sensor(const hollin_sensor_entry& entry);
    bool contains_sensor(const hollin_sensor_entry& entry) const;
    int add_em_device(uint32_t value);
    bool contains_em_device(const hollin_em_device& entry) const;
    void set_em_device(uint32_t index, uint32_t value);
    bool is_em_device_valid(uint32_t index) const;
    hollin_em_device& em_device_at(uint32_t index);
    const hollin_em_device& em_device_at(uint32_t index) const;
    // Deletes the entry on the gateway at the next write: it is freed and
    // stays marked, so the write sends the free entry (a user deletion is an
    // edit like any other).
    void delete_sensor(size_t index);
    void delete_em_device(size_t index);

    void rebuild_tasks();
    // false when the tasks need more than the table's 128 entries (those
    // beyond are not stored).
    bool store_tasks();

    bool operator==(const DALIHollinSettings&) const = default;

    hollin_system_info system_info;
    std::array<uint8_t, 60> zone_table{};
    uint8_t reserved_byte = 0;
    hollin_rtc_block rtc_block;
    hollin_time_zone time_zone;
    hollin_network_config network_config;
    validated_table<hollin_cross_line_entry, cross_line_entries> cross_line_table;
    std::map<uint32_t, uint16_t> ctrl_device_slots;
    hollin_schedule_table schedule_table;
    std::array<uint16_t, 4> line_polling{};
    validated_table<hollin_trigger_action, trigger_actions> trigger_action_table;
    validated_table<hollin_sensor_poll_entry, sensor_polls> sensor_polling;
    validated_table<hollin_sensor_entry, sensors> sensor_table;
    validated_table<hollin_em_device, em_devices> em_device_table;
    hollin_circadian_table circadian_table;
};

uint32_t make_ctrl_slot_key(uint32_t address, uint32_t slot, uint32_t line);
bool is_valid_slot_word(uint16_t word);
