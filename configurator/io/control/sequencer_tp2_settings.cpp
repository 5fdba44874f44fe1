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
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"
#include "platform/logging/logger.h"
#include "common/files/file_write.h"
#include "common/text/base64.h"

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <string>

DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2Sequencer_DeviceSettings)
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
    errno = 0;
    const long v = std::strtol(text, &end, base);
    if (errno || *end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool int_attribute(pugi::xml_node node, const char* name, int& out)
{
    const pugi::xml_attribute a = node.attribute(name);
    return a && parse_int_text(a.value(), out, 10);
}

// "a5,0f,ff": every piece one hexadecimal byte, else nothing.
std::optional<std::vector<uint8_t>> parse_hex_list(const std::string& text)
{
    std::vector<uint8_t> out;
    for (const std::string& piece : split_text(text, ',')) {
        int v = 0;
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

void merge_cells(const DALI2MemoryBank& from, DALI2MemoryBank& into, unsigned first, unsigned count)
{
    for (unsigned c = first; c < first + count; ++c)
        if (from[c].has_value()) into[c] = from[c];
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
    const std::shared_ptr<CDALIDevice> target = settings_import_device();
    if (target && device_supports_feature(target.get(), 128))
        out.emplace_back(start_commands_section, settings_string(0, L"Szene befiehlt Verhalten"), true);
    return out;
}

void DALI2Sequencer_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDALI2ControlDeviceSettings::export_xml(node);
    if (const auto it = banks.find(D2Seq_CommonBank::number); it != banks.end()) {
        const auto bank = typed_bank_copy<D2Seq_CommonBank>(it->second);
        pugi::xml_node listen = node.append_child("listen-addr");
        for (int i = 0; i < 4; ++i)
            if (bank.has_listen_address(i))
                xml_append_string_attribute(listen, ("addr" + std::to_string(i)).c_str(),
                                            dali_address_to_text(bank.get_listen_address(i)).c_str());
        for (int i = 0; i < 4; ++i)
            if (bank.has_listen_option(i))
                xml_append_int_attribute(listen, ("opt" + std::to_string(i)).c_str(), bank.get_listen_option(i));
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
        xml_append_int_attribute(element, "number", number - 4);
        if (bank.has_destination())
            xml_append_string_attribute(element, "dest", dali_address_to_text(bank.get_destination()).c_str());
        const std::vector<uint8_t> data = bank.get_macro_data();
        if (bank.has_destination() && bank.has_macro_code() && !data.empty()) {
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
        merge_cells(scratch, get_memory_bank(3), 3, 8);
    }
    if (is_section_selected(powerup_section)) {
        D2Seq_CommonBank scratch;
        if (const pugi::xml_node powerup = node.child("powerup")) {
            int v = 0;
            if (int_attribute(powerup, "enable", v)) scratch.set_powerup_enable(v != 0);
            if (int_attribute(powerup, "delay", v)) scratch.set_powerup_delay(v & 0x7F);
            if (int_attribute(powerup, "s", v) && v >= 0 && v < 4) scratch.set_powerup_sequence(v);
        } else {
            bank_from_file(node, 3, scratch, malformed);
        }
        merge_cells(scratch, get_memory_bank(3), 11, 2);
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
                for (unsigned c = 1; c <= 253; ++c) copy[c].reset();
                if (const pugi::xml_attribute dest = element.attribute("dest"))
                    copy.set_destination(dali_address_from_text(dest.value()));
                int code = 0;
                if (int_attribute(element, "macro", code)) copy.set_macro_code(static_cast<uint8_t>(code));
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
        if (bank_from_file(node, 3, image, malformed)) merge_cells(image, get_memory_bank(3), 13, 4);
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
            for (int32_t v : {g.left, g.top, g.right, g.bottom}) ar.write_i32(v);
        }
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    if (version == 1) {
        const uint32_t count = ar.read_count(min_bank_record_bytes);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t number = static_cast<uint8_t>(ar.read_u32());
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
            geometry[index] = g;
        }
    }
}

int DALITP2_DeviceSettings::count_configured_buttons() const
{
    int n = 0;
    for (const auto& [number, bank] : banks) {
        if (number < 4 || number > 19) continue;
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
    const fs::path folder = get_tp2_layout_folder();
    if (folder.empty()) return folder;
    const fs::path fallback = folder / "layout_pic.png";
    if (!serial || *serial == 0xFFFFFFFFu) return fallback;
    const fs::path own = folder / ("layout_" + std::to_string(*serial) + ".png");
    std::error_code error;
    return fs::exists(own, error) ? own : fallback;
}

std::optional<std::vector<uint8_t>> read_picture(const fs::path& path)
{
    try {
        return read_whole_file(path, DALITP2_DeviceSettings::max_layout_picture_bytes);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool replace_picture(const fs::path& target, const std::vector<uint8_t>& bytes)
{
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
    if (const pugi::xml_node s = node.parent().child("properties").child("production-info").child("serial-number")) {
        int64_t v = 0;
        const std::string text = s.text().get();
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
    DALITP2_DeviceSettings next(*this);
    bool layout_taken = false;
    std::optional<std::vector<uint8_t>> picture;
    if (!next.import_sections(node, layout_taken, picture)) return false;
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
    if (!node.child("dali-memory-banks")) return true;
    const auto take_bank = [&](uint8_t number) {
        bool malformed = false;
        DALI2MemoryBank image(number);
        if (bank_from_file(node, number, image, malformed)) get_memory_bank(number) = image;
        return !malformed;
    };
    if (is_section_selected(description_section) && !take_bank(2)) return false;
    if (is_section_selected(layout_section)) {
        for (uint8_t number = 3; number <= 19; ++number)
            if (!take_bank(number)) return false;
        geometry.clear();
        for (pugi::xml_node btn : node.child("geometry").children("btn")) {
            const int32_t id = int_or_zero(btn, "id"), h = int_or_zero(btn, "h"), w = int_or_zero(btn, "w"),
                          y = int_or_zero(btn, "y"), x = int_or_zero(btn, "x");
            const uint8_t index = static_cast<uint8_t>(id & 0xFF);
            if (index >= 16) continue;
            // The first "btn" of an index wins.
            geometry.try_emplace(index, tp2_button_geometry{x, y, static_cast<int32_t>(static_cast<int64_t>(x) + w),
                                                            static_cast<int32_t>(static_cast<int64_t>(y) + h)});
        }
        layout_taken = true;
        if (const pugi::xml_node pic = node.child("layout-pic")) {
            picture = base64_decode(pic.text().get(), max_layout_picture_bytes);
            if (!picture) return false;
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
