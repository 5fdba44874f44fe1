#pragma once
// The panels of the DT8-to-DT6 converter, which drives two lines of DT6 LED
// gear (cold and warm white) from device-type-8 colour commands: the modular
// panel of its extensions (sub-page 83) with the output mode (120), the DAP
// cycle time (122) and the single-master ping (121), beside the shared
// colour-temperature step (119) and broadcast option (110) panels. Each
// edits one cell of memory bank 2 in the page's edit copy; the page's Write
// sends the bank.
//
// Bank 2: cell 5 output mode (0 mode 1 broadcast, 1 mode 2 groups), cell 7
// DAP cycle time (0 off, 1..255 s), cell 8 ping (1 on).

#include <cstdint>
#include <optional>
#include <string>

#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class text_hint_pic;

namespace dt8_to_dt6 {
inline constexpr uint8_t bank = 2;
inline constexpr uint8_t out_mode_cell = 5, dap_cycle_cell = 7, ping_cell = 8;
}  // namespace dt8_to_dt6

// The output mode (cell 5): mode 1 for 0 and any value but 1, mode 2 for 1.
// The whole host width, 60 dialog units high.
class dt8_to_dt6_out_mode_panel : public radio_cell_panel {
public:
    static constexpr int panel_id = 120;
    dt8_to_dt6_out_mode_panel(CommonDeviceMainPage* page, QWidget* parent);
    // With no button checked the cell takes mode 1 (0).
    bool store_to_settings(int context) override;
};

class dt8_to_dt6_ping_enable_panel : public default_panel {
public:
    static constexpr int panel_id = 121;
    dt8_to_dt6_ping_enable_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    QCheckBox* ping = nullptr;
};

class dt8_to_dt6_dap_cycle_panel : public default_panel {
public:
    static constexpr int panel_id = 122;
    dt8_to_dt6_dap_cycle_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }

    // The label's click: toggles the box, then acts as the box's click.
    void label_clicked();

    QLabel* label = nullptr;
    QCheckBox* enabled = nullptr;
    QLineEdit* seconds = nullptr;
    text_hint_pic* hint = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void box_clicked();
    bool loading_ = false;
};

// Its own disable_controls and enable_controls are the modular panel's:
// they lock and free the whole panel, and each own sub-panel follows with
// its controls. The page locks its tab panels by these calls alone (during
// a read and after a failed one), so a panel that did nothing here would
// leave the converter's options open to edits of values not known.
class dali2_dt8_to_dt6_qx_ext_panel : public base_modular_device_panel {
public:
    static constexpr int subpage = 83;
    dali2_dt8_to_dt6_qx_ext_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;

protected:
    // The shared broadcast option gets this page's wording and hint.
    void child_created(int id, DeviceSubpageInterface& child) override;
};

// Registers the panels 120, 121, 122 and the sub-page 83.
void register_dt8_to_dt6_panels();
