#pragma once
// The settings of an IoT gateway network node: the bus part, and what the
// gateway keeps beside its DALI lines: status polling per line, the sensors
// it found and its automation rules.
//
// Network-file record, after the bus part (little-endian), version 2:
//   4 x {int32 delay, uint8 query status, uint8 query actual level} |
//   uint32 n, n x sensor {int32 id, str name, str unit, str type, f64 value,
//     str timestamp, str address type, int32 line, int32 address,
//     int32 instance} |
//   uint32 m, m x rule {int32 id, uint8 enabled, str name, uint32 s,
//     s x {str type, int32 address, int32 line}, uint32 t,
//     t x {str type, int32 id}}
// where str is uint32 length and the UTF-8 bytes. Version 1 ends after the
// sensors (the rules stay as they were). Counts are bounded by what the
// record's rest can hold.

#include <array>
#include <set>
#include <vector>

#include "configurator/io/control/ulvo_records.h"
#include "configurator/settings/bus_settings.h"

namespace ulvo_valid_bit {
inline constexpr unsigned first_polling_line = 10;  // lines 0..3: bits 10..13
inline constexpr unsigned sensors = 14;
inline constexpr unsigned trigger_actions = 15;
}  // namespace ulvo_valid_bit

class Ulvo_device_Settings : public DALIBusSettings {
    DALI_DECLARE_SERIAL(Ulvo_device_Settings)
public:
    static constexpr uint32_t ulvo_record_version = 2;

    Ulvo_device_Settings() = default;
    Ulvo_device_Settings(const Ulvo_device_Settings&) = default;
    Ulvo_device_Settings& operator=(const Ulvo_device_Settings&) = default;

    void Serialize(platform::CArchive& ar) override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    // From another gateway object everything, the lists included (page
    // settings made by assign must not start without the rules they edit);
    // from a plain bus object the bus part only.
    bool assign(const BaseDeviceSettings& other) override;

    bool is_bit_valid(unsigned bit) const { return validity.test(bit); }
    void set_bit_valid(unsigned bit, bool on)
    {
        if (on)
            validity.set(bit);
        else
            validity.reset(bit);
    }

    std::array<ulvo_polling_entry, 4> polling{};
    std::vector<ulvo_sensor> sensors;
    std::vector<trigger_action> trigger_actions;
    // The ids of the gateway's rules at the last read (not stored in the
    // file): a write deletes only rules that were read and then removed
    // here, never one the gateway got since.
    std::set<int32_t> read_trigger_action_ids;
};

void register_ulvo_archive_classes(platform::archive_class_registry& registry);
