#include "configurator/gateways/pages/hollin_trigger_actions.h"

#include <algorithm>
#include <optional>
#include <bitset>
#include <cwchar>

#include "configurator/sending/device_send.h"

std::vector<uint8_t> hollin_trigger_actions_model::groups() const
{
    std::bitset<256> seen;
    for (size_t i = 0; i < table_.size; ++i)
        if (in_use(table_, i)) seen.set(table_.records[i].bytes[0]);
    std::vector<uint8_t> out;
    for (size_t g = 0; g < seen.size(); ++g)
        if (seen.test(g)) out.push_back(static_cast<uint8_t>(g));
    return out;
}

std::vector<hollin_trigger_action> hollin_trigger_actions_model::collect_group(uint8_t group) const
{
    std::vector<hollin_trigger_action> out;
    for (size_t i = 0; i < table_.size; ++i)
        if (in_use(table_, i) && table_.records[i].bytes[0] == group) out.push_back(table_.records[i]);
    return out;
}

uint8_t hollin_trigger_actions_model::lowest_free_group() const
{
    std::bitset<256> taken;
    for (size_t i = 0; i < table_.size; ++i)
        if (table_.is_valid(i)) taken.set(table_.records[i].bytes[0]);
    for (unsigned g = 0; g < no_group; ++g)
        if (!taken.test(g)) return static_cast<uint8_t>(g);
    return no_group;
}

void hollin_trigger_actions_model::clear_group(hollin_trigger_table& t, uint8_t group)
{
    for (size_t i = 0; i < t.size; ++i)
        if (in_use(t, i) && t.records[i].bytes[0] == group) t.records[i] = hollin_trigger_action{};
}

bool hollin_trigger_actions_model::write_group(uint8_t group, const std::vector<hollin_trigger_action>& entries)
{
    // Counting in-use entries and placing into free slots could disagree
    // (a valid entry with its trigger cleared is neither); placing on a
    // copy makes the placement itself the count.
    hollin_trigger_table next = table_;
    clear_group(next, group);
    size_t slot = 0;
    for (const hollin_trigger_action& entry : entries) {
        while (slot < next.size && !next.records[slot].is_empty()) ++slot;
        if (slot == next.size) return false;
        hollin_trigger_action placed = entry;
        placed.bytes[0] = group;
        next.set(slot++, placed);
    }
    table_ = next;
    return true;
}

namespace {

bool takes_address(int mode) { return mode == 0 || mode == 5; }

// The Korrel class number as one byte; empty for no number or one out of 0..255.
std::optional<uint8_t> korrel_class_byte(const std::wstring& text)
{
    const auto number = parse_wstring_int(text);
    if (!number || *number < 0 || *number > 255) return std::nullopt;
    return static_cast<uint8_t>(*number);
}

hollin_edit_result check(const hollin_trigger_edit& edit, bool mode_may_be_none)
{
    if (edit.trigger_class < 0 || edit.trigger_class > 7) return hollin_edit_result::invalid_class;
    if (edit.mode > 31 || (edit.mode < 0 && !(mode_may_be_none && edit.mode == -1)))
        return hollin_edit_result::invalid_class;
    if (edit.trigger_class == hollin_ta_class::korrel && takes_address(edit.mode) && !korrel_class_byte(edit.korrel_class))
        return hollin_edit_result::invalid_korrel_class;
    return hollin_edit_result::stored;
}

}  // namespace

std::wstring hollin_edit_message(hollin_edit_result result)
{
    switch (result) {
    case hollin_edit_result::invalid_korrel_class: return L"Invalid Korrel class entered!";
    case hollin_edit_result::invalid_class: return L"Invalid trigger/action class or mode!";
    case hollin_edit_result::stored: break;
    }
    return {};
}

hollin_edit_result store_trigger(hollin_trigger_action& entry, const hollin_trigger_edit& edit)
{
    if (const auto r = check(edit, false); r != hollin_edit_result::stored) return r;
    auto& b = entry.bytes;
    b[2] = static_cast<uint8_t>(edit.trigger_class << 5 | edit.mode);
    b[3] = edit.lines & 0x0F;
    if (!takes_address(edit.mode)) return hollin_edit_result::stored;
    if (edit.trigger_class == hollin_ta_class::dali) {
        b[4] = edit.address_byte | 1;
    } else if (edit.trigger_class == hollin_ta_class::korrel) {
        b[4] = *korrel_class_byte(edit.korrel_class);
        b[5] = edit.address_byte | 1;
    }
    return hollin_edit_result::stored;
}

hollin_edit_result store_action(hollin_trigger_action& entry, const hollin_trigger_edit& edit)
{
    if (const auto r = check(edit, true); r != hollin_edit_result::stored) return r;
    auto& b = entry.bytes;
    b[2] = static_cast<uint8_t>(edit.trigger_class << 5 | (b[2] & 0x1F));
    b[9] = edit.mode < 0 ? 0xFF : static_cast<uint8_t>(edit.mode);
    b[10] = edit.lines & 0x0F;
    if (!takes_address(edit.mode)) return hollin_edit_result::stored;
    if (edit.trigger_class == hollin_ta_class::dali) {
        b[11] = edit.address_byte | 1;
    } else if (edit.trigger_class == hollin_ta_class::korrel) {
        b[11] = *korrel_class_byte(edit.korrel_class);
        b[12] = edit.address_byte | 1;
    }
    return hollin_edit_result::stored;
}

namespace {

std::wstring address_text(uint8_t b)
{
    if (b >= 0xFE) return L"B";
    if (b >= 0x80 && b <= 0x9F) return L"G" + std::to_wstring(b >> 1 & 0x0F);
    if (b < 0x80) return L"A" + std::to_wstring(b >> 1);
    return L"?";
}

std::wstring lines_text(uint8_t bits)
{
    std::wstring out;
    for (int l = 0; l < 4; ++l)
        if (bits >> l & 1) out += (out.empty() ? L"L" : L", L") + std::to_wstring(l);
    return out.empty() ? L"-" : out;
}

std::wstring destination_text(uint8_t cls, uint8_t first, uint8_t second)
{
    switch (cls) {
    case hollin_ta_class::dali: return address_text(first);
    case hollin_ta_class::dali24: {
        wchar_t text[8];
        std::swprintf(text, 8, L"0x%02X", first);
        return text;
    }
    case hollin_ta_class::korrel: return L"C" + std::to_wstring(first) + L" " + address_text(second);
    }
    return {};
}

}  // namespace

std::wstring hollin_describe_trigger(const hollin_trigger_action& e)
{
    const auto& b = e.bytes;
    const uint8_t cls = b[2] >> 5;
    std::wstring out = cls == hollin_ta_class::dali     ? L"DALI"
                       : cls == hollin_ta_class::dali24 ? L"DALI24"
                       : cls == hollin_ta_class::korrel ? L"Korrel"
                                                        : L"Undefined";
    switch (b[2] & 0x1F) {
    case 0: out += L" Address Match to " + destination_text(cls, b[4], b[5]); break;
    case 2: out += L" Frame Match to " + destination_text(cls, b[4], b[5]); break;
    case 5: out += L" Sensor Match to " + destination_text(cls, b[4], b[5]); break;
    case 6: out += L" Dev Type Match"; break;
    default: break;
    }
    return out + L" on " + lines_text(b[3]);
}

std::wstring hollin_describe_action(const hollin_trigger_action& e)
{
    const auto& b = e.bytes;
    const uint8_t cls = b[2] >> 5;
    std::wstring out;
    switch (b[9]) {
    case 0: out = L"Transmit to " + destination_text(cls, b[11], b[12]); break;
    case 2: out = L"Repeat frame"; break;
    case 5: out = L"Sensor forwarding to " + destination_text(cls, b[11], b[12]); break;
    case 6: out = L"Transmit Dev Type"; break;
    default: out = L"Undefined"; break;
    }
    return out + L" on " + lines_text(b[10]);
}

uint8_t hollin_trigger_action_template_of(const std::vector<hollin_trigger_action>& entries)
{
    if (entries.empty() || entries.size() > 17) return 0;
    for (const auto& e : entries)
        if (e.bytes[1] != 128) return 0;
    return 128;
}

std::wstring hollin_describe_group(const std::vector<hollin_trigger_action>& entries)
{
    if (entries.empty()) return {};
    if (hollin_trigger_action_template_of(entries) == 128) return L"Connect Areas";
    const auto same_trigger = [](const hollin_trigger_action& a, const hollin_trigger_action& b) {
        return std::equal(a.bytes.begin() + 2, a.bytes.begin() + 8, b.bytes.begin() + 2);
    };
    for (const auto& e : entries)
        if (!same_trigger(e, entries.front())) return L"Multiple triggers and actions";
    std::wstring out = hollin_describe_trigger(entries.front()) + L": " + hollin_describe_action(entries.front());
    if (entries.size() > 1) out += L" (+" + std::to_wstring(entries.size() - 1) + L" actions)";
    return out;
}
