/*
 * Moves a BT40 panel's settings between the object, a binary archive and XML, and looks after the
 * picture files that belong to its layouts. Both formats let the base class handle its part first,
 * then add the panel's own fields, the layout records and the proximity record, which sits in the
 * same array. Pictures are not part of the archive record: export looks them up by layout number
 * and serial number, while import collects them as temporary files and puts them in place once the
 * new records are stored. The functions at the end make the class known to the factories and
 * converters.
 */
#include "configurator/pages/bt40_touch/bt40_settings.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <pugixml.hpp>

#include "common/files/file_write.h"
#include "common/text/base64.h"
#include "configurator/pages/bt40_touch/bt40_layout_xml.h"
#include "platform/system/folders.h"

#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "configurator/settings/touch_device_settings.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(DALITouchBT40DeviceSettings, "DALITouchBT40DeviceSettings", platform::VERSIONABLE_SCHEMA | 2)

void layout_record::Serialize(platform::CArchive& ar)
{
    // The order of writes is the file format: version, image bytes, then the loaded flag. The
    // reading branch below must follow it step for step.
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.Write(image.data(), image.size());
        ar.write_u8(loaded ? 1 : 0);
        return;
    }
    const uint32_t version = settings_record::read_unsigned_version(ar, record_version);
    // The image goes into a local array and is assigned after the last read, so a read that throws
    // leaves this record unchanged.
    std::array<uint8_t, image_size> bytes{};
    ar.Read(bytes.data(), bytes.size());
    // Version 1 records end with the image; for them loaded keeps the value it already had.
    if (version >= 2) loaded = ar.read_u8() != 0;
    image = bytes;
}

DALITouchBT40DeviceSettings::~DALITouchBT40DeviceSettings() = default;

void DALITouchBT40DeviceSettings::Serialize(platform::CArchive& ar)
{
    // The base part is read before the copy below is made, so the copy carries the new base values
    // and the final assignment does not undo them.
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(reserved_word);
        ar.write_u32(layout_slot_mask);
        ar.write_u8(layout_slot_count);
        ar.write_u8(startup_layout);
        ar.write_u16(pin_code);
        ar.write_u8(bt_version);
        ar.write_u8(feature_flags);
        ar.write_u8(power_up);
        ar.write_u8(power_up_destination);
        // Every record is written, whatever the slot mask says, which keeps the number of records
        // in the archive fixed.
        for (layout_record& r : layouts) r.Serialize(ar);
        ar.write_u8(active_layout);
        return;
    }
    const uint32_t version = settings_record::read_unsigned_version(ar, record_version);
    // Read into a copy: a record that breaks off leaves the object as it was.
    DALITouchBT40DeviceSettings next(*this);
    next.reserved_word = ar.read_u32();
    next.layout_slot_mask = ar.read_u32();
    next.layout_slot_count = ar.read_u8();
    next.startup_layout = ar.read_u8();
    next.pin_code = ar.read_u16();
    next.bt_version = ar.read_u8();
    next.feature_flags = ar.read_u8();
    next.power_up = ar.read_u8();
    next.power_up_destination = ar.read_u8();
    for (layout_record& r : next.layouts) r.Serialize(ar);
    // Version 1 has no active layout at its end, so the field keeps its earlier value.
    if (version >= 2) next.active_layout = ar.read_u8();
    *this = next;
}

std::unique_ptr<BaseDeviceSettings> DALITouchBT40DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALITouchBT40DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

layout_record& DALITouchBT40DeviceSettings::layout_record_at(size_t slot)
{
    // The range takes in the proximity record as well as the layout slots.
    if (slot >= record_count) throw std::runtime_error("invalid layout index");
    return layouts[slot];
}

const layout_record& DALITouchBT40DeviceSettings::layout_record_at(size_t slot) const
{
    // Shares the range check with the other overload; the cast is only for the call, and nothing
    // is written through it.
    return const_cast<DALITouchBT40DeviceSettings*>(this)->layout_record_at(slot);
}

// The position counts from the start of the whole image, header included, so callers add the
// header and the button's offset themselves. A position past the end throws instead of reading a
// neighbouring record.
uint8_t& layout_byte_at(layout_record& record, size_t position)
{
    if (position >= layout_record::image_size) throw std::runtime_error("invalid layout channel index");
    return record.image[position];
}

uint8_t layout_byte_at(const layout_record& record, size_t position)
{
    return layout_byte_at(const_cast<layout_record&>(record), position);
}

namespace {

namespace fs = std::filesystem;

// Accepts a text only if all of it is one number: "12" and "-3" pass, while "", "+5", " 7", "12a"
// and a value too large for long long give nothing.
std::optional<long long> decimal(std::string_view text)
{
    long long v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The comparison is exact and in lower case, so "TRUE" or "on" is false, and so is a missing
// attribute, which pugixml returns as an empty text.
bool parse_xml_bool(std::string_view t) { return t == "yes" || t == "enable" || t == "true" || t == "1"; }

// Pictures are read up to the size an import decodes (sizes from outside
// files are bounded, see max_picture_bytes): a larger one would be exported
// into a file that no import takes back, so it is left out.
std::optional<std::vector<uint8_t>> read_file(const fs::path& path)
{
    try {
        return read_whole_file(path, bt40_layout_xml::max_picture_bytes);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// Puts the bytes in place of the target, keeping the picture it replaces as
// "<target> backup". The old picture is first held under a hidden name in
// the same folder (a second link, or a copy where links are not had), the
// new one is written atomically, and only then does the held one become the
// backup: a failed write leaves target and backup as they were. A target
// that already holds these bytes is left alone and pushes no backup.
bool replace_file(const fs::path& target, const std::vector<uint8_t>& bytes)
{
    // An empty target is how layout_picture_path reports that the folder cannot be used.
    if (target.empty()) return false;
    std::error_code ec;
    const bool had_target = fs::is_regular_file(target, ec);
    // A target that cannot be read compares unequal to the bytes, so it goes on to be replaced.
    if (had_target && read_file(target) == bytes) return true;
    const fs::path backup = target.string() + " backup";
    const fs::path held = target.parent_path() / ("." + target.filename().string() + ".held");
    bool holding = false;
    if (had_target) {
        // A held file left by an interrupted run would make the link fail, so it is removed first.
        fs::remove(held, ec);
        // A hard link shares its content with the target. It keeps the old picture only because
        // the write below puts a new file under the name; writing into the existing file would
        // change the held one too.
        fs::create_hard_link(target, held, ec);
        if (ec) fs::copy_file(target, held, fs::copy_options::overwrite_existing, ec);
        // If neither link nor copy worked, the new picture is still written, just without a
        // backup.
        holding = !ec;
    }
    try {
        write_file_atomically(target, bytes);
    } catch (const std::system_error&) {
        if (holding) fs::remove(held, ec);
        return false;
    }
    if (holding) {
        // The rename also replaces an earlier backup, so one generation is kept.
        fs::rename(held, backup, ec);
        if (ec) fs::remove(held, ec);
    }
    return true;
}

void set_text(pugi::xml_node node, const char* name, unsigned value)
{
    node.append_child(name).text().set(value);
}

// Where macro bytes begin in the proximity record. Byte 0 of the record holds the used length
// counted from the start, so five macro bytes make it 25.
constexpr size_t proximity_macro_start = 20;

}  // namespace

namespace {

fs::path layout_picture_folder() { return platform::app_data_folder() / "DALI Presdan" / "BT40 Layouts"; }

}  // namespace

bool ensure_layout_picture_folder() { return platform::ensure_private_folder(layout_picture_folder()); }

fs::path make_temp_file_name(std::string_view prefix)
{
    // The file is made together with its name, so nobody can put a file or
    // a link there first.
    fs::path file = platform::make_private_temp_file(platform::temp_folder(), prefix);
    if (file.empty()) throw std::runtime_error("temp file error");
    return file;
}

// The lookup goes through ensure_layout_picture_folder: a picture is read or
// written only in a folder that is the user's own (no link, no other owner),
// and making the empty folder on the way costs nothing.
fs::path layout_picture_path(int number, int64_t identity, bool imported)
{
    if (!ensure_layout_picture_folder()) return {};
    const fs::path folder = layout_picture_folder();
    // For layout 3 the names are "layout_3_imported.png", "layout_3.png" when the identity is -1,
    // and "layout_3_1234.png" for identity 1234. The imported name ignores the identity.
    const std::string n = std::to_string(number);
    if (imported) return folder / ("layout_" + n + "_imported.png");
    if (identity == -1) return folder / ("layout_" + n + ".png");
    return folder / ("layout_" + n + "_" + std::to_string(identity) + ".png");
}

pugi::xml_node layout_record::write_xml(pugi::xml_node parent, bool with_picture, int64_t identity) const
{
    if (!with_picture) return write_xml(parent);
    // Byte 1 of the image is the layout number that names the file, not the slot the record lies
    // in.
    fs::path picture = layout_picture_path(image[1], identity, false);
    std::error_code error;
    // A panel with a serial number but no picture of its own falls back to the one saved without a
    // serial.
    if ((picture.empty() || !fs::exists(picture, error)) && identity != -1) picture = layout_picture_path(image[1], -1, false);
    const std::optional<std::vector<uint8_t>> bytes = picture.empty() ? std::nullopt : read_file(picture);
    // The pointer refers to the local bytes and holds only during this call. Null stands for a
    // picture that is missing, unreadable or too large.
    return write_xml(parent, bytes ? &*bytes : nullptr);
}

void DALITouchBT40DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    // Has to come after the base export, so that groups and scenes written there are gone from the
    // result.
    node.remove_child("groups");
    node.remove_child("scenes");
    node.append_child("capabilities").append_attribute("layouts") = unsigned{layout_slot_count};
    pugi::xml_node features = node.append_child("features");
    features.append_attribute("beeper") = (feature_flags & beep_on) ? "1" : "0";
    features.append_attribute("led") = (feature_flags & led_on) ? "1" : "0";
    features.append_attribute("pin") = (feature_flags & pin_enabled) ? "1" : "0";
    features.append_attribute("proximity") = (feature_flags & proximity_enabled) ? "1" : "0";
    // Despite its name, this element carries startup_layout, and import reads it back into that
    // field; active_layout is not written here.
    set_text(node, "active", startup_layout);
    pugi::xml_node power = node.append_child("power-up");
    power.append_attribute("delay") = unsigned{power_up & 7u};
    // Bits 0 to 2 are the delay, bit 3 means a scene with its number in bits 4 to 7, and bit 4
    // means off only when bit 3 is clear. Bit 3 must be tested first, since bit 4 is also the
    // lowest bit of a scene number: 0x5A is delay 2 with scene 5, and 0x12 is delay 2 with off.
    const std::string command = (power_up & 8) ? "scene" + std::to_string(power_up >> 4) : (power_up & 0x10) ? "off" : "none";
    power.append_attribute("command") = command.c_str();
    power.append_attribute("destination") = dali_address_to_text(power_up_destination).c_str();
    set_text(node, "bt-version", bt_version);

    int64_t serial = -1;
    // The device's own node is searched before its parent, and the first serial that parses wins.
    // Without one, serial stays -1, which selects the picture names without an identity.
    for (pugi::xml_node at : {node, node.parent()})
        if (const pugi::xml_node s = at.child("properties").child("production-info").child("serial-number"))
            if (const std::optional<long long> v = decimal(s.text().get()); v && serial == -1) serial = *v;
    pugi::xml_node layouts_node = node.append_child("layouts");
    for (size_t i = 0; i < slot_count; ++i) {
        // Slots not set in the mask are skipped, so the index attribute added below is what tells
        // import the slot: a mask of 5 writes indexes 0 and 2.
        if (!(layout_slot_mask >> i & 1)) continue;
        pugi::xml_node layout = layouts[i].write_xml(layouts_node, true, serial);
        layout.prepend_attribute("index") = static_cast<unsigned>(i);
    }
    if (feature_flags & proximity_enabled) {
        const auto& p = proximity_record().image;
        // The event's fields are counted from byte 4 of the record: destinations at b[5] to b[7],
        // the value at b[8], flags at b[10] and the macro offset at b[14]. Import uses the same
        // places.
        const uint8_t* b = p.data() + 4;
        pugi::xml_node event = node.append_child("proximity-event");
        pugi::xml_node destinations = event.append_child("destinations");
        for (int d = 0; d < 3; ++d) destinations.append_child("destination").text().set(dali_address_to_text(b[5 + d]).c_str());
        pugi::xml_node command_node = event.append_child("command");
        const uint8_t flags = b[10];
        // Flag 0x20 marks a macro. Without it, 0x40 tells a command from a dap value, and 0x80
        // says that the low four bits hold a fade: 0xC3 is a command with fade 3.
        if (flags & 0x20) {
            command_node.append_attribute("macro") = unsigned{b[8]};
            command_node.append_attribute("macro-offset") = unsigned{b[14]};
            // The test keeps the unsigned subtraction below from wrapping when the record has no
            // macro bytes, and the minimum stops a length byte beyond the image from reading past
            // it.
            if (p[0] > proximity_macro_start)
                event.append_child("macro-data").text().set(
                    base64_encode(std::span<const uint8_t>(p.data() + proximity_macro_start,
                                                           std::min<size_t>(p[0], layout_record::image_size) - proximity_macro_start))
                        .c_str());
        } else {
            command_node.append_attribute((flags & 0x40) ? "command" : "dap") = unsigned{b[8]};
            if (flags & 0x80) command_node.append_attribute("fade") = unsigned{flags & 0x0Fu};
        }
    }
}

bool DALITouchBT40DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDeviceSettings::import_xml(node)) return false;
    // Starts from blank records, so a slot the file does not name ends up empty instead of keeping
    // its old layout.
    std::array<layout_record, record_count> records{};
    uint32_t mask = 0;
    uint8_t features = 0;
    const pugi::xml_node f = node.child("features");
    if (parse_xml_bool(f.attribute("beeper").value())) features |= beep_on;
    if (parse_xml_bool(f.attribute("led").value())) features |= led_on;
    if (parse_xml_bool(f.attribute("pin").value())) features |= pin_enabled;
    if (parse_xml_bool(f.attribute("proximity").value())) features |= proximity_enabled;
    // Only the low byte is kept, so 300 becomes 44; a missing or malformed number gives 0.
    const uint8_t startup = static_cast<uint8_t>(decimal(node.child("active").text().get()).value_or(0) & 0xFF);
    uint8_t power = 0;
    const pugi::xml_node p = node.child("power-up");
    if (const std::optional<long long> delay = decimal(p.attribute("delay").value())) power |= static_cast<uint8_t>(*delay & 7);
    const std::string command = p.attribute("command").value();
    if (command == "off") {
        power |= 0x10;
    } else if (command.size() >= 5 && command.compare(0, 5, "scene") == 0) {
        // Scenes 0..15 only: a larger number adds nothing.
        if (const std::optional<long long> scene = decimal(std::string_view(command).substr(5)); scene && *scene >= 0 && *scene <= 15)
            power |= static_cast<uint8_t>(8 + 16 * *scene);
    }
    // The address byte as the power-up selector stores it (group g 0x81 + 2g,
    // address a 2a + 1): a file's "G2" is the 0x85 it was written from.
    const uint8_t destination = dali_address_from_text(p.attribute("destination").value());

    // The temporary files of the layouts' pictures, by slot.
    std::map<size_t, fs::path> pictures;
    for (pugi::xml_node layout : node.child("layouts").children("layout")) {
        const std::optional<long long> index = decimal(layout.attribute("index").value());
        // The mask has 32 bits, so other indexes are skipped before the layout is read and before
        // any temporary picture is made for it.
        if (!index || *index < 0 || *index > 31) continue;
        mask |= 1u << *index;
        layout_record read;
        fs::path picture;
        read.read_xml(layout, picture);
        records[static_cast<size_t>(*index)] = read;
        if (picture.empty()) continue;
        // A slot named twice keeps the picture of its last layout.
        fs::path& kept = pictures[static_cast<size_t>(*index)];
        std::error_code ec;
        if (!kept.empty()) fs::remove(kept, ec);
        kept = picture;
    }
    // Without this element the proximity record stays blank, even when the proximity feature is
    // switched on.
    if (const pugi::xml_node event = node.child("proximity-event")) {
        auto& image = records[proximity_slot].image;
        uint8_t* b = image.data() + 4;
        // The fixed part counts as used even without a macro, so the stored length is at least 20.
        size_t length = proximity_macro_start;
        int d = 0;
        for (pugi::xml_node dest : event.child("destinations").children("destination")) {
            // Further destinations are ignored; if there are fewer than three, the remaining bytes
            // stay zero.
            if (d == 3) break;
            b[5 + d++] = dali_address_from_text(dest.text().get());
        }
        const pugi::xml_node c = event.child("command");
        const auto byte = [](pugi::xml_attribute a) {
            return static_cast<uint8_t>(decimal(a.value()).value_or(0) & 0xFF);
        };
        uint8_t flags = 0;
        if (c.attribute("macro")) {
            b[8] = byte(c.attribute("macro"));
            b[14] = byte(c.attribute("macro-offset"));
            flags = 0x20;
            // Macro data that cannot be decoded leaves the length at 20, while the macro number
            // and offset are still kept.
            if (const std::optional<std::vector<uint8_t>> bytes = base64_decode(event.child("macro-data").text().get())) {
                // Cuts the macro to the room left behind the fixed part, so the copy cannot run
                // over the end of the image.
                const size_t n = std::min(bytes->size(), layout_record::image_size - proximity_macro_start);
                std::copy_n(bytes->begin(), n, image.begin() + static_cast<long>(proximity_macro_start));
                length += n;
            }
        } else {
            // The presence of the attribute decides, not its value, so a dap of 0 is still a dap.
            // With neither attribute the event becomes command 0.
            if (c.attribute("dap")) {
                b[8] = byte(c.attribute("dap"));
            } else {
                b[8] = byte(c.attribute("command"));
                flags = 0x40;
            }
            // A fade of 0 still sets 0x80, which keeps it apart from having no fade.
            if (const std::optional<long long> fade = decimal(c.attribute("fade").value()))
                flags |= static_cast<uint8_t>(0x80 | (*fade & 0x0F));
        }
        b[10] = flags;
        image[0] = static_cast<uint8_t>(length);
    }
    // Up to here this function's own results were held in locals, so an exception during parsing
    // leaves these fields alone. The slot count, pin code, Bluetooth version and active layout are
    // not assigned here.
    layout_slot_mask = mask;
    startup_layout = startup;
    feature_flags = features;
    power_up = power;
    power_up_destination = destination;
    reserved_word = 0;
    layouts = records;
    // A picture that cannot be put in place leaves its temporary file (in
    // the user's own temporary folder) and the old picture as they were.
    for (const auto& [slot, temporary] : pictures) {
        const std::optional<std::vector<uint8_t>> bytes = read_file(temporary);
        std::error_code ec;
        // The target's name comes from the number in the new record, so the records must be stored
        // first. Slots go in ascending order; if two carry the same number, the picture of the
        // higher slot is the one that stays.
        if (bytes && replace_file(layout_picture_path(layouts[slot].image[1], -1, true), *bytes)) fs::remove(temporary, ec);
    }
    // The result speaks for the settings alone: a picture that could not be put in place does not
    // make the import fail.
    return true;
}

void register_bt40_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    // The factory creates objects by this text, which must stay the same as the class name used in
    // the converter entries below.
    makers.add("DALITouchBT40DeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALITouchBT40DeviceSettings>()); });
    archive.add(DALITouchBT40DeviceSettings::runtime_class);
    // Nothing of the one class has a place in the other: the device gets a
    // new, empty object of the class its firmware calls for.
    settings_converters().add("DALITouchDeviceSettings", "DALITouchBT40DeviceSettings",
                              [](const CDALIDevice&, const BaseDeviceSettings&, int) {
                                  // The old settings are ignored, and the caller owns the new
                                  // object.
                                  return std::unique_ptr<BaseDeviceSettings>(bt40_settings_for_older_panel());
                              });
    settings_converters().add("DALITouchBT40DeviceSettings", "DALITouchDeviceSettings",
                              [](const CDALIDevice&, const BaseDeviceSettings&, int) {
                                  // The way back also starts from a default object, so changing
                                  // the class and returning does not restore earlier layouts.
                                  return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALITouchDeviceSettings>());
                              });
}

// Differs from a freshly made object only in its slot count of 4; the caller receives ownership.
std::unique_ptr<DALITouchBT40DeviceSettings> bt40_settings_for_older_panel()
{
    auto made = std::make_unique<DALITouchBT40DeviceSettings>();
    made->layout_slot_count = 4;
    return made;
}
