/*
 * Lets the user edit one scheduled task: where it acts (zones, or broadcast, groups and addresses
 * on four lines), when it runs and what it sends. The dialog works on its own copy, task_, which
 * load_task puts into the controls. The setters for lines and zones write into that copy at once,
 * while the other entries are gathered on OK by store_controls, which refuses an unusable time or
 * level. A refusal keeps the dialog open with task_ unchanged. The free functions in task_edit
 * turn masks and command values into rows and numbers without touching any control, and the hook
 * set at the end copies a result back to the caller after an accepted dialog.
 */
#include "configurator/pages/multi_device/task_edit_dialog.h"

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "configurator/dali/dali_utilities.h"
#include "configurator/gateways/pages/hollin_schedules_panel.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/macros/macro_page.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"

using dali_utilities::DALI;

namespace task_edit {

hollin_scheduled_task new_task()
{
    hollin_scheduled_task t;
    t.command = hollin_scheduled_task::direct_arc_power;
    // 254 is the highest DALI arc power level; 255 is MASK and sets no level.
    t.extra = 254;
    return t;
}

// Broadcast hides the groups and addresses from the rows but does not clear them, so they show
// again once broadcast is taken off. Without it, groups 0x0005 and address bit 12 give "Group 0",
// "Group 2", "A12", groups before addresses. An empty line gives no rows.
std::vector<std::wstring> line_rows(const hollin_scheduled_task::line_destinations& line)
{
    if (line.broadcast) return {L"Broadcast"};
    std::vector<std::wstring> rows;
    for (unsigned g = 0; g < 16; ++g)
        if (line.groups >> g & 1) rows.push_back(L"Group " + std::to_wstring(g));
    for (unsigned a = 0; a < 64; ++a)
        if (line.addresses >> a & 1) rows.push_back(L"A" + std::to_wstring(a));
    return rows;
}

// Covers bits 0 to 14; bit 15 gets no row, so 0x8003 yields "Zone 0" and "Zone 1".
std::vector<std::wstring> zone_rows(uint16_t zones)
{
    std::vector<std::wstring> rows;
    for (unsigned z = 0; z < 15; ++z)
        if (zones >> z & 1) rows.push_back(L"Zone " + std::to_wstring(z));
    return rows;
}

// Packs the target of an emergency test into the task's command field: the kind in bits 24 to 31
// and, for kind 1, the group in bits 16 to 23. Kind 1 with group 3 gives 0x01030000; kind 0 drops
// the group and gives 0. load_task takes the value apart with the same shifts, so both must change
// together.
int32_t emergency_command_value(int kind, int group)
{
    const uint32_t value = uint32_t(kind & 0xFF) << 24 | (kind == 1 ? uint32_t(group & 0xFF) << 16 : 0);
    return static_cast<int32_t>(value);
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Direct arc power comes first and is therefore the combo box's initial selection,
// which stays when a task's own command cannot be selected.
const std::vector<int>& dali_commands()
{
    static const std::vector<int> list = [] {
        std::vector<int> l{hollin_scheduled_task::direct_arc_power, 0, 5, 6, 10};
        for (int c = 16; c <= 31; ++c) l.push_back(c);
        return l;
    }();
    return list;
}

}  // namespace task_edit

namespace {

QString q(const std::wstring& s) { return QString::fromStdWString(s); }

// Tells a key that confirms or types a value in the watched control: Enter,
// or a key that enters a character. Tab, Escape and the arrows are no
// confirmation (an arrow that changes the value is told by the change).
class key_confirm_filter : public QObject {
public:
    key_confirm_filter(std::function<void()> confirmed, QObject* parent)
        : QObject(parent), confirmed_(std::move(confirmed))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The filter runs before the control handles the key and returns false on every path, so
        // it watches the key without swallowing it.
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Backspace, Tab and Escape can carry a control character as text, so a text that is
        // merely not empty would count them as typing; isPrint sorts them out.
        const bool typed = !k->text().isEmpty() && k->text().at(0).isPrint();
        if (enter || typed) confirmed_();
        return false;
    }

private:
    std::function<void()> confirmed_;
};

const std::wstring invalid_time_text = L"Bitte eine gültige Uhrzeit eingeben.";

const wchar_t* const month_names[] = {L"Jan", L"Feb", L"Mär", L"Apr", L"Mai", L"Jun",
                                      L"Jul", L"Aug", L"Sep", L"Okt", L"Nov", L"Dez"};

// A range test: it holds only while the three emergency types have adjacent values, with the
// function test lowest and the communication test highest, and the other types lie outside that
// range.
bool is_emergency(int type) { return type >= task_edit::emergency_function_test && type <= task_edit::emergency_communication_test; }

}  // namespace

// ---- monthly days ----

MonthlySchedulePanel::MonthlySchedulePanel(QWidget* parent) : QWidget(parent)
{
    setObjectName("monthly_schedule_panel");
    apply_dialog_template(this, {360});
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int d = 0; d < 31; ++d) {
        days_[size_t(d)] = new QCheckBox(QString::number(d + 1), this);
        days_[size_t(d)]->setObjectName(QStringLiteral("day_%1").arg(d + 1));
        days_[size_t(d)]->setProperty("dlg_item_id", 2052 + d);
        // Eight days to a row: day 31 (d = 30) lands in row 3, column 6, which leaves row 4 free
        // for the toggle box.
        grid->addWidget(days_[size_t(d)], d / 8, d % 8);
        // clicked is sent for the user's clicks, not for setChecked. With toggled, the first box
        // changed by show_days would run day_clicked, which would overwrite day_mask from
        // half-updated boxes, and the remaining days would be lost.
        QObject::connect(days_[size_t(d)], &QCheckBox::clicked, this, [this] { day_clicked(); });
    }
    toggle_ = new three_state_toggle_box(QStringLiteral("Toggle selection"), this);
    toggle_->setObjectName("toggle_days");
    toggle_->setProperty("dlg_item_id", 2291);
    toggle_->setTristate(true);
    grid->addWidget(toggle_, 4, 0, 1, 4);
    QObject::connect(toggle_, &QCheckBox::clicked, this, [this] { toggle_clicked(); });
}

void MonthlySchedulePanel::show_days()
{
    for (int d = 0; d < 31; ++d) days_[size_t(d)]->setChecked(day_mask >> d & 1);
}

// Bit 0 is day 1 and bit 30 is day 31, so days 1 and 31 give 0x40000001. The mask is built from
// zero; bit 31 has no box and is never set.
uint32_t MonthlySchedulePanel::read_days() const
{
    uint32_t mask = 0;
    for (int d = 0; d < 31; ++d)
        if (days_[size_t(d)]->isChecked()) mask |= 1u << d;
    return mask;
}

// A day picked by hand makes the selection a mixed one. Its mask is kept in saved_mask_ so that
// the toggle box can return to it; setCheckState sends no clicked signal, so toggle_clicked does
// not run here.
void MonthlySchedulePanel::day_clicked()
{
    day_mask = read_days();
    toggle_->setCheckState(Qt::PartiallyChecked);
    saved_mask_ = day_mask;
}

// The box has already moved to its new state when this runs. With days 1 and 2 picked by hand
// (mask 3), Checked selects all 31 days, Unchecked none, and the partial state brings back mask 3.
// saved_mask_ is left alone here, otherwise passing through "all" or "none" would lose the user's
// own choice.
void MonthlySchedulePanel::toggle_clicked()
{
    switch (toggle_->checkState()) {
    case Qt::Unchecked: day_mask = 0; break;
    case Qt::Checked: day_mask = 0x7FFFFFFF; break;
    default: day_mask = saved_mask_; break;
    }
    show_days();
}

// ---- the dialog ----

DALIHollinScheduledTaskEditDialog::DALIHollinScheduledTaskEditDialog(QWidget* parent, const hollin_scheduled_task* task)
    : QDialog(parent), task_(task ? *task : task_edit::new_task())
{
    // A null task starts from new_task(). A given one has been copied, so the caller's object does
    // not change while the dialog is open.
    setObjectName("DALIHollinScheduledTaskEditDialog");
    setWindowTitle(QStringLiteral("Edit Scheduled Task"));
    apply_dialog_template(this, {387, 403, 356, L"Tahoma", 8});
    auto* layout = new QVBoxLayout(this);

    auto* head = new QHBoxLayout;
    enable_box = new QCheckBox(QStringLiteral("Enable"), this);
    enable_box->setObjectName("enable");
    enable_box->setProperty("dlg_item_id", 2131);
    head->addWidget(enable_box);
    head->addWidget(new QLabel(QStringLiteral("Name:"), this));
    name_edit = new QLineEdit(this);
    name_edit->setObjectName("name");
    name_edit->setProperty("dlg_item_id", 1549);
    head->addWidget(name_edit, 1);
    layout->addLayout(head);

    // Where: zones and the four lines.
    auto* where = new QGridLayout;
    zones_button = new QPushButton(QStringLiteral("Select"), this);
    zones_button->setObjectName("zones_select");
    zones_button->setProperty("dlg_item_id", 1939);
    zones_list = new QListWidget(this);
    zones_list->setObjectName("zones_list");
    zones_list->setProperty("dlg_item_id", 1659);
    where->addWidget(new QLabel(QStringLiteral("Zones:"), this), 0, 0);
    where->addWidget(zones_button, 1, 0);
    where->addWidget(zones_list, 2, 0);
    for (int line = 0; line < 4; ++line) {
        where->addWidget(new QLabel(QStringLiteral("Line %1:").arg(line), this), 0, line + 1);
        auto* buttons = new QHBoxLayout;
        const wchar_t* texts[] = {L"B", L"G", L"A"};
        const int first_ids[] = {2319, 2315, 2323};
        for (int k = 0; k < 3; ++k) {
            auto* b = new QPushButton(q(texts[k]), this);
            b->setObjectName(QStringLiteral("line_%1_%2").arg(line).arg(QString::fromWCharArray(texts[k])));
            b->setMaximumWidth(32);
            b->setProperty("dlg_item_id", first_ids[k] + line);
            buttons->addWidget(b);
            line_buttons[size_t(line)][size_t(k)] = b;
        }
        where->addLayout(buttons, 1, line + 1);
        line_lists[size_t(line)] = new QListWidget(this);
        line_lists[size_t(line)]->setObjectName(QStringLiteral("line_list_%1").arg(line));
        line_lists[size_t(line)]->setProperty("dlg_item_id", 1660 + line);
        where->addWidget(line_lists[size_t(line)], 2, line + 1);
    }
    layout->addLayout(where);

    // When.
    auto* when = new QGroupBox(QStringLiteral("Uhrzeit"), this);
    auto* when_row = new QHBoxLayout(when);
    time_edit = new QTimeEdit(when);
    time_edit->setObjectName("time");
    time_edit->setProperty("dlg_item_id", 1614);
    time_edit->setDisplayFormat(QStringLiteral("HH:mm"));
    when_row->addWidget(time_edit);
    weekly = new QRadioButton(q(L"Wöchentlich"), when);
    weekly->setObjectName("weekly");
    weekly->setProperty("dlg_item_id", 2129);
    monthly = new QRadioButton(QStringLiteral("Monatlich"), when);
    monthly->setObjectName("monthly");
    monthly->setProperty("dlg_item_id", 2130);
    when_row->addStretch(1);
    layout->addWidget(when);
    // The weekly and the monthly panel lie at the left edge of "Wöchentlich",
    // 10 pixels below it.
    auto* schedule = new QGridLayout;
    schedule->setVerticalSpacing(0);
    schedule->addWidget(weekly, 0, 0);
    schedule->addWidget(monthly, 0, 1);
    schedule->setColumnStretch(2, 1);
    schedule->addItem(new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Fixed), 1, 0);
    weekly_panel = new WeeklySchedulePanel(this);
    weekly_panel->setObjectName("weekly_schedule_panel");
    schedule->addWidget(weekly_panel, 2, 0, 1, 3, Qt::AlignLeft | Qt::AlignTop);
    monthly_panel = new MonthlySchedulePanel(this);
    // Both panels share this grid cell, so show_schedule_panel must keep one of them hidden.
    schedule->addWidget(monthly_panel, 2, 0, 1, 3, Qt::AlignLeft | Qt::AlignTop);
    // Joining the dialog's layout makes the dialog the parent of both radio buttons, which were
    // created inside the group box. Qt lets radio buttons exclude each other when they have the
    // same parent, so the two must stay together in one layout.
    layout->addLayout(schedule);

    auto* months = new QGroupBox(QStringLiteral("Active months"), this);
    auto* month_grid = new QGridLayout(months);
    for (int m = 0; m < 12; ++m) {
        month_boxes[size_t(m)] = new QCheckBox(q(month_names[m]), months);
        month_boxes[size_t(m)]->setObjectName(QStringLiteral("month_%1").arg(m));
        month_boxes[size_t(m)]->setProperty("dlg_item_id", 2278 + m);
        month_grid->addWidget(month_boxes[size_t(m)], m / 6, m % 6);
        QObject::connect(month_boxes[size_t(m)], &QCheckBox::clicked, this, [this] { months_changed(); });
    }
    all_months = new QCheckBox(QStringLiteral("All"), months);
    all_months->setObjectName("all_months");
    all_months->setProperty("dlg_item_id", 1579);
    month_grid->addWidget(all_months, 2, 0);
    layout->addWidget(months);

    // What.
    auto* what = new QHBoxLayout;
    what->addWidget(new QLabel(QStringLiteral("Befehlstyp:"), this));
    command_type = new QComboBox(this);
    command_type->setObjectName("command_type");
    command_type->setProperty("dlg_item_id", 1145);
    struct command_kind {
        int text_id;
        const wchar_t* text;
        int type;
    };
    // The type is stored as item data, and loading and storing go by that data, not by the row.
    // Rows can be reordered without changing what is written to a task.
    for (const command_kind& k : {command_kind{849, L"DALI Befehle", task_edit::dali_command},
                                  command_kind{852, L"Emergency Start Function Test", task_edit::emergency_function_test},
                                  command_kind{853, L"Emergency Start Duration Test", task_edit::emergency_duration_test},
                                  command_kind{1112, L"Emergency Start Communication Test",
                                               task_edit::emergency_communication_test},
                                  command_kind{1143, L"Restart", task_edit::restart}})
        command_type->addItem(q(page_text(k.text_id, k.text)), k.type);
    what->addWidget(command_type);
    dali_command = new QComboBox(this);
    dali_command->setObjectName("dali_command");
    dali_command->setProperty("dlg_item_id", 1146);
    for (int c : task_edit::dali_commands()) {
        std::wstring name;
        DALI::get_command_name(c, name);
        // A command without a name is listed by its number, so no row is blank.
        dali_command->addItem(q(name.empty() ? std::to_wstring(c) : name), c);
    }
    what->addWidget(dali_command);
    data_label = new QLabel(QStringLiteral("Data:"), this);
    data_edit = new QLineEdit(this);
    data_edit->setObjectName("data");
    data_label->setProperty("dlg_item_id", 2349);
    data_edit->setProperty("dlg_item_id", 1550);
    percent_label = new QLabel(QStringLiteral("%"), this);
    percent_label->setProperty("dlg_item_id", 2311);
    what->addWidget(data_label);
    what->addWidget(data_edit);
    what->addWidget(percent_label);
    emergency_kind = new QComboBox(this);
    emergency_kind->setObjectName("emergency_kind");
    emergency_kind->setProperty("dlg_item_id", 1147);
    emergency_kind->addItem(QStringLiteral("All EM devices"), 0);
    // The item data is the kind that emergency_command_value packs; 1 is the one that needs a
    // group. The group box stays empty until apply_target_rule fills it.
    emergency_kind->addItem(QStringLiteral("EM group"), 1);
    what->addWidget(emergency_kind);
    emergency_group = new QComboBox(this);
    emergency_group->setObjectName("emergency_group");
    emergency_group->setProperty("dlg_item_id", 1148);
    what->addWidget(emergency_group);
    layout->addLayout(what);

    error_label = new QLabel(this);
    error_label->setObjectName("entry_error");
    error_label->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(error_label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setProperty("dlg_item_id", 1);
    buttons->button(QDialogButtonBox::Cancel)->setProperty("dlg_item_id", 2);
    layout->addWidget(buttons);
    // accept is virtual, so this connection reaches the override below and with it the checks in
    // OnOK.
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // setChecked sends no clicked signal, so the boxes do not report themselves and months_changed
    // is called once after all twelve are set.
    QObject::connect(all_months, &QCheckBox::clicked, this, [this](bool on) {
        for (QCheckBox* b : month_boxes) b->setChecked(on);
        months_changed();
    });
    // Watching one button is enough: choosing the monthly one unchecks this one, which sends
    // toggled as well.
    QObject::connect(weekly, &QRadioButton::toggled, this, [this] { show_schedule_panel(); });
    // A time chosen in the picker (changed, or confirmed as it stands with
    // Enter or typed over) replaces one that could not be shown. Leaving the
    // picker is no choice: a Tab or a click on OK would otherwise store the
    // 00:00 it shows in place of the time that could not be shown.
    const auto time_chosen = [this] {
        // Once a time is accepted, further changes leave the label alone, as it may then show a
        // message about another entry.
        if (!time_unshown_) return;
        time_unshown_ = false;
        error_label->clear();
    };
    QObject::connect(time_edit, &QTimeEdit::timeChanged, this, time_chosen);
    // The filter sees Enter before the key is handled any further, so an Enter that goes on to
    // press OK finds the time already confirmed.
    time_edit->installEventFilter(new key_confirm_filter(time_chosen, time_edit));
    // activated is sent for the user's choice, not for setCurrentIndex. Code that sets these boxes
    // itself, such as load_task, must call the matching update method afterwards.
    QObject::connect(command_type, &QComboBox::activated, this, [this] { apply_command_type(); });
    QObject::connect(emergency_kind, &QComboBox::activated, this, [this] { apply_target_rule(); });
    QObject::connect(dali_command, &QComboBox::activated, this, [this] { show_data_controls(); });
    QObject::connect(zones_button, &QPushButton::clicked, this, [this] {
        auto* popup = new DALIHOLLINScheduledZonesEditDialog(this);
        popup->attach(this);
        open_popup(popup, zones_button);
    });
    for (int line = 0; line < 4; ++line) {
        // The line is captured by value, because the loop variable is gone by the time the button
        // is clicked.
        QObject::connect(line_buttons[size_t(line)][0], &QPushButton::clicked, this, [this, line] {
            auto* popup = new DALIHOLLINScheduledBcastAddressEditDialog(this);
            popup->attach(this, line);
            open_popup(popup, line_buttons[size_t(line)][0]);
        });
        QObject::connect(line_buttons[size_t(line)][1], &QPushButton::clicked, this, [this, line] {
            auto* popup = new DALIHOLLINScheduledGroupAddressEditDialog(this);
            popup->attach(this, line);
            open_popup(popup, line_buttons[size_t(line)][1]);
        });
        QObject::connect(line_buttons[size_t(line)][2], &QPushButton::clicked, this, [this, line] {
            auto* popup = new DALIHOLLINScheduledDeviceAddressEditDialog(this);
            popup->attach(this, line);
            open_popup(popup, line_buttons[size_t(line)][2]);
        });
    }
    // Must stay last: loading writes to nearly all controls and relies on them existing.
    OnInitDialog();
}

void DALIHollinScheduledTaskEditDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    load_task();
}

// Keeps at most one popup: the previous one is deleted before the new one is remembered. A popup
// that is not a hollin_address_popup would be remembered but not shown from here.
void DALIHollinScheduledTaskEditDialog::open_popup(QWidget* popup, QWidget* button)
{
    delete popup_.data();
    popup_ = popup;
    if (auto* picker = dynamic_cast<hollin_address_popup*>(popup)) picker->show_above(button);
}

void DALIHollinScheduledTaskEditDialog::load_task()
{
    enable_box->setChecked(task_.enabled);
    // The task has no field read here for weekly or monthly: any month day makes it monthly, and
    // an empty day mask opens it as weekly.
    const bool by_month = task_.day_mask != 0;
    (by_month ? monthly : weekly)->setChecked(true);
    monthly_panel->day_mask = task_.day_mask;
    monthly_panel->show_days();
    weekly_panel->day_mask = task_.weekday_mask;
    weekly_panel->show_days();
    name_edit->setText(q(task_.name));
    // The hour is in the high byte and the minute in the low byte: 0x0D1E is 13:30.
    const int hour = task_.time >> 8, minute = task_.time & 0xFF;
    // A time the gateway holds out of range cannot be shown: the picker
    // stands at 00:00, the user is told, and OK is refused until a time is
    // chosen, so that 00:00 is never stored as if it had been read.
    const bool time_shown = hour <= 23 && minute <= 59;
    time_edit->setTime(time_shown ? QTime(hour, minute) : QTime(0, 0));
    // Set after setTime, whose timeChanged signal can run time_chosen; set before it, the mark
    // could be cleared without the user having chosen anything.
    time_unshown_ = !time_shown;
    if (!time_shown)
        error_label->setText(QStringLiteral("Die gespeicherte Uhrzeit %1:%2 ist ungültig. %3")
                                 .arg(hour, 2, 10, QLatin1Char('0'))
                                 .arg(minute, 2, 10, QLatin1Char('0'))
                                 .arg(q(invalid_time_text)));
    for (int m = 0; m < 12; ++m) month_boxes[size_t(m)]->setChecked(task_.month_mask >> m & 1);
    refresh_lists();
    // An unknown kind gives -1 and leaves the box without a selection; apply_command_type then
    // falls back to task_.kind.
    const int type_index = command_type->findData(int(task_.kind));
    command_type->setCurrentIndex(type_index);
    if (is_emergency(task_.kind)) {
        // Undoes emergency_command_value: 0x01030000 gives kind 1 and group 3. The group is only
        // remembered, since its box has no rows yet. This must happen before apply_command_type
        // below, which fills the box and selects the group.
        remembered_kind_ = int(uint32_t(task_.command) >> 24 & 0xFF);
        remembered_group_ = int(uint32_t(task_.command) >> 16 & 0xFF);
        emergency_kind->setCurrentIndex(emergency_kind->findData(remembered_kind_));
    }
    apply_command_type();
    show_schedule_panel();
}

// Disabling does not clear anything: the masks stay in task_ and are stored along with an
// emergency test.
void DALIHollinScheduledTaskEditDialog::enable_destinations(bool on)
{
    zones_button->setEnabled(on);
    zones_list->setEnabled(on);
    for (size_t line = 0; line < 4; ++line) {
        for (QPushButton* b : line_buttons[line]) b->setEnabled(on);
        line_lists[line]->setEnabled(on);
    }
}

void DALIHollinScheduledTaskEditDialog::apply_command_type()
{
    const int type = command_type->currentIndex() >= 0 ? command_type->currentData().toInt() : int(task_.kind);
    if (type == task_edit::dali_command) {
        emergency_kind->hide();
        emergency_group->hide();
        dali_command->show();
        // The task's command value is selected, and added when the list
        // lacks it. An emergency test's value is its target (kind and
        // group), no DALI command: added, it would be offered and, with OK,
        // stored as the command the gateway sends, so the list keeps its
        // selection then.
        int index = dali_command->findData(int(task_.command));
        if (index < 0 && !is_emergency(task_.kind)) {
            dali_command->addItem(QString::number(task_.command), int(task_.command));
            index = dali_command->count() - 1;
        }
        if (index >= 0) dali_command->setCurrentIndex(index);
        enable_destinations(true);
        // The text is taken from task_.extra each time the DALI type is chosen, so a percentage
        // typed before a switch to another type does not survive the switch back.
        std::wstring level;
        DALI::arc_power_to_percent_text(task_.extra, level, false);
        data_edit->setText(q(level));
        show_data_controls();
    } else if (is_emergency(type)) {
        dali_command->hide();
        for (QWidget* w : {static_cast<QWidget*>(data_label), static_cast<QWidget*>(data_edit), static_cast<QWidget*>(percent_label)})
            w->hide();
        emergency_kind->show();
        // Reached with no selection when the stored kind is neither 0 nor 1, as findData then gave
        // -1 in load_task.
        if (emergency_kind->currentIndex() < 0) emergency_kind->setCurrentIndex(0);
        enable_destinations(false);
        apply_target_rule();
    } else {
        for (QWidget* w : {static_cast<QWidget*>(dali_command), static_cast<QWidget*>(data_label), static_cast<QWidget*>(data_edit),
                           static_cast<QWidget*>(percent_label), static_cast<QWidget*>(emergency_kind),
                           static_cast<QWidget*>(emergency_group)})
            w->hide();
        if (type != task_edit::restart) enable_destinations(false);
    }
}

// Offers a group for kind 1 only. The rows are rebuilt on each call and the remembered group
// selected; a stored group outside 0 to 7, such as 9, is not found and falls to "EM group 0".
void DALIHollinScheduledTaskEditDialog::apply_target_rule()
{
    if (emergency_kind->currentData().toInt() != 1) {
        emergency_group->hide();
        return;
    }
    emergency_group->clear();
    for (int g = 0; g < 8; ++g) emergency_group->addItem(QStringLiteral("EM group %1").arg(g), g);
    emergency_group->setCurrentIndex(emergency_group->findData(remembered_group_));
    if (emergency_group->currentIndex() < 0) emergency_group->setCurrentIndex(0);
    emergency_group->show();
}

void DALIHollinScheduledTaskEditDialog::show_data_controls()
{
    // store_controls reads the level under the same condition, so a hidden level field is never
    // checked or stored.
    const bool level = dali_command->currentData().toInt() == hollin_scheduled_task::direct_arc_power;
    for (QWidget* w : {static_cast<QWidget*>(data_label), static_cast<QWidget*>(data_edit), static_cast<QWidget*>(percent_label)})
        w->setVisible(level);
}

void DALIHollinScheduledTaskEditDialog::show_schedule_panel()
{
    weekly_panel->setVisible(weekly->isChecked());
    monthly_panel->setVisible(!weekly->isChecked());
}

// Bit 0 is January, so January and December give 0x0801.
void DALIHollinScheduledTaskEditDialog::months_changed()
{
    uint16_t mask = 0;
    for (int m = 0; m < 12; ++m)
        if (month_boxes[size_t(m)]->isChecked()) mask |= uint16_t(1u << m);
    task_.month_mask = mask;
}

void DALIHollinScheduledTaskEditDialog::refresh_lists()
{
    zones_list->clear();
    for (const std::wstring& row : task_edit::zone_rows(task_.zone_mask)) zones_list->addItem(q(row));
    for (size_t line = 0; line < 4; ++line) {
        line_lists[line]->clear();
        for (const std::wstring& row : task_edit::line_rows(task_.lines[line])) line_lists[line]->addItem(q(row));
    }
}

void DALIHollinScheduledTaskEditDialog::set_line_broadcast(int line, uint8_t on)
{
    task_.lines[size_t(line & 3)].broadcast = on != 0;
    refresh_lists();
}
void DALIHollinScheduledTaskEditDialog::set_line_groups(int line, uint16_t mask)
{
    task_.lines[size_t(line & 3)].groups = mask;
    refresh_lists();
}
void DALIHollinScheduledTaskEditDialog::set_line_devices(int line, uint64_t mask)
{
    task_.lines[size_t(line & 3)].addresses = mask;
    refresh_lists();
}
void DALIHollinScheduledTaskEditDialog::set_zones(uint16_t mask)
{
    task_.zone_mask = mask;
    refresh_lists();
}

// Returns an empty text on success, otherwise the message to show. All work is done on a local
// copy and out is written at the very end, so a refusal halfway leaves it untouched.
std::wstring DALIHollinScheduledTaskEditDialog::store_controls(hollin_scheduled_task& out) const
{
    // Starting from task_ carries over what has no control to read back here, such as the zone and
    // line masks set by the popups.
    hollin_scheduled_task t = task_;
    // A task without weekdays, month days or months is stored as chosen: it
    // simply does not run. A monthly one without a day holds no weekday
    // either and opens again as a weekly task without a day.
    if (weekly->isChecked()) {
        // The panel keeps bit 7 as the task had it.
        t.weekday_mask = weekly_panel->day_mask;
        // Must be cleared: load_task takes any month day as a sign of a monthly task and would
        // open this one on the wrong panel.
        t.day_mask = 0;
    } else {
        t.day_mask = monthly_panel->read_days();
        t.weekday_mask = 0;
    }
    t.name = name_edit->text().toStdWString();
    const QTime time = time_edit->time();
    if (time_unshown_ || !time.isValid()) return invalid_time_text;
    t.time = uint16_t(time.hour() << 8 | time.minute());
    t.enabled = enable_box->isChecked();
    uint16_t months = 0;
    for (int m = 0; m < 12; ++m)
        if (month_boxes[size_t(m)]->isChecked()) months |= uint16_t(1u << m);
    t.month_mask = months;
    const int type = command_type->currentIndex() >= 0 ? command_type->currentData().toInt() : 0;
    t.kind = uint8_t(type);
    if (type == task_edit::dali_command) {
        t.command = dali_command->currentData().toInt();
        if (t.command == hollin_scheduled_task::direct_arc_power) {
            // A number beyond 0..100 goes to the nearest end of the range.
            const std::optional<uint8_t> level = percent_text_level(data_edit->text());
            // A typo is told, not stored: the made-up level 255 (MASK) would
            // have the gateway send, at the task's time, a level nobody chose.
            if (!level) return L"Bitte einen Wert von 0 bis 100 % eingeben.";
            // For other commands extra keeps the value it had.
            t.extra = *level;
        }
    } else if (is_emergency(type)) {
        const int kind = emergency_kind->currentData().toInt();
        // The group box may be hidden or empty for the other kind, so it is read for kind 1 only.
        t.command = task_edit::emergency_command_value(kind, kind == 1 ? emergency_group->currentData().toInt() : 0);
    } else if (type == task_edit::restart) {
        t.command = 0;
    }
    out = std::move(t);
    return {};
}

void DALIHollinScheduledTaskEditDialog::accept() { OnOK(); }

void DALIHollinScheduledTaskEditDialog::OnOK()
{
    hollin_scheduled_task stored;
    const std::wstring error = store_controls(stored);
    // Also runs on success, where the empty text removes an earlier message.
    error_label->setText(q(error));
    if (!error.empty()) return;
    task_ = std::move(stored);
    // The base class is named on purpose: a plain accept() would call the override, which calls
    // OnOK again without end.
    QDialog::accept();
}

void install_task_edit_dialog()
{
    // A new task ignores what the caller's object holds and starts from new_task(). The dialog
    // runs modally; on Cancel the hook returns false and the caller's task is not written, so
    // edits made through the popups are dropped too.
    hollin_task_editor_hooks().edit_task = [](QWidget* parent, hollin_scheduled_task& task, bool is_new) {
        DALIHollinScheduledTaskEditDialog dialog(parent, is_new ? nullptr : &task);
        if (dialog.exec() != QDialog::Accepted) return false;
        task = dialog.task();
        return true;
    };
}
