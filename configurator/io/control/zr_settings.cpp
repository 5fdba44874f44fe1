#include "configurator/io/control/zr_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_records.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"

DALI_PLAIN_CONTROL_SETTINGS_IMPL_SCHEMA(DALIZR_NFCDeviceSettings, "DALIZR_NFCDeviceSettings", 2)

void DALIZR_NFCDeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2ControlDeviceSettings::Serialize(ar);
    if (serialize_bank_list_record(ar, *this) < 2) migrate_flat_instance_parameters(*this);
}

bool DALIZR_NFCDeviceSettings::any_other_input_in_mode_1() const
{
    for (uint8_t bank = 4; bank <= 6; ++bank) {
        if (!has_memory_bank(bank)) return false;
        const optional_byte mode = find_bank(bank)[19];
        if (mode && (mode.value() & 0x0F) == 1) return true;
    }
    return false;
}

void register_zr_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    makers.add("DALIZR_NFCDeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALIZR_NFCDeviceSettings>()); });
    archive.add(DALIZR_NFCDeviceSettings::runtime_class);
    settings_families().add("DALIZR_NFCDeviceSettings", family_of<DALIZR_NFCDeviceSettings>());
}
