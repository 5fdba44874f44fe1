/*
 * Strips the network key cells from radio settings whenever they are copied, stored, loaded,
 * exported or imported, and leaves the rest to the gear base class. The copy operations call the
 * base first and then clear the cells, and export builds on such a copy. Loading and import clear
 * them once the base has filled the banks.
 */
#include "configurator/settings/radio_settings.h"

#include <pugixml.hpp>

#include "configurator/settings/settings_record.h"

// The schema is the gear record's: the class writes nothing of its own.
DALI_IMPLEMENT_SERIAL(DALI2_Radio_DeviceSettings, "DALI2_Radio_DeviceSettings",
                      platform::VERSIONABLE_SCHEMA | BaseDALI2Gear_DeviceSettings::record_version)

void forget_wifi_key(base_memory_bank& image)
{
    using s = DALI2_Radio_DeviceSettings;
    // With first cell 40 and count 33 this clears 40 to 72; 73 is the excluded end.
    for (unsigned c = s::key_first_cell; c < unsigned(s::key_first_cell) + s::key_cell_count; ++c) image[c].reset();
}

DALI2_Radio_DeviceSettings::DALI2_Radio_DeviceSettings(const DALI2_Radio_DeviceSettings& other)
    : BaseDALI2Gear_DeviceSettings(other)
{
    forget_wifi_key();
}

DALI2_Radio_DeviceSettings& DALI2_Radio_DeviceSettings::operator=(const DALI2_Radio_DeviceSettings& other)
{
    // Without this return, assigning an object to itself would drop the key it holds.
    if (this == &other) return *this;
    BaseDALI2Gear_DeviceSettings::operator=(other);
    forget_wifi_key();
    return *this;
}

void DALI2_Radio_DeviceSettings::forget_wifi_key()
{
    const auto it = banks.find(wifi_bank);
    if (it != banks.end()) ::forget_wifi_key(it->second);
}

void DALI2_Radio_DeviceSettings::Serialize(platform::CArchive& ar)
{
    // The cells must be empty before the base stores them, so saving also drops the key from this
    // object.
    forget_wifi_key();
    BaseDALI2Gear_DeviceSettings::Serialize(ar);
    // A file written before the key was kept out may still hold one.
    if (!ar.IsStoring()) forget_wifi_key();
}

std::unique_ptr<BaseDeviceSettings> DALI2_Radio_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALI2_Radio_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

void DALI2_Radio_DeviceSettings::export_xml(pugi::xml_node node) const
{
    DALI2_Radio_DeviceSettings without_key(*this);
    without_key.BaseDALI2Gear_DeviceSettings::export_xml(node);
}

bool DALI2_Radio_DeviceSettings::import_xml(pugi::xml_node node)
{
    const bool ok = BaseDALI2Gear_DeviceSettings::import_xml(node);
    forget_wifi_key();
    return ok;
}
