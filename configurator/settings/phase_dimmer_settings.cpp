/*
 * Keeps the settings of a dimmer and converts them between several forms: plain class 0 settings,
 * the binary network record, XML and a CSV row. Most one-byte values sit in one array, parameters,
 * and are reached through index constants, so neighbouring values can be moved as a run. The
 * validity bits say which groups of values are known; the conversion from class 0 sets them, and
 * the XML and CSV output consult them. Loading and XML import both fill a copy and assign it at
 * the end.
 */
#include "configurator/settings/phase_dimmer_settings.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/text/point_numbers.h"
#include "configurator/model/csv_data.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(DALIPD_DeviceSettings, "DALIPD_DeviceSettings", platform::VERSIONABLE_SCHEMA | 5)

DALIPD_DeviceSettings::~DALIPD_DeviceSettings() = default;

// Delegates to the default constructor first, so whatever the plain settings lack keeps its
// default value and gets no validity bit here.
DALIPD_DeviceSettings::DALIPD_DeviceSettings(const BaseClass0_DeviceSettings& plain) : DALIPD_DeviceSettings()
{
    using c0 = BaseClass0_DeviceSettings;
    time_stamp = plain.time_stamp;
    pending_write = plain.pending_write;
    // Copies a value only if the source knows it, then marks it known here. The two bit numbers
    // are passed separately because each class has its own validity constants.
    const auto carry = [&](unsigned from, unsigned to, auto&& copy) {
        if (!plain.validity.test(from)) return;
        copy();
        validity.set(to);
    };
    carry(c0::groups_bit, groups_bit, [&] { groups = plain.groups; });
    // The scene levels land in consecutive slots from scene_levels_index, the layout that the
    // record, XML and CSV code below rely on.
    carry(c0::scenes_bit, scenes_bit, [&] {
        std::copy(plain.scene_levels.begin(), plain.scene_levels.end(), parameters.begin() + scene_levels_index);
    });
    carry(c0::min_level_bit, min_level_bit, [&] { parameters[min_level_index] = plain.min_level; });
    carry(c0::max_level_bit, max_level_bit, [&] { parameters[max_level_index] = plain.max_level; });
    carry(c0::power_on_level_bit, power_on_level_bit, [&] { parameters[power_on_level_index] = plain.power_on_level; });
    carry(c0::system_failure_level_bit, system_failure_level_bit,
          [&] { parameters[system_failure_level_index] = plain.system_failure_level; });
    carry(c0::fade_time_bit, fade_time_bit, [&] { parameters[fade_time_index] = plain.fade_time; });
    carry(c0::fade_rate_bit, fade_rate_bit, [&] { parameters[fade_rate_index] = plain.fade_rate; });
    carry(c0::power_100_pct_bit, power_100_pct_bit, [&] { power_100_pct = plain.power_100_pct; });
}

namespace {

// Writes a run of neighbouring slots without a length in front, so the reader must ask for the
// same count. The caller keeps first + count within the array.
void write_parameters(platform::CArchive& ar, const DALIPD_DeviceSettings& s, size_t first, size_t count)
{
    ar.Write(s.parameters.data() + first, count);
}

void read_parameters(platform::CArchive& ar, DALIPD_DeviceSettings& s, size_t first, size_t count)
{
    ar.Read(s.parameters.data() + first, count);
}

}  // namespace

void DALIPD_DeviceSettings::Serialize(platform::CArchive& ar)
{
    // Runs before the copy for loading is made, so the base values just read are part of that copy
    // and survive the final assignment.
    BaseDeviceSettings::Serialize(ar);
    // The record keeps the field order that version 1 began with (the maker
    // bank and the feature flags after the thresholds, later fields appended
    // by version), not the order the members are declared in: every network
    // file written so far holds this order under versions 1 to 5, and a
    // version-5 record in another order could not be told apart from them.
    if (ar.IsStoring()) {
        ar.write_i32(record_version);
        ar.write_u16(groups);
        // The four runs up to the fade values take 16 + 3 + 1 + 6 = 26 bytes. They depend on the
        // order of the index constants: moving a slot inside a run changes the file format.
        write_parameters(ar, *this, scene_levels_index, 16);
        write_parameters(ar, *this, min_level_index, 3);
        write_parameters(ar, *this, system_failure_level_index, 1);
        write_parameters(ar, *this, fade_time_index, 6);
        settings_record::write_bytes(ar, bank_bytes);
        ar.write_i32(dt7_capabilities);
        write_parameters(ar, *this, dt7_features_index, 14);
        ar.write_u16(real_load_power);
        ar.write_u8(load_rating);
        ar.write_u32(power_100_pct);
        ar.write_u8(phys_min_level);
        return;
    }
    // The version decides how many of the blocks below are present. A version 3 record ends after
    // load_rating, and power_100_pct and phys_min_level then keep the values this object already
    // had.
    const int32_t version = settings_record::read_version(ar, record_version);
    // Read into a copy: a record that breaks off leaves the object as it was.
    DALIPD_DeviceSettings next(*this);
    if (version >= 1) {
        next.groups = ar.read_u16();
        read_parameters(ar, next, scene_levels_index, 16);
        read_parameters(ar, next, min_level_index, 3);
        // Before version 3 this byte is not the system failure level.
        const uint8_t failure_level = ar.read_u8();
        // The byte is consumed for every version that has this block, so that the fields after it
        // stay aligned; a version 2 record only leaves the slot unchanged.
        if (version >= 3) next.parameters[system_failure_level_index] = failure_level;
        read_parameters(ar, next, fade_time_index, 6);
        next.bank_bytes = settings_record::read_bytes(ar);
        next.dt7_capabilities = ar.read_i32();
    }
    if (version >= 2) {
        read_parameters(ar, next, dt7_features_index, 14);
        next.real_load_power = ar.read_u16();
        next.load_rating = ar.read_u8();
    }
    if (version >= 4) next.power_100_pct = ar.read_u32();
    if (version >= 5) next.phys_min_level = ar.read_u8();
    *this = next;
}

std::unique_ptr<BaseDeviceSettings> DALIPD_DeviceSettings::clone() const
{
    return std::make_unique<DALIPD_DeviceSettings>(*this);
}

bool DALIPD_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

bool DALIPD_DeviceSettings::get_groups(uint32_t& mask) const
{
    // On false the mask is not written, so the caller must check the result before using it.
    if (!validity.test(groups_bit)) return false;
    mask = groups;
    return true;
}

void DALIPD_DeviceSettings::set_groups(uint32_t mask)
{
    // Groups above 15 are dropped by the cast, and the mask counts as known from here on, even
    // when it is 0.
    groups = static_cast<uint16_t>(mask);
    validity.set(groups_bit);
}

// Packs five scattered feature bits into the low five bits of the result; bits 1, 2 and 5 are
// ignored. Features 0x48 has bits 3 and 6 set, which are entries 1 and 3 of the table, so the
// result is 2 + 8 = 10.
int32_t DALIPD_DeviceSettings::dt7_capabilities_from_features(uint8_t features)
{
    static constexpr unsigned feature_bits[] = {0, 3, 4, 6, 7};
    int32_t capabilities = 0;
    for (unsigned i = 0; i < std::size(feature_bits); ++i)
        if (features >> feature_bits[i] & 1) capabilities |= 1 << i;
    return capabilities;
}

namespace {

// The low byte of the whole text as an unsigned decimal number of any length.
std::optional<uint8_t> unsigned_text(pugi::xml_node node)
{
    const std::string text = node.text().get();
    // Signs, blanks and decimal points also count as no number, which lets the callers choose
    // their own fallback.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    unsigned low = 0;
    // Reducing at each digit keeps the sum small however long the text is, without changing the
    // low byte. "300" goes 3, 30, 300 % 256 = 44.
    for (const char c : text) low = (low * 10 + static_cast<unsigned>(c - '0')) % 256;
    return static_cast<uint8_t>(low);
}

// The whole text as hexadecimal digits worth at most 0xFFFF (leading zeros
// allowed), else 0.
uint16_t group_mask_text(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return 0;
    unsigned long mask = 0;
    for (const char c : text) {
        // Setting bit 0x20 turns an upper-case letter into lower case, so 'B' and 'b' both give
        // 11.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        mask = mask * 16 + static_cast<unsigned long>(digit);
        // Checked after each digit, so the value cannot overflow on long text. "10000" reaches
        // 65536 and gives 0, while "0001F" gives 31.
        if (mask > 0xFFFF) return 0;
    }
    return static_cast<uint16_t>(mask);
}

// Entry i belongs to slot dt7_thresholds_index + i in both export and import, so the order here
// must follow the slots.
constexpr const char* threshold_keys[] = {"up-switch-on-threshold", "up-switch-off-threshold",
                                          "down-switch-on-threshold", "down-switch-off-threshold"};

}  // namespace

void DALIPD_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    // Existing elements of these names are replaced, because import_xml takes the first match and
    // would otherwise read the older one.
    node.remove_child("groups");
    node.remove_child("scenes");
    // Hexadecimal without a prefix, as group_mask_text expects it: 0x00A3 is written as "A3".
    node.append_child("groups").text().set(fmt::format("{:X}", groups).c_str());
    pugi::xml_node scenes = node.append_child("scenes");
    for (unsigned n = 0; n < 16; ++n) {
        pugi::xml_node scene = scenes.append_child("scene");
        scene.append_attribute("number") = n;
        scene.append_child("dap").text().set(unsigned{parameters[scene_levels_index + n]});
    }
    const std::pair<const char*, size_t> levels[] = {{"min-level", min_level_index},
                                                     {"max-level", max_level_index},
                                                     {"power-on-level", power_on_level_index},
                                                     {"system-fail-level", system_failure_level_index},
                                                     {"fade-time", fade_time_index},
                                                     {"fade-rate", fade_rate_index}};
    // These levels, like the groups and scenes, are written whether or not they are marked valid;
    // the elements after them appear only with their validity bit.
    for (const auto& [key, index] : levels) node.append_child(key).text().set(unsigned{parameters[index]});
    if (validity.test(dt7_thresholds_bit))
        for (size_t i = 0; i < 4; ++i)
            node.append_child(threshold_keys[i]).text().set(unsigned{parameters[dt7_thresholds_index + i]});
    // The size test guards the two indexed reads; import_xml gives the block five bytes before it
    // writes the same positions.
    if (validity.test(bank_bytes_bit) && bank_bytes.size() > 4) {
        node.append_child("n-feature").text().set(unsigned{bank_bytes[n_feature_index]});
        node.append_child("n-mode").text().set(unsigned{bank_bytes[n_mode_index]});
    }
    if (validity.test(power_100_pct_bit))
        node.append_child("power-100-pct").text().set(fmt::format("{:.3f}", power_100_pct / 1000.0).c_str());
}

bool DALIPD_DeviceSettings::import_xml(pugi::xml_node node)
{
    // All changes go into a copy, so a refused or failed import leaves this object untouched.
    DALIPD_DeviceSettings next(*this);
    try {
        if (!next.BaseDeviceSettings::import_xml(node)) return false;
        next.groups = group_mask_text(node.child("groups").text().get());
        // Cleared first, so a scene missing from the XML ends at 0 and does not keep its old
        // level.
        for (size_t n = 0; n < 16; ++n) next.parameters[scene_levels_index + n] = 0;
        for (pugi::xml_node scene : node.child("scenes").children("scene")) {
            const std::string number_text = scene.attribute("number").value();
            if (number_text.empty() || number_text.find_first_not_of("0123456789") != std::string::npos) continue;
            // A number too large for the type is returned as the largest unsigned long, so it
            // fails the range test below. If a scene number occurs twice, the last readable level
            // wins.
            const unsigned long number = std::strtoul(number_text.c_str(), nullptr, 10);
            const std::optional<uint8_t> level = unsigned_text(scene.child("dap"));
            if (number < 16 && level) next.parameters[scene_levels_index + number] = *level;
        }
        // A missing or non-numeric element yields the fallback, not the previous value.
        const auto byte_of = [&](const char* key, uint8_t fallback) {
            const std::optional<uint8_t> v = unsigned_text(node.child(key));
            return v ? *v : fallback;
        };
        next.parameters[min_level_index] = byte_of("min-level", 0);
        next.parameters[max_level_index] = byte_of("max-level", 0);
        next.parameters[power_on_level_index] = byte_of("power-on-level", 0);
        // The only level here whose fallback is 255 instead of 0.
        next.parameters[system_failure_level_index] = byte_of("system-fail-level", 255);
        next.parameters[fade_time_index] = byte_of("fade-time", 0);
        next.parameters[fade_rate_index] = byte_of("fade-rate", 0);
        for (size_t i = 0; i < 4; ++i) next.parameters[dt7_thresholds_index + i] = byte_of(threshold_keys[i], 0);
        // Tested on the copy after the base import, so it sees the validity bits as that import
        // left them. The resize makes the block exactly five bytes long, filling a shorter one
        // with zeros.
        if (next.validity.test(bank_bytes_bit)) {
            next.bank_bytes.resize(5, 0);
            next.bank_bytes[n_feature_index] = byte_of("n-feature", 0);
            next.bank_bytes[n_mode_index] = byte_of("n-mode", 0);
        }
        // Stays 0 if the text is missing, has a character other than digits and points, or is out
        // of range.
        next.power_100_pct = 0;
        const std::string power = node.child("power-100-pct").text().get();
        if (!power.empty() && power.find_first_not_of("0123456789.") == std::string::npos) {
            // The limit keeps the product within 32 bits: 4294967 W would be 4294967000 mW, just
            // under the maximum of 4294967295.
            double watts = -1;
            // Watts with three decimals are whole milliwatts: rounded to the
            // nearest, not cut (1.001 x 1000 lies just below 1001 in binary;
            // 12.3456 W is 12346 mW).
            if (read_point_number(power, watts, std::chars_format::fixed) && watts >= 0 && watts < 4294967.0)
                next.power_100_pct = static_cast<uint32_t>(std::llround(watts * 1000.0));
        }
    } catch (const std::exception&) {
        return false;
    }
    *this = std::move(next);
    return true;
}

bool DALIPD_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t&) const
{
    // An occupied pointer is refused and not overwritten, so the caller must pass in null.
    if (out) return false;
    // A failure while filling drops the row: the caller gets none.
    try {
        auto row = std::make_unique<DALIGearsData>();
        // Marks the column as filled and tells the caller to copy the value, so that flag and
        // value go together.
        const auto field = [&](unsigned bit, int32_t id) {
            if (!validity.test(bit)) return false;
            row->set_field_valid(id);
            return true;
        };
        if (field(groups_bit, DALIGearsData::groups_field)) row->groups = groups;
        if (field(scenes_bit, DALIGearsData::scene_levels_field))
            for (size_t n = 0; n < 16; ++n) row->scene_levels[n] = parameters[scene_levels_index + n];
        if (field(min_level_bit, DALIGearsData::min_level_field)) row->min_level = parameters[min_level_index];
        if (field(max_level_bit, DALIGearsData::max_level_field)) row->max_level = parameters[max_level_index];
        if (field(power_on_level_bit, DALIGearsData::power_on_level_field))
            row->power_on_level = parameters[power_on_level_index];
        if (field(system_failure_level_bit, DALIGearsData::system_failure_level_field))
            row->system_failure_level = parameters[system_failure_level_index];
        // Both values share one byte, so the column is filled only when both are known. Fade time
        // 4 and fade rate 7 give 0x47.
        if (validity.test(fade_time_bit) && validity.test(fade_rate_bit)) {
            row->set_field_valid(DALIGearsData::fade_field);
            row->fade =
                static_cast<uint8_t>((parameters[fade_time_index] & 0x0F) << 4 | (parameters[fade_rate_index] & 0x0F));
        }
        if (validity.test(dt7_thresholds_bit))
            for (size_t i = 0; i < 4; ++i) {
                // Fields 81 to 84 go to slots 3 to 6; the table below fills the slots around them,
                // with slot = field id - 78 throughout.
                row->set_field_valid(81 + static_cast<int32_t>(i));
                row->dt7_values[3 + i] = parameters[dt7_thresholds_index + i];
            }
        const struct {
            unsigned bit;
            int32_t id;
            size_t slot;  // into dt7_values
            size_t index;
        } dt7[] = {{dt7_features_bit, 78, 0, dt7_features_index},
                   {dt7_gear_type_bit, 79, 1, dt7_gear_type_index},
                   {dt7_switch_status_bit, 80, 2, dt7_switch_status_index},
                   {dt7_error_hold_off_bit, 85, 7, dt7_error_hold_off_index}};
        for (const auto& d : dt7)
            if (field(d.bit, d.id)) row->dt7_values[d.slot] = parameters[d.index];
        if (field(dt4_dimming_curve_bit, DALIGearsData::dt4_dimming_curve_field))
            row->dt4_dimming_curve = parameters[dt4_dimming_curve_index];
        // One validity bit and one field id cover all three bytes.
        if (field(dt4_features_bit, DALIGearsData::dimmer_features_field))
            for (size_t i = 0; i < 3; ++i) row->dimmer_features[i] = parameters[dt4_features_index + i];
        // Position i selects the validity bit, field id 57 + i, the target slot and the parameter
        // slot at once, so this order must match the parameter order.
        const unsigned dt4_bits[] = {dt4_dimmer_status_bit,  dt4_failure_status_bit, dt4_temperature_bit,
                                     dt4_supply_voltage_bit, dt4_load_voltage_bit,   dt4_load_current_bit};
        for (size_t i = 0; i < 6; ++i)
            if (field(dt4_bits[i], 57 + static_cast<int32_t>(i)))
                row->dt4_values[i] = parameters[dt4_dimmer_status_index + i];
        if (field(real_load_power_bit, DALIGearsData::real_load_power_field)) row->real_load_power = real_load_power;
        if (field(load_rating_bit, DALIGearsData::load_rating_field)) row->load_rating = load_rating;
        // Stored in milliwatts, handed over in watts: 12346 becomes 12.346.
        if (field(power_100_pct_bit, DALIGearsData::power_100_field)) row->power_100 = power_100_pct / 1000.0;
        // Ownership passes to the caller only once the row is complete; until then an exception
        // frees the row and leaves out null.
        out = row.release();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
