#pragma once
// Settings classes of control-device families that keep everything in the
// common control-device record (parameter image, instances, bank map) and
// add no fields of their own: the power-supply clock, the clock sequencer,
// the emergency guard and the families whose configuration is a few bank
// cells (ZRVL power supply, 0-10 V converter, QV Air, JT, DUZU dual-DALI, Doviza C31). Their network-file record is the base's; the
// class name tells the families apart.

#include <memory>

#include "configurator/settings/dali2_control_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

#define DALI_CONTROL_FAMILY_SETTINGS(cls)                                                \
    class cls : public BaseDALI2ControlDeviceSettings {                                  \
        DALI_DECLARE_SERIAL(cls)                                                         \
    public:                                                                              \
        cls() = default;                                                                 \
        cls(const cls&) = default;                                                       \
        cls& operator=(const cls&) = default;                                            \
        ~cls() override;                                                                 \
        std::unique_ptr<BaseDeviceSettings> clone() const override;                      \
        bool assign(const BaseDeviceSettings& other) override;                           \
    };

DALI_CONTROL_FAMILY_SETTINGS(DALI2_PSRTC_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS(DALI2_RTCSeq_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS(DALI2_EM_Guard_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS(C0_10V_DALI2_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS(DALI2PS_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS(DALISoftstart_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS(DALIQV_Air_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS(DALI_JT_DeviceSettings)
DALI_CONTROL_FAMILY_SETTINGS(DUZUDualDALI_DeviceSettings)
namespace doviza_c31_ctrl {
DALI_CONTROL_FAMILY_SETTINGS(Doviza_C31_controller_DeviceSettings)
}

#undef DALI_CONTROL_FAMILY_SETTINGS

// Makers for the settings factory, the archive classes of the network file
// and the adapters' families of these classes.
void register_control_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
