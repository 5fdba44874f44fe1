// The shared panes offscreen: delay and minutes panes, the week-day panels,
// the touch slider property panels, the log-in dialog, and the conversion
// tables the pages share.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/tests/table_texts.h"
#include "configurator/pages/framework/tc_limits_panel.h"
#include "configurator/pages/shared/delay_code.h"
#include "configurator/pages/shared/time_selection_panes.h"
#include "configurator/pages/shared/touch_slider_panels.h"
#include "configurator/pages/shared/username_password_dialog.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "configurator/pages/shared/week_day_panels.h"
#include "configurator/ui/picture_control.h"

namespace {

// Each widget test calls this first, because Qt needs a QApplication before the first QWidget is
// built. The first call creates the one instance and later calls return the same one.
QApplication& app()
{
    // QApplication keeps a reference to argc and goes on using argv, so all three are static and
    // live as long as the application. The name is a writable array because argv holds plain char
    // pointers.
    static int argc = 1;
    static char name[] = "pages_shared_tests";
    static char* argv[] = {name, nullptr};
    // The platform is picked while QApplication is constructed, so the variable has to be set
    // before that. A platform already chosen in the environment is left alone.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The application is never deleted, so no widget can outlive it during static destruction.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// A parent that counts the notices posted to it.
class notice_sink : public QWidget {
public:
    // Notices arrive as posted events, so a test sees them here only after processEvents() has
    // run. Everything that is not a page_notice goes on to QWidget, which still has to do its
    // normal work.
    bool event(QEvent* e) override
    {
        if (auto* n = dynamic_cast<page_notice*>(e)) {
            // The message number travels as an offset from QEvent::User in the event type.
            // Subtracting the base gives back the number the tests compare, such as 1175.
            notices.push_back({static_cast<int>(e->type()) - QEvent::User, static_cast<int>(n->wparam)});
            return true;
        }
        return QWidget::event(e);
    }
    struct notice {
        int message, wparam;
    };
    // In order of arrival. Tests clear it after draining the queue so that setup notices are not
    // counted.
    std::vector<notice> notices;
};

// Gives the number stored with the chosen item, not its index. The -1 for no choice is needed
// because the data of no item converts to 0, which would look like a chosen "0".
int selected(const QComboBox* box) { return box->currentIndex() < 0 ? -1 : box->currentData().toInt(); }

// The stored numbers of the whole list in display order, so a test can check which values are on
// offer without depending on the unit texts.
std::vector<int> items(const QComboBox* box)
{
    std::vector<int> v;
    for (int i = 0; i < box->count(); ++i) v.push_back(box->itemData(i).toInt());
    return v;
}

}  // namespace

// The codes form a grid of growing steps: one second up to 10, five seconds up to 60 (code 20),
// ten seconds up to 590 (code 73), then whole minutes from 600 (code 74). Code 135, for example,
// is 600 + 61 * 60 = 4260 s.
TEST(DelayCode, CodesAndSecondsBothWays)
{
    // Values off the grid do not simply go to the nearest code: 12 s becomes code 11 (15 s) though
    // 10 s is closer, while 599 s stays at code 73 (590 s) though 600 s is closer. Above 11460 s
    // the code stops at 255.
    const struct {
        unsigned seconds;
        uint8_t code;
    } cases[] = {{0, 0},     {10, 10},     {12, 11},     {15, 11},   {60, 20},   {70, 21},  {590, 73},
                 {599, 73},  {600, 74},    {10800, 244}, {11460, 255}, {20000, 255}};
    for (const auto& c : cases) EXPECT_EQ(delay_code::of_seconds(c.seconds), c.code) << c.seconds;
    // Every code is a grid value: it comes back unchanged.
    for (int code = 0; code <= 255; ++code)
        EXPECT_EQ(delay_code::of_seconds(delay_code::seconds_of(static_cast<uint8_t>(code))), code) << code;
    EXPECT_EQ(delay_code::seconds_of(20), 60u);
    EXPECT_EQ(delay_code::seconds_of(244), 10800u);
    // The top of the range: 600 + (255 - 74) * 60 = 11460 s, or 3 h 11 min.
    EXPECT_EQ(delay_code::seconds_of(255), 11460u);
}

// The lists offer only what the code grid can express, so the number of seconds items shrinks as
// the delay grows. Below one minute there are 20 (0 to 10, then 15 to 55 by fives), below ten
// minutes 6 (0 to 50 by tens), and above that only 0.
TEST(TimeDelayPane, ShowsAndReadsTheDelayCode)
{
    app();
    notice_sink parent;
    time_delay_selection_pane pane(&parent, true);
    // Codes 245 to 255 mean more than three hours, which the lists cannot show. They appear as 3 h
    // 0 min 0 s and therefore read back as 244, so showing and reading such a code changes it.
    const struct {
        uint8_t code;
        int hours, minutes, seconds;
        size_t seconds_items;
        uint8_t read_back;
    } cases[] = {
        {0, 0, 0, 0, 20, 0},        {11, 0, 0, 15, 20, 11},    {20, 0, 1, 0, 6, 20},
        {73, 0, 9, 50, 6, 73},      {135, 1, 11, 0, 1, 135},   {244, 3, 0, 0, 1, 244},
        {245, 3, 0, 0, 1, 244},     {255, 3, 0, 0, 1, 244},
    };
    // One pane serves all the rows, so each row also checks that the lists are refilled correctly
    // from the state the row before left.
    for (const auto& c : cases) {
        pane.set_delay_code(c.code);
        EXPECT_EQ(selected(pane.hours()), c.hours) << int(c.code);
        EXPECT_EQ(selected(pane.minutes()), c.minutes) << int(c.code);
        EXPECT_EQ(selected(pane.seconds()), c.seconds) << int(c.code);
        EXPECT_EQ(static_cast<size_t>(pane.seconds()->count()), c.seconds_items) << int(c.code);
        // A start value that no row expects, so a read that leaves the output untouched fails.
        uint8_t out = 0xAA;
        EXPECT_TRUE(pane.get_delay_code(out));
        EXPECT_EQ(out, c.read_back) << int(c.code);
    }
    pane.set_delay_code(244);
    EXPECT_EQ(items(pane.minutes()), std::vector<int>{0}) << "at three hours only whole hours";
    EXPECT_EQ(pane.hours()->itemText(3), "3 Std.");
    EXPECT_EQ(pane.seconds()->itemText(0), "0 Sek.");
}

// A choice in the hours list can make the other choices impossible. Here 45 s is valid on its own,
// but at two hours the grid has whole minutes only, so the seconds list shrinks to 0 and the delay
// becomes exactly 7200 s.
TEST(TimeDelayPane, ChoosingHoursMovesTheOthersOntoTheGridAndNotifies)
{
    app();
    notice_sink parent;
    time_delay_selection_pane pane(&parent, true);
    pane.set_seconds(45);
    ASSERT_EQ(selected(pane.seconds()), 45);
    // Delivers whatever setting the value posted and then drops it, so that the count below covers
    // only the change of hours.
    QCoreApplication::processEvents();
    parent.notices.clear();
    pane.hours()->setCurrentIndex(pane.hours()->findData(2));
    EXPECT_EQ(items(pane.seconds()), std::vector<int>{0});
    EXPECT_EQ(selected(pane.seconds()), 0);
    EXPECT_EQ(pane.get_seconds(), 7200u);
    uint8_t code = 0;
    pane.get_delay_code(code);
    // 7200 s lies on the whole-minute part of the grid: 74 + (7200 - 600) / 60 = 184.
    EXPECT_EQ(code, 184);
    QCoreApplication::processEvents();
    // Refilling the minutes and seconds lists must not send notices of its own: one choice gives
    // one notice, carrying the pane's template id as wparam.
    ASSERT_EQ(parent.notices.size(), 1u);
    EXPECT_EQ(parent.notices[0].message, 1175);
    EXPECT_EQ(parent.notices[0].wparam, time_pane_template_id);
}

// Hiding the hours list only takes it off the screen. It still holds its share of the value, so
// 4260 s is kept as 1 h 11 min and reads back whole instead of losing 3600 s.
TEST(TimeDelayPane, HiddenHoursStillCount)
{
    app();
    QWidget parent;
    time_delay_selection_pane pane(&parent, false);
    // The parent is never shown, so isVisible() would be false for every list. isHidden() tells
    // whether the list itself was hidden.
    EXPECT_TRUE(pane.hours()->isHidden());
    pane.set_delay_code(135);  // 4260 s
    EXPECT_EQ(selected(pane.hours()), 1);
    EXPECT_EQ(selected(pane.minutes()), 11);
    EXPECT_EQ(selected(pane.seconds()), 0);
    EXPECT_EQ(pane.get_seconds(), 4260u);
}

// Minutes of a day run from 0 to 1439 (23 * 60 + 59). A larger value lands on 23:00 and not on
// 23:59: both 1440 and 5000 read back as 23 * 60 = 1380, so the minutes part is dropped.
TEST(MinutesPane, WholeDayAndDisabled)
{
    app();
    QWidget parent;
    minutes_selection_pane pane(&parent);
    unsigned out = 0;
    for (const auto& c : std::vector<std::pair<unsigned, unsigned>>{{0, 0}, {1439, 1439}, {1440, 1380}, {5000, 1380}}) {
        pane.set_minutes(c.first);
        pane.get_minutes(out);
        EXPECT_EQ(out, c.second) << c.first;
    }
    pane.set_minutes(1439);
    EXPECT_EQ(selected(pane.hours()), 23);
    EXPECT_EQ(selected(pane.minutes()), 59);
    // Disabling the pane takes away the choice in both lists, and without a choice the pane reads
    // 0. The 1439 set just before is gone from the lists.
    pane.setEnabled(false);
    EXPECT_EQ(pane.hours()->currentIndex(), -1);
    EXPECT_EQ(pane.minutes()->currentIndex(), -1);
    pane.get_minutes(out);
    EXPECT_EQ(out, 0u);
}

// Before a value is given no list of either pane shows a choice; both
// read 0.
TEST(TimeDelayPane, AFreshPaneShowsNoChoice)
{
    app();
    QWidget parent;
    time_delay_selection_pane delay(&parent, true);
    minutes_selection_pane day(&parent);
    EXPECT_EQ(items(delay.hours()), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(day.hours()->count(), 24);
    EXPECT_EQ(day.minutes()->count(), 60);
    // An index of -1 is different from a chosen item 0, although both read as 0. The text is
    // checked as well, since the user must see an empty field and not "0 Std.".
    for (const QComboBox* box : {delay.hours(), delay.minutes(), delay.seconds(), day.hours(), day.minutes()}) {
        EXPECT_EQ(box->currentIndex(), -1) << box->objectName().toStdString();
        EXPECT_TRUE(box->currentText().isEmpty()) << box->objectName().toStdString();
    }
    EXPECT_EQ(delay.get_seconds(), 0u);
    // Starts at a value other than 0 to prove that get_minutes writes its output even when nothing
    // is chosen.
    unsigned minutes = 99;
    day.get_minutes(minutes);
    EXPECT_EQ(minutes, 0u);
    // The first value set brings the lists to life: code 11 is 15 s.
    delay.set_delay_code(11);
    EXPECT_EQ(delay.seconds()->currentText(), "15 Sek.");
}

// The lists carry the template's ids 3043 (hours), 3044 (minutes) and 3045
// (seconds); the minutes pane has 3045 too, hidden.
TEST(TimeDelayPane, ListsCarryTheirDialogIds)
{
    app();
    QWidget parent;
    time_delay_selection_pane delay(&parent, true);
    minutes_selection_pane minutes(&parent);
    const struct {
        QWidget* pane;
        int id;
        bool shown;
    } cases[] = {{&delay, 3043, true}, {&delay, 3044, true}, {&delay, 3045, true},
                 {&minutes, 3043, true}, {&minutes, 3044, true}, {&minutes, 3045, false}};
    // isVisibleTo asks whether the list would show if the pane did. That works here although
    // neither the pane nor its parent is ever shown.
    for (const auto& c : cases) {
        QWidget* w = find_dlg_item(c.pane, c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->isVisibleTo(c.pane), c.shown) << c.id;
    }
    EXPECT_EQ(find_dlg_item(&delay, 3043), delay.hours());
    EXPECT_EQ(find_dlg_item(&minutes, 3044), minutes.minutes());
    // Both panes are template 539 in Segoe UI 9.
    for (QWidget* pane : {static_cast<QWidget*>(&delay), static_cast<QWidget*>(&minutes)}) {
        // Two classes share one template, so the template id alone cannot tell the two panes
        // apart.
        EXPECT_EQ(get_dialog_template_id(pane), 539);
        EXPECT_EQ(pane->font().pointSize(), 9);
    }
}

// The items' unit texts are the string table's formats 1419 (hours), 1420
// (minutes) and 1421 (seconds) with the number, in both panes and after the
// lists are filled again.
TEST(TimeDelayPane, UnitTextsComeFromTheStringTable)
{
    app();
    // Declared before the panes because the hours lists are filled during construction. Being
    // first, it is also destroyed last and stays in place for the whole life of both panes.
    const table_texts texts({{1419, "%u h"}, {1420, "%u min"}, {1421, "%u s"}});
    QWidget parent;
    time_delay_selection_pane delay(&parent, true);
    minutes_selection_pane day(&parent);
    // Code 0 gives the longest lists of the delay pane, 60 minutes and 20 seconds items, so the
    // most texts are compared.
    delay.set_delay_code(0);
    // Builds the expected text from each item's stored number, so a text that does not match its
    // own data is caught whatever the list currently offers.
    const auto all_read = [](const QComboBox* box, const char* unit) {
        for (int i = 0; i < box->count(); ++i)
            EXPECT_EQ(box->itemText(i), QString("%1 %2").arg(box->itemData(i).toInt()).arg(unit)) << i;
    };
    const struct {
        const QComboBox* box;
        const char* unit;
        int count;
    } cases[] = {
        {delay.hours(), "h", 4}, {delay.minutes(), "min", 60}, {delay.seconds(), "s", 20},
        {day.hours(), "h", 24},  {day.minutes(), "min", 60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.box->count(), c.count) << c.unit;
        all_read(c.box, c.unit);
    }
    EXPECT_EQ(delay.hours()->itemText(3), "3 h");
    EXPECT_EQ(day.minutes()->itemText(59), "59 min");
    EXPECT_EQ(delay.seconds()->itemText(0), "0 s");
    // Code 73 is 9 min 50 s, where the seconds list is refilled with ten-second steps. The
    // refilled items must take their texts from the table too.
    delay.set_delay_code(73);
    all_read(delay.minutes(), "min");
    all_read(delay.seconds(), "s");
}

// Template 539 places the lists at x 0, 44 and 92 dialog units, 41, 45 and
// 38 wide. Without the hours the minutes and seconds move together to the
// left edge and the pane ends one pixel after the seconds; the minutes pane
// ends where the hidden seconds list begins and one pixel below its bottom.
TEST(TimeDelayPane, ListsStandAtTheirTemplatePlaces)
{
    app();
    QWidget parent;
    time_delay_selection_pane with_hours(&parent, true), without_hours(&parent, false);
    minutes_selection_pane day(&parent);
    // Converts with the font of the widget passed in, since dialog units depend on it. Each pane
    // is therefore measured by its own font and not by the parent's.
    const auto x = [](const QWidget* w, int du) { return dialog_units_to_pixels_x(w, du); };
    const struct {
        QWidget* pane;
        int id, left, width;  // pixels
    } cases[] = {
        {&with_hours, 3043, 0, x(&with_hours, 41)},
        {&with_hours, 3044, x(&with_hours, 44), x(&with_hours, 45)},
        {&with_hours, 3045, x(&with_hours, 92), x(&with_hours, 38)},
        {&without_hours, 3044, 0, x(&without_hours, 45)},
        {&without_hours, 3045, x(&without_hours, 92) - x(&without_hours, 44), x(&without_hours, 38)},
        {&day, 3043, 0, x(&day, 41)},
        {&day, 3044, x(&day, 44), x(&day, 45)},
        {&day, 3045, x(&day, 92), x(&day, 38)},
    };
    // Shown before anything is measured, so the panes are laid out when their lists' places are
    // read.
    parent.show();
    for (const auto& c : cases) {
        const QWidget* list = find_dlg_item(c.pane, c.id);
        ASSERT_NE(list, nullptr) << c.id;
        EXPECT_EQ(list->x(), c.left) << c.id;
        EXPECT_EQ(list->width(), c.width) << c.id;
    }
    // 132 units is the full template width; the seconds list ends at 92 + 38 = 130, so a small
    // margin stays to its right.
    EXPECT_EQ(with_hours.size(), QSize(x(&with_hours, 132), dialog_units_to_pixels_y(&with_hours, 15)));
    const QWidget* seconds = find_dlg_item(&without_hours, 3045);
    EXPECT_EQ(without_hours.width(), seconds->x() + seconds->width() + 1);
    // The hidden list still has its place and size, and the minutes pane takes its own edge from
    // them.
    const QWidget* hidden = find_dlg_item(&day, 3045);
    EXPECT_EQ(day.size(), QSize(x(&day, 92), hidden->y() + hidden->height() + 1));

    // A wider pane: the shown lists fill it in order.
    with_hours.set_width(x(&with_hours, 132) + 60);
    // A layout may answer a resize through posted events, so they are delivered before the new
    // places are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(with_hours.hours()->x(), 0);
    // QRect::right() is x + width - 1, the last pixel inside. A value below the next list's x
    // means that the two do not overlap.
    EXPECT_LT(with_hours.hours()->geometry().right(), with_hours.minutes()->x());
    EXPECT_LT(with_hours.minutes()->geometry().right(), with_hours.seconds()->x());
    // right() + 2 equals x + width + 1, so the last list may end at most one pixel before the
    // pane's edge.
    EXPECT_GE(with_hours.seconds()->geometry().right() + 2, with_hours.width());
}

// The boxes run Monday to Sunday, but in this panel's mask Sunday is bit 0 and Monday bit 6
// (0x40). Bit 7 belongs to no box and has to survive each click.
TEST(WeekDayPanels, ScheduleCountsFromSundayAndKeepsBitSeven)
{
    app();
    QWidget parent;
    WeeklySchedulePanel panel(&parent);
    // Sunday plus bit 7. The mask is a plain field, so show_days() must be called after it is set
    // to bring the boxes up to date.
    panel.day_mask = 0x81;
    panel.show_days();
    for (int i = 0; i < 7; ++i) EXPECT_EQ(panel.day_box(i)->isChecked(), i == 6) << i;
    panel.day_box(0)->click();  // Monday
    EXPECT_EQ(panel.day_mask, 0x81 | 0x40);
    // Clicking the checked Sunday box clears only bit 0: 0xC1 becomes 0xC0.
    panel.day_box(6)->click();
    EXPECT_EQ(panel.day_mask, 0x80 | 0x40) << "bit 7 stays";
}

// The popup counts its bits from Monday, the other way round from the schedule panel, so a mask
// cannot pass between the two unchanged. The toggle box sums up the seven days and, when clicked,
// clears, fills or restores them.
TEST(WeekDayPanels, SelectionPopupToggleClearsFillsAndRestores)
{
    app();
    notice_sink owner;
    WeekDaySelectionPanel popup(&owner);
    const uint8_t mask = 0x15;  // Mo, Mi, Fr
    popup.set_days(&mask);
    EXPECT_TRUE(popup.day_box(0)->isChecked());
    EXPECT_FALSE(popup.day_box(1)->isChecked());
    // Some days but not all give the indeterminate state. This is also the starting point for the
    // three clicks below.
    EXPECT_EQ(popup.toggle_box()->checkState(), Qt::PartiallyChecked);

    // The clicks go from indeterminate to none, to all, and back to the remembered selection. That
    // is the reverse of the order in which a plain Qt three-state box steps, so its default
    // stepping would fail here.
    const struct {
        Qt::CheckState state;
        uint8_t days;
    } steps[] = {{Qt::Unchecked, 0}, {Qt::Checked, 127}, {Qt::PartiallyChecked, 0x15}};
    for (const auto& s : steps) {
        popup.toggle_box()->click();
        EXPECT_EQ(popup.toggle_box()->checkState(), s.state);
        EXPECT_EQ(popup.day_mask(), s.days);
    }

    const uint8_t all = 127;
    popup.set_days(&all);
    EXPECT_EQ(popup.toggle_box()->checkState(), Qt::Checked);
    popup.toggle_box()->click();  // to indeterminate: nothing to restore
    // A full week of exactly 127 is not kept as a selection to return to. The step to
    // indeterminate therefore finds nothing, and both the days and the toggle box fall to empty.
    EXPECT_EQ(popup.day_mask(), 0);
    EXPECT_EQ(popup.toggle_box()->checkState(), Qt::Unchecked);

    // A byte with bit 7 set is remembered whole: stepped to indeterminate
    // it sets the seven boxes from it.
    const uint8_t marked_all = 0xFF;
    popup.set_days(&marked_all);
    EXPECT_EQ(popup.day_mask(), 0xFF);
    EXPECT_EQ(popup.toggle_box()->checkState(), Qt::Checked);
    popup.toggle_box()->click();
    EXPECT_EQ(popup.toggle_box()->checkState(), Qt::PartiallyChecked);
    // Bit 7 is in the byte set from outside, but the restored mask is built from the seven boxes
    // alone, so 0xFF comes back as 127.
    EXPECT_EQ(popup.day_mask(), 127);

    popup.set_days(&all);
    popup.day_box(3)->click();
    // Box 3 is Thursday, bit 3, which leaves 127 - 8 = 119.
    EXPECT_EQ(popup.day_mask(), 127 & ~0x08);
    EXPECT_EQ(popup.toggle_box()->checkState(), Qt::PartiallyChecked);
    popup.day_box(3)->click();
    // A click on a day leaves the toggle box indeterminate without checking whether the week is
    // full again. Only set_days or the toggle box itself brings it to checked.
    EXPECT_EQ(popup.toggle_box()->checkState(), Qt::PartiallyChecked) << "even with all seven";
    QCoreApplication::processEvents();
    ASSERT_FALSE(owner.notices.empty());
    // Only the last notice is compared, since the many clicks above may each have posted one.
    EXPECT_EQ(owner.notices.back().message, 1181);
    EXPECT_EQ(owner.notices.back().wparam, WeekDaySelectionPanel::template_id);
}

// Both panels: "Mo".."So" labels 1660..1666 over boxes 1580..1586; the
// popup's toggle is 2052. The schedule panel is 181 x 47 dialog units (at
// the least), the popup 134 x 62.
TEST(WeekDayPanels, SizesAndDialogIds)
{
    app();
    QWidget parent;
    WeeklySchedulePanel panel(&parent);
    notice_sink owner;
    WeekDaySelectionPanel popup(&owner);
    const char* const names[7] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    // The casts give both list elements the same type, which the braced list needs in order to be
    // looped over.
    for (QWidget* w : {static_cast<QWidget*>(&panel), static_cast<QWidget*>(&popup)}) {
        for (int i = 0; i < 7; ++i) {
            auto* label = qobject_cast<QLabel*>(find_dlg_item(w, 1660 + i));
            ASSERT_NE(label, nullptr) << i;
            EXPECT_EQ(label->text(), QString(names[i]));
        }
    }
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(find_dlg_item(&panel, 1580 + i), panel.day_box(i)) << i;
        EXPECT_EQ(find_dlg_item(&popup, 1580 + i), popup.day_box(i)) << i;
    }
    EXPECT_EQ(find_dlg_item(&popup, 2052), popup.toggle_box());
    // Templates 359 and 429, both in Tahoma 8.
    EXPECT_EQ(get_dialog_template_id(&panel), 359);
    EXPECT_EQ(get_dialog_template_id(&popup), 429);
    EXPECT_EQ(panel.font().pointSize(), 8);
    EXPECT_EQ(popup.font().pointSize(), 8);
    // The schedule panel may grow with its page, so only its minimum is fixed, while the popup has
    // exactly its template's size.
    EXPECT_EQ(panel.minimumSize(), QSize(dialog_units_to_pixels_x(&panel, 181), dialog_units_to_pixels_y(&panel, 47)));
    EXPECT_EQ(popup.size(), QSize(dialog_units_to_pixels_x(&popup, 134), dialog_units_to_pixels_y(&popup, 62)));
}

// The popup opens at its stored position when it has one, and a later
// opening leaves it where it was.
TEST(WeekDayPanels, SelectionPopupOpensAtItsStoredPosition)
{
    app();
    notice_sink owner;
    WeekDaySelectionPanel popup(&owner);
    EXPECT_FALSE(popup.has_position());
    // The position is given while the popup is still hidden, and the first show() applies it.
    popup.set_position(QPoint(140, 90));
    EXPECT_TRUE(popup.has_position());
    EXPECT_EQ(popup.position(), QPoint(140, 90));
    popup.show();
    EXPECT_EQ(popup.pos(), QPoint(140, 90));
    popup.hide();
    // Stands in for the user dragging the popup. The second show() must not put it back to 140,
    // 90.
    popup.move(300, 200);
    popup.show();
    EXPECT_EQ(popup.pos(), QPoint(300, 200)) << "placed once, before it is first shown";
}

// The colour temperature range is stored as four bytes: minimum, then maximum, each a 16-bit
// number with the low byte first. The edits are checked on store, and a refusal shows exactly one
// message and leaves the caller's block as it was.
TEST(TouchSliderPanel, RangeBlockAndRefusals)
{
    app();
    notice_sink owner;
    TPSliderPropertiesPanel panel(&owner);
    std::vector<std::wstring> errors;
    // Takes the place of a message box, so refusals can be read and nothing waits for a user. It
    // captures errors by reference, which is emptied before each row.
    panel.show_error = [&](const std::wstring& t) { errors.push_back(t); };

    // An empty block gives the full range as defaults, 1000 K to 8000 K.
    panel.load_slider_properties(21, 0, {});
    EXPECT_EQ(panel.min_edit()->text(), "1000");
    EXPECT_EQ(panel.max_edit()->text(), "8000");
    uint8_t flags = 0xFF;
    std::vector<uint8_t> range;
    ASSERT_TRUE(panel.store_slider_properties(flags, range));
    // 1000 is 0x03E8 and 8000 is 0x1F40, each with its low byte first.
    EXPECT_EQ(range, (std::vector<uint8_t>{0xE8, 0x03, 0x40, 0x1F}));

    // Text that is not a whole number that fits an int is "Invalid"; a number outside 1000 to 8000
    // is "outside range". The order of the two is a refusal of its own, and equal values are
    // allowed. So 2147483647 is out of range, but 2147483648 overflows an int and is invalid.
    const struct {
        const char *min, *max;
        bool ok;
        const wchar_t* message;
    } cases[] = {
        {"8000", "8000", true, nullptr},
        {"8001", "8000", false, L"Min Colour Temperature outside range(1000K-8000K)!"},
        {"999", "8000", false, L"Min Colour Temperature outside range(1000K-8000K)!"},
        {"3000", "2700", false, L"Min Colour Temperature should be less than Max Colour Temperature!"},
        {"30x0", "8000", false, L"Invalid Min Colour Temperature!"},
        {"", "8000", false, L"Invalid Min Colour Temperature!"},
        {"3000", "-", false, L"Invalid Max Colour Temperature!"},
        {"3000", "9000", false, L"Max Colour Temperature outside range(1000K-8000K)!"},
        // Any number an int holds is a number, however far out of range.
        {"2000000000", "8000", false, L"Min Colour Temperature outside range(1000K-8000K)!"},
        {"-2147483648", "8000", false, L"Min Colour Temperature outside range(1000K-8000K)!"},
        {"3000", "2147483647", false, L"Max Colour Temperature outside range(1000K-8000K)!"},
        {"3000", "2147483648", false, L"Invalid Max Colour Temperature!"},
        {"-2147483649", "8000", false, L"Invalid Min Colour Temperature!"},
    };
    for (const auto& c : cases) {
        errors.clear();
        panel.min_edit()->setText(c.min);
        panel.max_edit()->setText(c.max);
        // Longer than the four bytes that are stored, so the size afterwards tells a store that
        // cut the block from a refusal that left it alone.
        std::vector<uint8_t> block{1, 2, 3, 4, 5, 6};
        EXPECT_EQ(panel.store_slider_properties(flags, block), c.ok) << c.min << " " << c.max;
        if (c.ok) {
            EXPECT_EQ(block.size(), 4u) << "cut to four bytes";
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.message);
            EXPECT_EQ(block.size(), 6u) << "a refused store leaves the block";
        }
    }
    // A block that is too short grows to four bytes. 2700 is 0x0A8C and 6500 is 0x1964.
    std::vector<uint8_t> shorter{7};
    panel.min_edit()->setText("2700");
    panel.max_edit()->setText("6500");
    ASSERT_TRUE(panel.store_slider_properties(flags, shorter));
    EXPECT_EQ(shorter, (std::vector<uint8_t>{0x8C, 0x0A, 0x64, 0x19}));
    panel.load_slider_properties(21, 0, shorter);
    EXPECT_EQ(panel.min_edit()->text(), "2700");
}

// In the flags, bit 0 means vertical and bit 1 maximum to minimum. Both panels read and write the
// same two bits, the slider panel through two pairs of radio buttons and the RGB panel through one
// button for each combination.
TEST(TouchSliderPanel, FlagsOfBothPanels)
{
    app();
    notice_sink owner;
    TPSliderPropertiesPanel slider(&owner);
    slider.load_slider_properties(20, 1, {});
    EXPECT_TRUE(slider.vertical()->isChecked());
    EXPECT_TRUE(slider.min_to_max()->isChecked());
    EXPECT_FALSE(slider.range_shown());
    uint8_t flags = 0;
    std::vector<uint8_t> range;
    EXPECT_TRUE(slider.store_slider_properties(flags, range));
    EXPECT_EQ(flags, 1);
    // Without a range on show the block stays empty, so only the flags are stored for code 20.
    EXPECT_TRUE(range.empty());
    // Code 18: the radio buttons are hidden but still read.
    slider.load_slider_properties(18, 3, {});
    EXPECT_FALSE(slider.orientation_shown());
    slider.read_slider_flags(flags);
    EXPECT_EQ(flags, 1) << "code 18 does not set the hidden buttons";
    slider.max_to_min()->setChecked(true);
    slider.read_slider_flags(flags);
    // Vertical is still checked from before, so bit 1 joins bit 0: 1 + 2 = 3. The two pairs of
    // buttons do not switch each other off.
    EXPECT_EQ(flags, 3);
    slider.load_slider_properties(40, 0, {});
    EXPECT_FALSE(slider.store_slider_properties(flags, range)) << "no slider function";

    TPRGBSliderPropertiesPanel rgb(&owner);
    for (int f = 0; f < 4; ++f) {
        rgb.load_rgb_slider_properties(22, static_cast<uint8_t>(f));
        // The button number is not the flags value: flags 1 checks button 2 and button 1 reads as
        // flags 2. The buttons put direction in the low bit and orientation above it.
        const int p = touch_slider::position_flags_swap(static_cast<uint8_t>(f));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rgb.radio(i)->isChecked(), i == p) << f;
        // Starts with bits that no button gives, so a read that only changed the low bits would be
        // noticed.
        uint8_t back = 0xFF;
        EXPECT_TRUE(rgb.read_rgb_slider_flags(back));
        EXPECT_EQ(back, f);
        EXPECT_GT(rgb.picture(0)->picture_count(), 0);
    }
    rgb.load_rgb_slider_properties(30, 1);
    EXPECT_TRUE(rgb.radio(2)->isChecked()) << "flags 1: vertical, minimum to maximum";
    // Delivers and drops what loading the panel posted, so that the one notice counted below comes
    // from the click.
    QCoreApplication::processEvents();
    owner.notices.clear();
    // A click on a picture acts like a click on its radio button. Picture 1 is horizontal, maximum
    // to minimum, so the flags become 2.
    rgb.click_picture(1);
    EXPECT_TRUE(rgb.radio(1)->isChecked());
    rgb.read_rgb_slider_flags(flags);
    EXPECT_EQ(flags, 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].message, touch_slider::notice);
    EXPECT_EQ(owner.notices[0].wparam, touch_slider::template_id);
}

// The slider panel is its template's 44 dialog units high and its group box
// takes the panel's width less 5 units on each side; every control keeps
// the room it needs.
TEST(TouchSliderPanel, TheSliderPanelIsItsTemplatesHeightWithItsSideMargins)
{
    app();
    notice_sink owner;
    owner.resize(700, 300);
    TPSliderPropertiesPanel panel(&owner);
    panel.resize(600, panel.height());
    panel.show();
    QCoreApplication::processEvents();
    auto* box = panel.findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    // Converted once and used for both edges, so rounding is the same on the left and the right.
    const int side = dialog_units_to_pixels_x(&panel, 5);
    EXPECT_EQ(panel.height(), dialog_units_to_pixels_y(&panel, 44));
    EXPECT_EQ(box->x(), side);
    EXPECT_EQ(box->width(), panel.width() - 2 * side);
    // The height is fixed by the template, so a larger font or an added control could press the
    // contents together. This check and the loop below catch that.
    EXPECT_GE(box->height(), box->minimumSizeHint().height()) << "the controls are not squeezed";
    for (QWidget* w : box->findChildren<QWidget*>())
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->metaObject()->className();
}

// The RGB slider panel's group box takes the panel's width less 5 dialog
// units on each side, as the slider panel's does.
TEST(TouchSliderPanel, TheRgbPanelsGroupBoxKeepsItsSideMargins)
{
    app();
    notice_sink owner;
    owner.resize(700, 300);
    TPRGBSliderPropertiesPanel rgb(&owner);
    rgb.resize(400, rgb.height());
    // Showing the owner also shows the panel, which was created before it and not hidden, and so
    // its layout takes effect.
    owner.show();
    QCoreApplication::processEvents();
    auto* box = rgb.findChild<QGroupBox*>();
    ASSERT_TRUE(box);
    const int side = dialog_units_to_pixels_x(&rgb, 5);
    EXPECT_EQ(box->x(), side);
    EXPECT_EQ(box->width(), 400 - 2 * side);
}

// The slider panel is template 482, the RGB slider panel template 522, both
// in "Segoe UI" 9.
TEST(TouchSliderPanel, BothPanelsAreTheirTemplatesInSegoeUi9)
{
    app();
    notice_sink owner;
    TPSliderPropertiesPanel slider(&owner);
    TPRGBSliderPropertiesPanel rgb(&owner);
    // The first element names the pair type, and the second, bare braces, takes it over.
    for (const auto& [panel, id] : {std::pair<QWidget*, int>{&slider, 482}, {&rgb, 522}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(get_dialog_template_id(panel), id);
        // family() returns the name that was asked for, not the font the system found for it, so
        // the check also holds on a machine without Segoe UI.
        EXPECT_EQ(panel->font().family().toStdString(), "Segoe UI");
        EXPECT_EQ(panel->font().pointSize(), 9);
    }
}

// The two panels' controls by their ids.
TEST(TouchSliderPanel, ControlsCarryTheirDialogIds)
{
    app();
    notice_sink owner;
    TPSliderPropertiesPanel slider(&owner);
    // Each button is compared by pointer, so an id on the wrong button of a pair fails as well.
    const struct {
        int id;
        QWidget* control;
    } slider_ids[] = {{2850, slider.vertical()}, {2851, slider.horizontal()}, {2848, slider.min_to_max()},
                      {2849, slider.max_to_min()}, {2846, slider.min_edit()}, {2847, slider.max_edit()}};
    for (const auto& c : slider_ids) EXPECT_EQ(find_dlg_item(&slider, c.id), c.control) << c.id;
    const struct {
        int id;
        const char* text;
    } slider_texts[] = {{2576, "Min Value:"}, {2844, "%"}, {2843, "Max Value:"}, {2845, "%"}};
    for (const auto& c : slider_texts) {
        auto* label = qobject_cast<QLabel*>(find_dlg_item(&slider, c.id));
        ASSERT_TRUE(label) << c.id;
        EXPECT_EQ(label->text(), c.text) << c.id;
    }
    EXPECT_TRUE(qobject_cast<QGroupBox*>(find_dlg_item(&slider, 1141)));

    TPRGBSliderPropertiesPanel rgb(&owner);
    EXPECT_TRUE(qobject_cast<QGroupBox*>(find_dlg_item(&rgb, 1141)));
    // The picture ids skip 2971, so the fourth cannot be worked out from the first and the ids are
    // listed one by one.
    const int radios[] = {2964, 2965, 2966, 2967}, pictures[] = {2968, 2969, 2970, 2972};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(find_dlg_item(&rgb, radios[p]), rgb.radio(p)) << p;
        EXPECT_EQ(find_dlg_item(&rgb, pictures[p]), rgb.picture(p)) << p;
    }
}

// The RGB slider panel is its template's 373 x 64 dialog units high; its
// pictures take their sizes from where the controls stand: the horizontal
// ones from the first picture's left edge to the second radio button less
// 10 pixels, a quarter of that high; the vertical ones from the third
// picture's left edge to the fourth radio button less 10 pixels, as high as
// the panel less twice their top, plus 3.
TEST(TouchSliderPanel, TheRgbPicturesTakeTheirSizesFromTheControlsPlaces)
{
    app();
    notice_sink owner;
    owner.resize(700, 300);
    TPRGBSliderPropertiesPanel rgb(&owner);
    EXPECT_EQ(rgb.height(), dialog_units_to_pixels_y(&rgb, 64));
    // Both codes are loaded into the same panel, so the sizes must also come out right when the
    // pictures are exchanged.
    for (const uint8_t code : {22, 30}) {
        SCOPED_TRACE(code);
        rgb.load_rgb_slider_properties(code, 0);
        // The controls sit inside the group box, so their own x() is relative to that. mapTo
        // brings every place into the panel's coordinates before they are subtracted.
        const auto left = [&](QWidget* w) { return w->mapTo(&rgb, QPoint(0, 0)).x(); };
        const auto top = [&](QWidget* w) { return w->mapTo(&rgb, QPoint(0, 0)).y(); };
        const int horizontal = left(rgb.radio(1)) - left(rgb.picture(0)) - 10;
        const int vertical = left(rgb.radio(3)) - left(rgb.picture(2)) - 10;
        // Stops before the size checks if the layout has not put the buttons to the right of the
        // pictures, since the differences would then mean nothing.
        ASSERT_GT(horizontal, 0);
        ASSERT_GT(vertical, 0);
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(rgb.picture(p)->width(), horizontal) << p;
            // Rounded to the nearest pixel, not cut off: a width of 90 gives 22.5 and so a height
            // of 23, where integer division would give 22.
            EXPECT_EQ(rgb.picture(p)->height(), static_cast<int>(std::lround(horizontal / 4.0))) << p;
        }
        for (int p = 2; p < 4; ++p) {
            EXPECT_EQ(rgb.picture(p)->width(), vertical) << p;
            EXPECT_EQ(rgb.picture(p)->height(), rgb.height() - 2 * top(rgb.picture(2)) + 3) << p;
        }
        EXPECT_GT(rgb.picture(2)->height(), rgb.picture(2)->width()) << "the vertical pictures stand upright";
        // Each picture is drawn in its control's shape and fills it.
        for (int p = 0; p < 4; ++p) {
            ASSERT_GT(rgb.picture(p)->picture_count(), 0) << p;
            const QSize shown = rgb.picture(p)->get_current_picture_rect().size();
            // One pixel either way is allowed for rounding when the picture is scaled.
            EXPECT_LE(std::abs(shown.width() - rgb.picture(p)->width()), 1) << p;
            EXPECT_LE(std::abs(shown.height() - rgb.picture(p)->height()), 1) << p;
        }
    }
}

// The dialog hands its answers over as UTF-8 bytes. On accept the password leaves the edit at
// once, and take_password gives it out a single time, so no copy stays readable in the dialog.
TEST(UsernamePasswordDialog, AnswersAsUtf8AndLeavesNoPasswordBehind)
{
    app();
    {
        // The text passed in appears neither in the edit nor in the answer: accepting without
        // typing gives two empty strings.
        UsernamePasswordDialog dialog("kept", false);
        EXPECT_TRUE(dialog.error_line()->isHidden());
        EXPECT_EQ(dialog.password_edit()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dialog.user_edit()->text().isEmpty()) << "the edits open empty";
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.user_name(), "");
        EXPECT_EQ(dialog.take_password(), "");
    }
    {
        UsernamePasswordDialog dialog("", true);
        EXPECT_FALSE(dialog.error_line()->isHidden());
        EXPECT_TRUE(dialog.error_line()->styleSheet().contains("255, 0, 0"));
        dialog.user_edit()->setText(QString::fromUtf8("Jürgen"));
        dialog.password_edit()->setText(QString::fromUtf8("gehäim"));
        dialog.accept();
        // The expected bytes are written out so the check does not depend on the source file's
        // encoding. A hex escape runs on through every following hex digit; it ends here because r
        // is not one.
        EXPECT_EQ(dialog.user_name(), "J\xC3\xBCrgen");
        EXPECT_TRUE(dialog.password_edit()->text().isEmpty()) << "the edit is cleared";
        EXPECT_EQ(dialog.take_password(), "geh\xC3\xA4im");
        EXPECT_EQ(dialog.take_password(), "") << "handed over once";
    }
    std::string secret = "abc";
    // Taken before the wipe, so that the same memory can be looked at afterwards and not only the
    // string's new length.
    const char* data = secret.data();
    wipe_secret(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(data[0], '\0');
}

TEST(UsernamePasswordDialog, ThePromptRetriesWithTheErrorLineAndCancelKeepsNothing)
{
    app();
    std::string user = "u", password = "old";
    bool saw_error = false;
    // The call below does not return until the dialog closes, so the answer has to be queued
    // beforehand. The timer fires inside the dialog's own event loop, types the values and
    // accepts.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<UsernamePasswordDialog*>(w); d && d->isVisible()) {
                // Read while the dialog is open, because it no longer exists once the call has
                // returned.
                saw_error = d->error_line()->isVisibleTo(d);
                d->user_edit()->setText("admin");
                d->password_edit()->setText("s3cret");
                d->accept();
            }
    });
    ASSERT_TRUE(ask_interface_credentials(true, user, password));
    EXPECT_TRUE(saw_error);
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(password, "s3cret");
    // The same arrangement for the second prompt, this time cancelling. Without a queued answer
    // the call would wait for a user for ever.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<UsernamePasswordDialog*>(w); d && d->isVisible()) d->reject();
    });
    EXPECT_FALSE(ask_interface_credentials(false, user, password));
}

// The dialog opens at its template's size, 211 x 127 dialog units, with
// and without the error line (wider only when a text of it needs more in
// the program's font).
TEST(UsernamePasswordDialog, OpensAtItsTemplateSize)
{
    app();
    for (bool error : {false, true}) {
        UsernamePasswordDialog dialog("", error);
        EXPECT_EQ(get_dialog_template_id(&dialog), 481);
        EXPECT_EQ(dialog.font().pointSize(), 8) << "Tahoma 8";
        dialog.show();
        QCoreApplication::processEvents();
        const QSize template_size(dialog_units_to_pixels_x(&dialog, 211), dialog_units_to_pixels_y(&dialog, 127));
        // expandedTo takes the larger width and the larger height separately, so the dialog may
        // outgrow its template where a text needs the room.
        EXPECT_EQ(dialog.size(), template_size.expandedTo(dialog.minimumSizeHint())) << error;
        // Growth is allowed in width only; the height has to match the template, with the error
        // line or without it.
        EXPECT_EQ(dialog.height(), template_size.height()) << error;
        dialog.reject();
    }
}

// The conversions the pages of these devices share, against their rules
// restated independently.
TEST(SharedConversions, EdgeCases)
{
    using namespace tc_kelvin_scale;
    std::vector<int> expected;
    // The scale starts in steps of one kelvin, 100 to 1031, which makes 932 entries.
    for (int k = 100; k <= 1031; ++k) expected.push_back(k);
    // From here it goes in steps of one mirek, 968 down to 50, another 919 entries, 1851 in all.
    // The change comes after 1031 K because 969 mirek is also 1031 K when rounded down; 968 mirek
    // gives 1033 K, the next entry.
    for (int m = 968; m >= 50; --m) expected.push_back(static_cast<int>(std::floor(1e6 / m)));
    ASSERT_EQ(expected.size(), 1851u);
    EXPECT_EQ(last_index + 1, 1851);
    // ASSERT stops at the first wrong entry, since one shift in the table would otherwise report
    // hundreds.
    for (int i = 0; i <= last_index; ++i) ASSERT_EQ(kelvin_at(i), expected[static_cast<size_t>(i)]) << i;
    // 2700 K is 370 mirek, shown as 2702 K; 6500 K is 153 mirek, shown as 6535 K.
    const struct {
        int kelvin, mirek, shown;
    } tc[] = {{2700, 370, 2702}, {6500, 153, 6535}, {20000, 50, 20000}};
    // Both divisions drop the fraction, so a temperature does not come back exactly: 1000000 /
    // 2700 = 370 and 1000000 / 370 = 2702. The index lookup must still lead from the shown value
    // to the same mirek.
    for (const auto& c : tc) {
        EXPECT_EQ(1000000 / c.kelvin, c.mirek);
        EXPECT_EQ(1000000 / c.mirek, c.shown);
        EXPECT_EQ(mirek_at(index_of_kelvin(c.shown)), c.mirek) << c.kelvin;
    }
    using dali_utilities::DALI;
    // The levels follow DALI's logarithmic dimming curve, with 0.1 % at level 1 and 100 % at 254.
    // For 50 % it gives 1 + (log10(50) + 1) * 253 / 3 = 228.6, so 229. Zero has no logarithm and
    // is level 0.
    const struct {
        double percent;
        int level;
    } arc[] = {{33.33, 214}, {89.999, 250}, {50.0, 229}, {100.0, 254}, {0.1, 1}, {0.0, 0}};
    for (const auto& c : arc) EXPECT_EQ(DALI::percent_to_arc_power(c.percent), c.level) << c.percent;
}

// The dialog's items by their ids.
TEST(UsernamePasswordDialog, ControlsCarryTheirDialogIds)
{
    app();
    UsernamePasswordDialog dialog("", true);
    EXPECT_EQ(find_dlg_item(&dialog, 2825), dialog.error_line());
    EXPECT_EQ(find_dlg_item(&dialog, 1566), dialog.user_edit());
    EXPECT_EQ(find_dlg_item(&dialog, 2824), dialog.password_edit());
    // Items 1 and 2 are only checked to exist under these ids, not compared with a particular
    // control.
    EXPECT_NE(find_dlg_item(&dialog, 1), nullptr);
    EXPECT_NE(find_dlg_item(&dialog, 2), nullptr);
}
