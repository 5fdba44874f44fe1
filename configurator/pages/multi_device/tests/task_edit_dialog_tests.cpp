// The gateway's scheduled-task editor: loading a task into the controls,
// the command-type rules, what OK stores, and OK refused for entries that
// could not be loaded again as chosen.

#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>

#include "configurator/gateways/pages/hollin_schedules_panel.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/task_edit_dialog.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"

namespace {

std::vector<std::wstring> rows(QListWidget* list)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdWString());
    return out;
}

hollin_scheduled_task weekly_task()
{
    hollin_scheduled_task t;
    t.name = L"Abend";
    t.enabled = true;
    t.time = 19 << 8 | 30;
    t.month_mask = 0x0FFF;
    t.weekday_mask = 0x40 | 0x01;  // Monday and Sunday
    t.kind = task_edit::dali_command;
    t.command = 5;  // RECALL MAX LEVEL
    t.zone_mask = 0x8003;
    t.lines[0].broadcast = true;
    t.lines[0].groups = 0x3;
    t.lines[1].groups = 0x5;
    t.lines[1].addresses = uint64_t{1} << 7;
    return t;
}

struct TaskEditDialog : ::testing::Test {
    void SetUp() override { page_test_app(); }
};

TEST_F(TaskEditDialog, ATaskLoadsIntoTheControls)
{
    const hollin_scheduled_task task = weekly_task();
    DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
    EXPECT_TRUE(dialog.enable_box->isChecked());
    EXPECT_EQ(dialog.name_edit->text(), "Abend");
    EXPECT_EQ(dialog.time_edit->time(), QTime(19, 30));
    EXPECT_TRUE(dialog.weekly->isChecked());
    EXPECT_TRUE(dialog.weekly_panel->day_box(0)->isChecked()) << "Monday is bit 6";
    EXPECT_TRUE(dialog.weekly_panel->day_box(6)->isChecked()) << "Sunday is bit 0";
    EXPECT_FALSE(dialog.weekly_panel->day_box(3)->isChecked());
    EXPECT_EQ(rows(dialog.zones_list), (std::vector<std::wstring>{L"Zone 0", L"Zone 1"})) << "zone bit 15 is not listed";
    EXPECT_EQ(rows(dialog.line_lists[0]), std::vector<std::wstring>{L"Broadcast"});
    EXPECT_EQ(rows(dialog.line_lists[1]), (std::vector<std::wstring>{L"Group 0", L"Group 2", L"A7"}));
    EXPECT_EQ(dialog.dali_command->currentData().toInt(), 5);
    EXPECT_FALSE(dialog.data_edit->isVisibleTo(&dialog)) << "a level only for direct arc power";

    hollin_scheduled_task stored;
    ASSERT_TRUE(dialog.store_controls(stored).empty());
    EXPECT_EQ(stored, task) << "an unchanged dialog stores the task as it came (zone bit 15 too)";
}

// The command kinds are the string table's texts 849, 852, 853, 1112 and
// 1143 (a strings file replaces them), with the kinds 0, 3, 4, 5 and 15.
TEST_F(TaskEditDialog, TheCommandKindsComeFromTheStringTable)
{
    struct text_case {
        bool strings_file;
        std::vector<std::wstring> texts;
    };
    const text_case cases[] = {
        {false,
         {L"DALI Befehle", L"Emergency Start Function Test", L"Emergency Start Duration Test",
          L"Emergency Start Communication Test", L"Restart"}},
        {true, {L"DALI commands", L"Start function test", L"Start duration test", L"Start communication test", L"Reboot"}},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.strings_file);
        string_table_services strings;
        if (c.strings_file)
            strings.language_module = [](int id) -> std::optional<std::wstring> {
                switch (id) {
                case 849: return L"DALI commands";
                case 852: return L"Start function test";
                case 853: return L"Start duration test";
                case 1112: return L"Start communication test";
                case 1143: return L"Reboot";
                default: return std::nullopt;
                }
            };
        install_string_tables(std::move(strings));
        const hollin_scheduled_task task = weekly_task();
        DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
        ASSERT_EQ(dialog.command_type->count(), 5);
        const int kinds[] = {0, 3, 4, 5, 15};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(dialog.command_type->itemText(i).toStdWString(), c.texts[size_t(i)]) << i;
            EXPECT_EQ(dialog.command_type->itemData(i).toInt(), kinds[i]) << i;
        }
    }
    install_string_tables({});
}

TEST_F(TaskEditDialog, ANewTaskIsADirectLevelAndOkTakesItAsChosen)
{
    // No weekday and no month is a task that does not run, not an error:
    // OK closes and the task keeps its empty masks.
    {
        DALIHollinScheduledTaskEditDialog dialog(nullptr, nullptr);
        EXPECT_EQ(dialog.dali_command->currentData().toInt(), hollin_scheduled_task::direct_arc_power);
        EXPECT_TRUE(dialog.data_edit->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.data_edit->text(), "100");
        dialog.accept();
        EXPECT_TRUE(dialog.error_label->text().isEmpty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.task().weekday_mask, 0);
        EXPECT_EQ(dialog.task().day_mask, 0u);
        EXPECT_EQ(dialog.task().month_mask, 0);
    }
    DALIHollinScheduledTaskEditDialog dialog(nullptr, nullptr);
    dialog.weekly_panel->day_box(2)->click();
    dialog.all_months->click();
    dialog.data_edit->setText("abc");
    dialog.accept();
    EXPECT_FALSE(dialog.error_label->text().isEmpty()) << "a level that is no percentage";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.data_edit->setText("50");
    dialog.accept();
    EXPECT_TRUE(dialog.error_label->text().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.task().weekday_mask, 0x10) << "Wednesday";
    EXPECT_EQ(dialog.task().month_mask, 0x0FFF);
    EXPECT_EQ(dialog.task().extra, 229) << "50 % as arc power";
}

// The weekdays are the shared week panel's: Sunday bit 0 up to Monday bit
// 6, and a bit 7 the gateway set is kept through a click.
TEST_F(TaskEditDialog, TheWeekdaysAreTheWeekPanelsAndKeepBitSeven)
{
    hollin_scheduled_task task = weekly_task();
    task.weekday_mask = 0x81;
    DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
    ASSERT_NE(dynamic_cast<WeeklySchedulePanel*>(dialog.weekly_panel), nullptr);
    for (int d = 0; d < 7; ++d) EXPECT_EQ(dialog.weekly_panel->day_box(d)->isChecked(), d == 6) << d;
    dialog.weekly_panel->day_box(0)->click();
    hollin_scheduled_task stored;
    ASSERT_TRUE(dialog.store_controls(stored).empty());
    EXPECT_EQ(stored.weekday_mask, 0xC1) << "Monday added, Sunday and bit 7 kept";
}

// A monthly task whose days are all cleared is stored with month days 0 and
// weekdays 0, and opens again as a weekly task with no weekday.
TEST_F(TaskEditDialog, AMonthlyTaskWithoutDaysIsStoredAndOpensAgainWeekly)
{
    hollin_scheduled_task task = weekly_task();
    task.weekday_mask = 0;
    task.day_mask = 1u << 14;  // the 15th
    DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
    EXPECT_TRUE(dialog.monthly->isChecked());
    EXPECT_TRUE(dialog.monthly_panel->day_box(15)->isChecked());
    dialog.monthly_panel->toggle_box()->setCheckState(Qt::PartiallyChecked);
    dialog.monthly_panel->toggle_box()->click();  // indeterminate -> unchecked: every day cleared
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.task().day_mask, 0u);
    EXPECT_EQ(dialog.task().weekday_mask, 0);
    EXPECT_EQ(dialog.task().month_mask, 0x0FFF) << "the other fields as they were";
    EXPECT_EQ(dialog.task().command, 5);

    const hollin_scheduled_task stored = dialog.task();
    DALIHollinScheduledTaskEditDialog again(nullptr, &stored);
    EXPECT_TRUE(again.weekly->isChecked());
    for (int d = 0; d < 7; ++d) EXPECT_FALSE(again.weekly_panel->day_box(d)->isChecked()) << d;
}

TEST_F(TaskEditDialog, ToggleSelectionStepsUncheckedCheckedIndeterminate)
{
    hollin_scheduled_task task = weekly_task();
    task.weekday_mask = 0;
    task.day_mask = 1u << 14;  // the 15th
    DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
    MonthlySchedulePanel& days = *dialog.monthly_panel;
    days.day_box(1)->click();  // the 1st and the 15th, remembered
    EXPECT_EQ(days.toggle_box()->checkState(), Qt::PartiallyChecked);
    struct step {
        Qt::CheckState toggle;
        uint32_t days;
    };
    // unchecked clears, checked sets all 31 days, indeterminate brings the
    // remembered days back.
    for (const step& s : {step{Qt::Unchecked, 0u}, step{Qt::Checked, 0x7FFFFFFFu}, step{Qt::PartiallyChecked, 0x4001u}}) {
        days.toggle_box()->click();
        EXPECT_EQ(days.toggle_box()->checkState(), s.toggle);
        EXPECT_EQ(days.read_days(), s.days);
        EXPECT_EQ(days.day_mask, s.days);
    }
}

TEST_F(TaskEditDialog, TemplateSizeAndDialogIds)
{
    hollin_scheduled_task task = weekly_task();
    DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
    EXPECT_EQ(get_dialog_template_id(&dialog), 387);
    EXPECT_EQ(dialog.font().pointSize(), 8) << "Tahoma 8";
    EXPECT_EQ(get_theme_dialog_texture(&dialog), 10u) << "the wizard tab's themed background";
    EXPECT_EQ(dialog.size(), QSize(dialog_units_to_pixels_x(&dialog, 403), dialog_units_to_pixels_y(&dialog, 356)));
    std::vector<std::pair<int, QWidget*>> ids = {
        {2131, dialog.enable_box},   {1549, dialog.name_edit},      {1939, dialog.zones_button},
        {1659, dialog.zones_list},   {1614, dialog.time_edit},      {1579, dialog.all_months},
        {2129, dialog.weekly},       {2130, dialog.monthly},        {1145, dialog.command_type},
        {1146, dialog.dali_command}, {2349, dialog.data_label},     {1550, dialog.data_edit},
        {2311, dialog.percent_label}, {1147, dialog.emergency_kind}, {1148, dialog.emergency_group}};
    for (int line = 0; line < 4; ++line) {
        ids.push_back({2319 + line, dialog.line_buttons[size_t(line)][0]});  // B
        ids.push_back({2315 + line, dialog.line_buttons[size_t(line)][1]});  // G
        ids.push_back({2323 + line, dialog.line_buttons[size_t(line)][2]});  // A
        ids.push_back({1660 + line, dialog.line_lists[size_t(line)]});
    }
    for (int m = 0; m < 12; ++m) ids.push_back({2278 + m, dialog.month_boxes[size_t(m)]});
    for (const auto& [id, w] : ids) EXPECT_EQ(find_dlg_item(&dialog, id), w) << id;
    EXPECT_EQ(get_dialog_template_id(dialog.weekly_panel), 359);
    EXPECT_EQ(get_dialog_template_id(dialog.monthly_panel), 360);
    EXPECT_EQ(qobject_cast<QPushButton*>(find_dlg_item(&dialog, 1)),
              qobject_cast<QDialogButtonBox*>(find_dlg_item(&dialog, 1)->parentWidget())->button(QDialogButtonBox::Ok));
    EXPECT_NE(find_dlg_item(&dialog, 2), nullptr);
    // The weekly panel (and the monthly one) at the left edge of
    // "Wöchentlich", 10 pixels below it.
    dialog.layout()->activate();
    const QRect radio = dialog.weekly->geometry();
    EXPECT_EQ(dialog.weekly_panel->geometry().left(), radio.left());
    EXPECT_EQ(dialog.weekly_panel->geometry().top(), radio.bottom() + 1 + 10);
    // The month days' panel: boxes "1".."31" are 2052..2082, the toggle 2291.
    for (int d = 1; d <= 31; ++d) EXPECT_EQ(find_dlg_item(dialog.monthly_panel, 2051 + d), dialog.monthly_panel->day_box(d)) << d;
    EXPECT_EQ(find_dlg_item(dialog.monthly_panel, 2291), dialog.monthly_panel->toggle_box());
}

TEST_F(TaskEditDialog, EmergencyTestsStoreTheirTargetInTheCommandValue)
{
    struct row {
        int type, kind, group;
        int32_t value;
    } cases[] = {{3, 0, 0, 0}, {3, 1, 5, 0x01050000}, {4, 1, 7, 0x01070000}, {5, 0, 3, 0}};
    for (const row& r : cases) {
        SCOPED_TRACE(r.type * 100 + r.kind * 10 + r.group);
        const hollin_scheduled_task task = weekly_task();
        DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
        dialog.command_type->setCurrentIndex(dialog.command_type->findData(r.type));
        emit dialog.command_type->activated(dialog.command_type->currentIndex());
        EXPECT_FALSE(dialog.zones_button->isEnabled()) << "an emergency test has no destinations";
        dialog.emergency_kind->setCurrentIndex(r.kind);
        emit dialog.emergency_kind->activated(r.kind);
        EXPECT_EQ(dialog.emergency_group->isVisibleTo(&dialog), r.kind == 1);
        if (r.kind == 1) dialog.emergency_group->setCurrentIndex(dialog.emergency_group->findData(r.group));
        hollin_scheduled_task stored;
        ASSERT_TRUE(dialog.store_controls(stored).empty());
        EXPECT_EQ(stored.kind, r.type);
        EXPECT_EQ(stored.command, r.value);
        // Loaded again, the dialog shows the same target.
        DALIHollinScheduledTaskEditDialog again(nullptr, &stored);
        EXPECT_EQ(again.emergency_kind->currentData().toInt(), r.kind);
        if (r.kind == 1) EXPECT_EQ(again.emergency_group->currentData().toInt(), r.group);
    }
}

// The level of direct arc power (command 999) is a percentage on the
// logarithmic curve of IEC 62386-102 (100 % is 254, 50 % is 229); a number
// beyond 0..100 is taken as the nearest end, a text that is no number (a
// decimal comma included) is refused and the dialog stays open.
TEST_F(TaskEditDialog, TheLevelIsAPercentageHeldToItsRange)
{
    const struct {
        const char* text;
        int level;  // -1: refused
    } entries[] = {{"50", 229}, {" 100 ", 254}, {"150", 254}, {"0", 0}, {"-5", 0},
                   {"50,5", -1}, {"abc", -1}, {"", -1}};
    hollin_scheduled_task task = weekly_task();
    task.command = hollin_scheduled_task::direct_arc_power;
    task.extra = 100;
    for (const auto& e : entries) {
        SCOPED_TRACE(e.text);
        DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
        ASSERT_TRUE(dialog.data_edit->isVisibleTo(&dialog));
        dialog.data_edit->setText(QString::fromUtf8(e.text));
        dialog.accept();
        if (e.level < 0) {
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_FALSE(dialog.error_label->text().isEmpty());
            EXPECT_EQ(dialog.task().extra, 100) << "the task is left as it was";
        } else {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(dialog.task().extra, e.level);
        }
    }
}

// Switched to "DALI Befehle", the command list selects the task's own
// command value (added when the list lacks it). The value of an emergency
// test is its target, no DALI command: the list keeps its selection and
// gains no item.
TEST_F(TaskEditDialog, SwitchedToDaliCommandsTheTasksCommandIsSelected)
{
    const struct {
        int kind;
        int32_t value;
        int selected;
        int items;
    } cases[] = {
        {15, 0, 0, 21},                                               // restart: command 0, OFF
        {3, 0x01050000, hollin_scheduled_task::direct_arc_power, 21},  // function test of group 5
        {0, 7, 7, 22},                                                // STEP DOWN AND OFF, not in the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        hollin_scheduled_task task = weekly_task();
        task.kind = uint8_t(c.kind);
        task.command = c.value;
        DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
        const auto choose = [&dialog](int type) {
            dialog.command_type->setCurrentIndex(dialog.command_type->findData(type));
            emit dialog.command_type->activated(dialog.command_type->currentIndex());
        };
        if (c.kind == task_edit::dali_command) choose(task_edit::restart);
        choose(task_edit::dali_command);
        EXPECT_TRUE(dialog.dali_command->isVisibleTo(&dialog));
        EXPECT_EQ(dialog.dali_command->currentData().toInt(), c.selected);
        EXPECT_EQ(dialog.dali_command->count(), c.items);
        hollin_scheduled_task stored;
        ASSERT_TRUE(dialog.store_controls(stored).empty());
        EXPECT_EQ(stored.kind, 0);
        EXPECT_EQ(stored.command, c.selected);
    }
}

// A popup closes (and is gone) when the user clicks elsewhere; the next
// button still opens its own popup, and a popup opened over another one
// takes its place.
TEST_F(TaskEditDialog, APopupThatClosedItselfMakesWayForTheNext)
{
    const hollin_scheduled_task task = weekly_task();
    DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
    dialog.show();
    const auto popups = [&dialog] { return dialog.findChildren<hollin_address_popup*>(); };
    dialog.zones_button->click();
    ASSERT_EQ(popups().size(), 1);
    popups().front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popups().empty());
    dialog.line_buttons[1][1]->click();  // G of line 1
    ASSERT_EQ(popups().size(), 1);
    EXPECT_NE(dynamic_cast<DALIHOLLINScheduledGroupAddressEditDialog*>(popups().front()), nullptr);
    EXPECT_TRUE(popups().front()->isVisible());
    dialog.line_buttons[2][2]->click();  // A of line 2
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(popups().size(), 1);
    EXPECT_NE(dynamic_cast<DALIHOLLINScheduledDeviceAddressEditDialog*>(popups().front()), nullptr);
    popups().front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialog.hide();
}

TEST_F(TaskEditDialog, ThePopupsChangeTheDialogsCopyAndCancelKeepsTheCallersTask)
{
    install_task_edit_dialog();
    const auto& edit = hollin_task_editor_hooks().edit_task;
    ASSERT_TRUE(edit);
    hollin_scheduled_task task = weekly_task();
    const hollin_scheduled_task before = task;
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<DALIHollinScheduledTaskEditDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->set_line_groups(2, 0x8000);
        EXPECT_EQ(rows(dialog->line_lists[2]), std::vector<std::wstring>{L"Group 15"});
        dialog->reject();
    });
    EXPECT_FALSE(edit(nullptr, task, false));
    EXPECT_EQ(task, before);

    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<DALIHollinScheduledTaskEditDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->set_line_groups(2, 0x8000);
        dialog->accept();
    });
    EXPECT_TRUE(edit(nullptr, task, false));
    EXPECT_EQ(task.lines[2].groups, 0x8000);
}

// A task whose time the picker cannot show (hour above 23, minute above
// 59) is told when it loads, and OK keeps the dialog open until a time is
// chosen: 00:00 is never stored in its place.
TEST_F(TaskEditDialog, ATimeOutOfRangeIsToldAndMustBeChosenBeforeOk)
{
    struct time_case {
        uint16_t time;
        const char* told;
    };
    for (const time_case& c : {time_case{24 << 8 | 0, "24:00"}, time_case{12 << 8 | 60, "12:60"},
                               time_case{0xFFFF, "255:255"}}) {
        SCOPED_TRACE(c.told);
        hollin_scheduled_task task = weekly_task();
        task.time = c.time;
        DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
        EXPECT_TRUE(dialog.error_label->text().contains(QString::fromUtf8(c.told))) << dialog.error_label->text().toStdString();
        hollin_scheduled_task stored;
        EXPECT_FALSE(dialog.store_controls(stored).empty());
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.error_label->text().isEmpty());
        dialog.time_edit->setTime(QTime(6, 15));
        EXPECT_TRUE(dialog.error_label->text().isEmpty()) << "a chosen time clears the report";
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.task().time, 6 << 8 | 15);
    }
    // Leaving the picker (its editing finished by a Tab or a click on OK)
    // is no choice; 00:00 confirmed in it with Enter is.
    hollin_scheduled_task task = weekly_task();
    task.time = 25 << 8 | 0;
    DALIHollinScheduledTaskEditDialog dialog(nullptr, &task);
    QMetaObject::invokeMethod(dialog.time_edit, "editingFinished");
    QTest::keyClick(dialog.time_edit, Qt::Key_Tab);
    hollin_scheduled_task stored;
    EXPECT_FALSE(dialog.store_controls(stored).empty()) << "left without a choice";
    QTest::keyClick(dialog.time_edit, Qt::Key_Return);
    ASSERT_TRUE(dialog.store_controls(stored).empty());
    EXPECT_EQ(stored.time, 0);
}

}  // namespace
