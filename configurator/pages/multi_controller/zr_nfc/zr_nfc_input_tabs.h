#pragma once
// The application tab of the ZR NFC page: one tab per input of the device
// and, inside it, the input's standard and alternate configuration. The
// fourth input shows only a notice while it serves another input as the key
// of its alternate configuration.
//
//   sub-page 10 DALI_ZR_NFC_AppPanel          the input tabs
//   sub-page 11 DALI_ZR_NFC_Comb_Input_Panel  standard / alternate tabs
//   14          DALI2_ZR_InactivePanel        the notice for input 4
//
// A tab is left only after its panel stored (a refused store keeps the tab
// and the panel's message); the new tab is loaded from the edit copy.

#include <QWidget>

#include <memory>
#include <string>

#include "configurator/pages/framework/panel_templates.h"

class QLabel;
class QTabBar;
class CDALIDevice;
class ZrNFCAltConfigPanel;

namespace zr_nfc {

// "Taste %d" for the button models (types 383, 478, and 456 as the
// family's second NFC article), "Eingang %d" for the others.
std::wstring input_tab_caption(const CDALIDevice& device, int input);

}  // namespace zr_nfc

class DALI2_ZR_InactivePanel : public panel_base {
public:
    static constexpr int dialog_id = 477;
    static constexpr int panel_id = 14;
    DALI2_ZR_InactivePanel(CommonDeviceMainPage* page, QWidget* parent);
    int get_subpage_id() const override { return panel_id; }
    QLabel* notice = nullptr;
};

class DALI_ZR_NFC_Comb_Input_Panel : public subpage<DALI_ZR_NFC_Comb_Input_Panel, 11> {
public:
    static constexpr int dialog_id = 448;
    // The input panel's sub-page id (its family registers it).
    static constexpr int input_panel_id = 12;

    DALI_ZR_NFC_Comb_Input_Panel(CommonDeviceMainPage* page, QWidget* parent);

    void update_device_view() override;
    void disable_controls() override;
    void enable_controls() override;
    void load_from_settings(int input) override;
    bool store_to_settings(int input) override;

    QTabBar* tabs = nullptr;
    // The standard configuration: the input panel, or while no library
    // offers it a notice that holds its place.
    DeviceSubpageInterface* input_panel() const { return input_panel_.get(); }
    ZrNFCAltConfigPanel* alternate_panel() const { return alternate_; }
    DALI2_ZR_InactivePanel* inactive_panel() const { return inactive_; }
protected:
    // 1184: the configurations' sizes changed, the layout is recomputed.
    bool event(QEvent* event) override;

private:
    void show_selected_configuration();
    void relayout();

    std::shared_ptr<DeviceSubpageInterface> input_panel_;
    ZrNFCAltConfigPanel* alternate_ = nullptr;
    DALI2_ZR_InactivePanel* inactive_ = nullptr;
    QWidget* area_ = nullptr;
    int current_tab_ = 0;
    int input_ = 0;
    bool switching_ = false;
};

class DALI_ZR_NFC_AppPanel : public subpage<DALI_ZR_NFC_AppPanel, 10> {
public:
    static constexpr int dialog_id = 447;

    DALI_ZR_NFC_AppPanel(CommonDeviceMainPage* page, QWidget* parent);

    void update_device_view() override;
    void disable_controls() override;
    void enable_controls() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void show(bool on) override;
    bool get_selected_item(int& item) override;

    // Stores the selected input and loads it again: what the configuration
    // tabs ask (message 1185) before they switch.
    bool store_and_reload_selected();
    // The message number of that request; the answer is true (1) or false (0).
    static constexpr int store_and_reload_notice = 1185;

    QTabBar* tabs = nullptr;
    DALI_ZR_NFC_Comb_Input_Panel* combined() const { return combined_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild_tabs();
    void place_tabs();
    int selected_input() const;

    DALI_ZR_NFC_Comb_Input_Panel* combined_ = nullptr;
    int current_tab_ = -1;
    bool switching_ = false;
};

// Registers sub-pages 10, 11 and 13.
void install_zr_nfc_pages();
