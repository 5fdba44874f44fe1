#pragma once
// The trigger/actions tab's dialogs: the trigger and action edit dialogs
// (one entry's trigger or action), the group editor (a group entry by entry
// as a tree of triggers and their actions) and the template dialog with
// its "Connect Areas" panel. install_hollin_trigger_action_dialogs() puts
// the template dialog and the group editor into
// hollin_trigger_action_dialog_hooks().

#include <QDialog>
#include <QWidget>

#include <array>
#include <vector>

#include "configurator/gateways/pages/hollin_ta_editor_logic.h"
#include "configurator/gateways/pages/hollin_trigger_actions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The entry a dialog starts from when it has no trigger or no action: an
// address-match trigger and an address-change action, all four lines,
// address 0xFF.
void hollin_apply_entry_defaults(hollin_trigger_action& entry);

// The common part of the two edit dialogs.
class hollin_entry_dialog : public QDialog {
    Q_OBJECT
public:
    const hollin_trigger_action& entry() const { return entry_; }
    const std::wstring& last_message() const { return last_; }
    QComboBox* type_list() const { return type_; }
    QComboBox* mode_list() const { return mode_; }
    QComboBox* address_kinds() const { return kinds_; }
    QComboBox* address_values() const { return values_; }
    QCheckBox* line_box(int line) const { return lines_[size_t(line & 3)]; }
    QLineEdit* korrel_class_edit() const { return class_edit_; }
    bool korrel_shown() const;

protected:
    hollin_entry_dialog(const hollin_trigger_action& entry, const QString& title, const QString& line_text,
                        QWidget* parent);
    int frame_class() const;
    int selected_mode() const;
    void fill_types(bool with_dali24);
    void fill_modes(int frame_class, bool trigger);
    void set_lines(uint8_t mask);
    uint8_t lines() const;
    void show_korrel(bool on);
    // The address lists of the class, selecting address_byte (and, for
    // Korrel, putting a korrel_class of 0 or more into the edit) when select
    // is set.
    void prepare_addresses(int frame_class, bool select, uint8_t address_byte, int korrel_class);
    void address_kind_changed();
    void address_value_changed();
    hollin_trigger_edit collect() const;

    hollin_trigger_action entry_;
    std::wstring last_;
    int last_group_ = -1, last_address_ = -1;
    QComboBox* type_ = nullptr;
    QComboBox* mode_ = nullptr;
    QComboBox* kinds_ = nullptr;
    QComboBox* values_ = nullptr;
    std::array<QCheckBox*, 4> lines_{};
    QLabel* class_label_ = nullptr;
    QLineEdit* class_edit_ = nullptr;
};

class DALIHOLLINTriggerEditDialog : public hollin_entry_dialog {
    Q_OBJECT
public:
    explicit DALIHOLLINTriggerEditDialog(const hollin_trigger_action& entry, QWidget* parent = nullptr);
    void accept() override;

private:
    void type_changed();
};

class DALIHOLLINActionEditDialog : public hollin_entry_dialog {
    Q_OBJECT
public:
    DALIHOLLINActionEditDialog(const hollin_trigger_action& entry, int frame_class, QWidget* parent = nullptr);
    void accept() override;

private:
    int class_ = 0;
};

// The group editor's dialogs, replaceable for the tests.
struct hollin_entry_dialog_runs {
    hollin_ta_group_editor::run_trigger_dialog trigger;
    hollin_ta_group_editor::run_action_dialog action;
};

class DALIHOLLINTriggerActionEditDialog : public QDialog {
    Q_OBJECT
public:
    DALIHOLLINTriggerActionEditDialog(const std::vector<hollin_trigger_action>& entries, QWidget* parent = nullptr);

    std::vector<hollin_trigger_action> entries() const { return editor_.entries(); }
    hollin_ta_group_editor& editor() { return editor_; }
    QTreeWidget* tree() const { return tree_; }
    const std::wstring& last_message() const { return last_; }
    hollin_entry_dialog_runs runs;

    void add_trigger();
    void edit_trigger();
    void delete_trigger();
    void add_action();
    void edit_action();
    void delete_action();
    // Selects the root, or its action child, in the tree.
    void select(int root, int child = -1);

private:
    void show_tree();
    void take_selection();
    void after(bool rebuild);

    hollin_ta_group_editor editor_;
    QTreeWidget* tree_ = nullptr;
    std::wstring last_;
};

class DALIHollinTA_ConnectAreasPanel : public QWidget {
    Q_OBJECT
public:
    explicit DALIHollinTA_ConnectAreasPanel(QWidget* parent = nullptr);
    // Per line the area's address byte (254, (g | 0x40) x 2, 2a), -1 for none.
    void get_areas(std::vector<int>& areas) const;
    void set_areas(const std::vector<int>& areas);
    void get_options(bool& sensors, bool& broadcast, bool& fading) const;
    void set_options(bool sensors, bool broadcast, bool fading);
    QComboBox* kinds(int line) const { return kinds_[size_t(line & 3)]; }
    QComboBox* values(int line) const { return values_[size_t(line & 3)]; }

private:
    std::array<QComboBox*, 4> kinds_{};
    std::array<QComboBox*, 4> values_{};
    std::array<int, 4> last_group_{-1, -1, -1, -1};
    std::array<int, 4> last_address_{-1, -1, -1, -1};
    std::array<QCheckBox*, 3> options_{};
};

class DALIHollinTATemplateDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int connect_areas = 128;
    static constexpr int custom = 0;

    explicit DALIHollinTATemplateDialog(const std::vector<hollin_trigger_action>& entries, QWidget* parent = nullptr);
    const std::vector<hollin_trigger_action>& entries() const { return entries_; }
    QComboBox* template_list() const { return list_; }
    DALIHollinTA_ConnectAreasPanel* areas_panel() const { return panel_; }
    void accept() override;

private:
    void apply_choice();

    std::vector<hollin_trigger_action> entries_;
    QComboBox* list_ = nullptr;
    QWidget* slot_ = nullptr;
    DALIHollinTA_ConnectAreasPanel* panel_ = nullptr;
};

void install_hollin_trigger_action_dialogs();
