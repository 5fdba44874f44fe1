#pragma once
// The dialogs that edit one trigger action of the IoT gateway: the source
// and target dialogs (one address kind and one address over a choice of
// lines) and the editor of a whole trigger action, whose tree shows the
// sources with the targets under the last of them.

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "configurator/io/control/ulvo_records.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ulvo_pages {

// What the source and target dialogs share: the line boxes and the kind and
// value combos over the shared address selection.
class ulvo_address_edit_dialog : public QDialog {
public:
    // Reading a combo: the selected item's data, 0 without a selection.
    int selected_kind() const;
    int selected_value() const;
    unsigned checked_lines() const;
    // OK: the list from the controls; false (the warning shown, the list
    // unchanged) when no line is checked.
    virtual bool take_controls() = 0;

    std::array<QCheckBox*, 4> lines{};  // 2052..2055
    QComboBox* kinds = nullptr;
    QComboBox* values = nullptr;
    int last_group = 0;
    int last_address = 0;

protected:
    ulvo_address_edit_dialog(QWidget* parent, const QString& caption, bool source_labels);
    // Checks the lines, selects the kind and (not broadcast) the value.
    void show_selection(unsigned line_bits, int kind, int value);
    void accept() override;
};

class dali2_ulvo_source_edit_dialog : public ulvo_address_edit_dialog {
public:
    dali2_ulvo_source_edit_dialog(QWidget* parent, std::vector<trigger_source> list);
    bool take_controls() override;
    std::vector<trigger_source> sources;
};

class dali2_ulvo_target_edit_dialog : public ulvo_address_edit_dialog {
public:
    dali2_ulvo_target_edit_dialog(QWidget* parent, std::vector<trigger_target> list);
    bool take_controls() override;
    std::vector<trigger_target> targets;
};

class dali2_ulvo_trigger_actions_dialog : public QDialog {
public:
    explicit dali2_ulvo_trigger_actions_dialog(QWidget* parent, trigger_action record = {});

    // "Address match {kind} on line {line}".
    static std::string source_text(const trigger_source& source);
    // "Transmit to {kind} on line {line}", the line limited to 0..3.
    static std::string target_text(const trigger_target& target);
    // <0, 0, >0: the rank of each type in the list (types not in it after
    // all of them, by byte-wise comparison among themselves).
    static int compare_address_kinds(const std::string& a, const std::string& b, const char* const (&order)[3]);
    // Merge the new elements into the sorted list; an element equal to one
    // present is dropped.
    static void insert_sources(std::vector<trigger_source>& list, const std::vector<trigger_source>& added);
    static void insert_targets(std::vector<trigger_target>& list, const std::vector<trigger_target>& added);
    // The elements like the one at index (same type and address, whatever
    // the line); none for an index outside the list.
    static std::vector<trigger_source> collect_sources_like(const std::vector<trigger_source>& list, int index);
    static std::vector<trigger_target> collect_targets_like(const std::vector<trigger_target>& list, int index);
    static void remove_sources_like(std::vector<trigger_source>& list, int index);
    static void remove_targets_like(std::vector<trigger_target>& list, int index);

    // The themed background, the tree's indent, the record's name and
    // enable flag, then the tree.
    bool OnInitDialog();
    void fill_trigger_tree();
    void add_sources();
    void add_targets();
    // Edit and Delete act on the selected item's group of like elements.
    void edit_selected();
    void delete_selected();
    // OK: name and enable flag into the record; false (the message shown,
    // the dialog kept) for an empty name.
    bool take_controls();

    // How the source and target dialogs run (modal by default); true: OK.
    std::function<bool(dali2_ulvo_source_edit_dialog&)> run_source_dialog;
    std::function<bool(dali2_ulvo_target_edit_dialog&)> run_target_dialog;

    trigger_action record;
    QLineEdit* name = nullptr;      // 1549
    QCheckBox* enabled = nullptr;   // 3145
    QTreeWidget* tree = nullptr;    // 2488
    QPushButton* add_source_button = nullptr;
    QPushButton* add_target_button = nullptr;
    QPushButton* edit_button = nullptr;
    QPushButton* delete_button = nullptr;

protected:
    void accept() override;
};

}  // namespace ulvo_pages
