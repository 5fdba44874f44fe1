/*
 * Turns what the destination controls and command buttons show into the bytes the gateway is
 * given, with no widgets involved. A destination choice becomes a selector byte plus a DALI
 * address byte, and such a pair can be turned back into a choice to fill the controls again.
 * Command frames are first built with a placeholder address, 0xFB for commands and 0xFA for direct
 * arc power, and hollin_address_frame later puts the real address in.
 */
#include "configurator/gateways/pages/hollin_commands_logic.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/dali/dali_utilities.h"

namespace {

uint8_t address_byte_of(hollin_address_kind kind, int group, int address)
{
    switch (kind) {
    case hollin_address_kind::group: return uint8_t(0x80 | (group & 0x0F) << 1);
    // Short address 5 gives 0x0A; one outside 0 to 63 falls back to broadcast, 0xFE.
    case hollin_address_kind::single: return address >= 0 && address <= 63 ? uint8_t(address * 2) : uint8_t(0xFE);
    case hollin_address_kind::all: break;
    }
    return 0xFE;
}

dali16_bit_frame from_word(uint16_t word)
{
    dali16_bit_frame f;
    f.set_frame(word);
    return f;
}

}  // namespace

std::optional<hollin_destination> hollin_command_destination(const hollin_destination_choice& c)
{
    if (c.lines) return hollin_destination{uint8_t(c.line_bits & 0x0F), address_byte_of(c.kind, c.group, c.address)};
    if (c.zone) {
        // Without this check -1 would give selector 0, which reads as a line mask with no lines.
        // Zone 3 gives 0x40 and zone 14 gives 0xF0.
        if (c.zone_index < 0 || c.zone_index > 14) return std::nullopt;
        return hollin_destination{uint8_t(((c.zone_index + 1) << 4) & 0xF0), 0xFE};
    }
    return hollin_destination{0, 0xFE};
}

hollin_destination hollin_selected_destination(const hollin_destination_choice& c)
{
    if (c.lines) return {uint8_t(c.line_bits & 0x0F), address_byte_of(c.kind, c.group, c.address & 0x3F)};
    return {uint8_t((c.zone_index + 1) << 4), 0xFE};
}

hollin_destination_choice hollin_choice_of_destination(uint8_t selector, uint8_t address_byte)
{
    hollin_destination_choice c;
    if (selector < 16) {
        c.lines = true;
        c.zone = false;
        c.line_bits = selector;
    } else {
        c.lines = false;
        c.zone = true;
        // The high nibble holds the zone plus one: 0x40 gives zone 3.
        c.zone_index = (selector >> 4) - 1;
    }
    if (address_byte == 0xFE || address_byte == 0xFF) {
        c.kind = hollin_address_kind::all;
    } else if (address_byte >= 0x80 && address_byte <= 0x9F) {
        c.kind = hollin_address_kind::group;
        c.group = address_byte >> 1 & 0x0F;
    } else {
        c.kind = hollin_address_kind::single;
        c.address = address_byte >> 1 & 0x3F;
    }
    return c;
}

dali16_bit_frame hollin_address_frame(const dali16_bit_frame& frame, uint8_t a)
{
    dali16_bit_frame out = frame;
    const uint8_t placeholder = frame.address_byte();
    const bool addressable = a < 0x80 || (a >= 0x80 && a <= 0x9F) || a >= 0xFC;
    // Word 0xFB05 sent to group 3 (0x86) becomes 0x8705: the mask 0x1FF keeps the opcode and the
    // bit that tells a command from arc power.
    if (frame.valid && (placeholder == 0xFA || placeholder == 0xFB) && addressable)
        out.frame_word = uint16_t((a & 0xFE) << 8 | (frame.frame_word & 0x1FF));
    return out;
}

dali16_bit_frame hollin_button_frame(hollin_command::button b)
{
    // Indexed by the button enum, so the order must follow it: min is the second entry and maps to
    // opcode 6.
    static constexpr uint8_t opcodes[] = {0, 6, 5, 1, 2, 3, 4, 8, 7};
    return from_word(uint16_t(0xFB00 | opcodes[b]));
}

dali16_bit_frame hollin_setting_frame(hollin_command::setting s, int value)
{
    using namespace hollin_command;
    if (s == actual_level) return from_word(uint16_t(0xFA00 | (value & 0xFF)));
    // Indexed by the setting enum; the first entry is a filler, since actual_level has returned
    // above. The value itself travels in dtr.
    static constexpr uint16_t words[] = {0, 0xFB2B, 0xFB2A, 0xFB2D, 0xFB2C, 0xFB2E, 0xFB2F};
    dali16_bit_frame f = from_word(words[s]);
    int dtr = value;
    if (s == fade_rate && value == 0) dtr = 1;  // rate 0 is not applicable
    if (s == fade_time || s == fade_rate) dtr = std::min(dtr, 15);
    f.dtr = uint8_t(dtr);
    return f;
}

dali16_bit_frame hollin_scene_frame(int scene)
{
    return from_word(uint16_t(0xFB00 | (16 + (scene & 0x0F))));  // GO TO SCENE
}

std::wstring hollin_setting_text(hollin_command::setting s, int value, bool no_dimensions)
{
    using namespace hollin_command;
    if (no_dimensions) return std::to_wstring(value);
    using D = dali_utilities::DALI;
    if (s == fade_time) return value == 0 ? L"no fade" : fmt::format(L"{:.1f}", D::fade_time_seconds(uint8_t(value)));
    if (s == fade_rate) return value == 0 ? L"not app" : fmt::format(L"{:.1f}", D::fade_rate_steps(uint8_t(value)));
    if (value > 254) return L"MASK";
    std::wstring text;
    D::arc_power_to_percent_text(uint8_t(value), text, false);
    return text;
}
