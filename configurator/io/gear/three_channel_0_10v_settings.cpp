#include "configurator/io/gear/three_channel_0_10v_settings.h"

#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive.h"

DALI_IMPLEMENT_SERIAL(_3x0_10v_DALI_DeviceSettings, "_3x0_10v_DALI_DeviceSettings",
                      platform::VERSIONABLE_SCHEMA | _3x0_10v_DALI_DeviceSettings::record_version)

_3x0_10v_DALI_DeviceSettings::~_3x0_10v_DALI_DeviceSettings() = default;

KorrelParameterTable& _3x0_10v_DALI_DeviceSettings::get_channel_table(unsigned channel)
{
    const auto [it, made] = channels.try_emplace(static_cast<int32_t>(channel), static_cast<uint8_t>(channel));
    return it->second;
}

void _3x0_10v_DALI_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(static_cast<uint32_t>(channels.size()));
        for (auto& [number, table] : channels) {
            ar.write_u32(static_cast<uint32_t>(number));
            table.Serialize(ar);
            ar.write_u32(1);
            ar.write_u32(table.table_number);
        }
        ar.write_u8(operating_mode);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read into new values: a record that breaks off leaves the object as it was.
    std::map<int32_t, KorrelParameterTable> next;
    uint8_t mode = 0;
    const uint32_t count = ar.read_count(version >= 2 ? 12 : 8);
    for (uint32_t i = 0; i < count; ++i) {
        const auto number = static_cast<int32_t>(ar.read_u32());
        KorrelParameterTable table(static_cast<uint8_t>(number));
        if (version >= 2) {
            table.Serialize(ar);
            ar.read_u32();
            table.table_number = static_cast<uint8_t>(ar.read_u32());
        } else {
            const uint32_t bytes = ar.read_count(1);
            for (uint32_t k = 0; k < bytes; ++k) {
                const uint8_t v = ar.read_u8();
                if (k < table.cells.size()) table.cells[k] = v;
            }
        }
        next[number] = table;
    }
    if (version >= 2) mode = ar.read_u8();
    channels = std::move(next);
    operating_mode = mode;
}

std::unique_ptr<BaseDeviceSettings> _3x0_10v_DALI_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool _3x0_10v_DALI_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const _3x0_10v_DALI_DeviceSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

int get_3x0_10v_channel_count(const CDALIDevice& device)
{
    const std::string& suffix = device.article_suffix;
    for (int n = 1; n <= 3; ++n)
        if (suffix.find("-" + std::to_string(n) + "-HS") != std::string::npos) return n;
    return 1;
}

void register_3x0_10v_settings(settings_class_registry& factory, platform::archive_class_registry& archive)
{
    factory.add("_3x0_10v_DALI_DeviceSettings",
                [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<_3x0_10v_DALI_DeviceSettings>()); });
    archive.add(_3x0_10v_DALI_DeviceSettings::runtime_class);
}
