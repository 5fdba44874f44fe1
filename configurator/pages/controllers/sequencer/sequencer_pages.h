#pragma once
// The DALI-2 sequencer's pages: the general page 51 (listen addresses 68,
// power-up 70, scene start commands 71 with feature 128) over bank 3 and
// the sequence page 52 (panel 72 with the destination row 69 and the macro
// editor of the chosen type) over the sequence's bank 4..7. The panels only
// move cells between the edit copy and their controls; the main page's Read
// and Write move the banks.

#include <map>
#include <memory>
#include <vector>

#include "configurator/pages/framework/panel_templates.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class BaseMacroSubpageInterface;
class dali_generic_prim_sec_panel;
class enh_text_hint_pic;

// The start/stop pair beside a listen address row.
class d2s_checkboxes_panel : public QWidget {
public:
    static constexpr intptr_t changed_wparam = 557;
    explicit d2s_checkboxes_panel(QWidget* parent);
    void set_checks(bool start, bool stop);
    void get_checks(bool& start, bool& stop) const;
    QCheckBox* start = nullptr;
    QCheckBox* stop = nullptr;
    bool modified = false;
};

// A registered sub-panel is a default_panel; the rows of primary and
// secondary address choosers (dali_generic_prim_sec_panel, a plain widget)
// are held as its part rather than inherited.
class dali2_sequencer_dest_addr_x4_panel : public default_panel {
public:
    dali2_sequencer_dest_addr_x4_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;
    void update_device_view() override;

    dali_generic_prim_sec_panel* rows = nullptr;
    std::vector<d2s_checkboxes_panel*> checks;
    enh_text_hint_pic* hint = nullptr;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Rows 12 dialog units from the top and left, 100 narrower than the
    // panel; each check-box pair right of its row, centred on it.
    void place_rows();
};

class d2s_powerup_panel : public default_panel {
public:
    static constexpr intptr_t changed_wparam = 558;
    static constexpr int resume_action = 999;
    d2s_powerup_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    void disable_controls() override;
    void enable_controls() override;

    QComboBox* action = nullptr;
    QLineEdit* delay = nullptr;
    QLabel* delay_label = nullptr;
    QLabel* delay_range = nullptr;

private:
    void fill_actions();
    void update_delay_enable();
    QGroupBox* box_ = nullptr;
    bool loading_ = false;
};

// One row of the start commands: "Keiner" (255) or GO TO SCENE 0..15.
// The start-command choices: "Keiner" (-1), then GO TO SCENE 0..15.
void fill_scene_command_combo(QComboBox& combo);

class d2s_start_command_panel : public QWidget {
public:
    d2s_start_command_panel(QWidget* parent, const QString& caption);
    void select_command(uint8_t command);
    void get_command(uint8_t& command) const;
    QComboBox* combo = nullptr;
};

class d2s_start_commands_panel : public default_panel {
public:
    d2s_start_commands_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    std::vector<d2s_start_command_panel*> rows;
    enh_text_hint_pic* hint = nullptr;
};

class dali2_sequencer_general_page : public base_modular_device_panel {
public:
    dali2_sequencer_general_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override;
    void load_from_settings(int context) override;
    void disable_controls() override {}
    void enable_controls() override {}
};

// The destination row of a sequence (panel 69). The shared row panel is a
// plain widget, not a panel the registry can make or the page can load and
// store, so this panel holds one row panel rather than being one.
class dali2_sequencer_dest_addr_x1_panel : public default_panel {
public:
    static constexpr int panel_id = 69;
    dali2_sequencer_dest_addr_x1_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int index) override;
    bool store_to_settings(int index) override;
    void disable_controls() override;
    void enable_controls() override;
    void update_device_view() override;
    dali_generic_prim_sec_panel* row = nullptr;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
};

class d2_sequence_panel : public default_panel {
public:
    d2_sequence_panel(CommonDeviceMainPage* page, QWidget* parent);
    void load_from_settings(int index) override;
    bool store_to_settings(int index) override;
    void disable_controls() override;
    void enable_controls() override;
    void show(bool on) override;

    // The editor of a macro type, made on first use and kept.
    BaseMacroSubpageInterface* macro_page(int type);
    QWidget* macro_widget(int type);
    int current_type() const { return current_type_; }
    // Closes the command picker of the user-command editor, when one was made.
    void hide_command_editor();

    QComboBox* type_combo = nullptr;
    QGroupBox* box = nullptr;
    dali2_sequencer_dest_addr_x1_panel* destination = nullptr;

protected:
    void on_child_modified(intptr_t wparam, intptr_t lparam) override;
    void resizeEvent(QResizeEvent* event) override;
    // The macro editors stand in the group box and post their change
    // notices to it; the box hands them on to this panel.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_macro_type_items();
    void apply_options();
    void update_layout();
    void on_macro_type_changed();
    int selected_type() const;

    int index_ = 0;
    int current_type_ = 0;
    uint32_t network_id_ = 0;
    bool loading_ = false;
    std::map<int, std::shared_ptr<BaseMacroSubpageInterface>> pages_;
    std::map<int, std::vector<uint8_t>> cache_;
};

class dali2_sequencer_sequence_page : public base_modular_device_panel {
public:
    dali2_sequencer_sequence_page(CommonDeviceMainPage* page, QWidget* parent);
    void get_panel_list(std::vector<panel_entry>& list) override { list.push_back({72, 2}); }
    // The sequence (0..3) follows the host's selected tab; edits of the
    // sequence shown before are stored into the edit copy first.
    void load_from_settings(int context) override;
    bool store_to_settings(int context) override;
    bool get_selected_item(int& item) override;
    // Leaving the page also closes the user-command editor's picker window.
    void set_active(bool on) override;
    int shown_index() const { return index_; }

private:
    int index_ = 0;
};

void install_sequencer_pages();
