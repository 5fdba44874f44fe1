/*
 * Carries the settings of three- and four-channel colour gear between the object and its other
 * forms: a binary archive record, an XML node and a gear data row. One template over the channel
 * count does the work for both classes, and the small helpers at the top handle a single level
 * with its colour for each form. Archive and XML input both fill a copy of the object and assign
 * it back at the end, so a failure on the way leaves the gear fields as they were. The registries
 * learn of the two classes through register_rgb_settings, which has to run before they are looked
 * up there.
 */
#include "configurator/pages/colour_gear/rgb_settings.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <cmath>
#include <string>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/pages/colour_gear/gear_record.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

using platform::CArchive;

DALI_IMPLEMENT_SERIAL(DALIRGB_DeviceSettings, "DALIRGB_DeviceSettings", platform::VERSIONABLE_SCHEMA | 4)
DALI_IMPLEMENT_SERIAL(DALIRGBW_DeviceSettings, "DALIRGBW_DeviceSettings", platform::VERSIONABLE_SCHEMA | 4)

namespace {

// Indexed by channel, in the order of the colour array. Loops run to N, so three-channel gear
// never reaches the white key.
constexpr const char* channel_keys[] = {"color-red", "color-green", "color-blue", "color-white"};

// One byte for the level, then one per channel: 4 bytes for RGB, 5 for RGBW. read_entry has to
// take them in the same order, as the record holds no field marks.
template <size_t N>
void write_entry(CArchive& ar, const rgbwaf_level<N>& e)
{
    ar.write_u8(e.level);
    for (uint8_t c : e.colour) ar.write_u8(c);
}

template <size_t N>
void read_entry(CArchive& ar, rgbwaf_level<N>& e)
{
    e.level = ar.read_u8();
    for (uint8_t& c : e.colour) c = ar.read_u8();
}

// Values are written as plain decimal numbers, so MASK appears as 255 and not as a word.
template <size_t N>
void export_entry(pugi::xml_node node, const rgbwaf_level<N>& e)
{
    gear_record::set_child_text(node, "dap", fmt::format("{:d}", e.level).c_str());
    for (size_t c = 0; c < N; ++c) gear_record::set_child_text(node, channel_keys[c], fmt::format("{:d}", e.colour[c]).c_str());
}

// A number above 255 is no level and no dimlevel: it leaves the byte as it
// is rather than storing its low eight bits (300 would become 44, a level
// the file never named).
template <size_t N>
void import_entry(pugi::xml_node node, rgbwaf_level<N>& e)
{
    // An element the file lacks arrives here as a null node, and the entry then keeps its level
    // and colour.
    if (!node) return;
    gear_record::take_child(node, "dap", e.level);
    for (size_t c = 0; c < N; ++c) gear_record::take_child(node, channel_keys[c], e.colour[c]);
}

// Only the colour goes into this record; the levels reach the row separately through row_levels().
// With three channels the fourth value stays as csv_colour_record initialises it.
template <size_t N>
csv_colour_record rgbwaf_record(const rgbwaf_level<N>& e)
{
    csv_colour_record r;
    r.type = 3;
    for (size_t c = 0; c < N; ++c) r.values[c] = e.colour[c];
    return r;
}

}  // namespace

// A field added to the class has to be added here as well, or two settings that differ only in
// that field compare as equal.
template <class D, size_t N>
bool rgbwaf_gear_settings<D, N>::fields_equal(const rgbwaf_gear_settings& o) const
{
    return this->gear_values_equal(o) && scenes == o.scenes && power_on == o.power_on &&
           system_failure == o.system_failure && gear_features == o.gear_features && colour_status == o.colour_status &&
           colour_type == o.colour_type && channel_levels == o.channel_levels && rgbwaf_control == o.rgbwaf_control &&
           assigned_colours == o.assigned_colours && power_at_100_mw == o.power_at_100_mw &&
           colour_type_features == o.colour_type_features && scene_flags == o.scene_flags;
}

// The levels lie between the colour bytes of the scenes, so this gathers a copy; changing the
// returned array does not change the scenes.
template <class D, size_t N>
std::array<uint8_t, 16> rgbwaf_gear_settings<D, N>::scene_levels() const
{
    std::array<uint8_t, 16> levels{};
    for (size_t i = 0; i < 16; ++i) levels[i] = scenes[i].level;
    return levels;
}

template <class D, size_t N>
void rgbwaf_gear_settings<D, N>::write_record(CArchive& ar)
{
    // The version goes first because read_record chooses by it which of the later fields to
    // expect. A new field belongs at the end, with record_version raised and a matching version
    // test in read_record; inserted earlier, it would shift every byte behind it in records
    // already written.
    ar.write_u32(record_version);
    ar.write_u16(groups);
    for (const entry& s : scenes) write_entry(ar, s);
    // The minimum precedes the maximum here, although their validity bits are numbered the other
    // way round (max 3, min 4).
    ar.write_u8(min_level);
    ar.write_u8(max_level);
    write_entry(ar, power_on);
    write_entry(ar, system_failure);
    ar.write_u8(fade_time);
    ar.write_u8(fade_rate);
    ar.write_u8(gear_features);
    ar.write_u8(colour_status);
    ar.write_u8(colour_type);
    for (uint8_t b : channel_levels) ar.write_u8(b);
    ar.write_u8(rgbwaf_control);
    for (uint8_t b : assigned_colours) ar.write_u8(b);
    ar.write_u32(power_at_100_mw);
    ar.write_u8(colour_type_features);
    ar.write_u32(scene_flags);
}

template <class D, size_t N>
void rgbwaf_gear_settings<D, N>::read_record(CArchive& ar)
{
    const uint32_t version = ar.read_u32();
    // Refused before any field is read, since the layout of a newer record is unknown here.
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // What an older version does not hold keeps the value it had.
    D read(static_cast<const D&>(*this));
    read.groups = ar.read_u16();
    for (entry& s : read.scenes) read_entry(ar, s);
    read.min_level = ar.read_u8();
    read.max_level = ar.read_u8();
    read_entry(ar, read.power_on);
    read_entry(ar, read.system_failure);
    read.fade_time = ar.read_u8();
    read.fade_rate = ar.read_u8();
    // The tests build on each other: a version 2 record supplies the fields up to the assigned
    // colours, while power, colour type features and scene flags keep their earlier values.
    if (version >= 2) {
        read.gear_features = ar.read_u8();
        read.colour_status = ar.read_u8();
        read.colour_type = ar.read_u8();
        for (uint8_t& b : read.channel_levels) b = ar.read_u8();
        read.rgbwaf_control = ar.read_u8();
        for (uint8_t& b : read.assigned_colours) b = ar.read_u8();
    }
    if (version >= 3) read.power_at_100_mw = ar.read_u32();
    if (version >= 4) {
        read.colour_type_features = ar.read_u8();
        read.scene_flags = ar.read_u32();
    }
    // The object changes only from here on. An exception thrown by an earlier read leaves it
    // untouched instead of half filled.
    static_cast<D&>(*this) = read;
    // This has to follow the assignment, which would otherwise overwrite the flags. Versions 1 and
    // 2 leave the flags and their validity bit alone.
    if (version == 3) {
        scene_flags = 0xFFFF;
        validity.set(scene_flags_bit);
    }
}

template <class D, size_t N>
void rgbwaf_gear_settings<D, N>::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    // Groups are a bit mask written as four hex digits: groups 0 and 2 give 0005. The import
    // parses this text as hex too.
    gear_record::fresh_child(node, "groups").text().set(fmt::format("{:04X}", groups).c_str());
    pugi::xml_node list = gear_record::fresh_child(node, "scenes");
    for (size_t i = 0; i < 16; ++i) {
        pugi::xml_node scene = list.append_child("scene");
        scene.append_attribute("number").set_value(fmt::format("{:d}", i).c_str());
        export_entry(scene, scenes[i]);
    }
    gear_record::set_child_text(node, "min-level", fmt::format("{:d}", min_level).c_str());
    gear_record::set_child_text(node, "max-level", fmt::format("{:d}", max_level).c_str());
    export_entry(gear_record::fresh_child(node, "power-on-level"), power_on);
    export_entry(gear_record::fresh_child(node, "system-fail-level"), system_failure);
    gear_record::set_child_text(node, "fade-time", fmt::format("{:d}", fade_time).c_str());
    gear_record::set_child_text(node, "fade-rate", fmt::format("{:d}", fade_rate).c_str());
    // Power is the one value here that depends on its validity bit. It is held in milliwatts and
    // written with three decimals, so none are lost: 12345 becomes 12.345.
    if (validity.test(power_bit))
        gear_record::set_child_text(node, "power-100-pct", fmt::format("{:.3f}", power_at_100_mw / 1000.0).c_str());
}

template <class D, size_t N>
bool rgbwaf_gear_settings<D, N>::import_xml(pugi::xml_node node)
{
    try {
        // The base import works on this object directly and has to come before the copy is taken.
        // Otherwise assigning the copy back would undo what the base had read.
        if (!BaseDeviceSettings::import_xml(node)) return false;
        // A value the file does not carry keeps the value the settings had:
        // an invented 0 would later go to the gear as MAX LEVEL 0.
        D read(static_cast<const D&>(*this));
        if (const pugi::xml_node g = node.child("groups"))
            read.groups = gear_record::parse_hex_u16(g.text().get()).value_or(0);
        if (const pugi::xml_node first = node.child("scenes").child("scene")) {
            // Scenes are placed by their number attribute, not by position, so they may be missing
            // or in a different order. If a number occurs twice, the later element overwrites the
            // values it carries.
            for (pugi::xml_node s = first; s; s = s.next_sibling()) {
                if (s.type() != pugi::node_element) continue;
                const std::optional<uint32_t> number = gear_record::parse_unsigned(s.attribute("number").value());
                // The number indexes an array of 16 entries, so 16 and above, or text that is no
                // number, skips the element.
                if (!number || *number >= 16) continue;
                import_entry(s, read.scenes[*number]);
            }
        }
        gear_record::take_child(node, "min-level", read.min_level);
        gear_record::take_child(node, "max-level", read.max_level);
        import_entry(node.child("power-on-level"), read.power_on);
        import_entry(node.child("system-fail-level"), read.system_failure);
        gear_record::take_child(node, "fade-time", read.fade_time);
        gear_record::take_child(node, "fade-rate", read.fade_rate);
        if (const pugi::xml_node p = node.child("power-100-pct"))
            if (const std::optional<double> watts = gear_record::parse_decimal(p.text().get())) {
                // A power that no milliwatt count holds (negative, or past
                // 32 bits) keeps the value held rather than wrapping.
                const double mw = std::round(*watts * 1000.0);
                // Rounding comes first because a decimal such as 12.345 has no exact binary form,
                // and a plain cast could end one milliwatt low. The upper bound is the largest
                // 32-bit value; a NaN fails both comparisons and is dropped too.
                if (mw >= 0 && mw <= 4294967295.0) read.power_at_100_mw = static_cast<uint32_t>(mw);
            }
        static_cast<D&>(*this) = read;
        return true;
    } catch (...) {
        return false;
    }
}

// Each fill call pairs a validity bit with the field number and the code that stores the value.
// The three have to stay matched when a field is added or moved.
template <class D, size_t N>
void rgbwaf_gear_settings<D, N>::fill_row(gear_row& row) const
{
    using f = DALIGearsData;
    DALIGearsData& r = row.record;
    row.fill(scenes_bit, f::scene_colours_field, [&] {
        for (size_t i = 0; i < 16; ++i) r.scene_colours[i] = rgbwaf_record(scenes[i]);
    });
    // The power-on colour goes into field 104 and the system-failure colour
    // into 105, as for every other colour gear: the device list's column
    // heads name 104 the power-on colour and 105 "SysFail Colour Type", and
    // the lists already written and the gateway database read them so.
    // Swapping the two here alone would put each colour under the other's
    // head.
    row.fill(power_on_bit, f::power_on_colour_field, [&] { r.power_on_colour = rgbwaf_record(power_on); });
    row.fill(system_failure_bit, f::system_failure_colour_field,
             [&] { r.system_failure_colour = rgbwaf_record(system_failure); });
    row.fill(gear_features_bit, f::dt8_values_field, [&] { r.dt8_values[0] = gear_features; });
    row.fill(colour_status_bit, f::dt8_values_field + 1, [&] { r.dt8_values[1] = colour_status; });
    row.fill(colour_type_bit, f::dt8_values_field + 2, [&] { r.dt8_values[2] = colour_type; });
    // All six channel dimlevels are offered whatever N is. Blue, for example, has c = 2 and so
    // uses bit 14 and the third dimlevel field.
    for (size_t c = 0; c < 6; ++c)
        row.fill(channel_levels_bit + c, f::dim_levels_field + static_cast<int32_t>(c),
                 [&] { r.dim_levels[c] = channel_levels[c]; });
    // The control byte takes the seventh dimlevel slot, but its bit is 19, not 18, so it cannot
    // simply join the loop above.
    row.fill(rgbwaf_control_bit, f::dim_levels_field + 6, [&] { r.dim_levels[6] = rgbwaf_control; });
    row.fill(assigned_colours_bit, f::assigned_colours_field, [&] { r.assigned_colours = assigned_colours; });
    // The channel count comes from the class and not from a read, so it is marked valid without
    // asking a validity bit.
    r.channel_count = static_cast<int32_t>(N);
    r.set_field_valid(f::channel_count_field);
    row.fill(power_bit, f::power_100_field, [&] { r.power_100 = power_at_100_mw / 1000.0; });
}

// The member definitions live in this source file, and the header declares these instances extern.
// Another channel count needs a line in both places, or its users fail to link. These lines have
// to stay below the definitions they instantiate.
template class rgbwaf_gear_settings<DALIRGB_DeviceSettings, 3>;
template class rgbwaf_gear_settings<DALIRGBW_DeviceSettings, 4>;

namespace {

template <class Settings>
void register_one(const char* name, settings_class_registry& settings, platform::archive_class_registry& archive)
{
    settings.add(name, [] { return std::make_unique<Settings>(); });
    archive.add(Settings::runtime_class);
    settings_family family = family_of<Settings>();
    // The cast is unchecked, so the function may only be given an object of the class it was
    // registered for. The power pointer it hands out points into that object and must not outlive
    // it.
    family.dali1_fields = [](BaseDeviceSettings& s) {
        auto& c = static_cast<Settings&>(s);
        // The scene levels lie between the colours: not one array.
        dali1_settings_fields f = c.gear_fields(&c.power_on.level, &c.system_failure.level);
        f.power_rating_mw = &c.power_at_100_mw;
        return f;
    };
    settings_families().add(name, std::move(family));
}

}  // namespace

void register_rgb_settings(settings_class_registry& settings, platform::archive_class_registry& archive)
{
    register_one<DALIRGB_DeviceSettings>("DALIRGB_DeviceSettings", settings, archive);
    register_one<DALIRGBW_DeviceSettings>("DALIRGBW_DeviceSettings", settings, archive);
}
