#pragma once
// Records of the network's CSV export: one record per exported item (a
// control gear, a control device or one of its instances, a gear group,
// gateway zones, schedules and lines). Every row starts with the columns of
// the base record, the network's address text and the DALI line; each record
// class appends its own columns. Only fields whose id is in valid_fields
// carry text; the others stay empty columns, so every row of one record kind
// has the same width.
//
// A row begins with the separator: the export writes the row label ("Gear",
// "Control", "Group", ...) in front of it.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

class CommonCSVData {
public:
    // Longest text of one field in bytes; longer texts are cut.
    static constexpr size_t max_field_bytes = 999;

    CommonCSVData() = default;
    CommonCSVData(const CommonCSVData&) = default;
    CommonCSVData& operator=(const CommonCSVData&) = default;
    virtual ~CommonCSVData();

    // Appends this record's columns to out.
    virtual void write_row(std::string& out) const;
    virtual void clear_valid_fields();

    void set_field_valid(int32_t id) { valid_fields.insert(id); }
    bool is_field_valid(int32_t id) const { return valid_fields.count(id) != 0; }

    // A user's text (UTF-8) as one column: cut to max_field_bytes at a
    // character boundary; quoted when it holds the separator, a quote or a
    // line break, so that it cannot split the row; and a text a spreadsheet
    // would take for a formula (leading = + - @) is led by an apostrophe.
    std::string text_column(std::string_view text) const;

    std::string address_text;  // field 0, the "IP" column
    int32_t line = 0;          // field 1, written modulo 4
    std::string separator = ";";
    std::set<int32_t> valid_fields;

protected:
    // Fields 0 and 1, each preceded by the separator.
    void write_common_columns(std::string& out) const;
};

// A used control-gear group of a bus.
class GroupsCSVInfo : public CommonCSVData {
public:
    static constexpr int32_t group_number_field = 152;
    static constexpr int32_t group_name_field = 153;

    void write_row(std::string& out) const override;
    void clear_valid_fields() override;

    int32_t group_number = -1;
    std::wstring group_name;
};

// The record of a control gear. The device node fills the columns every gear
// has (below); the settings class of the gear's family fills its own.
class DALIGearsData : public CommonCSVData {
public:
    enum field : int32_t {
        short_address_field = 2,
        name_field = 3,
        actual_level_field = 6,
        status_field = 7,
        firmware_field = 11,
        serial_field = 12,
        hardware_field = 13,
        phys_min_level_field = 22,
        random_address_field = 24,
        device_type_field = 34,
        device_types_text_field = 35,
    };

    int32_t short_address = 0;
    std::string device_name;  // UTF-8
    uint8_t actual_level = 0;
    uint8_t status = 0;
    std::array<uint8_t, 2> firmware{};  // major, minor
    std::array<uint8_t, 8> serial{};    // most significant first
    uint8_t hardware_number = 0;
    uint8_t hardware_char = 0;
    uint8_t phys_min_level = 0;
    std::array<uint8_t, 3> random_address{};  // most significant first
    uint8_t device_type = 0;
    std::wstring supported_device_types;
};

// The record of a control device or of one of its instances.
class DALIControlsData : public CommonCSVData {
public:
    enum field : int32_t {
        short_address_field = 107,
        name_field = 108,
        firmware_field = 123,
        serial_field = 124,
        hardware_field = 125,
        random_address_field = 135,
        device_class_field = 150,
        device_type_field = 151,
    };

    int32_t short_address = 0;
    std::string device_name;  // UTF-8
    std::array<uint8_t, 2> firmware{};
    std::array<uint8_t, 8> serial{};
    uint8_t hardware_number = 0;
    uint8_t hardware_char = 0;
    std::array<uint8_t, 3> random_address{};
    int32_t device_class = 0;
    int32_t device_type = 0;
};

