// The settings of a DALI-2 control device, made apart from the simulated
// device's header (both name instance cells).
#include <memory>

#include "configurator/settings/dali2_control_settings.h"

std::shared_ptr<BaseDeviceSettings> make_control_device_settings()
{
    return std::make_shared<BaseDALI2ControlDeviceSettings>();
}
