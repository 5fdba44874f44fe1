/*
 * Stores, exports and imports the values of one control gear, and fills a CSV record from them.
 * Binary and XML reading follow the same path: the root class reads its part first, a copy of the
 * object then takes the new values, and the copy is assigned back at the end, so a failure in this
 * class's own part leaves its fields alone. The validity bits decide which values count as known;
 * the CSV record is built strictly from them, whereas the XML export writes most values regardless
 * and leaves their standing to the bits.
 */
#include "configurator/settings/class0_gear_settings.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <string>

#include "configurator/model/csv_data.h"
#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(BaseClass0_DeviceSettings, "BaseClass0_DeviceSettings", platform::VERSIONABLE_SCHEMA | 3)

namespace {

// Accepts the text only if all of it is a number of type T in the given base, so overflow,
// trailing characters and, for an unsigned T, a minus sign are refused. out keeps its value on
// failure, which import_xml relies on to leave settings unchanged.
template <class T>
bool parse_whole(const char* text, T& out, int base)
{
    if (!text || !*text) return false;
    const char* end = text + std::char_traits<char>::length(text);
    T v{};
    const auto [ptr, ec] = std::from_chars(text, end, v, base);
    if (ec != std::errc() || ptr != end) return false;
    out = v;
    return true;
}

bool parse_double(const char* text, double& out)
{
    if (!text || !*text) return false;
    const char* end = text + std::char_traits<char>::length(text);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text, end, v);
    // from_chars also reads "inf" and "nan", which could not be turned into an integer later, so
    // they are refused here.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

// The member initialiser gives zeros, and 0 would be a real scene level. 255 stands for "not
// member of the scene", so a new object belongs to no scene.
BaseClass0_DeviceSettings::BaseClass0_DeviceSettings() { scene_levels.fill(255); }

BaseClass0_DeviceSettings::~BaseClass0_DeviceSettings() = default;

void BaseClass0_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u16(groups);
        ar.Write(scene_levels.data(), scene_levels.size());
        // The order of these six bytes is the file layout and has to match the pointer list in the
        // reading branch below.
        for (uint8_t b : {min_level, max_level, power_on_level, system_failure_level, fade_time, fade_rate})
            ar.write_u8(b);
        ar.write_u8(cwww_mode);
        ar.write_u32(power_100_pct);
        return;
    }
    const uint32_t version = ar.read_u32();
    // The version is checked before any field is read, because the layout of a newer record is not
    // known here.
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read into a copy: a record that breaks off leaves the object as it was.
    BaseClass0_DeviceSettings next(*this);
    // The copy was made after the root's read, so it already carries the root's new data and the
    // assignment at the end does not undo it.
    next.groups = ar.read_u16();
    ar.Read(next.scene_levels.data(), next.scene_levels.size());
    for (uint8_t* b : {&next.min_level, &next.max_level, &next.power_on_level, &next.system_failure_level,
                       &next.fade_time, &next.fade_rate})
        *b = ar.read_u8();
    // Later fields are read only if the record's version has them. Reading them from a version 1
    // record would consume bytes that belong to whatever follows it in the archive.
    if (version >= 2) next.cwww_mode = ar.read_u8();
    if (version >= 3) next.power_100_pct = ar.read_u32();
    *this = next;
}

std::unique_ptr<BaseDeviceSettings> BaseClass0_DeviceSettings::clone() const
{
    return std::make_unique<BaseClass0_DeviceSettings>(*this);
}

bool BaseClass0_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

void BaseClass0_DeviceSettings::copy_gear_values(const BaseClass0_DeviceSettings& other)
{
    if (&other == this) return;
    copy_plain_gear_levels(*this, other);
    cwww_mode = other.cwww_mode;
    power_100_pct = other.power_100_pct;
}

bool BaseClass0_DeviceSettings::get_groups(uint32_t& mask) const
{
    // With unknown groups the caller's mask stays untouched, so the result has to be tested before
    // mask is used.
    if (!validity.test(groups_bit)) return false;
    mask = groups;
    return true;
}

void BaseClass0_DeviceSettings::set_groups(uint32_t mask)
{
    groups = static_cast<uint16_t>(mask);
    validity.set(groups_bit);
}

void BaseClass0_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    // Hexadecimal without a prefix: groups 0 and 5 are bits 0x21 and give "21". import_xml parses
    // with base 16 to match.
    const std::string group_text = fmt::format("{:x}", groups);
    pugi::xml_node groups_element = node.child("groups");
    if (!groups_element) groups_element = node.append_child("groups");
    groups_element.text().set(group_text.c_str());

    // An existing list is removed first; otherwise exporting twice into the same node would append
    // 16 more scenes to it.
    node.remove_child("scenes");
    pugi::xml_node scenes = node.append_child("scenes");
    for (int n = 0; n < 16; ++n) {
        pugi::xml_node scene = scenes.append_child("scene");
        xml_append_int_attribute(scene, "number", n);
        const int level = scene_levels[static_cast<size_t>(n)];
        xml_append_int_child(scene, "dap", level);
    }
    const std::pair<const char*, uint8_t> levels[] = {
        {"min-level", min_level},           {"max-level", max_level}, {"power-on-level", power_on_level},
        {"system-fail-level", system_failure_level}, {"fade-time", fade_time}, {"fade-rate", fade_rate}};
    for (const auto& [name, value] : levels) {
        const int v = value;
        xml_append_int_child(node, name, v);
    }
    // Unlike the levels above, the colour mode and the power figure are left out when unknown,
    // since only some gear report them.
    if (validity.test(cwww_mode_bit)) {
        const int v = cwww_mode;
        xml_append_int_child(node, "cwww-mode", v);
    }
    if (validity.test(power_100_pct_bit)) {
        // The stored number is in thousandths, so three decimals show all of it: 12345 gives
        // "12.345".
        const std::string text = fmt::format("{:.3f}", power_100_pct / 1000.0);
        xml_append_text_child(node, "power-100-pct", text.c_str());
    }
}

bool BaseClass0_DeviceSettings::import_xml(pugi::xml_node node)
{
    // The root's import has to run before the copy below is made, so that the copy starts from the
    // data and validity bits read from this file.
    if (!BaseDeviceSettings::import_xml(node)) return false;
    try {
        BaseClass0_DeviceSettings next(*this);
        unsigned group_value = 0;
        const pugi::xml_node groups_element = node.child("groups");
        // A mask above 0xFFFF is ignored rather than cut to 16 bits, which would select other
        // groups than the file names.
        if (groups_element && parse_whole(groups_element.text().get(), group_value, 16) && group_value <= 0xFFFF)
            next.groups = static_cast<uint16_t>(group_value);

        for (pugi::xml_node scene = node.child("scenes").child("scene"); scene; scene = scene.next_sibling("scene")) {
            unsigned number = 0;
            int level = 0;
            // Scenes are placed by their "number" and not by their position in the list, so a file
            // may hold some of them in any order. The levels of scenes it leaves out stay as they
            // were.
            if (!parse_whole(scene.attribute("number").value(), number, 10) || number >= 16) continue;
            if (!parse_whole(scene.child("dap").text().get(), level, 10)) continue;
            next.scene_levels[number] = static_cast<uint8_t>(level);
        }
        const std::pair<const char*, uint8_t*> levels[] = {
            {"min-level", &next.min_level},   {"max-level", &next.max_level},
            {"power-on-level", &next.power_on_level}, {"system-fail-level", &next.system_failure_level},
            {"fade-time", &next.fade_time},   {"fade-rate", &next.fade_rate},
            {"cwww-mode", &next.cwww_mode}};
        for (const auto& [name, target] : levels) {
            int v = 0;
            if (xml_get_child_int(node, name, v)) *target = static_cast<uint8_t>(v);
        }
        double power = 0;
        const pugi::xml_node power_element = node.child("power-100-pct");
        // 4294967296 is 2 to the power 32. A larger product does not fit uint32_t, and converting
        // such a double is undefined, so the check comes before the cast.
        if (power_element && parse_double(power_element.text().get(), power) && power >= 0 && power * 1000 < 4294967296.0)
            next.power_100_pct = static_cast<uint32_t>(power * 1000);
        // The validity bits stay as the root's import left them.
        next.validity = validity;
        *this = next;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool BaseClass0_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& kind) const
{
    // Record kind 0 is the one this class offers; for others out is left as it was.
    if (kind != 0) return false;
    try {
        auto record = std::make_unique<DALIGearsData>();
        using f = DALIGearsData;
        if (validity.test(groups_bit)) {
            record->groups = groups;
            record->set_field_valid(f::groups_field);
        }
        if (validity.test(scenes_bit)) {
            record->scene_levels = scene_levels;
            record->set_field_valid(f::scene_levels_field);
        }
        // Each row ties a validity bit to its value, the record's member and that member's field
        // id, so a new level needs one more row and no further code.
        const struct {
            unsigned bit;
            uint8_t value;
            uint8_t DALIGearsData::*field;
            int32_t id;
        } levels[] = {{min_level_bit, min_level, &f::min_level, f::min_level_field},
                      {max_level_bit, max_level, &f::max_level, f::max_level_field},
                      {power_on_level_bit, power_on_level, &f::power_on_level, f::power_on_level_field},
                      {system_failure_level_bit, system_failure_level, &f::system_failure_level,
                       f::system_failure_level_field}};
        for (const auto& l : levels) {
            if (!validity.test(l.bit)) continue;
            (*record).*l.field = l.value;
            record->set_field_valid(l.id);
        }
        // Both fade values share one byte of the record, so it is filled only when both are known.
        // The time goes into the upper four bits and the rate into the lower: time 4 and rate 7
        // give 0x47.
        if (validity.test(fade_time_bit) && validity.test(fade_rate_bit)) {
            record->fade = static_cast<uint8_t>((fade_rate & 0x0F) + 16 * fade_time);
            record->set_field_valid(f::fade_field);
        }
        if (validity.test(power_100_pct_bit)) {
            record->power_100 = power_100_pct / 1000.0;
            record->set_field_valid(f::power_100_field);
        }
        // release() hands the record to the caller, who must delete it. It comes last, so an
        // exception before it frees the record and leaves out unchanged.
        out = record.release();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
