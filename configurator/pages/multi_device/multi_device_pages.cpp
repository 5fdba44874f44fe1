#include "configurator/pages/multi_device/multi_device_pages.h"

#include "configurator/pages/multi_device/reset_behavior_panel.h"
#include "configurator/pages/multi_device/vaveze_zazo_panels.h"

void install_multi_device_special_pages()
{
    VavezeZazoIndicatorsPanel::register_factory();
    VavezeZazoPanel::register_factory();
    reset_behavior_panel::register_factory();
}
