/*
 * Stores and copies an interface node's settings: the bus settings record, then a version number
 * and two texts that nothing here interprets.
 */
#include "configurator/pages/multi_device/pcmm_settings.h"

#include "platform/archive/archive.h"

using platform::CArchive;
using platform::CUserException;

DALI_IMPLEMENT_SERIAL(PCMMSettings, "PCMMSettings", 1)

PCMMSettings::PCMMSettings()
{
    vendor_name = manufacturer;
    // Sets bit 1, not the bit 0 that is_complete() tests.
    validity.set(1);
}

void PCMMSettings::Serialize(CArchive& ar)
{
    DALIBusSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_string(first_text);
        ar.write_string(second_text);
        return;
    }
    // A record with a higher version is refused before its texts are read; lower numbers are read
    // in the same layout.
    if (ar.read_u32() > record_version) throw CUserException(platform::file_newer_version_text_id);
    // Both texts are read before either member changes, so an exception from the second read
    // leaves the old pair intact.
    std::wstring first = ar.read_string();
    std::wstring second = ar.read_string();
    first_text = std::move(first);
    second_text = std::move(second);
}

std::unique_ptr<BaseDeviceSettings> PCMMSettings::clone() const { return std::make_unique<PCMMSettings>(*this); }

bool PCMMSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const PCMMSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

void register_pcmm_archive_class(platform::archive_class_registry& registry) { registry.add(PCMMSettings::runtime_class); }
