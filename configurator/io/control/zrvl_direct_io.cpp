#include "configurator/io/control/zrvl_direct_io.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(DALIPS_ZRVLDeviceSettings, "DALIPS_ZRVLDeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

DALIPS_ZRVLDeviceSettings::~DALIPS_ZRVLDeviceSettings() = default;

void DALIPS_ZRVLDeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDALI2DeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
    } else if (ar.read_u32() > record_version) {
        throw platform::CUserException(platform::file_newer_version_text_id);
    }
    logs.Serialize(ar);
    settings.Serialize(ar);
}

std::unique_ptr<BaseDeviceSettings> DALIPS_ZRVLDeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALIPS_ZRVLDeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

void register_zrvl_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    makers.add("DALIPS_ZRVLDeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALIPS_ZRVLDeviceSettings>()); });
    archive.add(DALIPS_ZRVLDeviceSettings::runtime_class);
    settings_families().add("DALIPS_ZRVLDeviceSettings", family_of<DALIPS_ZRVLDeviceSettings>());
    // A loaded file's older power-supply record becomes the current class:
    // its DALI-2 part as it was, its two banks as banks 2 and 3.
    settings_converters().add("DALIPS_ZRVLDeviceSettings", "DALI2PS_DeviceSettings",
                              [](const CDALIDevice&, const BaseDeviceSettings& old, int) {
                                  return upgrade_power_supply_settings(old);
                              });
}

// From the older ZRVL settings only their two bank images: the logs become
// bank 2, the settings bank 3 (made when missing); anything else but its own
// class is refused. Its own class is copied whole: a failed read puts the
// values saved before it back by such an assign (refused, the settings would
// keep the banks half read), and the page's edit copy takes the device's
// values in place by one, so that the panels' adapters keep their object.
bool DALI2PS_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    if (const auto* older = dynamic_cast<const DALIPS_ZRVLDeviceSettings*>(&other)) {
        get_memory_bank(2) = older->logs;
        get_memory_bank(3) = older->settings;
        return true;
    }
    return settings_record::assign_same_class(*this, other);
}

std::unique_ptr<BaseDeviceSettings> upgrade_power_supply_settings(const BaseDeviceSettings& old)
{
    const auto* older = dynamic_cast<const DALIPS_ZRVLDeviceSettings*>(&old);
    if (!older) return nullptr;
    auto next = std::make_unique<DALI2PS_DeviceSettings>();
    static_cast<BaseDALI2DeviceSettings&>(*next) = static_cast<const BaseDALI2DeviceSettings&>(*older);
    next->assign(*older);
    return next;
}

io_results_t zrvl_power_supply_io::read_device(CDALIDevice& device)
{
    const io_results_t base = BaseDALI2DeviceIO::read_device(device);
    if (base == io_device_missing) return io_device_missing;
    bool something = base == io_success || base == io_partial;
    bool missing = base != io_success;
    const std::shared_ptr<BaseDeviceSettings> keep = device.settings;
    auto* s = dynamic_cast<DALIPS_ZRVLDeviceSettings*>(keep.get());
    if (!s) return io_wrong_settings;
    if (device.short_address >= 64 || (device.device_class != device_class::dali2_control_device &&
                                       device.device_class != device_class::control_gear))
        return something ? io_partial : io_device_missing;

    for (const bank_cell_range& range : {bank_cell_range{2, 0x03, 14}, bank_cell_range{2, 0x20, 3}}) {
        if (read_device_memory_bank_ranges(device, s->logs, range))
            something = true;
        else
            missing = true;
    }
    if (read_device_memory_bank_ranges(device, s->settings, {3, 0, 0}))
        something = true;
    else
        missing = true;
    if (!something) return io_device_missing;
    s->validity.reset(0);
    return missing ? io_partial : io_success;
}

io_results_t zrvl_power_supply_io::write_device(CDALIDevice& device, BaseDeviceSettings& settings)
{
    const io_results_t result = BaseDALI2DeviceIO::write_device(device, settings);
    auto* s = dynamic_cast<DALIPS_ZRVLDeviceSettings*>(&settings);
    if (!s) return io_wrong_settings;
    if (!s->settings.has_values(0x03, 4)) return result;
    if (device.device_class != device_class::dali2_control_device || device.short_address >= 64)
        return io_command_failed;
    // Cells 07..0A without a value stay as the device has them.
    return write_bank_location_dali24(device, s->settings, get_dali_address_byte(device), {3, 0x03, 8})
               ? result
               : io_command_failed;
}
