/*
 * Puts a tab together from ready-made panels: the template lays out the modular page,
 * get_panel_list() names what goes on it, and a child's change is handed on by
 * relay_change_to_multi_device_page().
 */
#include "configurator/pages/dali2_gear/analogue/dali2_010v_pages.h"

#include "configurator/pages/dali2_gear/modified_relay.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/pages/framework/panel_registry.h"

dali2_010v_parameters_panel::dali2_010v_parameters_panel(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    setObjectName("dali2_010v_parameters_panel");
    subpage_id = dali2_010v_panel_id::parameters;
    apply_dialog_template(this, modular_page_template);
}

void dali2_010v_parameters_panel::on_child_modified(intptr_t, intptr_t) { relay_change_to_multi_device_page(*this); }

void dali2_010v_parameters_panel::get_panel_list(std::vector<panel_entry>& list)
{
    list.push_back({page_panel_id::groups, 1});
    list.push_back({page_panel_id::general_parameters, 2});
    list.push_back({page_panel_id::dt8_scenes, 3});
}

void install_dali2_010v_pages()
{
    // This has to run before a page asks for sub-page 69. The factory keeps no state: each call
    // builds a new panel, with that page's panel area as parent.
    register_subpage_factory(dali2_010v_panel_id::parameters, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new dali2_010v_parameters_panel(page, page->panel_area());
    });
}
