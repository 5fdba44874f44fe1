#pragma once
// Settings classes of the DALI-2 sequencer and the TP2 touch panel. Like the
// other bank-cell families they keep everything in the common control-device
// record (parameter image, instances, bank map): the sequencer its general
// settings in bank 3 and its four sequences in banks 4..7, the touch panel
// its buttons in banks 4..20, the buttons' action data in bank 3 and its LED
// control cells in bank 21. The class name tells the families apart in the
// network file.

#include <memory>

#include "configurator/settings/dali2_control_settings.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

class DALI2Sequencer_DeviceSettings : public BaseDALI2ControlDeviceSettings {
    DALI_DECLARE_SERIAL(DALI2Sequencer_DeviceSettings)
public:
    DALI2Sequencer_DeviceSettings() = default;
    DALI2Sequencer_DeviceSettings(const DALI2Sequencer_DeviceSettings&) = default;
    DALI2Sequencer_DeviceSettings& operator=(const DALI2Sequencer_DeviceSettings&) = default;
    ~DALI2Sequencer_DeviceSettings() override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;
};

class DALITP2_DeviceSettings : public BaseDALI2ControlDeviceSettings {
    DALI_DECLARE_SERIAL(DALITP2_DeviceSettings)
public:
    DALITP2_DeviceSettings() = default;
    DALITP2_DeviceSettings(const DALITP2_DeviceSettings&) = default;
    DALITP2_DeviceSettings& operator=(const DALITP2_DeviceSettings&) = default;
    ~DALITP2_DeviceSettings() override;
    std::unique_ptr<BaseDeviceSettings> clone() const override;
    bool assign(const BaseDeviceSettings& other) override;

    // Button banks 4..19 whose cells 3 and 4 both hold a value other than 0xFF.
    int count_configured_buttons() const;
};

void register_sequencer_tp2_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
