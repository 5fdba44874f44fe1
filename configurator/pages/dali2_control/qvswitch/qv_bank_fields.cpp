/*
 * Converts between the raw bytes of a QVSwitch's settings and the values its pages show: stored
 * commands, destination addresses, sensor contexts and threshold levels. Apart from the bank 3
 * take-over, which writes into the target's image, the functions keep no state and work on their
 * arguments alone. Conversions come in pairs, so a change to one direction needs the same change
 * in the other. A sensor context gives a quantity key, and that key in turn selects the control
 * bank.
 */
#include "configurator/pages/dali2_control/qvswitch/qv_bank_fields.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qvswitch {

// ---- command triples ----

namespace {

// Extra 0x31 becomes flags 0x83, and extra_of turns 0x83 back into 0x31. Bits 1..3 of extra and
// bits 4..6 of the flags have no counterpart and are dropped.
uint8_t options_of(uint8_t extra) { return static_cast<uint8_t>(((extra >> 4) & 0x0F) | ((extra & 0x01) << 7)); }
uint8_t extra_of(uint8_t flags) { return static_cast<uint8_t>((flags << 4) + (flags >> 7)); }

command_data record(uint8_t code, uint8_t flags)
{
    return command_data{code, flags, {}, command_data::no_kind};
}

// Tells a DALI command number from a plain value in the code byte: code 5 with this flag is a
// command, without it the value 5.
constexpr uint8_t dali = command_data::dali_command;

}  // namespace

command_data make_state_command(uint8_t kind, uint8_t value, uint8_t extra)
{
    const uint8_t o = options_of(extra);
    switch (kind & 0x0F) {
    case 0: return record(0xFF, dali);
    case 1: return record(0, dali);
    case 2: return record(value, o);
    case 3: return record(5, o | dali);
    case 4: return record(6, o | dali);
    case 5: return record(10, o | dali);
    // The scene sits in the high nibble: kind 0x36 gives code 16 + 3 = 19.
    case 6: return record(static_cast<uint8_t>(16 + (kind >> 4)), o | dali);
    default: return record(0xFF, o);
    }
}

command_data make_threshold_command(uint8_t kind, uint8_t value, uint8_t extra)
{
    const uint8_t o = options_of(extra);
    switch (kind & 0x0F) {
    case 0: return record(0xFF, dali);
    case 1: return record(value, o);
    case 2: return record(0xFF, o);
    case 3: return record(0, dali);
    case 4: return record(1, o | dali);
    case 5: return record(2, o | dali);
    case 6: return record(3, dali);
    case 7: return record(4, dali);
    case 8: return record(5, o | dali);
    case 9: return record(6, o | dali);
    case 10: return record(7, dali);
    case 11: return record(8, dali);
    case 12: return record(static_cast<uint8_t>(16 + (kind >> 4)), o | dali);
    default: return record(0xFF, o);
    }
}

// When this returns false, none of the three outputs has been touched.
bool split_state_command(const command_data& r, uint8_t& kind, uint8_t& value, uint8_t& extra)
{
    if (r.flags & command_data::parameters_follow) return false;
    if (r.flags & dali) {
        switch (r.code) {
        case 0: kind = 1; break;
        case 5: kind = 3; break;
        case 6: kind = 4; break;
        case 10: kind = 5; break;
        // Code 19 gives 6 | 3 << 4 = 0x36. Any other unlisted command, including the 0xFF written
        // for kind 0, reads as kind 0.
        default: kind = r.code >= 16 && r.code <= 31 ? static_cast<uint8_t>(6 | (r.code - 16) << 4) : 0;
        }
    } else {
        kind = 2;
        value = r.code;
    }
    extra = extra_of(r.flags);
    return true;
}

bool split_threshold_command(const command_data& r, uint8_t& kind, uint8_t& value, uint8_t& extra)
{
    if (r.flags & command_data::parameters_follow) return false;
    if (r.flags & dali) {
        // Indexed by command code, so code 5 gives kind 8; the order must mirror the cases of
        // make_threshold_command.
        static constexpr std::array<uint8_t, 9> kinds{3, 4, 5, 6, 7, 8, 9, 10, 11};
        if (r.code < kinds.size())
            kind = kinds[r.code];
        else
            kind = r.code >= 16 && r.code <= 31 ? static_cast<uint8_t>(12 | (r.code - 16) << 4) : 0;
    } else {
        // 255 is reserved for kind 2, so a kind 1 record with value 255 reads back as kind 2.
        kind = r.code == 255 ? 2 : 1;
        value = r.code;
    }
    extra = extra_of(r.flags);
    return true;
}

// ---- import ----

void take_over_bank3(const qv_bank3& from, qv_bank3& to)
{
    // Cells 3..85 lie alike in both layouts.
    for (unsigned c = 3; c <= 85; ++c)
        if (from.image()[c].has_value()) to.image()[c] = from.image()[c];
    // The loop skips empty source cells, so the target keeps its own value there. Later fields can
    // lie at other cells in the other layout, so copying them by number would fill the wrong
    // fields.
    take_over_qv_bank3(from.layout(), to.layout());
}

// ---- sensor contexts ----

bool is_environment_sensor_context(int context)
{
    // Must stay in ascending order, as the binary search relies on it.
    static constexpr std::array<int, 4> contexts{1021, 1022, 1023, 1024};
    return std::binary_search(contexts.begin(), contexts.end(), context);
}

uint8_t sensor_quantity_key(int context)
{
    switch (context) {
    case 1022: return 12;
    case 1023: return 15;
    case 1024: return 16;
    // Temperature (1021) shares 0 with contexts that have no quantity;
    // is_environment_sensor_context tells them apart.
    default: return 0;
    }
}

std::optional<uint8_t> sensor_ctrl_bank_number(uint8_t key)
{
    switch (key) {
    case 0: return 5;
    case 12: return 6;
    case 15: return 7;
    case 16: return 8;
    default: return std::nullopt;
    }
}

// ---- destination addresses ----

address_row decode_address_byte(std::optional<uint8_t> byte)
{
    if (!byte || !(*byte & 1)) return {0, -1};
    const uint8_t b = *byte;
    // Even bytes are already gone, so only 0xFF gets here as broadcast.
    if (b >= 0xFE) return {1, -1};
    if (b <= 0x7F) return {3, (b >> 1) & 63};
    // 0x85 >> 1 is 0x42, and the mask leaves group 2. Odd bytes from 0xA1 to 0xFD fall through to
    // none.
    if (b >= 0x81 && b <= 0x9F) return {2, (b >> 1) & 15};
    return {0, -1};
}

uint8_t encode_address_byte(const address_row& row)
{
    switch (row.kind) {
    case 1: return 0xFF;
    // A negative number is written as 0, which decodes as none; larger ones wrap, so group 17
    // becomes group 1.
    case 2: return row.number < 0 ? 0 : static_cast<uint8_t>(0x81 + 2 * (row.number & 15));
    case 3: return row.number < 0 ? 0 : static_cast<uint8_t>(2 * (row.number & 63) + 1);
    default: return 0;
    }
}

// ---- threshold units ----

namespace {

struct unit_scale {
    double scale, offset;
};
unit_scale scale_of(int key)
{
    switch (key) {
    case 0: return {10, 20};
    case 12: return {10, 0};
    case 15: return {2, -600};
    case 16: return {2, 0};
    default: return {1, 0};
    }
}

}  // namespace

int sensor_caption_id(int context, int row)
{
    if (!is_environment_sensor_context(context) || row < 0 || row > 2) return 0;
    // Row 2 of context 1023 gives 1828 + 8 + 2 = 1838.
    return 1828 + 4 * row + (context - 1021);
}

int64_t rounded_raw_level(int unit_key, double value)
{
    const unit_scale u = scale_of(unit_key);
    // 1013.25 hPa gives (1013.25 - 600) x 2 = 826.5, rounded to 827.
    const double raw = std::round((value + u.offset) * u.scale);
    if (std::isnan(raw)) return 0;
    // Clamped before the cast, because converting a double outside the int64_t range is undefined.
    return static_cast<int64_t>(std::clamp(raw, -1e15, 1e15));
}

std::optional<uint16_t> level_to_raw(int unit_key, double value)
{
    // Must come first: rounded_raw_level turns NaN into 0, which would pass the range check as a
    // valid level.
    if (!std::isfinite(value)) return std::nullopt;
    const int64_t raw = rounded_raw_level(unit_key, value);
    // -40 °C would wrap into 0xFF38 and read back as 6513.6.
    if (raw < 0 || raw > 65535) return std::nullopt;
    return static_cast<uint16_t>(raw);
}

double raw_to_level(int unit_key, uint32_t raw)
{
    const unit_scale u = scale_of(unit_key);
    // Raw 413 at key 0 gives 41.3 - 20 = 21.3. The float cast limits the result to about seven
    // significant digits.
    return static_cast<float>(raw / u.scale - u.offset);
}

const wchar_t* unit_text(int unit_key)
{
    switch (unit_key) {
    case 0: return L"°C";
    case 12: return L"%";
    case 15: return L"hPa";
    default: return L"";
    }
}

}  // namespace qvswitch
