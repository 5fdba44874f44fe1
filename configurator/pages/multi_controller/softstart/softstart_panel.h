#pragma once
// The soft-start device's application tab (sub-page 24 of the multi-device
// page, device type 414): the three destinations the device listens to and
// the switch-off delay, all in bank 3 of its settings (destination i in
// cells 16 + 6i .. 21 + 6i, the delay in minutes in cell 8). A store needs
// at least one destination enabled.

#include <array>

#include "configurator/pages/framework/panel_templates.h"

class QLineEdit;
class CEnhancedSliderCtrl;
class SnifferConfigPanel;

class DALISoftstartConfigPanel : public subpage<DALISoftstartConfigPanel, 24> {
public:
    static constexpr int template_id = 460;
    static constexpr unsigned delay_cell = 8, first_destination_cell = 16;
    DALISoftstartConfigPanel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override {}

    std::array<SnifferConfigPanel*, 3> destinations{};
    CEnhancedSliderCtrl* delay = nullptr;  // 2720
    QLineEdit* delay_text = nullptr;   // 2721

protected:
    void on_child_modified(intptr_t, intptr_t) override { on_subpanel_changed(); }

private:
    // The destinations from the top, the delay row below them (called by
    // the constructor).
    void OnInitDialog();
    // The delay slider moved: its text follows and the panel is modified.
    void OnHScroll();
    // A destination sub-panel the user changed: the page is modified.
    void on_subpanel_changed() { notify_modified(); }
    void update_delay_text();
    bool loading_ = false;
    // The delay shown came from the bank or from the user: only then does a
    // store write cell 8 (a position left over from another device, or the
    // slider's start, is no value of this one).
    bool delay_known_ = false;
};

void install_softstart_pages();
