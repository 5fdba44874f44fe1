#pragma once
// Adapters over the 120-cell parameter image of one instance of a DALI-2
// control device (IEC 62386-103): the variables every instance has, the
// general-purpose sensor with properties and alarms (instance type 6), and
// the instances with a maker-defined scaling (types 0 and 31).
//
// Cells: 0 type, 1 status, 2 error, 3 enabled, 4 primary instance group,
// 5 and 6 instance groups 1 and 2, 7 event priority, 8 event scheme,
// 9..12 event filter (little-endian), 13 resolution, 55..66 type-specific
// variables, 60 + o property o of a type-6 sensor.
//
// The resolution comes from the device. Values outside 1..32 bits are
// treated like a missing resolution, so that no conversion shifts by a
// negative or oversized count.

#include <cstdint>
#include <string>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/data_array.h"
#include "configurator/settings/dali2_control_settings.h"

inline constexpr size_t instance_cells = 120;

// Whether a resolution from the device can be used in the conversions.
constexpr bool is_usable_resolution(unsigned res) { return res >= 1 && res <= 32; }

class dali24_instance_adapter {
public:
    dali24_instance_adapter(const uint8_t& instance_number, BaseDeviceSettings* s);

    bool is_valid() const;
    bool has_value(unsigned index) const;
    uint8_t get_value(unsigned index) const;
    void set_value(unsigned index, uint8_t value);
    void clear_value(unsigned index);

    uint32_t get_event_filter() const;
    bool has_event_filter() const;
    void set_event_filter(uint32_t value);
    void clear_event_filter();

#define DALI24_INSTANCE_VARIABLE(name, cell)                            \
    uint8_t get_##name() const { return get_value(cell); }              \
    bool has_##name() const { return has_value(cell); }                 \
    void set_##name(uint8_t v) { set_value(cell, v); }                  \
    void clear_##name() { clear_value(cell); }
    DALI24_INSTANCE_VARIABLE(instance_type, instance_cell::type)
    DALI24_INSTANCE_VARIABLE(instance_status, instance_cell::status)
    DALI24_INSTANCE_VARIABLE(instance_error, instance_cell::error)
    DALI24_INSTANCE_VARIABLE(instance_enabled, instance_cell::enabled)
    DALI24_INSTANCE_VARIABLE(primary_instance_group, instance_cell::primary_group)
    DALI24_INSTANCE_VARIABLE(instance_group_1, instance_cell::group_1)
    DALI24_INSTANCE_VARIABLE(instance_group_2, instance_cell::group_2)
    DALI24_INSTANCE_VARIABLE(event_priority, instance_cell::event_priority)
    DALI24_INSTANCE_VARIABLE(event_scheme, instance_cell::event_scheme)
    DALI24_INSTANCE_VARIABLE(resolution, instance_cell::resolution)

    BaseDeviceSettings* settings;
    int32_t settings_class;
    uint8_t instance;

protected:
    // The guard: class 11, a control-device settings object, and (with
    // need_instance) an instance the map holds; throws adapter_error.
    DALIDataArray<instance_cells>& image(const adapter_error& missing) const;
    // The image or null when the instance is missing (steps 1 and 2 throw).
    DALIDataArray<instance_cells>* image_if_held() const;
    // Cell 13 when present and usable.
    bool usable_resolution(unsigned& res) const;
};

class dali24_gen_purpose_type6_adapter : public dali24_instance_adapter {
public:
    using dali24_instance_adapter::dali24_instance_adapter;
    bool is_valid() const;

#define DALI24_TYPE6_VARIABLE(n)                                  \
    uint8_t get_variable_##n() const { return get_value(n); }    \
    bool has_variable_##n() const { return has_value(n); }       \
    void set_variable_##n(uint8_t v) { set_value(n, v); }        \
    void clear_variable_##n() { clear_value(n); }
    DALI24_TYPE6_VARIABLE(55)
    DALI24_TYPE6_VARIABLE(56)
    DALI24_TYPE6_VARIABLE(57)
    DALI24_TYPE6_VARIABLE(58)
    DALI24_TYPE6_VARIABLE(59)
    uint8_t get_variable_94() const { return get_value(94); }
    uint8_t get_variable_95() const { return get_value(95); }

    bool has_property_u24(uint8_t offset) const;
    uint32_t get_property_u24(uint8_t offset) const;
    void set_property_u24(uint8_t offset, uint32_t value);

    uint32_t get_max_raw() const;
    bool is_alarm_enabled(uint32_t level) const;
    bool get_alarm_level_a(unsigned alarm, uint32_t& out) const;
    bool get_alarm_level_b(unsigned alarm, uint32_t& out) const;
    void set_alarm_level_a(unsigned alarm, uint32_t level);
    void set_alarm_level_b(unsigned alarm, uint32_t level);
    void disable_alarm(unsigned alarm);
    // Three payload bytes, most significant first, and a fourth that is 1
    // when the level is the all-ones (disabled) value.
    std::array<uint8_t, 4> make_alarm_a_payload(unsigned alarm) const;
    std::array<uint8_t, 4> make_alarm_b_payload(unsigned alarm) const;

    bool raw_to_physical(uint32_t raw, double& out) const;
    bool alarm9_to_physical(uint32_t raw9, double& out) const;
    bool physical_to_raw(const double& value, int& out) const;
    bool extract_raw(uint32_t input, uint32_t& out) const;
    std::wstring format_physical(uint32_t raw) const;
    // The sensor pages' names: the scaled value of a raw input value, and
    // its text with the resolution's decimals (empty when it cannot scale).
    bool scale_input_value(uint32_t raw, double& out) const { return raw_to_physical(raw, out); }
    void format_input_value(std::wstring& out, uint32_t raw) const { out = format_physical(raw); }

private:
    bool get_alarm_level(uint8_t property, uint32_t& out) const;
    void set_alarm_level(uint8_t property, uint32_t level);
    std::array<uint8_t, 4> make_alarm_payload(unsigned alarm, uint8_t property) const;
    // Resolution, exponent and offset of the conversions; false when missing.
    bool conversion(unsigned& res, int& exponent, int64_t& offset) const;
};

class dali24_gen_purpose_nonstd_adapter : public dali24_instance_adapter {
public:
    using dali24_instance_adapter::dali24_instance_adapter;
    bool is_valid() const;

#define DALI24_NONSTD_VARIABLE(n)                                 \
    uint8_t get_variable_##n() const { return get_value(n); }    \
    bool has_variable_##n() const { return has_value(n); }       \
    void set_variable_##n(uint8_t v) { set_value(n, v); }        \
    void clear_variable_##n() { clear_value(n); }
    DALI24_NONSTD_VARIABLE(55)
    DALI24_NONSTD_VARIABLE(56)
    DALI24_NONSTD_VARIABLE(57)
    DALI24_NONSTD_VARIABLE(58)
    DALI24_NONSTD_VARIABLE(59)
    DALI24_NONSTD_VARIABLE(60)
    DALI24_NONSTD_VARIABLE(63)
    DALI24_NONSTD_VARIABLE(64)
    DALI24_NONSTD_VARIABLE(65)
    DALI24_NONSTD_VARIABLE(66)
    uint16_t get_offset_raw() const;
    bool has_offset_raw() const;
    void set_offset_raw(uint16_t value);
    void clear_offset_raw();

    bool raw_to_physical(uint32_t raw, double& out) const;
    bool scale_input_value(uint32_t raw, double& out) const { return raw_to_physical(raw, out); }
};

// The 3-byte alarm or threshold payload: index above 3 gives 0; the level
// masked to its resolution, scaled to 22 bits, the index in bits 23..22;
// most significant byte first.
std::array<uint8_t, 3> make_threshold_payload(uint8_t index, uint8_t resolution, uint32_t level);
