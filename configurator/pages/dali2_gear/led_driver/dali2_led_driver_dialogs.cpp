#include "configurator/pages/dali2_gear/led_driver/dali2_led_driver_dialogs.h"

#include "configurator/pages/dali2_gear/led_driver/operating_mode_dialog.h"
#include "configurator/pages/dali2_gear/led_driver/output_mode_dialog.h"
#include "configurator/pages/dali2_gear/led_driver/pwm_calibration_dialog.h"
#include "configurator/pages/led_driver/led_driver_pages.h"

void install_dali2_led_driver_dialogs()
{
    led_driver_dialog_services& dialogs = led_driver_dialog_hooks();
    // The caller prunes the parts the new mode leaves without an address.
    dialogs.operating_mode_change = [](QWidget* parent, const std::shared_ptr<CDALIDevice>& device) {
        DALI2LD_OperationModeChangeDialog dialog(parent, device);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.output_mode_change = [](QWidget* parent, const std::shared_ptr<CDALIDevice>& device) {
        DALI2LD_OutputModeChangeDialog dialog(parent, device);
        return dialog.exec() == QDialog::Accepted;
    };
    // The dialog stores what the driver took in the current settings as it goes.
    dialogs.pwm_user_calibration = [](QWidget* parent, const std::shared_ptr<CDALIDevice>& device) {
        DALI2LD_ChannelPWMUserCalibrationDialog dialog(device, parent);
        dialog.exec();
        return true;
    };
}
