#include "configurator/pages/device_types/xy_device_settings.h"

#include "configurator/adapters/plain_dali1_fields.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

using platform::CArchive;

DALI_IMPLEMENT_SERIAL(DALIXY_DeviceSettings, "DALIXY_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

DALIXY_DeviceSettings& DALIXY_DeviceSettings::operator=(const DALIXY_DeviceSettings& other)
{
    if (this == &other) return *this;
    BaseDeviceSettings::operator=(other);
    copy_xy_fields(other);
    return *this;
}

void DALIXY_DeviceSettings::copy_xy_fields(const DALIXY_DeviceSettings& o)
{
    if (this == &o) return;
    groups = o.groups;
    scene_levels = o.scene_levels;
    scene_x = o.scene_x;
    scene_y = o.scene_y;
    min_level = o.min_level;
    max_level = o.max_level;
    power_on_level = o.power_on_level;
    power_on_x = o.power_on_x;
    power_on_y = o.power_on_y;
    system_failure_level = o.system_failure_level;
    system_failure_x = o.system_failure_x;
    system_failure_y = o.system_failure_y;
    fade_time = o.fade_time;
    fade_rate = o.fade_rate;
    colour_features = o.colour_features;
    white_mode = o.white_mode;
    white_intensity = o.white_intensity;
    white_area = o.white_area;
    primary_count = o.primary_count;
    gear_features = o.gear_features;
    colour_status = o.colour_status;
    colour_type = o.colour_type;
    primaries = o.primaries;
    power_rating_mw = o.power_rating_mw;
    colour_type_features = o.colour_type_features;
    flag_word = o.flag_word;
}

bool DALIXY_DeviceSettings::has_white_channel(int channel) const
{
    return channel == 0 && (colour_features[2] & 0x08) != 0;
}

void DALIXY_DeviceSettings::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDeviceSettings::Serialize(ar);
        ar.write_u32(record_version);
        ar.write_u16(groups);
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
        for (const primary& p : primaries) {
            ar.write_u8(p.level);
            ar.write_u16(p.x);
            ar.write_u16(p.y);
            ar.write_u16(p.ty);
        }
        ar.write_u32(power_rating_mw);
        ar.write_u8(colour_type_features);
        ar.write_u32(flag_word);
        return;
    }
    // A record that breaks off leaves the object as it was.
    const DALIXY_DeviceSettings saved(*this);
    try {
        read_record(ar);
    } catch (...) {
        *this = saved;
        throw;
    }
}

void DALIXY_DeviceSettings::read_record(CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // The blocks a version does not hold keep the values of a new object.
    DALIXY_DeviceSettings read;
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
    copy_xy_fields(read);
    if (version == 4) {
        // Gear of these records is xy gear with every flag set.
        colour_type_features = 1;
        flag_word = 0xFFFF;
        validity.set(colour_type_features_bit);
        validity.set(flag_word_bit);
    }
}

std::unique_ptr<BaseDeviceSettings> DALIXY_DeviceSettings::clone() const
{
    try {
        return std::make_unique<DALIXY_DeviceSettings>(*this);
    } catch (...) {
        return nullptr;
    }
}

bool DALIXY_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DALIXY_DeviceSettings*>(&other);
    if (!source) return false;
    *this = *source;
    return true;
}

bool DALIXY_DeviceSettings::get_groups(uint32_t& mask) const
{
    if (!validity.test(groups_bit)) return false;
    mask = groups;
    return true;
}

void DALIXY_DeviceSettings::set_groups(uint32_t mask)
{
    groups = static_cast<uint16_t>(mask);
    validity.set(groups_bit);
}

namespace {

csv_colour_record xy_record(uint16_t x, uint16_t y)
{
    csv_colour_record r;
    r.type = 2;
    r.values[0] = x;
    r.values[1] = y;
    return r;
}

}  // namespace

bool DALIXY_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& kind) const
{
    if (out || kind != 0) return false;
    try {
        auto record = std::make_unique<DALIGearsData>();
        using f = DALIGearsData;
        const auto fill = [&](size_t bit, int32_t field, auto apply) {
            if (!validity.test(bit)) return;
            apply();
            record->set_field_valid(field);
        };
        fill(groups_bit, f::groups_field, [&] { record->groups = groups; });
        fill(scenes_bit, f::scene_levels_field, [&] { record->scene_levels = scene_levels; });
        fill(scenes_bit, f::scene_colours_field, [&] {
            for (size_t i = 0; i < 16; ++i) record->scene_colours[i] = xy_record(scene_x[i], scene_y[i]);
        });
        fill(min_bit, f::min_level_field, [&] { record->min_level = min_level; });
        fill(max_bit, f::max_level_field, [&] { record->max_level = max_level; });
        fill(power_on_bit, f::power_on_level_field, [&] { record->power_on_level = power_on_level; });
        fill(power_on_bit, f::power_on_colour_field,
             [&] { record->power_on_colour = xy_record(power_on_x, power_on_y); });
        fill(system_failure_bit, f::system_failure_level_field,
             [&] { record->system_failure_level = system_failure_level; });
        fill(system_failure_bit, f::system_failure_colour_field,
             [&] { record->system_failure_colour = xy_record(system_failure_x, system_failure_y); });
        if (validity.test(fade_time_bit) && validity.test(fade_rate_bit)) {
            record->fade = static_cast<uint8_t>((fade_time & 0x0F) << 4 | (fade_rate & 0x0F));
            record->set_field_valid(f::fade_field);
        }
        fill(gear_features_bit, f::dt8_values_field, [&] { record->dt8_values[0] = gear_features; });
        fill(colour_status_bit, f::dt8_values_field + 1, [&] { record->dt8_values[1] = colour_status; });
        fill(colour_type_bit, f::dt8_values_field + 2, [&] { record->dt8_values[2] = colour_type; });
        fill(primaries_bit, f::primaries_field, [&] {
            const size_t count = validity.test(primary_count_bit) ? std::min<size_t>(primary_count, 6) : 6;
            for (size_t i = 0; i < count; ++i)
                record->primaries[i] = {primaries[i].level, primaries[i].x, primaries[i].y, primaries[i].ty};
        });
        fill(power_rating_bit, f::power_100_field, [&] { record->power_100 = power_rating_mw / 1000.0; });
        out = record.release();
        return true;
    } catch (...) {
        return false;
    }
}

bool DALIXY_DeviceSettings::operator==(const DALIXY_DeviceSettings& o) const
{
    return BaseDeviceSettings::operator==(o) && groups == o.groups && scene_levels == o.scene_levels &&
           scene_x == o.scene_x && scene_y == o.scene_y && min_level == o.min_level && max_level == o.max_level &&
           power_on_level == o.power_on_level && power_on_x == o.power_on_x && power_on_y == o.power_on_y &&
           system_failure_level == o.system_failure_level && system_failure_x == o.system_failure_x &&
           system_failure_y == o.system_failure_y && fade_time == o.fade_time && fade_rate == o.fade_rate &&
           colour_features == o.colour_features && white_mode == o.white_mode &&
           white_intensity == o.white_intensity && white_area == o.white_area && primary_count == o.primary_count &&
           gear_features == o.gear_features && colour_status == o.colour_status && colour_type == o.colour_type &&
           primaries == o.primaries && power_rating_mw == o.power_rating_mw &&
           colour_type_features == o.colour_type_features && flag_word == o.flag_word;
}

void register_xy_device_settings(settings_class_registry& settings, platform::archive_class_registry& archive)
{
    settings.add("DALIXY_DeviceSettings", [] { return std::make_unique<DALIXY_DeviceSettings>(); });
    archive.add(DALIXY_DeviceSettings::runtime_class);
    settings_family family = family_of<DALIXY_DeviceSettings>();
    family.dali1_fields = [](BaseDeviceSettings& s) {
        auto& xy = static_cast<DALIXY_DeviceSettings&>(s);
        dali1_settings_fields f = plain_dali1_fields(xy);
        f.power_rating_mw = &xy.power_rating_mw;
        return f;
    };
    settings_families().add("DALIXY_DeviceSettings", std::move(family));
}
