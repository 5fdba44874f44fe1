// The mask group's all/none box (none -> all -> the last partial choice)
// and the status line with its change button.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "configurator/pages/framework/panels.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/pages/macros/tests/macro_test_app.h"

namespace {

// Exercises the mask toggle twice, first as a bare model and then through real check boxes, and
// after that a status line whose button opens a dialog. The model test feeds each click's result
// into the next click, while the group test reads the mask back from the widgets and records what
// the callback reports. The panel test swaps the dialog for a lambda and counts the notices that
// reach the parent widget. Both widget tests call macro_test_app() first, because Qt needs an
// application object before any widget exists.
TEST(MaskToggle, ClicksCycleNoneAllAndTheRememberedChoice)
{
    struct step {
        uint32_t boxes;
        toggle_state state;
    };
    mask_toggle_model scenes(16);
    // 0x0005 is boxes 0 and 2. The third click brings it back, which the model can do only because
    // it was stored here.
    scenes.remember(0x0005);
    // From the partial choice: all, then the choice again, then none.
    std::vector<step> seen;
    uint32_t boxes = 0x0005;
    toggle_state state = scenes.state_of(boxes);
    for (int n = 0; n < 4; ++n) {
        const auto o = scenes.click(boxes, state);
        boxes = o.boxes, state = o.toggle;
        seen.push_back({boxes, state});
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].boxes, 0x0000u);  // indeterminate -> unchecked
    EXPECT_EQ(seen[1].boxes, 0xFFFFu);
    EXPECT_EQ(seen[2].boxes, 0x0005u);
    EXPECT_EQ(seen[2].state, toggle_state::indeterminate);
    EXPECT_EQ(seen[3].boxes, 0x0000u);

    // Nothing to remember: the indeterminate step clears and unchecks.
    mask_toggle_model days(7);
    // One bit per box: seven boxes give (1 << 7) - 1 = 127.
    EXPECT_EQ(days.full(), 127u);
    const auto all = days.click(0, toggle_state::unchecked);
    EXPECT_EQ(all.boxes, 127u);
    const auto back = days.click(all.boxes, all.toggle);
    EXPECT_EQ(back.boxes, 0u);
    EXPECT_EQ(back.toggle, toggle_state::unchecked);
}

TEST(MaskGroup, BoxClicksAndTheToggleAsAUserMeetsThem)
{
    macro_test_app();
    QWidget host;
    std::vector<QString> labels;
    for (int n = 0; n < 16; ++n) labels.push_back(QStringLiteral("Szene %1").arg(n));
    mask_check_group group(&host, labels, 2665, 2052, QStringLiteral("Alles/Nichts markieren"), 2, false);
    std::vector<uint32_t> told;
    group.on_changed = [&](uint32_t m) { told.push_back(m); };
    group.set_mask(0);
    EXPECT_EQ(group.toggle_shows(), toggle_state::unchecked);
    group.box(0)->click();
    group.box(2)->click();
    EXPECT_EQ(group.mask(), 0x0005u);
    EXPECT_EQ(group.toggle_shows(), toggle_state::indeterminate);
    group.toggle()->click();  // -> none
    EXPECT_EQ(group.mask(), 0u);
    group.toggle()->click();  // -> all
    EXPECT_EQ(group.mask(), 0xFFFFu);
    EXPECT_EQ(group.toggle()->checkState(), Qt::Checked);
    group.toggle()->click();  // -> the choice again
    EXPECT_EQ(group.mask(), 0x0005u);
    // Five clicks, five reports: a toggle click reports the whole mask once, not once per box.
    // set_mask(0) ran with the callback already in place and added no entry.
    EXPECT_EQ(told, (std::vector<uint32_t>{0x1, 0x5, 0x0, 0xFFFF, 0x5}));
}

class notice_counter : public QWidget {
public:
    int notices = 0;

protected:
    bool event(QEvent* e) override
    {
        // Notices are recognised by class and end here; other events must still reach QWidget.
        if (dynamic_cast<page_notice*>(e)) {
            ++notices;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST(StatusTextPanel, TheLineReloadsAfterTheDialogChangedIt)
{
    macro_test_app();
    // Declared before both panels, so it outlives them.
    notice_counter holder;
    std::wstring mode = L"Modus 0";
    bool accept = false;
    status_text_panel panel(&holder, QStringLiteral("Betriebsmodus"),
                            {[&] { return mode; }, [] { return true; },
                             [&](QWidget*) {
                                 if (accept) mode = L"Modus 1";
                                 return accept;
                             }});
    EXPECT_EQ(panel.line()->text(), QStringLiteral("Modus 0"));
    panel.button()->click();
    // Notices may be queued, so the loop runs before the count is read; otherwise a zero would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(holder.notices, 0) << "a cancelled dialog changes nothing";
    accept = true;
    panel.button()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.line()->text(), QStringLiteral("Modus 1"));
    EXPECT_EQ(holder.notices, 1);

    // A dialog that keeps its change itself: the line follows, the holder
    // is not told of an edit.
    status_text_rules kept{[&] { return mode; }, nullptr, [&](QWidget*) {
                               mode = L"Modus 2";
                               return true;
                           }};
    kept.tell_holder = false;
    status_text_panel own(&holder, QStringLiteral("Verhalten"), std::move(kept));
    own.button()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(own.line()->text(), QStringLiteral("Modus 2"));
    // Still the one notice from the first panel; telling the holder would have made it 2.
    EXPECT_EQ(holder.notices, 1);
}

}  // namespace
