#pragma once
// Settings classes of the DALI-2 sequencer and the TP2 touch panel. Like the
// other bank-cell families they keep everything in the common control-device
// record (parameter image, instances, bank map): the sequencer its general
// settings in bank 3 and its four sequences in banks 4..7, the touch panel
// its buttons in banks 4..20, the buttons' action data in bank 3 and its LED
// control cells in bank 21. The class name tells the families apart in the
// network file.

#include "configurator/io/control/family_settings_class.h"

class settings_class_registry;
namespace platform {
class archive_class_registry;
}

DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALI2Sequencer_DeviceSettings)
DALI_PLAIN_CONTROL_SETTINGS_CLASS(DALITP2_DeviceSettings,
    // Button banks 4..19 whose cells 3 and 4 both hold a value other than 0xFF.
    int count_configured_buttons() const;)

void register_sequencer_tp2_settings(settings_class_registry& makers, platform::archive_class_registry& archive);
