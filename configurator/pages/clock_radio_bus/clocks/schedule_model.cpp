/*
 * Reads, changes and words the schedule entries that two DALI clock devices keep in memory banks,
 * one entry per bank. A constant traits record per clock gives the bank range and cell layout, and
 * questions about a whole device either scan that range or go to the I/O layer's layout for the
 * product number. For display, an entry's cells are gathered into a little-endian mask, the mask
 * becomes a list of numbers, and the list becomes a shortened text. Cells are optional: a missing
 * one mostly counts as 0, so callers that must tell "not read" from 0 need the presence checks.
 * Setters write straight into the bank they are given; saving or committing it is left to the
 * caller.
 */
#include "configurator/pages/clock_radio_bus/clocks/schedule_model.h"

#include <array>
#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/rtc_coordinates_adapter.h"
#include "configurator/catalogue/names.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/clock_schedule_io.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/tree/tree_texts.h"
#include "configurator/tree/tree_utilities.h"

// Both clocks have 32 schedule banks, 6..37 here and 9..40 for the sequencer. The list panel picks
// its edit dialog by comparing the address of its traits with these two objects, so pass them by
// reference; a copy with equal values would not match.
const clock_traits psrtc_clock{461, "DALI2_PSRTC_DeviceSettings", 4, 5, 6, 37, 33, 33, 3, 3, 1, false};
const clock_traits rtcseq_clock{474, "DALI2_RTCSeq_DeviceSettings", 7, 8, 9, 40, 35, 42, 3, 6, 2, true};

namespace sc = schedule_cell;

// The cast gives null for null settings and for settings of another class, so callers have to
// check the result before touching any bank.
BaseDALI2ControlDeviceSettings* clock_settings_of(const clock_traits& t, BaseDeviceSettings* s)
{
    if (t.sequencer) return dynamic_cast<DALI2_RTCSeq_DeviceSettings*>(s);
    return dynamic_cast<DALI2_PSRTC_DeviceSettings*>(s);
}

const clock_traits* find_clock_traits(int32_t product)
{
    if (product == psrtc_clock.product) return &psrtc_clock;
    if (product == rtcseq_clock.product) return &rtcseq_clock;
    return nullptr;
}

// Occupied means either of the two top status bits is set, which is wider than in use: an entry
// that is only enabled is not listed, yet its bank is not free. A missing status cell counts as 0,
// so such a bank is free.
bool schedule_occupied(const base_memory_bank& e) { return (e[sc::status].value_or(0) & 0xC0) != 0; }
bool schedule_in_use(const base_memory_bank& e) { return (e[sc::status].value_or(0) & sc::in_use_bit) != 0; }
bool schedule_enabled(const base_memory_bank& e) { return (e[sc::status].value_or(0) & sc::enabled_bit) != 0; }

// The layout is looked up by product number and dereferenced directly, here and in the functions
// below that do the same, so the traits must carry a product that the lookup knows.
uint8_t count_used_schedules(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s)
{
    return clock_schedules_in_use(s, *find_clock_schedule_layout(t.product));
}

bool uses_astro_time(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s)
{
    return clock_astro_time_used(s, *find_clock_schedule_layout(t.product));
}

bool uses_macros(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s)
{
    for (unsigned b = t.first_schedule; b <= t.last_schedule; ++b) {
        if (!s.has_memory_bank(uint8_t(b))) continue;
        const base_memory_bank& e = s.find_bank(uint8_t(b));
        // Only the flags and the code decide; the in-use bit is not looked at. A missing flags
        // cell rules the entry out, while a missing code is judged as code 0.
        if (e[sc::flags] && (e[sc::flags].value() & sc::macro_flag) && macro_code_uses_macro_space(e[sc::code].value_or(0)))
            return true;
    }
    return false;
}

std::optional<uint8_t> first_free_schedule(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s)
{
    // The lowest bank wins, and a bank the settings do not hold counts as free. A caller must
    // therefore be ready to get a number for which no bank exists yet.
    for (unsigned b = t.first_schedule; b <= t.last_schedule; ++b)
        if (!s.has_memory_bank(uint8_t(b)) || !schedule_occupied(s.find_bank(uint8_t(b)))) return uint8_t(b);
    return std::nullopt;
}

bool system_state_differs(const clock_traits& t, const BaseDALI2ControlDeviceSettings& s)
{
    return !clock_system_state_current(s, *find_clock_schedule_layout(t.product));
}

uint16_t renew_system_state(const clock_traits& t, BaseDALI2ControlDeviceSettings& s)
{
    return renew_clock_system_state(s, *find_clock_schedule_layout(t.product));
}

uint16_t astro_checksum(const std::vector<uint8_t>& bytes) { return tree_util::ones_complement_sum16(bytes.data(), bytes.size()); }

namespace {
void set_micro_degrees(base_memory_bank& bank, uint8_t cell, double degrees)
{
    // The cast to unsigned keeps the two's complement pattern of a negative angle: -1.5 degrees is
    // -1500000 millionths and is stored as 0xFFE91CA0.
    bank.set_u32_at({bank.bank_number(), cell, 4}, static_cast<uint32_t>(degrees_to_millionths(degrees)));
}
}  // namespace

void set_latitude(base_memory_bank& bank, double degrees) { set_micro_degrees(bank, 12, degrees); }
void set_longitude(base_memory_bank& bank, double degrees) { set_micro_degrees(bank, 16, degrees); }

// ---- command model ----

int macro_kind_of_code(uint8_t code, bool with_scene_kinds)
{
    // Codes 8, 9, 11 and 12 get kinds 29 and 30 only on request, as the list's command text does.
    // Without the request they go through the ordinary lookup like other codes.
    if (with_scene_kinds) {
        if (code == 8 || code == 11) return 29;
        if (code == 9 || code == 12) return 30;
    }
    return rtc_macro_kind(code);
}

int macro_kind_length(int kind) { return command_kind_macro_length(kind); }

bool macro_code_uses_macro_space(uint8_t code)
{
    const int kind = macro_kind_of_code(code);
    if (kind == 0) return false;
    const int n = macro_kind_length(kind);
    // Code 5 counts whatever its length, provided its kind is not 0. For other codes a length of 0
    // means no macro space, while -1 counts like a positive length.
    return code == 5 || n >= 1 || n == -1;
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> split_parameter_bytes(const command_data& c)
{
    return c.split_parameter_bytes();
}

// Kinds 2 and 3 put the number in the bits above a set bit 0: kind 2 with number 5 gives 0x8B,
// kind 3 with number 10 gives 0x15. Kind 3 refuses numbers outside 0..63, whereas kind 2 keeps
// only the low four bits.
std::optional<uint8_t> destination_to_address_byte(const destination_row_value& d)
{
    switch (d.kind) {
    case 1: return 0xFF;
    case 2: return static_cast<uint8_t>(0x81 + 2 * (d.number & 15));
    case 3:
        if (d.number < 0 || d.number > 63) return std::nullopt;
        return static_cast<uint8_t>(2 * d.number + 1);
    default: return 0x00;
    }
}

// Bit 0 is dropped, so 0x14 and 0x15 both give number 10 of kind 3. For kind 2 the mask removes
// the range marker: 0x8B >> 1 is 0x45, and & 0x3F leaves 5. Bytes outside the tested ranges, 0x00
// among them, give kind 0.
destination_row_value address_byte_to_destination(uint8_t b)
{
    if (b == 0xFE || b == 0xFF) return {0, 1};
    if (b >= 0x01 && b <= 0x7F) return {b >> 1, 3};
    if (b >= 0x80 && b <= 0x9F) return {(b >> 1) & 0x3F, 2};
    return {0, 0};
}

std::vector<command_choice> get_psrtc_command_options() { return get_rtcseq_command_options(); }

// The three entry kinds are the editor's special commands: its record holds
// the entry kind as code, the macro kind as value, the command number (980,
// 981, 1002) as the text id that names the entry, and the option mask 7 or
// the value 33 in its flags.
std::vector<command_choice> get_rtcseq_command_options()
{
    std::vector<command_choice> out;
    // The order here is the order of the choices. 9 and 11..15 are left out on purpose of the
    // list, so a plain loop over 0..31 would not be equal.
    for (int n : {999, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10}) out.push_back({std::nullopt, n, std::nullopt});
    for (int n = 16; n <= 31; ++n) out.push_back({std::nullopt, n, std::nullopt});
    out.push_back({special_command{2, 3, 980, 0}, std::nullopt, std::nullopt});
    out.push_back({special_command{3, 26, 981, 7}, std::nullopt, std::nullopt});
    out.push_back({special_command{5, 25, 1002, 33}, std::nullopt, std::nullopt});
    return out;
}

// ---- entry accessors ----

uint16_t get_entry_macro_offset(const clock_traits& t, const base_memory_bank& e)
{
    // The narrow form uses cell 8 alone; the wide form is little-endian in cells 7 and 8, so 0x34
    // and 0x12 give 0x1234. A wide offset with one cell missing reads as 0, which only
    // has_entry_macro_offset tells apart from a stored 0.
    if (t.offset_width == 1) return e[8].value_or(0);
    return e.has_values(7, 2) ? e.get_u16_le({e.bank_number(), 7, 2}, 0) : 0;
}

bool has_entry_macro_offset(const clock_traits& t, const base_memory_bank& e)
{
    return t.offset_width == 1 ? e[8].has_value() : e.has_values(7, 2);
}

void set_entry_macro_offset(const clock_traits& t, base_memory_bank& e, uint16_t offset)
{
    // With a one-byte width the offset must lie in 0..255, since only its low byte is stored; cell
    // 7 is then left untouched.
    if (t.offset_width == 1) e.cells[8] = static_cast<uint8_t>(offset);
    else e.put_u16_le_at({e.bank_number(), 7, 2}, offset);
}

void get_entry_address_bytes(const base_memory_bank& e, uint8_t* out) { out[0] = e[sc::destination].value_or(0); }

uint64_t get_entry_mask(const base_memory_bank& e, uint8_t cell, unsigned count)
{
    // Each absent cell counts as 0 on its own, so a mask read in part still
    // shows the bits read.
    uint64_t v = 0;
    // Runs from the highest cell down so that the first cell ends in bits 0..7. Cells 0x01,
    // missing, 0x80 give 0x800001. More than eight cells would push the upper ones out of the
    // result.
    for (unsigned i = count; i-- > 0;) v = v << 8 | e[static_cast<uint8_t>(cell + i)].value_or(0);
    return v;
}

uint64_t get_entry_whole_mask(const base_memory_bank& e, uint8_t cell, unsigned count)
{
    // One missing cell makes the whole mask 0. The day and month texts show 0 as "every", but the
    // minute text shows it as empty.
    return e.has_values(cell, count) ? get_entry_mask(e, cell, count) : 0;
}

uint64_t get_entry_minute_mask(const base_memory_bank& e)
{
    // The list shows the minutes only of a whole mask: a mask read in part
    // would name minutes the entry may not have.
    return get_entry_whole_mask(e, sc::minutes, 8);
}

uint32_t get_entry_u32(const base_memory_bank& e, uint8_t cell) { return static_cast<uint32_t>(get_entry_mask(e, cell, 4)); }

uint16_t get_entry_u16(const base_memory_bank& e, uint8_t cell) { return static_cast<uint16_t>(get_entry_mask(e, cell, 2)); }

void set_entry_enabled(base_memory_bank& e, bool on)
{
    // The other status bits, the time type among them, are kept; a missing status starts from 0.
    const uint8_t v = e[sc::status].value_or(0);
    e.cells[sc::status] = static_cast<uint8_t>(on ? v | sc::enabled_bit : v & ~sc::enabled_bit);
}

void set_entry_used(base_memory_bank& e, bool on)
{
    const uint8_t v = e[sc::status].value_or(0);
    e.cells[sc::status] = static_cast<uint8_t>(on ? v | sc::in_use_bit : v & ~sc::in_use_bit);
}

void reset_schedule_to_defaults(const clock_traits& t, base_memory_bank& e)
{
    static constexpr std::array<uint8_t, 19> head{0xFF, 0x05, 0x40, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02,
                                                  0x00, 0x00, 0x7F, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x7F};
    // Cells 0..2 stay as they are. Cell 3 takes head[0], cell 21 takes head[18], and later entry
    // cells become 0.
    for (unsigned c = 3; c <= t.last_entry_cell; ++c) e.cells[c] = c - 3 < head.size() ? head[c - 3] : uint8_t(0);
}

// ---- texts ----

std::vector<int> list_set_bits(uint64_t mask, unsigned first, unsigned end, int base)
{
    std::vector<int> out;
    // The end is exclusive, and the limit of 64 keeps the shift within the mask's width. Mask 0x05
    // with base 1 gives 1 and 3.
    for (unsigned i = first; i < end && i < 64; ++i)
        if ((mask >> i) & 1) out.push_back(base + int(i));
    return out;
}

std::vector<int> list_set_bits(uint32_t low, uint32_t high, std::pair<uint32_t, uint32_t> range, int base)
{
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    return list_set_bits(uint64_t{high} << 32 | low, range.first, range.second, base);
}

std::vector<int> list_set_bits_small(uint32_t low, uint32_t high, uint8_t first, uint8_t end, int base)
{
    return list_set_bits(low, high, {first, end}, base);
}

std::wstring join_numbers_text(const std::vector<int>& numbers)
{
    std::wstring text;
    for (size_t i = 0; i < numbers.size(); ++i) text += (i ? L", " : L"") + std::to_wstring(numbers[i]);
    if (text.size() <= 30) return text;
    // Cuts at the last comma within the first 31 characters, so no number is shown in part. The
    // list 0..11 is 34 characters long; its last such comma is at index 28, and the text ends with
    // 9 and the ellipsis.
    for (size_t p = 30; p >= 1; --p)
        if (text[p] == L',') return text.substr(0, p) + L"\u2026";
    return text;
}

std::wstring format_time_type_text(uint8_t type) { return type <= 4 ? tree_builtin_text(26u + type) : std::wstring{}; }

std::wstring format_weekday_text(uint8_t mask)
{
    // An empty mask means no restriction and reads the same as all seven days; bit 7 is ignored.
    if (mask == 0 || (mask & 0x7F) == 0x7F) return page_text(918, L"Jeden");
    std::wstring text;
    for (unsigned d = 0; d < 7; ++d)
        if ((mask >> d) & 1) text += (text.empty() ? L"" : L", ") + tree_builtin_text(19 + d);
    return text;
}

std::wstring format_month_list_text(uint16_t mask)
{
    if (mask == 0 || (mask & 0x0FFF) == 0x0FFF) return page_text(1709, L"Jeden Monat");
    return join_numbers_text(list_set_bits(mask, 0, 12, 1));
}

std::wstring format_day_list_text(uint32_t mask)
{
    if (mask == 0 || (mask & 0x7FFFFFFF) == 0x7FFFFFFF) return page_text(1710, L"Jeden Tag");
    return join_numbers_text(list_set_bits(mask, 0, 31, 1));
}

namespace {

// The table's text with its number put in: the first "%u" (or "%d") takes
// it and "%%" is a percent sign; other conversions are left out, so that a
// text from the language file cannot ask for more than one number.
std::wstring with_number(const std::wstring& format, int number)
{
    std::wstring out;
    bool placed = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        // Steps past the character after the percent sign, so a conversion that is left out
        // vanishes whole: "%u Std. %s" with 5 becomes "5 Std. ". A lone percent sign at the end is
        // kept by the branch above.
        const wchar_t c = format[++i];
        if (c == L'%') out += L'%';
        else if ((c == L'u' || c == L'd') && !placed) {
            out += std::to_wstring(number);
            placed = true;
        }
    }
    return out;
}

std::vector<number_choice> number_choices(int text_id, const wchar_t* fallback, int count)
{
    const std::wstring format = page_text(text_id, fallback);
    std::vector<number_choice> items;
    for (int n = 0; n < count; ++n) items.push_back({with_number(format, n), n});
    return items;
}

}  // namespace

std::vector<number_choice> make_hour_choices() { return number_choices(1419, L"%u Std.", 24); }
std::vector<number_choice> make_minute_choices() { return number_choices(1420, L"%u Min.", 60); }

std::wstring format_hour_list_text(uint32_t mask)
{
    // Unlike days and months, an empty hour mask is not "every": it gives an empty text. Minutes
    // and scenes follow the same rule.
    if ((mask & 0xFFFFFF) == 0xFFFFFF) return page_text(1729, L"Jede Stunde");
    return join_numbers_text(list_set_bits(mask, 0, 24, 0));
}

std::wstring format_minute_list_text(uint64_t mask)
{
    if ((mask & 0x0FFFFFFFFFFFFFFFull) == 0x0FFFFFFFFFFFFFFFull) return page_text(1730, L"Jede Minute");
    return join_numbers_text(list_set_bits(mask, 0, 60, 0));
}

std::wstring format_scene_list_text(uint16_t mask)
{
    if (mask == 0xFFFF) return page_text(918, L"Jeden");
    return join_numbers_text(list_set_bits(mask, 0, 16, 0));
}

std::wstring format_input_list_text(uint8_t inputs)
{
    // Only the low four bits name inputs, numbered from 1, so 0x05 gives "1, 3". The list panel
    // tests bit 7 of the same cell before it shows a start scene.
    if ((inputs & 0x0F) == 0) return tree_builtin_text(33);
    if ((inputs & 0x0F) == 0x0F) return tree_builtin_text(36);
    return join_numbers_text(list_set_bits(inputs, 0, 4, 1));
}

std::wstring format_start_scene_text(uint8_t command)
{
    // Commands 16..31 stand for scenes 0..15, so 20 gives "S4"; others give an empty text.
    return command >= 16 && command <= 31 ? fmt::format(L"S{}", command - 16) : std::wstring{};
}

std::wstring format_schedule_command_text(uint8_t code, uint8_t flags)
{
    // The macro flag is tested first and wins when both flags are set. With neither flag the code
    // is an arc power level, not a command number.
    if (flags & sc::macro_flag) {
        const int kind = macro_kind_of_code(code, true);
        return page_text(1197, L"Makro: ") + (kind ? get_macro_type_text(kind) : std::wstring{});
    }
    if (!(flags & sc::dali_flag)) return L"DAP " + dali_utilities::DALI::arc_power_percent_string(code, true);
    std::wstring name;
    dali_utilities::DALI::get_command_name(code, name);
    return name;
}

std::wstring format_address_text(uint8_t b)
{
    // The tests build on each other, so their order matters: 0x15 gives "A10", 0x8B gives "G5",
    // 0xFC and 0xFD reach the last test, and 0xA0..0xFB give an empty text.
    if (b == 0x00) return page_text(257, L"keine");
    if (b <= 0x7F) return fmt::format(L"A{}", b >> 1);
    if (b <= 0x9F) return fmt::format(L"G{}", (b >> 1) & 0x3F);
    if (b >= 0xFE) return page_text(1716, L"Alle");
    if (b >= 0xFC) return page_text(1717, L"Alle(NA)");
    return {};
}
