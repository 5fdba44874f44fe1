#pragma once
// The page of a group folder in the device tree (sub-page 63, the one
// "Allgemein" tab the multi-device page shows for a group node): the
// generic DALI command panel (194), which sends to the group the tree
// selects. A bus group (folder kind 3) gets the group's address byte
// 100gggg0 / 100gggg1; a control-device group (kind 4) is no destination of
// the panel's 16-bit gear commands, so there the panel sends nothing and
// logs that no valid destination is set.

#include <vector>

#include "configurator/pages/framework/panels.h"

class dali_group_page : public base_modular_device_panel {
public:
    static constexpr int page_id = 63;
    dali_group_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    // The group has no settings of its own that a read could leave stale:
    // the command panel stays usable while the page reads or writes.
    void disable_controls() override {}
    void enable_controls() override {}
};

// The panels of the group page, in layout order.
std::vector<panel_entry> group_page_panel_list();

// Registers the group page under its sub-page id.
void install_group_page();
