#include "configurator/io/control/switch_settings.h"

#include "configurator/io/control/settings_class_registration.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(DALISwitch_DeviceSettings, "DALISwitch_DeviceSettings", platform::VERSIONABLE_SCHEMA | 3)

DALISwitch_DeviceSettings::~DALISwitch_DeviceSettings() = default;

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

bool DALISwitch_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DALISwitch_DeviceSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

void register_switch_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALISwitch_DeviceSettings>(makers, archive, "DALISwitch_DeviceSettings");
}
