#include "configurator/io/control/korrel_settings.h"

#include <pugixml.hpp>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_peek.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(DALI_LCD_DeviceSettings, "DALI_LCD_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(DALIDaylight_DeviceSettings, "DALIDaylight_DeviceSettings", platform::VERSIONABLE_SCHEMA | 2)

namespace {
// key, table number, entry count and the image's version, id and bit set.
constexpr size_t min_table_bytes = 4 + 1 + 4 + 4 + 4;
// More tables than table numbers cannot be in a sound file.
constexpr uint32_t max_tables = 256;
// The version words are unsigned: every value above this build's is a newer
// file, the highest ones too.
void check_version(uint32_t version, int32_t own)
{
    if (version > static_cast<uint32_t>(own)) throw platform::CUserException(platform::file_newer_version_text_id);
}

}  // namespace

DALI_LCD_DeviceSettings::~DALI_LCD_DeviceSettings() = default;

KorrelParameterTable& DALI_LCD_DeviceSettings::table(int number)
{
    auto [it, added] = tables.try_emplace(number);
    if (added) {
        it->second.table_number = static_cast<uint8_t>(number);
        it->second.id = static_cast<uint32_t>(number);
    }
    return it->second;
}

namespace {

// Whether the table after its number is laid out as this build writes it:
// image version 1, the number again as id, then the cells' bit set of
// version 1 or 2. An earlier record has a one-byte number and the entry
// count there, which never reads as that.
bool table_in_current_layout(const platform::CArchive& ar, int32_t key)
{
    const uint32_t bits_version = platform::peek_u32(ar, 8);
    return platform::peek_u32(ar, 0) == 1 && platform::peek_u32(ar, 4) == static_cast<uint32_t>(key) && bits_version >= 1 &&
           bits_version <= 2;
}

}  // namespace

void DALI_LCD_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(static_cast<uint32_t>(tables.size()));
        for (const auto& [key, t] : tables) {
            ar.write_i32(key);
            KorrelParameterTable image = t;
            image.id = static_cast<uint32_t>(key);
            image.Serialize(ar);
            ar.write_u32(table_record_version);
            ar.write_u32(static_cast<uint32_t>(t.entry_count));
        }
        return;
    }
    check_version(ar.read_u32(), record_version);
    // Read into a copy: a record that breaks off leaves the object as it was.
    std::map<int, KorrelParameterTable> next;
    const uint32_t n = ar.read_count(min_table_bytes);
    if (n > max_tables) throw platform::CUserException(platform::file_structure_text_id);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t key = ar.read_i32();
        KorrelParameterTable t;
        if (table_in_current_layout(ar, key)) {
            t.Serialize(ar);
            check_version(ar.read_u32(), table_record_version);
            t.entry_count = ar.read_i32();
        } else {
            ar.read_u8();  // the number once more
            t.entry_count = ar.read_i32();
            t.Serialize(ar);
        }
        t.table_number = static_cast<uint8_t>(key);
        t.id = static_cast<uint32_t>(key);
        next[key] = t;
    }
    tables = std::move(next);
}

bool DALI_LCD_DeviceSettings::import_xml(pugi::xml_node node)
{
    BaseDeviceSettings::import_xml(node);
    return false;
}

std::unique_ptr<BaseDeviceSettings> DALI_LCD_DeviceSettings::clone() const
{
    return std::make_unique<DALI_LCD_DeviceSettings>(*this);
}

bool DALI_LCD_DeviceSettings::assign(const BaseDeviceSettings& other) { return settings_record::assign_same_class(*this, other); }

DALIDaylight_DeviceSettings::DALIDaylight_DeviceSettings()
{
    for (size_t n = 0; n < table_count; ++n) reset_table(n);
}

DALIDaylight_DeviceSettings::~DALIDaylight_DeviceSettings() = default;

namespace {

void empty_table_image(std::vector<uint8_t>& image, size_t length)
{
    image.assign(length, 0);
    image[0] = static_cast<uint8_t>(length);
}

}  // namespace

void DALIDaylight_DeviceSettings::reset_table_image(std::vector<uint8_t>& image)
{
    empty_table_image(image, table_image_length);
}

void DALIDaylight_DeviceSettings::reset_motion_table_image(std::vector<uint8_t>& image)
{
    empty_table_image(image, motion_table_image_length);
}

void DALIDaylight_DeviceSettings::reset_table(size_t n)
{
    if (n >= table_count) return;
    if (n == motion_table) reset_motion_table_image(tables[n]);
    else reset_table_image(tables[n]);
}

void DALIDaylight_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_i32(record_version);
        for (const std::vector<uint8_t>& t : tables) {
            ar.write_u32(static_cast<uint32_t>(t.size()));
            ar.Write(t.data(), t.size());
        }
        ar.write_u8(feature_byte);
        ar.write_u16(password);
        ar.write_u8(bluetooth_version);
        return;
    }
    // The word is unsigned: any value above 2 is a newer file.
    const uint32_t version = ar.read_u32();
    if (version > static_cast<uint32_t>(record_version)) throw platform::CUserException(platform::file_newer_version_text_id);
    DALIDaylight_DeviceSettings next(*this);
    for (std::vector<uint8_t>& t : next.tables) {
        t.resize(ar.read_count(1));
        ar.Read(t.data(), t.size());
    }
    next.feature_byte = 0;
    if (version < 2) {
        *this = std::move(next);
        return;
    }
    next.feature_byte = ar.read_u8();
    next.password = ar.read_u16();
    next.bluetooth_version = ar.read_u8();
    *this = std::move(next);
}

// The read request is validity bit 8, so that it is kept in the network
// file with the other bits.
bool DALIDaylight_DeviceSettings::is_read_required() const { return validity.test(read_required_bit); }
void DALIDaylight_DeviceSettings::clear_read_required() { validity.reset(read_required_bit); }
void DALIDaylight_DeviceSettings::set_read_required() { validity.set(read_required_bit); }

std::unique_ptr<BaseDeviceSettings> DALIDaylight_DeviceSettings::clone() const
{
    return std::make_unique<DALIDaylight_DeviceSettings>(*this);
}

bool DALIDaylight_DeviceSettings::assign(const BaseDeviceSettings& other) { return settings_record::assign_same_class(*this, other); }

void register_korrel_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALI_LCD_DeviceSettings>(makers, archive, "DALI_LCD_DeviceSettings");
    register_settings_class<DALIDaylight_DeviceSettings>(makers, archive, "DALIDaylight_DeviceSettings");
}
