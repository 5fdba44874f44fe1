#include "configurator/pages/shared/week_day_panels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

namespace {

const char* const day_names[7] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

void fill_day_row(QWidget* area, QGridLayout* grid, std::array<QCheckBox*, 7>& boxes)
{
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(day_names[i], area);
        label->setProperty("dlg_item_id", 1660 + i);
        grid->addWidget(label, 0, i, Qt::AlignHCenter);
        auto* box = new QCheckBox(area);
        box->setObjectName(QString("day_") + day_names[i]);
        box->setProperty("dlg_item_id", 1580 + i);
        grid->addWidget(box, 1, i, Qt::AlignHCenter);
        boxes[static_cast<size_t>(i)] = box;
    }
}

void set_checked_silently(QCheckBox* box, bool on)
{
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

}  // namespace

void three_state_toggle_box::nextCheckState()
{
    const Qt::CheckState now = checkState();
    setCheckState(now == Qt::Unchecked ? Qt::Checked : now == Qt::Checked ? Qt::PartiallyChecked : Qt::Unchecked);
}

WeeklySchedulePanel::WeeklySchedulePanel(QWidget* parent) : QWidget(parent)
{
    apply_dialog_template(this, {template_id, 181, 47, L"Tahoma", 8});
    // 181 x 47 dialog units at the least: the host's layout may give more.
    setMinimumSize(dialog_units_to_pixels_x(this, 181), dialog_units_to_pixels_y(this, 47));
    auto* grid = new QGridLayout(this);
    fill_day_row(this, grid, boxes_);
    for (QCheckBox* box : boxes_) connect(box, &QCheckBox::clicked, this, [this] { read_boxes(); });
}

// Shown index i (0 = Monday) is bit 6 - i.
void WeeklySchedulePanel::show_days()
{
    for (int i = 0; i < 7; ++i) set_checked_silently(boxes_[static_cast<size_t>(i)], (day_mask >> (6 - i)) & 1);
}

void WeeklySchedulePanel::read_boxes()
{
    uint8_t mask = day_mask & 0x80;
    for (int i = 0; i < 7; ++i)
        if (boxes_[static_cast<size_t>(i)]->isChecked()) mask = static_cast<uint8_t>(mask | (1u << (6 - i)));
    day_mask = mask;
}

WeekDaySelectionPanel::WeekDaySelectionPanel(QWidget* owner) : base_popup_dialog(owner, template_id)
{
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    fill_day_row(group, grid, boxes_);
    outer->addWidget(group);
    toggle_ = new three_state_toggle_box(QString::fromUtf8("Umschalten"), this);
    toggle_->setObjectName("toggle");
    toggle_->setProperty("dlg_item_id", 2052);
    apply_dialog_template(this, {template_id, 134, 62, L"Tahoma", 8});
    toggle_->setTristate(true);
    outer->addWidget(toggle_);
    // Margins of the template's scale, so that the rows fit its 134 x 62
    // dialog units.
    const int gap = dialog_units_to_pixels_y(this, 2);
    outer->setContentsMargins(gap * 2, gap, gap * 2, gap);
    outer->setSpacing(gap);
    grid->setContentsMargins(gap * 2, gap, gap * 2, gap);
    grid->setVerticalSpacing(0);
    // A font larger than the template's makes the popup grow here, before
    // its owner places it by its size.
    resize(size().expandedTo(minimumSizeHint()));
    for (QCheckBox* box : boxes_) connect(box, &QCheckBox::clicked, this, [this] { day_clicked(); });
    connect(toggle_, &QCheckBox::clicked, this, [this] { toggle_clicked(); });
}

uint8_t WeekDaySelectionPanel::boxes_mask() const
{
    uint8_t mask = 0;
    for (int i = 0; i < 7; ++i)
        if (boxes_[static_cast<size_t>(i)]->isChecked()) mask = static_cast<uint8_t>(mask | (1u << i));
    return mask;
}

void WeekDaySelectionPanel::set_boxes(uint8_t mask)
{
    for (int i = 0; i < 7; ++i) set_checked_silently(boxes_[static_cast<size_t>(i)], (mask >> i) & 1);
}

void WeekDaySelectionPanel::set_position(const QPoint& position)
{
    has_position_ = true;
    position_ = position;
}

void WeekDaySelectionPanel::showEvent(QShowEvent* event)
{
    if (!shown_) {
        shown_ = true;
        if (has_position_) move(position_);
    }
    base_popup_dialog::showEvent(event);
}

void WeekDaySelectionPanel::set_days(const uint8_t* mask)
{
    // Day mask and remembered mask are the row byte as given, bit 7
    // included: a row byte 0xFF stepped to indeterminate sets the seven
    // boxes again (127) rather than clearing them.
    day_mask_ = mask ? *mask : 0;
    toggle_model_.remember_as_given(day_mask_);
    set_boxes(day_mask_);
    // The popup is kept and opened again for other rows: the toggle box
    // shows the state of the row just given, not that of the row before.
    show_toggle(toggle_model_.state_of(boxes_mask()));
}

void WeekDaySelectionPanel::show_toggle(toggle_state state)
{
    const QSignalBlocker quiet(toggle_);
    toggle_->setCheckState(state == toggle_state::checked         ? Qt::Checked
                           : state == toggle_state::indeterminate ? Qt::PartiallyChecked
                                                                  : Qt::Unchecked);
}

void WeekDaySelectionPanel::day_clicked()
{
    day_mask_ = boxes_mask();
    toggle_model_.remember(day_mask_);
    show_toggle(toggle_state::indeterminate);
    notify(template_id, 0);
}

void WeekDaySelectionPanel::toggle_clicked()
{
    // The box has stepped on already; the days follow the state it shows.
    const Qt::CheckState now = toggle_->checkState();
    const mask_toggle_model::outcome o = toggle_model_.clicked_to(
        day_mask_, now == Qt::Checked ? toggle_state::checked
                   : now == Qt::PartiallyChecked ? toggle_state::indeterminate
                                                 : toggle_state::unchecked);
    set_boxes(static_cast<uint8_t>(o.boxes));
    show_toggle(o.toggle);
    day_mask_ = boxes_mask();
    notify(template_id, 0);
}
