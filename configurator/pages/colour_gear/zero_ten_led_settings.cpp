/*
 * Carries the settings of a 0-10 V interface between their forms: taken over from plain gear
 * settings, compared, stored in an archive and exported as a table row. The validity bits tell
 * which values are known, and both the takeover and the archive read ask for a device read when no
 * bit is set. The registration at the end ties these steps to the class name, by which the
 * settings, family and converter registries find them, so it must run before any of those lookups.
 */
#include "configurator/pages/colour_gear/zero_ten_led_settings.h"

#include <algorithm>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

using platform::CArchive;

// This schema number is separate from the record_version that write_record stores; read_record
// branches on the latter alone.
DALI_IMPLEMENT_SERIAL(DALI0_10LEDeviceSettings, "DALI0_10LEDeviceSettings", platform::VERSIONABLE_SCHEMA | 3)

DALI0_10LEDeviceSettings::DALI0_10LEDeviceSettings(const BaseClass0_DeviceSettings& plain)
{
    copy_plain_gear_levels(*this, plain);
    rated_power = static_cast<int32_t>(plain.power_100_pct);
    bool any = false;
    // Source bits 0..5 keep their places, 7 and 8 (the fades) move to 6
    // and 7; the system-failure level stays unknown.
    const std::pair<unsigned, unsigned> carried[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {7, 6}, {8, 7}};
    // Plain settings with only bits 2 and 7 known end up with bits 2 and 6 set here. Source bit 6
    // is not in the table, so on its own it carries nothing and leaves any false.
    for (const auto& [from, to] : carried)
        if (plain.validity.test(from)) {
            validity.set(to);
            any = true;
        }
    if (!any) set_read_required();
}

// A value added to the class must join this chain, or two copies that differ only in it count as
// equal.
bool DALI0_10LEDeviceSettings::values_equal(const DALI0_10LEDeviceSettings& o) const
{
    return gear_values_equal(o) && features == o.features && scene_levels == o.scene_levels &&
           power_on_level == o.power_on_level && system_failure_level == o.system_failure_level &&
           dt1_settings.equals(o.dt1_settings) && output_range == o.output_range &&
           dimming_curve == o.dimming_curve && physical_min_level == o.physical_min_level && ext_bank == o.ext_bank &&
           converter_status == o.converter_status && converter_features == o.converter_features &&
           failure_status == o.failure_status && rated_power == o.rated_power;
}

bool DALI0_10LEDeviceSettings::has_feature(uint32_t type_code, int kind) const
{
    const auto in = [type_code](std::initializer_list<uint32_t> codes) {
        return std::find(codes.begin(), codes.end(), type_code) != codes.end();
    };
    // Product and firmware must both agree: type 301 with features 0x220 has the customised range
    // and the calibration, with 0x20 only the range. Bit 0x200 is shared, meaning calibration for
    // the listed types but inverted PWM for 324. With features still 0 every kind is refused.
    switch (kind) {
    case customised_range:
        return in({261, 266, 274, 275, 301, 302, 331, 340, 403, 407, 409}) && (features & 0x20) != 0;
    case auto_calibration:
        return in({301, 302, 340, 409}) && (features & 0x200) != 0;
    case invert_pwm:
        return type_code == 324 && (features & 0x200) != 0;
    default:
        return false;
    }
}

// The order and widths here must match read_record exactly, as nothing in the record names its
// fields. New values go at the end, with a higher record_version.
void DALI0_10LEDeviceSettings::write_record(CArchive& ar)
{
    ar.write_u32(record_version);
    ar.write_u32(features);
    ar.write_u16(groups);
    for (uint8_t s : scene_levels) ar.write_u8(s);
    for (uint8_t v : {min_level, max_level, power_on_level, system_failure_level, fade_time, fade_rate}) ar.write_u8(v);
    ar.write_i32(output_range);
    ar.write_i32(dimming_curve);
    ar.write_u8(physical_min_level);
    // The cell count goes ahead of the cells so that a reader with another ext_cells still finds
    // where dt1_settings starts.
    ar.write_u8(static_cast<uint8_t>(ext_cells));
    for (uint8_t c : ext_bank) ar.write_u8(c);
    dt1_settings.Serialize(ar);
    for (uint8_t v : {converter_status, converter_features, failure_status}) ar.write_u8(v);
    ar.write_i32(rated_power);
}

void DALI0_10LEDeviceSettings::read_record(CArchive& ar)
{
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Reading fills a copy, so an exception part way leaves this object as it was. Values an older
    // record lacks keep what the object held before.
    DALI0_10LEDeviceSettings r(*this);
    r.features = ar.read_u32();
    r.groups = ar.read_u16();
    for (uint8_t& s : r.scene_levels) s = ar.read_u8();
    for (uint8_t* v : {&r.min_level, &r.max_level, &r.power_on_level, &r.system_failure_level, &r.fade_time, &r.fade_rate})
        *v = ar.read_u8();
    r.output_range = ar.read_i32();
    r.dimming_curve = ar.read_i32();
    r.physical_min_level = ar.read_u8();
    const uint8_t cells = ar.read_u8();
    // Surplus cells are read and dropped to keep the archive position right; if the record has
    // fewer, the remaining ones keep their old content.
    for (size_t c = 0; c < cells; ++c) {
        const uint8_t b = ar.read_u8();
        if (c < ext_cells) r.ext_bank[c] = b;
    }
    r.dt1_settings.Serialize(ar);
    // A version 1 record ends after dt1_settings, and version 2 adds these three bytes. Reading
    // them regardless would consume data that follows the record.
    if (version >= 2)
        for (uint8_t* v : {&r.converter_status, &r.converter_features, &r.failure_status}) *v = ar.read_u8();
    if (version >= 3) r.rated_power = ar.read_i32();
    *this = r;
    if (validity.get_set_bit_indices().empty()) set_read_required();
}

void DALI0_10LEDeviceSettings::fill_row(gear_row& row) const
{
    using f = DALIGearsData;
    DALIGearsData& r = row.record;
    // The index into dt5_values and the offset from dt5_values_field must stay in step, 0 to 3, or
    // a value lands under another column's mark.
    row.fill(dimming_curve_bit, f::dt5_values_field, [&] { r.dt5_values[0] = static_cast<uint8_t>(dimming_curve); });
    row.fill(converter_features_bit, f::dt5_values_field + 1, [&] { r.dt5_values[1] = converter_features; });
    row.fill(converter_status_bit, f::dt5_values_field + 2, [&] { r.dt5_values[2] = converter_status; });
    row.fill(failure_status_bit, f::dt5_values_field + 3, [&] { r.dt5_values[3] = failure_status; });
    row.fill(physical_min_bit, f::phys_min_level_field, [&] { r.phys_min_level = physical_min_level; });
    // rated_power holds milliwatts (the rating as the DALI-1 gear settings
    // store it, taken over unchanged); the CSV column is the power at 100 %
    // in watts, as for every other gear, so the value is written divided by
    // 1000: written as stored, a 40 W interface would show 40000 W.
    row.fill(rated_power_bit, f::power_100_field, [&] { r.power_100 = rated_power / 1000.0; });
}

void register_zero_ten_led_settings(settings_class_registry& settings, platform::archive_class_registry& archive)
{
    settings.add("DALI0_10LEDeviceSettings", [] { return std::make_unique<DALI0_10LEDeviceSettings>(); });
    archive.add(DALI0_10LEDeviceSettings::runtime_class);
    settings_family family = family_of<DALI0_10LEDeviceSettings>();
    // The returned fields point into the settings object, so they must not outlive it.
    family.dali1_fields = [](BaseDeviceSettings& s) {
        auto& d = static_cast<DALI0_10LEDeviceSettings&>(s);
        dali1_settings_fields f = d.gear_fields(&d.power_on_level, &d.system_failure_level, d.scene_levels.data());
        f.physical_minimum = &d.physical_min_level;
        return f;
    };
    // The emergency settings are a member of the interface's settings: the caller gets a borrowed
    // pointer and must not delete it. Other device types get null.
    family.extension_settings = [](BaseDeviceSettings& s, uint8_t device_type, bool) -> BaseDeviceSettings* {
        return device_type == DALIDT1_DeviceSettings::device_type ? &static_cast<DALI0_10LEDeviceSettings&>(s).dt1_settings
                                                                  : nullptr;
    };
    settings_families().add("DALI0_10LEDeviceSettings", std::move(family));
    settings_converters().add("BaseClass0_DeviceSettings", "DALI0_10LEDeviceSettings",
                              [](const CDALIDevice&, const BaseDeviceSettings& old, int) -> std::unique_ptr<BaseDeviceSettings> {
                                  const auto* plain = dynamic_cast<const BaseClass0_DeviceSettings*>(&old);
                                  // A source of another class yields null, so no conversion takes
                                  // place.
                                  if (!plain) return nullptr;
                                  return std::make_unique<DALI0_10LEDeviceSettings>(*plain);
                              });
}
