/*
 * Holds the behaviour of the switching gear's settings object: comparing and copying its values,
 * saving and loading its versioned record, filling its row of the device list and registering the
 * class. A value and the knowledge that it was read are kept apart: the fields hold numbers, the
 * validity bits say which of them count. The record writer and reader must walk the fields in the
 * same order, and both reach the thresholds by index. A new field has to be added to the
 * comparison, the copy and both record functions.
 */
#include "configurator/pages/colour_gear/dt7/dt7_settings.h"

#include <stdexcept>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

using platform::CArchive;

DALI_IMPLEMENT_SERIAL(DALIDT7_DeviceSettings, "DALIDT7_DeviceSettings", platform::VERSIONABLE_SCHEMA | 4)

bool DALIDT7_DeviceSettings::values_equal(const DALIDT7_DeviceSettings& o) const
{
    // A field left out of this chain would let two objects that differ in it count as equal.
    return gear_values_equal(o) && feature_bits == o.feature_bits && scene_levels == o.scene_levels &&
           power_on_level == o.power_on_level && system_failure_level == o.system_failure_level &&
           up_switch_on_threshold == o.up_switch_on_threshold &&
           up_switch_off_threshold == o.up_switch_off_threshold &&
           down_switch_on_threshold == o.down_switch_on_threshold &&
           down_switch_off_threshold == o.down_switch_off_threshold && features == o.features && gear_type == o.gear_type &&
           switch_status == o.switch_status && error_hold_off_time == o.error_hold_off_time &&
           maker_capabilities == o.maker_capabilities && maker_options == o.maker_options &&
           rated_power_mw == o.rated_power_mw;
}

// The validity bits are not copied, so a value taken over here does not become known by the copy
// alone.
void DALIDT7_DeviceSettings::copy_dt7_values(const DALIDT7_DeviceSettings& o)
{
    if (&o == this) return;
    groups = o.groups;
    scene_levels = o.scene_levels;
    min_level = o.min_level;
    max_level = o.max_level;
    power_on_level = o.power_on_level;
    system_failure_level = o.system_failure_level;
    fade_time = o.fade_time;
    fade_rate = o.fade_rate;
    up_switch_on_threshold = o.up_switch_on_threshold;
    up_switch_off_threshold = o.up_switch_off_threshold;
    down_switch_on_threshold = o.down_switch_on_threshold;
    down_switch_off_threshold = o.down_switch_off_threshold;
    feature_bits = o.feature_bits;
    maker_capabilities = o.maker_capabilities;
    maker_options = o.maker_options;
    features = o.features;
    gear_type = o.gear_type;
    switch_status = o.switch_status;
    error_hold_off_time = o.error_hold_off_time;
    rated_power_mw = o.rated_power_mw;
}

// Returns a reference, so the record reader stores through it; the const overload in the header
// reads through the same switch. An index above 3 throws.
uint8_t& DALIDT7_DeviceSettings::threshold(size_t k)
{
    switch (k) {
    case 0: return up_switch_on_threshold;
    case 1: return up_switch_off_threshold;
    case 2: return down_switch_on_threshold;
    case 3: return down_switch_off_threshold;
    default: throw std::out_of_range("switching threshold index");
    }
}

// Example: answer 0x48 has bits 3 and 6 set, which stand at positions 1 and 3 of the table, so the
// result is 0x0A. That contains 0x2, so thresholds_supported() holds.
uint32_t DALIDT7_DeviceSettings::feature_bits_of(uint8_t answer)
{
    static constexpr int from[] = {0, 3, 4, 6, 7};
    uint32_t bits = 0;
    for (size_t i = 0; i < 5; ++i)
        if (answer >> from[i] & 1) bits |= 1u << i;
    return bits;
}

void DALIDT7_DeviceSettings::write_record(CArchive& ar) const
{
    // The version goes first because the reader decides by it which later fields exist. A further
    // field belongs at the end, with a higher record_version and a matching check in read_record.
    ar.write_u32(record_version);
    ar.write_u16(groups);
    for (uint8_t s : scene_levels) ar.write_u8(s);
    for (uint8_t v : {min_level, max_level, power_on_level, system_failure_level, fade_time, fade_rate}) ar.write_u8(v);
    for (size_t k = 0; k < 4; ++k) ar.write_u8(threshold(k));
    ar.write_u16(maker_capabilities);
    ar.write_u16(maker_options);
    ar.write_u32(feature_bits);
    for (uint8_t v : {features, gear_type, switch_status, error_hold_off_time}) ar.write_u8(v);
    ar.write_u32(rated_power_mw);
}

void DALIDT7_DeviceSettings::read_record(CArchive& ar)
{
    const uint32_t version = ar.read_u32();
    // A newer record is refused before any field is touched, as its layout is not known here.
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Reading goes into a copy that replaces the object only at the end, so an exception halfway
    // leaves the object as it was. Fields an older record lacks keep their present values.
    DALIDT7_DeviceSettings r(*this);
    r.groups = ar.read_u16();
    for (uint8_t& s : r.scene_levels) s = ar.read_u8();
    for (uint8_t* v : {&r.min_level, &r.max_level, &r.power_on_level, &r.system_failure_level, &r.fade_time, &r.fade_rate})
        *v = ar.read_u8();
    for (size_t k = 0; k < 4; ++k) r.threshold(k) = ar.read_u8();
    r.maker_capabilities = ar.read_u16();
    r.maker_options = ar.read_u16();
    if (version >= 2) r.feature_bits = ar.read_u32();
    if (version >= 3)
        for (uint8_t* v : {&r.features, &r.gear_type, &r.switch_status, &r.error_hold_off_time}) *v = ar.read_u8();
    if (version >= 4) r.rated_power_mw = ar.read_u32();
    *this = r;
    // The record carries no validity bits; those tested here are the ones the object had before
    // this call.
    if (validity.get_set_bit_indices().empty()) set_read_required();
}

void DALIDT7_DeviceSettings::fill_row(gear_row& row) const
{
    using f = DALIGearsData;
    DALIGearsData& r = row.record;
    // Columns 78..85: features, gear type, switch status, the four
    // thresholds, the error hold-off time.
    if (validity.test(thresholds_bit))
        for (size_t i = 0; i < 4; ++i) {
            // One validity bit covers all four thresholds, yet each column is marked on its own.
            // Threshold 2 goes to dt7_values[5], column 83.
            r.dt7_values[3 + i] = threshold(i);
            r.set_field_valid(f::dt7_values_field + 3 + static_cast<int32_t>(i));
        }
    row.fill(features_bit, f::dt7_values_field, [&] { r.dt7_values[0] = features; });
    row.fill(gear_type_bit, f::dt7_values_field + 1, [&] { r.dt7_values[1] = gear_type; });
    row.fill(switch_status_bit, f::dt7_values_field + 2, [&] { r.dt7_values[2] = switch_status; });
    row.fill(error_hold_off_bit, f::dt7_values_field + 7, [&] { r.dt7_values[7] = error_hold_off_time; });
    // Milliwatts become watts; the floating-point divisor keeps the fraction, so 12500 gives 12.5.
    row.fill(rated_power_bit, f::power_100_field, [&] { r.power_100 = rated_power_mw / 1000.0; });
}

void register_dt7_settings(settings_class_registry& settings, platform::archive_class_registry& archive)
{
    settings.add("DALIDT7_DeviceSettings", [] { return std::make_unique<DALIDT7_DeviceSettings>(); });
    archive.add(DALIDT7_DeviceSettings::runtime_class);
    settings_family family = family_of<DALIDT7_DeviceSettings>();
    // The cast is unchecked, so this function may only be given objects of this class. The result
    // points into the object's own fields and must not outlive it.
    family.dali1_fields = [](BaseDeviceSettings& s) {
        auto& d = static_cast<DALIDT7_DeviceSettings&>(s);
        dali1_settings_fields f = d.gear_fields(&d.power_on_level, &d.system_failure_level, d.scene_levels.data());
        f.power_rating_mw = &d.rated_power_mw;
        return f;
    };
    settings_families().add("DALIDT7_DeviceSettings", std::move(family));
}
