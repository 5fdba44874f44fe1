#pragma once
// Panel 86 of the JT device: the inversion of its colour temperature (bank 3
// cell 94 bit 0, the cell's other bits kept) and the two colour
// temperatures that follow from it with the control phase on and off.

#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QLineEdit;

class dali_jt_tw_panel : public default_panel {
public:
    static constexpr unsigned panel_id = 86;
    static constexpr int dialog_id = 574;

    dali_jt_tw_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void update_temperatures();

    QLineEdit* phase_on = nullptr;   // 3128
    QLineEdit* phase_off = nullptr;  // 3129
    QCheckBox* invert = nullptr;     // 3131
};

void install_jt_panels();

class CDALIDevice;
// A new offline JT device as it leaves the factory: no device groups, power
// cycle notification off, application controller enabled (0xFF), operating
// mode 0, and bank 2 from cell 0 with 0x1F, 0x00, 0xFF and 29 zeros, cell 1
// left unknown. Settings of another class are left alone.
void jt_apply_offline_defaults(CDALIDevice& device);
