#pragma once
// The device description of the maker's DALI-2 devices (panel 25): a short
// free text the device keeps in memory bank 2, cells 3 to 31, UTF-8, a cell
// holding 0 after a shorter text. The panel edits the bank image of the
// page's edit copy; the page's Write brings it to the device.

#include <string>

#include "configurator/pages/framework/panels.h"

class CEdit_new;
class QGroupBox;
class enh_text_hint_pic;

class device_description_panel : public default_panel {
public:
    static constexpr int panel_id = 25;
    static constexpr unsigned bank = 2;
    static constexpr unsigned first_cell = 3;
    static constexpr unsigned last_cell = 31;
    // Texts of this many UTF-8 bytes or more do not fit.
    static constexpr size_t too_long_bytes = 30;
    // The group box around the field, stretched across the panel.
    static constexpr int group_box_id = 2686;

    device_description_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The row in the group box: field, information picture, margins.
    void OnInitDialog();

    void load_from_settings(int context) override;
    // False, with the reason among the page's store errors, for settings
    // without the bank and for a text that does not fit.
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    int get_subpage_id() const override { return panel_id; }
    // The user edited the text: the panel is modified and tells its parent.
    void on_text_changed() { notify_modified(); }

    QGroupBox* group = nullptr;
    CEdit_new* text = nullptr;
    // The information picture beside the field, its balloon telling what
    // the description is for.
    enh_text_hint_pic* info = nullptr;
};

void register_device_description_panel();
