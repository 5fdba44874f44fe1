/*
 * Turns raw memory bank cells into what the relay panels show, and edited values back into cells,
 * without touching a widget. Loading picks four of the sixteen scene records into a fixed array,
 * and storing writes such an array back over the whole set of records. No state is kept between
 * calls: the bank and the array carry it all.
 */
#include "configurator/pages/dali2_gear/relay/relay_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "configurator/dali/dali_utilities.h"
#include "configurator/model/memory_bank.h"
#include "configurator/pages/shared/delay_code.h"
#include "configurator/tree/tree_utilities.h"

std::vector<panel_entry> relay_parameter_panels(int device_type, const std::function<bool(int)>& has_feature)
{
    // An empty function counts as a module without optional features.
    const auto has = [&](int f) { return has_feature && has_feature(f); };
    // The second number gives the panel's place, not the order of the calls here: 138 is appended
    // after 137 but, with 4 against 8, is laid out before it.
    std::vector<panel_entry> list{{7, 1}, {87, 2}, {23, 3}};
    // These two types get no power-up delay panel even when feature 133 is present.
    if (device_type != 475 && device_type != 486) {
        list.push_back({9, 6});
        list.push_back({110, 7});
        if (has(133)) list.push_back({relay_panel_id::powerup_delay, 8});
    }
    if (has(134)) list.push_back({relay_panel_id::delayed_switching, 4});
    if (has(136) || has(148) || has(151)) list.push_back({relay_panel_id::line_frequency, 6});
    if (has(135)) list.push_back({relay_panel_id::standby, 10});
    return list;
}

std::wstring powerup_delay_text(std::optional<uint8_t> cell)
{
    if (!cell) return L"0";
    // A cell of 25 gives 2500 / 1000.0, shown as 2.5.
    return tree_util::format_double_compact(*cell * 100 / 1000.0, 1e-6);
}

powerup_delay_entry parse_powerup_delay(const std::wstring& text)
{
    static const wchar_t* const invalid = L"Invalid value for powerup delay!";
    static const wchar_t* const range = L"The value for powerup delay must be between 0 and 10 sec!";
    std::string narrow;
    for (wchar_t c : text) {
        // A character beyond ASCII is no digit, whatever its low byte says.
        if (c <= 0 || c > 0x7F) return {std::nullopt, invalid};
        narrow.push_back(static_cast<char>(c));
    }
    double seconds = 0;
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    const auto [end, error] = std::from_chars(first, last, seconds, std::chars_format::general);
    // Parsing must consume the whole text, so "1s" and "2,5" fail on the leftover characters.
    // from_chars also accepts "inf" and "nan", which only the isfinite test turns away.
    if (narrow.empty() || error != std::errc() || end != last || !std::isfinite(seconds)) return {std::nullopt, invalid};
    // The range is checked on the whole milliseconds: 10.0004 s is 10000 ms
    // and still allowed, 10.001 s is not.
    if (seconds < 0 || std::trunc(seconds * 1000.0) > 10000.0) return {std::nullopt, range};
    // 100 ms steps, to the nearest step: a physical value becomes device
    // units by rounding, never by cutting off (2.3 s is 23, not 22).
    return {static_cast<uint8_t>(std::min(100L, std::lround(seconds * 10.0))), {}};
}

namespace {
// Scene 2 has its flags in cell 13 and its delay code in cell 15; scene 15 ends the range with
// cells 78 and 80.
constexpr unsigned record_cell(unsigned scene) { return 3 + 5 * scene; }
}  // namespace

delayed_switch_entries load_delayed_switching(const DALI2MemoryBank& bank)
{
    delayed_switch_entries out{};
    size_t filled = 0;
    // Each record matches exactly one pass, so four entries are always found. With only scene 2
    // active, the first pass takes 2, the second adds 0, 1 and 3, and the sort gives 0, 1, 2, 3.
    // With more than four active, the lowest scenes win.
    for (int pass = 0; pass < 2 && filled < out.size(); ++pass)
        for (unsigned n = 0; n < 16 && filled < out.size(); ++n) {
            const optional_byte flags = bank.cells[record_cell(n)];
            const optional_byte code = bank.cells[record_cell(n) + 2];
            const bool inactive = flags.has_value() && (flags.value_or(0) & 0x80);
            if (inactive != (pass == 1)) continue;
            out[filled++] = {flags.value_or(0), code.value_or(0), static_cast<uint8_t>(n)};
        }
    std::sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(filled),
              [](const delayed_switch_entry& a, const delayed_switch_entry& b) { return a.scene < b.scene; });
    return out;
}

void store_delayed_switching(DALI2MemoryBank& bank, const delayed_switch_entries& entries)
{
    // This must run before the entries are written, or it would switch them off too. A scene that
    // lost its entry goes from 0x05 to 0x85.
    for (unsigned n = 0; n < 16; ++n) {
        optional_byte& flags = bank.cells[record_cell(n)];
        optional_byte& code = bank.cells[record_cell(n) + 2];
        flags = static_cast<uint8_t>(flags.value_or(0) | 0x80);
        code = code.value_or(0);
    }
    for (const delayed_switch_entry& e : entries) {
        bank.cells[record_cell(e.scene & 0x0F)] = e.flags;
        bank.cells[record_cell(e.scene & 0x0F) + 2] = e.delay_code;
    }
}

std::wstring relay_delay_text(uint8_t code)
{
    const unsigned s = delay_code::seconds_of(code);
    wchar_t buffer[16];
    // Code 74 stands for 600 seconds and gives 00:10:00.
    std::swprintf(buffer, 16, L"%02u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return buffer;
}

std::array<std::wstring, 5> delayed_switch_row(const delayed_switch_entry& entry)
{
    // Indexed by a two-bit action, so the fourth text catches the value 3.
    static const wchar_t* const actions[] = {L"\u2193", L"\u2191", L"\u2014", L"?"};
    std::wstring command;
    // DALI's scene commands start at 16, so scene 2 is command 18.
    dali_utilities::DALI::get_command_name((entry.scene & 0x0F) + 16, command);
    return {entry.active() ? L"\u25CF" : L"", actions[entry.flags & 0x03], actions[(entry.flags >> 2) & 0x03], command,
            relay_delay_text(entry.delay_code)};
}
