#pragma once
// The byte records of the multi-line gateway: the blocks and table entries
// its Modbus registers hold (copied byte for byte from and to the wire) and
// the forms the settings keep them in.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>

#include "configurator/model/data_array.h"

// The identity block, registers 20..51.
struct hollin_system_info {
    static constexpr size_t name_bytes = 29;
    static constexpr size_t name_at = 0;
    static constexpr size_t instance_at = 29;
    static constexpr size_t pcb_at = 30;
    static constexpr size_t assembly_at = 31;
    static constexpr size_t serial_at = 32;
    static constexpr size_t article_at = 36;
    static constexpr size_t vud_at = 40;
    static constexpr size_t build_at = 41;
    static constexpr size_t minor_at = 42;
    static constexpr size_t major_at = 43;
    static constexpr size_t week_at = 44;
    static constexpr size_t year_at = 45;
    static constexpr size_t article_info_at = 46;
    static constexpr size_t article_info_bytes = 16;

    std::array<uint8_t, 64> bytes{};

    uint32_t be32(size_t at) const
    {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    }
    uint32_t serial_number() const { return be32(serial_at); }
    uint32_t article_number() const { return be32(article_at); }
    uint8_t instance_number() const { return bytes[instance_at]; }
    // Bytes 0..28 up to the first 0 byte (and, for the display name, 0xFF).
    std::string name_text(bool stop_at_ff = false) const;
    std::string article_info_text() const;
    bool operator==(const hollin_system_info&) const = default;
};
static_assert(sizeof(hollin_system_info) == 64);
static_assert(hollin_system_info::article_info_at + hollin_system_info::article_info_bytes == 62);

struct hollin_rtc_block {
    uint32_t hour = 0, minute = 0, second = 0, year = 0, month = 0, day = 0;
    bool operator==(const hollin_rtc_block&) const = default;
};
static_assert(sizeof(hollin_rtc_block) == 24);

struct hollin_time_zone {
    uint16_t flags = 0;  // bit 7: daylight saving
    uint16_t zone = 0;   // UTC offset in hours + 24
    bool operator==(const hollin_time_zone&) const = default;
};
static_assert(sizeof(hollin_time_zone) == 4);

struct hollin_network_config {
    uint32_t dhcp = 0;
    uint32_t address = 0;  // first octet in the most significant byte
    uint32_t mask = 0;
    uint32_t gateway = 0;
    bool operator==(const hollin_network_config&) const = default;
};
static_assert(sizeof(hollin_network_config) == 16);

// One cross-line button function; byte 13 is not stored.
struct hollin_cross_line_entry {
    std::array<uint8_t, 14> bytes{};
    bool operator==(const hollin_cross_line_entry&) const = default;
};

struct hollin_schedule_entry {
    std::array<uint8_t, 14> bytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t kind() const { return bytes[0] & 0x0F; }
    uint32_t day_mask() const
    {
        return (uint32_t(bytes[6]) << 24 | uint32_t(bytes[7]) << 16 | uint32_t(bytes[8]) << 8 | bytes[9]) & 0x7FFFFFFF;
    }
    uint16_t month_mask() const { return static_cast<uint16_t>((bytes[4] & 0x0F) << 8 | bytes[5]); }
    uint16_t time() const { return static_cast<uint16_t>(bytes[2] << 8 | bytes[1]); }
    // The gateway runs it: not free, date mode 0 or 1, a kind in use.
    bool in_use() const;
    bool operator==(const hollin_schedule_entry&) const = default;
};
static_assert(sizeof(hollin_schedule_entry) == 14);

struct hollin_trigger_action {
    std::array<uint8_t, 16> bytes{0xFF, 0x00, 0xFF, 0x00, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0};
    // As read from the gateway: no trigger or no action.
    bool is_empty() const { return bytes[2] == 0xFF || bytes[9] == 0xFF; }
    bool operator==(const hollin_trigger_action&) const = default;
};
static_assert(sizeof(hollin_trigger_action) == 16);

struct hollin_sensor_poll_entry {
    std::array<uint8_t, 4> bytes{0xFF, 0xFF, 0xFF, 0xFF};
    bool operator==(const hollin_sensor_poll_entry&) const = default;
};

struct hollin_sensor_entry {
    std::array<uint8_t, 6> bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bool is_free() const { return bytes[4] == 0xFF; }
    bool operator==(const hollin_sensor_entry&) const = default;
};

struct hollin_em_device {
    std::array<uint8_t, 4> bytes{0xFF, 0xFF, 0xFF, 0xFF};
    bool is_free() const { return bytes[0] == 0xFF; }
    bool operator==(const hollin_em_device&) const = default;
};

// Registers 8000..8051 in host byte order.
struct hollin_circadian_table {
    std::array<uint16_t, 4> group_masks{};
    std::array<uint16_t, 24> june{};
    std::array<uint16_t, 24> december{};
    hollin_circadian_table()
    {
        june.fill(0xFFFF);
        december.fill(0xFFFF);
    }
    bool operator==(const hollin_circadian_table&) const = default;
};
static_assert(sizeof(hollin_circadian_table) == 104);

// N records with one validity bit per record.
template <class Record, size_t N>
struct validated_table {
    static constexpr size_t size = N;
    std::array<Record, N> records{};
    validity_flags<2048> valid;

    bool is_valid(size_t i) const { return i < N && valid.test(i); }
    bool any_valid() const
    {
        for (size_t i = 0; i < N; ++i)
            if (valid.test(i)) return true;
        return false;
    }
    void set(size_t i, const Record& r)
    {
        records.at(i) = r;
        valid.set(i);
    }
    bool operator==(const validated_table& o) const
    {
        return records == o.records && static_cast<const std::bitset<2048>&>(valid) == o.valid;
    }
};
