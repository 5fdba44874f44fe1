/*
 * Translates between DALI, Korrel and DSI frames and the command numbers, addresses, levels and
 * texts that people read. Encoders pack a command number and an address into a frame word,
 * decoders take the word apart again, and the text functions run a decoder first and then look the
 * number up in a command table. The tables are constant and end in a row numbered -1, so searches
 * need no length. Numbers that are no bus opcode mark special cases, such as 999 for a direct DALI
 * level and 1000 for a DSI level. Encoder and decoder of a frame form mirror each other and must
 * be changed together.
 */
#include "configurator/dali/dali_utilities.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "common/text/text.h"
#include "common/text/point_numbers.h"
#include "configurator/texts/resource_strings.h"
#include "configurator/model/dali24_instructions.h"
#include "configurator/model/frames.h"
#include "configurator/texts/localized_texts.h"

namespace dali_utilities {

namespace {

// The closing row's number -1 stops the search loops, so it must stay last and no real row may use
// that number.
constexpr dali16_command_row dali16_command_table[] = {
#include "dali16_command_table.inc"
    {0, nullptr, -1, 0x00, 0},
};

#include "dt_command_tables.inc"
#include "korrel_command_tables.inc"

// In these rows the number is 1000 plus the code byte: 1023 goes with 0x17, which is 23. Number
// 1000 itself is the plain light level and has no row.
struct dsi_row {
    const char* name;
    int32_t number;
    uint8_t code;
};
constexpr dsi_row dsi_command_table[] = {
    {"SET MIN LEVEL", 1023, 0x17},        {"SET MAX LEVEL", 1021, 0x15},
    {"SET DC LEVEL", 1026, 0x1A},         {"SET RELAY-ON LEVEL", 1033, 0x21},
    {"SET RELAY HYSTERESIS", 1034, 0x22}, {"VERIFY CUSTOM CODE", 1064, 0x40},
    {"SET LIGHT LEVEL - NO PREHEAT", 1128, 0x80}, {"STAY AT TURNOFF", 1130, 0x82},
    {"SET EEPROM DEFAULT VALUES", 1132, 0x84},
};

// Links a bus result code to the id of its text. bus_result_text searches the rows by halving, so
// a new code must go in at its sorted place.
struct result_row {
    uint16_t text_id;
    int32_t code;
};
// Sorted by code; the texts are in the program's two-language table.
constexpr std::array<result_row, 18> bus_result_texts{{
    {304, -27}, {305, -26}, {306, -25}, {307, -24}, {308, -23}, {309, -22}, {310, -21}, {311, -20}, {312, -10},
    {313, -9},  {314, -8},  {315, -7},  {316, -6},  {317, -5},  {318, -4},  {319, -3},  {320, -2},  {321, -1},
}};
// Shared by the 16-bit and the 24-bit group texts for a group number out of range.
constexpr uint16_t invalid_group_text = 118;

// Fade times in seconds from the formula 0.5 * sqrt(2^n): code 2 gives 1.0 and code 15 about 90.5.
// Entry 0 is left at 0, as the loop starts at 1. The table is built on the first call and then
// kept.
const std::array<double, 16>& fade_times()
{
    static const std::array<double, 16> table = [] {
        std::array<double, 16> t{};
        for (int n = 1; n < 16; ++n) t[static_cast<size_t>(n)] = 0.5 * std::sqrt(std::pow(2.0, n));
        return t;
    }();
    return table;
}

// Fade rates in steps per second, 506 / sqrt(2^n): code 2 gives 253 and code 15 about 2.8. Entry 0
// stays 0 because the formula is not applied to it.
const std::array<double, 16>& fade_rates()
{
    static const std::array<double, 16> table = [] {
        std::array<double, 16> t{};
        for (int n = 1; n < 16; ++n) t[static_cast<size_t>(n)] = 506.0 / std::sqrt(std::pow(2.0, n));
        return t;
    }();
    return table;
}

// Formats into a fixed buffer, so text beyond 255 bytes is cut off. The compiler may not check the
// arguments here, so their types must match the format by hand.
std::wstring printf_text(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return utf8_to_wstring(buffer);
}

// "%f" of the value without trailing zeros (and without a trailing point).
std::wstring compact_number(double value)
{
    std::string text = fixed_point_text(value);
    // Zeros are stripped only behind a decimal point, so that a whole number such as 100 keeps its
    // own. "50.500000" becomes "50.5" and "3.000000" becomes "3".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return utf8_to_wstring(text);
}

// Scales, rounds and scales back: 50.534 with two decimals becomes 5053.4, then 5053, then 50.53.
double round_to(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;  // half away from zero
}

// A decimal number that is the whole text, read in the C locale.
bool parse_number(const std::wstring& text, double& out)
{
    const std::string narrow = wstring_to_utf8(text);
    size_t begin = narrow.find_first_not_of(" \t");
    // Empty text and text of blanks alone are not a number.
    if (begin == std::string::npos) return false;
    const size_t end = narrow.find_last_not_of(" \t");
    const std::string body = narrow.substr(begin, end - begin + 1);
    // Admits just the characters of a decimal number, which keeps out words such as "inf" and
    // "nan" as well as a decimal comma. The finite check at the end covers a value that still
    // comes out too large.
    for (char c : body)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    // One leading plus sign is a sign like the minus.
    return read_point_number(body, out, std::chars_format::general, true) && std::isfinite(out);
}

// Finds the special command an address byte stands for. The flag is tested as well, because the
// byte field has a meaning only in special rows.
const dali16_command_row* special_row_by_address_byte(uint8_t byte)
{
    for (const auto* row = dali16_command_table; row->number != -1; ++row)
        if ((row->flags & dali_command_flag::special) && row->special_address_byte == byte) return row;
    return nullptr;
}

// Linear search by command number. A null table finds nothing, and neither does -1, since the loop
// stops before comparing the closing row; a failed decode can therefore be looked up without a
// check of its own.
const dali16_command_row* find_in(const dali16_command_row* table, int command)
{
    if (!table) return nullptr;
    for (const auto* row = table; row->number != -1; ++row)
        if (row->number == command) return row;
    return nullptr;
}

}  // namespace

// ---- Level conversions ----

double DALI::arc_power_to_percent(const uint8_t& level)
{
    // Every level but 0 follows the curve, 255 (MASK) too (102.77 %), one
    // function for every page: MASK is told apart before a level is shown
    // (the text form writes "MASK"), and 0.0 % for MASK, as a page helper
    // might give it, would read as "off" wherever a caller forgot that
    // check; giving 0.0 for 255 here would change the curve for every
    // other caller, so the two forms are not split.
    if (level == 0) return 0;
    // Logarithmic over three decades: level 1 gives 10^-1 = 0.1 %, level 254 gives 10^(3 - 1) =
    // 100 %, and level 229 about 50.5 %.
    return std::pow(10.0, (level - 1) / (253.0 / 3.0) - 1.0);
}

void DALI::arc_power_to_percent_text(uint8_t level, std::wstring& out, bool percent_sign)
{
    // MASK is no brightness, so it is named before the curve is applied, and it gets no percent
    // sign.
    if (level == 255) {
        out = L"MASK";
        return;
    }
    const double p = arc_power_to_percent(level);
    // Fewer decimals as the value grows, because the steps between levels grow too. Trailing zeros
    // then go, so level 1 reads "0.1" and level 254 reads "100".
    out = compact_number(round_to(p, p < 2 ? 3 : (p < 95 ? 2 : 1)));
    if (percent_sign) out += L"%";
}

std::wstring DALI::arc_power_percent_string(uint8_t level, bool percent_sign)
{
    std::wstring out;
    arc_power_to_percent_text(level, out, percent_sign);
    return out;
}

uint8_t DALI::percent_to_arc_power(double p)
{
    // Written so that NaN gives 0 too: its cast to a byte is undefined.
    if (!(p > 0)) return 0;
    // The inverse of the curve, rounded to the nearest level: 50 % gives 228.6 and so level 229.
    // Values far below 0.1 % come out negative and are clamped to 0, and the upper clamp at 254
    // means that MASK is not returned for a large percentage.
    const double level = std::round((std::log10(p) + 1.0) * 253.0 / 3.0 + 1.0);
    return static_cast<uint8_t>(std::clamp(level, 0.0, 254.0));
}

uint8_t DALI::percent_text_to_arc_power(const std::wstring& text)
{
    double p = 0;
    // 255 marks text that is not a number. A readable number cannot give it, since "150" is
    // limited to 100 % and ends at level 254.
    if (!parse_number(text, p)) return 255;
    return percent_to_arc_power(std::clamp(p, 0.0, 100.0));
}

double DALI::dsi_level_to_percent(const uint8_t& level)
{
    if (level == 0) return 0;
    // Two decades over 254 steps: level 1 is 1 %, level 128 is 10 % and level 255 is 100 %. Unlike
    // in DALI, 255 is an ordinary level here.
    return std::pow(10.0, (level - 1) / 127.0);
}

void DALI::dsi_level_percent_text(uint8_t level, std::wstring& out, bool percent_sign)
{
    const double p = dsi_level_to_percent(level);
    // Decimals are fixed and trailing zeros stay, so level 1 reads "1.000" where the DALI form
    // would shorten it.
    out = printf_text(p < 2 ? "%.3f" : (p < 95 ? "%.2f" : "%.0f"), p);
    if (percent_sign) out += L"%";
}

uint8_t DALI::percent_to_dsi_level(const double& percent)
{
    if (percent <= 0) return 0;
    // The fraction is dropped, not rounded: 50 % gives 127 * 1.699 = 215.8, so 215 and level 216,
    // which reads back as about 49.3 %. The clamp catches percentages so small that the logarithm
    // takes the level below 0.
    const double level = 1.0 + std::trunc(127.0 * std::log10(percent));
    return static_cast<uint8_t>(std::clamp(level, 0.0, 255.0));
}

// The value of the formula, 90.5 s for code 15, where fade_time_to_seconds gives the nominal 90.
// Both use the low four bits of the code alone.
double DALI::fade_time_seconds(const uint8_t& code) { return fade_times()[code & 0x0F]; }

double DALI::fade_time_to_seconds(const uint8_t& code)
{
    // Nominal times in place of computed ones: code 7 is 5.6 s here and about 5.66 s by the
    // formula.
    static constexpr double table[16] = {0,    0.7,  1.0,  1.4,  2.0,  2.8,  4.0,  5.6,
                                         8.0, 11.0, 16.0, 23.0, 32.0, 45.0, 64.0, 90.0};
    return table[code & 0x0F];
}

double DALI::fade_rate_steps(const uint8_t& code) { return fade_rates()[code & 0x0F]; }

// ---- Address bytes ----

uint8_t DALI::group_address_byte(const int& group)
{
    // Group 3 gives 0x86. A group out of range gives 128, which is also the byte of group 0, so
    // the result does not tell the two apart.
    return group >= 0 && group <= 15 ? static_cast<uint8_t>(0x80 + 2 * group) : 128;
}

uint8_t DALI::short_address_byte(const int& address)
{
    return address >= 0 && address <= 63 ? static_cast<uint8_t>(2 * address) : 0;
}

uint8_t DALI::short_address_command_byte(const unsigned& address, bool command)
{
    // The low bit tells a command from a direct level: address 5 gives 11 with it and 10 without.
    // A negative address arrives as a large unsigned number and gives 0.
    return address <= 63 ? static_cast<uint8_t>(2 * address + (command ? 1 : 0)) : 0;
}

uint8_t DALI::dali24_command_address_byte(uint8_t address)
{
    // Address 5 gives 11. Anything above 63 becomes 255, the broadcast byte, so a caller that
    // means one device must check the range first.
    return address <= 63 ? static_cast<uint8_t>(2 * address + 1) : 255;
}

void DALI::decode_address_byte(const uint8_t& byte, int& kind, int& address)
{
    // The ranges are tested in rising order, and what is left, 0xA0 to 0xFB, is special. The low
    // bit is shifted out, so 0x86 and 0x87 both give group 3. Broadcast reports the address 255
    // and special reports -1.
    if (byte <= 0x7F) {
        kind = dali_address_kind::short_address;
        address = (byte >> 1) & 63;
    } else if (byte <= 0x9F) {
        kind = dali_address_kind::group;
        address = (byte >> 1) & 15;
    } else if (byte >= 0xFC) {
        kind = dali_address_kind::broadcast;
        address = 255;
    } else {
        kind = dali_address_kind::special;
        address = -1;
    }
}

// ---- 16-bit frames ----

int DALI::encode_dali16_command(const int& command, const int& kind, const int& address, const uint8_t& value)
{
    // Special commands have a fixed address byte from the table, so kind and address are ignored
    // and the value becomes the second byte. INITIALISE, 258, with the value 0x0B gives 0xA50B.
    if (command >= 256 && command <= 287) {
        const dali16_command_row* row = find_command_row(command);
        if (!row || !(row->flags & dali_command_flag::special)) return -1;
        return row->special_address_byte << 8 | value;
    }
    // Of these numbers just 950 has a word, its value with bit 31 set. As an int that is negative,
    // so failure must be tested as -1 and not as less than zero.
    if (command >= 900 && command <= 998)
        return command == 950 ? static_cast<int>(static_cast<uint32_t>(value) | 0x80000000u) : -1;
    int a;
    switch (kind) {
    // Broadcast goes to 0xFE unless the address is 0xFC or 0xFD, which keep the form for gear
    // without a short address.
    case dali_address_kind::broadcast: a = (address & 0xFE) == 0xFC ? 0xFC : 0xFE; break;
    case dali_address_kind::group: a = 0x80 | (address & 15) << 1; break;
    case dali_address_kind::broadcast_unaddressed: a = 0xFC; break;
    case dali_address_kind::short_address: a = (address & 63) << 1; break;
    default: return -1;
    }
    // A direct level leaves the low bit of the address byte clear, and a command sets it through
    // 0x100. For short address 3, level 128 gives 0x0680 and command 5 gives 0x0705.
    if (command == 999) return a << 8 | value;
    return a << 8 | (command & 0xFF) | 0x100;
}

void DALI::decode_dali16_command(int w, int& command, int& kind, int& address)
{
    // 0x100 is the low bit of the address byte. This first reading is replaced below for a special
    // address byte, where that bit does not select between level and command; an unknown special
    // byte gives -1.
    command = (w & 0x100) ? (w & 0xFF) : 999;
    const uint8_t a = static_cast<uint8_t>(w >> 8);
    decode_address_byte(a, kind, address);
    if (kind == dali_address_kind::special) {
        const dali16_command_row* row = special_row_by_address_byte(a);
        command = row ? row->number : -1;
    }
}

int DALI::dali16_frame_command_number(const uint16_t& w)
{
    const uint8_t a = static_cast<uint8_t>(w >> 8);
    // Bytes up to 0x9F and from 0xFE carry an opcode or a level. The bytes between, 0xFC and 0xFD
    // among them, are looked up as special commands.
    if (a <= 0x9F || a >= 0xFE) return (w & 0x100) ? (w & 0xFF) : 999;
    const dali16_command_row* row = special_row_by_address_byte(a);
    return row ? row->number : -1;
}

int DALI::encode_korrel_command(const uint8_t& device_class, const int& command, const int& kind, const int& address,
                                const uint8_t& value)
{
    const int word = encode_dali16_command(command, kind, address, value);
    // The failure value is passed on before the class is added, as the sum would hide it. Class 2
    // with command 5 for address 3 gives 0x020705.
    return word == -1 ? -1 : (device_class << 16) + word;
}

void DALI::decode_korrel_command(uint32_t value, int& device_class, int& command, int& kind, int& address)
{
    device_class = static_cast<int>(value >> 16 & 0xFF);
    decode_dali16_command(static_cast<int>(value & 0xFFFF), command, kind, address);
}

// ---- DSI ----

uint32_t DALI::encode_dsi_command(const int& command, const uint8_t& value)
{
    // A light level is sent as the bare byte, which is why the decoder takes frames up to 255 as
    // levels.
    if (command == 1000) return value;
    // A command has the fixed bytes 0xFE and 0xFF around its value: 1023 with the value 10 gives
    // 0xFE0AFF17. A number without a row gives 0.
    for (const auto& row : dsi_command_table)
        if (row.number == command) return 0xFE000000u | static_cast<uint32_t>(value) << 16 | 0xFF00u | row.code;
    return 0;
}

void DALI::decode_dsi_command(const uint32_t& frame, int& command, int& value)
{
    if (frame <= 255) {
        command = 1000;
        value = static_cast<int>(frame);
        return;
    }
    // The mask compares the two fixed bytes and leaves out the value and the code, which may vary.
    if ((frame & 0xFF00FF00u) == 0xFE00FF00u)
        for (const auto& row : dsi_command_table)
            if (row.code == (frame & 0xFF)) {
                command = row.number;
                value = static_cast<int>(frame >> 16 & 0xFF);
                return;
            }
    command = -1;
    value = -1;
}

// ---- 24-bit frames ----

bool DALI::is_valid_instance_opcode(const int& o)
{
    // The opcodes accepted behind an instance byte. In the gaps, such as 4 to 9,
    // decode_dali24_command reports -12 in place of a command.
    return (o >= 97 && o <= 104) || (o >= 128 && o <= 132) || o == 134 || (o >= 136 && o <= 146) || (o >= 0 && o <= 3) ||
           (o >= 10 && o <= 17) || (o >= 29 && o <= 36) || (o >= 44 && o <= 51) || (o >= 60 && o <= 70) ||
           (o >= 80 && o <= 88) || (o >= 90 && o <= 95);
}

bool DALI::dali24_command_is_known(int command)
{
    std::string name;
    bool answer = false, twice = false;
    // Only the find result matters; the name and the two marks are filled in and dropped.
    return find_device_instruction(command, name, answer, twice);
}

int DALI::dali24_special_data_bytes(const int& c)
{
    // The same numbers as in the one-byte branch of encode_dali24_command; a command added to one
    // list must go into the other.
    if (c == 257 || (c >= 261 && c <= 265) || c == 288 || c == 289 || (c >= 304 && c <= 307)) return 1;
    if (c == 1280 || c == 1792 || c == 2304) return 2;
    return 0;
}

int DALI::encode_dali24_command(const int& c, const int& k, const int& a, const int& i, const int& n,
                                const uint16_t& d)
{
    // Seven address bits, to which the low bit 1 is added below: 0x7F becomes 0xFF and 0x7E
    // becomes 0xFD. Groups keep five bits, so there are 32 of them. Kind 8 needs no address here,
    // as special commands bring their own first byte.
    int code;
    switch (k) {
    case 1: code = 0x7F; break;
    case 2: code = (a & 31) | 0x40; break;
    case 4: code = a & 63; break;
    case 8: code = 0; break;
    case 32: code = 0x7E; break;
    default: return -1;
    }
    const int address_byte = code << 1 | 1;
    // Kinds 1 to 9 direct the command at instances, and the instance byte then takes the place of
    // 0xFE. The top three bits hold the kind and the low five the number; 7, 8 and 9 are whole
    // fixed bytes without a number. decode_dali24_command reverses this mapping.
    if (i >= 1 && i <= 9) {
        std::string name;
        bool answer = false, twice = false;
        if (!find_instance_instruction(c, name, answer, twice)) return -1;
        int second;
        switch (i) {
        case 1: second = n & 31; break;
        case 2: second = 0x80 | (n & 31); break;
        case 3: second = 0xC0 | (n & 31); break;
        case 4: second = 0x20 | (n & 31); break;
        case 5: second = 0xA0 | (n & 31); break;
        case 6: second = 0x60 | (n & 31); break;
        case 7: second = 0xFD; break;
        case 8: second = 0xFF; break;
        default: second = 0xFC; break;
        }
        return address_byte << 16 | second << 8 | (c & 0xFF);
    }
    // From here the command is for the device itself or is a special one. An unknown number gives
    // -1, while a known one that no branch below can encode gives 0, so a caller has to reckon
    // with both.
    if (!dali24_command_is_known(c)) return -1;
    // The instance byte 0xFE addresses the device as a whole: command 48 for address 5 gives
    // 0x0BFE30.
    if ((c >= 0 && c <= 33) || (c >= 48 && c <= 72)) return address_byte << 16 | 0xFE << 8 | c;
    if (c < 256) return 0;
    // These carry no data, so the last byte is 0 and `d` is ignored. The second byte is the number
    // less 256.
    if (c == 256 || c == 258 || c == 259 || c == 260 || c == 266) return 0xC1 << 16 | (c - 256) << 8;
    if (c == 257 || (c >= 261 && c <= 265) || c == 288 || c == 289 || (c >= 304 && c <= 307))
        return 0xC1 << 16 | (c - 256) << 8 | (d & 0xFF);
    // The low byte of the data goes first: 0x1234 gives 0xC53412. The decoder swaps the bytes
    // back; the two commands below keep the usual order.
    if (c == 1280) return 0xC5 << 16 | (d & 0xFF) << 8 | (d >> 8 & 0xFF);
    if (c == 1792) return 0xC70000 | d;
    if (c == 2304) return 0xC90000 | d;
    return 0;
}

int DALI::encode_dali24_event(const int& e, const int& f, const int& x, const int& s, const int& y)
{
    int b, yy;
    // The first kind fills the seven bits from bit 17 and the second kind the six from bit 10,
    // where 0x20 lands on bit 15 and marks an instance number. Device 5, instance 2, event 3 gives
    // 0x0A8803. Pairs of kinds without a frame form give -1.
    if (f == 10 && (s == 3 || s == 1)) {
        b = x & 63;
        yy = (y & 31) | (s == 1 ? 0x20 : 0);
    } else if (f == 11 && s == 3) {
        b = 0x40 + (x & 31);
        // Kinds 2 and 13 share one form, which the decoder reports as 2.
        yy = y & 31;
    } else if ((f == 2 || f == 13) && s == 3) {
        b = 0x60 + (x & 31);
        yy = y & 31;
    } else if (f == 3 && s == 1) {
        b = 0x40 | (x & 31);
        yy = 0x20 | (y & 31);
    } else {
        return -1;
    }
    // Bit 16 stays clear, which is what tells an event from a command. The event number is cut to
    // ten bits.
    return b << 17 | yy << 10 | (e & 0x3FF);
}

bool DALI::decode_dali24_command(const uint32_t& f, unsigned& command, int& data, int& kind, int& address,
                                 int& instance_kind, int& instance_number)
{
    // An event frame is refused with the outputs untouched. Even on success, data and the instance
    // outputs are written just for frames that have them, so callers must set their variables
    // beforehand.
    if (!(f & 0x10000)) return false;
    const int h = static_cast<int>(f >> 16 & 0xFF), s = static_cast<int>(f >> 8 & 0xFF), o = static_cast<int>(f & 0xFF);
    int cmd = 0;
    if (!(h & 0x80)) {
        kind = dali_address_kind::short_address;
        address = (h >> 1) & 63;
    } else if ((h & 0xC0) == 0x80) {
        kind = dali_address_kind::group;
        address = (h >> 1) & 31;
    } else {
        address = 255;
        if (h == 0xFC || h == 0xFD)
            kind = dali_address_kind::unaddressed24;
        else if (h >= 0xFE)
            kind = dali_address_kind::broadcast;
        else if (h >= 0xC0 && h <= 0xDF)
            kind = dali_address_kind::special;
        else
            kind = dali_address_kind::reserved24;
    }
    const bool special = h >= 0xC0 && h <= 0xDF;
    // -10 stands for a reserved address byte or instance byte. Special frames are exempt from the
    // instance test because their second byte is a command number or data.
    if ((h >= 0xE0 && h <= 0xFB) || (!special && ((s >= 0x40 && s <= 0x5F) || (s >= 0xE0 && s <= 0xFB)))) {
        cmd = -10;
    } else if (special) {
        if (h == 0xC1) {
            // Second bytes count up from 256, so they cannot collide with the device opcodes 0 to
            // 255: 0xC101 becomes command 257.
            cmd = s + 256;
            data = o;
        } else if (h == 0xC5) {
            cmd = 1280;
            data = o << 8 | s;
        } else if (h == 0xC7) {
            cmd = 1792;
            data = static_cast<int>(f & 0xFFFF);
        } else if (h == 0xC9) {
            cmd = 2304;
            data = static_cast<int>(f & 0xFFFF);
        } else {
            // -11: a special first byte without a known meaning.
            cmd = -11;
        }
    } else if (s == 0xFE) {
        cmd = o;
    } else if (!is_valid_instance_opcode(o)) {
        // -12: an instance byte that is valid, with an opcode that instances do not have.
        cmd = -12;
    } else {
        cmd = o;
        instance_number = s & 31;
    }
    // The negative marks pass through an unsigned output, so callers cast the command back to int
    // before testing it.
    command = static_cast<unsigned>(cmd);
    if (kind != dali_address_kind::special && cmd != -10 && cmd != -12) {
        switch (s & 0xE0) {
        case 0x00: instance_kind = 1; break;
        case 0x20: instance_kind = 4; break;
        case 0x60: instance_kind = 6; break;
        case 0x80: instance_kind = 2; break;
        case 0xA0: instance_kind = 5; break;
        case 0xC0: instance_kind = 3; break;
        case 0xE0:
            if (s >= 0xFC) {
                // 0xFC to 0xFF are whole values without an instance number, hence the 255. 0xFE
                // gives kind 0, the device itself.
                instance_kind = s == 0xFC ? 9 : s == 0xFD ? 7 : s == 0xFE ? 0 : 8;
                instance_number = 255;
            }
            break;
        default: break;
        }
    }
    return true;
}

bool DALI::decode_dali24_event(const uint32_t& f, int& e, int& first_kind, int& first_number, int& second_kind,
                               int& second_number)
{
    if (f & 0x10000) return false;
    e = static_cast<int>(f & 0x3FF);
    second_number = static_cast<int>(f >> 10 & 31);
    const bool bit15 = (f & 0x8000) != 0;
    // The top bits and bit 15 choose the form: bit 23 clear names a device, 23 set with 22 clear a
    // group or an instance type, and both set an instance group. With both set and bit 15 too,
    // just the power cycle frame is decoded; for others the kinds keep what the caller put in.
    if (!(f & 0x800000)) {
        first_kind = 10;
        first_number = static_cast<int>(f >> 17 & 63);
        second_kind = bit15 ? 1 : 3;
    } else if ((f & 0xC00000) == 0x800000) {
        first_kind = bit15 ? 3 : 11;
        first_number = static_cast<int>(f >> 17 & 31);
        second_kind = bit15 ? 1 : 3;
    } else if (!bit15) {
        first_kind = 2;
        first_number = static_cast<int>(f >> 17 & 31);
        second_kind = 3;
    } else if ((f >> 16 & 0xFF) == 0xFE) {
        // 1024 lies one above the ten-bit event numbers, so it cannot be mistaken for one. Bit 12
        // says whether the group in bits 7 to 11 counts and bit 6 whether the address in bits 0 to
        // 5 does; kind 12 means absent. 0xFEF1C5 names group 3 and address 5.
        e = 1024;
        if (f & 0x1000) {
            first_kind = 11;
            first_number = static_cast<int>(f >> 7 & 31);
        } else {
            first_kind = 12;
        }
        if (f & 0x40) {
            second_kind = 10;
            second_number = static_cast<int>(f & 63);
        } else {
            second_kind = 12;
        }
    }
    return true;
}

// ---- Predicates ----

bool DALI::command_has_data_byte(const int& c)
{
    return c == 257 || c == 258 || (c >= 264 && c <= 268) || (c >= 271 && c <= 287) || c == 950 || c == 999;
}

bool DALI::dali16_command_uses_dtr0(const int& c) { return (c >= 42 && c <= 47) || (c >= 64 && c <= 79) || c == 128; }

bool DALI::dali2_command_uses_dtr0(const int& c)
{
    // Adds 35, 36 and 48 to the numbers of the list above.
    return c == 35 || c == 36 || (c >= 42 && c <= 48) || (c >= 64 && c <= 79) || c == 128;
}

bool DALI::is_level_setting_command(int c) { return c == 10 || (c >= 16 && c <= 31) || c == 999; }

bool DALI::is_dali16_command_repeatable(const int& command, const uint16_t& frame_word)
{
    // With 951 the command is a raw frame, so its number must first be read from the word.
    const int c = command == 951 ? dali16_frame_command_number(frame_word) : command;
    // Sending these again would not have the same effect. 197, for one, is READ MEMORY LOCATION,
    // which moves DTR0 on, so a repeat would read the next byte.
    return c != 167 && c != 197 && c != 275 && c != 276;
}

bool DALI::is_dali24_command_repeatable(const uint32_t& frame)
{
    // Asked first, because decode_dali24_command refuses events and they would then count as not
    // repeatable.
    if (is_dali24_event_frame(frame)) return true;
    unsigned command = 0;
    int data = 0, kind = 0, address = 0, ik = 0, in = 0;
    if (!decode_dali24_command(frame, command, data, kind, address, ik, in)) return false;
    const int c = static_cast<int>(command);
    return c != 60 && c != 141 && c != 143 && c != 288 && c != 289 && c != 1280;
}

bool DALI::dt_command_send_twice(int command, uint8_t device_type)
{
    // The type is used as an index, so it is checked against the table count first.
    if (device_type >= dt_command_tables.size()) return false;
    const dali16_command_row* row = find_in(dt_command_tables[device_type], command);
    return row && row->send_twice;
}

int DALI::count_colour_types(const uint8_t& f)
{
    // Bits 0 and 1 count one each. Bits 2 to 4 form one field and bits 5 to 7 another, and either
    // counts once whatever its number: 0x62 gives 2.
    return (f & 1) + ((f >> 1) & 1) + ((f & 0x1C) ? 1 : 0) + (f >= 32 ? 1 : 0);
}

// ---- Tables and texts ----

const dali16_command_row* DALI::find_command_row(const int& command) { return find_in(dali16_command_table, command); }

std::string_view DALI::get_command_name_view(int command)
{
    const dali16_command_row* row = find_command_row(command);
    // The view points at the table's own text and so stays valid; an unknown or nameless command
    // gives an empty one.
    return row && row->name ? std::string_view(row->name) : std::string_view();
}

void DALI::get_command_name(int command, std::wstring& out)
{
    const std::string_view name = get_command_name_view(command);
    // Without a name `out` keeps what it held, so a caller can put a fallback there first.
    if (!name.empty()) out = utf8_to_wstring(std::string(name));
}

const dali16_command_row* DALI::find_dt_command_row(int command, unsigned device_type)
{
    // Types outside 1 to 9 fall back to table 0, where dt_command_list gives null for a type
    // beyond its tables.
    const unsigned table = device_type >= 1 && device_type <= 9 ? device_type : 0;
    return find_in(dt_command_tables[table], command);
}

const dali16_command_row* DALI::dt_command_list(unsigned device_type)
{
    return device_type < dt_command_tables.size() ? dt_command_tables[device_type] : nullptr;
}

void DALI::dali16_frame_text(const uint16_t& w, std::wstring& command_text, std::wstring& address_text,
                             unsigned device_type)
{
    int n = 0, kind = 0, address = 0;
    decode_dali16_command(w, n, kind, address);
    const dali16_command_row* row =
        n >= 224 && n <= 255 ? find_dt_command_row(n, device_type) : find_command_row(n);
    if (row) {
        command_text = utf8_to_wstring(row->name);
        const int data = w & 0xFF;
        if (n == 257 || n == 273 || n == 274 || n == 275) {
            command_text += printf_text("= %d (0x%02X)", data, data);
        } else if (n == 258) {
            // The data byte chooses who takes part: 0 all, 0xFF those without a short address, and
            // 2A+1 one device, so 0x0B reads "(A5)". Other values do not fit the form.
            if (data == 0)
                command_text += L" (all)";
            else if (data == 0xFF)
                command_text += L" (unaddressed only)";
            else if ((data & 0x81) == 1)
                command_text += printf_text(" (A%d)", (data >> 1) & 63);
            else
                command_text += L" (invalid data byte!)";
        } else if (n == 272) {
            command_text += printf_text(" %d", data);
        } else if (n == 999) {
            // A level is shown both ways: 128 adds " 128 (3.21%)".
            command_text += printf_text(" %d (", data) + arc_power_percent_string(static_cast<uint8_t>(data), true) + L")";
        }
    }
    switch (kind) {
    case dali_address_kind::short_address: address_text = printf_text("A%d", address); break;
    case dali_address_kind::group: address_text = printf_text("G%d", address); break;
    case dali_address_kind::broadcast: address_text = L"BCast"; break;
    case dali_address_kind::special: address_text = L"Special"; break;
    default: address_text = L"Unknown"; break;
    }
}

const dali16_command_row* DALI::find_korrel_command_row(unsigned device_class, int command)
{
    if (device_class == 0) return find_in(korrel_gear_rows, command);
    // Classes 2 to 7 have tables of their own for 96 to 127, the first of them at index 0. Their
    // other numbers, and those of the remaining classes, come from the common control rows.
    if (device_class >= 2 && device_class <= 7 && command >= 96 && command <= 127)
        return find_in(korrel_class_tables[device_class - 2], command);
    return find_in(korrel_control_rows, command);
}

bool DALI::korrel_command_send_twice(unsigned device_class, unsigned command)
{
    const dali16_command_row* row = find_korrel_command_row(device_class, static_cast<int>(command));
    return row && row->send_twice;
}

void DALI::korrel_frame_text(uint32_t value, std::wstring& command_text, std::wstring& address_text)
{
    const unsigned device_class = (value >> 16) & 0xFF;
    int n = 0, kind = 0, address = 0;
    decode_dali16_command(static_cast<int>(value & 0xFFFF), n, kind, address);
    if (const dali16_command_row* row = find_korrel_command_row(device_class, n); row && row->name)
        command_text = utf8_to_wstring(row->name);
    const int k = static_cast<int>(device_class);
    switch (kind) {
    case dali_address_kind::short_address: address_text = printf_text("C%d,eA%d", k, address); break;
    case dali_address_kind::group: address_text = printf_text("C%d,eG%d", k, address); break;
    case dali_address_kind::broadcast: address_text = printf_text("C%d,BCast", k); break;
    case dali_address_kind::special: address_text = printf_text("C%d,Special", k); break;
    default: address_text = L"Unknown"; break;
    }
    // Works on what the caller passed in as well: the number is shown only if the text is still
    // empty, so it should be empty on entry.
    if (command_text.empty()) command_text = printf_text("Korrel Command %d", n);
}

void DALI::dali24_frame_text(const uint32_t& f, std::wstring& command_text, std::wstring& address_text)
{
    // The fallback text for frames that have no name, limited to the 24 bits of a frame.
    const std::wstring raw = printf_text("0x%06X", f & 0xFFFFFF);
    if (f & 0x10000) {
        unsigned command = 0;
        int data = 0, kind = 0, address = 0, ik = 0, in = 0;
        if (!decode_dali24_command(f, command, data, kind, address, ik, in)) {
            command_text = raw;
            return;
        }
        const int c = static_cast<int>(command);
        // Reserved and invalid frames come back as negative numbers and are shown raw, with the
        // address text left as it was.
        if (c < 0 || c == 953) {
            command_text = raw;
            return;
        }
        std::wstring where;
        switch (kind) {
        case dali_address_kind::broadcast: where = L"BCast"; break;
        case dali_address_kind::group: where = printf_text("G%d\u00b2", address); break;
        case dali_address_kind::short_address: where = printf_text("A%d\u00b2", address); break;
        case dali_address_kind::unaddressed24: where = L"BCast(unaddressed)"; break;
        default: break;
        }
        std::wstring instance;
        switch (ik) {
        case 1: instance = printf_text("iN%d", in); break;
        case 2: instance = printf_text("iG%d", in); break;
        case 3: instance = printf_text("iT%d", in); break;
        case 4: instance = printf_text("Ft. iN%d", in); break;
        case 5: instance = printf_text("Ft. iG%d", in); break;
        case 6: instance = printf_text("Ft. iT%d", in); break;
        case 7: instance = L"Ft. on Inst BCast"; break;
        case 8: instance = L"Inst BCast"; break;
        case 9: instance = L"Ft. on Dev Level"; break;
        default: break;
        }
        address_text = where;
        // The comma stands only between two parts, so special commands, which have neither, get an
        // empty address.
        if (!where.empty() && !instance.empty()) address_text += L", ";
        address_text += instance;
        // Looked up by the frame's bytes and not by the number, since the same opcode can mean one
        // thing for a device and another for an instance. The two false marks play no part in the
        // name.
        const int row = find_instruction_row(dali24_bit_frame(static_cast<uint8_t>(f >> 16), static_cast<uint8_t>(f >> 8),
                                                              static_cast<uint8_t>(f), false, false));
        const dali24_instruction* instruction = dali24_instruction_at(row);
        command_text = instruction ? utf8_to_wstring(std::string(instruction->name)) : raw;
        return;
    }
    int e = 0, fk = 0, fn = 0, sk = 0, sn = 0;
    // The result needs no check, as bit 16 is known to be clear here. The zeros set above matter,
    // because some frames leave the kinds unwritten.
    decode_dali24_event(f, e, fk, fn, sk, sn);
    if (e == 1024 && (f >> 16 & 0xFF) == 0xFE) {
        address_text.clear();
        if (fk == 11) address_text = printf_text("Low G%d\u00b2", fn);
        if (sk == 10) {
            if (!address_text.empty()) address_text += L", ";
            address_text += printf_text("A%d\u00b2", sn);
        }
        command_text = L"Device Power Cycle Event";
        return;
    }
    std::wstring first;
    switch (fk) {
    case 10: first = printf_text("A%d\u00b2, ", fn); break;
    case 11: first = printf_text("G%d\u00b2, ", fn); break;
    case 3: first = printf_text("iT%d\u00b2, ", fn); break;
    case 2: first = printf_text("iG%d\u00b2, ", fn); break;
    default: break;
    }
    std::wstring second;
    // Without a first part the frame was not understood, and the address is left empty.
    if (!first.empty()) second = printf_text(sk == 1 ? "iN%d\u00b2" : "iT%d\u00b2", sn);
    address_text = first + second;
    command_text = printf_text("Event %d", e);
}

void DALI::dsi_command_text(const uint32_t& frame, std::wstring& out)
{
    std::wstring percent;
    if (frame <= 255) {
        dsi_level_percent_text(static_cast<uint8_t>(frame), percent, false);
        out = printf_text("DSI Light Level %u (", frame) + percent + L")";
        return;
    }
    // Frames that are neither a level nor a command leave `out` unchanged, as does an unknown code
    // below.
    if ((frame & 0xFF00FF00u) != 0xFE00FF00u) return;
    for (const auto& row : dsi_command_table)
        if (row.code == (frame & 0xFF)) {
            const uint8_t d = static_cast<uint8_t>(frame >> 16);
            dsi_level_percent_text(d, percent, false);
            out = utf8_to_wstring(row.name) + printf_text(" %d (", d) + percent + L")";
            return;
        }
}

void DALI::instance_type_text(const unsigned& instance_type, std::wstring& out)
{
    // The texts of types 0 to 4 must keep consecutive ids, as the type is added to the first one.
    // Type 6 has a fixed text, and the others share the unknown text.
    if (instance_type <= 4) out = load_resource_string(resource_id::instance_type_generic + instance_type);
    else if (instance_type == 6) out = L"General Purpose Sensor";
    else out = load_resource_string(resource_id::instance_type_unknown);
}

void DALI::address_byte_text(const uint8_t& address_byte, std::wstring& out)
{
    // Byte 0 counts as no address here, although decode_address_byte would read it as short
    // address 0; A0 is shown for byte 1.
    if (address_byte == 0) {
        out.clear();
        return;
    }
    int kind = 0, address = 0;
    decode_address_byte(address_byte, kind, address);
    switch (kind) {
    case dali_address_kind::broadcast: out = L"B"; break;
    case dali_address_kind::group: out = printf_text("G%d", address); break;
    case dali_address_kind::short_address: out = printf_text("A%d", address); break;
    default: out.clear(); break;
    }
}

void DALI::bus_result_text(std::wstring& out, int result, int language)
{
    const auto it = std::lower_bound(bus_result_texts.begin(), bus_result_texts.end(), result,
                                     [](const result_row& row, int code) { return row.code < code; });
    // The search stops at the first code not below the result, which may be a different one or the
    // end, so it is compared again. A result of 0 lies past the last code and reads "unknown".
    if (it == bus_result_texts.end() || it->code != result) {
        out = L"unknown";
        return;
    }
    out = get_localized_text(it->text_id, language);
}

void DALI::group_text(std::wstring& out, uint8_t group, int language)
{
    out = group <= 15 ? printf_text("G%u", group) : get_localized_text(invalid_group_text, language);
}

void DALI::dali24_group_text(std::wstring& out, unsigned group, int language)
{
    out = group <= 31 ? printf_text("G%u\u00b2", group) : get_localized_text(invalid_group_text, language);
}

void DALI::short_address_text(std::wstring& out, int device_class, uint8_t address)
{
    // Anything from 64 up is no short address and gives an empty text.
    if (address >= 64) {
        out.clear();
        return;
    }
    if (device_class == 0)
        out = printf_text("A%u", address);
    else if (device_class == 257)
        out = printf_text("A%u\u00b2", address);
    else
        out = printf_text("eA%u", address);
}

void DALI::short_address_cstring(std::wstring& out, const int& device_class, const unsigned& address)
{
    if (address >= 64) {
        out.clear();
        return;
    }
    // Differs from short_address_text in the last form: address 5 reads "kA5" here and "eA5"
    // there.
    if (device_class == 0)
        out = printf_text("A%u", address);
    else if (device_class == 257)
        out = printf_text("A%u\u00b2", address);
    else
        out = printf_text("kA%u", address);
}

void DALI::dali24_group_cstring(std::wstring& out, unsigned group, int language)
{
    dali24_group_text(out, group, language);
}

std::vector<const dali16_command_row*> DALI::dali16_command_list_rows(int device_type, bool include_reserved)
{
    std::vector<const dali16_command_row*> rows;
    // A negative device type asks for the list without extended commands.
    const dali16_command_row* extended =
        device_type >= 0 ? dt_command_list(static_cast<unsigned>(device_type)) : nullptr;
    for (const dali16_command_row* row = dali16_command_table; row->number != -1; ++row) {
        // Frame kind rows are never listed, reserved ones on request.
        const bool listed = !(row->flags & dali_command_flag::frame_kind) &&
                            (include_reserved || !(row->flags & dali_command_flag::reserved));
        if (listed) rows.push_back(row);
        // The extended commands keep their place even when the reserved
        // row 223 itself is not listed.
        if (row->number == 223 && extended)
            for (const dali16_command_row* e = extended; e->number != -1; ++e) rows.push_back(e);
    }
    // The pointers lead into constant tables, so the list stays valid and owns nothing.
    return rows;
}

std::vector<const dali16_command_row*> DALI::korrel_command_list_rows(int device_class)
{
    // The top flag bit marks rows that are kept out of the list whatever the range.
    constexpr uint32_t undefined = 0x80000000u;
    std::vector<const dali16_command_row*> rows;
    const auto add = [&rows](const dali16_command_row* table, int from, int to) {
        for (const dali16_command_row* row = table; row->number != -1; ++row)
            if (row->number >= from && row->number <= to && !(row->flags & undefined) &&
                !(row->flags & dali_command_flag::frame_kind))
                rows.push_back(row);
    };
    if (device_class == 0) {
        add(korrel_gear_rows, 0, 287);
    } else if (device_class >= 2 && device_class <= 7) {
        // Three ranges in rising order, so that the class's own commands 96 to 127 stand between
        // the common ones. The bounds are inclusive.
        add(korrel_control_rows, 0, 95);
        add(korrel_class_tables[static_cast<std::size_t>(device_class - 2)], 96, 127);
        add(korrel_control_rows, 256, 287);
    } else {
        add(korrel_control_rows, 0, 287);
    }
    return rows;
}

std::vector<DALI::dsi_command> DALI::dsi_commands()
{
    std::vector<dsi_command> commands;
    for (const auto& row : dsi_command_table) commands.push_back({row.name, row.number});
    return commands;
}

}  // namespace dali_utilities
