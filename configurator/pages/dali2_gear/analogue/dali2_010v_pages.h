#pragma once
// The parameters tab of DALI-2 0-10 V output gear (sub-page 69): a modular
// page of the group membership, the general DALI parameters and the scenes
// panel. install_dali2_010v_pages() registers it.

#include <vector>

#include "configurator/pages/framework/panels.h"

namespace dali2_010v_panel_id {
inline constexpr int parameters = 69;
}

class dali2_010v_parameters_panel : public base_modular_device_panel {
public:
    dali2_010v_parameters_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void update_device_view() override {}
    void disable_controls() override {}
    void enable_controls() override {}

protected:
    // A child's change: the tab's flag, then the multi-device page only.
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

void install_dali2_010v_pages();
