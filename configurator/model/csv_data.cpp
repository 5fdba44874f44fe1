/*
 * Builds the rows of the device-list CSV from records whose fields each have a validity bit. A row
 * writer walks its column ids in order, turns each valid value into text and puts empty columns in
 * place of an unknown one, so that a value's position never depends on which others are known. A
 * separator goes out before each field, so a row continues whatever text the caller already holds.
 * Free text passes through one function that limits, guards and quotes it, while numbers are
 * written directly.
 */
#include "configurator/model/csv_data.h"

#include "common/text/text.h"

#include <algorithm>
#include <cstdio>

namespace {

// Longest prefix of at most max bytes that ends at a character boundary.
std::string_view cut_at_boundary(std::string_view text, size_t max)
{
    // Past this return max is smaller than the size, so text[max] below is a valid read.
    if (text.size() <= max) return text;
    // Steps back while the first byte to be dropped is a UTF-8 continuation byte (10xxxxxx). With
    // max 4, "abcé" has the second byte of "é" at index 4, so the cut moves to 3 and leaves "abc"
    // instead of half a character.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Spreadsheet programs evaluate a cell that starts with one of these characters; text_column puts
// an apostrophe before such text so that it stays text.
bool starts_like_formula(std::string_view text)
{
    if (text.empty()) return false;
    const char c = text.front();
    return c == '=' || c == '+' || c == '-' || c == '@';
}

}  // namespace

CommonCSVData::~CommonCSVData() = default;

// The order matters: guard, cut, then quote. Cutting after quoting could remove the closing quote
// or split a doubled one. The quotes therefore come on top of max_field_bytes. As an example, =A"1
// becomes "'=A""1" in the file.
std::string CommonCSVData::text_column(std::string_view text) const
{
    // The guarding apostrophe counts against the field's length too.
    const bool formula = starts_like_formula(text);
    std::string value = formula ? "'" : "";
    value += cut_at_boundary(text, max_field_bytes - value.size());
    // find() reports an empty separator at position 0 of every string, so without the empty() test
    // every value would be quoted.
    const bool needs_quotes = value.find_first_of("\"\r\n") != std::string::npos ||
                              (!separator.empty() && value.find(separator) != std::string::npos);
    if (!needs_quotes) return value;
    std::string quoted = "\"";
    for (char c : value) {
        // A quote inside a quoted field is written twice, as CSV readers expect.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// The separators are written even when the field is not valid, which keeps the later columns in
// place.
void CommonCSVData::write_common_columns(std::string& out) const
{
    out += separator;
    if (is_field_valid(0)) out += text_column(address_text);
    out += separator;
    if (is_field_valid(1)) out += std::to_string(line % 4);
}

void CommonCSVData::write_row(std::string& out) const { write_common_columns(out); }

// Only the validity is dropped here; the values stay in the object but are no longer written.
// Derived records call this first and then reset values of their own.
void CommonCSVData::clear_valid_fields() { valid_fields.clear(); }

void GroupsCSVInfo::write_row(std::string& out) const
{
    write_common_columns(out);
    out += separator;
    if (is_field_valid(group_number_field)) out += std::to_string(group_number);
    out += separator;
    // The name is converted before text_column sees it because the length limit counts UTF-8
    // bytes, not wide characters.
    if (is_field_valid(group_name_field)) out += text_column(wstring_to_utf8_counted(group_name));
}

void GroupsCSVInfo::clear_valid_fields()
{
    CommonCSVData::clear_valid_fields();
    group_name.clear();
    group_number = -1;
}

// ---- Gear and control-device records ----

namespace {

using column_texts = std::vector<std::string>;

std::string u(unsigned v) { return std::to_string(v); }

// Most significant byte first: 01 02 03 gives 0x010203, or 66051. The result holds eight bytes;
// with a larger n the leading ones would be shifted out.
uint64_t be_value(const uint8_t* bytes, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | bytes[i];
    return v;
}

std::string hex6(const std::array<uint8_t, 3>& bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(be_value(bytes.data(), 3)));
    return text;
}

std::string one_decimal(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// Number 3 with character 65 gives "3A"; a code outside 32..122, such as 0, gives "3-".
std::string hardware_text(uint8_t number, uint8_t character)
{
    std::string text = u(number);
    text += (character >= 32 && character <= 122) ? static_cast<char>(character) : '-';
    return text;
}

template <class T, size_t N>
column_texts each(const std::array<T, N>& values)
{
    column_texts out;
    for (const T& v : values) out.push_back(u(v));
    return out;
}

// The first count values, the rest of the width empty; the first value is
// written whatever the count.
template <size_t N>
column_texts counted(const std::array<uint8_t, N>& values, int32_t count)
{
    column_texts out(N);
    // The cast keeps the comparison signed. A negative count then leaves just the first value,
    // whereas an unsigned comparison would turn -1 into a huge number and fill the whole width.
    for (size_t i = 0; i < N; ++i)
        if (i == 0 || static_cast<int64_t>(i) < count) out[i] = u(values[i]);
    return out;
}

// Separators go only between the texts, so n empty texts produce n - 1 separators; the one before
// the first column comes from the caller.
void append_columns(std::string& out, const std::string& separator, const column_texts& texts)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += separator;
        out += texts[i];
    }
}

// How many CSV columns an id occupies. The width must agree with what write_row produces for the
// id, because it also sets the number of empty columns for an unknown value. Id 102 has four
// columns per primary, and the 112 of id 103 are sixteen colour records of seven columns.
size_t gear_width(int32_t id)
{
    switch (id) {
    case 33: return 16;
    case 101: return 6;
    case 102: return 24;
    case 103: return 112;
    case 104:
    case 105: return 7;
    default: return 1;
    }
}

// Like gear_width, and also the number of values written when the count belonging to a list is
// unknown.
size_t control_width(int32_t id)
{
    switch (id) {
    case 140:
    case 144: return 16;
    case 141: return 4;
    case 142: return 2;
    case 143: return 6;
    default: return 1;
    }
}

}  // namespace

// Highest bit first: value 5 with n = 4 gives "0101". Positions from 32 up are written as 0
// without shifting, since shifting a 32-bit value that far is undefined.
std::string bits_to_text(uint32_t value, unsigned n)
{
    std::string text;
    for (unsigned i = n; i-- > 0;) text += (i < 32 && (value >> i & 1)) ? '1' : '0';
    return text;
}

DALIGearsData::DALIGearsData() { set_presets(); }

// Resets just these members. The constructor and clear_valid_fields share it, so a reused record
// starts with the same scene and colour values as a new one.
void DALIGearsData::set_presets()
{
    scene_levels.fill(255);
    assigned_colours.fill(255);
    primaries.fill(csv_primary{});
    scene_colours.fill(csv_colour_record{});
    power_on_colour = {};
    system_failure_colour = {};
    channel_count = 6;
}

void DALIGearsData::clear_valid_fields()
{
    CommonCSVData::clear_valid_fields();
    set_presets();
}

// The ids serve both as validity field numbers and, in this order, as the column order. With the
// widths of gear_width the 104 ids make 270 columns, so adding or moving an id shifts everything
// after it.
const std::vector<int32_t>& DALIGearsData::columns()
{
    static const std::vector<int32_t> ids = [] {
        std::vector<int32_t> v;
        for (int32_t id = 0; id <= 105; ++id)
            if (id != 41 && id != 46) v.push_back(id);
        return v;
    }();
    return ids;
}

// Always writes seven columns, the type and six values, whatever the type uses. Type 2 with 300
// and 400 gives 2,300,400,,,, when the separator is a comma. Type 0 leaves its own column empty
// but still writes the six values.
void DALIGearsData::write_colour(std::string& out, const csv_colour_record& colour) const
{
    column_texts texts(7);
    if (colour.type != 0) texts[0] = u(colour.type);
    size_t n = 6;
    if (colour.type == 1) n = 1;
    else if (colour.type == 2) n = 2;
    else if (colour.type == 3 && is_field_valid(channel_count_field))
        n = static_cast<size_t>(std::clamp(channel_count, 0, 6));
    // Type 3 values are cut to their low byte, so 0xFFFF appears as 255; the other types keep the
    // full number.
    for (size_t i = 0; i < n; ++i)
        texts[1 + i] = u(colour.type == 3 ? (colour.values[i] & 0xFFu) : colour.values[i]);
    append_columns(out, separator, texts);
}

void DALIGearsData::write_row(std::string& out) const
{
    for (int32_t id : columns()) {
        out += separator;
        const size_t width = gear_width(id);
        if (!is_field_valid(id)) {
            append_columns(out, separator, column_texts(width));
            continue;
        }
        column_texts t;
        switch (id) {
        case 0: t = {text_column(address_text)}; break;
        case 1: t = {std::to_string(line % 4)}; break;
        case 2: t = {std::to_string(short_address)}; break;
        case 3: t = {text_column(device_name)}; break;
        case 4: t = {one_decimal(power_100)}; break;
        case 5: t = {one_decimal(power_10)}; break;
        case 6: t = {u(actual_level)}; break;
        case 7: t = {u(status)}; break;
        case 8: t = {std::to_string(operating_time)}; break;
        case 9: t = {one_decimal(energy)}; break;
        case 10: t = {text_column(gtin_text)}; break;
        case 11: t = {"V" + u(firmware[0]) + "." + u(firmware[1])}; break;
        case 12: {
            const uint64_t v = be_value(serial.data(), serial.size());
            // An all-zero serial number is written as an empty column, not as 0.
            t = {v ? std::to_string(v) : std::string()};
            break;
        }
        case 13: t = {hardware_text(hardware_number, hardware_char)}; break;
        case 14: case 15: case 16: t = {u(versions[id - 14])}; break;
        case 17: case 18: case 19: t = {u(logical_counts[id - 17])}; break;
        case 20: t = {std::to_string(be_value(oem_gtin.data(), oem_gtin.size()))}; break;
        case 21: t = {std::to_string(be_value(oem_serial.data(), oem_serial.size()))}; break;
        case 22: t = {u(phys_min_level)}; break;
        case 23: t = {u(light_source_type)}; break;
        case 24: t = {hex6(random_address)}; break;
        case 25: t = {u(operating_mode)}; break;
        case 26: t = {u(max_level)}; break;
        case 27: t = {u(min_level)}; break;
        case 28: t = {u(system_failure_level)}; break;
        case 29: t = {u(power_on_level)}; break;
        // The two halves of the byte, high one first: 0x47 gives "4.7".
        case 30: t = {u(fade >> 4u) + "." + u(fade & 0x0Fu)}; break;
        case 31: t = {u(extended_fade_time)}; break;
        case 32: {
            char text[16] = "";
            // With no group set the column stays empty; bits 0 and 2 give "0x0005".
            if (groups) std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(groups));
            t = {text};
            break;
        }
        case 33: t = each(scene_levels); break;
        case 34: t = {u(device_type)}; break;
        case 35: t = {text_column(wstring_to_utf8_counted(supported_device_types))}; break;
        case 36: case 37: case 38: case 39: case 40: t = {u(emergency[id - 36])}; break;
        case 42: t = {u(emergency_features)}; break;
        case 43: t = {u(prolong_time)}; break;
        case 44: case 45: t = {u(test_delay[id - 44])}; break;
        case 47: case 48: case 49: case 50: case 51: t = {u(emergency_tests[id - 47])}; break;
        case 52: case 53: case 54: t = {u(emergency_times[id - 52])}; break;
        case 55: t = {u(dt4_dimming_curve)}; break;
        case 56: t = {hex6(dimmer_features)}; break;
        case 63: t = {u(real_load_power)}; break;
        case 64: t = {u(load_rating)}; break;
        case 101: t = each(assigned_colours); break;
        case 102:
            for (const csv_primary& p : primaries) {
                t.push_back(u(p.level));
                // 0xFFFF in a coordinate or ty becomes an empty column; the level is written
                // whatever its value.
                for (uint16_t w : {p.x, p.y, p.ty}) t.push_back(w == 0xFFFF ? std::string() : u(w));
            }
            break;
        case 103: {
            std::string texts;
            for (size_t scene = 0; scene < scene_colours.size(); ++scene) {
                if (scene) texts += separator;
                write_colour(texts, scene_colours[scene]);
            }
            // The records already hold their own separators, so this case skips the resize and
            // append below, as the two single colours do.
            out += texts;
            continue;
        }
        case 104: write_colour(out, power_on_colour); continue;
        case 105: write_colour(out, system_failure_colour); continue;
        default:
            // These ids come in runs, each backed by one array, and the index is the distance from
            // the first id of the run: id 72 reads dt6_values[2].
            if (id >= 57 && id <= 62) t = {u(dt4_values[static_cast<size_t>(id - 57)])};
            else if (id >= 65 && id <= 69) t = {u(dt5_values[static_cast<size_t>(id - 65)])};
            else if (id >= 70 && id <= 77) t = {u(dt6_values[static_cast<size_t>(id - 70)])};
            else if (id >= 78 && id <= 85) t = {u(dt7_values[static_cast<size_t>(id - 78)])};
            else if (id >= 86 && id <= 88) t = {u(dt8_values[static_cast<size_t>(id - 86)])};
            else if (id >= 89 && id <= 93) t = {u(colour_temperatures[static_cast<size_t>(id - 89)])};
            else if (id >= 94 && id <= 100) t = {u(dim_levels[static_cast<size_t>(id - 94)])};
            break;
        }
        // Pads or cuts to the declared width, so a valid field takes exactly as many columns as an
        // unknown one.
        t.resize(width);
        append_columns(out, separator, t);
    }
    // A gear row ends with a separator after its last column; a control-device row does not.
    out += separator;
}

// Ids 0 and 1 are the common columns; the rest start at 107, clear of the gear ids. The 40 ids
// make 79 columns with the widths of control_width.
const std::vector<int32_t>& DALIControlsData::columns()
{
    static const std::vector<int32_t> ids = [] {
        std::vector<int32_t> v{0, 1};
        for (int32_t id = 107; id <= 144; ++id) v.push_back(id);
        return v;
    }();
    return ids;
}

void DALIControlsData::write_row(std::string& out) const
{
    // A list's count field lies as far after function_count_field as the list lies after
    // function_values_field. An unknown count means the full width: four for id 141.
    const auto count_of = [&](int32_t field) -> int32_t {
        const size_t k = static_cast<size_t>(field - function_values_field);
        return is_field_valid(function_count_field + static_cast<int32_t>(k)) ? counts[k]
                                                                               : static_cast<int32_t>(control_width(field));
    };
    for (int32_t id : columns()) {
        out += separator;
        const size_t width = control_width(id);
        if (!is_field_valid(id)) {
            append_columns(out, separator, column_texts(width));
            continue;
        }
        column_texts t;
        switch (id) {
        case 0: t = {text_column(address_text)}; break;
        case 1: t = {std::to_string(line % 4)}; break;
        case 107: t = {std::to_string(short_address)}; break;
        case 108: t = {text_column(device_name)}; break;
        case 109: t = {u(dali2)}; break;
        case 110: t = {u(instance_number)}; break;
        case 111:
            // The text has two forms: "IT3" for instance type 3 when dali2 is set, otherwise
            // "C1.T2" for class 1 and type 2. The second form needs both parts to be valid, or the
            // column stays empty.
            if (dali2) t = {"IT" + u(instance_type)};
            else if (is_field_valid(device_class_field) && is_field_valid(device_type_field))
                t = {"C" + std::to_string(device_class) + ".T" + std::to_string(device_type)};
            break;
        // Fixed at 24 digits with leading zeros, so a digit's place always names the same bit; the
        // groups below use 32.
        case 118: t = {"0b" + bits_to_text(event_filter, 24)}; break;
        case 122: t = {text_column(gtin_text)}; break;
        case 123: t = {"V" + u(firmware[0]) + "." + u(firmware[1])}; break;
        case 124: {
            const uint64_t v = be_value(serial.data(), serial.size());
            t = {v ? std::to_string(v) : std::string()};
            break;
        }
        case 125: t = {hardware_text(hardware_number, hardware_char)}; break;
        case 132: t = {std::to_string(be_value(oem_gtin.data(), oem_gtin.size()))}; break;
        case 133: t = {std::to_string(be_value(oem_serial.data(), oem_serial.size()))}; break;
        case 134: t = {"0b" + bits_to_text(device_groups, 32)}; break;
        case 135: t = {hex6(random_address)}; break;
        case 140: t = counted(function_values, count_of(id)); break;
        case 141: t = counted(button_timers, count_of(id)); break;
        case 142: t = counted(report_timers, count_of(id)); break;
        case 143: t = counted(occupancy_timers, count_of(id)); break;
        case 144: t = counted(light_sensor_values, count_of(id)); break;
        default:
            // Runs of ids read from one array each, as in the gear row: id 120 reads
            // event_values[1].
            if (id >= 112 && id <= 117) t = {u(instance_values[static_cast<size_t>(id - 112)])};
            else if (id >= 119 && id <= 121) t = {u(event_values[static_cast<size_t>(id - 119)])};
            else if (id >= 126 && id <= 131) t = {u(versions[static_cast<size_t>(id - 126)])};
            else if (id >= 136 && id <= 139) t = {u(device_values[static_cast<size_t>(id - 136)])};
            break;
        }
        t.resize(width);
        append_columns(out, separator, t);
    }
}
