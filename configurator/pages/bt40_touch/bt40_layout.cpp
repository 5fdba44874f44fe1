#include "configurator/pages/bt40_touch/bt40_layout.h"

#include <algorithm>
#include <array>

namespace bt40_layout {

namespace {

struct button {
    std::array<uint8_t, button_size> bytes{};
    std::vector<uint8_t> macro_x, macro_y;
};

// The record's buttons with their macros' command lists; none when a list
// cannot be had.
std::optional<std::vector<button>> take_buttons(const layout_record& r, const macro_length_rule& length_of)
{
    std::vector<button> out;
    const size_t count = button_count(r), area = macro_area_start(r);
    const size_t used = std::min<size_t>(r.image[0], layout_record::image_size);
    for (size_t k = 0; k < count; ++k) {
        button b;
        std::copy_n(r.image.begin() + static_cast<long>(header_size + k * button_size), button_size, b.bytes.begin());
        for (const auto& [flags, value, offset, macro] :
             {std::tuple{button_byte::flags_x, button_byte::command_x, button_byte::macro_offset_x, &b.macro_x},
              std::tuple{button_byte::flags_y, button_byte::command_y, button_byte::macro_offset_y, &b.macro_y}}) {
            // A link carries no commands.
            if ((b.bytes[button_byte::link] & 0x80) || !(b.bytes[flags] & macro_flag)) continue;
            const size_t first = area + b.bytes[offset];
            if (first > used) return std::nullopt;
            const std::span<const uint8_t> from(r.image.data() + first, used - first);
            const std::optional<size_t> n = length_of ? length_of(b.bytes[value], from) : std::nullopt;
            if (!n || *n > from.size()) return std::nullopt;
            macro->assign(from.begin(), from.begin() + static_cast<long>(*n));
        }
        out.push_back(std::move(b));
    }
    return out;
}

// Writes the buttons and their packed macros; false when they pass 240 bytes.
bool put_buttons(layout_record& r, const std::vector<button>& buttons)
{
    std::vector<uint8_t> macros;
    std::vector<button> placed = buttons;
    for (button& b : placed) {
        for (const auto& [flags, offset, macro] : {std::tuple{button_byte::flags_x, button_byte::macro_offset_x, &b.macro_x},
                                                   std::tuple{button_byte::flags_y, button_byte::macro_offset_y, &b.macro_y}}) {
            (void)flags;
            if (macro->empty()) continue;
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
bool button_function_uses_command_x(uint8_t f) { return f != 0 && !(f >= 20 && f <= 22) && !(f >= 24 && f <= 29); }
bool button_function_uses_command_y(uint8_t f) { return f != 1 && button_function_uses_command_x(f); }

void renumber_widgets(layout_record& main, layout_record* second)
{
    uint8_t next = 0;
    const size_t n = layout_button_count(main, second);
    for (size_t i = 0; i < n; ++i) {
        layout_record& r = second && (i % 2) ? *second : main;
        const size_t k = second ? i / 2 : i;
        if (k >= button_count(r)) continue;
        uint8_t* b = r.image.data() + header_size + k * button_size;
        if (!(b[button_byte::link] & 0x80) && button_function_is_widget(b[button_byte::function])) b[button_byte::command_x] = next++;
    }
}

add_result add_button(layout_record& main, layout_record* second)
{
    const size_t n = layout_button_count(main, second);
    if (n >= (second ? two_part_limit : single_part_limit)) return add_result::full;
    layout_record& target = second && (n % 2) ? *second : main;
    const size_t position = button_count(target);
    const size_t length = std::max<size_t>(target.image[0], header_size + button_size * position);
    if (length + button_size > layout_record::image_size) return add_result::no_space;
    const size_t at = header_size + button_size * position;
    // The macro area moves up by one record.
    std::copy_backward(target.image.begin() + static_cast<long>(at), target.image.begin() + static_cast<long>(length),
                       target.image.begin() + static_cast<long>(length + button_size));
    std::fill_n(target.image.begin() + static_cast<long>(at), button_size, uint8_t{0});
    target.image[0] = static_cast<uint8_t>(length + button_size);
    target.image[2] = static_cast<uint8_t>(position + 1);
    return add_result::added;
}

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
    all.erase(all.begin() + static_cast<long>(index));
    std::vector<button> even, odd;
    for (size_t i = 0; i < all.size(); ++i) (i % 2 ? odd : even).push_back(all[i]);
    layout_record a = main, b = *second;
    if (!put_buttons(a, even) || !put_buttons(b, odd)) return false;
    main = a;
    *second = b;
    return true;
}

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
    a.image[3] = 0;
    b.image[1] = main.image[1];
    b.image[3] = 1;
    if (!put_buttons(a, even) || !put_buttons(b, odd)) return false;
    a.loaded = main.loaded;
    b.loaded = main.loaded;
    main = a;
    second = b;
    return true;
}

}  // namespace bt40_layout
