#pragma once
// Settings classes of the maker's input and radio families that keep their
// configuration in the common control-device record (parameter image,
// instances, bank map): the rotary unit with NFC, the rotary NFC push
// button, the wireless bridge and the BT5 group transmitter and receiver.
// Their network-file record is the base's; the class name tells them apart.

#include <memory>

#include "configurator/settings/dali2_control_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

#define DALI_INPUT_FAMILY_SETTINGS(cls)                                                  \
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

DALI_INPUT_FAMILY_SETTINGS(DALI2_ROT_NFC_Nvt_DeviceSettings)
DALI_INPUT_FAMILY_SETTINGS(DALIROTNFCBtn_DeviceSettings)
DALI_INPUT_FAMILY_SETTINGS(Zephal2Bridge_DeviceSettings)
DALI_INPUT_FAMILY_SETTINGS(ZephalBT5_Grp_Trm_DeviceSettings)
DALI_INPUT_FAMILY_SETTINGS(ZephalBT5_Grp_Rcv_DeviceSettings)

#undef DALI_INPUT_FAMILY_SETTINGS

// Makers for the settings factory, the archive classes of the network file
// and the adapters' families of these classes.
void register_input_family_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
