/*
 * Finds a numbered memory bank in DALI-2 gear or control-device settings; the class number picks
 * the cast, and a failed cast or another class gives null.
 */
#include "configurator/adapters/settings_bank_access.h"

#include <stdexcept>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_settings.h"

DALI2MemoryBank* map_bank_of(BaseDeviceSettings& settings, int32_t settings_class, uint8_t number, bool create)
{
    if (settings_class == settings_class::dali2_gear) {
        auto* gear = dynamic_cast<BaseDALI2Gear_DeviceSettings*>(&settings);
        if (!gear) return nullptr;
        // Without create, an absent bank from 2 up gives null here, because get_memory_bank would
        // insert it; 0, 1 and 255 go straight on.
        if (number >= 2 && number != 255 && !create && !gear->has_bank(number)) return nullptr;
        return &gear->get_memory_bank(number);
    }
    if (settings_class == settings_class::dali2_control_device || settings_class == settings_class::doviza_c31) {
        auto* device = dynamic_cast<BaseDALI2ControlDeviceSettings*>(&settings);
        if (!device) return nullptr;
        if (number >= 2 && !create && !device->has_memory_bank(number)) return nullptr;
        return &device->get_memory_bank(number);
    }
    return nullptr;
}
