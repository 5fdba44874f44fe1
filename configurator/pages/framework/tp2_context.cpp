// The TP2 touch panel's settings as its panels and pages take them.

#include <stdexcept>
#include <typeinfo>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/sequencer_tp2_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panels.h"

tp2_context DeviceSubpageInterface::get_tp2_context() const
{
    tp2_context out;
    if (!parent_page) return out;
    out.device = get_device();
    if (!out.device) return out;
    // The edit copy is made on first use; the context holds it with the device.
    if (!::get_device_settings(*out.device)) return out;
    out.settings = std::dynamic_pointer_cast<DALITP2_DeviceSettings>(out.device->settings_backup);
    return out;
}

DALITP2_DeviceSettings& BaseDevicePage::get_tp2_settings() const
{
    BaseDeviceSettings* settings = nullptr;
    if (const std::shared_ptr<CDALIDevice> device = get_device())
        settings = ::get_device_settings(*device);
    else if (const std::shared_ptr<CDALINetwork> n = get_network())
        settings = ::get_device_settings(*n);
    if (!settings) throw std::runtime_error("missing device settings!");
    return dynamic_cast<DALITP2_DeviceSettings&>(*settings);
}
