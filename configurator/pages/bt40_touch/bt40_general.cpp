/*
 * Translates between the packed bytes of the panel's settings and the values its controls show.
 * power_up_index and decode_proximity take bytes apart for display; power_up_code and store build
 * them from the inputs, so a change of a bit layout has to be made in both directions. store
 * carries a whole form through a scratch copy, first the power-up bytes, then the PIN, then the
 * proximity record, and moves the copy into the working settings at the end.
 */
#include "configurator/pages/bt40_touch/bt40_general.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "configurator/dali/dali_utilities.h"

namespace bt40_general {
namespace {

using S = DALITouchBT40DeviceSettings;

// The integer a text starts with (0 for none), as the panel's edits read.
long leading_integer(const std::wstring& text)
{
    // Characters after the number are ignored, so "12ab" reads as 12. A number too large for long
    // comes back as its limit, which the range checks of the callers catch.
    return std::wcstol(text.c_str(), nullptr, 10);
}

bool is_scene_or_level(int entry) { return (entry >= 16 && entry <= 31) || entry == level_entry; }

}  // namespace

bool proximity_supported(const S& s, bool feature_51)
{
    return feature_51 && s.validity.test(S::slot_count_read) && s.layout_slot_count != 4 &&
           s.validity.test(S::bt_version_read) && s.bt_version > 15;
}

int power_up_index(uint8_t p)
{
    // Bit 3 marks a scene held in the high four bits: 0x38 gives 3 + 2 = 5. The delay in the low
    // three bits has no influence, and a code from 32 up without bit 3 shows as entry 0.
    if (p & 0x08) return (p >> 4) + 2;
    if (p < 32) return p >> 4;
    return 0;
}

uint8_t power_up_code(int index, const std::wstring& delay_text)
{
    const auto delay = static_cast<uint8_t>(std::clamp<long>(leading_integer(delay_text), 0, 7));
    uint8_t behaviour = 0;
    // The inverse of power_up_index: index 5 gives 8 + 16 * 3 = 0x38, and a delay of 4 makes it
    // 0x3C. Index 0 or one above 17 leaves the delay alone.
    if (index == 1) behaviour = 0x10;
    else if (index >= 2 && index <= 17) behaviour = static_cast<uint8_t>(8 + 16 * (index - 2));
    return static_cast<uint8_t>(behaviour | delay);
}

proximity_choice decode_proximity(const layout_record& r)
{
    proximity_choice c;
    const uint8_t value = r.image[command_x], flags = r.image[flags_x];
    // The macro flag has to be tested first, because store sets command_code together with it.
    if (flags & macro_number) {
        c.macro = true;
        c.macro_number = value;
    } else if (flags & command_code) {
        c.entry = value;
    } else if (value == 255) {
        c.entry = mask_entry;
    } else {
        c.entry = level_entry;
        c.level_percent = static_cast<int>(std::lround(dali_utilities::DALI::arc_power_to_percent(value)));
    }
    c.fade = (flags & fade_given) != 0;
    c.fade_index = flags & 0x0F;
    return c;
}

const wchar_t* store_message(store_result r)
{
    switch (r) {
    case store_result::bad_pin: return L"Invalid length of the PIN code!";
    case store_result::macro_too_big: return L"The Macro commands list is too big!";
    default: return L"";
    }
}

store_result store(const form& f, bool no_pin, S& working)
{
    S scratch = working;
    scratch.power_up = power_up_code(f.power_up_index, f.delay_text);
    scratch.power_up_destination = f.power_up_destination;
    uint8_t flags = static_cast<uint8_t>((f.led ? S::led_on : 0) | (f.beep ? S::beep_on : 0));

    if (no_pin || !f.pin_enabled) {
        scratch.validity.reset(S::pin_read);
    } else if (f.pin_text.empty() && (working.feature_flags & S::pin_enabled) && !working.validity.test(S::pin_read)) {
        // The PIN was on already and was never read nor typed: it stays
        // unknown and is not written (an empty edit is not the PIN 0). A PIN
        // the user switches on here is written, as 0 when the edit is empty,
        // so that the panel never guards itself with a PIN nobody set.
        flags |= S::pin_enabled;
    } else {
        const long pin = leading_integer(f.pin_text);
        if (pin < 0 || pin > 9999) {
            // The behaviour after mains return is taken all the same; the
            // PIN then counts as not known. Nothing else changes.
            working.power_up = scratch.power_up;
            working.power_up_destination = scratch.power_up_destination;
            working.validity.reset(S::pin_read);
            return store_result::bad_pin;
        }
        scratch.pin_code = static_cast<uint16_t>(pin);
        scratch.validity.set(S::pin_read);
        flags |= S::pin_enabled;
    }

    if (f.proximity) {
        flags |= S::proximity_enabled;
        // Checked before the record is cleared. The editor's list counts only when the command is
        // a macro, since otherwise none of it is copied.
        if (macro_start + f.macro_bytes.size() > layout_record::image_size && f.command.macro)
            return store_result::macro_too_big;
        layout_record& r = scratch.proximity_record();
        r.image.fill(0xFF);
        r.image[2] = 1;
        r.image[link] = 0;
        r.image[function] = 1;
        for (size_t i = 0; i < 3; ++i) r.image[destination_1 + i] = f.destinations[i];
        uint8_t value = 0, command_flags = 0;
        const proximity_choice& c = f.command;
        if (c.macro) {
            value = static_cast<uint8_t>(c.macro_number);
            command_flags = macro_number | command_code;
        } else if (c.entry == level_entry) {
            const long percent = std::clamp<long>(leading_integer(f.level_text), 0, 100);
            value = dali_utilities::DALI::percent_to_arc_power(static_cast<double>(percent));
        } else if (c.entry == mask_entry) {
            value = 255;
        } else {
            value = static_cast<uint8_t>(c.entry);
            command_flags = command_code;
        }
        // The value 255 never gets the fade flag. The index is stored even with fade off, so
        // decode_proximity finds it again.
        if (!c.macro) {
            if (value != 255 && c.fade) command_flags |= fade_given;
            command_flags |= static_cast<uint8_t>(c.fade_index & 0x0F);
        }
        r.image[command_x] = value;
        r.image[flags_x] = command_flags;
        r.image[macro_offset_x] = 0;
        const std::vector<uint8_t> none;
        const std::vector<uint8_t>& macro = c.macro ? f.macro_bytes : none;
        std::copy(macro.begin(), macro.end(), r.image.begin() + macro_start);
        // The used length: 20 without a macro, 26 with a list of 6 bytes.
        r.image[0] = static_cast<uint8_t>(macro_start + macro.size());
        scratch.validity.set(S::proximity_read);
    }
    scratch.feature_flags = flags;
    working = std::move(scratch);
    return store_result::stored;
}

}  // namespace bt40_general
