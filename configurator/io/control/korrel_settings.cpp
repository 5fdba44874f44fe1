#include "configurator/io/control/korrel_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(DALI_LCD_DeviceSettings, "DALI_LCD_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

namespace {
// key, table number, entry count and the image's version, id and bit set.
constexpr size_t min_table_bytes = 4 + 1 + 4 + 4 + 4;
// More tables than table numbers cannot be in a sound file.
constexpr uint32_t max_tables = 256;
}  // namespace

DALI_LCD_DeviceSettings::~DALI_LCD_DeviceSettings() = default;

KorrelParameterTable& DALI_LCD_DeviceSettings::table(int number)
{
    auto [it, added] = tables.try_emplace(number);
    if (added) it->second.table_number = static_cast<uint8_t>(number);
    return it->second;
}

void DALI_LCD_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_i32(record_version);
        ar.write_u32(static_cast<uint32_t>(tables.size()));
        for (auto& [key, t] : tables) {
            ar.write_i32(key);
            ar.write_u8(t.table_number);
            ar.write_i32(t.entry_count);
            t.Serialize(ar);
        }
        return;
    }
    const int32_t version = ar.read_i32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    if (version < 0) throw platform::CUserException(platform::file_structure_text_id);
    // Read into a copy: a record that breaks off leaves the object as it was.
    std::map<int, KorrelParameterTable> next;
    const uint32_t n = ar.read_count(min_table_bytes);
    if (n > max_tables) throw platform::CUserException(platform::file_structure_text_id);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t key = ar.read_i32();
        KorrelParameterTable t;
        t.table_number = ar.read_u8();
        t.entry_count = ar.read_i32();
        t.Serialize(ar);
        next[key] = t;
    }
    tables = std::move(next);
}

std::unique_ptr<BaseDeviceSettings> DALI_LCD_DeviceSettings::clone() const
{
    return std::make_unique<DALI_LCD_DeviceSettings>(*this);
}

bool DALI_LCD_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DALI_LCD_DeviceSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

void register_korrel_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    makers.add("DALI_LCD_DeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALI_LCD_DeviceSettings>()); });
    archive.add(DALI_LCD_DeviceSettings::runtime_class);
    settings_families().add("DALI_LCD_DeviceSettings", family_of<DALI_LCD_DeviceSettings>());
}
