// The gateway page's schedules tab and the schedule task editor's address
// popups, offscreen over their models.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <cstdlib>

#include "configurator/gateways/pages/hollin_address_popups.h"
#include "configurator/gateways/pages/hollin_schedules_panel.h"

namespace {

// Builds the one QApplication on first use and returns the same one later. The tests of the slot
// model do not call it, because they create no widgets.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "gateway_schedules_tests";
    static char* argv[] = {name, nullptr};
    // Set before the constructor, which picks the platform plugin; a platform named by the caller
    // is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* a = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                      : new QApplication(argc, argv);
    return *a;
}

// A task switching off at 22:00 whose entries are one per short address:
// it needs exactly n slots (n up to 64), or n - 64 more through groups.
hollin_scheduled_task task_needing(size_t n, const std::wstring& name = L"t", bool enabled = true)
{
    hollin_scheduled_task t;
    t.name = name;
    t.enabled = enabled;
    // The hour is in the high byte and the minute in the low one.
    t.time = 22 << 8;
    t.weekday_mask = 0x3E;
    t.month_mask = 0x0FFF;
    t.day_mask = 0x7FFFFFFF;
    for (size_t i = 0; i < n && i < 64; ++i) t.lines[0].addresses |= uint64_t{1} << i;
    for (size_t i = 64; i < n && i < 80; ++i) t.lines[1].groups = uint16_t(t.lines[1].groups | 1u << (i - 64));
    for (size_t i = 80; i < n && i < 95; ++i) t.zone_mask = uint16_t(t.zone_mask | 1u << (i - 80));
    return t;
}

hollin_schedule_set set_of(std::initializer_list<hollin_scheduled_task> tasks)
{
    hollin_schedule_set s;
    s.scheduled_tasks = tasks;
    // Has to follow the tasks, since the slots are worked out from them.
    assign_schedule_slots(s);
    return s;
}

// The slots each task holds: task i's slots are a contiguous run.
std::vector<size_t> used_slots(const hollin_schedule_set& s)
{
    // Callers take back() as the highest slot, so this counts on the entries being iterated in
    // ascending slot order.
    std::vector<size_t> out;
    for (const auto& [slot, entry] : s.entries)
        if (entry.in_use()) out.push_back(slot);
    return out;
}

}  // namespace

TEST(GatewaySchedules, NewTasksTakeFreeSlotsAndAreRefusedBeyond128)
{
    // The rows below rely on the helper producing exactly the size asked for, so its largest task
    // is checked first.
    ASSERT_EQ(hollin_task_entry_count(task_needing(95)), 95u);
    struct row {
        const char* what;
        std::vector<size_t> before;
        size_t wanted;
        bool accepted;
    };
    // The rows sit on both sides of the limit: 95 + 33 is exactly 128 and fits, 95 + 34 is 129 and
    // does not. Two tasks before the new one check that the need is summed over the tasks.
    const row rows[] = {
        {"empty set, 95 entries", {}, 95, true},
        {"33 free of 128, 33 wanted", {95}, 33, true},
        {"33 free of 128, 34 wanted", {95}, 34, false},
        {"120 used, 8 wanted", {64, 56}, 8, true},
        {"120 used, 9 wanted", {64, 56}, 9, false},
        {"128 used, 1 wanted", {64, 64}, 1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        hollin_schedule_set start;
        for (size_t n : r.before) start.scheduled_tasks.push_back(task_needing(n));
        assign_schedule_slots(start);
        hollin_schedules_model m;
        m.load(start);
        EXPECT_EQ(m.add(task_needing(r.wanted, L"new")), r.accepted);
        hollin_schedule_set after;
        m.store(after);
        if (!r.accepted) {
            // A refusal changes nothing, so the write does not touch the schedule.
            EXPECT_TRUE(after == start);
            continue;
        }
        ASSERT_EQ(after.scheduled_tasks.size(), r.before.size() + 1);
        EXPECT_EQ(after.scheduled_tasks.back().name, L"new");
        size_t total = r.wanted;
        for (size_t n : r.before) total += n;
        const auto taken = used_slots(after);
        // The right count together with a highest slot of total - 1 means that there are no gaps:
        // 120 + 8 entries fill slots 0 to 127.
        ASSERT_EQ(taken.size(), total);
        EXPECT_EQ(taken.back(), total - 1);  // packed from slot 0
        EXPECT_LE(after.highest_entry_index, 127);
    }
}

TEST(GatewaySchedules, EditAndDeleteRepackTheSlotsInTaskOrder)
{
    hollin_schedules_model m;
    m.load(set_of({task_needing(10, L"a"), task_needing(20, L"b"), task_needing(5, L"c")}));
    // a shrinks to 3: b and c move down, no gaps.
    ASSERT_TRUE(m.replace(0, task_needing(3, L"a")));
    EXPECT_EQ(used_slots(m.set()).size(), 28u);
    EXPECT_EQ(used_slots(m.set()).back(), 27u);
    // b's first slot is 3 now: its first entry addresses short address 0.
    EXPECT_EQ(m.set().entries.at(3).bytes[10], 0x01);
    // An edit that would need more than 128 slots is refused; the old task stays.
    hollin_schedules_model n;
    n.load(set_of({task_needing(64, L"x"), task_needing(60, L"y")}));
    // The task's own 60 slots are available to its replacement, but 64 + 65 is 129. Both versions
    // are named y, so it is the count of 124 that shows the old task is still there.
    EXPECT_FALSE(n.replace(1, task_needing(65, L"y")));
    EXPECT_EQ(n.task(1).name, L"y");
    EXPECT_EQ(used_slots(n.set()).size(), 124u);

    hollin_schedules_model five;
    five.load(set_of({task_needing(1, L"0"), task_needing(1, L"1"), task_needing(1, L"2"), task_needing(1, L"3"),
                      task_needing(1, L"4")}));
    // The indexes refer to the list before the call. Taking out 1 first and then 3 of the
    // shortened list would remove "4" instead of "3".
    five.remove({1, 3});
    const auto rows = five.rows();
    ASSERT_EQ(rows.size(), 3u);
    const wchar_t* names[] = {L"0", L"2", L"4"};
    for (int i = 0; i < 3; ++i) {
        // The number column is counted afresh from 0 and does not stay with the task.
        EXPECT_EQ(rows[size_t(i)].n, std::to_wstring(i));
        EXPECT_EQ(rows[size_t(i)].name, names[i]);
    }
    EXPECT_EQ(used_slots(five.set()), (std::vector<size_t>{0, 1, 2}));
}

TEST(GatewaySchedulesPanel, ListsTasksAndRunsTheEditorThroughItsSlot)
{
    app();
    auto& hooks = hollin_task_editor_hooks();
    hooks = {};
    DALIHollinSchedulesPanel panel;
    panel.load_schedule_set(set_of({task_needing(2, L"Corridors off", true), task_needing(1, L"Night", false)}));
    ASSERT_EQ(panel.list()->rowCount(), 2);
    // Column 1 has a bullet for an enabled task and is blank for a disabled one.
    EXPECT_EQ(panel.list()->item(0, 1)->text(), QString::fromUtf8("\u2022"));
    EXPECT_EQ(panel.list()->item(1, 1)->text(), "");
    EXPECT_EQ(panel.list()->item(1, 2)->text(), "Night");
    // Without the task editor New and Edit are not offered and do nothing.
    const auto buttons = panel.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_FALSE(buttons[0]->isEnabled());
    // Called directly, past the disabled button, so the handler has to check for the missing
    // editor itself.
    panel.O_new_click();
    EXPECT_EQ(panel.list()->rowCount(), 2);

    hollin_scheduled_task next = task_needing(4, L"Added");
    bool answer = true;
    // Plays the task editor. The last parameter tells New from Edit, and the return value is OK or
    // Cancel. It captures next and answer by reference, so the lines below steer it by changing
    // them.
    hooks.edit_task = [&](QWidget*, hollin_scheduled_task& t, bool is_new) {
        if (is_new) t = next;
        else t.name = L"Renamed";
        return answer;
    };
    // The buttons are updated on loading, so the same set is loaded again after the hook is in
    // place.
    panel.load_schedule_set(panel.model().set());
    EXPECT_TRUE(buttons[0]->isEnabled());
    panel.O_new_click();
    ASSERT_EQ(panel.list()->rowCount(), 3);
    EXPECT_EQ(panel.list()->item(2, 2)->text(), "Added");
    panel.list()->selectRow(1);
    panel.O_list_dblclk();
    EXPECT_EQ(panel.list()->item(1, 2)->text(), "Renamed");
    // Cancel changes nothing.
    answer = false;
    // The hook has already overwritten the task it was given when it answers false, so the panel
    // must drop that task rather than add it.
    panel.O_new_click();
    EXPECT_EQ(panel.list()->rowCount(), 3);
    // No room: told, nothing added.
    answer = true;
    // Despite its name this one fits: 2 + 1 + 4 entries are in use, and 95 more make 102. The
    // next, with 30, would make 132 and is refused, which leaves four rows.
    next = task_needing(95, L"Too big");
    panel.O_new_click();
    next = task_needing(30, L"Too big");
    panel.O_new_click();
    EXPECT_EQ(panel.list()->rowCount(), 4);
    EXPECT_EQ(panel.last_message(), hollin_schedules_model::no_space_text);
    // Delete of the selected rows, highest first, without confirmation.
    panel.list()->clearSelection();
    // Select without Clear adds to the selection, so rows 0 and 2 end up selected together.
    panel.list()->selectionModel()->select(panel.list()->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    panel.list()->selectionModel()->select(panel.list()->model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    panel.O_delete_click();
    ASSERT_EQ(panel.list()->rowCount(), 2);
    EXPECT_EQ(panel.list()->item(0, 2)->text(), "Renamed");
    EXPECT_EQ(panel.list()->item(1, 0)->text(), "1");
    hollin_schedule_set stored;
    panel.store_schedule_set(stored);
    EXPECT_EQ(stored.scheduled_tasks.size(), 2u);
    // What remains is "Renamed" with one entry and the big task with 95.
    EXPECT_EQ(used_slots(stored).size(), 1u + 95u);
    // The hook refers to locals of this test and has to go before they do.
    hooks = {};
}

TEST(GatewayAddressPopups, ToggleCyclesThroughNoneAllAndTheRememberedMask)
{
    app();
    hollin_scheduled_task task;
    task.lines[2].groups = 0x0001;
    task.zone_mask = 0x0006;
    // The owner works on the task itself, so clicks in a popup show in the task at once. It serves
    // the popups below in turn and must outlive them.
    hollin_task_owner owner(task);
    int refreshed = 0;
    owner.changed = [&] { ++refreshed; };

    auto* groups = new DALIHOLLINScheduledGroupAddressEditDialog;
    groups->attach(&owner, 2);
    EXPECT_TRUE(groups->value_box(0)->isChecked());
    groups->value_box(0)->click();  // off
    groups->value_box(3)->click();
    groups->value_box(5)->click();
    // Bits 3 and 5 give 0x08 + 0x20 = 0x28; the bit for group 0, loaded from the task, is gone
    // again.
    EXPECT_EQ(task.lines[2].groups, 0x0028);
    QCheckBox* toggle = groups->toggle_box();
    toggle->click();  // checked: all
    EXPECT_EQ(task.lines[2].groups, 0xFFFF);
    EXPECT_TRUE(groups->value_box(15)->isChecked());
    // The order is the popup's own: a standard tristate check box goes from checked straight to
    // unchecked. The mask restored here includes clicks made since attaching.
    toggle->click();  // indeterminate: the remembered 3 and 5
    EXPECT_EQ(toggle->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(task.lines[2].groups, 0x0028);
    EXPECT_FALSE(groups->value_box(0)->isChecked());
    toggle->click();  // unchecked: none
    EXPECT_EQ(task.lines[2].groups, 0);
    EXPECT_EQ(task.lines[0].groups, 0);  // other lines untouched
    delete groups;

    auto* zones = new DALIHOLLINScheduledZonesEditDialog;
    zones->attach(&owner);
    zones->value_box(14)->click();
    // Zone 14 is bit 14, so 0x0006 becomes 0x4006. That click is lost on the way through the
    // toggle, where the group popup kept its clicks.
    EXPECT_EQ(task.zone_mask, 0x4006);
    zones->toggle_box()->click();  // all: bit 15 as well
    EXPECT_EQ(task.zone_mask, 0xFFFF);
    EXPECT_TRUE(zones->value_box(14)->isChecked());
    zones->toggle_box()->click();  // indeterminate: the zones at attach time, not the clicks
    EXPECT_EQ(task.zone_mask, 0x0006);
    EXPECT_FALSE(zones->value_box(14)->isChecked());
    delete zones;

    auto* addresses = new DALIHOLLINScheduledDeviceAddressEditDialog;
    addresses->attach(&owner, 1);
    addresses->value_box(63)->click();
    // The mask covers 64 addresses, so the shift has to be done in 64 bits.
    EXPECT_EQ(task.lines[1].addresses, uint64_t{1} << 63);
    addresses->toggle_box()->click();
    EXPECT_EQ(task.lines[1].addresses, ~uint64_t{0});
    delete addresses;

    auto* broadcast = new DALIHOLLINScheduledBcastAddressEditDialog;
    broadcast->attach(&owner, 3);
    // Broadcast is a single flag with nothing to select all of, so callers must expect a null
    // toggle box here.
    EXPECT_EQ(broadcast->toggle_box(), nullptr);
    broadcast->value_box(0)->click();
    EXPECT_TRUE(task.lines[3].broadcast);
    broadcast->value_box(0)->click();
    EXPECT_FALSE(task.lines[3].broadcast);
    delete broadcast;
    // There were 13 clicks on value and toggle boxes over the four popups, so a callback for each
    // of them passes the limit.
    EXPECT_GT(refreshed, 10);

    // Closing (the user clicked elsewhere) leaves the task as it is and the popup gone.
    QWidget button;
    button.setGeometry(100, 300, 80, 24);
    button.show();
    // Allocated with new because the popup deletes itself on closing. The QPointer turns null when
    // that happens, so the test can see it.
    QPointer<DALIHOLLINScheduledGroupAddressEditDialog> popup = new DALIHOLLINScheduledGroupAddressEditDialog;
    popup->attach(&owner, 0);
    popup->show_above(&button);
    // Within the window frame the platform adds.
    EXPECT_NEAR(popup->y() + popup->height(), button.mapToGlobal(QPoint(0, 0)).y(), 2);
    EXPECT_NEAR(popup->x(), button.mapToGlobal(QPoint(0, 0)).x(), 2);
    const hollin_scheduled_task before = task;
    popup->close();
    // Deferred deletion waits for an event loop, and none is running here, so the pending delete
    // events are delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(task == before);
}
