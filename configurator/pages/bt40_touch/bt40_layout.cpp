/*
 * Edits layout records: a header, button records of button_size bytes and behind them a packed
 * area of macro command lists that the buttons reach by one-byte offsets. delete_button,
 * put_button and split_layout take records apart with take_buttons, change the button list and let
 * put_buttons pack it again, committing only when everything fits; add_button shifts bytes
 * instead. A two-part layout is numbered across both records, even positions in the main one and
 * odd ones in the second, so an edit can move buttons between them. The rest are lookups and rules
 * for functions, macros, templates and information texts.
 */
#include "configurator/pages/bt40_touch/bt40_layout.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace bt40_layout {

namespace {

// One button lifted out of its record, holding its own command lists, so that it can change
// position or record. put_buttons gives the lists new offsets afterwards.
struct button {
    std::array<uint8_t, button_size> bytes{};
    std::vector<uint8_t> macro_x, macro_y;
};

// A widget's command bytes hold its index, its reference and its own flags
// (a slider's "show value" is bit 5): never a macro.
bool uses_command(uint8_t function, bool) { return !button_function_is_widget(function); }

// The record's buttons with their macros' command lists; none when a list
// cannot be had.
std::optional<std::vector<button>> take_buttons(const layout_record& r, const macro_length_rule& length_of)
{
    // Each list is copied out by itself: two commands that pointed at the same bytes end up with a
    // copy each, and gaps between lists vanish on packing. A repacked record can therefore be
    // longer or shorter than the one read.
    std::vector<button> out;
    const size_t count = button_count(r), area = macro_area_start(r);
    // The length byte can say up to 255, more than the image holds, so it is capped before it
    // bounds a read.
    const size_t used = std::min<size_t>(r.image[0], layout_record::image_size);
    for (size_t k = 0; k < count; ++k) {
        button b;
        std::copy_n(r.image.begin() + static_cast<long>(header_size + k * button_size), button_size, b.bytes.begin());
        for (const auto& [flags, value, offset, macro] :
             {std::tuple{button_byte::flags_x, button_byte::command_x, button_byte::macro_offset_x, &b.macro_x},
              std::tuple{button_byte::flags_y, button_byte::command_y, button_byte::macro_offset_y, &b.macro_y}}) {
            // A widget has no macro.
            if (!(b.bytes[flags] & macro_flag) ||
                !uses_command(b.bytes[button_byte::function], flags == button_byte::flags_y))
                continue;
            // A link opens another layout and runs no command: its command
            // bytes are leftovers of the function it had (a layout file keeps
            // none of them). A readable macro stays packed with the others;
            // one that cannot be read is dropped instead of refusing the
            // whole layout for bytes the panel never runs.
            const bool linked = (b.bytes[button_byte::link] & 0x80) != 0;
            // Offsets count from the end of the button records, not from the start of the image:
            // with three buttons, offset 6 is byte header_size + 3 * button_size + 6.
            const size_t first = area + b.bytes[offset];
            // This has to come before the span is built, as used - first would wrap around. A
            // start equal to used passes and gives an empty span, on which the length rule
            // decides.
            if (first > used) {
                if (linked) continue;
                return std::nullopt;
            }
            const std::span<const uint8_t> from(r.image.data() + first, used - first);
            // The record stores no length per list, so the rule gets the command byte and
            // everything up to the used end and tells how many bytes belong to the list. Without a
            // rule, or when its answer runs past the used bytes, the list counts as unreadable.
            const std::optional<size_t> n = length_of ? length_of(b.bytes[value], from) : std::nullopt;
            if (!n || *n > from.size()) {
                if (linked) continue;
                return std::nullopt;
            }
            macro->assign(from.begin(), from.begin() + static_cast<long>(*n));
        }
        out.push_back(std::move(b));
    }
    return out;
}

// Writes the buttons and their packed macros, those of button `last` after
// all others; false when they pass 240 bytes.
bool put_buttons(layout_record& r, const std::vector<button>& buttons, size_t last = SIZE_MAX)
{
    // Every limit is checked before the first write, so r is untouched on false. Of the header
    // only bytes 0 and 2 are set here; bytes 1 and 3 stay as the caller left them, and bytes past
    // the new length keep their old content.
    std::vector<uint8_t> macros;
    std::vector<button> placed = buttons;
    // Only the packing order of the lists changes, the buttons keep their positions. With three
    // buttons and last = 0 the lists are packed for 1, 2, 0; the default SIZE_MAX matches no
    // button and keeps the plain order.
    std::vector<size_t> order;
    for (size_t k = 0; k < placed.size(); ++k)
        if (k != last) order.push_back(k);
    if (last < placed.size()) order.push_back(last);
    for (size_t k : order) {
        button& b = placed[k];
        for (const auto& [flags, offset, macro] : {std::tuple{button_byte::flags_x, button_byte::macro_offset_x, &b.macro_x},
                                                   std::tuple{button_byte::flags_y, button_byte::macro_offset_y, &b.macro_y}}) {
            (void)flags;
            if (macro->empty()) continue;
            // Where a list starts has to fit the one-byte offset. Two lists of 6 and 4 bytes get
            // the offsets 0 and 6 and fill an area of 10 bytes.
            if (macros.size() > 0xFF) return false;
            b.bytes[offset] = static_cast<uint8_t>(macros.size());
            macros.insert(macros.end(), macro->begin(), macro->end());
        }
    }
    const size_t length = header_size + button_size * placed.size() + macros.size();
    if (length > layout_record::image_size) return false;
    for (size_t k = 0; k < placed.size(); ++k)
        std::copy(placed[k].bytes.begin(), placed[k].bytes.end(),
                  r.image.begin() + static_cast<long>(header_size + k * button_size));
    std::copy(macros.begin(), macros.end(), r.image.begin() + static_cast<long>(header_size + button_size * placed.size()));
    r.image[0] = static_cast<uint8_t>(length);
    r.image[2] = static_cast<uint8_t>(placed.size());
    return true;
}

}  // namespace

size_t button_count(const layout_record& record)
{
    // Never more records than the image holds.
    return std::min<size_t>(record.image[2], (layout_record::image_size - header_size) / button_size);
}

size_t macro_area_start(const layout_record& record) { return header_size + button_size * button_count(record); }

size_t layout_button_count(const layout_record& main, const layout_record* second)
{
    return button_count(main) + (second ? button_count(*second) : 0);
}

bool button_function_is_widget(uint8_t f) { return (f >= 20 && f <= 22) || f == 24 || (f >= 27 && f <= 29); }
// Not the negation of button_function_is_widget: codes 25 and 26 are no widgets and use no command
// either.
bool button_function_uses_command_x(uint8_t f) { return f != 0 && !(f >= 20 && f <= 22) && !(f >= 24 && f <= 29); }
// Code 1 is the only one that uses command X but not Y.
bool button_function_uses_command_y(uint8_t f) { return f != 1 && button_function_uses_command_x(f); }

// Writes consecutive numbers from 0 into command_x of the widgets, in the combined order of both
// parts. With the functions 20, 1 and 24 the first button gets 0 and the third 1; a linked button
// is skipped and uses up no number. The editing functions below do not call this, so after a
// delete, for instance, the numbers can have a gap until it runs.
void renumber_widgets(layout_record& main, layout_record* second)
{
    uint8_t next = 0;
    const size_t n = layout_button_count(main, second);
    for (size_t i = 0; i < n; ++i) {
        // With two parts, combined position 5 is odd and therefore record 5 / 2 = 2 of the second
        // part.
        layout_record& r = second && (i % 2) ? *second : main;
        const size_t k = second ? i / 2 : i;
        if (k >= button_count(r)) continue;
        uint8_t* b = r.image.data() + header_size + k * button_size;
        if (!(b[button_byte::link] & 0x80) && button_function_is_widget(b[button_byte::function])) b[button_byte::command_x] = next++;
    }
}

// Appends a zeroed button, which is function 0 without a command. Both refusals come before the
// first write, so the records are unchanged unless the result is added.
add_result add_button(layout_record& main, layout_record* second)
{
    const size_t n = layout_button_count(main, second);
    if (n >= (second ? two_part_limit : single_part_limit)) return add_result::full;
    // Choosing the part by parity keeps the two alternating: five buttons are three in main and
    // two in second, and the sixth, at position 5, goes to second.
    layout_record& target = second && (n % 2) ? *second : main;
    const size_t position = button_count(target);
    // A stored length that ends before the button records do, such as 0, is raised to their end.
    // Otherwise the range moved below would end before it starts.
    const size_t length = std::max<size_t>(target.image[0], header_size + button_size * position);
    if (length + button_size > layout_record::image_size) return add_result::no_space;
    // Source and destination overlap, hence the copy from the back. The macro offsets need no
    // change, because they count from the start of the area, which moves along with the lists.
    const size_t at = header_size + button_size * position;
    // The macro area moves up by one record.
    std::copy_backward(target.image.begin() + static_cast<long>(at), target.image.begin() + static_cast<long>(length),
                       target.image.begin() + static_cast<long>(length + button_size));
    std::fill_n(target.image.begin() + static_cast<long>(at), button_size, uint8_t{0});
    target.image[0] = static_cast<uint8_t>(length + button_size);
    target.image[2] = static_cast<uint8_t>(position + 1);
    return add_result::added;
}

// index is the combined position over both parts. An unreadable macro of an unlinked button in
// either part refuses the delete, even if it belongs to the button to be removed, because the
// records are taken apart as a whole first.
bool delete_button(layout_record& main, layout_record* second, size_t index, const macro_length_rule& length_of)
{
    if (index >= layout_button_count(main, second)) return false;
    const std::optional<std::vector<button>> first = take_buttons(main, length_of);
    if (!first) return false;
    if (!second) {
        std::vector<button> rest = *first;
        rest.erase(rest.begin() + static_cast<long>(index));
        layout_record copy = main;
        if (!put_buttons(copy, rest)) return false;
        main = copy;
        return true;
    }
    const std::optional<std::vector<button>> other = take_buttons(*second, length_of);
    if (!other) return false;
    // Combined order: even numbers from the main part, odd from the second.
    std::vector<button> all;
    for (size_t i = 0; i < first->size() + other->size(); ++i) {
        const std::vector<button>& from = i % 2 ? *other : *first;
        if (i / 2 < from.size()) all.push_back(from[i / 2]);
    }
    // Every button behind the deleted one changes its part. Of five buttons main holds 0, 2, 4 and
    // second 1, 3; without button 2 main gets 0 and 3, second 1 and 4. Their macros have to move
    // along, so both records are packed anew.
    all.erase(all.begin() + static_cast<long>(index));
    std::vector<button> even, odd;
    for (size_t i = 0; i < all.size(); ++i) (i % 2 ? odd : even).push_back(all[i]);
    layout_record a = main, b = *second;
    // Both parts are packed into copies before either is stored: if the second did not fit, a main
    // part already shifted would no longer match it.
    if (!put_buttons(a, even) || !put_buttons(b, odd)) return false;
    main = a;
    *second = b;
    return true;
}

put_result put_button(layout_record& record, size_t position, const std::array<uint8_t, button_size>& bytes,
                      const std::vector<uint8_t>& macro_x, const std::vector<uint8_t>& macro_y,
                      const macro_length_rule& length_of)
{
    // position counts within this one record, not across the two parts of a layout.
    if (position >= button_count(record)) throw std::runtime_error("invalid layout channel index");
    // The button's own lists are given: its old ones need not be readable.
    layout_record without = record;
    // With both flag bytes 0, take_buttons passes over this button's macros. Only the copy loses
    // them, and the button's bytes are replaced as a whole below. An unreadable macro of another
    // unlinked button still refuses the change.
    const size_t at = header_size + button_size * position;
    without.image[at + button_byte::flags_x] = 0;
    without.image[at + button_byte::flags_y] = 0;
    std::optional<std::vector<button>> buttons = take_buttons(without, length_of);
    if (!buttons) return put_result::unreadable;
    button& b = (*buttons)[position];
    b.bytes = bytes;
    // A list handed over without its macro flag is dropped; packed, it would take up space that no
    // command refers to.
    b.macro_x = (bytes[button_byte::flags_x] & macro_flag) ? macro_x : std::vector<uint8_t>{};
    b.macro_y = (bytes[button_byte::flags_y] & macro_flag) ? macro_y : std::vector<uint8_t>{};
    layout_record copy = record;
    // The edited button's lists go to the end of the macro area, behind those of the others. When
    // they do not fit, record still holds the old button.
    if (!put_buttons(copy, *buttons, position)) return put_result::too_big;
    record = copy;
    return put_result::stored;
}

// An empty result can mean no macro, a link, a position out of range or a list that cannot be
// read; the caller cannot tell these apart. take_buttons differs for links: it keeps their
// readable lists, so that repacking does not lose them.
std::vector<uint8_t> button_macro(const layout_record& record, size_t position, bool y, const macro_length_rule& length_of)
{
    if (position >= button_count(record)) return {};
    const size_t at = header_size + button_size * position;
    const uint8_t* b = record.image.data() + at;
    if ((b[button_byte::link] & 0x80) || !(b[y ? button_byte::flags_y : button_byte::flags_x] & macro_flag) ||
        !uses_command(b[button_byte::function], y))
        return {};
    const size_t used = std::min<size_t>(record.image[0], layout_record::image_size);
    const size_t first = macro_area_start(record) + b[y ? button_byte::macro_offset_y : button_byte::macro_offset_x];
    if (first > used || !length_of) return {};
    const std::span<const uint8_t> from(record.image.data() + first, used - first);
    const std::optional<size_t> n = length_of(b[y ? button_byte::command_y : button_byte::command_x], from);
    if (!n || *n > from.size()) return {};
    return {from.begin(), from.begin() + static_cast<long>(*n)};
}

namespace {
// The code is not an index into this table: 12 to 15 and 23 are absent, and 27 to 29 stand before
// 24. Lookups therefore compare the code of each entry.
constexpr function_entry functions[] = {
    {0, 0, L"BF0 - keine Funktion"},
    {1, 0, L"BF1 - Taster:  sendet CmdX"},
    {2, 0, L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck"},
    {3, 0, L"BF3 - Taster:  CmdX, dann CmdY mit Wiederh. bei langem Tastendruck"},
    {4, 0, L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck"},
    {5, 0, L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {6, 0, L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand"},
    {7, 0, L"BF7 - Schalter:  CmdX beim Einschalten, CmdY beim Ausschalten"},
    {8, 0, L"BF8 - Wechselschalter: CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {9, 0, L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY"},
    {10, 0, L"BF10 - Taster:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck"},
    {11, 0, L"BF11 - Taster mit Wiederholung: sendet CmdX, wiederholt CmdY"},
    {16, 0, L"BF16 - DAP Circle"},
    {17, 0, L"BF17 - Scene Circle"},
    {18, 0, L"BF18 - Colour temperature Circle"},
    {19, 0, L"BF19 - RGB Circle"},
    {20, 58, L"BF20 - Slider DAP"},
    {21, 60, L"BF21 - Slider Tc"},
    {22, 60, L"BF22 - Slider RGB"},
    {27, 62, L"BF27 - Colour Slider RED"},
    {28, 62, L"BF28 - Colour Slider GREEN"},
    {29, 62, L"BF29 - Colour Slider BLUE"},
    {24, 59, L"BF24 - Info text"},
    {25, 0, L"BF25 - Special Select Address"},
    {26, 0, L"BF26 - Finder LED toggle"},
};
// number and kind are two separate numberings of the same macros, for instance number 5 with kind
// 12. Each value occurs once in its column, so the conversions below are exact inverses for the
// listed entries.
struct macro_entry {
    int number, kind;
    const wchar_t* name;
};
constexpr macro_entry macros[] = {
    {1, 1, L"Macro M1: Go Home"},           {2, 3, L"Macro M2: Sequential Scenes"},
    {3, 4, L"Macro M3: Dynamic Scenes"},    {4, 5, L"Macro M4: DALI-Reset"},
    {5, 12, L"Macro M5: User Defined Command List"}, {6, 10, L"Macro M6: 3xCooler (DT8)"},
    {7, 11, L"Macro M7: 3xWarmer (DT8)"},   {8, 20, L"Macro M8: Send RGB"},
    {9, 21, L"Macro M9: Send Tc"},          {10, 23, L"Makro 10: Send RGB-"},
    {11, 24, L"Makro 11: Send RGB+"},       {12, 22, L"Makro 12: Send XY Colour"},
};
const uint8_t template_0[] = {0x04, 0x00, 0x00, 0x00};
const uint8_t template_1[] = {
        0x74, 0x01, 0x07, 0x00, 0x00, 0x00, 0x32, 0x21, 0x00, 0xff, 0x00, 0x00, 0x10, 0x00, 0x40, 0x40,
        0x01, 0x00, 0x00, 0x00, 0x00, 0x32, 0x32, 0x21, 0x00, 0xff, 0x00, 0x00, 0x08, 0x01, 0x40, 0x40,
        0x0b, 0x00, 0x00, 0x00, 0x21, 0x00, 0x32, 0x21, 0x00, 0xff, 0x00, 0x00, 0x11, 0x00, 0x40, 0x40,
        0x01, 0x00, 0x00, 0x00, 0x21, 0x32, 0x32, 0x21, 0x00, 0xff, 0x00, 0x00, 0x02, 0x02, 0x40, 0x40,
        0x0b, 0x00, 0x00, 0x00, 0x42, 0x00, 0x32, 0x22, 0x00, 0xff, 0x00, 0x00, 0x12, 0x00, 0x40, 0x40,
        0x01, 0x00, 0x00, 0x00, 0x42, 0x32, 0x32, 0x22, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x40, 0x40,
        0x01, 0x00, 0x00, 0x00, 0x55, 0x55, 0x0f, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x1a, 0x00, 0x00, 0x00,
};
const uint8_t template_2[] = {
        0x44, 0x02, 0x04, 0x00, 0x08, 0x00, 0x64, 0x41, 0x00, 0xff, 0x00, 0x00, 0x05, 0x00, 0x40, 0x40,
        0x10, 0x00, 0x00, 0x00, 0x4b, 0x00, 0x2a, 0x19, 0x00, 0xff, 0x00, 0x00, 0x07, 0x07, 0x20, 0x20,
        0x0b, 0x00, 0x00, 0x00, 0x4b, 0x2b, 0x25, 0x19, 0x00, 0xff, 0x00, 0x00, 0x06, 0x06, 0x20, 0x20,
        0x0b, 0x00, 0x00, 0x00, 0x4b, 0x51, 0x13, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x1a, 0x00, 0x00, 0x00,
};
const uint8_t template_3[] = {
        0x44, 0x03, 0x04, 0x00, 0x08, 0x00, 0x64, 0x41, 0x00, 0xff, 0x00, 0x00, 0x05, 0x00, 0x40, 0x40,
        0x11, 0x00, 0x00, 0x00, 0x4b, 0x00, 0x2a, 0x19, 0x00, 0xff, 0x00, 0x00, 0x02, 0x02, 0x40, 0x40,
        0x0b, 0x00, 0x00, 0x00, 0x4b, 0x2b, 0x25, 0x19, 0x00, 0xff, 0x00, 0x00, 0x01, 0x01, 0x40, 0x40,
        0x0b, 0x00, 0x00, 0x00, 0x4b, 0x51, 0x13, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x1a, 0x00, 0x00, 0x00,
};
const uint8_t template_4[] = {
        0x84, 0x04, 0x08, 0x00, 0x08, 0x00, 0x64, 0x16, 0x00, 0xff, 0x00, 0x00, 0x10, 0x00, 0x40, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x1e, 0x46, 0x1e, 0x1b, 0x00, 0xff, 0x00, 0x00, 0x11, 0x00, 0x40, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x39, 0x00, 0x64, 0x16, 0x00, 0xff, 0x00, 0x00, 0x12, 0x00, 0x40, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x1e, 0x00, 0x1e, 0x1b, 0x00, 0xff, 0x00, 0x00, 0x13, 0x00, 0x40, 0x00,
        0x01, 0x00, 0x00, 0x00, 0x1e, 0x1e, 0x28, 0x1b, 0x00, 0xff, 0x00, 0x00, 0x05, 0x00, 0x40, 0x40,
        0x05, 0x00, 0x00, 0x00, 0x4e, 0x00, 0x2a, 0x16, 0x00, 0xff, 0x00, 0x00, 0x02, 0x02, 0x40, 0x40,
        0x0b, 0x00, 0x00, 0x00, 0x4e, 0x2b, 0x25, 0x16, 0x00, 0xff, 0x00, 0x00, 0x01, 0x01, 0x40, 0x40,
        0x0b, 0x00, 0x00, 0x00, 0x4e, 0x51, 0x13, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x1a, 0x00, 0x00, 0x00,
};
const uint8_t template_5[] = {
        0x74, 0x05, 0x07, 0x00, 0x0f, 0x00, 0x64, 0x41, 0x00, 0xff, 0x80, 0x82, 0x05, 0x00, 0x40, 0x40,
        0x11, 0x00, 0x00, 0x00, 0x4b, 0x00, 0x2a, 0x19, 0x00, 0xff, 0x80, 0x82, 0x02, 0x02, 0x40, 0x40,
        0x0b, 0x00, 0x00, 0x00, 0x4b, 0x2b, 0x25, 0x19, 0x00, 0xff, 0x80, 0x82, 0x01, 0x01, 0x40, 0x40,
        0x0b, 0x00, 0x00, 0x00, 0x4b, 0x51, 0x13, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x1a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x19, 0x01, 0x00, 0x00, 0x00, 0x21, 0x21, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x19, 0x02, 0x00, 0x00, 0x00, 0x42, 0x22, 0x0f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x19, 0x04, 0x00, 0x00,
};
}  // namespace

// The spans point at constant arrays that live as long as the program, so they can be kept without
// a copy. An index outside 0..5 gives an empty span, which no template does.
std::span<const uint8_t> layout_template(int index)
{
    switch (index) {
    case 0: return template_0;
    case 1: return template_1;
    case 2: return template_2;
    case 3: return template_3;
    case 4: return template_4;
    case 5: return template_5;
    default: return {};
    }
}

std::span<const function_entry> button_functions() { return functions; }

// An unknown code gives an empty text, not null.
const wchar_t* button_function_name(uint8_t code)
{
    for (const function_entry& f : functions)
        if (f.code == code) return f.name;
    return L"";
}

// Number 8 gives kind 20. An unknown number gives 1, the same as number 1 does, so the result does
// not show that the number was unknown.
int macro_number_to_kind(int number)
{
    for (const macro_entry& m : macros)
        if (m.number == number) return m.kind;
    return 1;
}

// Kind 20 gives number 8; an unknown kind falls back to number 1.
int macro_kind_to_number(int kind)
{
    for (const macro_entry& m : macros)
        if (m.kind == kind) return m.number;
    return 1;
}

const wchar_t* macro_name(int number)
{
    for (const macro_entry& m : macros)
        if (m.number == number) return m.name;
    return L"";
}

namespace {

// The types a stored information text may hold are the ones the editor's
// combo offers the device (features 63 and 61), so that a stored type always
// has its entry and an offered one is never read back as "no entry".
bool offered_info_type(int type, bool f63, bool f61)
{
    // f63 decides before f61: with it the types are 1..7, with f61 alone 0..6, and with neither
    // only 0.
    const int first = f63 ? 1 : 0;
    const int last = f63 ? 7 : f61 ? 6 : 0;
    return type >= first && type <= last;
}

}  // namespace

// 99 means that the type has no entry: type 7 with f61 alone gives 99, and so does type 0 once f63
// is set.
int info_type_to_index(int type, bool f63, bool f61) { return offered_info_type(type, f63, f61) ? type : 99; }

// A value that is not offered becomes type 0. With f63 that type has no entry itself, so
// info_type_to_index turns it into 99.
int index_to_info_type(int value, bool f63, bool f61) { return offered_info_type(value, f63, f61) ? value : 0; }

bool info_type_needs_sensor(int type) { return type == 1 || type == 2; }

// Begins where the sensor types end: no type needs both a sensor and a device address, and type 0
// needs neither.
bool info_type_needs_device_address(int type) { return type >= 3 && type <= 7; }

// Cuts across the two groups above: both sensor types, but of the device address types only 3 and
// 7.
bool info_type_has_refresh_period(int type) { return type == 1 || type == 2 || type == 3 || type == 7; }

// The first flag set in the order f55, f52, f49 decides, whatever the others say. 12 is the size
// of the whole macros table.
int offered_macro_count(bool f55, bool f52, bool f49) { return f55 ? 12 : f52 ? 9 : f49 ? 8 : 7; }

// Deals the buttons out by parity: of five, main keeps 0, 2, 4 and second gets 1, 3. Whatever
// second held before is overwritten. On false, from an unreadable macro or a part that does not
// fit, both records stay as they were.
bool split_layout(layout_record& main, layout_record& second, const macro_length_rule& length_of)
{
    std::optional<std::vector<button>> buttons = take_buttons(main, length_of);
    if (!buttons) return false;
    std::vector<button> even, odd;
    for (size_t i = 0; i < buttons->size(); ++i) {
        button b = (*buttons)[i];
        // Only a button with a macro gets an offset in its new part.
        b.bytes[button_byte::macro_offset_x] = 0;
        b.bytes[button_byte::macro_offset_y] = 0;
        (i % 2 ? odd : even).push_back(std::move(b));
    }
    layout_record a, b;
    // Byte 3 is 0 in the main part and 1 in the second. Setting it before packing works because
    // put_buttons leaves bytes 1 and 3 alone.
    a.image[3] = 0;
    b.image[1] = main.image[1];
    b.image[3] = 1;
    if (!put_buttons(a, even) || !put_buttons(b, odd)) return false;
    // Both parts start as fresh records, so the loaded state has to be carried over from main
    // before it is replaced.
    a.loaded = main.loaded;
    b.loaded = main.loaded;
    main = a;
    second = b;
    return true;
}

}  // namespace bt40_layout
