#pragma once
// The rotary NFC button's application tab (multi-device sub-page 42): one
// tab per key ("Taste n") over the key's record of the key bank, edited by
// the modular page 43 with its destination panel 55, its DALI command panel
// 56 and its rotary function panel 57. A tab is left only after the key
// shown was stored; a refused store keeps the tab, so no edit is lost.

#include <QWidget>

#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/framework/panels.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QTabBar;
class DALICommandSelectionPanel;
class dali_generic_prim_sec_panel;
class enh_text_hint_pic;

// "Defaultwerte verwenden" with its information picture; a click tells the
// parent panel as the framework's "modified" notice.
class use_default_panel : public QWidget {
public:
    static constexpr int dialog_id = 530;
    use_default_panel(const std::wstring& title, const std::wstring& text, QWidget* parent);
    // The check box takes width pixels, its text wrapping within them; the
    // picture stands beside it.
    void lay_out(int width);
    void set_hint(const std::wstring& title, const std::wstring& text);
    void disable_controls();
    void enable_controls();
    QCheckBox* check = nullptr;       // 2987
    enh_text_hint_pic* hint = nullptr;  // 2988
};

// A registered sub-panel is a default_panel; the rows of primary and
// secondary address choosers (dali_generic_prim_sec_panel, a plain widget)
// are held as its part rather than inherited.
class dali_rot_nfc_btn_dest_addr_x4_def_panel : public default_panel {
public:
    static constexpr int panel_id = 55;
    static constexpr int dialog_id = 526;
    dali_rot_nfc_btn_dest_addr_x4_def_panel(CommonDeviceMainPage* page, QWidget* parent);
    void update_device_view() override;
    void load_from_settings(int key) override;
    bool store_to_settings(int key) override;
    void disable_controls() override;
    void enable_controls() override;

    dali_generic_prim_sec_panel* rows = nullptr;
    use_default_panel* use_default = nullptr;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // A fifth of the panel's width, rounded: the rows' left margin (taken
    // as dialog units) and, less 4 dialog units, the width of
    // "Defaultwerte verwenden", which stands 9 units in and 16 down.
    int fifth_of_width() const;
    void lay_out_rows_and_defaults();
    bool loading_ = false;
};

class dali_rot_nfc_button_dali_command_panel : public default_panel {
public:
    static constexpr int panel_id = 56;
    static constexpr int dialog_id = 531;
    dali_rot_nfc_button_dali_command_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int key) override;
    bool store_to_settings(int key) override;

    DALICommandSelectionPanel* command = nullptr;
    QCheckBox* long_press_scene = nullptr;  // 3032

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;

private:
    void show_long_press_for_selection();
    bool loading_ = false;
};

// The touch keys' brightness (bank 3 cell 3, codes 1..5 for 20..100 %).
class d2rot_btn_brightness_panel : public default_panel {
public:
    static constexpr int panel_id = 136;
    static constexpr int dialog_id = 656;
    d2rot_btn_brightness_panel(CommonDeviceMainPage* page, QWidget* parent);
    // The captions from the two-language table and the five choices.
    void build_controls(int panel_id) override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    QComboBox* brightness = nullptr;  // 3366

private:
    QGroupBox* box_ = nullptr;  // 1602
    QLabel* label_ = nullptr;   // 3365
    bool loading_ = false;
};

class dali_rot_nfc_button_page : public base_modular_device_panel {
public:
    static constexpr int dialog_id = 491;
    dali_rot_nfc_button_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    // The key panels keep their controls as the key's record leaves them.
    void disable_controls() override {}
    void enable_controls() override {}
};

class DALI_ROT_NFC_Btn_AppPage : public subpage<DALI_ROT_NFC_Btn_AppPage, 42> {
public:
    static constexpr int dialog_id = 447;
    // Keys past the fifth are edited through their tab only.
    static constexpr int last_page_key = 4;
    // The picture each key tab carries.
    static constexpr int key_tab_image = 43;

    DALI_ROT_NFC_Btn_AppPage(CommonDeviceMainPage* page, QWidget* parent);
    void update_device_view() override;
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;
    bool get_selected_item(int& item) override;
    void select_item(intptr_t key) override;

    // The selected key (0..4) stored and, once stored, shown again as the
    // settings now hold it; false without such a key or when the store
    // fails. A page_notice 1185 sent to the page runs it and answers it.
    bool store_and_reload_key();

    QTabBar* tabs = nullptr;  // 1736
    dali_rot_nfc_button_page* keys() const { return child_; }

protected:
    // The device picture follows the selected key.
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int selected_key() const;
    // The key page's store of one key; a key bank the settings lack refuses
    // it, with the adapter's text among the page's store errors.
    bool store_key(int key);
    // The key index a tab carries; -1 without the tab.
    int key_of_tab(int index) const;
    void rebuild_tabs(int count);
    void tab_changed(int index);

    // The key page's place below the tabs.
    void place_key_page();

    dali_rot_nfc_button_page* child_ = nullptr;
    int current_tab_ = -1;
    bool switching_ = false;
};

// Registers sub-pages 42 and 43, the key panels 53 to 57 and panel 136.
void install_rot_nfc_button_pages();
