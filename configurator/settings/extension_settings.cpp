#include "configurator/settings/extension_settings.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "configurator/model/csv_data.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/dali2_device_settings.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_peek.h"

namespace {

bool parse_byte(const char* text, uint8_t& out)
{
    if (!text || !*text) return false;
    const char* end = text + std::char_traits<char>::length(text);
    unsigned v = 0;
    const auto [ptr, ec] = std::from_chars(text, end, v, 10);
    if (ec != std::errc() || ptr != end || v > 255) return false;
    out = static_cast<uint8_t>(v);
    return true;
}

}  // namespace

// ---- DT5 ----

// Created by the device-type map of the gear's record, not by name; the
// class record names the part for what asks a settings object its class.
DALI_IMPLEMENT_SERIAL(DT5_DeviceSettings, "DT5_DeviceSettings", 1)

DT5_DeviceSettings::~DT5_DeviceSettings() = default;

bool DT5_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DT5_DeviceSettings*>(&other);
    if (!source) return false;
    parameters.cells = source->parameters.cells;
    return true;
}

bool DT5_DeviceSettings::is_read_required() const
{
    return !(parameters.has(dimming_curve) && parameters.has(converter_features) && parameters.has(converter_status));
}

bool DT5_DeviceSettings::has_converter_feature_0() const
{
    return (parameters.get_or(converter_features, 0) & 1) != 0;
}

bool DT5_DeviceSettings::converter_status_bit_set() const
{
    const optional_byte c = parameters.get(converter_status);
    return c.has_value() && (c.value() & 1) != 0;
}

bool DT5_DeviceSettings::converter_status_bit_clear() const
{
    const optional_byte c = parameters.get(converter_status);
    return c.has_value() && (c.value() & 1) == 0;
}

// ---- DT7 ----

const std::array<const char*, 8> DT7_DeviceSettings::xml_keys = {
    "upswon_threshold", "upswoff_threshold", "dnswon_threshold", "dnswoff_threshold",
    "hold_off_time",    "features",          "gear_type",        "switch_status"};

// Made by the gear's device-type map or the dimmer's member, not by name;
// the class record names the part for what asks a settings object its class.
DALI_IMPLEMENT_SERIAL(DT7_DeviceSettings, "DT7_DeviceSettings", 1)

DT7_DeviceSettings::~DT7_DeviceSettings() = default;

bool DT7_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DT7_DeviceSettings*>(&other);
    if (!source) return false;
    parameters = source->parameters;
    return true;
}

bool DT7_DeviceSettings::is_read_required() const { return !parameters.has(0, 4); }

bool DT7_DeviceSettings::is_complete() const { return !is_read_required(); }

void DT7_DeviceSettings::export_xml(pugi::xml_node node) const
{
    // The switching part's element holds its image alone (id, runs, named
    // cells), like the colour part's: the root's "validity" belongs to the
    // gear's own element, and the part's cells carry their presence.
    save_to_xml(node, parameters);
    for (size_t i = 0; i < xml_keys.size(); ++i) {
        const optional_byte c = parameters.get(i);
        if (c.has_value()) node.append_attribute(xml_keys[i]) = static_cast<int>(c.value());
    }
}

bool DT7_DeviceSettings::import_xml(pugi::xml_node node)
{
    // The part's own form decides: an element without "validity" is read.
    // Earlier builds wrote the root's "validity" here as well; where it is
    // there, it is read as before, so those files give the same settings.
    DT7_DeviceSettings next(*this);
    if (node.child("validity") && !next.BaseDeviceSettings::import_xml(node)) return false;
    if (!node.attribute("id")) {
        // Without "id": the form this program's earlier builds exported, one
        // element per present cell and no image id. Refusing it would make
        // the settings files users saved with those builds unreadable, so it
        // is read into the cells; an element that is no byte is passed over.
        for (size_t i = 0; i < xml_keys.size(); ++i) {
            const pugi::xml_node child = node.child(xml_keys[i]);
            uint8_t v = 0;
            if (child && parse_byte(child.text().get(), v)) next.parameters.set(i, v);
        }
        *this = next;
        return true;
    }
    // A piece of a run that is no hex byte stores 0, as the form has it. An
    // image that is refused (another image's id) takes none of the named
    // values either: an import that fails leaves the settings as they were,
    // rather than half of another device's thresholds under a failure.
    if (!load_from_xml(node, next.parameters, bad_hex_piece::zero)) return false;
    // A named value overrides its cell; one that is no byte 0..255 is not
    // taken. Export writes every cell as 0..255, so anything else is a
    // damaged or edited file: cut to a byte, "300" would become threshold
    // 44, and a text read as a number would become 0, a threshold the gear
    // never held that the next write would send to it.
    for (size_t i = 0; i < xml_keys.size(); ++i) {
        uint8_t v = 0;
        if (const pugi::xml_attribute a = node.attribute(xml_keys[i]); a && parse_byte(a.value(), v))
            next.parameters.set(i, v);
    }
    *this = next;
    return true;
}

bool DT7_DeviceSettings::has_threshold_feature() const
{
    return (parameters.get_or(features, 0) & 0x08) != 0;
}

// ---- DT8 ----

DALI_IMPLEMENT_SERIAL(DALIDT8_DeviceSettings, "DALIDT8_DeviceSettings", 1)

DALIDT8_DeviceSettings::~DALIDT8_DeviceSettings() = default;

bool DALIDT8_DeviceSettings::is_read_required() const
{
    return parameters.has(colour_type_features) ? read_required : true;
}

void DALIDT8_DeviceSettings::Serialize(platform::CArchive& ar) { serialize_marking_empty(ar); }

void DALIDT8_DeviceSettings::export_xml(pugi::xml_node node) const
{
    save_to_xml(node, parameters);
}

bool DALIDT8_DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!node.attribute("id") && !node.child("data") && node.child("raw")) {
        // The form this program's earlier builds exported: the root's part
        // and the image in "raw", no "id". Refusing it would make the files
        // users saved with those builds lose their colour settings.
        if (!BaseDeviceSettings::import_xml(node)) return false;
        parameters_container<265> next;
        if (!load_from_xml(node.child("raw"), next)) return false;
        parameters = next;
        return true;
    }
    parameters_container<265> next;
    next.id = parameters.id;
    if (!load_from_xml(node, next, bad_hex_piece::zero, xml_offset::decimal)) return false;
    parameters = next;
    return true;
}

DALIDT8_DeviceSettings::slot DALIDT8_DeviceSettings::scene_slot(unsigned scene)
{
    // Refused from scene 16 on, not only where the cells would pass the
    // image (scene 20): scenes 16..19 would read and write the power-on,
    // system-failure, gear-features and actual-colour cells as if they were
    // a scene's colour. The error is the image's own bounds error, so that
    // a caller that catches it for the cell reads catches this too.
    if (scene >= 16) throw std::runtime_error("parameters_container: access outside bounds!");
    return {scene_colour_types + scene, scene_colour_values + colour_value_bytes * scene};
}

bool DALIDT8_DeviceSettings::has_slot_value(slot s) const
{
    const optional_byte t = parameters.get(s.type_cell);
    if (!t.has_value()) return false;
    const size_t n = colour_value_size(t.value());
    if (n == 0) return true;
    if (s.value_cell + n > cell_count) return false;
    return parameters.has(s.value_cell, n);
}

DALIDT8_DeviceSettings::colour_value DALIDT8_DeviceSettings::get_slot_value(slot s) const
{
    colour_value out{};
    for (size_t i = 0; i < colour_value_bytes; ++i) out[i] = parameters.get_or(s.value_cell + i, 0xFF);
    return out;
}

void DALIDT8_DeviceSettings::set_slot_value(slot s, const colour_value& value)
{
    for (size_t i = 0; i < colour_value_bytes; ++i) parameters.set(s.value_cell + i, value[i]);
}

uint16_t DALIDT8_DeviceSettings::get_slot_word(slot s, unsigned word) const
{
    return parameters.get_u16_le(s.value_cell + 2 * word, 0xFFFF);
}

// The value as stored, absent bytes as 0: what the setters that replace
// only their own bytes start from.
DALIDT8_DeviceSettings::colour_value DALIDT8_DeviceSettings::stored_slot_value(slot s) const
{
    colour_value v{};
    for (size_t i = 0; i < colour_value_bytes; ++i) v[i] = parameters.get_or(s.value_cell + i, 0);
    return v;
}

void DALIDT8_DeviceSettings::set_slot_tc(slot s, uint16_t mirek, bool keep_other_bytes)
{
    colour_value v{};
    v.fill(0xFF);
    if (keep_other_bytes) v = stored_slot_value(s);
    v[0] = static_cast<uint8_t>(mirek);
    v[1] = static_cast<uint8_t>(mirek >> 8);
    set_slot_value(s, v);
    set_slot_type(s, 0x20);
}

void DALIDT8_DeviceSettings::set_slot_word(slot s, unsigned word, uint16_t value, uint8_t type)
{
    colour_value v = stored_slot_value(s);
    v[2 * word] = static_cast<uint8_t>(value);
    v[2 * word + 1] = static_cast<uint8_t>(value >> 8);
    set_slot_value(s, v);
    set_slot_type(s, type);
}

void DALIDT8_DeviceSettings::set_slot_xy(slot s, uint16_t x, uint16_t y)
{
    colour_value v{};
    v.fill(0xFF);
    v[0] = static_cast<uint8_t>(x);
    v[1] = static_cast<uint8_t>(x >> 8);
    v[2] = static_cast<uint8_t>(y);
    v[3] = static_cast<uint8_t>(y >> 8);
    set_slot_value(s, v);
    set_slot_type(s, 0x10);
}

uint32_t DALIDT8_DeviceSettings::get_slot_triple(slot s, unsigned first) const
{
    uint32_t packed = 0;
    for (unsigned i = 0; i < 3; ++i) packed |= uint32_t{parameters.get_or(s.value_cell + first + i, 0)} << (8 * i);
    return packed;
}

void DALIDT8_DeviceSettings::set_slot_triple(slot s, unsigned first, uint8_t a, uint8_t b, uint8_t c)
{
    colour_value v = stored_slot_value(s);
    v[first] = a;
    v[first + 1] = b;
    v[first + 2] = c;
    set_slot_value(s, v);
    set_slot_type(s, 0x80);
}

void DALIDT8_DeviceSettings::reset_slot_colour(slot s, uint8_t type, bool keep_other_bytes)
{
    colour_value v{};
    v.fill(0xFF);
    const bool keeps = keep_other_bytes || type == 0x80;
    if (keeps) v = stored_slot_value(s);
    switch (type) {
    case 0x10: v[0] = v[1] = v[2] = v[3] = 0xFF; break;
    case 0x20: v[0] = v[1] = 0xFF; break;
    case 0x80:
        for (size_t i = 0; i < 6; ++i) v[i] = 0xFF;
        break;
    default: v.fill(0xFF); break;
    }
    set_slot_value(s, v);
    set_slot_type(s, type);
}

void DALIDT8_DeviceSettings::set_scene_colour_word(unsigned scene, uint16_t word)
{
    parameters.set_u16_le(scene_slot(scene).value_cell, word);
}

void DALIDT8_DeviceSettings::clear_all_scene_colours()
{
    parameters.invalidate_range(scene_colour_types, 16);
    parameters.invalidate_range(scene_colour_values, 16 * colour_value_bytes);
}

bool DALIDT8_DeviceSettings::supports_xy() const { return (parameters.get_or(colour_type_features, 0) & 1) != 0; }

bool DALIDT8_DeviceSettings::supports_tc() const { return (parameters.get_or(colour_type_features, 0) & 2) != 0; }

int DALIDT8_DeviceSettings::rgbwaf_channel_count() const { return parameters.get_or(colour_type_features, 0) >> 5 & 7; }

unsigned DALIDT8_DeviceSettings::get_supported_colour_type_count() const
{
    const optional_byte f = parameters.get(colour_type_features);
    if (!f.has_value()) return 0;
    const uint8_t v = f.value();
    return (v & 1u) + (v >> 1 & 1u) + ((v & 0x1C) ? 1u : 0u) + ((v >> 5) ? 1u : 0u);
}

int DALIDT8_DeviceSettings::primary_count() const
{
    const optional_byte f = parameters.get(colour_type_features);
    return f.has_value() ? (f.value() >> 2 & 7) : 0;
}

bool DALIDT8_DeviceSettings::supports_colour_type(uint8_t type) const
{
    const optional_byte f = parameters.get(colour_type_features);
    if (!f.has_value()) return false;
    const uint8_t v = f.value();
    switch (type) {
    case 0x10: return (v & 1) != 0;
    case 0x20: return (v & 2) != 0;
    case 0x40: return (v >> 2 & 7) != 0;
    case 0x80: return (v >> 5 & 7) != 0;
    default: return false;
    }
}

uint8_t DALIDT8_DeviceSettings::get_preferred_colour_type() const
{
    for (const uint8_t type : {uint8_t{0x20}, uint8_t{0x80}, uint8_t{0x10}, uint8_t{0x40}})
        if (supports_colour_type(type)) return type;
    return 0xFF;
}

size_t DALIDT8_DeviceSettings::colour_value_size(uint8_t type) const
{
    const optional_byte f = parameters.get(colour_type_features);
    const uint8_t v = f.has_value() ? f.value() : 0;
    switch (type) {
    case 0x10: return 4;
    case 0x20: return 2;
    case 0x40: return 2u * (v >> 2 & 7);
    case 0x80: return v >> 5 & 7;
    default: return 0;
    }
}

bool DALIDT8_DeviceSettings::has_actual_colour_value() const { return has_slot_value(actual_slot); }

DALIDT8_DeviceSettings::colour_value DALIDT8_DeviceSettings::get_actual_colour_bytes() const
{
    return get_slot_value(actual_slot);
}

void DALIDT8_DeviceSettings::set_actual_colour_value(const colour_value& value) { set_slot_value(actual_slot, value); }

uint32_t DALIDT8_DeviceSettings::get_actual_colour_rgb() const
{
    const colour_value v = get_actual_colour_bytes();
    return uint32_t{v[0]} | uint32_t{v[1]} << 8 | uint32_t{v[2]} << 16;
}

std::vector<uint8_t> DALIDT8_DeviceSettings::get_assigned_colours() const
{
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < 6; ++i) {
        const optional_byte c = parameters.get(channel_assignment + i);
        if (c.has_value() && c.value() >= 1 && c.value() <= 6) codes.push_back(c.value());
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

uint8_t DALIDT8_DeviceSettings::get_assigned_colour_mask() const
{
    uint8_t mask = 0;
    for (uint8_t code : get_assigned_colours()) mask |= static_cast<uint8_t>(1u << (code - 1));
    return mask;
}

void DALIDT8_DeviceSettings::get_rgb_channels(bool& red, bool& green, bool& blue) const
{
    const uint8_t mask = get_assigned_colour_mask();
    red = (mask & 0x01) != 0;
    green = (mask & 0x02) != 0;
    blue = (mask & 0x04) != 0;
}

void DALIDT8_DeviceSettings::get_channel_labels(std::wstring& rgb, std::wstring& waf) const
{
    static constexpr wchar_t letters[] = L"RGBWAF";
    rgb.clear();
    waf.clear();
    for (uint8_t code : get_assigned_colours()) (code <= 3 ? rgb : waf) += letters[code - 1];
}

void DALIDT8_DeviceSettings::format_rgbwaf_texts(const colour_value& value, std::wstring& rgb, std::wstring& waf,
                                                 bool hex) const
{
    std::wstring texts[2];
    bool mask[2] = {true, true};
    for (uint8_t code : get_assigned_colours()) {
        const unsigned which = code <= 3 ? 0 : 1;
        const uint8_t b = value[code - 1u];
        std::wstring& text = texts[which];
        mask[which] = mask[which] && b == 0xFF;
        if (hex) {
            static constexpr wchar_t digits[] = L"0123456789abcdef";
            if (text.empty()) text = L"#";
            text += digits[b >> 4];
            text += digits[b & 0x0F];
        } else {
            if (!text.empty()) text += L",";
            text += std::to_wstring(b);
        }
    }
    rgb = mask[0] ? std::wstring(L"MASK") : texts[0];
    waf = mask[1] ? std::wstring(L"MASK") : texts[1];
}

void DALIDT8_DeviceSettings::get_waf_channels(bool& white, bool& amber, bool& free_colour) const
{
    const uint8_t mask = get_assigned_colour_mask();
    white = (mask & 0x08) != 0;
    amber = (mask & 0x10) != 0;
    free_colour = (mask & 0x20) != 0;
}

// ---- Cell operations ----

void invalidate_cells(DALIDataArray<120>& image, size_t start, size_t count)
{
    image.invalidate_range(start, count);
}

bool has_cells(const DALIDataArray<120>& image, size_t start, size_t count)
{
    if (count == 1) return start < 120 && image.cells[start].has_value();
    return image.has_values(start, count);
}

void invalidate_parameter_u32(BaseDALI2DeviceSettings& settings, size_t index)
{
    settings.parameters.invalidate_range(index, 4);
}

void invalidate_parameter(BaseDALI2DeviceSettings& settings, size_t base, size_t offset)
{
    settings.parameters.cells.at(base + offset).reset();
}

bool has_parameter_u16(const BaseDALI2DeviceSettings& settings, size_t index)
{
    return index + 2 <= dali2_parameter_cells && settings.parameters.has_values(index, 2);
}

bool has_parameter(const BaseDALI2DeviceSettings& settings, size_t base, size_t offset)
{
    const size_t i = base + offset;
    return i < dali2_parameter_cells && settings.parameters.cells[i].has_value();
}

optional_byte get_parameter(const BaseDALI2DeviceSettings& settings, size_t base, size_t offset)
{
    const size_t i = base + offset;
    return i < dali2_parameter_cells ? settings.parameters.cells[i] : optional_byte{};
}

void set_parameter_cell(BaseDALI2DeviceSettings& settings, size_t base, size_t offset, uint8_t value)
{
    const size_t i = base + offset;
    if (i < dali2_parameter_cells) settings.parameters.cells[i] = value;
}

std::pair<bank_location, uint8_t> read_location(const base_memory_bank& bank, const bank_location& at,
                                                uint8_t fallback)
{
    if (at.cell == 0xFF) return {at, fallback};
    return {at, bank.cells[at.cell].value_or(fallback)};
}

void set_location_byte(base_memory_bank& bank, const bank_location& at, uint8_t value)
{
    if (at.cell != 0xFF) bank.cells[at.cell] = value;
}

void set_cell_7(base_memory_bank& bank, uint8_t value) { bank.cells[7] = value; }

void set_date_time_cells(base_memory_bank& bank, double ole_date, bool valid)
{
    // The OLE range: years 100 to 9999.
    constexpr double min_date = -657434.0, max_date = 2958465.99999;
    if (!valid || !std::isfinite(ole_date) || ole_date < min_date || ole_date > max_date) {
        bank.fill_cells(15, 0xFF, 6);
        return;
    }
    // Before 1899-12-30 the fraction still counts forward from the day's start.
    double day_part = std::trunc(ole_date);
    double time_part = std::fabs(ole_date - day_part);
    int64_t seconds = std::llround(time_part * 86400.0);
    int64_t days = static_cast<int64_t>(day_part);
    if (seconds >= 86400) {
        seconds -= 86400;
        days += ole_date < 0 ? -1 : 1;
    }
    // Days since 1899-12-30 to a civil date (proleptic Gregorian).
    const int64_t z = days - 25569 + 719468;  // 1970-01-01 is OLE day 25569
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const int64_t values[6] = {year - 2000, month, day, seconds / 3600, seconds / 60 % 60, seconds % 60};
    for (unsigned i = 0; i < 6; ++i) bank.cells[15 + i] = static_cast<uint8_t>(values[i] & 0xFF);
}

void clear_validity_from_mask(validity_flags<settings_validity_bits>& validity, uint32_t mask)
{
    validity.clear_bits_from_mask(mask);
}

std::array<uint8_t, 3> pack_22bit_value(unsigned type, unsigned bits, uint32_t value)
{
    if (type > 3) return {0, 0, 0};
    uint32_t word = type << 22;
    if (bits > 0) {
        const unsigned width = std::min(bits, 22u);
        const uint32_t masked = value & ((width >= 32 ? 0 : (1u << width)) - 1u);
        word |= masked << (22 - width);
    }
    return {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
}

void copy_colour_temperature_limits(const DALIDT8_DeviceSettings& dt8, DALIGearsData& record)
{
    using d8 = DALIDT8_DeviceSettings;
    using f = DALIGearsData;
    const std::pair<size_t, int32_t> limits[] = {{d8::tc_physical_coolest, 90}, {d8::tc_coolest, 91},
                                                 {d8::tc_physical_warmest, 92}, {d8::tc_warmest, 93}};
    for (const auto& [cell, id] : limits) {
        if (!dt8.parameters.has_u16(cell)) continue;
        record.colour_temperatures[static_cast<size_t>(id - f::colour_temperatures_field)] = dt8.parameters.get_u16_le(cell, 0);
        record.set_field_valid(id);
    }
}
