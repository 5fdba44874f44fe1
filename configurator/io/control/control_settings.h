#pragma once
// Settings classes of control-device families that keep everything in the
// common control-device record (parameter image, instances, bank map) and
// add no fields of their own: the power-supply clock, the clock sequencer
// and the emergency guard. Their network-file record is the base's; the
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

#undef DALI_CONTROL_FAMILY_SETTINGS

// Makers for the settings factory, the archive classes of the network file
// and the adapters' families of these classes.
void register_control_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
