#include "configurator/io/control/sequencer_tp2_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive_object.h"

DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2Sequencer_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALITP2_DeviceSettings)

int DALITP2_DeviceSettings::count_configured_buttons() const
{
    int n = 0;
    for (const auto& [number, bank] : banks) {
        if (number < 4 || number > 19) continue;
        const optional_byte a = bank[3], b = bank[4];
        if (a && b && a.value() != 0xFF && b.value() != 0xFF) ++n;
    }
    return n;
}


void register_sequencer_tp2_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALI2Sequencer_DeviceSettings>(makers, archive, "DALI2Sequencer_DeviceSettings");
    register_settings_class<DALITP2_DeviceSettings>(makers, archive, "DALITP2_DeviceSettings");
}
