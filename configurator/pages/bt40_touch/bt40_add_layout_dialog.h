#pragma once
// The choice the BT40 page asks before it adds a layout: what the layout
// starts from (an empty layout, a template, a copy of a layout, a file),
// whether the template's or the copied layout's picture comes along, and a
// rotation for the templates that have one. The page builds the layout.

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;

class DALITouchBT40AddLayoutDialog : public QDialog {
public:
    static constexpr int dialog_id = 292;

    explicit DALITouchBT40AddLayoutDialog(std::vector<std::wstring> entries, QWidget* parent = nullptr);

    // The caller's entries in its order, readable after the run as well.
    const std::vector<std::wstring> entry_texts;

    // Set by the caller before the dialog runs.
    bool second_empty_entry = false;  // the list starts with two empty layouts
    bool rotation_allowed = false;

    // The answers.
    int selected_index = 0;
    bool take_picture = true;
    int rotation_index = 0;

    // Shows the options of entry a.
    void update_options(int a);

    QComboBox* entries = nullptr;    // 1598
    QCheckBox* picture = nullptr;    // 1580
    QLabel* rotation_label = nullptr;  // 1756
    QComboBox* rotation = nullptr;   // 1126
};
