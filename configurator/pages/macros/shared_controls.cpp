/*
 * Provides two composite controls that hold no data rules of their own. The first shows a bit mask
 * as check boxes, bit n on box n, with a three-state box below; the current mask is always read
 * back from the boxes, while a model decides what the three-state box shows and does. User clicks
 * end in on_changed, the setters do not call it. The second shows one line of text obtained from
 * callbacks, with a button whose dialog, when it reports success, refreshes the line and can
 * notify the parent.
 */
#include "configurator/pages/macros/shared_controls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/pages/framework/panels.h"

mask_check_group::mask_check_group(QWidget* parent, const std::vector<QString>& labels, int first_id, int toggle_id,
                                   const QString& toggle_text, int columns, bool partial_on_box_click)
    : QWidget(parent), model_(static_cast<int>(labels.size())), partial_on_box_click_(partial_on_box_click)
{
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Rounded up, and filled column by column: 16 labels in 3 columns give 18 / 3 = 6 rows, so
    // label 7 lands in row 1, column 1.
    const int per_column = (static_cast<int>(labels.size()) + columns - 1) / std::max(columns, 1);
    for (size_t n = 0; n < labels.size(); ++n) {
        auto* b = new QCheckBox(labels[n], this);
        b->setProperty("dlg_item_id", first_id + static_cast<int>(n));
        grid->addWidget(b, static_cast<int>(n) % per_column, static_cast<int>(n) / per_column);
        connect(b, &QCheckBox::clicked, this, [this] { box_clicked(); });
        boxes_.push_back(b);
    }
    outer->addLayout(grid);
    toggle_ = new QCheckBox(toggle_text, this);
    toggle_->setProperty("dlg_item_id", toggle_id);
    toggle_->setTristate(true);
    outer->addWidget(toggle_);
    // The toggle's next state is the rule's, not the widget's own cycle.
    connect(toggle_, &QCheckBox::clicked, this, [this] { toggle_clicked(); });
}

void mask_check_group::show_boxes(uint32_t mask)
{
    // Bits without a box are dropped here, and the shift limits the group to 32 boxes.
    for (size_t n = 0; n < boxes_.size(); ++n) boxes_[n]->setChecked(mask & (1u << n));
}

void mask_check_group::show_toggle(toggle_state s)
{
    // Kept apart from the widget, because Qt has already advanced the check state when clicked
    // arrives; toggle_clicked needs the state before the click.
    shown_ = s;
    toggle_->setCheckState(s == toggle_state::checked         ? Qt::Checked
                           : s == toggle_state::indeterminate ? Qt::PartiallyChecked
                                                              : Qt::Unchecked);
}

toggle_state mask_check_group::toggle_shows() const { return shown_; }

void mask_check_group::set_mask(uint32_t mask)
{
    model_.remember(mask);
    show_boxes(mask);
    show_toggle(model_.state_of(mask));
}

void mask_check_group::show_mask_in_boxes(uint32_t mask) { show_boxes(mask); }

// The toggle may afterwards differ from what state_of(mask) would give.
void mask_check_group::show_mask_keeping_toggle(uint32_t mask)
{
    model_.remember(mask);
    show_boxes(mask);
}

uint32_t mask_check_group::mask() const
{
    uint32_t m = 0;
    for (size_t n = 0; n < boxes_.size(); ++n)
        if (boxes_[n]->isChecked()) m |= 1u << n;
    return m;
}

void mask_check_group::box_clicked()
{
    const uint32_t m = mask();
    if (partial_on_box_click_) {
        // In this mode a box click shows the partial state even with every box checked or none.
        model_.remember(m);
        show_toggle(toggle_state::indeterminate);
    } else {
        show_toggle(model_.state_of(m));
    }
    if (on_changed) on_changed(m);
}

void mask_check_group::toggle_clicked()
{
    const mask_toggle_model::outcome o = model_.click(mask(), shown_);
    show_boxes(o.boxes);
    show_toggle(o.toggle);
    // Read again from the boxes, so the listener gets only bits that have a box.
    if (on_changed) on_changed(mask());
}

status_text_panel::status_text_panel(QWidget* parent, const QString& title, status_text_rules rules)
    : QWidget(parent), rules_(std::move(rules))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new QGroupBox(title, this);
    outer->addWidget(group_);
    row_ = new QHBoxLayout(group_);
    line_ = new QLabel(group_);
    line_->setWordWrap(true);
    button_ = new QPushButton(QString::fromUtf8("Ändern…"), group_);
    row_->addWidget(line_, 1);
    row_->addWidget(button_, 0, Qt::AlignTop);
    connect(button_, &QPushButton::clicked, this, [this] { change(); });
    reload();
}

void status_text_panel::set_row_geometry(const QMargins& margins, int gap)
{
    row_->setContentsMargins(margins);
    row_->setSpacing(gap);
}

void status_text_panel::reload()
{
    const QString shown = rules_.text ? QString::fromStdWString(rules_.text()) : QString();
    if (line_->text() != shown) line_->setText(shown);
    // Without a button_visible rule the button is shown.
    button_->setVisible(!rules_.button_visible || rules_.button_visible());
}

void status_text_panel::change()
{
    if (!rules_.run_dialog || !rules_.run_dialog(this)) return;
    reload();
    // Posted, so the parent handles it after this call has returned; Qt deletes the event.
    if (rules_.tell_holder && parentWidget()) QCoreApplication::postEvent(parentWidget(), new page_notice(1175, 0, 0));
}
