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
#include <vector>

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

// A colour as the device list writes it: a kind (1 colour temperature,
// 2 xy, 3 RGBWAF channels, 0 none) and up to six values.
struct csv_colour_record {
    uint8_t type = 255;
    std::array<uint16_t, 6> values{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    bool operator==(const csv_colour_record&) const = default;
};

// One primary of a primary-N colour gear.
struct csv_primary {
    uint8_t level = 255;
    uint16_t x = 0xFFFF;
    uint16_t y = 0xFFFF;
    uint16_t ty = 0xFFFF;
};

// The record of a control gear: 270 columns (field ids 0..40, 42..45,
// 47..105; a multi-value field fills several columns). The device node
// fills the columns every gear has; the settings class of the gear's family
// fills its own. The row ends with one separator more.
class DALIGearsData : public CommonCSVData {
public:
    enum field : int32_t {
        short_address_field = 2,
        name_field = 3,
        power_100_field = 4,
        power_10_field = 5,
        actual_level_field = 6,
        status_field = 7,
        operating_time_field = 8,
        energy_field = 9,
        gtin_field = 10,
        firmware_field = 11,
        serial_field = 12,
        hardware_field = 13,
        versions_field = 14,         // 14..16: the 101, 102 and 103 versions
        logical_counts_field = 17,   // 17..19
        oem_gtin_field = 20,
        oem_serial_field = 21,
        phys_min_level_field = 22,
        light_source_type_field = 23,
        random_address_field = 24,
        operating_mode_field = 25,
        max_level_field = 26,
        min_level_field = 27,
        system_failure_level_field = 28,
        power_on_level_field = 29,
        fade_field = 30,
        extended_fade_field = 31,
        groups_field = 32,
        scene_levels_field = 33,
        device_type_field = 34,
        device_types_text_field = 35,
        emergency_field = 36,        // 36..40
        emergency_features_field = 42,
        prolong_time_field = 43,
        test_delay_field = 44,       // 44, 45 (16 bits each)
        emergency_tests_field = 47,  // 47..51
        emergency_times_field = 52,  // 52..54 (32 bits each)
        dt4_dimming_curve_field = 55,
        dimmer_features_field = 56,
        dt4_values_field = 57,       // 57..62
        real_load_power_field = 63,
        load_rating_field = 64,
        dt5_values_field = 65,       // 65..69
        dt6_values_field = 70,       // 70..77
        dt7_values_field = 78,       // 78..85
        dt8_values_field = 86,       // 86..88
        colour_temperatures_field = 89,  // 89..93 (16 bits each)
        dim_levels_field = 94,       // 94..100
        assigned_colours_field = 101,
        primaries_field = 102,
        scene_colours_field = 103,
        // The column heads of the device list: 104 the power-on colour,
        // 105 "SysFail Colour Type"; every gear family fills them so.
        power_on_colour_field = 104,
        system_failure_colour_field = 105,
        channel_count_field = 106,   // marker: channel_count is known
    };

    DALIGearsData();
    // Empties the valid set and restores the presets of the multi-value fields.
    void clear_valid_fields() override;
    void write_row(std::string& out) const override;

    // Field id of each column-starting field, in row order.
    static const std::vector<int32_t>& columns();

    int32_t short_address = 0;
    std::string device_name;  // UTF-8
    double power_100 = 0;
    double power_10 = 0;
    uint8_t actual_level = 0;
    uint8_t status = 0;
    int32_t operating_time = 0;
    double energy = 0;
    std::string gtin_text;
    std::array<uint8_t, 2> firmware{};  // major, minor
    std::array<uint8_t, 8> serial{};    // most significant first
    uint8_t hardware_number = 0;
    uint8_t hardware_char = 0;
    std::array<uint8_t, 3> versions{};
    std::array<uint8_t, 3> logical_counts{};
    std::array<uint8_t, 6> oem_gtin{};
    std::array<uint8_t, 8> oem_serial{};
    uint8_t phys_min_level = 0;
    uint8_t light_source_type = 0;
    std::array<uint8_t, 3> random_address{};  // most significant first
    uint8_t operating_mode = 0;
    uint8_t max_level = 0;
    uint8_t min_level = 0;
    uint8_t system_failure_level = 0;
    uint8_t power_on_level = 0;
    uint8_t fade = 0;  // fade time in the high nibble, fade rate in the low one
    uint8_t extended_fade_time = 0;
    uint32_t groups = 0;
    std::array<uint8_t, 16> scene_levels{};
    uint8_t device_type = 0;
    std::wstring supported_device_types;
    std::array<uint8_t, 5> emergency{};
    uint8_t emergency_features = 0;
    uint8_t prolong_time = 0;
    std::array<uint16_t, 2> test_delay{};
    std::array<uint8_t, 5> emergency_tests{};
    std::array<uint32_t, 3> emergency_times{};
    uint8_t dt4_dimming_curve = 0;
    std::array<uint8_t, 3> dimmer_features{};
    std::array<uint8_t, 6> dt4_values{};
    uint16_t real_load_power = 0;
    uint8_t load_rating = 0;
    std::array<uint8_t, 5> dt5_values{};
    std::array<uint8_t, 8> dt6_values{};
    std::array<uint8_t, 8> dt7_values{};
    std::array<uint8_t, 3> dt8_values{};
    std::array<uint16_t, 5> colour_temperatures{};
    std::array<uint8_t, 7> dim_levels{};
    std::array<uint8_t, 6> assigned_colours{};
    std::array<csv_primary, 6> primaries{};
    std::array<csv_colour_record, 16> scene_colours{};
    csv_colour_record power_on_colour;
    csv_colour_record system_failure_colour;
    int32_t channel_count = 6;

private:
    void set_presets();
    void write_colour(std::string& out, const csv_colour_record& colour) const;
};

// The record of a control device or of one of its instances: 79 columns
// (field ids 0, 1, 107..144); ids 145..151 are markers, never columns.
class DALIControlsData : public CommonCSVData {
public:
    enum field : int32_t {
        short_address_field = 107,
        name_field = 108,
        dali2_field = 109,
        instance_number_field = 110,
        instance_type_field = 111,
        instance_values_field = 112,  // 112..117
        event_filter_field = 118,
        event_values_field = 119,     // 119..121
        gtin_field = 122,
        firmware_field = 123,
        serial_field = 124,
        hardware_field = 125,
        versions_field = 126,         // 126..131
        oem_gtin_field = 132,
        oem_serial_field = 133,
        device_groups_field = 134,
        random_address_field = 135,
        device_values_field = 136,    // 136..139
        function_values_field = 140,  // 16 columns
        button_timers_field = 141,    // 4 columns
        report_timers_field = 142,    // 2 columns
        occupancy_timers_field = 143, // 6 columns
        light_sensor_values_field = 144,  // 16 columns
        function_count_field = 145,   // markers: the counts of 140..144 are known
        button_count_field = 146,
        report_count_field = 147,
        occupancy_count_field = 148,
        light_sensor_count_field = 149,
        device_class_field = 150,
        device_type_field = 151,
    };

    void write_row(std::string& out) const override;
    static const std::vector<int32_t>& columns();

    int32_t short_address = 0;
    std::string device_name;  // UTF-8
    uint8_t dali2 = 0;        // non-zero: a DALI-2 device; 0: a Korrel device
    uint8_t instance_number = 0;
    uint8_t instance_type = 0;
    std::array<uint8_t, 6> instance_values{};
    uint32_t event_filter = 0;
    std::array<uint8_t, 3> event_values{};
    std::string gtin_text;
    std::array<uint8_t, 2> firmware{};
    std::array<uint8_t, 8> serial{};
    uint8_t hardware_number = 0;
    uint8_t hardware_char = 0;
    std::array<uint8_t, 6> versions{};
    std::array<uint8_t, 6> oem_gtin{};
    std::array<uint8_t, 8> oem_serial{};
    uint32_t device_groups = 0;
    std::array<uint8_t, 3> random_address{};
    std::array<uint8_t, 4> device_values{};
    std::array<uint8_t, 16> function_values{};
    std::array<uint8_t, 4> button_timers{};
    std::array<uint8_t, 2> report_timers{};
    std::array<uint8_t, 6> occupancy_timers{};
    std::array<uint8_t, 16> light_sensor_values{};
    std::array<int32_t, 5> counts{};  // of fields 140..144, used when their marker is valid
    int32_t device_class = 0;
    int32_t device_type = 0;
};

// The n lowest bits of value as "0" and "1", most significant first.
std::string bits_to_text(uint32_t value, unsigned n);
