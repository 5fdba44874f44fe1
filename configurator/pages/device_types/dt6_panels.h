#pragma once
// The panels of the maker's DT6 LED gear with dim-to-warm (sub-page 25):
// the output mode (164), the destination addresses of the two white
// channels in shared mode (152) and the device type the gear reports (151).
// They change bank 2 of the page's edit copy; the page's Write sends it.
//
// Bank 2: cell 3 the mode (bit 0 shared, bit 7 forward the system-failure
// level, kept), cells 4 and 5 the cold- and warm-white destination address
// bytes, cell 10 the reported device type (0 the default DT6, 255 DT0).

#include <array>

#include "configurator/pages/device_types/dt5_panels.h"
#include "configurator/pages/framework/panels.h"

class DALIDestinationAddressPanel;
class QComboBox;
class enh_text_hint_pic;

// The edit copy when it is the DT6 dim-to-warm gear's settings; else null.
BaseDeviceSettings* dt6_vor2ezir_settings(const DeviceSubpageInterface& panel);

class dt6_to_vor2ezir_dest_addr : public default_panel {
public:
    static constexpr int panel_id = 152;

    dt6_to_vor2ezir_dest_addr(CommonDeviceMainPage* page, QWidget* parent);
    // The address panel with its two rows "Zieladresse CW" and "Zieladresse
    // WW" over the panel's whole room.
    void OnInitDialog();
    void load_from_settings(int context) override;
    // In shared mode two equal addresses are refused (a store error).
    bool store_to_settings(int context) override;
    int get_subpage_id() const override { return panel_id; }

    DALIDestinationAddressPanel* rows = nullptr;
};

class dt6vor2ezir_dt_panel : public default_panel {
public:
    static constexpr int panel_id = 151;
    // The list's entries: text, reported device type.
    static const std::array<std::pair<const wchar_t*, uint8_t>, 9> entries;

    dt6vor2ezir_dt_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    int get_subpage_id() const override { return panel_id; }

    QComboBox* list = nullptr;
    // The information picture beside the list (what the entry is for).
    enh_text_hint_pic* hint = nullptr;

private:
    bool loading_ = false;
};

class dali_dt6_2_vor2ezir_panel : public base_modular_device_panel {
public:
    static constexpr int subpage = 25;
    static constexpr int mode_panel_id = 164;
    static constexpr int table_panel_id = 24;

    dali_dt6_2_vor2ezir_panel(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;

protected:
    // The mode's notice: the addresses still shown are kept, then the rows
    // follow the new mode.
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

// Registers the panels 151, 152, 164 and the sub-page 25.
void register_dt6_panels();
