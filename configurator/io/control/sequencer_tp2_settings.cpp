/*
 * Moves the settings of two DALI-2 control devices, a sequencer and a touch panel, between
 * archives, XML files and memory banks, and edits the panel's buttons. XML import runs on a copy
 * that replaces the settings after the last step succeeds. The panel keeps its buttons in banks 4
 * to 19, the extra bytes of button and palm commands packed together in bank 3, and the rectangles
 * in a separate map; adding or deleting a button must keep these in step. The function and command
 * tables decide which commands use bank 3 and how many bytes they take.
 */
#include "configurator/io/control/sequencer_tp2_settings.h"

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/control/sequencer_banks.h"
#include "configurator/model/settings_import_device.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_texts.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/io/control/tp2_layout_pictures.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/macro_command_kinds.h"
#include "configurator/model/memory_bank.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"
#include "common/files/file_write.h"
#include "common/text/base64.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <string>

// Only a sequencer's settings are taken: bank 3 holds its listen addresses
// and start commands and banks 4..7 its sequences, where another control
// device (the touch panel's macro bytes and buttons, say) keeps other things.
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2Sequencer_DeviceSettings)
// Assigning copies the whole object, the DALI-2 parameter image (groups and
// parameter cells) included: the edit copy is taken with it and a failed
// read puts the saved settings back with it, and a copy that left those
// cells behind would keep the half-read or stale values in them.
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALITP2_DeviceSettings)

void DALI2Sequencer_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

namespace {

bool parse_int_text(const char* text, int& out, int base)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would fail a good number. The range test is needed where long has 64 bits, and the test of
    // *end refuses trailing text, as in 12x.
    errno = 0;
    const long v = std::strtol(text, &end, base);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool int_attribute(pugi::xml_node node, const char* name, int& out)
{
    // False both for a missing attribute and for one that is not a whole number; out then keeps
    // the caller's value.
    const pugi::xml_attribute a = node.attribute(name);
    return a && parse_int_text(a.value(), out, 10);
}

// "a5,0f,ff": every piece one hexadecimal byte, else nothing.
std::optional<std::vector<uint8_t>> parse_hex_list(const std::string& text)
{
    std::vector<uint8_t> out;
    for (const std::string& piece : split_text(text, ',')) {
        int v = 0;
        // Two characters are enough for a byte, so the length limit keeps longer forms such as
        // 0x0f out. A piece such as -1 parses but falls to the range test.
        if (piece.size() > 2 || !parse_int_text(piece.c_str(), v, 16) || v < 0 || v > 255) return std::nullopt;
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

std::string lower_hex_list(const std::vector<uint8_t>& bytes)
{
    std::string out;
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The bank image of "dali-memory-banks"; false when the file holds none.
bool bank_from_file(pugi::xml_node node, uint8_t number, DALI2MemoryBank& out, bool& malformed)
{
    // False has two meanings that callers tell apart by this flag: no such bank in the file, or a
    // bank that is there but does not load. In both cases out stays unchanged.
    malformed = false;
    const pugi::xml_node element = find_bank_element(node.child("dali-memory-banks"), number);
    if (!element) return false;
    DALI2MemoryBank image(number);
    if (!load_from_xml(element, image)) {
        malformed = true;
        return false;
    }
    out = image;
    return true;
}

}  // namespace

bool DALI2Sequencer_DeviceSettings::make_csv_data(CommonCSVData*&, const uint32_t&) const { return false; }

std::vector<parameter_section> DALI2Sequencer_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> out;
    for (parameter_section& s : BaseDALI2ControlDeviceSettings::get_parameter_sections())
        if (s.id != operating_mode_section && s.id != application_controller_section && s.id != instances_section)
            out.push_back(std::move(s));
    out.emplace_back(description_section, settings_string(0, L"Description"), false);
    out.emplace_back(listen_section, settings_string(0, L"Steueradressen"), true);
    out.emplace_back(powerup_section, settings_string(0, L"Power up einstellungen"), true);
    out.emplace_back(sequences_section, settings_string(0, L"Sequenzen"), true);
    // The start commands need feature 128 on the device the import goes to; without an import
    // target the section is not offered.
    const std::shared_ptr<CDALIDevice> target = settings_import_device();
    if (target && device_supports_feature(target.get(), 128))
        out.emplace_back(start_commands_section, settings_string(0, L"Szene befiehlt Verhalten"), true);
    return out;
}

void DALI2Sequencer_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDALI2ControlDeviceSettings::export_xml(node);
    if (const auto it = banks.find(D2Seq_CommonBank::number); it != banks.end()) {
        // The typed view is a copy, and only present cells become attributes, so a later import
        // can tell an unread cell from one holding 0.
        const auto bank = typed_bank_copy<D2Seq_CommonBank>(it->second);
        pugi::xml_node listen = node.append_child("listen-addr");
        for (int i = 0; i < 4; ++i)
            if (bank.has_listen_address(i))
                xml_append_string_attribute(listen, ("addr" + std::to_string(i)).c_str(),
                                            dali_address_to_text(bank.get_listen_address(i)).c_str());
        for (int i = 0; i < 4; ++i)
            if (bank.has_listen_option(i))
                xml_append_int_attribute(listen, ("opt" + std::to_string(i)).c_str(), bank.get_listen_option(i));
        // The element is written even when both cells are missing; the import then finds it and
        // does not fall back to the bank image.
        pugi::xml_node powerup = node.append_child("powerup");
        if (bank.has_powerup()) {
            xml_append_int_attribute(powerup, "delay", bank.get_powerup_delay());
            xml_append_uint_attribute(powerup, "enable", bank.get_powerup_enable() ? 1u : 0u);
        }
        if (bank.has_valid_powerup_sequence()) xml_append_int_attribute(powerup, "s", bank.get_powerup_sequence());
    }
    pugi::xml_node sequences = node.append_child("sequences");
    for (uint8_t number = 4; number <= 7; ++number) {
        const auto it = banks.find(number);
        if (it == banks.end()) continue;
        const auto bank = typed_bank_copy<D2Seq_SequenceBank>(it->second);
        pugi::xml_node element = sequences.append_child("sequence");
        // Sequences are numbered 0..3 in the file, so bank 6 is written as number 2; import adds
        // the 4 again.
        xml_append_int_attribute(element, "number", number - 4);
        if (bank.has_destination())
            xml_append_string_attribute(element, "dest", dali_address_to_text(bank.get_destination()).c_str());
        const std::vector<uint8_t> data = bank.get_macro_data();
        // A user-command macro carries its own addresses and has no
        // destination: asking for one here would leave it out of the file,
        // and importing the file would then empty its bank.
        if (bank.has_complete_macro()) {
            xml_append_int_attribute(element, "macro", bank.get_macro_code());
            element.append_child("macro-data").text().set(lower_hex_list(data).c_str());
        }
    }
}

bool DALI2Sequencer_DeviceSettings::import_xml(pugi::xml_node node)
{
    // A refused file leaves the settings as they were: the import runs on a
    // copy that replaces them only when every step succeeded.
    DALI2Sequencer_DeviceSettings next(*this);
    if (!next.import_sections(node)) return false;
    *this = next;
    return true;
}

bool DALI2Sequencer_DeviceSettings::import_sections(pugi::xml_node node)
{
    if (!BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
    bool malformed = false;
    if (is_section_selected(description_section)) {
        DALI2MemoryBank bank2(2);
        if (bank_from_file(node, 2, bank2, malformed)) get_memory_bank(2) = bank2;
        else if (malformed) return false;
    }
    if (is_section_selected(listen_section)) {
        // The values gather in an empty scratch bank, and the merge takes over present cells
        // alone. An address or option missing from the file therefore leaves the settings' own
        // cell as it was.
        D2Seq_CommonBank scratch;
        if (const pugi::xml_node listen = node.child("listen-addr")) {
            for (int i = 0; i < 4; ++i) {
                const std::string index = std::to_string(i);
                if (const pugi::xml_attribute a = listen.attribute(("addr" + index).c_str()))
                    scratch.set_listen_address(i, dali_address_from_text(a.value()));
                int option = 0;
                if (int_attribute(listen, ("opt" + index).c_str(), option))
                    scratch.set_listen_option(i, static_cast<uint8_t>(option));
            }
        } else {
            bank_from_file(node, 3, scratch, malformed);
        }
        get_memory_bank(3).merge_present_cells(scratch, 3, 8);
    }
    if (is_section_selected(powerup_section)) {
        D2Seq_CommonBank scratch;
        if (const pugi::xml_node powerup = node.child("powerup")) {
            int v = 0;
            // Enable and delay share cell 11; each setter keeps the other's bits, so the order of
            // these two lines does not matter.
            if (int_attribute(powerup, "enable", v)) scratch.set_powerup_enable(v != 0);
            if (int_attribute(powerup, "delay", v)) scratch.set_powerup_delay(v & 0x7F);
            if (int_attribute(powerup, "s", v) && v >= 0 && v < 4) scratch.set_powerup_sequence(v);
        } else {
            bank_from_file(node, 3, scratch, malformed);
        }
        // Limited to cells 11 and 12, because a scratch filled from the bank image also holds
        // cells of sections that may not be selected.
        get_memory_bank(3).merge_present_cells(scratch, 11, 2);
    }
    if (is_section_selected(sequences_section)) {
        if (const pugi::xml_node sequences = node.child("sequences")) {
            for (pugi::xml_node element = sequences.child("sequence"); element; element = element.next_sibling("sequence")) {
                int n = 0;
                if (!int_attribute(element, "number", n)) continue;
                // Only sequences A..D exist; another number would reach a
                // bank of another meaning (3, or 0 through wrap-around).
                if (n < 0 || n > 3) return false;
                const uint8_t number = static_cast<uint8_t>(n + 4);
                auto copy = typed_bank_copy<D2Seq_SequenceBank>(get_memory_bank(number));
                // Cells 1..253 are emptied so that nothing of the old sequence survives there,
                // while cell 0 stays because set_macro_data takes the capacity from it.
                for (unsigned c = 1; c <= 253; ++c) copy[c].reset();
                if (const pugi::xml_attribute dest = element.attribute("dest"))
                    copy.set_destination(dali_address_from_text(dest.value()));
                int code = 0;
                // The code has to be in place before the data, since the length set_macro_data
                // accepts depends on it: 33 bytes for code 3, whole 5-byte records for code 5.
                if (int_attribute(element, "macro", code)) copy.set_macro_code(static_cast<uint8_t>(code));
                // Text that is no hex list is passed over; a list whose length does not suit the
                // code or the bank refuses the whole import.
                if (const pugi::xml_node data = element.child("macro-data"))
                    if (const auto bytes = parse_hex_list(data.text().get()))
                        if (!copy.set_macro_data(*bytes)) return false;
                get_memory_bank(number).cells = copy.cells;
            }
        } else {
            for (uint8_t number = 4; number <= 7; ++number) {
                DALI2MemoryBank image(number);
                if (bank_from_file(node, number, image, malformed)) get_memory_bank(number) = image;
                else if (malformed) return false;
            }
        }
    }
    if (is_section_selected(start_commands_section)) {
        DALI2MemoryBank image(3);
        // Four cells from 13, one start command per sequence. The sequencer's own export elements
        // do not carry them, so they are taken from the bank image.
        if (bank_from_file(node, 3, image, malformed)) get_memory_bank(3).merge_present_cells(image, 13, 4);
    }
    return true;
}

namespace {
// uint8 index and four int32.
constexpr size_t geometry_record_bytes = 1 + 4 * 4;
constexpr size_t min_bank_record_bytes = 4 + 4 + 4 + 4 + 4;
}  // namespace

void DALITP2_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(static_cast<uint32_t>(geometry.size()));
        for (const auto& [index, g] : geometry) {
            ar.write_u8(index);
            // Left, top, right, bottom is the order in which loading reads them back; changing it
            // on one side would swap edges without an error.
            for (int32_t v : {g.left, g.top, g.right, g.bottom}) ar.write_i32(v);
        }
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // What follows the base record depends on the version: 1 holds memory banks, 3 and later hold
    // button rectangles, and for 2 nothing more is read.
    if (version == 1) {
        const uint32_t count = ar.read_count(min_bank_record_bytes);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t number = static_cast<uint8_t>(ar.read_u32());
            // 255 names no bank in these settings (get_memory_bank refuses it,
            // get_memory_bank_copy reports it absent): a bank kept under it
            // could not be told apart from "no bank" and no page, Read or
            // Write would ever reach it, so the record is refused as damaged.
            if (number == 0xFF) throw platform::CUserException(platform::file_structure_text_id);
            DALI2MemoryBank bank(number);
            bank.Serialize(ar);
            get_memory_bank(number) = bank;
        }
    } else if (version >= 3) {
        const uint32_t count = ar.read_count(geometry_record_bytes);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t index = ar.read_u8();
            tp2_button_geometry g;
            g.left = ar.read_i32();
            g.top = ar.read_i32();
            g.right = ar.read_i32();
            g.bottom = ar.read_i32();
            // An index stored twice keeps its last rectangle here, whereas the XML import keeps
            // the first.
            geometry[index] = g;
        }
    }
}

int DALITP2_DeviceSettings::count_configured_buttons() const
{
    int n = 0;
    for (const auto& [number, bank] : banks) {
        if (number < 4 || number > 19) continue;
        // The same test as tp2_button_exists: cells 3 and 4 both present and neither of them 0xFF.
        // Banks outside 4..19 are passed over because they hold no buttons.
        const optional_byte a = bank[3], b = bank[4];
        if (a && b && a.value() != 0xFF && b.value() != 0xFF) ++n;
    }
    return n;
}

namespace {

namespace fs = std::filesystem;

// The panel's picture by the serial number of the export; a panel without
// one (or with the unset value, all bits) has "layout_pic.png".
fs::path tp2_export_picture_path(std::optional<uint32_t> serial)
{
    const fs::path fallback = tp2_layout_picture_path(-1, false);
    // An unset serial turned into int32 would be -1, the argument that already names the fallback.
    if (fallback.empty() || !serial || *serial == 0xFFFFFFFFu) return fallback;
    const fs::path own = tp2_layout_picture_path(static_cast<int32_t>(*serial), false);
    std::error_code error;
    return fs::exists(own, error) ? own : fallback;
}

// The picture goes out whole, whatever its size: one left out would make an
// export that looks complete but lacks the panel's layout.
std::optional<std::vector<uint8_t>> read_picture(const fs::path& path)
{
    try {
        return read_whole_file(path, std::numeric_limits<size_t>::max());
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool replace_picture(const fs::path& target, const std::vector<uint8_t>& bytes)
{
    // An empty path means there is no place to store the picture, which import_xml treats as a
    // failed import.
    if (target.empty()) return false;
    try {
        write_file_atomically(target, bytes);
        return true;
    } catch (const std::system_error& e) {
        logging::error("touch panel layout picture: {}", e.what());
        return false;
    }
}

// Missing or unreadable attributes count as 0.
int32_t int_or_zero(pugi::xml_node node, const char* name)
{
    int v = 0;
    return int_attribute(node, name, v) ? v : 0;
}

}  // namespace

std::vector<parameter_section> DALITP2_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> out;
    for (parameter_section& s : BaseDALI2ControlDeviceSettings::get_parameter_sections())
        if (s.id != application_controller_section && s.id != operating_mode_section) out.push_back(std::move(s));
    out.emplace_back(description_section, settings_string(1226, L"Description"), false);
    out.emplace_back(layout_section, settings_string(1228, L"Layout"), true);
    if (has_memory_bank(20)) out.emplace_back(palm_section, settings_string(1783, L"Handfläche"), true);
    if (has_memory_bank(21)) out.emplace_back(led_section, settings_string(1782, L"Geräte LEDs"), true);
    return out;
}

void DALITP2_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDALI2ControlDeviceSettings::export_xml(node);
    pugi::xml_node list = node.append_child("geometry");
    // Rectangles kept under an index of 16 or more are not written, and button_geometry does not
    // hand them out either.
    for (uint8_t index = 0; index < 16; ++index) {
        const auto it = geometry.find(index);
        if (it == geometry.end()) continue;
        const tp2_button_geometry& g = it->second;
        pugi::xml_node btn = list.append_child("btn");
        // Widths in 64 bits: the rectangle is not clamped.
        btn.append_attribute("id") = static_cast<int>(index);
        btn.append_attribute("x") = g.left;
        btn.append_attribute("y") = g.top;
        btn.append_attribute("w") = static_cast<long long>(g.right) - g.left;
        btn.append_attribute("h") = static_cast<long long>(g.bottom) - g.top;
    }
    std::optional<uint32_t> serial;
    // The serial is looked up in the properties beside this node, so they must be in the document
    // before this call, or the picture falls back to the common one.
    if (const pugi::xml_node s = node.parent().child("properties").child("production-info").child("serial-number")) {
        int64_t v = 0;
        const std::string text = s.text().get();
        // The number is read in 64 bits and then narrowed, so serials above 2147483647 work, and
        // both -1 and 4294967295 become 0xFFFFFFFF, the unset value. Trailing characters make the
        // serial absent.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
        if (!text.empty() && error == std::errc() && end == text.data() + text.size()) serial = static_cast<uint32_t>(v);
    }
    const fs::path picture = tp2_export_picture_path(serial);
    if (picture.empty()) return;
    if (const std::optional<std::vector<uint8_t>> bytes = read_picture(picture))
        node.append_child("layout-pic").text().set(base64_encode(*bytes).c_str());
}

bool DALITP2_DeviceSettings::import_xml(pugi::xml_node node)
{
    // The file comes from outside: the import works on a copy, so that any
    // error (a section that does not load, a picture that cannot be stored)
    // leaves the settings as they were, banks read before it included.
    DALITP2_DeviceSettings next(*this);
    bool layout_taken = false;
    std::optional<std::vector<uint8_t>> picture;
    if (!next.import_sections(node, layout_taken, picture)) return false;
    // The picture file is changed after the sections have loaded and before the settings are
    // replaced: storing it is the last step that can refuse the import, and a refusal still leaves
    // this object alone.
    if (layout_taken) {
        // The imported picture replaces the one of an earlier import; the
        // preview shows the panel's own picture when the file brought none.
        const fs::path imported = get_tp2_imported_layout_path();
        if (picture) {
            if (!replace_picture(imported, *picture)) {
                logging::error("touch panel settings import: the layout picture could not be stored");
                return false;
            }
        } else if (!imported.empty()) {
            // A missing file is no error here; the outcome is not looked at, so an import without
            // a picture does not fail over it.
            std::error_code error;
            fs::remove(imported, error);
        }
    }
    *this = next;
    return true;
}

bool DALITP2_DeviceSettings::import_sections(pugi::xml_node node, bool& layout_taken,
                                             std::optional<std::vector<uint8_t>>& picture)
{
    if (!BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
    // Without bank images nothing beyond the base part is taken, rectangles and picture included,
    // and layout_taken stays false so that the picture file is not touched.
    if (!node.child("dali-memory-banks")) return true;
    const auto take_bank = [&](uint8_t number) {
        bool malformed = false;
        DALI2MemoryBank image(number);
        if (bank_from_file(node, number, image, malformed)) get_memory_bank(number) = image;
        // A bank the file lacks counts as success and keeps the settings' own; a bank that does
        // not load stops the import.
        return !malformed;
    };
    if (is_section_selected(description_section) && !take_bank(2)) return false;
    if (is_section_selected(layout_section)) {
        // Bank 3 goes with the button banks because their command offsets point into it; taking
        // one without the other would give commands foreign bytes.
        for (uint8_t number = 3; number <= 19; ++number)
            if (!take_bank(number)) return false;
        // Rectangles missing from the file are made anew from their banks at the next
        // button_geometry call, which is why the old ones must go.
        geometry.clear();
        for (pugi::xml_node btn : node.child("geometry").children("btn")) {
            const int32_t id = int_or_zero(btn, "id"), h = int_or_zero(btn, "h"), w = int_or_zero(btn, "w"),
                          y = int_or_zero(btn, "y"), x = int_or_zero(btn, "x");
            // Only the low byte of the id counts: 256 lands on button 0, as does a missing id,
            // while 16..255 are skipped.
            const uint8_t index = static_cast<uint8_t>(id & 0xFF);
            if (index >= 16) continue;
            // The first "btn" of an index wins.
            geometry.try_emplace(index, tp2_button_geometry{x, y, static_cast<int32_t>(static_cast<int64_t>(x) + w),
                                                            static_cast<int32_t>(static_cast<int64_t>(y) + h)});
        }
        layout_taken = true;
        if (const pugi::xml_node pic = node.child("layout-pic")) {
            // The decoded picture is shorter than its text, which the settings
            // file's own bound already limits.
            picture = base64_decode(pic.text().get());
        }
    }
    if (is_section_selected(palm_section) && !take_bank(20)) return false;
    if (is_section_selected(led_section) && !take_bank(21)) return false;
    return true;
}

void register_sequencer_tp2_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALI2Sequencer_DeviceSettings>(makers, archive, "DALI2Sequencer_DeviceSettings");
    register_settings_class<DALITP2_DeviceSettings>(makers, archive, "DALITP2_DeviceSettings");
}

// The button banks, the macro bank and the tables that give their bytes a
// meaning.

namespace {

constexpr uint8_t tp2_macro_bank = 3, tp2_first_button_bank = 4, tp2_last_button_bank_number = 19,
                  tp2_palm_bank = 20, tp2_description_bank = 2;
constexpr unsigned tp2_button_count = 16;
constexpr uint8_t top_cell = 3, left_cell = 4, width_cell = 5, height_cell = 6;
constexpr unsigned record_size = 5;
constexpr uint8_t record_list_command = 5;

// Names the three cells of one command in a button bank, so that repack_command can serve both
// commands; x picks which has-data test applies.
struct command_cells {
    uint8_t command, flags, offset;
    bool x;
};
constexpr command_cells command_x{DTP2_ButtonBank::command_x_cell, DTP2_ButtonBank::command_x_flags_cell,
                                  DTP2_ButtonBank::command_x_offset_cell, true};
constexpr command_cells command_y{DTP2_ButtonBank::command_y_cell, DTP2_ButtonBank::command_y_flags_cell,
                                  DTP2_ButtonBank::command_y_offset_cell, false};

// Moves the extra bytes of one command of `button` from `old_macro` to the
// next free place of `macro`.
bool repack_command(const base_memory_bank& old_macro, base_memory_bank& macro, unsigned& next,
                    base_memory_bank& button, const command_cells& c)
{
    const DTP2_ButtonBank view(button);
    // A command that the function does not use, or whose flags have bit 0x20 clear, owns nothing
    // in bank 3; its offset stays as it is.
    if (!(c.x ? view.has_command_x_data() : view.has_command_y_data())) return true;
    std::vector<uint8_t> data;
    // Offsets count from the first data cell, which is added here to reach the real cell. After a
    // failure, macro and button may be half done; they are working copies that delete_button
    // drops.
    if (!DTP2_MacroDataBank(old_macro)
             .read_command_data(button.cells[c.offset].value_or(0) + DTP2_MacroDataBank::first_data_cell,
                                button.cells[c.command].value_or(0), data))
        return false;
    // The whole run must lie below cell 254, and its offset must fit a cell.
    // A command without extra bytes takes nothing from bank 3 but still gets
    // the offset the packed run has reached, not its old one.
    if (!data.empty() &&
        (next + data.size() > DTP2_MacroDataBank::data_end || next - DTP2_MacroDataBank::first_data_cell > 0xFF))
        return false;
    for (size_t i = 0; i < data.size(); ++i) macro.cells[next + i] = data[i];
    // If the runs before took 33 bytes, this command gets offset 33, and the next one starts
    // behind its bytes.
    button.cells[c.offset] = static_cast<uint8_t>(next - DTP2_MacroDataBank::first_data_cell);
    next += static_cast<unsigned>(data.size());
    return true;
}

// The two flags tell whether a function uses command X and command Y. The size is fixed at 25: a
// row taken out without changing it would leave a default row at the end, with no compiler error.
constexpr std::array<tp2_function_row, 25> tp2_button_function_table{{
    {0, false, false, L"BF0 - keine Funktion"},
    {1, true, false, L"BF1 - Taster:  sendet CmdX"},
    {2, true, true, L"BF2 - Taster:   CmdX, dann CmdY bei langem Tastendruck"},
    {3, true, true, L"BF3 - Taster: sendet CmdX, CmdY bei extra langem Tastendruck"},
    {4, true, true, L"BF4 - Toggletaster:  CmdX/CmdY wechselt bei jedem Tastendruck"},
    {5, true, true, L"BF5 - Wechseltaster:  CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {6, true, true, L"BF6 - Dimmtaster:  CmdX/CmdY/UP/DOWN in Abh. von Beleuchtungszustand"},
    {7, true, true, L"BF7 - Schalter:  CmdX beim Einschalten, CmdY beim Ausschalten"},
    {8, true, true, L"BF8 - Wechselschalter: CmdX/CmdY in Abh. von Beleuchtungszustand"},
    {9, true, true, L"BF9 - Treppenhausautomat:  CmdX und nach Verzögerungszeit CmdY"},
    {10, true, true, L"BF10 - Taster:  CmdX für kurzen, CmdY mit Wiederh. bei langem Tastendruck"},
    {11, true, true, L"BF11 - Taster mit Wiederholung: sendet CmdX, wiederholt CmdY"},
    {13, true, true, L"BF13 - TW Dimmtaster:  CmdX/CmdY/COOLER/WARMER"},
    {16, true, true, L"BF16 - DAP Circle"},
    {17, true, true, L"BF17 - Scene Circle"},
    {18, true, true, L"BF18 - Colour temperature Circle"},
    {19, true, true, L"BF19 - RGB Circle"},
    {20, false, false, L"BF20 - Slider DAP"},
    {21, false, false, L"BF21 - Slider Tc"},
    {22, false, false, L"BF22 - Slider RGB"},
    {26, false, false, L""},
    {27, false, false, L"BF27 - Colour Slider RED"},
    {28, false, false, L"BF28 - Colour Slider GREEN"},
    {29, false, false, L"BF29 - Colour Slider BLUE"},
    {30, false, false, L"BF30 - RGBW Touch Area"},
}};

// The 23 functions every panel offers, in the order of the table.
constexpr std::array<uint8_t, 23> tp2_base_functions{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                     13, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29};

bool is_one_of(int code, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool device_has(const CDALIDevice* device, int feature) { return device && device_supports_feature(device, feature); }

constexpr tp2_command_entry plain(int32_t n) { return tp2_command_entry{n, 0, 0, 0, L"", 0}; }

}  // namespace

bool tp2_button_exists(const base_memory_bank& bank)
{
    // A button counts as absent when cell 3 or 4 is 0xFF or was not read. delete_button puts 0xFF
    // in both to remove one.
    const optional_byte top = bank.cells[top_cell], left = bank.cells[left_cell];
    return top && left && top.value() != 0xFF && left.value() != 0xFF;
}

const std::array<uint8_t, 35> DTP2_ButtonBank::default_image{
    0x22, 0x00, 0xFF, 40, 40, 40, 40, 0xFF, 0, 0, 0, 0x20, 0x20, 0x20, 0x40, 0x40, 0x40, 0,
    0,    0,    0,    0,  0,  0,  0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0};

DTP2_ButtonBank::DTP2_ButtonBank(const base_memory_bank& image) : DALI2MemoryBank(image.bank_number())
{
    cells = image.cells;
}

bool DTP2_ButtonBank::uses_command_x() const
{
    const optional_byte f = cells[function_cell];
    // An absent function cell and a code without a table row both mean that no command is used.
    const tp2_function_row* r = f ? tp2_function_row_of(f.value()) : nullptr;
    return r && r->command_x;
}

bool DTP2_ButtonBank::uses_command_y() const
{
    const optional_byte f = cells[function_cell];
    const tp2_function_row* r = f ? tp2_function_row_of(f.value()) : nullptr;
    return r && r->command_y;
}

bool DTP2_ButtonBank::has_command_x_data() const
{
    const optional_byte flags = cells[command_x_flags_cell];
    // The flag bit alone is not enough: one left over from an earlier function is ignored when the
    // present function does not use the command.
    return uses_command_x() && flags && (flags.value() & 0x20) != 0;
}

bool DTP2_ButtonBank::has_command_y_data() const
{
    const optional_byte flags = cells[command_y_flags_cell];
    return uses_command_y() && flags && (flags.value() & 0x20) != 0;
}

void DTP2_ButtonBank::reset_to_defaults()
{
    if (bank_number() < tp2_first_button_bank || bank_number() > tp2_last_button_bank_number) return;
    set_bytes(default_image.data(), default_image.size(), 0);
    invalidate_range(1, 1);
}

DTP2_MacroDataBank::DTP2_MacroDataBank(const base_memory_bank& image) : DALI2MemoryBank(image.bank_number())
{
    cells = image.cells;
}

bool DTP2_MacroDataBank::read_command_data(unsigned first, uint8_t command, std::vector<uint8_t>& out) const
{
    out.clear();
    if (tp2_command_kind(command) == 0) return false;
    const int length = tp2_command_data_length(command);
    unsigned count = 0;
    if (command == record_list_command) {
        if (first >= 250) return false;
        // Counts whole records up to the one with bit 7 set: starting at cell 20 with the mark in
        // the third record, 15 bytes come from cells 20..34. A missing cell fails the read;
        // without a mark the run ends at data_end.
        for (unsigned f = first; f + record_size - 1 <= data_end; f += record_size) {
            if (!has_values(f, record_size)) return false;
            count += record_size;
            if (cells[f].value() & 0x80) break;
        }
    } else {
        if (length < 0) return false;
        count = static_cast<unsigned>(length);
    }
    // A command without extra bytes is a success with an empty result, so repacking can go on.
    if (count == 0) return true;
    if (first + count > memory_bank_cells || !has_values(first, count)) return false;
    get_bytes(out, static_cast<int>(first), static_cast<int>(count));
    return true;
}

int tp2_command_kind(uint8_t command)
{
    // Only rows with a negative DALI command are matched by code; code 1 is therefore Go Home, not
    // DALI command 1. Code 3 gives kind 26, and an unknown code gives 0.
    for (const tp2_command_entry& e : tp2_command_table)
        if (e.dali_command < 0 && e.code == command) return e.kind;
    return 0;
}

int tp2_command_data_length(uint8_t command)
{
    // The command editor's kinds keep the same number of bytes in bank 3 as
    // in every other macro bank.
    const int kind = tp2_command_kind(command);
    return kind == 0 ? -2 : command_kind_macro_length(kind);
}

// The count 37 is 27 plain commands plus 10 with codes of their own, and has to be changed
// together with the rows.
const std::array<tp2_command_entry, 37> tp2_command_table{{
    plain(tp2_direct_arc_power), plain(0), plain(1), plain(2), plain(3), plain(4), plain(5), plain(6),
    plain(7), plain(8), plain(10), plain(16), plain(17), plain(18), plain(19), plain(20), plain(21), plain(22),
    plain(23), plain(24), plain(25), plain(26), plain(27), plain(28), plain(29), plain(30), plain(31),
    {-1, 1, 1, 979, L"Go Home", 0},
    {-1, 2, 3, 980, L"Sequenzieller Szenenaufruf", 0},
    {-1, 3, 26, 981, L"Dynamische Szene", 0},
    {-1, 4, 27, 1116, L"Save Act Level as Scene", 0},
    {-1, 5, 25, 985, L"Benutzerdefinierte DALI- Befehle", 0},
    {-1, 6, 10, 987, L"DT8 COOLER X3", 0},
    {-1, 7, 11, 988, L"DT8 WARMER X3", 0},
    {-1, 8, 23, 1000, L"Send RGB-", 0},
    {-1, 9, 24, 1001, L"Send RGB+", 0},
    {-1, 10, 28, 1149, L"Verz\u00f6gertes Ausschalten", 0},
}};

std::vector<tp2_command_entry> tp2_button_command_list(const CDALIDevice* device)
{
    // Taken as a copy, because the options depend on the device while the table is shared and
    // constant. Feature 127 sets option bit 0 for kinds 25, 26 and 28.
    std::vector<tp2_command_entry> out(tp2_command_table.begin(), tp2_command_table.end());
    if (device_has(device, 127))
        for (tp2_command_entry& e : out)
            if (e.dali_command < 0 && (e.kind == 26 || e.kind == 25 || e.kind == 28)) e.options |= 1u;
    return out;
}

std::vector<tp2_command_entry> tp2_command_list(const CDALIDevice* device)
{
    std::vector<tp2_command_entry> out;
    // A null device or one without feature 110 gets an empty list; with it there are 5 + 16 = 21
    // commands.
    if (!device_has(device, 110)) return out;
    for (int32_t n : {tp2_direct_arc_power, 0, 5, 6, 10}) out.push_back(plain(n));
    for (int32_t n = 16; n <= 31; ++n) out.push_back(plain(n));
    return out;
}

const tp2_function_row* tp2_function_row_of(int code)
{
    for (const tp2_function_row& r : tp2_button_function_table)
        if (r.code == code) return &r;
    return nullptr;
}

bool tp2_function_info(int code, bool& uses_command_x, bool& uses_command_y, bool& third_flag)
{
    const tp2_function_row* r = tp2_function_row_of(code);
    // Both outputs are set to false for an unknown code, so a caller that ignores the result does
    // not go on with old values.
    uses_command_x = r && r->command_x;
    uses_command_y = r && r->command_y;
    third_flag = false;
    return r != nullptr;
}

bool is_slider_button_function(int code) { return is_one_of(code, {20, 21, 27, 28, 29, 22}); }
bool is_circle_button_function(int code) { return is_one_of(code, {16, 17, 18, 19}); }
int tp2_target_address_count(int code) { return is_one_of(code, {19, 22, 18, 21, 27, 28, 29, 30}) ? 4 : 1; }
bool tp2_has_on_off_commands(int code) { return is_one_of(code, {5, 6, 8, 16, 17, 18, 19}); }

std::vector<uint8_t> tp2_button_function_list(const CDALIDevice* device)
{
    std::vector<uint8_t> out(tp2_base_functions.begin(), tp2_base_functions.end());
    // Feature 103 is tested first because it brings function 30 as well; two separate tests would
    // list 30 twice on a device with both features.
    if (device_has(device, 103)) {
        out.push_back(30);
        out.push_back(35);
    } else if (device_has(device, 102)) {
        out.push_back(30);
    }
    return out;
}

std::vector<uint8_t> tp2_palm_function_list() { return {0, 1, 4, 5}; }

std::wstring tp2_button_function_text(int code)
{
    // Codes outside the base list have no text: 30 is in the table with a caption and still gives
    // an empty string.
    if (std::find(tp2_base_functions.begin(), tp2_base_functions.end(), code) == tp2_base_functions.end()) return {};
    const tp2_function_row* r = tp2_function_row_of(code);
    return r ? r->caption : std::wstring();
}

bool DALITP2_DeviceSettings::is_key_beep_enabled() const
{
    bool any = false;
    for (uint8_t b = tp2_first_button_bank; b <= tp2_last_button_bank_number; ++b) {
        // One existing button with a beep cell other than 0xFF is enough for on. Banks whose
        // button is gone are skipped, since their cell may hold an old value.
        if (!has_memory_bank(b) || !tp2_button_exists(find_bank(b))) continue;
        any = true;
        const optional_byte beep = find_bank(b).cells[DTP2_ButtonBank::key_beep_cell];
        if (beep && beep.value() != 0xFF) return true;
    }
    // With no button at all, bank 4 alone carries the setting; when buttons exist and none beeps,
    // it is off whatever the empty banks hold.
    if (any || !has_memory_bank(tp2_first_button_bank)) return false;
    const optional_byte beep = find_bank(tp2_first_button_bank).cells[DTP2_ButtonBank::key_beep_cell];
    return beep && beep.value() != 0xFF;
}

void DALITP2_DeviceSettings::set_key_beep(bool on)
{
    bool any = false;
    for (uint8_t b = tp2_first_button_bank; b <= tp2_last_button_bank_number; ++b) {
        if (!has_memory_bank(b)) continue;
        DALI2MemoryBank& bank = get_memory_bank(b);
        if (!tp2_button_exists(bank)) continue;
        any = true;
        // On stores the button's own index, so bank 6 gets 2; off stores 0xFF.
        bank.cells[DTP2_ButtonBank::key_beep_cell] =
            on ? static_cast<uint8_t>(b - tp2_first_button_bank) : uint8_t{0xFF};
    }
    // Bank 4 is made here if need be, so the choice survives until a button is added.
    if (!any)
        get_memory_bank(tp2_first_button_bank).cells[DTP2_ButtonBank::key_beep_cell] = on ? uint8_t{0} : uint8_t{0xFF};
}

tp2_button_geometry& DALITP2_DeviceSettings::button_geometry(uint8_t index)
{
    // An index of 16 or more gets a shared throw-away rectangle, reset at each such call; what a
    // caller writes to it is lost.
    static tp2_button_geometry none;
    if (index >= tp2_button_count) return none = {};
    if (const auto it = geometry.find(index); it != geometry.end()) return it->second;
    tp2_button_geometry g;
    const uint8_t bank = static_cast<uint8_t>(tp2_first_button_bank + index);
    if (has_memory_bank(bank)) {
        const base_memory_bank& b = find_bank(bank);
        // Cells 3..6 hold top, left, width and height; 40 in each gives left 40, top 40, right 80,
        // bottom 80. With one of them missing, a default rectangle is stored.
        if (b.has_values(top_cell, 4)) {
            const int top = b.cells[top_cell].value(), left = b.cells[left_cell].value();
            g = {left, top, left + b.cells[width_cell].value(), top + b.cells[height_cell].value()};
        }
    }
    // The result is kept, so later changes of the bank's cells do not move it; the entry must be
    // erased to have it made again.
    return geometry[index] = g;
}

std::optional<uint8_t> DALITP2_DeviceSettings::add_button()
{
    // Read before a bank changes, since the new button's default cells would otherwise take part
    // in the answer.
    const bool beep = is_key_beep_enabled();
    for (uint8_t b = tp2_first_button_bank; b <= tp2_last_button_bank_number; ++b) {
        // A bank that holds no button is free, also one whose cells 3 and 4
        // are absent: bank 4 carries the key beep alone while no button
        // exists, and skipping it would leave button 0 out.
        if (has_memory_bank(b) && tp2_button_exists(find_bank(b))) continue;
        DALI2MemoryBank& bank = get_memory_bank(b);
        DTP2_ButtonBank image(bank);
        image.reset_to_defaults();
        bank = image;
        // 0 counts as on, like other values except 0xFF, so the new button follows the setting of
        // the whole panel.
        bank.cells[DTP2_ButtonBank::key_beep_cell] = beep ? uint8_t{0} : uint8_t{0xFF};
        const uint8_t index = static_cast<uint8_t>(b - tp2_first_button_bank);
        // A rectangle may be left from a deleted button; erasing it makes the next call build one
        // from the default cells.
        geometry.erase(index);
        button_geometry(index);
        return b;
    }
    return std::nullopt;
}

bool DALITP2_DeviceSettings::delete_button(int index)
{
    // Read first, because the beep setting is found through the buttons that are about to move.
    const bool beep = is_key_beep_enabled();
    const DALI2MemoryBank old_macro =
        has_memory_bank(tp2_macro_bank) ? find_bank(tp2_macro_bank) : DALI2MemoryBank(tp2_macro_bank);
    // The macro bank is built anew from the runs still in use, which closes the gap of the deleted
    // button; old_macro stays unchanged as the source while offsets move.
    DALI2MemoryBank macro(tp2_macro_bank);
    unsigned next = DTP2_MacroDataBank::first_data_cell;
    // Moved buttons wait here until everything has fitted, so a failure on a later button leaves
    // the settings' banks untouched.
    std::map<uint8_t, DALI2MemoryBank> moved;
    // Worked on a copy of the rectangles, as on copies of the banks, so that
    // a delete that fails leaves them as they were.
    const std::map<uint8_t, tp2_button_geometry> kept_geometry = geometry;
    uint8_t next_bank = tp2_first_button_bank;
    for (int j = 0; j < static_cast<int>(tp2_button_count); ++j) {
        // The remaining buttons close up: with buttons 0, 1 and 2 and index 1 deleted, bank 4
        // stays, bank 6 becomes bank 5, and bank 6 is marked empty below. An index outside 0..15
        // deletes nothing but still packs.
        if (j == index) continue;
        const uint8_t from = static_cast<uint8_t>(tp2_first_button_bank + j);
        // Every index but the deleted one has its rectangle made from its
        // bank when missing, whether or not a button is there.
        const tp2_button_geometry g = button_geometry(static_cast<uint8_t>(j));
        if (!has_memory_bank(from)) continue;
        DALI2MemoryBank button = find_bank(from);
        if (!tp2_button_exists(button)) continue;
        if (!repack_command(old_macro, macro, next, button, command_x) ||
            !repack_command(old_macro, macro, next, button, command_y)) {
            geometry = kept_geometry;
            return false;
        }
        const uint8_t k = static_cast<uint8_t>(next_bank - tp2_first_button_bank);
        // The bank carries its own number, so this has to change along with the key it is stored
        // under.
        button.id = next_bank;
        button.cells[DTP2_ButtonBank::key_beep_cell] = beep ? k : uint8_t{0xFF};
        // k is never above j, so this overwrites no rectangle that is still to be read.
        geometry[k] = g;
        moved.emplace(next_bank, std::move(button));
        ++next_bank;
    }
    // The palm entry's extra bytes live in bank 3 too and must survive.
    std::optional<DALI2MemoryBank> palm;
    if (has_memory_bank(tp2_palm_bank)) {
        // The palm runs are packed after those of the buttons and may move as well; without new
        // offsets the palm commands would point at other bytes.
        palm = find_bank(tp2_palm_bank);
        if (!repack_command(old_macro, macro, next, *palm, command_x) ||
            !repack_command(old_macro, macro, next, *palm, command_y)) {
            geometry = kept_geometry;
            return false;
        }
    }

    // Everything fitted: commit.
    for (auto& [number, bank] : moved) get_memory_bank(number) = bank;
    // Banks past the last remaining button lose their button; a bank these
    // settings never held is not made here, so that a write sends no button
    // bank that was neither read from the device nor set by the user.
    for (uint8_t b = next_bank; b <= tp2_last_button_bank_number; ++b) {
        if (!has_memory_bank(b)) continue;
        DALI2MemoryBank& bank = get_memory_bank(b);
        // Both cells get 0xFF, the mark tp2_button_exists looks for; the other cells stay as they
        // are.
        bank.cells[top_cell] = 0xFF;
        bank.cells[left_cell] = 0xFF;
    }
    // The rectangles of indexes past the last remaining button stay: no bank
    // there holds a button any more, so neither the preview nor a reopened
    // file shows one, and a button added there takes its rectangle from its
    // own bank.
    if (palm) get_memory_bank(tp2_palm_bank) = *palm;
    get_memory_bank(tp2_macro_bank) = macro;
    // With the last button gone, the beep setting goes to bank 4, where is_key_beep_enabled looks
    // for it.
    if (count_buttons() == 0)
        get_memory_bank(tp2_first_button_bank).cells[DTP2_ButtonBank::key_beep_cell] = beep ? uint8_t{0} : uint8_t{0xFF};
    return true;
}

void apply_tp2_default_configuration(CDALIDevice& device)
{
    auto* s = dynamic_cast<DALITP2_DeviceSettings*>(device.settings.get());
    // Settings of another class, or none at all, are left alone.
    if (!s) return;
    s->set_parameter_u32(0, 0);
    s->set_parameter(4, 0);
    s->set_parameter(5, 0xFF);
    s->set_parameter(6, 0);
    s->set_parameter(7, 3);
    DALI2MemoryBank& description = s->get_memory_bank(tp2_description_bank);
    // Cell 0 gets 0x1F, which is 31, the last of the 32 cells filled here.
    for (size_t c = 0; c < 32; ++c) description[c] = c == 0 ? uint8_t{0x1F} : c == 2 ? uint8_t{0xFF} : uint8_t{0};
    description[1].reset();
    DALI2MemoryBank& macro = s->get_memory_bank(tp2_macro_bank);
    for (size_t c = 0; c < 255; ++c) macro[c] = uint8_t{0};
    macro[1].reset();
}
