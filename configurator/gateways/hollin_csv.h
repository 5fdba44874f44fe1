#pragma once
// The device-list (CSV) records of the multi-line gateway: one row for the
// gateway, one per line (followed by the line's own rows), one per zone and
// one per schedule entry. Names from the gateway and from the user go
// through the base record's text column (quoted, formula-guarded).

#include <array>
#include <cstdint>
#include <string>

#include "configurator/gateways/hollin_records.h"
#include "configurator/model/csv_data.h"

class DALIHollinCSVInfo : public CommonCSVData {
public:
    static constexpr int32_t name_field = 160;
    static constexpr int32_t instance_field = 161;
    void write_row(std::string& out) const override;
    void clear_valid_fields() override;
    std::wstring name;
    uint8_t instance_number = 0;
};

class DALIHollinLineCSVInfo : public CommonCSVData {
public:
    static constexpr int32_t name_field = 162;
    static constexpr int32_t line_number_field = 163;
    void write_row(std::string& out) const override;
    void clear_valid_fields() override;
    std::wstring line_name;
    int32_t line_number = 0;
};

class KVRZoneInfo : public CommonCSVData {
public:
    static constexpr int32_t zone_index_field = 154;
    static constexpr int32_t first_byte_field = 155;
    void write_row(std::string& out) const override;
    void clear_valid_fields() override;
    int32_t zone_index = -1;
    std::array<uint8_t, 4> zone_bytes{0xFF, 0xFF, 0xFF, 0xFF};
};

class KVRScheduleCSVInfo : public CommonCSVData {
public:
    static constexpr int32_t entry_index_field = 159;
    void write_row(std::string& out) const override;
    std::wstring name;
    uint8_t entry_index = 0;
    hollin_schedule_entry entry;
};
