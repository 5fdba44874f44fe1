#include "configurator/io/control/control_settings.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <span>
#include <optional>
#include <typeinfo>
#include <utility>

#include "configurator/adapters/edit_settings.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_records.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_texts.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_PSRTC_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_RTCSeq_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_EM_Guard_DeviceSettings)

namespace {

struct time_switch_banks {
    uint8_t datetime, common, first_schedule, last_schedule;
    std::vector<uint8_t> datetime_cells;  // present once the settings were read
};
const time_switch_banks psrtc_banks{4, 5, 6, 37, {7, 22, 23}};
const time_switch_banks rtcseq_banks{7, 8, 9, 40, {7, 8, 22, 23}};

constexpr uint32_t time_switch_record_version = 1;
constexpr uint32_t newest_time_switch_record = 3;  // older program versions wrote up to 3
constexpr int32_t time_switch_description_section = 5, timed_jobs_section = 15;
constexpr uint8_t time_switch_description_bank = 2, first_timed_jobs_bank = 3;

void serialize_time_switch(BaseDALI2ControlDeviceSettings& s, platform::CArchive& ar)
{
    s.BaseDALI2ControlDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(time_switch_record_version);
        return;
    }
    if (ar.read_u32() > newest_time_switch_record)
        throw platform::CUserException(platform::file_newer_version_text_id);
}

bool time_switch_read_required(const BaseDALI2ControlDeviceSettings& s, const time_switch_banks& b)
{
    if (s.read_required) return true;
    if (!s.has_memory_bank(b.datetime)) return true;
    for (uint8_t c : b.datetime_cells)
        if (!s.find_bank(b.datetime)[c].has_value()) return true;
    if (!s.has_memory_bank(b.common) || !s.find_bank(b.common).has_values(22, 2)) return true;
    for (uint8_t n = b.first_schedule; n <= b.last_schedule; ++n)
        if (!s.has_memory_bank(n) || !s.find_bank(n)[14].has_value()) return true;
    return false;
}

std::vector<parameter_section> time_switch_sections(const BaseDALI2ControlDeviceSettings& s)
{
    std::vector<parameter_section> out;
    for (parameter_section& section : s.BaseDALI2ControlDeviceSettings::get_parameter_sections())
        if (section.id != BaseDALI2ControlDeviceSettings::application_controller_section)
            out.push_back(std::move(section));
    out.emplace_back(time_switch_description_section, settings_string(1226, L"Description"), false);
    out.emplace_back(timed_jobs_section, settings_string(1827, L"Timed Jobs"), true);
    return out;
}

bool import_time_switch(BaseDALI2ControlDeviceSettings& s, pugi::xml_node node, const time_switch_banks& b)
{
    if (!s.BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
    const pugi::xml_node list = node.child("dali-memory-banks");
    if (!list) return true;
    std::vector<uint8_t> wanted;
    if (s.is_section_selected(time_switch_description_section)) wanted.push_back(time_switch_description_bank);
    if (s.is_section_selected(timed_jobs_section))
        for (unsigned n = first_timed_jobs_bank; n <= b.last_schedule; ++n) wanted.push_back(static_cast<uint8_t>(n));
    // Every bank element is loaded before any is taken: a refused file
    // leaves the banks as they were.
    std::vector<DALI2MemoryBank> loaded;
    for (uint8_t n : wanted) {
        const pugi::xml_node element = find_bank_element(list, n);
        if (!element) continue;
        DALI2MemoryBank bank(n);
        if (s.has_memory_bank(n)) bank = s.find_bank(n);
        if (!load_from_xml(element, bank)) return false;
        loaded.push_back(std::move(bank));
    }
    for (DALI2MemoryBank& bank : loaded) s.get_memory_bank(bank.bank_number()) = std::move(bank);
    return true;
}

}  // namespace

void DALI2_PSRTC_DeviceSettings::Serialize(platform::CArchive& ar) { serialize_time_switch(*this, ar); }
bool DALI2_PSRTC_DeviceSettings::is_read_required() const { return time_switch_read_required(*this, psrtc_banks); }
std::vector<parameter_section> DALI2_PSRTC_DeviceSettings::get_parameter_sections() const
{
    return time_switch_sections(*this);
}
bool DALI2_PSRTC_DeviceSettings::import_xml(pugi::xml_node node) { return import_time_switch(*this, node, psrtc_banks); }

void DALI2_RTCSeq_DeviceSettings::Serialize(platform::CArchive& ar) { serialize_time_switch(*this, ar); }
bool DALI2_RTCSeq_DeviceSettings::is_read_required() const { return time_switch_read_required(*this, rtcseq_banks); }
std::vector<parameter_section> DALI2_RTCSeq_DeviceSettings::get_parameter_sections() const
{
    return time_switch_sections(*this);
}
bool DALI2_RTCSeq_DeviceSettings::import_xml(pugi::xml_node node)
{
    return import_time_switch(*this, node, rtcseq_banks);
}
// Assigns from a 0-10 V converter's settings only: another family's bank 3
// would show as this converter's destination, fade time and ranges, and the
// next Write would send it.
DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(C0_10V_DALI2_DeviceSettings, "C0_10V_DALI2_DeviceSettings", 1)

void C0_10V_DALI2_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

bool C0_10V_DALI2_DeviceSettings::is_read_required() const
{
    if (read_required) return true;
    bool range_variant = false;
    if (has_memory_bank(0)) {
        const optional_byte variant = find_bank(0)[0x8C];
        range_variant = variant.has_value() && (variant.value() == 0xAE || variant.value() == 0xB8);
    }
    if (!has_memory_bank(3)) return true;
    const DALI2MemoryBank& bank3 = find_bank(3);
    static constexpr unsigned range_cells[] = {4, 5, 6, 8, 23, 24, 25, 26};
    static constexpr unsigned input_cells[] = {4, 5, 6, 7, 20, 41, 42, 49, 50};
    const auto missing = [&](const auto& cells) {
        for (unsigned c : cells)
            if (!bank3[c].has_value()) return true;
        return false;
    };
    return range_variant ? missing(range_cells) : missing(input_cells);
}
// Its `assign` (which also takes the older ZRVL record) is in zrvl_direct_io.cpp.
DALI_PLAIN_CONTROL_SETTINGS_IMPL_OWN_ASSIGN(DALI2PS_DeviceSettings, "DALI2PS_DeviceSettings", 4)

void DALI2PS_DeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2ControlDeviceSettings::Serialize(ar);
        ar.write_u32(record_version);
        return;
    }
    const bool without_version = ar.GetObjectSchema() == schema_without_version;
    const DALI2PS_DeviceSettings saved(*this);
    try {
        BaseDALI2ControlDeviceSettings::Serialize(ar);
        if (!without_version) serialize_version_word(ar, record_version);
    } catch (...) {
        *this = saved;
        throw;
    }
}
DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(DALISoftstart_DeviceSettings, "DALISoftstart_DeviceSettings", 1)
DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(DALIQV_Air_DeviceSettings, "DALIQV_Air_DeviceSettings", 1)

void DALIQV_Air_DeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2ControlDeviceSettings::Serialize(ar);
        ar.write_u32(record_version);
        return;
    }
    const bool without_version = ar.GetObjectSchema() == schema_without_version;
    const DALIQV_Air_DeviceSettings saved(*this);
    try {
        BaseDALI2ControlDeviceSettings::Serialize(ar);
        if (!without_version && ar.read_u32() > record_version)
            throw platform::CUserException(platform::file_newer_version_text_id);
    } catch (...) {
        *this = saved;
        throw;
    }
}

std::vector<parameter_section> DALIQV_Air_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> sections = BaseDALI2ControlDeviceSettings::get_parameter_sections();
    std::erase_if(sections, [](const parameter_section& s) {
        return s.get_id() == operating_mode_section || s.get_id() == application_controller_section;
    });
    sections.emplace_back(description_section, settings_string(1226, L"Description"), false);
    return sections;
}

bool DALIQV_Air_DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
    const pugi::xml_node banks = node.child("dali-memory-banks");
    if (!banks || !is_section_selected(description_section)) return true;
    constexpr uint8_t description_bank = 2;
    const pugi::xml_node element = find_bank_element(banks, description_bank);
    if (!element) return true;
    // Into a copy first: a bank element that does not load leaves bank 2 as it was.
    // Offsets are whole decimal numbers and every piece keeps its cell; a piece
    // that is no hex byte stays absent rather than becoming a 0 the next write
    // would send.
    DALI2MemoryBank description(description_bank);
    if (!load_from_xml(element, description, bad_hex_piece::absent_in_place, xml_offset::decimal)) return false;
    get_memory_bank(description_bank) = description;
    return true;
}
DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(DALI_JT_DeviceSettings, "DALI_JT_DeviceSettings", 4)

void DALI_JT_DeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2ControlDeviceSettings::Serialize(ar);
        serialize_version_word(ar, record_version);
        return;
    }
    const bool without_version = ar.GetObjectSchema() == schema_without_version;
    const DALI_JT_DeviceSettings saved(*this);
    try {
        BaseDALI2ControlDeviceSettings::Serialize(ar);
        if (!without_version) serialize_version_word(ar, record_version);
    } catch (...) {
        *this = saved;
        throw;
    }
}

DALISoftstart_DeviceSettings::DALISoftstart_DeviceSettings(const BaseDALI2DeviceSettings& other)
{
    static_cast<BaseDALI2DeviceSettings&>(*this) = other;
}

DALI2MemoryBank& DALISoftstart_DeviceSettings::get_memory_bank(uint32_t bank)
{
    const auto number = static_cast<uint8_t>(bank);
    if (number < 2) return BaseDALI2ControlDeviceSettings::get_memory_bank(number);
    // The control-device base refuses 255 for its own use; the soft-start's
    // banks above 1 all live in the map, that one too.
    return banks.try_emplace(number, DALI2MemoryBank(number)).first->second;
}

bool adopt_softstart_settings(CDALIDevice& device)
{
    constexpr int32_t softstart_type = 414;
    const std::shared_ptr<BaseDeviceSettings> held = device.settings;
    if (dynamic_cast<const DALISoftstart_DeviceSettings*>(held.get())) return true;
    if (device.type != softstart_type || !held) return false;
    // Only the general classes: a family's own settings are no soft-start's.
    if (typeid(*held) != typeid(BaseDALI2DeviceSettings) && typeid(*held) != typeid(BaseDALI2ControlDeviceSettings))
        return false;
    device.settings = std::make_shared<DALISoftstart_DeviceSettings>(static_cast<const BaseDALI2DeviceSettings&>(*held));
    reset_edit_settings(device);
    return true;
}

void DALISoftstart_DeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        // The banks go into the record's own block, not the base's map.
        std::map<uint8_t, DALI2MemoryBank> own;
        own.swap(banks);
        try {
            BaseDALI2ControlDeviceSettings::Serialize(ar);
        } catch (...) {
            banks.swap(own);
            throw;
        }
        banks.swap(own);
        ar.write_u32(bank_record_version);
        ar.write_u32(static_cast<uint32_t>(banks.size()));
        for (auto& [number, bank] : banks) {
            ar.write_u32(number);
            bank.Serialize(ar);
        }
        return;
    }
    // A record that breaks off leaves the object as it was.
    const DALISoftstart_DeviceSettings saved(*this);
    try {
        BaseDALI2ControlDeviceSettings::Serialize(ar);
        // The base renews its map; banks held before and not filed stay.
        for (const auto& [number, bank] : saved.banks) banks.emplace(number, bank);
        if (ar.read_u32() > bank_record_version) throw platform::CUserException(platform::file_newer_version_text_id);
        const uint32_t count = ar.read_count(8);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t number = ar.read_u32();
            // Banks 0 and 1 are the typed banks of the DALI-2 part and a bank
            // number has one byte: anything else means a damaged record.
            if (number < 2 || number > 255) throw platform::CUserException(platform::file_structure_text_id);
            DALI2MemoryBank& bank = get_memory_bank(number);
            bank.Serialize(ar);
            // The number it is filed under stays the bank's, whatever the image
            // says: the map finds the bank by that number and the device I/O
            // reads and writes the bank of that number, so an image carrying
            // another id would otherwise be sent to a bank it does not hold.
            bank.id = number;
        }
    } catch (...) {
        *this = saved;
        throw;
    }
}

bool DALISoftstart_DeviceSettings::is_read_required() const
{
    if (!has_memory_bank(3)) return true;
    const DALI2MemoryBank& bank3 = find_bank(3);
    if (!bank3.has_values(3, 7) || !bank3.has_values(16, 18)) return true;
    for (unsigned c : {power_cycle_notification_cell, application_controller_cell, operating_mode_cell})
        if (!parameters.cells[c].has_value()) return true;
    return read_required;
}

void DALISoftstart_DeviceSettings::export_xml(pugi::xml_node node) const
{
    // The root's validity part only: the device keeps no groups, scenes or
    // instances of its own in the file.
    BaseDeviceSettings::export_xml(node);
    node.remove_child("scenes");
    const auto flag = [&](unsigned c, const char* key) {
        if (const optional_byte v = parameters.cells[c])
            node.append_child(key).text().set(v.value() == 0xFF ? "enable" : "disable");
    };
    flag(application_controller_cell, "application-control-notification");
    flag(power_cycle_notification_cell, "power-cycle-notification");
    if (const optional_byte mode = parameters.cells[operating_mode_cell])
        xml_append_int_child(node, "operating-mode", mode.value());
}

bool DALISoftstart_DeviceSettings::import_xml(pugi::xml_node) { return false; }

void apply_softstart_defaults(CDALIDevice& device)
{
    auto* s = device.settings_as<DALISoftstart_DeviceSettings>();
    if (!s) return;
    if (!device.is_valid(device_valid::article_number | device_valid::article_suffix)) return;
    if (device.article_number != catalogue_article::softstart) return;
    s->set_parameter_u32(0, 0);
    s->set_parameter(DALISoftstart_DeviceSettings::operating_mode_cell, 0);
    s->set_parameter(7, 3);  // application controller and instances present
    s->set_parameter(DALISoftstart_DeviceSettings::power_cycle_notification_cell, 0);
    s->set_parameter(DALISoftstart_DeviceSettings::application_controller_cell, 0xFF);
    // Cell 1 (the indicator byte) is the device's own and stays unknown.
    const auto fill = [](DALI2MemoryBank& bank, std::span<const uint8_t> image) {
        bank.set_bytes(image.data(), image.size(), 0);
        bank.invalidate_range(1, 1);
    };
    std::array<uint8_t, 32> text_bank{};
    text_bank[0] = 0x1F;
    text_bank[2] = 0xFF;
    fill(s->get_memory_bank(2), text_bank);
    static constexpr std::array<uint8_t, 34> application_bank{
        0x21, 0x00, 0xFF, 0x00, 0x03, 0x03, 0x19, 0x32, 0x0A, 0x1E, 0, 0, 0, 0, 0, 0,
        0xFF, 0, 0, 0, 0, 0,  // destination 0: broadcast
        0, 0, 0, 0, 0, 0,     // destination 1: off
        0, 0, 0, 0, 0, 0,     // destination 2: off
    };
    fill(s->get_memory_bank(3), application_bank);
}

bool DALI_JT_DeviceSettings::is_read_required() const
{
    constexpr uint8_t invert_cell = 94;
    const auto it = banks.find(3);
    if (it == banks.end() || !it->second[0].has_value()) return true;
    if (it->second[0].value() < invert_cell) return BaseDALI2ControlDeviceSettings::is_read_required();
    return it->second[invert_cell].has_value() ? BaseDALI2ControlDeviceSettings::is_read_required() : true;
}
DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(DUZUDualDALI_DeviceSettings, "DUZUDualDALI_DeviceSettings", 4)

namespace {
constexpr uint32_t duzu_schema_without_version = 3;
}  // namespace

void DUZUDualDALI_DeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2ControlDeviceSettings::Serialize(ar);
        serialize_version_word(ar, record_version);
        return;
    }
    const bool without_version = ar.GetObjectSchema() == duzu_schema_without_version;
    const DUZUDualDALI_DeviceSettings saved(*this);
    try {
        BaseDALI2ControlDeviceSettings::Serialize(ar);
        if (!without_version) serialize_version_word(ar, record_version);
    } catch (...) {
        *this = saved;
        throw;
    }
}
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_ECOSensor_DeviceSettings)

void DALI2_EM_Guard_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        return;
    }
    if (ar.read_u32() > newest_readable_version) throw platform::CUserException(platform::file_newer_version_text_id);
}

bool DALI2_EM_Guard_DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
    const pugi::xml_node banks = node.child("dali-memory-banks");
    if (!banks) return true;
    for (const auto& [section, number] : {std::pair<int32_t, uint8_t>{5, 2}, std::pair<int32_t, uint8_t>{15, 3}}) {
        if (!is_section_selected(section)) continue;
        const pugi::xml_node element = find_bank_element(banks, number);
        if (!element) continue;
        DALI2MemoryBank image(number);
        if (!load_from_xml(element, image)) return false;
        get_memory_bank(number) = image;
    }
    return true;
}

bool DALI2_EM_Guard_DeviceSettings::is_read_required() const
{
    if (read_required) return true;
    if (!has_memory_bank(3) || !find_bank(3).has_values(3, 7)) return true;
    if (!has_memory_bank(4) || !find_bank(4).has_values(3, 2)) return true;
    // The guard observes at most 64 devices; a larger count must not send
    // the test past the end of the bank.
    const unsigned n = std::min<unsigned>(find_bank(4)[3].value(), 64);
    return n != 0 && !find_bank(4).has_values(5, 2 * n);
}

std::vector<parameter_section> DALI2_EM_Guard_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> out;
    for (parameter_section& s : BaseDALI2ControlDeviceSettings::get_parameter_sections())
        if (s.id != operating_mode_section && s.id != instances_section) out.push_back(std::move(s));
    out.emplace_back(5, settings_string(1226, L"Description"), false);
    out.emplace_back(15, settings_string(1439, L"Anwendungseinstellungen"), true);
    return out;
}

duzu_settings_services& duzu_settings_hooks()
{
    static duzu_settings_services services;
    return services;
}

namespace {
constexpr int32_t duzu_brightness_section = 15;
constexpr int32_t duzu_colour_section = 16;
}  // namespace

std::vector<parameter_section> DUZUDualDALI_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> out;
    for (parameter_section& s : BaseDALI2ControlDeviceSettings::get_parameter_sections())
        if (s.id == groups_section || s.id == power_cycle_section) out.push_back(std::move(s));
    out.emplace_back(duzu_brightness_section, settings_string(1537, L"Brightness settings"), true);
    out.emplace_back(duzu_colour_section, settings_string(1538, L"Colour temperature settings"), true);
    return out;
}

void DUZUDualDALI_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDALI2ControlDeviceSettings::export_xml(node);
    const auto& hook = duzu_settings_hooks().export_element;
    const auto it = banks.find(2);
    if (hook && it != banks.end()) hook(it->second, node);
}

bool DUZUDualDALI_DeviceSettings::import_xml(pugi::xml_node node)
{
    const bool brightness = is_section_selected(duzu_brightness_section);
    const bool colour = is_section_selected(duzu_colour_section);
    // The element is checked before anything is taken, so that a refused
    // file leaves the settings as they were.
    DALI2MemoryBank bank2(2);
    if (const auto it = banks.find(2); it != banks.end()) bank2 = it->second;
    const auto& hook = duzu_settings_hooks().import_element;
    if (hook && (brightness || colour) && !hook(node, brightness, colour, bank2)) return false;
    const bool element = static_cast<bool>(node.child("dual-dali-settings"));
    // A file without the element: the bank as the bank tools export it.
    std::optional<DALI2MemoryBank> scratch;
    if ((brightness || colour) && !element)
        if (const pugi::xml_node b = find_bank_element(node.child("dali-memory-banks"), 2)) {
            scratch.emplace(2);
            if (!load_from_xml(b, *scratch)) return false;
        }
    if (!BaseDALI2ControlDeviceSettings::import_xml(node)) return false;
    if (hook && (brightness || colour) && element) hook(node, brightness, colour, get_memory_bank(2));
    if (scratch) {
        static constexpr uint8_t brightness_cells[] = {4, 6, 15, 16, 17, 18};
        static constexpr uint8_t colour_cells[] = {5, 7, 11, 12, 13, 14};
        DALI2MemoryBank& held = get_memory_bank(2);
        const auto take = [&](const auto& cells) {
            for (const uint8_t c : cells)
                if (scratch->cells[c].has_value()) held.cells[c] = scratch->cells[c];
        };
        if (brightness) take(brightness_cells);
        if (colour) take(colour_cells);
    }
    return true;
}
namespace doviza_c31_ctrl {
// The network file names the controller's record without the namespace.
DALI_PLAIN_CONTROL_SETTINGS_IMPL_NAMED(Doviza_C31_controller_DeviceSettings, "Doviza_C31_controller_DeviceSettings")

bool Doviza_C31_controller_DeviceSettings::is_read_required() const
{
    constexpr uint8_t bank5 = 5;
    // Cell 125 is not asked: the device family does not use it.
    constexpr uint8_t used_cells[] = {7, 8, 9, 123, 124, 126, 127, 128, 129, 130, 131, 132};
    if (!has_memory_bank(bank5)) return true;
    const DALI2MemoryBank& bank = find_bank(bank5);
    for (const uint8_t c : used_cells)
        if (!bank[c].has_value()) return true;
    return false;
}

bool Doviza_C31_controller_DeviceSettings::import_xml(pugi::xml_node) { return false; }
}

void register_control_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALI2_PSRTC_DeviceSettings>(makers, archive, "DALI2_PSRTC_DeviceSettings");
    register_settings_class<DALI2_RTCSeq_DeviceSettings>(makers, archive, "DALI2_RTCSeq_DeviceSettings");
    register_settings_class<DALI2_EM_Guard_DeviceSettings>(makers, archive, "DALI2_EM_Guard_DeviceSettings");
    register_settings_class<C0_10V_DALI2_DeviceSettings>(makers, archive, "C0_10V_DALI2_DeviceSettings");
    register_settings_class<DALI2PS_DeviceSettings>(makers, archive, "DALI2PS_DeviceSettings");
    register_settings_class<DALISoftstart_DeviceSettings>(makers, archive, "DALISoftstart_DeviceSettings");
    register_settings_class<DALIQV_Air_DeviceSettings>(makers, archive, "DALIQV_Air_DeviceSettings");
    register_settings_class<DALI_JT_DeviceSettings>(makers, archive, "DALI_JT_DeviceSettings");
    // Files from before the JT device had a class of its own hold it with the
    // plain control-device settings: they become JT settings with that part
    // as it was (parameters, instances, banks). The instances and banks are
    // the same device's and mean the same in both classes; dropping them
    // would lose what the file holds (edits made offline included). A bank 3
    // without cell 94 still asks for a read.
    settings_converters().add("BaseDALI2ControlDeviceSettings", "DALI_JT_DeviceSettings",
                              [](const CDALIDevice&, const BaseDeviceSettings& old, int) -> std::unique_ptr<BaseDeviceSettings> {
                                  if (typeid(old) != typeid(BaseDALI2ControlDeviceSettings)) return nullptr;
                                  auto jt = std::make_unique<DALI_JT_DeviceSettings>();
                                  static_cast<BaseDALI2ControlDeviceSettings&>(*jt) =
                                      static_cast<const BaseDALI2ControlDeviceSettings&>(old);
                                  return jt;
                              });
    register_settings_class<DUZUDualDALI_DeviceSettings>(makers, archive, "DUZUDualDALI_DeviceSettings");
    register_settings_class<DALI2_ECOSensor_DeviceSettings>(makers, archive, "DALI2_ECOSensor_DeviceSettings");
    register_settings_class<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings>(
        makers, archive, "Doviza_C31_controller_DeviceSettings");
    // Files written by earlier builds of this program hold the controller's
    // record under the class name with its namespace; they still read as the
    // controller and are written again under the plain name.
    archive.add_alias("doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings",
                      doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings::runtime_class);
}
