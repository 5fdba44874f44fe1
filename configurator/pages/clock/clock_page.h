#pragma once
// The page of the DALI real-time clock (type 328): its "Scheduler" tab is the
// modular sub-page 46, which stacks the schedule list (60) and the entry
// editor (61) and, by the clock's firmware features, the time-zone panel (62,
// features 45 and 44) and the coordinates panel (63, feature 47); the clock
// panel 81 is the tab's tool. install_clock_pages() registers the sub-page,
// hands the panels' makers to the framework and fills the adapters' astro
// services.

#include <vector>

#include "configurator/pages/framework/panels.h"

namespace clock_page_id {
inline constexpr int scheduler = 46;
}  // namespace clock_page_id

class dali_rtc_page : public base_modular_device_panel {
public:
    dali_rtc_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    // The page's own controls are its panels'.
    void disable_controls() override {}
    void enable_controls() override {}

    // A panel's modified notice, named by the sender's template id: 543 (the
    // list, the selected row or -1) has the editor show that entry and marks
    // nothing; 544 (the editor, the entry's index) refreshes the list's row;
    // 544 and every other sender mark the page modified and tell its parent.
    void on_subpanel_changed(intptr_t wparam, intptr_t lparam);
    // A location result (wparam 1): the time-zone panel, made when it is not
    // there yet, takes the offset of bits 8..15 and daylight saving from bit
    // 0. The page is not marked modified here.
    void on_location_applied(intptr_t wparam, intptr_t lparam);

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override { on_subpanel_changed(wparam, lparam); }
    bool event(QEvent* event) override;
};

void install_clock_pages();
