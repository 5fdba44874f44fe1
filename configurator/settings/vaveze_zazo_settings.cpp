/*
 * Builds the luminaire's settings from older gear settings, stores and loads them with their two
 * memory banks, and registers the class for creation by name and for archives. Validity bits in
 * the old settings become presence of parameter cells in the new ones. Loading works on the live
 * object and falls back to a saved copy when anything throws.
 */
#include "configurator/settings/vaveze_zazo_settings.h"

#include <fmt/format.h>

#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(VavezeZazoDeviceSettings, "VavezeZazoDeviceSettings",
                      platform::VERSIONABLE_SCHEMA | VavezeZazoDeviceSettings::record_version)

VavezeZazoDeviceSettings::VavezeZazoDeviceSettings(const BaseClass0_DeviceSettings& old)
{
    using c0 = BaseClass0_DeviceSettings;
    const auto known = [&](unsigned bit) { return old.validity.test(bit); };
    // The mask fills cells 0 to 3 with the low byte first: 0x8421 gives 0x21, 0x84, 0, 0.
    if (known(c0::groups_bit)) set_groups(old.groups);
    if (known(c0::scenes_bit))
        for (unsigned n = 0; n < 16; ++n) parameters.cells[scenes_cell + n] = old.scene_levels[n];
    if (known(c0::max_level_bit)) parameters.cells[max_level_cell] = old.max_level;
    if (known(c0::min_level_bit)) parameters.cells[min_level_cell] = old.min_level;
    if (known(c0::power_on_level_bit)) parameters.cells[power_on_level_cell] = old.power_on_level;
    if (known(c0::system_failure_level_bit)) parameters.cells[system_failure_level_cell] = old.system_failure_level;
    // Both values share one cell, so it stays absent unless both are known. Time 7 and rate 3 give
    // 16 * 7 + 3 = 0x73.
    if (known(c0::fade_time_bit) && known(c0::fade_rate_bit))
        parameters.cells[fade_cell] = static_cast<uint8_t>(16 * old.fade_time + (old.fade_rate & 0x0F));
}

void VavezeZazoDeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2DeviceSettings::Serialize(ar);
        ar.write_u32(record_version);
        bank2.Serialize(ar);
        bank3.Serialize(ar);
        return;
    }
    // A record that breaks off anywhere leaves the object as it was.
    const VavezeZazoDeviceSettings saved(*this);
    // The base part is read straight into this object before the version is checked, so even a
    // refused version has something to undo.
    try {
        BaseDALI2DeviceSettings::Serialize(ar);
        const uint32_t version = ar.read_u32();
        if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
        VavezeZazoBank2 next2;
        VavezeZazoBank3 next3;
        next2.Serialize(ar);
        next3.Serialize(ar);
        bank2 = next2;
        bank3 = next3;
    } catch (...) {
        *this = saved;
        throw;
    }
}

std::unique_ptr<BaseDeviceSettings> VavezeZazoDeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool VavezeZazoDeviceSettings::assign(const BaseDeviceSettings& other)
{
    // An exception during the copy is reported as false, the same answer as for another class.
    try {
        return settings_record::assign_same_class(*this, other);
    } catch (...) {
        return false;
    }
}

DALI2MemoryBank* VavezeZazoDeviceSettings::member_bank(uint8_t number)
{
    if (number == 2) return &bank2;
    if (number == 3) return &bank3;
    return nullptr;
}

std::wstring& VavezeZazoDeviceSettings::get_serial_number_text(std::wstring& out) const
{
    out.clear();
    // Cells 8 and 9 must be known as well, although the text doesn't show them.
    for (unsigned c = 6; c <= 10; ++c)
        if (!bank2[c].has_value()) return out;
    // Cells 24, 5 and 200 give "2024-05-200".
    const std::string text = fmt::format("{:04d}-{:02d}-{}", 2000 + bank2[6].value(), bank2[7].value(),
                                         unsigned(bank2[10].value()));
    // The text holds only digits and hyphens, so widening it character by character is enough.
    out.assign(text.begin(), text.end());
    return out;
}

void register_vaveze_zazo_settings(settings_class_registry& factory)
{
    factory.add("VavezeZazoDeviceSettings",
                [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<VavezeZazoDeviceSettings>()); });
}

void register_vaveze_zazo_archive_class(platform::archive_class_registry& archive)
{
    archive.add(VavezeZazoDeviceSettings::runtime_class);
}
