/*
 * Converts one layout record between its byte image and a "layout" XML element. Writing walks the
 * buttons in image order and adds the macro bytes when a written command uses a macro, then the
 * caller's picture. Reading starts from a fresh record, fills the same byte positions, and sets
 * the count and length bytes from what it took. The function byte decides in both directions which
 * further fields a button has, so the predicates and the two command helpers must stay in step. A
 * decoded picture leaves through a temporary file whose path goes to the caller.
 */
#include "configurator/pages/bt40_touch/bt40_layout_xml.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/text/base64.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/pages/bt40_touch/bt40_layout.h"

namespace bt40_layout_xml {

namespace {

using namespace bt40_layout::button_byte;
constexpr size_t header = bt40_layout::header_size, button_size = bt40_layout::button_size;

// These functions keep raw slider flags in flags_x. The ranges must not overlap those of
// writes_command_x, which uses the same byte for command flags.
bool is_slider(uint8_t f) { return (f >= 20 && f <= 22) || (f >= 27 && f <= 29); }
bool writes_command_x(uint8_t f) { return (f >= 1 && f <= 19) || f == 23; }
// Function 1 is the one that has an X command but no Y command.
bool writes_command_y(uint8_t f) { return (f >= 2 && f <= 19) || f == 23; }

void set(pugi::xml_node node, const char* name, unsigned value) { node.append_attribute(name) = value; }

// An attribute's low byte when its whole text is an unsigned decimal number
// of 32 bits; none otherwise.
std::optional<uint8_t> byte_of(pugi::xml_node node, const char* name)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return std::nullopt;
    const std::string_view text = a.value();
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // The end check refuses trailing text such as "12a", and from_chars itself refuses a leading
    // blank or sign. "300" passes and gives 44, its low byte.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return static_cast<uint8_t>(value & 0xFF);
}

// A missing or unreadable attribute leaves the field as it was, which in read_xml means the fresh
// record's value.
void take(pugi::xml_node node, const char* name, uint8_t& field)
{
    if (const std::optional<uint8_t> v = byte_of(node, name)) field = *v;
}


// The macro flag is tested first, so a macro command gets neither a fade nor a command/dap
// attribute.
void write_command(pugi::xml_node button, const char* name, uint8_t value, uint8_t flags, uint8_t offset, bool& macro)
{
    pugi::xml_node c = button.append_child(name);
    if (flags & bt40_layout::macro_flag) {
        set(c, "macro", value);
        set(c, "macro-offset", offset);
        // Set but never cleared here: one variable gathers the answer over all buttons of the
        // layout.
        macro = true;
        return;
    }
    set(c, (flags & 0x40) ? "command" : "dap", value);
    if (flags & 0x80) set(c, "fade", flags & 0x0F);
}

void read_command(pugi::xml_node c, uint8_t& value, uint8_t& flags, uint8_t& offset)
{
    // Without the element the flags are cleared, while value and offset stay untouched.
    if (!c) {
        flags = 0;
        return;
    }
    if (c.attribute("macro")) {
        take(c, "macro", value);
        take(c, "macro-offset", offset);
        flags = bt40_layout::macro_flag;
        return;
    }
    // "macro" wins over "dap", and "dap" over "command". An element with none of them still counts
    // as a command, with its value unchanged.
    uint8_t flag = 0x40;
    if (c.attribute("dap")) {
        take(c, "dap", value);
        flag = 0;
    } else {
        take(c, "command", value);
    }
    // A fade of 5 gives 0xC5 with a command and 0x85 with a dap level, which write_command splits
    // again. Only the low four bits count, so 18 is stored as 2.
    if (const std::optional<uint8_t> fade = byte_of(c, "fade"))
        flags = static_cast<uint8_t>((*fade & 0x0F) | 0x80 | flag);
    else
        flags = flag;
}

}  // namespace

}  // namespace bt40_layout_xml

using namespace bt40_layout_xml;

pugi::xml_node layout_record::write_xml(pugi::xml_node parent, const std::vector<uint8_t>* picture) const
{
    pugi::xml_node layout = parent.append_child("layout");
    set(layout, "number", image[1]);
    set(layout, "sub", image[3]);
    pugi::xml_node buttons = layout.append_child("buttons");
    const size_t count = image[2] <= 12 ? image[2] : 0;
    bool macro = false;
    for (size_t k = 0; k < count; ++k) {
        const uint8_t* b = image.data() + header + k * button_size;
        pugi::xml_node button = buttons.append_child("button");
        set(button, "top", b[top]);
        set(button, "left", b[left]);
        set(button, "width", b[width]);
        set(button, "height", b[height]);
        // A linked button is written with its position, size and link target only. A link byte of
        // 0x83 gives link 3.
        if (b[bt40_layout::button_byte::link] & 0x80) {
            set(button, "link", b[bt40_layout::button_byte::link] & 0x1F);
            continue;
        }
        const uint8_t f = b[function];
        set(button, "function", f);
        set(button, "data", b[data]);
        if (is_slider(f)) set(button, "slider-flags", b[flags_x]);
        if (f < 25) {
            pugi::xml_node destinations = button.append_child("destinations");
            for (int d = 0; d < 3; ++d)
                destinations.append_child("destination").text().set(dali_address_to_text(b[5 + d]).c_str());
        }
        if (writes_command_x(f)) write_command(button, "command-x", b[command_x], b[flags_x], b[macro_offset_x], macro);
        if (writes_command_y(f)) write_command(button, "command-y", b[command_y], b[flags_y], b[macro_offset_y], macro);
    }
    // The macro area goes out as one block because the commands hold offsets that are written
    // unchanged.
    if (macro) {
        const size_t start = header + button_size * count;
        // The length byte can exceed the image size, so it is capped before it bounds the span.
        const size_t used = std::min<size_t>(image[0], layout_record::image_size);
        // Also keeps the unsigned subtraction below from wrapping when the length ends before the
        // buttons do.
        if (used > start) {
            const std::string text = base64_encode(std::span<const uint8_t>(image.data() + start, used - start));
            layout.append_child("macro-data").text().set(text.c_str());
        }
    }
    if (picture) layout.append_child("picture").text().set(base64_encode(*picture).c_str());
    return layout;
}

// The picture path is assigned only when a picture was completely written to disk; otherwise the
// caller's value stays.
void layout_record::read_xml(pugi::xml_node layout, std::filesystem::path& picture_path)
{
    *this = layout_record{};
    take(layout, "number", image[1]);
    take(layout, "sub", image[3]);
    size_t count = 0;
    for (pugi::xml_node button : layout.child("buttons").children("button")) {
        if (count == bt40_layout_xml::max_read_buttons) break;
        uint8_t* b = image.data() + header + count * button_size;
        take(button, "top", b[top]);
        take(button, "left", b[left]);
        take(button, "width", b[width]);
        take(button, "height", b[height]);
        // Counted before the link branch, since a linked button takes up a place in the image too.
        ++count;
        if (button.attribute("link")) {
            uint8_t target = 0;
            take(button, "link", target);
            b[bt40_layout::button_byte::link] |= static_cast<uint8_t>((target & 0x1F) | 0x80);
            continue;
        }
        b[bt40_layout::button_byte::link] = 0;
        take(button, "function", b[function]);
        take(button, "data", b[data]);
        // Taken from the image rather than the attribute, so a button without a readable function
        // follows the default byte.
        const uint8_t f = b[function];
        if (is_slider(f)) take(button, "slider-flags", b[flags_x]);
        if (f < 25) {
            int d = 0;
            for (pugi::xml_node destination : button.child("destinations").children("destination")) {
                // The destinations fill bytes 5 to 7; a fourth would overwrite the byte after
                // them.
                if (d == 3) break;
                b[5 + d++] = dali_address_from_text(destination.text().get());
            }
        }
        if (writes_command_x(f)) read_command(button.child("command-x"), b[command_x], b[flags_x], b[macro_offset_x]);
        if (writes_command_y(f)) read_command(button.child("command-y"), b[command_y], b[flags_y], b[macro_offset_y]);
    }
    image[2] = static_cast<uint8_t>(count);
    size_t length = header + button_size * count;
    if (pugi::xml_node macro = layout.child("macro-data")) {
        // Relies on the header and max_read_buttons buttons fitting in the image, or this unsigned
        // difference would wrap.
        const size_t room = layout_record::image_size - length;
        // Undecodable macro data drops just the macro bytes; commands already read keep their
        // macro flags and offsets.
        if (const std::optional<std::vector<uint8_t>> bytes = base64_decode(macro.text().get())) {
            // Macro bytes past image byte 239 are cut.
            const size_t n = std::min(room, bytes->size());
            std::copy_n(bytes->begin(), n, image.begin() + static_cast<long>(length));
            length += n;
        }
    }
    image[0] = static_cast<uint8_t>(length);
    // Set before the picture is handled, so each early return below still leaves a usable layout.
    loaded = true;
    const pugi::xml_node picture = layout.child("picture");
    if (!picture) return;
    const std::optional<std::vector<uint8_t>> decoded = base64_decode(picture.text().get(), max_picture_bytes);
    if (!decoded) return;
    // A picture that cannot be put in a temporary file is left out, as one
    // that does not decode: the layout itself is read all the same.
    std::filesystem::path file;
    try {
        file = make_temp_file_name("dc_");
    } catch (const std::runtime_error&) {
        return;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(decoded->data()), static_cast<std::streamsize>(decoded->size()));
    // Closing flushes the buffered bytes, so a full disk may show only now; the stream is
    // therefore tested after it.
    out.close();
    if (!out) {
        std::error_code ec;
        // The error_code form does not throw on a file system error, so a failed cleanup does not
        // lose the layout.
        std::filesystem::remove(file, ec);
        return;
    }
    // From here the caller owns the file and has to remove it.
    picture_path = file;
}
