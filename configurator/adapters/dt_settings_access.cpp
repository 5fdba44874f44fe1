/*
 * Finds or makes the extension settings that gear settings keep in a map keyed by device type. The
 * get functions share one template that inserts a missing entry and throws on one of another
 * class, while the find functions only look. The adapter's get_settings chooses between the two by
 * its create argument, sends dimmers to their family's own hook instead, and turns any
 * std::exception into null, so its callers only have to test a pointer.
 */
#include "configurator/adapters/dt_settings_access.h"

#include <stdexcept>

#include "configurator/adapters/gear_adapters.h"

namespace {

template <class T>
T* get_or_create(BaseDALI2Gear_DeviceSettings& gear)
{
    auto it = gear.extensions.find(T::device_type);
    if (it == gear.extensions.end()) it = gear.extensions.emplace(T::device_type, std::make_shared<T>()).first;
    // An entry made just above passes this cast, so the throw can only concern one that was there
    // before, and no insertion has to be undone.
    auto* typed = dynamic_cast<T*>(it->second.get());
    if (!typed) throw std::runtime_error("dev type settings not available");
    return typed;
}

}  // namespace

DT5_DeviceSettings* get_dt5_settings(BaseDALI2Gear_DeviceSettings& gear) { return get_or_create<DT5_DeviceSettings>(gear); }
DT7_DeviceSettings* get_dt7_settings(BaseDALI2Gear_DeviceSettings& gear) { return get_or_create<DT7_DeviceSettings>(gear); }
DALIDT8_DeviceSettings* get_dt8_settings(BaseDALI2Gear_DeviceSettings& gear)
{
    return get_or_create<DALIDT8_DeviceSettings>(gear);
}
DT5_DeviceSettings* find_dt5_settings(const BaseDALI2Gear_DeviceSettings& gear) { return gear.extension<DT5_DeviceSettings>(); }
DT7_DeviceSettings* find_dt7_settings(const BaseDALI2Gear_DeviceSettings& gear) { return gear.extension<DT7_DeviceSettings>(); }
DALIDT8_DeviceSettings* find_dt8_settings(const BaseDALI2Gear_DeviceSettings& gear)
{
    return gear.extension<DALIDT8_DeviceSettings>();
}

// ---------------------------------------------------------------- extension adapters

bool dt_settings_adapter_base::is_valid() const
{
    return settings_class == settings_class::dali2_dimmer || settings_class == settings_class::dali2_gear;
}

BaseDeviceSettings* dt_settings_adapter_base::get_settings(bool create) const
{
    if (!settings) return nullptr;
    try {
        if (settings_class == settings_class::dali2_dimmer) {
            if (device_type == DT5_DeviceSettings::device_type) return nullptr;  // the dimmer has no DT5 part
            const settings_family* f = family_of_class(settings_class::dali2_dimmer);
            // The family record or its hook may be absent; both are tested, and null then means
            // the same as no extension.
            return f && f->extension_settings ? f->extension_settings(*settings, device_type, create) : nullptr;
        }
        if (settings_class != settings_class::dali2_gear) return nullptr;
        // The class number is kept apart from the object, so the cast confirms it before the map
        // is touched.
        auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(settings);
        if (!gear) return nullptr;
        switch (device_type) {
        case DT5_DeviceSettings::device_type: return create ? get_dt5_settings(*gear) : find_dt5_settings(*gear);
        case DT7_DeviceSettings::device_type: return create ? get_dt7_settings(*gear) : find_dt7_settings(*gear);
        case DALIDT8_DeviceSettings::device_type: return create ? get_dt8_settings(*gear) : find_dt8_settings(*gear);
        default: return nullptr;
        }
    } catch (const std::exception&) {
        return nullptr;  // an entry of another class under the type
    }
}
