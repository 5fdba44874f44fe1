/*
 * Describes a group folder's page as a fixed list of one panel: the constructor sets the sub-page
 * id and get_panel_list hands out the list.
 */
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

// Replaces whatever the list held before, instead of adding to it.
void dali_group_page::get_panel_list(std::vector<panel_entry>& list) { list = group_page_panel_list(); }

void install_group_page() { modular_subpage_interface<dali_group_page, dali_group_page::page_id>::register_factory(); }
