#pragma once
// The buttons of a BT40 layout inside its 240-byte image: byte 0 the bytes
// in use, 1 the number, 2 the button count, 3 the part, then one 16-byte
// record per button and the macro area with the command lists of the
// buttons' macros. A two-part layout keeps button i in the main record when
// i is even and in the second record when i is odd, at position i / 2.
// Adding and deleting keep the macro area packed behind the buttons.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "configurator/pages/bt40_touch/bt40_settings.h"

namespace bt40_layout {

inline constexpr size_t header_size = 4;
inline constexpr size_t button_size = 16;
inline constexpr size_t single_part_limit = 12;
inline constexpr size_t two_part_limit = 24;

// Button record bytes.
namespace button_byte {
inline constexpr size_t top = 0, left = 1, width = 2, height = 3, link = 4, destination_1 = 5, command_x = 8, command_y = 9, flags_x = 10,
                        flags_y = 11, function = 12, data = 13, macro_offset_x = 14, macro_offset_y = 15;
}
// Command flags bit 5: the value is a macro number.
inline constexpr uint8_t macro_flag = 0x20;

// The length of the command list of macro `number` that starts the given
// bytes (the macro editor's rule); none when the bytes hold no whole list.
using macro_length_rule = std::function<std::optional<size_t>(uint8_t number, std::span<const uint8_t> from)>;

size_t button_count(const layout_record& record);
size_t macro_area_start(const layout_record& record);
// All buttons of a layout (with the second part when given), in button order.
size_t layout_button_count(const layout_record& main, const layout_record* second);

// Function classes: widgets 20..22, 24, 27..29; command X for every function
// but 0, 20..22 and 24..29; command Y also not for 1.
bool button_function_is_widget(uint8_t function);
bool button_function_uses_command_x(uint8_t function);
bool button_function_uses_command_y(uint8_t function);
// Every widget button's command X becomes its running number over the
// layout's buttons in button order (both parts in their combined order).
void renumber_widgets(layout_record& main, layout_record* second);

enum class add_result { added, full, no_space };
// A new button of 16 zero bytes at the end of the layout; the macro area
// moves up by 16 bytes. Full at 12 buttons (24 with a second part); no
// space when the record's bytes would pass 240.
add_result add_button(layout_record& main, layout_record* second);

// Stores the 16 bytes of the button at `position` of the record with the
// command lists of its macros (empty for a command that is no macro): the
// other buttons' macros are packed anew in button order, X before Y, and
// this button's follow them; the offsets are set, the length becomes 4 +
// 16 x buttons + the lists. Nothing changes when a list of another button
// cannot be had (unreadable) or the record would pass 240 bytes (too_big):
// offsets rewritten before the refusal would point into the old macro area,
// and a later write would send that corrupt layout.
enum class put_result { stored, too_big, unreadable };
put_result put_button(layout_record& record, size_t position, const std::array<uint8_t, button_size>& bytes,
                      const std::vector<uint8_t>& macro_x, const std::vector<uint8_t>& macro_y,
                      const macro_length_rule& length_of);
// The command list of the button's X (or Y) macro as the record holds it;
// empty when the command is no macro or the list cannot be had.
std::vector<uint8_t> button_macro(const layout_record& record, size_t position, bool y, const macro_length_rule& length_of);

// The button functions the editor offers, in the editor's order, with the
// firmware feature each needs (0: none).
struct function_entry {
    uint8_t code;
    int feature;
    const wchar_t* name;
};
std::span<const function_entry> button_functions();
const wchar_t* button_function_name(uint8_t code);
// Macro numbers 1..12 and the macro editor's kinds; a value outside the
// table maps to 1 either way.
int macro_number_to_kind(int number);
int macro_kind_to_number(int kind);
const wchar_t* macro_name(int number);
// The macros a panel offers by its features 55, 52 and 49: 12, 9, 8, else 7.
int offered_macro_count(bool f55, bool f52, bool f49);

// The information texts (function 24): the type is the low four bits of the
// button's `data` and the item data of the editor's type combo. A panel
// with feature 63 offers the types 1..7, else one with feature 61 the types
// 0..6, else type 0 (firmware version) alone. The type table of the
// settings names feature 66 (1..7, else 0..7) for this range; the editor
// that offers the types goes by 63 and 61, and these helpers serve it, so
// they take that rule. A type outside the range gives 99 (no entry), a
// combo value outside it type 0.
int info_type_to_index(int type, bool f63, bool f61);
int index_to_info_type(int value, bool f63, bool f61);
// Types 1, 2 show a sensor's value, 3..7 a device's, and 1, 2, 3, 7 are
// read again after a refresh period.
bool info_type_needs_sensor(int type);
bool info_type_needs_device_address(int type);
bool info_type_has_refresh_period(int type);

// The built-in layouts the page offers: 0 the empty layout, 1 "6 Button
// Layout", 2 "Color Temperature Layout", 3 "RGB Scene Layout", 4 "7 Button
// Layout", 5 "RGB Scene Layout with address selection" (image bytes from 0,
// as long as byte 0 says); empty for another index.
inline constexpr const wchar_t* template_names[] = {L"6 Button Layout", L"Color Temperature Layout",
                                                    L"RGB Scene Layout", L"7 Button Layout",
                                                    L"RGB Scene Layout with address selection"};
std::span<const uint8_t> layout_template(int index);

// Deletes button `index` (combined numbering with a second part); the
// remaining buttons' macros are packed anew with new offsets. False, with
// nothing changed, for an index out of range or a macro whose list cannot
// be had.
bool delete_button(layout_record& main, layout_record* second, size_t index, const macro_length_rule& length_of);

// Makes a layout pair of one layout: even buttons stay in the main part
// (part 0, its number left 0 for the caller to set), odd ones go to the
// second part (part 1, the layout's number), each with its macros packed
// behind its buttons. False, with nothing changed, when a macro's list
// cannot be had or a part would pass 240 bytes.
bool split_layout(layout_record& main, layout_record& second, const macro_length_rule& length_of);
// What the user is told when a split fails; the command then ends.
inline constexpr const wchar_t* split_error_text = L"Korrel_ParamTable: index bounds error";

}  // namespace bt40_layout
