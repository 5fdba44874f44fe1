/*
 * Translates a ZR NFC input's power-up behaviour between its bank cells and a command_data, and a
 * typed feedback percentage into an arc level. make_power_up_command and store_power_up_command
 * read and write the same three cells and must agree on every bit. simple_powerup_byte fills cell
 * 15 in another layout, so the caller has to know which form the device uses. No state is kept
 * between calls.
 */
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_powerup.h"

#include <charconv>
#include <cmath>
#include <string>

#include "configurator/dali/dali_utilities.h"
#include "configurator/model/memory_bank.h"

namespace zr_nfc {

namespace {

constexpr uint8_t configured = 0x10, with_fade = 0x80, dali_command = 0x40;
constexpr uint8_t feedback_bit = 0x08;

// The analog-feedback commands are the kinds from 12001 on.
bool is_feedback(const command_data& c)
{
    return (c.flags & command_data::parameters_follow) && c.code == 0 && c.kind >= 12001;
}

// Commands whose fade is a time: they set a level.
bool sets_level(uint8_t code) { return code == 10 || (code >= 16 && code <= 31); }

}  // namespace

std::optional<uint8_t> simple_powerup_byte(int action, int delay)
{
    if (delay < 0 || delay > 7) return std::nullopt;
    // Scene 3 is action 7; with delay 5 the byte is 7 << 3 | 5 = 0x3D. Scene 15 is action 31, the
    // most five bits hold. A negative action fails too, since -1 % 2 is -1.
    if (action != 0 && action != 2 && !(action % 2 == 1 && action <= 31)) return std::nullopt;
    return static_cast<uint8_t>(action << 3 | delay);
}

command_data make_power_up_command(const DALI2MemoryBank& bank, bool feedback_allowed)
{
    const optional_byte flags = bank[powerup_cell];
    const optional_byte feedback = bank[powerup_feedback_cell];
    // Only a configured command is the feedback: a power-up set to none
    // keeps cell 12 as it was, and must load as none again.
    if (feedback_allowed && flags && (flags.value() & configured) && !(flags.value() & dali_command) && feedback &&
        (feedback.value() & feedback_bit)) {
        command_data c;
        c.code = 0;
        // The fade travels along: cell 15 = 0x94 gives flags 0x84, a fade of 4.
        c.flags = static_cast<uint8_t>((flags.value() & ~configured) | command_data::parameters_follow);
        c.kind = command_data::analog_feedback_kind;
        return c;
    }
    if (flags && (flags.value() & configured)) {
        command_data c;
        c.code = bank[powerup_code_cell].value_or(0);
        c.flags = static_cast<uint8_t>(flags.value() & ~configured);
        return c;
    }
    return command_data{};
}

bool store_power_up_command(DALI2MemoryBank& bank, const command_data& command)
{
    const uint8_t old = bank[powerup_cell].value_or(0);
    // "No command" clears only bit 4, so the code, the fade and cell 12 survive.
    if ((command.flags & dali_command) && command.code == 0xFF) {
        bank[powerup_cell] = static_cast<uint8_t>(old & ~configured);
        return true;
    }
    const std::optional<uint8_t> fade =
        (command.flags & with_fade) ? std::optional<uint8_t>(command.flags & 0x0F) : std::nullopt;
    uint8_t cell15 = old;
    if (is_feedback(command)) {
        cell15 = fade ? static_cast<uint8_t>(*fade | with_fade) : 0;
        bank[powerup_feedback_cell] = static_cast<uint8_t>(bank[powerup_feedback_cell].value_or(0) | feedback_bit);
    } else if ((command.flags & 0x60) == dali_command) {
        bank[powerup_code_cell] = command.code;
        // Up and down take a fade only from 1 on, the level commands also 0. Code 19 with fade 5
        // ends as 0xD5, code 1 with fade 0 as 0x50. The feedback bit may stay set, since loading
        // ignores it while bit 6 is set.
        const bool up_down = command.code == 1 || command.code == 2;
        if (fade && ((up_down && *fade >= 1) || sets_level(command.code)))
            cell15 = static_cast<uint8_t>(*fade | with_fade | dali_command);
        else
            cell15 = dali_command;
    } else if ((command.flags & 0x60) == 0) {
        bank[powerup_code_cell] = command.code;
        // Bit 6 is clear here as for the feedback, so a feedback bit left in cell 12 would make
        // this level load as the feedback.
        cell15 = fade ? static_cast<uint8_t>(*fade | with_fade) : 0;
        if (bank[powerup_feedback_cell])
            bank[powerup_feedback_cell] = static_cast<uint8_t>(bank[powerup_feedback_cell].value() & ~feedback_bit);
    }
    bank[powerup_cell] = static_cast<uint8_t>(cell15 | configured);
    return true;
}

std::optional<uint8_t> feedback_entry_level(const std::wstring& text, bool maximum)
{
    std::string narrow;
    for (wchar_t c : text) {
        if (c < 0 || c > 0x7F) return std::nullopt;
        narrow.push_back(static_cast<char>(c));
    }
    double percent = 0;
    const char* end = narrow.data() + narrow.size();
    // The C locale's number whatever the user's locale is.
    const auto [ptr, ec] = std::from_chars(narrow.data(), end, percent);
    // The whole text must be a number: "12,5" stops at the comma and is refused.
    if (narrow.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    // The inverse of the logarithmic curve, to the nearest level, 0 for 0 %.
    const int level = dali_utilities::DALI::percent_to_arc_power(percent);
    if (maximum ? (level < 1 || level > 254) : level > 253) return std::nullopt;
    return static_cast<uint8_t>(level);
}

}  // namespace zr_nfc
