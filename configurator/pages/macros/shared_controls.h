#pragma once
// Two small controls several device pages share: a group of mask check
// boxes with an all/none box that cycles none -> all -> the last partial
// choice, and a status line with an "Ändern…" button that opens the
// dialog changing what the line tells.

#include <QMargins>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "configurator/pages/shared/mask_toggle.h"

class QCheckBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

class mask_check_group : public QWidget {
public:
    // A box per label (bit n = box n, item id first_id + n), then the
    // all/none box (toggle_id). partial_on_box_click: a box click sets the
    // toggle to indeterminate whatever the count (the embedded panel);
    // otherwise the toggle follows the count (the popup).
    mask_check_group(QWidget* parent, const std::vector<QString>& labels, int first_id, int toggle_id,
                     const QString& toggle_text, int columns, bool partial_on_box_click);

    // The boxes and the toggle show the mask; it is also the remembered choice.
    void set_mask(uint32_t mask);
    // Only the boxes show the mask; the all/none box and the remembered
    // choice stay as they are.
    void show_mask_in_boxes(uint32_t mask);
    // The boxes show the mask, which is also the remembered choice; the
    // all/none box stays as it is.
    void show_mask_keeping_toggle(uint32_t mask);
    uint32_t mask() const;
    QCheckBox* box(int bit) const { return boxes_.at(bit); }
    QCheckBox* toggle() const { return toggle_; }
    toggle_state toggle_shows() const;
    const mask_toggle_model& model() const { return model_; }

    // Told after every change the user made.
    std::function<void(uint32_t mask)> on_changed;

private:
    void show_boxes(uint32_t mask);
    void show_toggle(toggle_state s);
    void box_clicked();
    void toggle_clicked();

    std::vector<QCheckBox*> boxes_;
    QCheckBox* toggle_ = nullptr;
    mask_toggle_model model_;
    bool partial_on_box_click_;
    toggle_state shown_ = toggle_state::unchecked;
};

// A status line and its "Ändern…" button.
struct status_text_rules {
    std::function<std::wstring()> text;
    std::function<bool()> button_visible;  // none: always shown
    // Opens the dialog; true when it changed something (the line reloads
    // and the holder is told with the "modified" notice).
    std::function<bool(QWidget* parent)> run_dialog;
    // false: the dialog keeps what it changed itself (the device or its own
    // store), so the line reloads but the holder is not told of an edit.
    bool tell_holder = true;
};

class status_text_panel : public QWidget {
public:
    status_text_panel(QWidget* parent, const QString& title, status_text_rules rules);
    void reload();
    // The button's action, as a click runs it.
    void change();

    QGroupBox* group() const { return group_; }
    QLabel* line() const { return line_; }
    QPushButton* button() const { return button_; }
    // The row of text and button inside the group box: its margins and the
    // gap between the two, in pixels.
    void set_row_geometry(const QMargins& margins, int gap);

private:
    status_text_rules rules_;
    QHBoxLayout* row_ = nullptr;
    QGroupBox* group_ = nullptr;
    QLabel* line_ = nullptr;
    QPushButton* button_ = nullptr;
};
