/*
 * Holds the settings of switch couplers and moves them between memory, the network file, device
 * XML and CSV records. The newer class keeps four byte lists beside a few general values, and
 * validity bits tell which lists the CSV export may use. The older class keeps an image and
 * numbered tables and is registered with the archive alone. Loading and XML import both fill a
 * separate object or local values first and take them over at the end, so a record that breaks off
 * does not leave a mixture in the class's own fields.
 */
#include "configurator/io/control/switch_settings.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/text/base64.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/model/csv_data.h"
#include "configurator/model/dali_device.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(DALISwitch_DeviceSettings, "DALISwitch_DeviceSettings", platform::VERSIONABLE_SCHEMA | 3)
DALI_IMPLEMENT_SERIAL(DALISwitch_DeviceSettings2, "DALISwitch_DeviceSettings2", platform::VERSIONABLE_SCHEMA | 1)

DALISwitch_DeviceSettings::~DALISwitch_DeviceSettings() = default;

// The order and widths of the writes are the file format, so the reading half must mirror them
// exactly. A new field needs a higher schema and a version test on reading, as the address fields
// have from 2 and the general flags from 3.
void DALISwitch_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(schema);
        ar.write_u8(access_mode);
        ar.write_u8(destination_address);
        ar.write_u8(extra_parameter);
        ar.write_u8(dali_address);
        ar.write_i32(dali_address_enabled);
        for (const std::vector<uint8_t>& l : lists) {
            ar.write_u32(static_cast<uint32_t>(l.size()));
            ar.Write(l.data(), l.size());
        }
        ar.write_u8(static_cast<uint8_t>(general_flags.size()));
        ar.Write(general_flags.data(), general_flags.size());
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > schema) throw platform::CUserException(platform::file_newer_version_text_id);
    // A record is read whole before it replaces the settings.
    DALISwitch_DeviceSettings next(*this);
    // The copy was taken after the base class had loaded its part, so assigning it back at the end
    // keeps the base values just read. Copied any earlier, it would put the old ones back. A throw
    // from here on leaves this class's fields as they were, but the base part is already loaded.
    next.access_mode = ar.read_u8();
    next.destination_address = ar.read_u8();
    next.extra_parameter = ar.read_u8();
    if (version >= 2) {
        next.dali_address = ar.read_u8();
        next.dali_address_enabled = ar.read_i32();
    } else {
        next.dali_address = 0;
        next.dali_address_enabled = 0;
    }
    for (std::vector<uint8_t>& l : next.lists) {
        l.resize(ar.read_count(1));
        ar.Read(l.data(), l.size());
    }
    if (version >= 3) {
        // The stored count may differ from four. All n bytes are consumed so that the archive
        // stands at the next record: with n = 6 the last two are dropped, with n = 2 the last two
        // flags stay 0. Records before schema 3 leave the flags as the object had them.
        const uint8_t n = ar.read_u8();
        std::vector<uint8_t> bytes(n);
        ar.Read(bytes.data(), bytes.size());
        next.general_flags.fill(0);
        for (size_t i = 0; i < next.general_flags.size() && i < bytes.size(); ++i) next.general_flags[i] = bytes[i];
    }
    *this = std::move(next);
}

std::unique_ptr<BaseDeviceSettings> DALISwitch_DeviceSettings::clone() const
{
    return std::make_unique<DALISwitch_DeviceSettings>(*this);
}

// Settings of another class are refused with false and nothing changes; assigning an object to
// itself counts as success.
bool DALISwitch_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DALISwitch_DeviceSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

namespace {

// The decimal text of an element as a whole; none for a missing element or
// a text that is no number.
std::optional<long> decimal_text(pugi::xml_node node)
{
    if (!node) return std::nullopt;
    const std::string text = node.text().get();
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The number must reach the end of the text: "12" and " 12" give 12, while "12 " and "12a"
    // give none, as strtol skips leading blanks only.
    if (end == text.c_str() || *end != 0) return std::nullopt;
    return v;
}

}  // namespace

void DALISwitch_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    // The base export may have added these two elements; they are taken out because a switch's XML
    // does not carry them.
    node.remove_child("groups");
    node.remove_child("scenes");
    xml_append_int_child(node, "access-mode", access_mode);
    xml_append_int_child(node, "events-address", destination_address);
    xml_append_int_child(node, "seq-flags", extra_parameter);
    // A disabled address is written as an empty element, which import_xml reads back as no
    // address; writing 0 instead would enable short address 0.
    if (dali_address_enabled)
        xml_append_int_child(node, "short-address", dali_address);
    else
        xml_append_text_child(node, "short-address");
    pugi::xml_node tables = node.append_child("data-tables");
    for (size_t n = 0; n < lists.size(); ++n) {
        // A table without bytes can be left out, since import_xml empties all four lists before it
        // fills any.
        if (lists[n].empty()) continue;
        // Every table is written whatever its length: a table left out would
        // be lost on the next import.
        const std::string text = base64_encode(lists[n], base64_layout{76, true});
        pugi::xml_node table = tables.append_child("table");
        table.append_attribute("number") = static_cast<unsigned>(n);
        table.text().set(text.c_str());
    }
}

bool DALISwitch_DeviceSettings::import_xml(pugi::xml_node node)
{
    // The base import also works on the copy, so a refusal at any later point leaves the whole
    // object unchanged, base values included.
    DALISwitch_DeviceSettings next(*this);
    if (!next.BaseDeviceSettings::import_xml(node)) return false;
    if (const std::optional<long> v = decimal_text(node.child("access-mode"))) next.access_mode = static_cast<uint8_t>(*v);
    if (const std::optional<long> v = decimal_text(node.child("events-address")))
        next.destination_address = static_cast<uint8_t>(*v);
    if (const std::optional<long> v = decimal_text(node.child("seq-flags"))) next.extra_parameter = static_cast<uint8_t>(*v);
    const std::optional<long> address = decimal_text(node.child("short-address"));
    // A DALI short address is 0..63: any other value would later be sent to
    // the coupler as its address, so such a file is refused as a whole.
    if (address && (*address < 0 || *address > 63)) return false;
    // Unlike the keys above, a short address that is missing, empty or no number does not keep the
    // old value: it becomes 0 and disabled.
    next.dali_address = address ? static_cast<uint8_t>(*address) : 0;
    next.dali_address_enabled = address ? 1 : 0;
    for (std::vector<uint8_t>& l : next.lists) l.clear();
    for (pugi::xml_node table : node.child("data-tables").children("table")) {
        const std::string number_text = table.attribute("number").value();
        char* end = nullptr;
        const long number = std::strtol(number_text.c_str(), &end, 10);
        // A table whose number is not decimal is skipped, whereas a decimal one outside 0..3
        // refuses the file.
        if (number_text.empty() || *end != 0) continue;
        // The device has four tables: another number is no file of this class.
        if (number < 0 || number > 3) return false;
        // Any length is taken, as the export writes tables of any length: a
        // bound here would empty a table on the way back in. The text itself
        // bounds what is decoded.
        const std::optional<std::vector<uint8_t>> bytes = base64_decode(table.text().get());
        // Text that cannot be decoded leaves the table empty without failing the import. When a
        // number occurs twice, the later table wins.
        next.lists[static_cast<size_t>(number)] = bytes ? *bytes : std::vector<uint8_t>{};
    }
    *this = std::move(next);
    return true;
}

// Goes by the bytes the lists hold, not by the validity bits, so one empty list is enough to ask
// the user.
bool DALISwitch_DeviceSettings::is_complete() const
{
    if (std::all_of(lists.begin(), lists.end(), [](const std::vector<uint8_t>& l) { return !l.empty(); })) return true;
    const switch_settings_services& hooks = switch_settings_hooks();
    return !hooks.confirm_incomplete_export || hooks.confirm_incomplete_export();
}

// On success the caller owns the record put in out; on false, for a kind of 4 or more, out is
// untouched.
bool DALISwitch_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& kind) const
{
    if (kind >= list_count) return false;
    auto record = std::make_unique<DALIControlsData>();
    record->dali2 = 0;
    record->instance_type = 0;
    record->instance_number = static_cast<uint8_t>(kind);
    for (int32_t field : {DALIControlsData::dali2_field, DALIControlsData::instance_type_field,
                          DALIControlsData::instance_number_field})
        record->set_field_valid(field);
    // A table not marked valid still yields a record, with only the three identifying fields
    // valid. Kind 2 tests bit 4; a default list of 12 bytes is copied whole and gives a count of
    // 12.
    if (validity.test(list_bit(kind))) {
        const std::vector<uint8_t>& l = lists[kind];
        const size_t n = std::min<size_t>(l.size(), record->function_values.size());
        std::copy_n(l.begin(), n, record->function_values.begin());
        record->set_field_valid(DALIControlsData::function_values_field);
        record->counts[0] = static_cast<int32_t>(n);
        record->set_field_valid(DALIControlsData::function_count_field);
    }
    out = record.release();
    return true;
}

// Does nothing when the device has no settings or those of another class. The reactions and the
// general flags are not touched.
void apply_switch_defaults(CDALIDevice& device)
{
    auto* s = dynamic_cast<DALISwitch_DeviceSettings*>(device.settings.get());
    if (!s) return;
    s->access_mode = 1;
    s->dali_address = 0;
    s->dali_address_enabled = 0;
    s->validity.set(DALISwitch_DeviceSettings::address_bit);
    s->destination_address = 0;
    s->validity.set(DALISwitch_DeviceSettings::general_bit);
    static const std::array<std::vector<uint8_t>, DALISwitch_DeviceSettings::list_count> defaults{{
        {0xFF, 0x00, 0x00, 0x00, 0x05, 0x00, 0x40, 0x00, 0x01, 0x00, 0x00, 0x00},
        {0xFF, 0x00, 0x00, 0x00, 0x01, 0x01, 0xC7, 0x40, 0x0B, 0x00, 0x00, 0x00},
        {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x01, 0x00, 0x00, 0x00},
        {0xFF, 0x00, 0x00, 0x00, 0x02, 0x02, 0xC7, 0x40, 0x0B, 0x00, 0x00, 0x00},
    }};
    s->lists = defaults;
    // 60 is 4 + 8 + 16 + 32, bits 2 to 5, the validity bits of the four lists.
    s->set_valid_flags(60);
}

DALISwitch_DeviceSettings2::~DALISwitch_DeviceSettings2() = default;

void DALISwitch_DeviceSettings2::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(schema);
        image.Serialize(ar);
        ar.write_u32(static_cast<uint32_t>(tables.size()));
        for (auto& [number, table] : tables) {
            ar.write_u32(number);
            // The qualified call stores just the table's array part; its version and entry count
            // follow by hand, and the reading half takes them in the same order.
            table.DALIDataArray<255>::Serialize(ar);
            ar.write_u32(table_version);
            ar.write_u32(static_cast<uint32_t>(table.entry_count));
        }
        return;
    }
    if (ar.read_u32() > schema) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read whole before it replaces the settings.
    DALIDataArray<1000> next_image;
    next_image.Serialize(ar);
    std::map<uint32_t, KorrelParameterTable> next_tables;
    const uint32_t count = ar.read_count(4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t number = ar.read_u32();
        KorrelParameterTable table(static_cast<uint8_t>(number));
        table.DALIDataArray<255>::Serialize(ar);
        if (ar.read_u32() > table_version) throw platform::CUserException(platform::file_newer_version_text_id);
        table.entry_count = static_cast<int32_t>(ar.read_u32());
        // A number stored twice: the first table read stays.
        next_tables.emplace(number, std::move(table));
    }
    image = std::move(next_image);
    tables = std::move(next_tables);
}

std::unique_ptr<BaseDeviceSettings> DALISwitch_DeviceSettings2::clone() const
{
    return std::make_unique<DALISwitch_DeviceSettings2>(*this);
}

bool DALISwitch_DeviceSettings2::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DALISwitch_DeviceSettings2*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

KorrelParameterTable& DALISwitch_DeviceSettings2::get_table(uint32_t number)
{
    // The table is built only when the number is new. References handed out earlier stay valid, as
    // inserting into a std::map does not move its elements.
    return tables.try_emplace(number, static_cast<uint8_t>(number)).first->second;
}

// One instance serves the whole program, created on the first call. Callers fill it through the
// reference, and is_complete looks at it on each call that finds an empty list.
switch_settings_services& switch_settings_hooks()
{
    static switch_settings_services services;
    return services;
}

// The template call also enters the class in settings_families, so the newer class is known to
// three registries.
void register_switch_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALISwitch_DeviceSettings>(makers, archive, "DALISwitch_DeviceSettings");
    // Only read from older files; the factory never makes it for a device.
    archive.add(DALISwitch_DeviceSettings2::runtime_class);
}
