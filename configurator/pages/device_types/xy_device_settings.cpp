/*
 * Holds the xy gear settings as plain fields and carries them to the places that need them: the
 * archive record, the row of the device list, comparison, copying and the class registries.
 * Writing and reading walk the fields in one fixed order, and the version number at the front of
 * the record decides which later blocks are read. The validity bits in the base part travel
 * separately from the record and say which blocks hold real values; the list row is filled by
 * them. A new field has to be added to the writer, the reader and the comparison by hand, while
 * copying picks it up by itself.
 */
#include "configurator/pages/device_types/xy_device_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

using platform::CArchive;

// The schema number here belongs to the archive's class entry. The layout of the fields follows
// record_version, which write_record stores in the record itself.
DALI_IMPLEMENT_SERIAL(DALIXY_DeviceSettings, "DALIXY_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

bool DALIXY_DeviceSettings::has_white_channel(int channel) const
{
    // This looks at the byte alone and not at its validity bit, so a caller that needs a byte
    // really read from the gear must test colour_features_bit as well. Example: 0x0C has bit 3 set
    // and passes, 0x04 does not.
    return channel == 0 && (colour_features[2] & 0x08) != 0;
}

// The order of these calls is the file format, and read_record must take the same widths in the
// same order. New fields go at the end under a higher record_version, or older records would be
// read out of step.
void DALIXY_DeviceSettings::write_record(CArchive& ar) const
{
    ar.write_u32(record_version);
    ar.write_u16(groups);
    // Level, x and y are interleaved, five bytes a scene, so scene 3 starts at offset 6 + 3 x 5 =
    // 21.
    for (size_t i = 0; i < 16; ++i) {
        ar.write_u8(scene_levels[i]);
        ar.write_u16(scene_x[i]);
        ar.write_u16(scene_y[i]);
    }
    ar.write_u8(min_level);
    ar.write_u8(max_level);
    ar.write_u8(power_on_level);
    ar.write_u16(power_on_x);
    ar.write_u16(power_on_y);
    ar.write_u8(system_failure_level);
    ar.write_u16(system_failure_x);
    ar.write_u16(system_failure_y);
    ar.write_u8(fade_time);
    ar.write_u8(fade_rate);
    ar.write_u8(white_mode);
    for (uint8_t b : colour_features) ar.write_u8(b);
    ar.write_u16(white_intensity);
    for (uint16_t v : white_area) ar.write_u16(v);
    ar.write_u8(primary_count);
    ar.write_u8(gear_features);
    ar.write_u8(colour_status);
    ar.write_u8(colour_type);
    // Six primaries of seven bytes take 42 bytes, which puts the power rating at 120 + 42 = 162.
    for (const primary& p : primaries) {
        ar.write_u8(p.level);
        ar.write_u16(p.x);
        ar.write_u16(p.y);
        ar.write_u16(p.ty);
    }
    ar.write_u32(power_rating_mw);
    ar.write_u8(colour_type_features);
    ar.write_u32(flag_word);
}

// Everything is read into a local object and assigned to this one at the end, so a read that
// throws half-way leaves the settings as they were.
void DALIXY_DeviceSettings::read_record(CArchive& ar)
{
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // The blocks a version does not hold keep the values of a new object.
    DALIXY_DeviceSettings read;
    // The base part is already in this object and is not in this record. Without this copy the
    // final assignment would reset it, validity bits included.
    read.BaseDeviceSettings::operator=(*this);
    read.groups = ar.read_u16();
    for (size_t i = 0; i < 16; ++i) {
        read.scene_levels[i] = ar.read_u8();
        read.scene_x[i] = ar.read_u16();
        read.scene_y[i] = ar.read_u16();
    }
    read.min_level = ar.read_u8();
    read.max_level = ar.read_u8();
    read.power_on_level = ar.read_u8();
    read.power_on_x = ar.read_u16();
    read.power_on_y = ar.read_u16();
    read.system_failure_level = ar.read_u8();
    read.system_failure_x = ar.read_u16();
    read.system_failure_y = ar.read_u16();
    read.fade_time = ar.read_u8();
    read.fade_rate = ar.read_u8();
    // A version-1 record ends after the fade rate. Reading on would take bytes that belong to
    // whatever follows in the archive.
    if (version >= 2) {
        read.white_mode = ar.read_u8();
        for (uint8_t& b : read.colour_features) b = ar.read_u8();
        read.white_intensity = ar.read_u16();
        for (uint16_t& v : read.white_area) v = ar.read_u16();
    }
    if (version >= 3) {
        read.primary_count = ar.read_u8();
        read.gear_features = ar.read_u8();
        read.colour_status = ar.read_u8();
        read.colour_type = ar.read_u8();
        for (primary& p : read.primaries) {
            p.level = ar.read_u8();
            p.x = ar.read_u16();
            p.y = ar.read_u16();
            p.ty = ar.read_u16();
        }
    }
    if (version >= 4) read.power_rating_mw = ar.read_u32();
    if (version >= 5) {
        read.colour_type_features = ar.read_u8();
        read.flag_word = ar.read_u32();
    }
    *this = read;
    // This must come after the assignment, which would overwrite the fields and bits again.
    // Records before version 4 get neither the values nor the bits.
    if (version == 4) {
        // Gear of these records is xy gear with every flag set.
        colour_type_features = 1;
        flag_word = 0xFFFF;
        validity.set(colour_type_features_bit);
        validity.set(flag_word_bit);
    }
}

namespace {

// Coordinates go in as raw words, so a MASK coordinate stays 0xFFFF.
csv_colour_record xy_record(uint16_t x, uint16_t y)
{
    csv_colour_record r;
    r.type = 2;
    r.values[0] = x;
    r.values[1] = y;
    return r;
}

}  // namespace

// Each block is handed over with its validity bit and its field number, so a block the gear did
// not report can be left out of the row.
void DALIXY_DeviceSettings::fill_row(gear_row& row) const
{
    using f = DALIGearsData;
    DALIGearsData& r = row.record;
    row.fill(scenes_bit, f::scene_colours_field, [&] {
        for (size_t i = 0; i < 16; ++i) r.scene_colours[i] = xy_record(scene_x[i], scene_y[i]);
    });
    // The power-on colour goes under field 104 and the system-failure colour
    // under 105, as the device list's column heads name them (104 power-on,
    // 105 "SysFail Colour Type") and as every other gear family and the
    // gateway export write them. The gear record's own table has the two the
    // other way round; files written so far and the readers of the list
    // follow the column heads, so the ids stay.
    row.fill(power_on_bit, f::power_on_colour_field, [&] { r.power_on_colour = xy_record(power_on_x, power_on_y); });
    row.fill(system_failure_bit, f::system_failure_colour_field,
             [&] { r.system_failure_colour = xy_record(system_failure_x, system_failure_y); });
    row.fill(gear_features_bit, f::dt8_values_field, [&] { r.dt8_values[0] = gear_features; });
    row.fill(colour_status_bit, f::dt8_values_field + 1, [&] { r.dt8_values[1] = colour_status; });
    row.fill(colour_type_bit, f::dt8_values_field + 2, [&] { r.dt8_values[2] = colour_type; });
    row.fill(primaries_bit, f::primaries_field, [&] {
        // The reported count is used only if it was read, and is capped at the array size: 3 gives
        // three primaries, 200 gives six. Without a valid count all six are passed on.
        const size_t count = validity.test(primary_count_bit) ? std::min<size_t>(primary_count, 6) : 6;
        for (size_t i = 0; i < count; ++i)
            r.primaries[i] = {primaries[i].level, primaries[i].x, primaries[i].y, primaries[i].ty};
    });
    // Milliwatts become watts; the divisor is a floating-point number so that 12500 gives 12.5 and
    // not 12.
    row.fill(power_rating_bit, f::power_100_field, [&] { r.power_100 = power_rating_mw / 1000.0; });
}

// The fields are listed by hand, so one that is left out would let two different settings compare
// equal.
bool DALIXY_DeviceSettings::operator==(const DALIXY_DeviceSettings& o) const
{
    return BaseDeviceSettings::operator==(o) && gear_values_equal(o) && scene_levels == o.scene_levels &&
           scene_x == o.scene_x && scene_y == o.scene_y && power_on_level == o.power_on_level &&
           power_on_x == o.power_on_x && power_on_y == o.power_on_y &&
           system_failure_level == o.system_failure_level && system_failure_x == o.system_failure_x &&
           system_failure_y == o.system_failure_y && colour_features == o.colour_features && white_mode == o.white_mode &&
           white_intensity == o.white_intensity && white_area == o.white_area && primary_count == o.primary_count &&
           gear_features == o.gear_features && colour_status == o.colour_status && colour_type == o.colour_type &&
           primaries == o.primaries && power_rating_mw == o.power_rating_mw &&
           colour_type_features == o.colour_type_features && flag_word == o.flag_word;
}

void DALIXY_DeviceSettings::copy_xy_fields(const DALIXY_DeviceSettings& other)
{
    if (&other == this) return;
    // The copy must be taken before the assignment, as it is the only place where the old base
    // part survives. Assigning the whole object and then putting the base back means new fields
    // are copied without a change here.
    const DALIXY_DeviceSettings kept(*this);
    *this = other;
    BaseDeviceSettings::operator=(kept);
}

void register_xy_device_settings(settings_class_registry& settings, platform::archive_class_registry& archive)
{
    settings.add("DALIXY_DeviceSettings", [] { return std::make_unique<DALIXY_DeviceSettings>(); });
    archive.add(DALIXY_DeviceSettings::runtime_class);
    settings_family family = family_of<DALIXY_DeviceSettings>();
    // The cast is unchecked, so the function may only be given a DALIXY_DeviceSettings. The
    // pointers it returns lead into that object and are valid only as long as it lives.
    family.dali1_fields = [](BaseDeviceSettings& s) {
        auto& xy = static_cast<DALIXY_DeviceSettings&>(s);
        dali1_settings_fields f = xy.gear_fields(&xy.power_on_level, &xy.system_failure_level, xy.scene_levels.data());
        f.power_rating_mw = &xy.power_rating_mw;
        return f;
    };
    // The family is moved away here, so its functions have to be set before this line.
    settings_families().add("DALIXY_DeviceSettings", std::move(family));
}
