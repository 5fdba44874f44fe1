#pragma once
// The relay module's time-delayed switching (panel 138): four entries, each
// bound to one scene, that switch at once when the scene is called and again
// after the delay. The list shows the four entries; the controls below edit
// the selected one. An entry's activity is told to the parameters tab
// (message 1174), which keeps an active entry's scene out of the scenes
// panel.

#include "configurator/pages/dali2_gear/relay/relay_values.h"
#include "configurator/pages/framework/panels.h"

class HighlightedListCtrl;
class enh_text_hint_pic;

class QCheckBox;
class QComboBox;
class QRadioButton;
class QStandardItemModel;
class time_delay_selection_pane;

class d2_rmx_del_switching_panel : public default_panel {
public:
    d2_rmx_del_switching_panel(CommonDeviceMainPage* page, QWidget* parent);

    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;

    enh_text_hint_pic* info_picture() const { return info_; }
    const delayed_switch_entries& entries() const { return entries_; }
    HighlightedListCtrl* list() const { return list_; }
    QCheckBox* active_box() const { return active_; }
    QComboBox* scene_combo() const { return scene_; }
    QRadioButton* immediate(int index) const { return immediate_[index]; }
    QRadioButton* delayed(int index) const { return delayed_[index]; }
    time_delay_selection_pane* delay_pane() const { return pane_; }

    void on_active_click();
    void on_scene_change();
    void on_immediate_action();
    void on_delayed_action();

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
    // The delay pane tells its changes to the widget it lies in.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int selected_entry() const;
    void on_selection_changed();
    void on_delay_changed();
    void refresh_row(int i);
    void show_entry(int i);
    void post_activity(int i);
    void post_scene(uint8_t scene, bool active);
    // Tells the tab each scene whose reservation differs from what the
    // active entries hold now.
    void tell_reserved_scenes();
    void set_entry_controls_enabled(bool on);
    void edited(int i);

    delayed_switch_entries entries_{};
    HighlightedListCtrl* list_ = nullptr;
    QStandardItemModel* rows_ = nullptr;
    QCheckBox* active_ = nullptr;
    QComboBox* scene_ = nullptr;
    QRadioButton* immediate_[3] = {};
    QRadioButton* delayed_[2] = {};
    time_delay_selection_pane* pane_ = nullptr;
    std::vector<QWidget*> entry_controls_;
    QWidget* pane_holder_ = nullptr;
    enh_text_hint_pic* info_ = nullptr;
    // The scenes told to the tab as reserved (bit n: scene n).
    uint16_t reserved_ = 0;
    bool showing_ = false;
};
