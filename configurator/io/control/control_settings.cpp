#include "configurator/io/control/control_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/settings_class_registration.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"

DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_PSRTC_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_RTCSeq_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2_EM_Guard_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(C0_10V_DALI2_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI2PS_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALISoftstart_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALIQV_Air_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DALI_JT_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_IMPL(DUZUDualDALI_DeviceSettings)
namespace doviza_c31_ctrl {
DALI_PLAIN_CONTROL_SETTINGS_IMPL_NAMED(Doviza_C31_controller_DeviceSettings,
                                        "doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings")
}

void register_control_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALI2_PSRTC_DeviceSettings>(makers, archive, "DALI2_PSRTC_DeviceSettings");
    register_settings_class<DALI2_RTCSeq_DeviceSettings>(makers, archive, "DALI2_RTCSeq_DeviceSettings");
    register_settings_class<DALI2_EM_Guard_DeviceSettings>(makers, archive, "DALI2_EM_Guard_DeviceSettings");
    register_settings_class<C0_10V_DALI2_DeviceSettings>(makers, archive, "C0_10V_DALI2_DeviceSettings");
    register_settings_class<DALI2PS_DeviceSettings>(makers, archive, "DALI2PS_DeviceSettings");
    register_settings_class<DALISoftstart_DeviceSettings>(makers, archive, "DALISoftstart_DeviceSettings");
    register_settings_class<DALIQV_Air_DeviceSettings>(makers, archive, "DALIQV_Air_DeviceSettings");
    register_settings_class<DALI_JT_DeviceSettings>(makers, archive, "DALI_JT_DeviceSettings");
    register_settings_class<DUZUDualDALI_DeviceSettings>(makers, archive, "DUZUDualDALI_DeviceSettings");
    register_settings_class<doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings>(
        makers, archive, "doviza_c31_ctrl::Doviza_C31_controller_DeviceSettings");
}
