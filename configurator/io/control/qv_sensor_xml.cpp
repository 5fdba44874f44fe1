// The QV sensor's settings export (XML) and its device-list rows (CSV).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/text/base64.h"

#include "common/text/point_numbers.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/csv_data.h"

namespace {

using S = DALIQV_DeviceSettings;
using tables_t = std::map<uint32_t, std::vector<uint8_t>>;

// The macro data of one key never exceeds what a device table holds; the
// text is kept short enough for the readers of these files.
constexpr size_t max_macro_text = 999;
// Decoding cap for the import. A text of 999 base64 characters holds at most 749 bytes, so what
// the export writes stays under it.
constexpr size_t max_macro_bytes = 1000;
// Bytes 0..15 of a key's table are kept apart from the macro, whose data runs from byte 16 to the
// table's end; export and import must agree on this offset.
constexpr size_t macro_start = 16;
constexpr size_t last_table_byte = 254;

// The tables the infrared keys sit in, as the sensor's I/O keeps them.
constexpr uint32_t ir_key_tables[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12};

// What the export needs to know of the device around the settings node. A value the document lacks
// stays 0, and features 0 means that the motion, light, temperature and infrared parts are left
// out.
struct device_values {
    int type = 0, product = 0, features = 0;
    uint32_t version = 0;
};

// Reads from the element above the settings node, so the node must already sit inside its device
// when the export runs.
device_values values_of(pugi::xml_node device)
{
    device_values v;
    const device_identity id = read_device_identity(device);
    v.type = id.type;
    // Firmware << 8 | build, each of them 0 when the element lacks it (the
    // identity's version is 0 unless both are there).
    int firmware = 0, build = 0;
    if (const pugi::xml_node info = device.first_element_by_path("properties/production-info")) {
        if (!xml_get_child_hex(info, "firmware", firmware)) firmware = 0;
        if (!xml_get_child_hex(info, "build", build)) build = 0;
    }
    // Firmware 0x040D with build 4 gives 0x040D04. Packed this way, versions compare as plain
    // numbers, the firmware first and then the build.
    v.version = static_cast<uint32_t>(firmware & 0xFFFF) << 8 | static_cast<uint32_t>(build & 0xFF);
    const pugi::xml_node properties = device.child("properties");
    if (!xml_get_child_int(properties, "extype", v.product)) v.product = 0;
    if (!xml_get_child_int(properties, "features", v.features)) v.features = 0;
    return v;
}

// Callers check that the table has at least 4 bytes. A zero byte still gets an empty element,
// because the import fills the slots by position and a later destination would otherwise move up.
void append_destinations(pugi::xml_node section, const std::vector<uint8_t>& t)
{
    pugi::xml_node list = section.append_child("destinations");
    for (size_t i = 0; i < 4; ++i)
        list.append_child("destination").text() = t[i] ? dali_address_to_text(t[i]).c_str() : "";
}

// The flags byte says how to read the value: bit 6 makes it a command instead of a dap level, bit
// 7 says that the low four bits hold a fade. Value 254 with flags 0x85 becomes dap 254, fade 5.
// Read back by read_command.
void append_command(pugi::xml_node section, const char* name, uint8_t value, uint8_t flags)
{
    pugi::xml_node e = section.append_child(name);
    xml_append_int_attribute(e, flags & 0x40 ? "command" : "dap", value);
    if (flags & 0x80) xml_append_int_attribute(e, "fade", flags & 0x0F);
}

// Night wins when both bits are set, so at most one of the two attributes is written. Cleared bits
// write nothing, because the import goes by the presence of an attribute and not by its value.
void append_light_mode_flags(pugi::xml_node mode, uint8_t bits)
{
    if (bits & 0x01)
        xml_append_int_attribute(mode, "night", 1);
    else if (bits & 0x02)
        xml_append_int_attribute(mode, "day", 1);
    if (bits & 0x40) xml_append_int_attribute(mode, "led", 1);
}

// Gives null for a table not held, where operator[] would add an empty one. The pointer is good as
// long as that table stays in the map.
const std::vector<uint8_t>* find(const tables_t& tables, uint32_t number)
{
    const auto it = tables.find(number);
    return it == tables.end() ? nullptr : &it->second;
}

// Tables 11 and 12 as a sensor without infrared receiver uses them; with a receiver the same
// numbers hold keys, so export_xml calls this for the other sensors alone. Short tables give just
// the elements their bytes reach.
void export_customisation(pugi::xml_node node, const tables_t& tables)
{
    if (const auto* t11 = find(tables, 11)) {
        if (t11->size() >= 3) xml_append_int_child(node, "customized-on-command-mode", (*t11)[2]);
        if (t11->size() >= 4) xml_append_int_child(node, "customized-scenes-flags", (*t11)[3]);
    }
    const auto* t12 = find(tables, 12);
    if (!t12) return;
    pugi::xml_node scenes = node.append_child("customized-scenes");
    // Table 12 is read as up to 16 records of 5 bytes: a kind, then up to 4 bytes whose meaning
    // depends on it. A partial record at the end is not read; 12 bytes give two scenes.
    for (size_t s = 0; s < 16 && (s + 1) * 5 <= t12->size(); ++s) {
        const uint8_t* r = t12->data() + s * 5;
        // Kind 0 is an unused record. The index attribute written below keeps the place of the
        // others despite the gap.
        if (r[0] == 0) continue;
        pugi::xml_node scene = xml_append_int_child(scenes, "scene", r[0]);
        xml_append_int_attribute(scene, "index", static_cast<int>(s));
        switch (r[0]) {
        case 5:
            xml_append_int_attribute(scene, "dap", r[1]);
            xml_append_int_attribute(scene, "flags", r[2]);
            break;
        case 6:
            // The byte holds the DALI command "go to scene", which starts at 16: byte 19 is shown
            // as scene 3, and the import adds the 16 again.
            xml_append_int_attribute(scene, "goto-scene", r[1] - 16);
            xml_append_int_attribute(scene, "flags", r[2]);
            break;
        case 7:
            // The setpoint is held in steps of 8: byte 60 is shown as 480. The import divides by 8
            // and drops the rest, so 485 also gives 60.
            xml_append_int_attribute(scene, "lc-setpoint", r[1] * 8);
            break;
        case 8:
            for (int d = 0; d < 4; ++d)
                if (r[1 + d])
                    xml_append_string_attribute(scene, fmt::format("destination-{}", d).c_str(),
                                                dali_address_to_text(r[1 + d]).c_str());
            break;
        default:
            break;
        }
    }
}

// Table 8 in its corridor layout: three command values in bytes 4..6 with their flags in 7..9,
// unlike the motion layout, which has two commands. Each size test guards the bytes read after it,
// so a short table gives a shorter section.
void export_corridor(pugi::xml_node node, const std::vector<uint8_t>& t, const tables_t& tables, bool ir_receiver)
{
    pugi::xml_node c = node.append_child("corridor-control");
    if (t.size() >= 4) append_destinations(c, t);
    if (t.size() < 10) return;
    append_command(c, "on-command", t[4], t[7]);
    append_command(c, "mid-command", t[5], t[8]);
    append_command(c, "off-command", t[6], t[9]);
    if (t.size() >= 12) {
        // A time of 0 is no time the device runs: the export shows its shortest.
        xml_append_int_child(c, "max-time", t[10] ? t[10] * 15 : 5);
        // Times count in steps of 15: byte 4 is shown as 60. The 5 shown for a zero byte comes
        // back as 0, since the import's 5 / 15 is cut to 0.
        xml_append_int_child(c, "mid-time", t[11] ? t[11] * 15 : 5);
    }
    if (t.size() >= 15) {
        pugi::xml_node mode = c.append_child("light-mode");
        append_light_mode_flags(mode, t[12]);
        if (t[12] & 0x08) xml_append_int_attribute(mode, "retrigger-light-dependancy", 1);
        if (t[12] & 0x10) xml_append_int_attribute(mode, "pwr-on-send", 1);
        if (t[12] & 0x20) xml_append_int_attribute(mode, "start-corr-func", 1);
        // The threshold is held in steps of 4: byte 50 is shown as 200, and the import shifts it
        // back by two bits.
        xml_append_int_child(mode, "threshold", t[13] * 4);
        xml_append_int_child(mode, "hysteresis", t[14]);
        // Byte 15 is optional. The import lengthens its 15-byte table to 16 only when this element
        // is there, so a table without the byte keeps its length.
        if (t.size() >= 16) xml_append_int_child(mode, "daylight-threshold", t[15]);
    }
    const auto* t11 = find(tables, 11);
    // With an infrared receiver table 11 belongs to a key, and its first two bytes would be a
    // destination pair instead of a power-on value and its flags.
    if (!ir_receiver && t11 && t11->size() >= 2) {
        pugi::xml_node e = c.append_child("power-on-command");
        xml_append_int_attribute(e, (*t11)[1] & 0x40 ? "command" : "dap", (*t11)[0]);
    }
}

// Table 8 in its motion layout: X and Y values in bytes 4 and 5, their flags in 6 and 7, the light
// mode from byte 10.
void export_motion(pugi::xml_node node, const std::vector<uint8_t>& t)
{
    pugi::xml_node m = node.append_child("motion-sensor");
    if (t.size() >= 4) append_destinations(m, t);
    if (t.size() >= 11) {
        append_command(m, "x-command", t[4], t[6]);
        append_command(m, "y-command", t[5], t[7]);
        // Steps of 15 as in the corridor section, but a zero byte is shown as 10 here; 10 / 15 is
        // again cut to 0 on import.
        xml_append_int_child(m, "y-cmd-delay", t[9] ? t[9] * 15 : 10);
    }
    if (t.size() >= 14) {
        pugi::xml_node mode = m.append_child("light-mode");
        append_light_mode_flags(mode, t[10]);
        xml_append_int_child(mode, "threshold", t[12] * 4);
        xml_append_int_child(mode, "hysteresis", t[13]);
    }
}

// fmt writes a decimal point whatever the locale, which is the form parse_decimal reads.
std::string one_decimal(double v) { return fmt::format("{:.1f}", v); }

// Writes one key from its table; read_ir_key is the counterpart, and the byte positions of the two
// must stay in step. A table under 12 bytes gives at most its destinations, because byte 11 is
// read below.
void export_ir_key(pugi::xml_node list, uint32_t number, const std::vector<uint8_t>& t)
{
    pugi::xml_node k = list.append_child("irda-control");
    xml_append_uint_attribute(k, "index", number);
    if (t.size() >= 4) append_destinations(k, t);
    if (t.size() < 12) return;
    bool macro = false;
    pugi::xml_node x = k.append_child("x-command");
    // Bit 5 marks a macro and is tested before bit 6: the import stores macros with flags 0x60,
    // which would otherwise pass for a command.
    if (t[6] & 0x20) {
        xml_append_int_attribute(x, "macro", t[4]);
        macro = true;
    } else {
        xml_append_int_attribute(x, t[6] & 0x40 ? "command" : "dap", t[4]);
        if (t[6] & 0x80) xml_append_int_attribute(x, "fade", t[6] & 0x0F);
    }
    pugi::xml_node y = k.append_child("y-command");
    if (t[7] & 0x20) {
        xml_append_int_attribute(y, "macro", t[5]);
        xml_append_int_attribute(y, "macro-offset", t[11]);
        macro = true;
    } else {
        xml_append_int_attribute(y, t[7] & 0x40 ? "command" : "dap", t[5]);
        if (t[7] & 0x80) xml_append_int_attribute(y, "fade", t[7] & 0x0F);
    }
    pugi::xml_node function = xml_append_int_child(k, "button-function", t[8]);
    xml_append_int_attribute(function, "data", t[9]);
    pugi::xml_node up = k.append_child("power-up");
    // Byte 10 packs the power-up action: bits 0..2 the delay, bit 3 a scene whose number is in the
    // high four bits, and without bit 3, bit 4 for off. 0x5A gives delay 2 and "scene5", and the
    // import builds 0x5A from them again.
    xml_append_int_attribute(up, "delay", t[10] & 7);
    const std::string command =
        t[10] & 0x08 ? fmt::format("scene{}", t[10] >> 4) : (t[10] & 0x10 ? std::string("off") : std::string("none"));
    xml_append_string_attribute(up, "command", command.c_str());
    // The bytes past 16 are written only when the X or Y command uses a macro. A text over the
    // limit is left out whole, as a cut one would decode to just part of the macro.
    if (macro && t.size() > macro_start) {
        const std::vector<uint8_t> data(t.begin() + macro_start, t.end());
        const std::string text = base64_encode(data);
        if (text.size() <= max_macro_text) xml_append_text_child(k, "macro-data", text.c_str());
    }
}

// --- import ---------------------------------------------------------------

// A text that is not wholly a number counts as absent.
bool attr_int(pugi::xml_node e, const char* name, int& out) { return e && xml_get_int_attribute(e, name, out); }
// The pointer check refuses trailing characters, and from_chars refuses leading blanks and a plus
// sign. For "12x" the result is false though out already holds 12, so callers must use out only
// after true.
bool text_int(pugi::xml_node e, int& out)
{
    if (!e) return false;
    const std::string text = e.text().get();
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out, 10);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}
bool child_int(pugi::xml_node e, const char* name, int& out) { return text_int(e.child(name), out); }

// An empty text, which is also what a missing element gives, leaves the table byte as it was.
bool parse_decimal(const std::string& text, double& out)
{
    if (text.empty()) return false;
    // Written with a point: read with a point, whatever the C library's locale.
    return read_point_number(text, out);
}

// Keeps the low eight bits, so values outside 0..255 wrap: 300 becomes 44 and -1 becomes 255. Use
// nearest_step where the last step is wanted instead.
uint8_t byte_of(int v) { return static_cast<uint8_t>(v & 0xFF); }

// Rounds to the nearest whole step and holds the result in 0..255. The range tests come first
// because a NaN or a huge value has no usable result from lround and the cast.
uint8_t nearest_step(double steps)
{
    if (!(steps > 0)) return 0;  // NaN too
    if (steps >= 255) return 255;
    return static_cast<uint8_t>(std::lround(steps));
}

// The table must have at least 4 bytes. Destinations past the fourth are ignored, and slots
// without an element keep the 0 they were made with.
void read_destinations(pugi::xml_node section, std::vector<uint8_t>& t)
{
    size_t i = 0;
    for (pugi::xml_node d = section.child("destinations").child("destination"); d && i < 4;
         d = d.next_sibling("destination"), ++i)
        t[i] = dali_address_from_text(d.text().get());
}

// Flags are only added with |=, so the caller must pass a zeroed byte. When an element has both
// attributes, dap wins and bit 6 stays clear.
void read_command(pugi::xml_node e, uint8_t& value, uint8_t& flags)
{
    if (!e) return;
    int v = 0;
    if (attr_int(e, "dap", v)) {
        value = byte_of(v);
    } else if (attr_int(e, "command", v)) {
        value = byte_of(v);
        flags |= 0x40;
    }
    if (attr_int(e, "fade", v)) flags |= static_cast<uint8_t>(0x80 | (v & 0x0F));
}

// A sensor table of `size` bytes with what every sensor section starts with:
// the four destinations and the X and Y commands.
std::vector<uint8_t> sensor_table_head(pugi::xml_node section, size_t size)
{
    std::vector<uint8_t> t(size, 0);
    read_destinations(section, t);
    read_command(section.child("x-command"), t[4], t[6]);
    read_command(section.child("y-command"), t[5], t[7]);
    return t;
}

// Presence alone counts: night="0" sets the bit as well. As in the export, night goes before day.
uint8_t read_light_mode_flags(pugi::xml_node mode)
{
    uint8_t bits = 0;
    if (mode.attribute("night"))
        bits = 1;
    else if (mode.attribute("day"))
        bits = 2;
    if (mode.attribute("led")) bits |= 0x40;
    return bits;
}

// Gets or makes a table of at least `size` bytes and never shortens it. Table 11 is filled from
// several elements, and this lets each add its bytes without losing those set before: asking for 2
// bytes leaves a 4-byte table whole.
std::vector<uint8_t>& grown(tables_t& tables, uint32_t number, size_t size)
{
    std::vector<uint8_t>& t = tables[number];
    if (t.size() < size) t.resize(size, 0);
    return t;
}

// Macro data whose characters do not make whole bytes was cut off or
// damaged: the import is refused rather than the key given half a macro.
struct bad_macro_data {};

void read_macro_data(pugi::xml_node e, std::vector<uint8_t>& t)
{
    if (!e) return;
    const std::string text = e.text().get();
    size_t symbols = 0;
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
            ++symbols;
    // Four symbols make 3 bytes, and a rest of 2 or 3 symbols makes 1 or 2 more. A rest of 1
    // carries six bits, too few for a byte. Padding and line breaks are not counted. The throw
    // ends in import_xml, which refuses the whole document.
    if (symbols % 4 == 1) throw bad_macro_data{};
    const auto bytes = base64_decode(text, max_macro_bytes);
    // A text the decoder does not accept is no reason to refuse the document: the key is kept
    // without its macro data.
    if (!bytes) return;
    // The table takes the macro's whole length; a sensor table holds bytes
    // up to 254 only, so the macro's bytes past it stay 0 (a write sends
    // cells 0..254 alone).
    t.resize(std::max(t.size(), macro_start + bytes->size()), 0);
    // Copies at most 239 bytes, into cells 16..254.
    for (size_t i = 0; i < bytes->size() && macro_start + i <= last_table_byte; ++i) t[macro_start + i] = (*bytes)[i];
}

// A key may name any table 0..14: files of other numberings keep keys in
// 13 and 14 too, and those tables are kept with the settings (no write
// sends them). The motion and light tables 8 and 9 are no key's: a key
// there would overwrite them.
bool is_key_table(int number) { return number >= 0 && number <= 14 && number != 8 && number != 9; }

// Builds the key in a local table and stores it at the end. A key without a numeric index, or with
// one that is_key_table refuses, leaves the tables untouched.
void read_ir_key(pugi::xml_node k, tables_t& tables)
{
    int index = -1;
    if (!attr_int(k, "index", index) || !is_key_table(index)) return;
    // The key's table takes the number whole: a section or key read before
    // for the same number is replaced, never mixed with it.
    std::vector<uint8_t> t(14, 0);
    read_destinations(k, t);
    int v = 0;
    if (pugi::xml_node x = k.child("x-command")) {
        if (attr_int(x, "macro", v)) {
            t[4] = byte_of(v);
            // Both the macro bit and the command bit are set, as the key tables mark a macro; the
            // export needs just the 0x20.
            t[6] = 0x60;
        } else {
            read_command(x, t[4], t[6]);
        }
    }
    if (pugi::xml_node y = k.child("y-command")) {
        if (attr_int(y, "macro", v)) {
            // The macro number must be stored before the next line, which reuses v for the offset.
            t[5] = byte_of(v);
            if (attr_int(y, "macro-offset", v)) t[11] = byte_of(v);
            t[7] = 0x60;
        } else {
            read_command(y, t[5], t[7]);
        }
    }
    if (pugi::xml_node f = k.child("button-function")) {
        if (text_int(f, v)) t[8] = byte_of(v);
        if (attr_int(f, "data", v)) t[9] = byte_of(v);
    }
    if (pugi::xml_node up = k.child("power-up")) {
        uint8_t b = attr_int(up, "delay", v) ? static_cast<uint8_t>(v & 7) : 0;
        const std::string command = up.attribute("command").value();
        int scene = 0;
        if (command == "off") {
            b |= 0x10;
        } else if (command.rfind("scene", 0) == 0) {
            const char* first = command.c_str() + 5;
            const char* end = command.c_str() + command.size();
            const auto r = std::from_chars(first, end, scene, 10);
            // "scene5" gives 0x58, to which the delay bits are already added in b. The number is
            // cut to four bits. "scene" without a clean number, like an unknown command, sets
            // nothing but the delay.
            if (first != end && r.ec == std::errc() && r.ptr == end) b |= static_cast<uint8_t>(8 | (scene & 0x0F) << 4);
        }
        t[10] = b;
    }
    read_macro_data(k.child("macro-data"), t);
    tables[static_cast<uint32_t>(index)] = std::move(t);
}

}  // namespace

void DALIQV_DeviceSettings::export_xml(pugi::xml_node node) const
{
    // The base class writes first, because the groups and scenes children are then removed: this
    // class's document does not carry them.
    BaseDeviceSettings::export_xml(node);
    const device_values device = values_of(node.parent());
    node.remove_child("groups");
    node.remove_child("scenes");

    // The mode byte is split in two: 0x32 is shown as sensor-mode 2 and operation-mode 3. The
    // event address goes with sensor mode 2 only, and the import reads it under the same
    // condition.
    pugi::xml_node mode = xml_append_int_child(node, "sensor-mode", mode_byte & 0x0F);
    if ((mode_byte & 0x0F) == 2) xml_append_string_attribute(mode, "event_address", dali_address_to_text(event_address).c_str());
    if (mode_byte > 15) xml_append_int_child(node, "operation-mode", mode_byte >> 4);
    if (short_address_given != 0) xml_append_text_child(node, "short-address", dali_address_to_text(short_address).c_str());

    // The feature bits decide which sections are written; a table held for a sensor the device
    // lacks is left out without notice.
    const bool motion = device.features & 1, light = device.features & 2, ir = device.features & 4,
               temperature = device.features & 8;
    if (temperature) xml_append_int_child(node, "temp_correction", temperature_correction);
    if (ir) {
        pugi::xml_node e = xml_append_int_child(node, "ir_mode", ir_mode);
        // Hexadecimal without a prefix, as the import wants it: its from_chars call would stop at
        // the x of "0x" and the status would count as absent.
        xml_append_string_attribute(e, "btn_status", fmt::format("{:X}", button_status).c_str());
    } else {
        export_customisation(node, tables);
    }
    if (const auto* t8 = find(tables, 8); motion && t8) {
        // Table 8 has two layouts and does not say which one it is in, so the device decides. With
        // type 5, version 0x040D04 takes the corridor layout, while 0x040D03 does so only for
        // product 1011. The import needs no such test, as the element name tells the layout.
        if (device.type == 5 && (device.product == 1011 || device.version > 0x040D03))
            export_corridor(node, *t8, tables, ir);
        else
            export_motion(node, *t8);
    }
    if (const auto* t9 = find(tables, 9); light && t9) {
        const auto& t = *t9;
        pugi::xml_node l = node.append_child("light-sensor");
        if (t.size() >= 4) append_destinations(l, t);
        if (t.size() >= 8) {
            append_command(l, "x-command", t[4], t[6]);
            append_command(l, "y-command", t[5], t[7]);
        }
        // Byte 10 bit 0 inverts the switching and byte 8 is the threshold in steps of 4. The
        // filter in byte 12 is left out for tables too short to hold it.
        if (t.size() > 10) {
            pugi::xml_node p = l.append_child("switching-param");
            if (t[10] & 1) xml_append_string_attribute(p, "invert", "yes");
            xml_append_int_child(p, "threshold", t[8] * 4);
            xml_append_int_child(p, "hysteresis", t[9]);
            if (t.size() > 12) xml_append_int_child(p, "filter", t[12]);
        }
        if (t.size() >= 8) {
            // These two bytes live outside the tables and may never have been read; their validity
            // bits keep an unread 0 from being exported as a value.
            if (validity.test(auto_control_bit)) xml_append_int_child(l, "auto-control", auto_control);
            if (validity.test(reference_level_bit)) xml_append_int_child(l, "ref-light-level", reference_light_level);
        }
    }
    // On a sensor with an infrared receiver table 10 holds key 8, as tables 11
    // and 12 hold keys 9 and 10: it is written with the keys alone.
    const bool own_temperature =
        !ir && device.product != 1011 && device.product != 1013 && device.product != 1014;
    if (const auto* t10 = find(tables, 10); temperature && own_temperature && t10) {
        const auto& t = *t10;
        pugi::xml_node s = node.append_child("temp-sensor");
        if (t.size() >= 4) append_destinations(s, t);
        if (t.size() >= 8) {
            append_command(s, "x-command", t[4], t[6]);
            append_command(s, "y-command", t[5], t[7]);
        }
        if (t.size() >= 11) {
            pugi::xml_node p = s.append_child("switching-param");
            if (t[10] & 1) xml_append_string_attribute(p, "invert", "yes");
            // Half degrees from -40: byte 120 gives (120 - 80) * 0.5 = 20.0. The hysteresis is in
            // tenths, byte 7 giving 0.7.
            xml_append_text_child(p, "threshold", one_decimal((t[8] - 80) * 0.5).c_str());
            xml_append_text_child(p, "hysteresis", one_decimal(t[9] / 10.0).c_str());
        }
    }
    if (ir) {
        pugi::xml_node list = node.append_child("irda-controls");
        for (uint32_t number : ir_key_tables)
            if (const auto* t = find(tables, number)) export_ir_key(list, number, *t);
    }
}

bool DALIQV_DeviceSettings::import_xml(pugi::xml_node node)
{
    try {
        // All reading goes into this copy and the local values below, so a refusal on the way
        // leaves the object as it was.
        S staged(*this);
        if (!staged.BaseDeviceSettings::import_xml(node)) return false;
        tables_t t;
        int v = 0;
        // These start at 0 and not at the present settings: an element missing from the document
        // resets its value. Auto control and reference level differ, as they keep the copied value
        // when their elements are missing.
        uint8_t mode = 0, event = 0, address = 0, correction = 0, ir = 0;
        uint32_t given = 0, buttons = 0;
        if (pugi::xml_node e = node.child("sensor-mode")) {
            if (text_int(e, v)) mode = byte_of(v);
            // Must come before operation-mode is merged in: with the high bits set, the byte would
            // no longer equal 2.
            if (mode == 2) event = dali_address_from_text(e.attribute("event_address").value());
        }
        if (child_int(node, "operation-mode", v)) mode = static_cast<uint8_t>(mode | v << 4);
        if (pugi::xml_node e = node.child("short-address")) {
            // The element's presence is what switches the short address on; the export writes it
            // only when the address is given.
            given = 1;
            address = dali_address_from_text(e.text().get());
        }
        if (child_int(node, "temp_correction", v)) correction = byte_of(v);
        if (pugi::xml_node e = node.child("ir_mode")) {
            if (text_int(e, v)) ir = byte_of(v);
            const std::string hex = e.attribute("btn_status").value();
            uint32_t status = 0;
            const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), status, 16);
            if (!hex.empty() && r.ec == std::errc() && r.ptr == hex.data() + hex.size()) buttons = status;
        }
        // Four bytes are asked for here, so that bytes 0 and 1 stay free for the power-on command
        // read with the corridor section.
        if (child_int(node, "customized-on-command-mode", v)) grown(t, 11, 4)[2] = byte_of(v);
        if (child_int(node, "customized-scenes-flags", v)) grown(t, 11, 4)[3] = byte_of(v);
        if (pugi::xml_node scenes = node.child("customized-scenes")) {
            std::vector<uint8_t> r(80, 0);
            for (pugi::xml_node scene = scenes.child("scene"); scene; scene = scene.next_sibling("scene")) {
                int index = 0;
                if (!attr_int(scene, "index", index)) continue;
                // An index out of range is moved to the nearest record, 20 to the last one, so the
                // write stays inside the 80 bytes. A scene without an index is skipped above.
                uint8_t* b = r.data() + std::clamp(index, 0, 15) * 5;
                b[0] = text_int(scene, v) ? byte_of(v) : 0;
                switch (b[0]) {
                case 5:
                    if (attr_int(scene, "dap", v)) b[1] = byte_of(v);
                    if (attr_int(scene, "flags", v)) b[2] = byte_of(v);
                    break;
                case 6:
                    if (attr_int(scene, "goto-scene", v)) b[1] = byte_of(v + 16);
                    if (attr_int(scene, "flags", v)) b[2] = byte_of(v);
                    break;
                case 7:
                    if (attr_int(scene, "lc-setpoint", v)) b[1] = byte_of(v / 8);
                    break;
                case 8:
                    for (int d = 0; d < 4; ++d)
                        b[1 + d] = dali_address_from_text(scene.attribute(fmt::format("destination-{}", d).c_str()).value());
                    break;
                default:
                    break;
                }
            }
            t[12] = std::move(r);
        }
        if (pugi::xml_node c = node.child("corridor-control")) {
            std::vector<uint8_t> b(15, 0);
            read_destinations(c, b);
            read_command(c.child("on-command"), b[4], b[7]);
            read_command(c.child("mid-command"), b[5], b[8]);
            read_command(c.child("off-command"), b[6], b[9]);
            // The division drops the rest: 60 gives 4, and 70 gives 4 as well.
            if (child_int(c, "max-time", v)) b[10] = byte_of(v / 15);
            if (child_int(c, "mid-time", v)) b[11] = byte_of(v / 15);
            if (pugi::xml_node m = c.child("light-mode")) {
                uint8_t bits = read_light_mode_flags(m);
                if (m.attribute("retrigger-light-dependancy")) bits |= 0x08;
                if (m.attribute("pwr-on-send")) bits |= 0x10;
                if (m.attribute("start-corr-func")) bits |= 0x20;
                b[12] = bits;
                if (child_int(m, "threshold", v)) b[13] = byte_of(v >> 2);
                if (child_int(m, "hysteresis", v)) b[14] = byte_of(v);
                if (child_int(m, "daylight-threshold", v)) {
                    b.resize(16, 0);
                    b[15] = byte_of(v);
                }
            }
            if (pugi::xml_node p = c.child("power-on-command")) {
                // The table may already hold the customisation bytes 2 and 3 from above; only
                // bytes 0 and 1 are set here.
                std::vector<uint8_t>& t11 = grown(t, 11, 2);
                if (attr_int(p, "dap", v)) {
                    t11[0] = byte_of(v);
                    t11[1] = 0;
                } else if (attr_int(p, "command", v)) {
                    t11[0] = byte_of(v);
                    t11[1] = 0x40;
                }
            }
            t[8] = std::move(b);
        }
        // Motion and corridor sections share table 8. The export writes one of them; if a document
        // has both, this one is read later and takes the table.
        if (pugi::xml_node m = node.child("motion-sensor")) {
            std::vector<uint8_t> b = sensor_table_head(m, 15);
            if (child_int(m, "y-cmd-delay", v)) b[9] = byte_of(v / 15);
            if (pugi::xml_node lm = m.child("light-mode")) {
                b[10] = read_light_mode_flags(lm);
                if (child_int(lm, "threshold", v)) b[12] = byte_of(v >> 2);
                if (child_int(lm, "hysteresis", v)) b[13] = byte_of(v);
            }
            t[8] = std::move(b);
        }
        if (pugi::xml_node l = node.child("light-sensor")) {
            std::vector<uint8_t> b = sensor_table_head(l, 15);
            if (pugi::xml_node p = l.child("switching-param")) {
                b[10] = p.attribute("invert") ? 1 : 0;
                if (child_int(p, "threshold", v)) b[8] = byte_of(v >> 2);
                if (child_int(p, "hysteresis", v)) b[9] = byte_of(v);
                if (child_int(p, "filter", v)) b[12] = byte_of(v);
            }
            if (child_int(l, "auto-control", v)) {
                // Set straight on the copy together with the validity bit, without which the value
                // would not be exported again.
                staged.auto_control = byte_of(v);
                staged.validity.set(auto_control_bit);
            }
            if (child_int(l, "ref-light-level", v)) {
                staged.reference_light_level = byte_of(v);
                staged.validity.set(reference_level_bit);
            }
            t[9] = std::move(b);
        }
        if (pugi::xml_node s = node.child("temp-sensor")) {
            std::vector<uint8_t> b = sensor_table_head(s, 14);
            if (pugi::xml_node p = s.child("switching-param")) {
                b[10] = p.attribute("invert") ? 1 : 0;
                double d = 0;
                // Degrees and kelvin go to the nearest device step (a cut
                // would take 20.3 degrees, 120.6 steps, to 120, and 0.7 K to
                // 6 tenths); a value past the byte's steps takes the last one
                // instead of wrapping round to a far-off temperature.
                if (parse_decimal(p.child("threshold").text().get(), d)) b[8] = nearest_step((d + 40) * 2);
                if (parse_decimal(p.child("hysteresis").text().get(), d)) b[9] = nearest_step(d * 10);
            }
            t[10] = std::move(b);
        }
        // The keys come after the sections, as tables 10, 11 and 12 can be named by both and the
        // key is to have the last word.
        for (pugi::xml_node k = node.child("irda-controls").child("irda-control"); k; k = k.next_sibling("irda-control"))
            read_ir_key(k, t);

        staged.mode_byte = mode;
        staged.event_address = event;
        staged.short_address = address;
        staged.short_address_given = given;
        staged.temperature_correction = correction;
        staged.button_status = buttons;
        staged.ir_mode = ir;
        // The new map replaces the old one whole; tables the document does not name are gone, not
        // merged.
        staged.tables = std::move(t);
        *this = std::move(staged);
        return true;
    } catch (...) {
        // Takes bad_macro_data as well as errors from the library, such as a failed allocation, so
        // callers see false and no exception.
        return false;
    }
}

// Returns false without touching out when the index is past the last table. On success the caller
// owns the record.
bool DALIQV_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& index) const
{
    if (index >= tables.size()) return false;
    auto it = tables.begin();
    std::advance(it, index);
    auto record = std::make_unique<DALIControlsData>();
    record->dali2 = 0;
    record->instance_type = 0;
    record->instance_number = static_cast<uint8_t>(it->first);
    // Shorter tables copy what they have, and counts[0] tells how many of the values are real: 14
    // for a 14-byte table, 16 for a key with a long macro.
    const size_t n = std::min<size_t>(16, it->second.size());
    std::copy_n(it->second.begin(), n, record->function_values.begin());
    record->counts[0] = static_cast<int32_t>(n);
    for (int32_t field : {DALIControlsData::dali2_field, DALIControlsData::instance_type_field,
                          DALIControlsData::instance_number_field, DALIControlsData::function_values_field,
                          DALIControlsData::function_count_field})
        record->set_field_valid(field);
    // The unique_ptr holds the record until it is complete, so an exception before this point does
    // not leak it.
    out = record.release();
    return true;
}
