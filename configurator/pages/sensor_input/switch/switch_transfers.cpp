/*
 * Moves a module's parameter list and the macro data behind it between a korrel_parameter_block
 * and a DALI device, and holds the per-variant tables this needs. The variant, 0 to 7, comes from
 * the module's ids and selects default values, texts, minimum versions and macro numbering. Both
 * transfers select a list, then a start index, then step through the values at a pointer the
 * device advances itself, so the frame order is fixed. Reading uses the list's own bytes to locate
 * the macros and translates their device codes to kinds only for sizing; the block keeps the
 * device's codes in both directions.
 */
#include <chrono>
#include <functional>
#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/sensor_input/switch/switch_page.h"

namespace switch_page {

namespace {

using version_t = uint32_t;
// Packs a version so that plain integer comparison orders it: v(1, 13, 0) is 0x010D00 and exceeds
// v(1, 7, 0), 0x010700. This holds while minor and build stay below 256.
constexpr version_t v(unsigned major, unsigned minor, unsigned build) { return major << 16 | minor << 8 | build; }

// A frame that wants no answer went out when the interface says "sent"
// (-1) or reports no answer (-2).
bool delivered(int result) { return send_succeeded(result, false); }

using progress_fn = std::function<void()>;

// One frame out, then a progress step.
int stepped(const progress_fn& step, int result)
{
    // The frame has already gone out here, because it is sent while the caller evaluates the
    // result argument. A failed frame counts as a step too.
    if (step) step();
    return result;
}

// With answer set, a result from 0 to 255 is the module's reply and the readers refuse anything
// else. Without it, the callers judge the result with delivered.
int send(CDALIDevice& device, uint32_t value, std::optional<uint8_t> dtr, bool answer, const progress_fn& step)
{
    dali25_bit_frame frame;
    frame.set_frame(value);
    frame.dtr = dtr;
    frame.answer_required = answer ? 1 : 0;
    return stepped(step, device.send_frame(frame));
}

// Selects the list at first and reads n values on (each one query).
bool read_values(CDALIDevice& device, korrel_parameter_block& block, int first, int n, const progress_fn& step)
{
    if (!delivered(send(device, 0xFBFB50, static_cast<uint8_t>(block.table), false, step))) return false;
    if (!delivered(send(device, 0xFBFB51, static_cast<uint8_t>(first), false, step))) return false;
    for (int i = 0; i < n; ++i) {
        // Checked before the query, so a value without room in the block is never asked for.
        // Values stored before a failure stay in the block.
        if (first + i >= korrel_parameter_block::capacity) return false;
        const int a = send(device, 0xFBFB43, std::nullopt, true, step);
        if (a < 0 || a > 0xFF) return false;
        block.values[static_cast<size_t>(first + i)] = a;
    }
    return true;
}

// The next n values where the device's pointer stands.
bool read_next(CDALIDevice& device, korrel_parameter_block& block, int first, int n, const progress_fn& step)
{
    // No selection is sent, so first must be the index where the pointer already stands; otherwise
    // the answers land at the wrong positions.
    for (int i = 0; i < n; ++i) {
        if (first + i >= korrel_parameter_block::capacity) return false;
        const int a = send(device, 0xFBFB43, std::nullopt, true, step);
        if (a < 0 || a > 0xFF) return false;
        block.values[static_cast<size_t>(first + i)] = a;
    }
    return true;
}

// A command list of five-value records from start: the end (the last
// record's start + 1), or nullopt when an answer was missing.
std::optional<int> read_chain(CDALIDevice& device, korrel_parameter_block& block, int start, bool y, const progress_fn& step)
{
    int at = start;
    int last = start;
    bool first = true;
    while (at < 107) {
        last = at;
        // Only the first record needs its index selected. Each later one follows five queries that
        // moved the pointer exactly to its start.
        const bool ok = first ? read_values(device, block, at, 1, step) : read_next(device, block, at, 1, step);
        if (!ok) return std::nullopt;
        first = false;
        const int head = block.values[static_cast<size_t>(at)];
        // Command Y's list ends only at a plain end mark.
        const bool ends = y ? head == 0x80 : (head & 0x80) != 0;
        if (ends) return at + 1;
        // Example for Y from 16: head 0x03 reads 17 to 20, then head 0x83 at 21 reads 22 to 25,
        // and the end is 22. For X the same 0x83 has already ended the list above, before its
        // other four values are read.
        if (!read_next(device, block, at + 1, 4, step)) return std::nullopt;
        if (head & 0x80) return at + 1;
        // 106 is the last start the loop admits. From 16 the steps land on it and the end is 107;
        // from 17 they go from 102 to 107, the loop stops, and the end is 103.
        if (at >= 106) return at + 1;
        at += 5;
    }
    // Out of room without an end mark: the list ends behind the start of
    // the last record read, not at the next one that was never asked.
    return last + 1;
}

}  // namespace

// The sub number matters only for ids 6 and 10; an unlisted sub gives variant 1 or 6 there. An
// unknown id gives nullopt, so the result must be tested before use.
std::optional<int> variant_of(int id, int32_t sub)
{
    switch (id) {
    case 5: return 0;
    case 6: return sub == 1001 ? 2 : sub == 1006 ? 3 : 1;
    case 1:
    case 2: return 4;
    case 8: return 5;
    case 10: return sub == 1099 ? 7 : 6;
    default: return std::nullopt;
    }
}

// Checks the id alone, so it cannot tell variants 1, 2 and 3 apart, nor 6 and 7. A variant outside
// the listed cases is treated like 1 to 3 and needs id 6.
bool id_fits_variant(int id, int variant)
{
    switch (variant) {
    case 0: return id == 5;
    case 4: return id == 1 || id == 2;
    case 5: return id == 8;
    case 6:
    case 7: return id == 10;
    default: return id == 6;
    }
}

// The indexes are those read_list relies on: 4 and 5 hold the X and Y command values, 6 and 7
// their flags, 11 the offset of Y's macro data. Bit 0x20 is clear in both flag bytes of each list,
// so the defaults announce no macro.
std::vector<uint8_t> default_list(int variant)
{
    switch (variant) {
    case 0:
    case 5: return {0, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0x80, 0, 0};
    case 4: return {0, 0, 0, 0, 0x20, 0, 0, 0, 1, 0, 0, 0};
    default: return {0, 0, 0, 0, 5, 1, 0x40, 0xC7, 0, 0, 0, 0, 2, 0, 0, 0};
    }
}

std::vector<std::wstring> list_tab_texts(int variant)
{
    if (variant == 5) return {page_text(480, L"100K Input")};
    const std::wstring pattern = variant == 0   ? page_text(237, L"Taste %d")
                                 : variant == 4 ? page_text(407, L"Sequenz %d")
                                                : page_text(372, L"Eingang %d");
    std::vector<std::wstring> out;
    for (int n = 0; n < 4; ++n) {
        std::wstring text = pattern;
        // The number is put in by search, not by a format call, so a translated text without %d is
        // used as it stands. Variant 4 counts 0 to 3, the others 1 to 4.
        if (const size_t at = text.find(L"%d"); at != std::wstring::npos)
            text.replace(at, 2, std::to_wstring(variant == 4 ? n : n + 1));
        out.push_back(std::move(text));
    }
    return out;
}

std::optional<uint32_t> newest_firmware(int variant)
{
    switch (variant) {
    case 0: return 0x0200;
    case 1:
    case 2:
    case 3: return 0x010E;
    case 4: return 0x0004;
    case 5: return 0x0100;
    case 6: return 0x0002;
    default: return std::nullopt;
    }
}

const firmware_version_gate::min_version* min_versions(int variant)
{
    // The pointer carries no length, so each table must keep its -1 entry at the end. The tables
    // are static, which keeps the pointer valid after the return.
    static const firmware_version_gate::min_version v0[] = {
        {0, v(1, 3, 0)}, {1, v(1, 4, 0)}, {2, v(1, 6, 0)},  {3, v(1, 7, 0)},  {4, v(1, 9, 0)},
        {5, v(1, 11, 0)}, {6, v(1, 11, 0)}, {7, v(1, 13, 0)}, {8, v(1, 15, 2)}, {9, v(2, 0, 3)}, {-1, 0}};
    static const firmware_version_gate::min_version v1[] = {{3, v(1, 2, 0)},  {4, v(1, 4, 0)},   {5, v(1, 8, 0)},
                                                            {6, v(1, 8, 0)},  {8, v(1, 13, 1)},  {10, v(1, 14, 3)},
                                                            {12, v(3, 0, 1)}, {-1, 0}};
    static const firmware_version_gate::min_version v2[] = {{3, v(1, 2, 0)}, {4, v(1, 4, 0)},   {5, v(1, 8, 0)},
                                                            {6, v(1, 8, 0)}, {8, v(1, 14, 1)},  {10, v(1, 15, 4)},
                                                            {-1, 0}};
    static const firmware_version_gate::min_version v3[] = {{3, 0}, {4, 0}, {5, 0}, {6, 0}, {8, 0}, {10, 0}, {-1, 0}};
    static const firmware_version_gate::min_version v4[] = {{0, v(0, 5, 5)}, {1, v(0, 5, 5)}, {2, v(0, 6, 0)}, {-1, 0}};
    static const firmware_version_gate::min_version v5[] = {{5, v(1, 0, 0)}, {6, v(1, 0, 0)}, {-1, 0}};
    static const firmware_version_gate::min_version v6[] = {{3, 0}, {4, 0}, {5, 0}, {6, 0}, {8, 0}, {10, v(0, 2, 1)}, {-1, 0}};
    switch (variant) {
    case 0: return v0;
    case 1: return v1;
    case 2: return v2;
    case 3: return v3;
    case 4: return v4;
    case 5: return v5;
    default: return v6;
    }
}

int macro_entry_to_kind(int entry, int offered, bool control3)
{
    static constexpr int kinds[] = {1, 3, 4, 5, 12, 10, 11, 14, 15, 16, 17, 18};
    // offered limits the entries to what the list shows; the fixed 12 keeps the index inside the
    // table even if offered is larger.
    if (entry < 1 || entry > offered || entry > 12) return -1;
    // Entry 3 alone depends on control3, so the table's own value at that place is never reached.
    if (entry == 3) return control3 ? 13 : 4;
    return kinds[entry - 1];
}

int macro_kind_to_entry(int kind, int offered, bool control3)
{
    // Searching through the forward mapping keeps the two directions in step: kind 12 is entry 5,
    // but 0 when only 4 entries are offered.
    for (int e = 1; e <= offered; ++e)
        if (macro_entry_to_kind(e, offered, control3) == kind) return e;
    return 0;
}

std::vector<std::wstring> macro_entry_texts(int offered)
{
    static const wchar_t* const texts[] = {
        L"Macro M1: Go Home",          L"Macro M2: Sequential Scenes",     L"Macro M3: Dynamic Scenes",
        L"Macro M4: DALI-Reset",       L"Macro M5: User Defined Command List", L"Macro M6: 3xCooler (DT8)",
        L"Macro M7: 3xWarmer (DT8)",   L"Macro M8: Memory Switch On",      L"Macro M9: Memory Switch Off",
        L"Macro M10: Memory Dim Up",   L"Macro M11: Tc Warmer abs. (DT8)", L"Macro M12: Tc Cooler abs. (DT8)",
    };
    std::vector<std::wstring> out;
    for (int e = 0; e < offered && e < 12; ++e) out.emplace_back(texts[e]);
    return out;
}

namespace {
struct code_pair {
    int kind, code;
};
// The numbering depends on the firmware: before 1.7.0 code 3 is kind 4, from 1.7.0 it is kind 13
// and codes 8 to 10 exist, and 1.13.0 adds 11 and 12.
std::vector<code_pair> macro_codes(uint32_t version)
{
    if (version < v(1, 7, 0)) return {{1, 1}, {3, 2}, {4, 3}, {5, 4}, {12, 5}, {10, 6}, {11, 7}};
    std::vector<code_pair> pairs{{1, 1}, {3, 2}, {13, 3}, {5, 4}, {12, 5}, {10, 6}, {11, 7}, {14, 8}, {15, 9}, {16, 10}};
    if (version >= v(1, 13, 0)) {
        pairs.push_back({17, 11});
        pairs.push_back({18, 12});
    }
    return pairs;
}
}  // namespace

// A kind the version has no code for becomes 1, which is also the code of kind 1: kind 17 on
// 1.12.0 gives 1. The result does not tell the two cases apart.
int macro_kind_to_device_code(int kind, uint32_t version)
{
    for (const code_pair& p : macro_codes(version))
        if (p.kind == kind) return p.code;
    return 1;
}

int macro_device_code_to_kind(int code, uint32_t version)
{
    for (const code_pair& p : macro_codes(version))
        if (p.code == code) return p.kind;
    return 1;
}

int input_panel_id(int variant)
{
    switch (variant) {
    case 0: return buttons_panel_id;
    case 4: return sequencer_panel_id;
    case 5: return k100_panel_id;
    default: return zrplus_panel_id;
    }
}

std::vector<std::wstring> trigger_period_texts()
{
    // The order here is the order of the returned texts. The text ids have gaps (378 to 396, 399
    // to 402), so each entry names its own.
    static constexpr std::pair<int, const wchar_t*> entries[] = {
        {373, L"0,7sec"}, {374, L"1sec"}, {375, L"1,4sec"}, {376, L"2sec"},  {377, L"2,8sec"},
        {378, L"4sec"},   {379, L"5,7sec"}, {396, L"10sec"}, {397, L"30sec"}, {398, L"1min"},
        {399, L"2min"},   {402, L"5min"},  {403, L"10min"}, {404, L"30min"}, {405, L"60min"}};
    std::vector<std::wstring> texts;
    for (const auto& [id, fallback] : entries) texts.push_back(page_text(id, fallback));
    return texts;
}

namespace {
// The ZR-plus modules' macro numbers 1.. by kind.
constexpr int zrplus_seven[] = {1, 3, 4, 5, 12, 10, 11};
// The macro number is the position plus one. Number 3 is kind 13 here but kind 4 in the table of
// seven, so both directions must pick the same table.
constexpr int zrplus_ten[] = {1, 3, 13, 5, 12, 10, 11, 14, 15, 16};
template <size_t N>
int number_of(const int (&kinds)[N], int kind)
{
    for (size_t i = 0; i < N; ++i)
        if (kinds[i] == kind) return static_cast<int>(i) + 1;
    return 1;
}
template <size_t N>
int kind_of(const int (&kinds)[N], int number)
{
    // The range check comes before the index, so a number such as 0 or 0xFF gives kind 1 instead
    // of reading outside the table.
    return number >= 1 && number <= static_cast<int>(N) ? kinds[number - 1] : 1;
}
// Variants 6 and 7 use the ten macros whatever the version; the other ZR-plus variants only from
// 1.2.0.
bool zrplus_ten_macros(int variant, uint32_t version) { return variant == 6 || variant == 7 || version >= v(1, 2, 0); }
}  // namespace

// Example: kind 14 on variant 1 is number 8 from version 1.2.0, but falls back to 1 before it.
int variant_macro_kind_to_device_code(int variant, int kind, uint32_t version)
{
    switch (variant) {
    case 0: return macro_kind_to_device_code(kind, version);
    case 4: return kind == 13 ? 3 : kind == 12 ? 5 : 1;
    case 5: return kind;
    default: return zrplus_ten_macros(variant, version) ? number_of(zrplus_ten, kind) : number_of(zrplus_seven, kind);
    }
}

int variant_macro_device_code_to_kind(int variant, int code, uint32_t version)
{
    switch (variant) {
    case 0: return macro_device_code_to_kind(code, version);
    // Codes other than 3 and 5 pass unchanged, while the opposite direction turns the remaining
    // kinds into 1. The round trip therefore does not keep them: 7 stays 7 here and goes back as
    // 1.
    case 4: return code == 3 ? 13 : code == 5 ? 12 : code;
    case 5: return code;
    default: return zrplus_ten_macros(variant, version) ? kind_of(zrplus_ten, code) : kind_of(zrplus_seven, code);
    }
}

// False means that the stored byte is taken as the kind itself, without a table.
bool variant_converts_macro(int variant, bool command_y) { return variant != 5 && !(variant == 4 && command_y); }

bool send_list(CDALIDevice& device, korrel_parameter_block& block, const std::function<void()>& step)
{
    // The own-address placeholder would go out as a broadcast.
    if (device.short_address >= 64) return false;
    const auto to_device = [&](uint32_t value, std::optional<uint8_t> dtr) {
        return delivered(send(device, value, dtr, false, step));
    };
    // A list number, start index or value the module did not take would put
    // every later value into another list or at another index: the block
    // stops there. Without a count there is nothing to write.
    if (!to_device(0xFBFB50, static_cast<uint8_t>(block.table))) return false;
    if (!to_device(0xFBFB51, static_cast<uint8_t>(block.first_index))) return false;
    // A negative count means the length is unknown. The module's own length is asked for and stays
    // in the block after the call.
    if (block.count < 0) {
        const int n = send(device, 0xFBFB44, std::nullopt, true, step);
        if (n < 0 || n > 0xFF) return false;
        block.count = n;
    }
    // The announcement and the start and end frames carry nothing that a
    // later frame builds on: the block goes on, the write still fails.
    bool ok = true;
    dali25_bit_frame announce;
    announce.set_frame(0xFBA500);
    // The send stands left of && ok so that it runs even when ok is already false; the other way
    // round, an earlier failure would suppress the frame.
    ok = delivered(stepped(step, device.send_frame(announce))) && ok;
    ok = to_device(0xFBFB53, std::nullopt) && ok;
    // Values beyond the block are left out without failing the write: first_index 250 with count
    // 20 sends the five values 250 to 254.
    for (int i = 0; i < block.count && block.first_index + i < korrel_parameter_block::capacity; ++i) {
        const auto value = static_cast<uint8_t>(block.values[static_cast<size_t>(block.first_index + i)] & 0xFF);
        // Values carry no index, so a skipped one would shift all that follow. The return is
        // immediate, without the end frame and the pause below.
        if (!delivered(stepped(step, device.send_frame(dali16_bit_frame(0xA3, value, false))))) return false;
    }
    ok = to_device(0xFBFB54, std::nullopt) && ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ok;
}

bool read_list(CDALIDevice& device, korrel_parameter_block& block, int variant, uint32_t version, bool absolute_tc,
               const std::function<void()>& step)
{
    if (device.short_address >= 64) return false;
    if (!delivered(send(device, 0xFBFB50, static_cast<uint8_t>(block.table), false, step))) return false;
    if (!delivered(send(device, 0xFBFB51, static_cast<uint8_t>(block.first_index), false, step))) return false;
    // The count is kept in a local variable until the whole read succeeds. After a failure
    // block.count is unchanged, though some values may already be overwritten.
    int count = block.count;
    if (count < 0) {
        count = send(device, 0xFBFB44, std::nullopt, true, step);
        if (count < 0 || count > 0xFF) return false;
    }
    // No new selection is needed: the pointer still stands at first_index, and the length query
    // above is not a value query.
    if (!read_next(device, block, block.first_index, count, step)) return false;
    int end = block.first_index + count;
    if (variant == 5) {
        block.count = end;
        return true;
    }
    // The macro data behind the list: read by the kind's size.
    const auto macro_end = [&](size_t value, size_t flags, int start, bool y) -> std::optional<int> {
        // Bit 0x20 of the flags marks the command value as a macro number. The 0 returned without
        // it is not an error; it just never wins against the list's end in std::max.
        if (!(block.values[flags] & 0x20)) return 0;
        const int code = block.values[value];
        // The sequencer knows two macro numbers of command X; another one
        // is a command without macro data. Its command Y is taken as it is.
        if (variant == 4 && !y && code != 3 && code != 5) return 0;
        const int kind = variant_converts_macro(variant, y) ? variant_macro_device_code_to_kind(variant, code, version) : code;
        // The macro editor's count (0 none, -1 a command list of five-word
        // records): the read takes what the forms later show and store.
        const int n = CMacroSettings::get_macro_size(kind, absolute_tc);
        // A fixed-size macro is selected by its own index, since the pointer does not have to
        // stand there: size 3 from 16 gives the end 19.
        if (n > 0) {
            if (!read_values(device, block, start, n, step)) return std::nullopt;
            return start + n;
        }
        if (n < 0 && kind == 12) return read_chain(device, block, start, y, step);
        return 0;
    };
    // Values 4 to 7 and 11 are absolute indexes into the block. A read that starts behind them
    // uses what the block already held there.
    const std::optional<int> x = macro_end(4, 6, 16, false);
    if (!x) return false;
    end = std::max(end, *x);
    // Y's macro data follows X's at a distance the list itself gives: a value 11 of 3 puts it at
    // 19.
    const std::optional<int> y = macro_end(5, 7, 16 + block.values[11], true);
    if (!y) return false;
    end = std::max(end, *y);
    // Changes only the copy in the block, not the device: 0x02 read from variants 1 to 3 becomes
    // 0x22. For variants 6 and 7 bit 0x02 is set whatever was read.
    if (variant >= 1 && variant <= 3 && (block.values[12] & 0x02)) block.values[12] |= 0x20;
    if (variant == 6 || variant == 7) block.values[12] |= 0x02;
    // The count is now the index behind the last value, not the number of values from first_index.
    // Y's offset can put the end past the block (16 + 255 + 1 = 272 for a command list), hence the
    // limit.
    block.count = std::min(end, korrel_parameter_block::capacity);
    return true;
}

}  // namespace switch_page
