#include "configurator/io/control/rtc_gear_settings.h"

#include "configurator/adapters/clock_dates.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/family_records.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(DALIRTC_DeviceSettings_2, "DALIRTC_DeviceSettings_2", platform::VERSIONABLE_SCHEMA | 1)

void DALIRTC_DeviceSettings_2::Serialize(platform::CArchive& ar)
{
    BaseDALI2Gear_DeviceSettings::Serialize(ar);
    serialize_version_word(ar, record_version);
}

std::unique_ptr<BaseDeviceSettings> DALIRTC_DeviceSettings_2::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALIRTC_DeviceSettings_2::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

bool DALIRTC_DeviceSettings_2::has_valid_clock() const
{
    if (!has_parameters(clock_cell, 6)) return false;
    const calendar_fields f{2000 + get_parameter(clock_cell + 5), get_parameter(clock_cell + 4),
                            get_parameter(clock_cell + 3),        get_parameter(clock_cell + 2),
                            get_parameter(clock_cell + 1),        get_parameter(clock_cell)};
    return is_valid_calendar(f);
}

void register_rtc_gear_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    makers.add("DALIRTC_DeviceSettings_2",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALIRTC_DeviceSettings_2>()); });
    archive.add(DALIRTC_DeviceSettings_2::runtime_class);
    settings_families().add("DALIRTC_DeviceSettings_2", family_of<DALIRTC_DeviceSettings_2>());
}
