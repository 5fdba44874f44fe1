/*
 * Holds the expander's gear values and moves them between the network file record, XML, a CSV row
 * and the older plain DALI-1 settings. A value and its validity bit are separate: the number is
 * there even when the bit is clear, and it is the bit that tells whether it is known. Bank 3 bytes
 * live in a vector that grows on demand, and set_bank_byte keeps the option bits in step with it.
 * XML import and set_last_dap_repeat both store through that method.
 */
#include "configurator/settings/expander_settings.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <charconv>
#include <string>

#include "configurator/model/csv_data.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(Expander_DeviceSettings, "Expander_DeviceSettings", platform::VERSIONABLE_SCHEMA | 2)

Expander_DeviceSettings::~Expander_DeviceSettings() = default;

// Values with a validity bit go through carry; the time stamp and the pending-write state have
// none here and are copied directly.
Expander_DeviceSettings::Expander_DeviceSettings(const BaseClass0_DeviceSettings& plain)
{
    using c0 = BaseClass0_DeviceSettings;
    time_stamp = plain.time_stamp;
    pending_write = plain.pending_write;
    // Takes a bit number of the plain class and the matching one of this class. When the source
    // bit is clear, neither value nor bit is touched, so an unknown maximum level stays at the
    // default 254 with its bit clear.
    const auto carry = [&](unsigned from, unsigned to, auto&& copy) {
        if (!plain.validity.test(from)) return;
        copy();
        validity.set(to);
    };
    carry(c0::groups_bit, groups_bit, [&] { groups = plain.groups; });
    carry(c0::scenes_bit, scenes_bit, [&] { scene_levels = plain.scene_levels; });
    carry(c0::min_level_bit, min_level_bit, [&] { min_level = plain.min_level; });
    carry(c0::max_level_bit, max_level_bit, [&] { max_level = plain.max_level; });
    carry(c0::power_on_level_bit, power_on_level_bit, [&] { power_on_level = plain.power_on_level; });
    carry(c0::system_failure_level_bit, system_failure_level_bit,
          [&] { system_failure_level = plain.system_failure_level; });
    carry(c0::fade_time_bit, fade_time_bit, [&] { fade_time = plain.fade_time; });
    carry(c0::fade_rate_bit, fade_rate_bit, [&] { fade_rate = plain.fade_rate; });
}

void Expander_DeviceSettings::Serialize(platform::CArchive& ar)
{
    // Must come first in both directions. On loading it also runs before the copy below is made,
    // so the root's values just read are part of that copy and survive the final assignment.
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_i32(record_version);
        ar.write_u16(groups);
        // The sixteen levels are written without a count; the load branch relies on the fixed
        // array size.
        ar.Write(scene_levels.data(), scene_levels.size());
        for (uint8_t b : {min_level, max_level, power_on_level, system_failure_level, fade_time, fade_rate})
            ar.write_u8(b);
        settings_record::write_bytes(ar, bank_bytes);
        // Stands after the bank bytes because version 2 appended it: a version 1 record is the
        // same sequence without this last byte.
        ar.write_u8(phys_min_level);
        return;
    }
    const int32_t version = settings_record::read_version(ar, record_version);
    // Read into a copy: a record that breaks off leaves the object as it was.
    Expander_DeviceSettings next(*this);
    // Below version 1 nothing more is read and the fields keep their values.
    if (version >= 1) {
        next.groups = ar.read_u16();
        ar.Read(next.scene_levels.data(), next.scene_levels.size());
        for (uint8_t* b : {&next.min_level, &next.max_level, &next.power_on_level, &next.system_failure_level,
                           &next.fade_time, &next.fade_rate})
            *b = ar.read_u8();
        next.bank_bytes = settings_record::read_bytes(ar);
    }
    if (version >= 2) next.phys_min_level = ar.read_u8();
    *this = next;
}

std::unique_ptr<BaseDeviceSettings> Expander_DeviceSettings::clone() const
{
    return std::make_unique<Expander_DeviceSettings>(*this);
}

bool Expander_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

bool Expander_DeviceSettings::get_groups(uint32_t& mask) const
{
    // While the groups are unknown the caller's mask is left untouched.
    if (!validity.test(groups_bit)) return false;
    mask = groups;
    return true;
}

void Expander_DeviceSettings::set_groups(uint32_t mask)
{
    // Only groups 0 to 15 fit: a mask of 0x12345 is stored as 0x2345.
    groups = static_cast<uint16_t>(mask);
    validity.set(groups_bit);
}

// An empty result means the vector ends before index. A cell that was only filled in while the
// vector grew gives 0, so for the option cells the validity bit has to be asked as well.
std::optional<uint8_t> Expander_DeviceSettings::bank_byte(size_t index) const
{
    if (index >= bank_bytes.size()) return std::nullopt;
    return bank_bytes[index];
}

// Links option cells to their bits for set_bank_byte and export_xml. Other cells, such as 5, have
// no bit and give an empty result.
std::optional<unsigned> Expander_DeviceSettings::bank_cell_bit(size_t index)
{
    switch (index) {
    case primary_failure_mode_index: return primary_failure_mode_bit;
    case last_dap_repeat_index: return last_dap_repeat_bit;
    case disable_broadcast_arc_index: return disable_broadcast_arc_bit;
    default: return std::nullopt;
    }
}

void Expander_DeviceSettings::set_bank_byte(size_t index, uint8_t value)
{
    // Storing cell 6 in an empty vector makes it seven bytes long, with cells 0 to 5 zero. Only
    // the bit of cell 6 is set, so the zero in cell 4 does not pass for a known failure mode.
    if (index >= bank_bytes.size()) bank_bytes.resize(index + 1);
    bank_bytes[index] = value;
    if (const std::optional<unsigned> bit = bank_cell_bit(index)) validity.set(*bit);
}

namespace {

// The whole text as an unsigned number in base, fitting the maximum.
bool whole_unsigned(const char* text, unsigned long maximum, int base, unsigned long& out)
{
    // A missing pugixml node or attribute yields an empty text, so absent and empty elements are
    // both refused here.
    if (!text || !*text) return false;
    const char* end = text + std::char_traits<char>::length(text);
    unsigned long v = 0;
    const auto [ptr, ec] = std::from_chars(text, end, v, base);
    // The end check refuses trailing characters, as in "12a". from_chars skips no blanks and takes
    // no plus sign or "0x" prefix, so those texts fail too. On failure out keeps its value.
    if (ec != std::errc() || ptr != end || v > maximum) return false;
    out = v;
    return true;
}

// Bound for decimal fields, the same where unsigned long has 64 bits. Callers keep the low byte of
// what passes, so 300 (0x12C) is stored as 44.
constexpr unsigned long any_number = 0xFFFFFFFFul;

struct option_key {
    const char* name;
    size_t index;
};
// Shared by export and import. Each index listed needs a case in bank_cell_bit, because export_xml
// dereferences its result unchecked.
constexpr option_key option_keys[] = {
    {"prim-fail-mode", Expander_DeviceSettings::primary_failure_mode_index},
    {"last-dap-repeat", Expander_DeviceSettings::last_dap_repeat_index},
    {"disable-bcast-arc", Expander_DeviceSettings::disable_broadcast_arc_index},
};

}  // namespace

void Expander_DeviceSettings::set_last_dap_repeat(uint8_t seconds)
{
    set_bank_byte(last_dap_repeat_index, seconds);
}

void Expander_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    // An element already present is removed first, so that the node ends up with one "groups", and
    // likewise one "scenes". The mask is written in hex without a prefix, the form import_xml
    // parses: 0x8001 becomes "8001".
    node.remove_child("groups");
    xml_append_text_child(node, "groups", fmt::format("{:X}", groups).c_str());
    node.remove_child("scenes");
    pugi::xml_node scenes = node.append_child("scenes");
    // All sixteen scenes are written whether or not the scenes bit is set, and so are the levels
    // and fades below.
    for (int n = 0; n < 16; ++n) {
        pugi::xml_node scene = scenes.append_child("scene");
        xml_append_int_attribute(scene, "number", n);
        xml_append_int_child(scene, "dap", scene_levels[static_cast<size_t>(n)]);
    }
    const std::pair<const char*, uint8_t> levels[] = {
        {"min-level", min_level},     {"max-level", max_level}, {"power-on-level", power_on_level},
        {"system-fail-level", system_failure_level}, {"fade-time", fade_time}, {"fade-rate", fade_rate}};
    for (const auto& [name, value] : levels) xml_append_int_child(node, name, value);
    // The fallback 0 covers a set bit whose cell lies beyond the end of the vector.
    for (const option_key& k : option_keys)
        if (validity.test(*bank_cell_bit(k.index))) xml_append_int_child(node, k.name, bank_byte(k.index).value_or(0));
}

// Parses into locals first and assigns the gear values at the end. Apart from the root's import,
// the only bits set here are those of the bank options, through set_bank_byte.
bool Expander_DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDeviceSettings::import_xml(node)) return false;
    try {
        unsigned long value = 0;
        // A number above FFFF counts as unparsable and gives 0; it is not cut to 16 bits.
        const uint16_t mask =
            whole_unsigned(node.child("groups").text().get(), 0xFFFF, 16, value) ? static_cast<uint16_t>(value) : 0;
        // A scene the file does not name keeps its level.
        std::array<uint8_t, 16> scenes = scene_levels;
        for (pugi::xml_node scene = node.child("scenes").child("scene"); scene; scene = scene.next_sibling("scene")) {
            unsigned long number = 0, level = 0;
            // The limit of 16 also guards the array index below. If a scene number occurs twice,
            // the last readable entry wins.
            if (!whole_unsigned(scene.attribute("number").value(), any_number, 10, number) || number >= 16) continue;
            if (!scene.child("dap") || !whole_unsigned(scene.child("dap").text().get(), any_number, 10, level)) continue;
            scenes[number] = static_cast<uint8_t>(level & 0xFF);
        }
        // An absent element gives 0 as well, neither the present value nor the class default.
        const auto level_of = [&](const char* name) {
            unsigned long v = 0;
            return whole_unsigned(node.child(name).text().get(), any_number, 10, v) ? static_cast<uint8_t>(v & 0xFF)
                                                                                    : uint8_t{0};
        };
        const uint8_t min = level_of("min-level"), max = level_of("max-level"), power_on = level_of("power-on-level"),
                      failure = level_of("system-fail-level"), fade_t = level_of("fade-time"),
                      fade_r = level_of("fade-rate");
        for (const option_key& k : option_keys) {
            unsigned long v = 0;
            // An option the file lacks keeps its byte and its bit.
            if (!whole_unsigned(node.child(k.name).text().get(), any_number, 10, v)) continue;
            set_bank_byte(k.index, static_cast<uint8_t>(v & 0xFF));
        }
        // Growing the bank vector above may throw; these plain assignments cannot. After a caught
        // exception the groups, scenes, levels and fades are therefore still the old ones.
        groups = mask;
        scene_levels = scenes;
        min_level = min;
        max_level = max;
        power_on_level = power_on;
        system_failure_level = failure;
        fade_time = fade_t;
        fade_rate = fade_r;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// On success the caller receives ownership of a new record in out; on failure out is not changed.
bool Expander_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& row) const
{
    if (row != 0) return false;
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
        // Pairs each level's bit and value with its member in the record and its field id, so one
        // loop can serve all four.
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
        // The record has one byte for both fades, so it is filled only when both are known. Time 3
        // and rate 7 give 0x37.
        if (validity.test(fade_time_bit) && validity.test(fade_rate_bit)) {
            record->fade = static_cast<uint8_t>((fade_time & 0x0F) << 4 | (fade_rate & 0x0F));
            record->set_field_valid(f::fade_field);
        }
        // Released last, so that an exception before this point still frees the record.
        out = record.release();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
