#include "configurator/pages/generic/group_page.h"

#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/generic/generic_commands.h"

std::vector<panel_entry> group_page_panel_list()
{
    using namespace panel_flag;
    // The command panel in its own row, as on the bus page.
    return {{generic_command::commands_panel_id, new_row | 0x0A}};
}

dali_group_page::dali_group_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
{
    subpage_id = page_id;
}

void dali_group_page::get_panel_list(std::vector<panel_entry>& list) { list = group_page_panel_list(); }

void dali_group_page::load_from_settings(int context)
{
    base_modular_device_panel::load_from_settings(context);
    // The multi-device page builds a group node's tab after it has activated
    // the sub-pages it held, so this page's panels are made after that
    // activation: each showing of the tab activates them, and the first
    // press already goes to the selected group.
    if (shown) base_modular_device_panel::set_active(true);
}

void install_group_page() { modular_subpage_interface<dali_group_page, dali_group_page::page_id>::register_factory(); }
