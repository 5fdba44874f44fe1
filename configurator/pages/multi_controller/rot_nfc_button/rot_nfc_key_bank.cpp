/*
 * Reads and writes the fields of a key's record, translates its command and destination bytes to
 * and from what the panels show, and draws the front of the device. Writes to part of a byte go
 * through a read-modify-write, so that settings sharing a byte do not overwrite each other. The
 * codecs are plain functions without state: the panels read a byte, decode it for display and
 * encode it again on store. The drawing is built afresh on each call, together with the click
 * areas that belong to it.
 */
#include "configurator/pages/multi_controller/rot_nfc_button/rot_nfc_key_bank.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/io/control/input_family_settings.h"
#include "configurator/ui/drawing.h"
#include "configurator/ui/picture_control.h"

// Copies cell by cell and keeps the image's own bank number, which is not compared with 4 here.
DRNB_DSet_MemBank::DRNB_DSet_MemBank(const base_memory_bank& image) : DALI2MemoryBank(image.bank_number())
{
    for (unsigned c = 0; c < memory_bank_cells; ++c) (*this)[c] = image[c];
}

// Bits of value outside mask are dropped. With flags 0x81, set_function_source(key, 1) passes mask
// 0x30 and value 0x10: 0x81 & 0xCF keeps 0x81, and the cell becomes 0x91, its destination source
// in bits 6 and 7 unchanged.
void DRNB_DSet_MemBank::set_bits(int key, unsigned offset, uint8_t mask, uint8_t value)
{
    const uint8_t kept = get(key, offset).value_or(0) & static_cast<uint8_t>(~mask);
    set(key, offset, static_cast<uint8_t>(kept | (value & mask)));
}

// All four destination cells, offsets 4 to 7, must be present; one missing cell makes the answer
// false.
bool DRNB_DSet_MemBank::has_destinations(int key) const
{
    for (unsigned i = 0; i < 4; ++i)
        if (!get(key, rot_nfc_key::first_destination + i).has_value()) return false;
    return true;
}

// Low byte first, as the panels put the word together again: 0x8001 is stored as 0x01 at offset
// and 0x80 at offset + 1.
void DRNB_DSet_MemBank::set_mask(int key, unsigned offset, uint16_t mask)
{
    set(key, offset, static_cast<uint8_t>(mask & 0xFF));
    set(key, offset + 1, static_cast<uint8_t>(mask >> 8));
}

namespace rot_nfc_btn {

// A kind other than 1 or 2, such as the 3 a two-bit field can also hold, gives a
// default-constructed command and ignores value.
command_data command_of(unsigned kind, uint8_t value)
{
    command_data c;
    if (kind == 1) {
        c.code = value;
        c.flags = 0x00;
    } else if (kind == 2) {
        c.code = value;
        c.flags = command_data::dali_command;
    }
    return c;
}

// Not a full inverse of command_of: a DALI command with code 0xFF counts as kind 0, while a direct
// level of 0xFF stays kind 1.
unsigned kind_of(const command_data& command)
{
    if (!(command.flags & command_data::dali_command)) return 1;
    return command.code == 0xFF ? 0 : 2;
}

// Codes 16 to 31 are scenes 0 to 15. The flag is tested too, since a direct level of 20 has the
// same code byte as scene 4.
bool is_go_to_scene(const command_data& command)
{
    return (command.flags & command_data::dali_command) && command.code >= 16 && command.code <= 31;
}

// Byte 70 gives {6, 3}, group 6, and byte 5 gives {5, 4}, short address 5. The ranges 80 to 125
// and 128 to 255 read as none.
destination_row_value decode_destination(uint8_t byte)
{
    if (byte == 127) return {0, 1};
    if (byte == 126) return {0, 2};
    if (byte >= 64 && byte <= 79) return {byte - 64, 3};
    if (byte <= 63) return {byte, 4};
    return {0, 0};
}

// None and any number out of range become 128, which decode_destination reads as none. Without the
// check group 16 would become 80, outside the group range.
uint8_t encode_destination(const destination_row_value& value)
{
    switch (value.kind) {
    case 1: return 127;
    case 2: return 126;
    case 3:
        if (value.number >= 0 && value.number <= 15) return static_cast<uint8_t>(64 + value.number);
        break;
    case 4:
        if (value.number >= 0 && value.number <= 63) return static_cast<uint8_t>(value.number);
        break;
    default: break;
    }
    return 128;
}

std::wstring destination_text(uint8_t byte)
{
    if (byte <= 63) return fmt::format(L"{} A{}", L"Einzeladresse", byte);
    if (byte >= 64 && byte <= 79) return fmt::format(L"{} G{}", L"Gruppe", byte - 64);
    if (byte == 126) return L"Alle (nicht adressiert)";
    if (byte == 127) return L"Alle (DALI Broadcast)";
    return L"keine";
}

}  // namespace rot_nfc_btn

namespace rot_nfc_btn {

namespace {

std::shared_ptr<drawing_brush> solid(uint32_t argb)
{
    auto brush = std::make_shared<drawing_brush>(0);
    brush->colour = argb;
    return brush;
}

std::shared_ptr<picture_element_path> path_of(std::shared_ptr<base_path_prim> prim, uint32_t brush)
{
    auto path = std::make_shared<picture_element_path>();
    path->primitives.push_back(std::move(prim));
    path->brush = solid(brush);
    return path;
}

}  // namespace

// Key positions are computed in drawing units and the click areas in percent, so both must come
// from the same x0 and x1. The areas handed in are discarded first.
xml_drawing device_drawing(BaseDeviceSettings* settings, int highlighted, std::vector<click_region>& areas)
{
    xml_drawing d;
    d.width = 500;
    d.height = 500;
    areas.clear();
    auto plate = path_of(std::make_shared<path_prim_rect>(10.f, 10.f, 479.f, 479.f), 0xFFFEFEFE);
    plate->pen = std::make_shared<drawing_pen>();
    plate->pen->width = 0.5f;
    plate->pen->colour = 0x7F202020;
    plate->pen->dash_style = 0;
    plate->pen->start_cap = 2;
    plate->pen->end_cap = 2;
    plate->pen->line_join = 2;
    d.elements.push_back(plate);
    d.elements.push_back(path_of(std::make_shared<path_prim_elipse>(111.5f, 111.5f, 266.f, 266.f), 0x30101010));
    d.elements.push_back(path_of(std::make_shared<path_prim_elipse>(120.5f, 120.5f, 248.f, 248.f), 0xFEFFFFFF));

    // The graphic counts three keys while the device never told its count.
    // The count is bank 0's cell 0xA9, taken through the settings' accessor
    // for that cell rather than a bank adapter of its own: the tabs and the
    // graphic then count the keys by one reading of the cell.
    const auto* button = dynamic_cast<const DALIROTNFCBtn_DeviceSettings*>(settings);
    // With three keys the step is 159.18 and the left edges are 63.88, 223.06 and 382.24; more
    // keys share the same span.
    const int n = button && button->has_key_count() ? button->get_key_count() : 3;
    // One key cannot be spaced: it sits where the first of several would.
    const double step = n >= 2 ? 318.36 / (n - 1) : 0;
    for (int m = 0; m < n; ++m) {
        const float x0 = static_cast<float>(m * step + 63.88), x1 = x0 + 53.88f, a = x1 - 5.388f, b = x0 + 2.694f;
        // Drawing units divided by 5 give percent: key 0 spans 63.88 to 117.76 units, so 12.776 to
        // 23.552 percent. The last member is the key index, counted from 0, while the printed
        // number counts from 1.
        areas.push_back({x0 * 100.0 / 500, 7.388, x1 * 100.0 / 500, 18.164, m});
        auto key = std::make_shared<picture_element_path>();
        key->primitives = {
            std::make_shared<path_prim_line>(b, 36.94f, a, 36.94f),
            std::make_shared<path_prim_arc>(a, 36.94f, 5.388f, 5.388f, 270.f, 90.f),
            std::make_shared<path_prim_line>(x1, 39.634f, x1, 85.432f),
            std::make_shared<path_prim_arc>(a, 85.432f, 5.388f, 5.388f, 0.f, 90.f),
            std::make_shared<path_prim_line>(a, 90.82f, b, 90.82f),
            std::make_shared<path_prim_arc>(x0, 85.432f, 5.388f, 5.388f, 90.f, 90.f),
            std::make_shared<path_prim_line>(x0, 85.432f, x0, 39.634f),
            std::make_shared<path_prim_arc>(x0, 36.94f, 5.388f, 5.388f, 180.f, 90.f),
        };
        const bool lit = m == highlighted;
        key->brush = solid(lit ? 0xDF0579F8 : 0x9F62A9FF);
        d.elements.push_back(key);
        auto number = std::make_shared<picture_element_text>();
        number->text = fmt::format(L"{}", m + 1);
        number->font = 0;
        number->size = 40;
        number->style = 0;
        number->x = x0 + 10;
        number->y = 42.94f;
        number->stretch = 1;
        number->spacing = 1;
        number->angle = 0;
        number->colour = lit ? 0xFFFF3030 : 0xFFFFFF00;
        number->has_placeholders = number->text.find_first_not_of(L" \t\r\n") != std::wstring::npos;
        d.elements.push_back(number);
    }
    return d;
}

}  // namespace rot_nfc_btn
