#include "configurator/settings/dali2_gear_family_settings.h"

#include <pugixml.hpp>
#include <string_view>
#include <utility>

#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/settings_import_device.h"
#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_features.h"
#include "configurator/settings/settings_texts.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_peek.h"

// The classes write nothing of their own; their schema is the gear
// record's version unless the family's class has a number of its own.
#define DALI_PLAIN_GEAR_SETTINGS_BODY(cls) \
    DALI_PLAIN_GEAR_SETTINGS_BODY_SCHEMA(cls, BaseDALI2Gear_DeviceSettings::record_version)
#define DALI_PLAIN_GEAR_SETTINGS_BODY_SCHEMA(cls, schema)                                        \
    DALI_IMPLEMENT_SERIAL(cls, #cls, platform::VERSIONABLE_SCHEMA | (schema))                    \
    std::unique_ptr<BaseDeviceSettings> cls::clone() const                                       \
    {                                                                                            \
        try {                                                                                    \
            return std::make_unique<cls>(*this);                                                 \
        } catch (...) {                                                                          \
            return nullptr;                                                                      \
        }                                                                                        \
    }                                                                                            \
    bool cls::assign(const BaseDeviceSettings& other) { return settings_record::assign_same_class(*this, other); }

#define DALI_PLAIN_GEAR_CLASSES(X)                                                                        \
    X(DT6_Vor2Ezir_DeviceSettings) X(ZeraDaliSocket_DeviceSettings) X(DALI2_PD_DeviceSettings)           \
    X(DALIExpanderMini_DeviceSettings)

DALI_PLAIN_GEAR_CLASSES(DALI_PLAIN_GEAR_SETTINGS_BODY)
// The 0-10 V output gear's class has schema 1. Earlier builds wrote 3 (the
// gear record's version); the gear record carries its own version word, so
// both read alike. It adds no data, so its copy is the gear base's, and its
// assign is the gear base's too (any DALI-2 gear source).
DALI_IMPLEMENT_SERIAL(DALI2_0_10V_DeviceSettings, "DALI2_0_10V_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

std::unique_ptr<BaseDeviceSettings> DALI2_0_10V_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

// Classes with a record of their own, registered with the plain ones.
#define DALI_OWN_RECORD_GEAR_CLASSES(X) \
    X(DALI2_0_10V_DeviceSettings) X(DALI2_RM_DeviceSettings) X(DT8_to_DT6_DeviceSettings) \
    X(DALI2_Jalousie_DeviceSettings)

namespace {

// How the rest of a device record reads from `ahead` bytes past the read
// position: the line index, two zero words, the identification's high word,
// the validity set (version at most 2, a byte count the set can hold, its
// bytes), the GTIN, the device-type set (the same) and the child count.
struct device_record_tail {
    // Every field fits, up to and with the child count.
    bool parses = false;
    // It also ends where the next record starts: no children (these gear
    // devices are no bridges), then another device record, the next line's
    // network record, the network's gear group table, or the device list of
    // a network whose own record held this device (a controller keeping its
    // buses' devices in its record): its count, then its first device record
    // or, empty, the gear group table.
    bool meets_next = false;
};

bool starts_next_record(uint32_t word)
{
    return word == static_cast<uint32_t>(CDALIDevice::device_record_magic) ||
           word == static_cast<uint32_t>(CDALINetwork::record_magic) ||
           word == static_cast<uint32_t>(CDALINetwork::gear_groups);
}

bool starts_device_list(uint32_t count, uint32_t following)
{
    return count == 0 ? following == static_cast<uint32_t>(CDALINetwork::gear_groups)
                      : following == static_cast<uint32_t>(CDALIDevice::device_record_magic);
}

device_record_tail read_device_record_tail(const platform::CArchive& ar, size_t ahead)
{
    const size_t size = ar.buffer().size();
    size_t at = ar.position() + ahead;
    const auto word = [&](size_t offset) { return platform::peek_u32(ar, at + offset - ar.position()); };
    if (at + 16 > size || word(4) != 0 || word(8) != 0) return {};
    at += 16;
    const auto flag_set = [&](size_t max_bytes) {
        if (at + 8 > size || word(0) > 2 || word(4) > max_bytes) return false;
        at += 8 + word(4);
        return at <= size;
    };
    if (!flag_set(decltype(CDALIDevice::validity)::max_bytes)) return {};
    at += 8;  // the GTIN
    if (!flag_set(decltype(CDALIDevice::device_types)::max_bytes)) return {};
    if (at + 4 > size) return {};
    const bool no_children = word(0) == 0;
    at += 4;
    const bool next = at + 4 <= size && (starts_next_record(word(0)) || (at + 8 <= size && starts_device_list(word(0), word(4))));
    return {true, no_children && next};
}

// Whether a gear record of schema 3 just read is followed by its version
// word. Records of earlier builds of this program have the same schema and
// no word, so the reader looks at what follows: inside a device record the
// word is taken where the rest of the device record parses only behind it.
// Where it parses both ways, the layout that ends the device record where
// the next record starts decides: a shifted reading keeps its fields in
// step only by chance, but then lands inside a field. Where that does not
// tell either, the record is taken as one without the word (the earlier
// layout). The word is read and ignored, so inside a device record its
// value does not matter. Where no device record follows either way (a
// record on its own), `alone` decides, and only when the word reads `word`.
bool version_word_follows(const platform::CArchive& ar, uint32_t word, bool alone)
{
    if (ar.remaining() < 4) return false;
    const device_record_tail with_word = read_device_record_tail(ar, 4), without_word = read_device_record_tail(ar, 0);
    if (with_word.parses != without_word.parses) return with_word.parses;
    if (with_word.parses) return with_word.meets_next && !without_word.meets_next;
    return alone && platform::peek_u32(ar, 0) == word;
}

}  // namespace

std::unique_ptr<BaseDeviceSettings> DALI2_RM_DeviceSettings::clone() const { return settings_record::copy_or_nothing(*this); }

bool DALI2_RM_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// The relay's and the blinds' records are written with schema 4 so that a
// file this program saves reopens with the data it saved: the gear record,
// then the word, and a reader that sees schema 4 always reads the word.
// Earlier builds of this program wrote schema 3 for the gear record alone,
// and some later ones schema 3 with the word, so a schema-3 record with the
// word cannot always be told from one without it. The look-ahead above
// tells them apart wherever the device record ends before a record start it
// knows; but where the rest of the device record reads both ways (a device
// added offline: line 0, a small identification, no GTIN, few validity
// bits) and the shifted reading also happens to end before such a start,
// the record is taken as one without the word, and everything after it is
// read four bytes out of step: wrong values in the devices that follow, or
// a file that no longer opens. Writing schema 3 would save files that can
// reopen corrupted that way. Schema-3 records of files already saved, with
// the word or without, still read as well as their bytes tell. No build has
// written a relay or blinds record of schema 4 without the word.
DALI_IMPLEMENT_SERIAL(DALI2_RM_DeviceSettings, "DALI2_RM_DeviceSettings", platform::VERSIONABLE_SCHEMA | 4)
DALI_IMPLEMENT_SERIAL(DALI2_Jalousie_DeviceSettings, "DALI2_Jalousie_DeviceSettings", platform::VERSIONABLE_SCHEMA | 4)

namespace {

template <class Settings>
void serialize_with_version_word(Settings& self, platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        self.BaseDALI2Gear_DeviceSettings::Serialize(ar);
        ar.write_u32(Settings::own_version);
        return;
    }
    const bool shared_schema = ar.GetObjectSchema() <= BaseDALI2Gear_DeviceSettings::record_version;
    const Settings saved(self);
    try {
        self.BaseDALI2Gear_DeviceSettings::Serialize(ar);
        // The word is read and ignored. Under the gear record's own schema
        // (files of earlier builds, written with and without the word) it
        // is taken only where what follows says it is there: reading it
        // always would read every later object of a file saved without it
        // four bytes out of step, and that file would reopen with corrupted
        // values; a record on its own is read with it.
        if (!shared_schema || version_word_follows(ar, Settings::own_version, true)) (void)ar.read_u32();
    } catch (...) {
        self = saved;
        throw;
    }
}

}  // namespace

void DALI2_RM_DeviceSettings::Serialize(platform::CArchive& ar) { serialize_with_version_word(*this, ar); }

void DALI2_Jalousie_DeviceSettings::Serialize(platform::CArchive& ar) { serialize_with_version_word(*this, ar); }

std::unique_ptr<BaseDeviceSettings> DALI2_Jalousie_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALI2_Jalousie_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

// Schema 4 marks the records that carry the converter's version word.
DALI_IMPLEMENT_SERIAL(DT8_to_DT6_DeviceSettings, "DT8_to_DT6_DeviceSettings", platform::VERSIONABLE_SCHEMA | 4)

void DT8_to_DT6_DeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2Gear_DeviceSettings::Serialize(ar);
        ar.write_u32(own_version);
        return;
    }
    const bool without_version = ar.GetObjectSchema() == BaseDALI2Gear_DeviceSettings::record_version;
    const DT8_to_DT6_DeviceSettings saved(*this);
    try {
        BaseDALI2Gear_DeviceSettings::Serialize(ar);
        // A version word above the one this class writes is refused like
        // every settings record's newer version: taken unread, the record of
        // a newer program could carry more than this one reads back.
        if (!without_version && ar.read_u32() > own_version)
            throw platform::CUserException(platform::file_newer_version_text_id);
    } catch (...) {
        *this = saved;
        throw;
    }
}

std::unique_ptr<BaseDeviceSettings> DT8_to_DT6_DeviceSettings::clone() const { return settings_record::copy_or_nothing(*this); }

bool DT8_to_DT6_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

std::vector<parameter_section> DT6_Vor2Ezir_DeviceSettings::get_parameter_sections() const
{
    std::vector<parameter_section> sections = BaseDALI2Gear_DeviceSettings::get_parameter_sections();
    sections.emplace_back(min_level_section, settings_string(1926, L"Min Level"), true);
    sections.emplace_back(max_level_section, settings_string(1927, L"Max Level"), true);
    sections.emplace_back(dim_to_warm_table_section, settings_string(1928, L"Dim to Warm table"), true);
    if (settings_device_supports_feature(settings_import_device().get(), further_settings_feature)) {
        sections.emplace_back(device_type_section, settings_string(1922, L"DALI Device Type"), true);
        sections.emplace_back(reset_behavior_section, settings_string(1923, L"Reset behavior"), true);
        sections.emplace_back(broadcast_disable_section, settings_string(1924, L"Disable Broadcast commands"), true);
    }
    return sections;
}

bool DT6_Vor2Ezir_DeviceSettings::import_xml(pugi::xml_node node)
{
    if (!BaseDALI2Gear_DeviceSettings::import_xml(node)) return false;
    const std::shared_ptr<CDALIDevice> target = settings_import_device();
    if (!target) return false;
    const pugi::xml_node device_element = exported_device_element(node);
    if (!device_element) return true;
    const bool further_cells =
        settings_identity_supports_feature(read_exported_device_info(device_element), further_settings_feature) &&
        settings_device_supports_feature(target.get(), further_settings_feature);
    const pugi::xml_node banks_element = node.child("dali-memory-banks");
    DALI2MemoryBank file_bank2(2), file_bank3(3);
    const pugi::xml_node bank2_element = find_bank_element(banks_element, 2);
    if (bank2_element && !load_from_xml(bank2_element, file_bank2)) return false;
    // Both bank elements are parsed before either bank is touched. The order
    // is not visible outside: a failed import is rolled back as a whole by
    // the device (its settings, groups and scenes as they were before), so a
    // table that does not read leaves the document as it was either way.
    const pugi::xml_node bank3_element = find_bank_element(banks_element, 3);
    const bool take_table = is_section_selected(dim_to_warm_table_section) && bank3_element;
    if (take_table && !load_from_xml(bank3_element, file_bank3)) return false;
    // The further cells 8..10 come only from a file that holds a bank 2
    // element: a file without one (exported before the gear had them, or
    // without the bank) leaves the three bytes the settings hold, rather
    // than setting the chosen ones to 0 and sending that on the next write.
    if (bank2_element) {
        DALI2MemoryBank& own = get_memory_bank(2);
        for (unsigned c = 3; c <= 7; ++c)
            if (file_bank2.cells[c].has_value()) own.cells[c] = file_bank2.cells[c];
        if (further_cells) {
            // A chosen cell is taken only where the file holds it: made up
            // as 0, it would go to the gear on the next write (its reported
            // device type, reset behaviour or broadcast lock) though neither
            // the gear nor the user ever gave that value.
            const std::pair<int32_t, unsigned> further[] = {{device_type_section, device_type_cell},
                                                             {broadcast_disable_section, broadcast_disable_cell},
                                                             {reset_behavior_section, reset_behavior_cell}};
            for (const auto& [section, cell] : further)
                if (is_section_selected(section) && file_bank2.cells[cell].has_value())
                    own.cells[cell] = file_bank2.cells[cell];
        }
    }
    if (take_table) banks[3] = file_bank3;
    return true;
}

bool ZeraDaliSocket_DeviceSettings::is_complete() const
{
    return has_parameters(0, 4) && has_parameters(scenes_cell, 16) && has_parameters(fade_cell, 1) &&
           has_parameters(power_on_level_cell, 1) && has_parameters(system_failure_level_cell, 1);
}

bool ZeraDaliSocket_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t&) const
{
    out = nullptr;
    return false;
}

void register_plain_gear_settings(settings_class_registry& factory)
{
#define DALI_PLAIN_GEAR_REGISTER(cls) \
    factory.add(#cls, [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<cls>()); });
    DALI_PLAIN_GEAR_CLASSES(DALI_PLAIN_GEAR_REGISTER)
    DALI_OWN_RECORD_GEAR_CLASSES(DALI_PLAIN_GEAR_REGISTER)
#undef DALI_PLAIN_GEAR_REGISTER
}

void register_plain_gear_archive_classes(platform::archive_class_registry& archive)
{
#define DALI_PLAIN_GEAR_REGISTER(cls) archive.add(cls::runtime_class);
    DALI_PLAIN_GEAR_CLASSES(DALI_PLAIN_GEAR_REGISTER)
    DALI_OWN_RECORD_GEAR_CLASSES(DALI_PLAIN_GEAR_REGISTER)
#undef DALI_PLAIN_GEAR_REGISTER
}
