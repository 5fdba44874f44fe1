#include "configurator/pages/multi_device/multi_device_pages.h"

#include "configurator/gateways/plc_network.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/oper_mode_panel.h"
#include "configurator/pages/multi_device/pcmm_settings.h"
#include "configurator/pages/multi_device/task_edit_dialog.h"

void install_multi_device_pages(platform::archive_class_registry& classes)
{
    device_main_page_services& pages = device_main_page_hooks();
    pages.make_page = [](QWidget* parent) -> BaseDevicePage* { return new MultiDeviceMainPage(parent); };
    pages.serves = [](CDALIDevice& device) { return multi_device_page_serves(device); };

    register_oper_mode_panels();
    install_task_edit_dialog();
    register_pcmm_archive_class(classes);
    plc_network_hooks().make_mm_settings = [] { return std::make_shared<PCMMSettings>(); };
}
