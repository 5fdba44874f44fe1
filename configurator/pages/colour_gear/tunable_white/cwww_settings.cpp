/*
 * Holds the settings of one tunable-white gear and carries them between four forms: the object
 * itself, the binary archive record, an XML node and a row of the device list. Both loading paths
 * fill a working copy and assign it to the object only at the end, so a load that breaks off does
 * not leave this class's fields half replaced. The writing and reading functions mirror each other
 * by hand, in byte order for the record and in key and number base for the XML, so a change on one
 * side needs its counterpart. register_cwww_settings makes the class known to the registries.
 */
#include "configurator/pages/colour_gear/tunable_white/cwww_settings.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <cmath>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/pages/colour_gear/gear_record.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

using platform::CArchive;

// Schema 6 equals record_version, but write_record also puts its own version number into the
// stream, and read_record decides by that one which fields follow.
DALI_IMPLEMENT_SERIAL(DALICWWW_DeviceSettings, "DALICWWW_DeviceSettings", platform::VERSIONABLE_SCHEMA | 6)

namespace {

// The "l-mode" keys and the bank-4 cells they carry.
constexpr std::pair<const char*, size_t> mode_keys[] = {
    {"l-mode-0", 3}, {"l-mode-1", 4}, {"l-mode-3", 6}, {"l-mode-4", 7}};

// The two numbers use different bases: level 254 with 250 mirek (4000 K) becomes "254" and "FA",
// and a masked pair becomes "255" and "FFFF". import_level must read them the same way.
void export_level(pugi::xml_node node, uint8_t level, uint16_t tc)
{
    gear_record::set_child_text(node, "dap", fmt::format("{:d}", level).c_str());
    gear_record::set_child_text(node, "color-temperature", fmt::format("{:X}", tc).c_str());
}

void import_level(pugi::xml_node node, uint8_t& level, uint16_t& tc)
{
    // An absent element leaves both references untouched, so the caller's working copy keeps the
    // level and Tc it already held. The same goes for a Tc text that is no hexadecimal number.
    if (!node) return;
    gear_record::take_child_low_bits(node, "dap", level);
    if (const pugi::xml_node t = node.child("color-temperature"))
        if (const std::optional<uint16_t> v = gear_record::parse_hex_u16(t.text().get())) tc = *v;
}

// The Tc goes in as raw mirek, MASK included (65535). The other values stay as csv_colour_record
// initialises them.
csv_colour_record tc_record(uint16_t tc)
{
    csv_colour_record r;
    r.type = 1;
    r.values[0] = tc;
    return r;
}

}  // namespace

// A field left out here would let two differing settings pass as equal, so a new field belongs
// here as well as in copy_fields_from and the record functions. Of bank 4 only the cells are
// compared, since the constructor of CWWWSettingsBank fixes the bank number at 4.
bool DALICWWW_DeviceSettings::fields_equal(const DALICWWW_DeviceSettings& o) const
{
    return gear_values_equal(o) && scenes == o.scenes && power_on_level == o.power_on_level &&
           power_on_tc == o.power_on_tc && system_failure_level == o.system_failure_level &&
           system_failure_tc == o.system_failure_tc && tc_coolest == o.tc_coolest &&
           tc_warmest == o.tc_warmest && tc_physical_coolest == o.tc_physical_coolest &&
           tc_physical_warmest == o.tc_physical_warmest && reserved_a == o.reserved_a && reserved_b == o.reserved_b &&
           feature_bytes == o.feature_bytes && auto_activation_reset == o.auto_activation_reset &&
           tc_step_count == o.tc_step_count && gear_features_status == o.gear_features_status &&
           colour_status == o.colour_status && colour_type_features == o.colour_type_features &&
           actual_tc == o.actual_tc && bank4.cells == o.bank4.cells && power_100_mw == o.power_100_mw &&
           supported_colour_types == o.supported_colour_types && flag_mask == o.flag_mask;
}

void DALICWWW_DeviceSettings::copy_fields_from(const DALICWWW_DeviceSettings& o)
{
    if (&o == this) return;
    groups = o.groups;
    scenes = o.scenes;
    min_level = o.min_level;
    max_level = o.max_level;
    power_on_level = o.power_on_level;
    power_on_tc = o.power_on_tc;
    system_failure_level = o.system_failure_level;
    system_failure_tc = o.system_failure_tc;
    fade_time = o.fade_time;
    fade_rate = o.fade_rate;
    tc_coolest = o.tc_coolest;
    tc_warmest = o.tc_warmest;
    tc_physical_coolest = o.tc_physical_coolest;
    tc_physical_warmest = o.tc_physical_warmest;
    reserved_a = o.reserved_a;
    reserved_b = o.reserved_b;
    feature_bytes = o.feature_bytes;
    auto_activation_reset = o.auto_activation_reset;
    tc_step_count = o.tc_step_count;
    gear_features_status = o.gear_features_status;
    colour_status = o.colour_status;
    colour_type_features = o.colour_type_features;
    actual_tc = o.actual_tc;
    bank4 = o.bank4;
    power_100_mw = o.power_100_mw;
    supported_colour_types = o.supported_colour_types;
    flag_mask = o.flag_mask;
}

// Each level sits next to its Tc in cwww_scene, so the levels have to be gathered into an array of
// their own; row_levels passes this one on to the device list row.
std::array<uint8_t, 16> DALICWWW_DeviceSettings::scene_levels() const
{
    std::array<uint8_t, 16> levels{};
    for (size_t i = 0; i < 16; ++i) levels[i] = scenes[i].level;
    return levels;
}

// The order and width of these writes are the file format. Up to reserved_a the record takes 74
// bytes: 4 version, 2 groups, 48 scenes, 2 min and max, 3 power-on, 3 system failure, 2 fades, 8
// limits and 2 reserved. New fields may only go at the end, together with a higher record_version
// and a matching version test in read_record.
void DALICWWW_DeviceSettings::write_record(CArchive& ar)
{
    ar.write_u32(record_version);
    ar.write_u16(groups);
    for (const cwww_scene& s : scenes) {
        ar.write_u8(s.level);
        ar.write_u16(s.colour_temperature);
    }
    ar.write_u8(min_level);
    ar.write_u8(max_level);
    ar.write_u8(power_on_level);
    ar.write_u16(power_on_tc);
    ar.write_u8(system_failure_level);
    ar.write_u16(system_failure_tc);
    ar.write_u8(fade_time);
    ar.write_u8(fade_rate);
    // The two set limits come first, then the two physical ones. fill_row and the page's limit
    // enum order them differently, so an index from there does not fit here.
    for (uint16_t v : {tc_coolest, tc_warmest, tc_physical_coolest, tc_physical_warmest}) ar.write_u16(v);
    // The reserved bytes are written back as they were read, so loading and saving a record keeps
    // them.
    for (uint8_t b : reserved_a) ar.write_u8(b);
    for (uint8_t b : reserved_b) ar.write_u8(b);
    for (uint8_t b : feature_bytes) ar.write_u8(b);
    ar.write_u8(auto_activation_reset);
    ar.write_u8(tc_step_count);
    ar.write_u8(gear_features_status);
    ar.write_u8(colour_status);
    ar.write_u8(colour_type_features);
    ar.write_u16(actual_tc);
    bank4.Serialize(ar);
    ar.write_u32(power_100_mw);
    ar.write_u8(supported_colour_types);
    ar.write_u32(flag_mask);
}

void DALICWWW_DeviceSettings::read_record(CArchive& ar)
{
    const uint32_t version = ar.read_u32();
    // Refused before any field is read, because the layout of a newer record is unknown here; the
    // object stays as it was.
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Starting from a copy keeps the base part, and gives the fields an older record lacks the
    // values held so far. In a fresh object these are the member defaults, such as a Tc step count
    // of 1. If a read throws midway, only the copy is lost.
    DALICWWW_DeviceSettings r(*this);
    r.groups = ar.read_u16();
    for (cwww_scene& s : r.scenes) {
        s.level = ar.read_u8();
        s.colour_temperature = ar.read_u16();
    }
    r.min_level = ar.read_u8();
    r.max_level = ar.read_u8();
    r.power_on_level = ar.read_u8();
    r.power_on_tc = ar.read_u16();
    r.system_failure_level = ar.read_u8();
    r.system_failure_tc = ar.read_u16();
    r.fade_time = ar.read_u8();
    r.fade_rate = ar.read_u8();
    r.tc_coolest = ar.read_u16();
    r.tc_warmest = ar.read_u16();
    r.tc_physical_coolest = ar.read_u16();
    r.tc_physical_warmest = ar.read_u16();
    for (uint8_t& b : r.reserved_a) b = ar.read_u8();
    // Each version appended its fields to the one before, so the tests are cumulative: a version 3
    // record passes this one and the next, and ends after actual_tc. Reading further than the
    // record's version would consume bytes that belong to whatever follows it.
    if (version >= 2) {
        for (uint8_t& b : r.reserved_b) b = ar.read_u8();
        for (uint8_t& b : r.feature_bytes) b = ar.read_u8();
        r.auto_activation_reset = ar.read_u8();
        r.tc_step_count = ar.read_u8();
    }
    if (version >= 3) {
        r.gear_features_status = ar.read_u8();
        r.colour_status = ar.read_u8();
        r.colour_type_features = ar.read_u8();
        r.actual_tc = ar.read_u16();
    }
    if (version >= 4) r.bank4.Serialize(ar);
    if (version >= 5) r.power_100_mw = ar.read_u32();
    if (version >= 6) {
        r.supported_colour_types = ar.read_u8();
        r.flag_mask = ar.read_u32();
    }
    *this = r;
    // Runs after the assignment so that the values and validity bits land in the final object. The
    // test is for exactly 5: version 6 has read both fields from the record, and older records
    // keep what the object held. The flag word 0x3FFFF has its lowest 18 bits set.
    if (version == 5) {
        supported_colour_types = 2;
        flag_mask = 0x3FFFF;
        validity.set(colour_types_bit);
        validity.set(flag_mask_bit);
    }
}

void DALICWWW_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    // Groups are written in hexadecimal: membership of groups 0 and 4 sets bits 0 and 4 and gives
    // "11". import_xml parses the text in base 16 again.
    gear_record::set_child_text(node, "groups", fmt::format("{:X}", groups).c_str());
    pugi::xml_node list = gear_record::fresh_child(node, "scenes");
    for (size_t i = 0; i < 16; ++i) {
        pugi::xml_node scene = list.append_child("scene");
        scene.append_attribute("number").set_value(fmt::format("{:d}", i).c_str());
        export_level(scene, scenes[i].level, scenes[i].colour_temperature);
    }
    gear_record::set_child_text(node, "min-level", fmt::format("{:d}", min_level).c_str());
    gear_record::set_child_text(node, "max-level", fmt::format("{:d}", max_level).c_str());
    export_level(gear_record::fresh_child(node, "power-on-level"), power_on_level, power_on_tc);
    export_level(gear_record::fresh_child(node, "system-fail-level"), system_failure_level, system_failure_tc);
    gear_record::set_child_text(node, "fade-time", fmt::format("{:d}", fade_time).c_str());
    gear_record::set_child_text(node, "fade-rate", fmt::format("{:d}", fade_rate).c_str());
    // Unlike the Tc beside a level, the four limits are decimal mirek: 250 is written as "250"
    // here but as "FA" under "color-temperature".
    gear_record::set_child_text(node, "coolest", fmt::format("{:d}", tc_coolest).c_str());
    gear_record::set_child_text(node, "warmest", fmt::format("{:d}", tc_warmest).c_str());
    gear_record::set_child_text(node, "physical-coolest", fmt::format("{:d}", tc_physical_coolest).c_str());
    gear_record::set_child_text(node, "physical-warmest", fmt::format("{:d}", tc_physical_warmest).c_str());
    // A cell that holds no value is written as 0. Cell 5, the calibration command, has no key in
    // mode_keys, so no command travels through these keys.
    for (const auto& [key, cell] : mode_keys)
        gear_record::set_child_text(node, key, fmt::format("{:X}", bank4[cell].value_or(0)).c_str());
    // The attributes f0 to f4 are output only: import_xml does not look at this element, and the
    // feature bytes held stay.
    pugi::xml_node features = gear_record::fresh_child(node, "l-features");
    for (size_t i = 0; i < feature_bytes.size(); ++i)
        features.append_attribute(fmt::format("f{}", i).c_str()).set_value(fmt::format("{:X}", feature_bytes[i]).c_str());
    gear_record::set_child_text(node, "auto-act-res", fmt::format("{:X}", auto_activation_reset).c_str());
    gear_record::set_child_text(node, "tc-number-of-steps", fmt::format("{:d}", tc_step_count).c_str());
    // Written in watts with three decimals, so 12345 mW gives "12.345" without loss. An unknown
    // power leaves the key out instead of showing a 0.
    if (validity.test(power_bit))
        gear_record::set_child_text(node, "power-100-pct", fmt::format("{:.3f}", power_100_mw / 1000.0).c_str());
    save_to_xml(gear_record::fresh_child(node, "bank4"), bank4);
}

bool DALICWWW_DeviceSettings::import_xml(pugi::xml_node node)
{
    try {
        // The base part is imported straight into this object, before the working copy is made.
        // The copy therefore already contains it, and the assignment at the end does not undo it.
        if (!BaseDeviceSettings::import_xml(node)) return false;
        // Keys the file does not carry, and texts that are no value, keep
        // the values held: a partial or damaged file must not zero the gear's
        // levels and colour temperatures (a level 0 would switch it off in
        // every scene). For the same reason a file with a scene list leaves
        // the scenes it does not name out of the scene (MASK), never at
        // level 0.
        DALICWWW_DeviceSettings r(*this);
        if (const pugi::xml_node g = node.child("groups"))
            if (const std::optional<uint16_t> v = gear_record::parse_hex_u16(g.text().get())) r.groups = *v;
        if (const pugi::xml_node first = node.child("scenes").child("scene")) {
            std::array<bool, 16> named{};
            // The walk goes over all siblings from the first scene on and skips comments and stray
            // text. An element is assigned by its "number" attribute, not by its position, so the
            // scenes may come in any order.
            for (pugi::xml_node s = first; s; s = s.next_sibling()) {
                if (s.type() != pugi::node_element) continue;
                const std::optional<uint32_t> number = gear_record::parse_unsigned(s.attribute("number").value());
                // The number becomes an array index, so anything from 16 up is passed over. If a
                // number occurs twice, the values of the later element win.
                if (!number || *number >= 16) continue;
                // Marked even if the element lacks a level or Tc; such a scene keeps the held
                // value for what is missing and is not masked below.
                named[*number] = true;
                import_level(s, r.scenes[*number].level, r.scenes[*number].colour_temperature);
            }
            for (size_t i = 0; i < 16; ++i)
                if (!named[i]) r.scenes[i] = {255, mask_tc};
        }
        gear_record::take_child_low_bits(node, "min-level", r.min_level);
        gear_record::take_child_low_bits(node, "max-level", r.max_level);
        import_level(node.child("power-on-level"), r.power_on_level, r.power_on_tc);
        import_level(node.child("system-fail-level"), r.system_failure_level, r.system_failure_tc);
        gear_record::take_child_low_bits(node, "fade-time", r.fade_time);
        gear_record::take_child_low_bits(node, "fade-rate", r.fade_rate);
        gear_record::take_child_low_bits(node, "coolest", r.tc_coolest);
        gear_record::take_child_low_bits(node, "warmest", r.tc_warmest);
        gear_record::take_child_low_bits(node, "physical-coolest", r.tc_physical_coolest);
        gear_record::take_child_low_bits(node, "physical-warmest", r.tc_physical_warmest);
        // These keys set single cells and have to come before the "bank4" element, whose image
        // replaces the whole bank. The cast keeps the low 8 bits, so "104" would store 0x04.
        for (const auto& [key, cell] : mode_keys)
            if (const std::optional<uint32_t> v = gear_record::child_unsigned(node, key, 16))
                r.bank4[cell] = static_cast<uint8_t>(*v);
        gear_record::take_child_low_bits(node, "auto-act-res", r.auto_activation_reset, 16);
        gear_record::take_child_low_bits(node, "tc-number-of-steps", r.tc_step_count);
        if (const pugi::xml_node p = node.child("power-100-pct"))
            if (const std::optional<uint32_t> mw = gear_record::parse_thousandths(p.text().get())) r.power_100_mw = *mw;
        if (const pugi::xml_node b = node.child("bank4")) {
            // Loaded into a separate image so that a failed load leaves the bank, with the mode
            // cells just set, as it is.
            CWWWSettingsBank image;
            if (load_from_xml(b, image)) r.bank4 = image;
        }
        *this = r;
        return true;
    } catch (...) {
        // Every exception ends here as a plain false, and the working copy with the values taken
        // so far is dropped.
        return false;
    }
}

void DALICWWW_DeviceSettings::fill_row(gear_row& row) const
{
    using f = DALIGearsData;
    DALIGearsData& r = row.record;
    // Only the colours are filled in here; the scene levels reach the row through row_levels.
    row.fill(scenes_bit, f::scene_colours_field, [&] {
        for (size_t i = 0; i < 16; ++i) r.scene_colours[i] = tc_record(scenes[i].colour_temperature);
    });
    // The power-on colour under the device list's power-on column (104),
    // the system-failure colour under "SysFail Colour Type" (105), as every
    // gear family fills them: the other way round each colour would stand
    // under the other's heading.
    row.fill(power_on_bit, f::power_on_colour_field, [&] { r.power_on_colour = tc_record(power_on_tc); });
    row.fill(system_failure_bit, f::system_failure_colour_field,
             [&] { r.system_failure_colour = tc_record(system_failure_tc); });
    // One validity bit covers four columns, so each column is marked valid on its own. Slot 0 of
    // colour_temperatures belongs to the actual Tc, hence the shift by one: i = 2 puts the
    // physical warmest limit into slot 3 and marks the field three after the first.
    if (validity.test(tc_limits_bit)) {
        const uint16_t limits[] = {tc_physical_coolest, tc_coolest, tc_physical_warmest, tc_warmest};
        for (size_t i = 0; i < 4; ++i) {
            r.colour_temperatures[i + 1] = limits[i];
            r.set_field_valid(f::colour_temperatures_field + 1 + static_cast<int32_t>(i));
        }
    }
    // The three status bytes share one array, but each has its own validity bit, so one can be
    // shown while another is unknown.
    row.fill(gear_features_bit, f::dt8_values_field, [&] { r.dt8_values[0] = gear_features_status; });
    row.fill(colour_status_bit, f::dt8_values_field + 1, [&] { r.dt8_values[1] = colour_status; });
    row.fill(colour_type_features_bit, f::dt8_values_field + 2, [&] { r.dt8_values[2] = colour_type_features; });
    row.fill(actual_tc_bit, f::colour_temperatures_field, [&] { r.colour_temperatures[0] = actual_tc; });
    // The row takes watts: 12500 mW becomes 12.5.
    row.fill(power_bit, f::power_100_field, [&] { r.power_100 = power_100_mw / 1000.0; });
}

// The class name is spelled out for the settings registry, the family table and the serial macro
// above; the spellings have to stay identical.
void register_cwww_settings(settings_class_registry& settings, platform::archive_class_registry& archive)
{
    settings.add("DALICWWW_DeviceSettings", [] { return std::make_unique<DALICWWW_DeviceSettings>(); });
    archive.add(DALICWWW_DeviceSettings::runtime_class);
    settings_family family = family_of<DALICWWW_DeviceSettings>();
    // The cast is unchecked, so this function may only be given settings of this class. The result
    // holds pointers into the object and must not outlive it.
    family.dali1_fields = [](BaseDeviceSettings& s) {
        auto& c = static_cast<DALICWWW_DeviceSettings&>(s);
        // The scene levels lie between the colours: not one array.
        dali1_settings_fields f = c.gear_fields(&c.power_on_level, &c.system_failure_level);
        f.power_rating_mw = &c.power_100_mw;
        return f;
    };
    settings_families().add("DALICWWW_DeviceSettings", std::move(family));
}
