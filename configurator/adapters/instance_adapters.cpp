/*
 * Reads and writes the cells of one instance's parameter image and converts between raw values,
 * alarm levels and physical values. The cell accessors go through image(), which checks the
 * settings class, the settings object and the instance on each call, so an adapter keeps no
 * pointer into the image. For type 6 the resolution, exponent and signed cells steer the
 * conversions to and from physical values, which return false when one of them is missing. Plain
 * getters and the alarm level writers throw adapter_error instead.
 */
#include "configurator/adapters/instance_adapters.h"

#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "configurator/settings/dali2_control_settings.h"

namespace {

// Shifting a 64-bit value by 64 is undefined, hence the separate answer for that width.
// low_mask(10) is 1023.
constexpr uint64_t low_mask(unsigned bits) { return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1; }

// base^exponent by repeated squaring; negative exponents give 1 / base^-exponent.
double power(double base, int exponent)
{
    if (exponent < 0) return 1.0 / power(base, -exponent);
    double result = 1.0;
    // Each set bit of the exponent multiplies in the matching square: for 5, binary 101, the
    // result takes base and then base^4.
    while (exponent > 0) {
        if (exponent & 1) result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// Property offsets of the levels, indexed by alarm 0..3. A level fills three cells, so the A
// levels cover offsets 3..14 and the B levels 15..26 without overlap.
constexpr std::array<uint8_t, 4> alarm_a_properties{3, 6, 9, 12};
constexpr std::array<uint8_t, 4> alarm_b_properties{15, 18, 21, 24};

}  // namespace

// The settings are classified once, here; later checks compare the stored class and do not
// classify again.
dali24_instance_adapter::dali24_instance_adapter(const uint8_t& instance_number, BaseDeviceSettings* s)
    : settings(s), settings_class(classify_device_settings(s)), instance(instance_number)
{
}

// A wrong class or settings object throws, but a missing instance gives null, so that image() can
// throw the error its caller chose. The name before :: can only be a namespace or type, so
// settings_class::dali2_control_device is the constant although a member has the same name.
DALIDataArray<instance_cells>* dali24_instance_adapter::image_if_held() const
{
    if (settings_class != settings_class::dali2_control_device) throw adapter_error::non_valid_settings_class();
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(settings);
    if (!s) throw adapter_error::wrong_settings();
    return s->has_instance(instance) ? &s->get_instance_parameters(instance) : nullptr;
}

DALIDataArray<instance_cells>& dali24_instance_adapter::image(const adapter_error& missing) const
{
    DALIDataArray<instance_cells>* cells = image_if_held();
    if (!cells) throw missing;
    return *cells;
}

// Asks the same three questions as image_if_held, but answers false instead of throwing, so it can
// be called on settings of any class.
bool dali24_instance_adapter::is_valid() const
{
    if (settings_class != settings_class::dali2_control_device) return false;
    auto* s = dynamic_cast<BaseDALI2ControlDeviceSettings*>(settings);
    return s && s->has_instance(instance);
}

// False covers an empty cell and an index past the image; a missing instance or wrong settings
// still throw.
bool dali24_instance_adapter::has_value(unsigned index) const
{
    const auto& cells = image(adapter_error::non_valid_instance());
    return index < instance_cells && cells.cells[index].has_value();
}

uint8_t dali24_instance_adapter::get_value(unsigned index) const
{
    const auto& cells = image(adapter_error::non_valid_instance_or_value());
    if (index >= instance_cells || !cells.cells[index].has_value()) throw adapter_error::non_valid_instance_or_value();
    return cells.cells[index].value();
}

void dali24_instance_adapter::set_value(unsigned index, uint8_t value)
{
    auto& cells = image(adapter_error::non_valid_instance());
    // An index past the image is ignored here, whereas clear_value goes through at().
    if (index < instance_cells) cells.cells[index] = value;
}

void dali24_instance_adapter::clear_value(unsigned index)
{
    auto& cells = image(adapter_error::non_valid_instance());
    cells.cells.at(index).reset();
}

uint32_t dali24_instance_adapter::get_event_filter() const
{
    const auto& cells = image(adapter_error::non_valid_instance_or_value());
    // All four cells must be present, as a partly known filter has no usable value. The lowest
    // cell is the lowest byte: 0x01, 0x02, 0, 0 reads as 0x0201.
    if (!cells.has_values(instance_cell::event_filter, 4)) throw adapter_error::non_valid_instance_or_value();
    uint32_t v = 0;
    for (unsigned i = 0; i < 4; ++i) v |= uint32_t{cells.cells[instance_cell::event_filter + i].value()} << (8 * i);
    return v;
}

bool dali24_instance_adapter::has_event_filter() const
{
    return image(adapter_error::non_valid_instance()).has_values(instance_cell::event_filter, 4);
}

void dali24_instance_adapter::set_event_filter(uint32_t value)
{
    auto& cells = image(adapter_error::non_valid_instance());
    for (unsigned i = 0; i < 4; ++i) cells.cells[instance_cell::event_filter + i] = static_cast<uint8_t>(value >> (8 * i));
}

void dali24_instance_adapter::clear_event_filter()
{
    image(adapter_error::non_valid_instance()).invalidate_range(instance_cell::event_filter, 4);
}

// Use res only when this returns true: for a value outside 1..32 it has already been overwritten
// with that value.
bool dali24_instance_adapter::usable_resolution(unsigned& res) const
{
    if (!has_value(instance_cell::resolution)) return false;
    res = get_value(instance_cell::resolution);
    return is_usable_resolution(res);
}

// ---------------------------------------------------------------- type 6

bool dali24_gen_purpose_type6_adapter::is_valid() const
{
    if (!dali24_instance_adapter::is_valid()) return false;
    // The base check has just proved the cast and the instance, so the result is used without a
    // null test. The instance type is in cell 0.
    const auto& c = dynamic_cast<BaseDALI2ControlDeviceSettings*>(settings)->get_instance_parameters(instance).cells[0];
    return c.has_value() && c.value() == 6;
}

bool dali24_gen_purpose_type6_adapter::has_property_u24(uint8_t offset) const
{
    const auto& cells = image(adapter_error::non_valid_instance());
    const unsigned first = instance_cell::properties + offset;
    return first + 3 <= instance_cells && cells.has_values(first, 3);
}

uint32_t dali24_gen_purpose_type6_adapter::get_property_u24(uint8_t offset) const
{
    const auto& cells = image(adapter_error::non_valid_instance_or_value());
    const unsigned first = instance_cell::properties + offset;
    if (first + 3 > instance_cells || !cells.has_values(first, 3)) throw adapter_error::non_valid_instance_or_value();
    // Properties are stored with the top byte first, the reverse of the event filter: 0x7D, 0x00,
    // 0x00 reads as 0x7D0000.
    return uint32_t{cells.cells[first].value()} << 16 | uint32_t{cells.cells[first + 1].value()} << 8 |
           cells.cells[first + 2].value();
}

void dali24_gen_purpose_type6_adapter::set_property_u24(uint8_t offset, uint32_t value)
{
    auto& cells = image(adapter_error::non_valid_instance());
    const unsigned first = instance_cell::properties + offset;
    for (unsigned i = 0; i < 3; ++i)
        if (first + i < instance_cells) cells.cells[first + i] = static_cast<uint8_t>(value >> (16 - 8 * i));
}

uint32_t dali24_gen_purpose_type6_adapter::get_max_raw() const
{
    unsigned res = 0;
    // Without a usable resolution the answer equals that for 32 bits, so the caller cannot tell
    // the two apart.
    if (!usable_resolution(res)) return 0xFFFFFFFF;
    return static_cast<uint32_t>(low_mask(res));
}

// Only the bits within the resolution are compared: at 10 bits 1023 means disabled. False is also
// the answer when the resolution is unknown.
bool dali24_gen_purpose_type6_adapter::is_alarm_enabled(uint32_t level) const
{
    unsigned res = 0;
    if (!usable_resolution(res)) return false;
    const uint64_t mask = low_mask(res);
    return (level & mask) != mask;
}

// Up to 24 bits the level sits at the top of the 24-bit field. At 10 bits a stored 0x7D0000 is
// shifted right by 14 and gives 500.
bool dali24_gen_purpose_type6_adapter::get_alarm_level(uint8_t property, uint32_t& out) const
{
    unsigned res = 0;
    if (!has_property_u24(property) || !usable_resolution(res)) return false;
    const uint64_t mask = low_mask(res);
    const uint64_t stored = get_property_u24(property);
    // Above 24 bits the field holds the value's top 24 bits (the write
    // shifts right), so reading shifts left: shifting right again would lose
    // r - 24 more bits on every load and store.
    out = static_cast<uint32_t>(res <= 24 ? (stored >> (24 - res)) & mask : (stored & mask) << (res - 24));
    return true;
}

bool dali24_gen_purpose_type6_adapter::get_alarm_level_a(unsigned alarm, uint32_t& out) const
{
    return alarm < 4 && get_alarm_level(alarm_a_properties[alarm], out);
}

bool dali24_gen_purpose_type6_adapter::get_alarm_level_b(unsigned alarm, uint32_t& out) const
{
    return alarm < 4 && get_alarm_level(alarm_b_properties[alarm], out);
}

void dali24_gen_purpose_type6_adapter::set_alarm_level(uint8_t property, uint32_t level)
{
    // Unlike the read, a write cannot go on without a resolution, so a missing or unusable one
    // throws before any cell changes.
    const unsigned res = get_value(instance_cell::resolution);
    if (!is_usable_resolution(res)) throw adapter_error::non_valid_instance_or_value();
    const uint64_t masked = level & low_mask(res);
    // Above 24 bits the lowest bits do not fit and are dropped: at 28 bits 0x1234567 is stored as
    // 0x123456 and reads back as 0x1234560.
    const uint64_t stored = res <= 24 ? masked << (24 - res) : masked >> (res - 24);
    set_property_u24(property, static_cast<uint32_t>(stored));
}

void dali24_gen_purpose_type6_adapter::set_alarm_level_a(unsigned alarm, uint32_t level)
{
    if (alarm < 4) set_alarm_level(alarm_a_properties[alarm], level);
}

void dali24_gen_purpose_type6_adapter::set_alarm_level_b(unsigned alarm, uint32_t level)
{
    if (alarm < 4) set_alarm_level(alarm_b_properties[alarm], level);
}

// Writes the all-ones value to level A and leaves level B as it is. At 10 bits that is level 1023,
// stored as 0xFFC000. The resolution is checked before the alarm number, so a missing one throws
// even for an alarm above 3, which is otherwise ignored.
void dali24_gen_purpose_type6_adapter::disable_alarm(unsigned alarm)
{
    const unsigned res = get_value(instance_cell::resolution);
    if (!is_usable_resolution(res)) throw adapter_error::non_valid_instance_or_value();
    set_alarm_level_a(alarm, static_cast<uint32_t>(low_mask(res)));
}

std::array<uint8_t, 4> dali24_gen_purpose_type6_adapter::make_alarm_payload(unsigned alarm, uint8_t property) const
{
    const uint64_t stored = get_property_u24(property);
    const unsigned res = get_value(instance_cell::resolution);
    if (!is_usable_resolution(res)) throw adapter_error::non_valid_instance_or_value();
    const uint64_t mask = low_mask(res);
    const uint32_t level =
        static_cast<uint32_t>(res <= 24 ? (stored >> (24 - res)) & mask : (stored & mask) << (res - 24));
    const auto p = make_threshold_payload(static_cast<uint8_t>(alarm), static_cast<uint8_t>(res), level);
    return {p[0], p[1], p[2], static_cast<uint8_t>(level == mask ? 1 : 0)};
}

std::array<uint8_t, 4> dali24_gen_purpose_type6_adapter::make_alarm_a_payload(unsigned alarm) const
{
    // Alarm 4 has no table entry; the first property keeps the lookup in bounds, and
    // make_threshold_payload then returns zero bytes for that index.
    return make_alarm_payload(alarm, alarm < 4 ? alarm_a_properties[alarm] : alarm_a_properties[0]);
}

std::array<uint8_t, 4> dali24_gen_purpose_type6_adapter::make_alarm_b_payload(unsigned alarm) const
{
    return make_alarm_payload(alarm, alarm < 4 ? alarm_b_properties[alarm] : alarm_b_properties[0]);
}

bool dali24_gen_purpose_type6_adapter::conversion(unsigned& res, int& exponent, int64_t& offset) const
{
    if (!has_value(instance_cell::exponent) || !has_value(instance_cell::signed_flag)) return false;
    if (!usable_resolution(res)) return false;
    // The exponent cell is biased by 127, so 126 means tenths.
    exponent = int(get_value(instance_cell::exponent)) - 127;
    // With the signed flag set, raw values are counted from an offset of half the range: at 10
    // bits raw 511 stands for zero.
    offset = get_value(instance_cell::signed_flag) != 0 ? int64_t(low_mask(res - 1)) : 0;
    return true;
}

bool dali24_gen_purpose_type6_adapter::raw_to_physical(uint32_t raw, double& out) const
{
    unsigned res = 0;
    int e = 0;
    int64_t offset = 0;
    if (!conversion(res, e, offset)) return false;
    // The subtraction is done in 64 bits with sign, so a raw value below the offset becomes
    // negative instead of wrapping.
    out = double(int64_t{raw} - offset) * power(10.0, e);
    return true;
}

bool dali24_gen_purpose_type6_adapter::alarm9_to_physical(uint32_t raw9, double& out) const
{
    unsigned res = 0;
    int e = 0;
    int64_t offset = 0;
    if (!conversion(res, e, offset)) return false;
    const uint64_t f = raw9 & 0x1FF;
    uint64_t v = 0;
    if (res > 8) {
        // The nine bits from the top down, repeated into the lower bits.
        for (int pos = int(res) - 9; pos > -9; pos -= 9) v |= pos >= 0 ? f << pos : f >> -pos;
    } else {
        v = f >> (9 - res);
    }
    out = double(int64_t(v) - offset) * power(10.0, e);
    return true;
}

bool dali24_gen_purpose_type6_adapter::physical_to_raw(const double& value, int& out) const
{
    unsigned res = 0;
    int e = 0;
    int64_t offset = 0;
    if (!conversion(res, e, offset)) return false;
    // The value in device units, rounded to the nearest whole unit: cutting
    // would store 9.96 (tenths) as 9.9, a value the user did not type.
    const double scaled = value * power(10.0, -e);
    const double raw = std::round(scaled) + double(offset);
    // Converting a double that is not finite or does not fit into int is undefined, so both are
    // refused first. The limits are those of int, not of the resolution. With exponent cell 126,
    // signed flag set and 10 bits, 21.5 gives 215 + 511 = 726.
    if (!std::isfinite(raw) || raw < double(std::numeric_limits<int>::min()) ||
        raw > double(std::numeric_limits<int>::max()))
        return false;
    out = static_cast<int>(raw);
    return true;
}

bool dali24_gen_purpose_type6_adapter::extract_raw(uint32_t input, uint32_t& out) const
{
    unsigned res = 0;
    if (!usable_resolution(res)) return false;
    // For 32 bits the formula would go below zero and wrap, hence the separate case. At 10 bits
    // the shift is 8 + 8 - 10 = 6, which takes bits 15..6.
    const unsigned shift = res == 32 ? 0 : 8 * ((res >> 3) & 3) + 8 - res;
    out = static_cast<uint32_t>((input & (low_mask(res) << shift)) >> shift);
    return true;
}

std::wstring dali24_gen_purpose_type6_adapter::format_physical(uint32_t raw) const
{
    double v = 0;
    if (!raw_to_physical(raw, v)) return {};
    // raw_to_physical has succeeded, so this cell is known to be present. It also sets the
    // decimals: cell 126 gives 127 - 126 = 1, and cells from 127 up give none.
    const int e = int(get_value(instance_cell::exponent));
    const std::string text = fmt::format("{:.{}f}", v, e < 127 ? 127 - e : 0);
    return std::wstring(text.begin(), text.end());
}

std::array<uint8_t, 3> make_threshold_payload(uint8_t index, uint8_t resolution, uint32_t level)
{
    if (index > 3 || !is_usable_resolution(resolution)) return {0, 0, 0};
    uint64_t v = level & low_mask(resolution);
    // At 10 bits, level 500 with index 1 becomes 500 << 12 = 0x1F4000; the index adds 0x400000,
    // and the bytes are 0x5F, 0x40, 0x00.
    v = resolution > 22 ? v >> (resolution - 22) : v << (22 - resolution);
    const uint32_t payload = static_cast<uint32_t>((v & 0x3FFFFF) | uint64_t{index} << 22);
    return {static_cast<uint8_t>(payload >> 16), static_cast<uint8_t>(payload >> 8), static_cast<uint8_t>(payload)};
}

// ---------------------------------------------------------------- types 0 and 31

bool dali24_gen_purpose_nonstd_adapter::is_valid() const
{
    if (!dali24_instance_adapter::is_valid()) return false;
    const auto& c = dynamic_cast<BaseDALI2ControlDeviceSettings*>(settings)->get_instance_parameters(instance).cells[0];
    return c.has_value() && (c.value() == 0 || c.value() == 31);
}

// Cell 61 is the high byte. get_value throws if either cell is empty, so ask has_offset_raw first.
uint16_t dali24_gen_purpose_nonstd_adapter::get_offset_raw() const
{
    return static_cast<uint16_t>(get_value(61) << 8 | get_value(62));
}

bool dali24_gen_purpose_nonstd_adapter::has_offset_raw() const { return has_value(61) && has_value(62); }

void dali24_gen_purpose_nonstd_adapter::set_offset_raw(uint16_t value)
{
    set_value(61, static_cast<uint8_t>(value >> 8));
    set_value(62, static_cast<uint8_t>(value));
}

void dali24_gen_purpose_nonstd_adapter::clear_offset_raw()
{
    clear_value(61);
    clear_value(62);
}

bool dali24_gen_purpose_nonstd_adapter::raw_to_physical(uint32_t raw, double& out) const
{
    for (unsigned c : {59u, 60u, 61u, 62u, 63u, 64u})
        if (!has_value(c)) return false;
    // Both cells are divisors below, so a zero means that no scaling is possible.
    if (get_value(64) == 0 || get_value(60) == 0) return false;
    // The cell pair is a signed number in two's complement: 0xFF, 0xD8 is -40. With cells 63, 64
    // and 59 at 1 and cell 60 at 10, raw 215 gives -40 + 21.5 = -18.5.
    const auto offset = static_cast<int16_t>(get_offset_raw());
    out = double(get_value(63)) * offset / get_value(64) + double(get_value(59)) * double(raw) / get_value(60);
    return true;
}
