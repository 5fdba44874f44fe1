#include "configurator/settings/dali2_gear_family_settings.h"

#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"

// The schema is the gear record's: the classes write nothing of their own.
#define DALI_PLAIN_GEAR_SETTINGS_BODY(cls)                                                       \
    DALI_IMPLEMENT_SERIAL(cls, #cls, platform::VERSIONABLE_SCHEMA | BaseDALI2Gear_DeviceSettings::record_version) \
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
    X(DALI2_0_10V_DeviceSettings) X(DALIExpanderMini_DeviceSettings)                                    \
    X(DALI2_RM_DeviceSettings) X(DT8_to_DT6_DeviceSettings) X(DALI2_Jalousie_DeviceSettings)

DALI_PLAIN_GEAR_CLASSES(DALI_PLAIN_GEAR_SETTINGS_BODY)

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
#undef DALI_PLAIN_GEAR_REGISTER
}

void register_plain_gear_archive_classes(platform::archive_class_registry& archive)
{
#define DALI_PLAIN_GEAR_REGISTER(cls) archive.add(cls::runtime_class);
    DALI_PLAIN_GEAR_CLASSES(DALI_PLAIN_GEAR_REGISTER)
#undef DALI_PLAIN_GEAR_REGISTER
}
