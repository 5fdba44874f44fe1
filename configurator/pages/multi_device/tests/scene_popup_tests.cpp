// The scene choosers: the interpretation popup's value and texts, the
// all/none box's cycle in the panel and in the popup, and the notices.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QWidget>

#include "configurator/pages/framework/panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/macros/shared_controls.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "configurator/ui/picture_control.h"

namespace {

// Counts the popup notices it receives, with their values.
class notice_sink : public QWidget {
public:
    std::vector<std::pair<intptr_t, intptr_t>> notices;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User + popup_message::notification) {
            auto* n = static_cast<page_notice*>(e);
            notices.emplace_back(n->wparam, n->lparam);
            return true;
        }
        return QWidget::event(e);
    }
};

void deliver() { for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(); }

}  // namespace

TEST(ScenePopups, InterpretationRecordAndTexts)
{
    page_test_app();
    notice_sink owner;
    scenes_interpret_config_dialog dialog(&owner);
    scene_interpretation in{0x0001, 0x0002};
    dialog.set_value(&in);
    EXPECT_EQ(dialog.combos[0]->currentText(), "On command");
    EXPECT_EQ(dialog.combos[1]->currentText(), "Off command");
    for (int n = 2; n < 16; ++n) EXPECT_EQ(dialog.combos[size_t(n)]->currentText(), "Ignore");
    std::wstring title, body;
    dialog.get_header_texts(title, body);
    EXPECT_EQ(title, L"/s26/bInterpretation&nbsp;of&nbsp;scene&nbsp;commands////");
    EXPECT_EQ(body, L"Scenes interpreted as /bOn&nbsp;Command//: 0\n"
                    L"Scenes interpreted as /bOff&nbsp;Command//: 1\n"
                    L"Ignored scenes: 2,3,4,5,6,7,8,9,10,11,12,13,14,15\n"
                    L"\n\n/s20/cc00000ff/i/bClick to edit…////////");

    // Both masks: the scene counts as On, and reads back as On only.
    scene_interpretation both{0x0020, 0x0020};
    dialog.set_value(&both);
    EXPECT_EQ(dialog.combos[5]->currentText(), "On command");
    scene_interpretation out;
    dialog.get_value(&out);
    EXPECT_EQ(out.on_scenes, 0x0020);
    EXPECT_EQ(out.off_scenes, 0x0000);

    // A user's choice tells the owner.
    dialog.combos[3]->setCurrentIndex(1);
    emit dialog.combos[3]->activated(1);
    deliver();
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0], std::make_pair(intptr_t(462), intptr_t(0)));
}

TEST(ScenePopups, InterpretationListsHoldTheThreeMeaningsAndKeepAChoiceOnInitialisation)
{
    page_test_app();
    notice_sink owner;
    scenes_interpret_config_dialog dialog(&owner);
    for (QComboBox* c : dialog.combos) {
        ASSERT_EQ(c->count(), 3);
        EXPECT_EQ(c->itemText(0), "On command");
        EXPECT_EQ(c->itemData(0).toInt(), 0);
        EXPECT_EQ(c->itemText(1), "Off command");
        EXPECT_EQ(c->itemData(1).toInt(), 1);
        EXPECT_EQ(c->itemText(2), "Ignore");
        EXPECT_EQ(c->itemData(2).toInt(), 2);
        EXPECT_EQ(c->currentIndex(), -1);
    }
    scene_interpretation in{0x0001, 0x0002};
    dialog.set_value(&in);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.combos[0]->currentData().toInt(), 0);
    EXPECT_EQ(dialog.combos[1]->currentData().toInt(), 1);
    EXPECT_EQ(dialog.combos[2]->currentData().toInt(), 2);
    EXPECT_EQ(dialog.combos[0]->count(), 3);
}

TEST(ScenePopups, AllNoneBoxCyclesNoneAllRemembered)
{
    page_test_app();
    notice_sink owner;
    ScenesSelectionPanel panel(&owner);
    // An empty choice with nothing remembered: the box stays unchecked, all clear.
    panel.group->toggle()->click();  // unchecked -> checked: all
    EXPECT_EQ(panel.scene_mask(), 0xFFFF);
    panel.group->toggle()->click();  // -> partial: nothing remembered
    EXPECT_EQ(panel.scene_mask(), 0x0000);
    EXPECT_EQ(panel.group->toggle()->checkState(), Qt::Unchecked);

    panel.group->box(2)->click();
    panel.group->box(9)->click();
    EXPECT_EQ(panel.scene_mask(), 0x0204);
    EXPECT_EQ(panel.group->toggle()->checkState(), Qt::PartiallyChecked);
    panel.group->toggle()->click();  // partial -> unchecked: none
    EXPECT_EQ(panel.scene_mask(), 0x0000);
    panel.group->toggle()->click();  // -> all
    EXPECT_EQ(panel.scene_mask(), 0xFFFF);
    panel.group->toggle()->click();  // -> the remembered partial choice
    EXPECT_EQ(panel.scene_mask(), 0x0204);
    deliver();
    EXPECT_EQ(owner.notices.size(), 7u);
    EXPECT_EQ(owner.notices.back(), std::make_pair(intptr_t(441), intptr_t(0)));

    // The popup's box follows the count and its notices carry the caller's value.
    scenes_selection_popup popup(&owner, 77);
    popup.set_scene_checks(0xFFFE);
    EXPECT_EQ(popup.group->toggle()->checkState(), Qt::Unchecked) << "only the boxes take the bits";
    popup.group->box(0)->click();
    EXPECT_EQ(popup.scene_mask(), 0xFFFF);
    EXPECT_EQ(popup.group->toggle()->checkState(), Qt::Checked);
    owner.notices.clear();
    deliver();
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0], std::make_pair(intptr_t(441), intptr_t(77)));
}

// The panel's set_scene_mask sets the boxes and the remembered choice and
// leaves the all/none box as it stood; its next click goes on from there.
TEST(ScenePopups, ThePanelsSceneMaskLeavesTheAllNoneBox)
{
    page_test_app();
    const struct {
        bool box_clicked_before;  // leaves the all/none box indeterminate
        Qt::CheckState kept;
        uint16_t after_clicks[3];
    } cases[] = {
        {false, Qt::Unchecked, {0xFFFF, 0x0204, 0x0000}},
        {true, Qt::PartiallyChecked, {0x0000, 0xFFFF, 0x0204}},
    };
    for (const auto& c : cases) {
        notice_sink owner;
        ScenesSelectionPanel panel(&owner);
        if (c.box_clicked_before) panel.group->box(15)->click();
        panel.set_scene_mask(0x0204);
        EXPECT_EQ(panel.scene_mask(), 0x0204);
        EXPECT_EQ(panel.group->mask(), 0x0204u);
        EXPECT_EQ(panel.group->toggle()->checkState(), c.kept) << c.box_clicked_before;
        for (const uint16_t expected : c.after_clicks) {
            panel.group->toggle()->click();
            EXPECT_EQ(panel.scene_mask(), expected) << c.box_clicked_before;
        }
    }
}

// set_scene_checks puts the bits in the 16 boxes only: the mask, the
// all/none box and the remembered choice stay as they were.
TEST(ScenePopups, ThePopupsSceneChecksSetOnlyTheBoxes)
{
    page_test_app();
    const struct {
        int toggle_clicks_before;  // on the boxes 0x0005
        uint16_t mask_kept;
        Qt::CheckState toggle_kept;
        uint16_t after_next_toggle_click;
    } cases[] = {
        {0, 0x0000, Qt::Unchecked, 0xFFFF},
        {1, 0xFFFF, Qt::Checked, 0x0005},  // all, remembering 0x0005; next: the remembered choice
        {2, 0x0005, Qt::PartiallyChecked, 0x0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toggle_clicks_before);
        notice_sink owner;
        scenes_selection_popup popup(&owner, 5);
        popup.set_scene_checks(0x0005);
        for (int i = 0; i < c.toggle_clicks_before; ++i) popup.group->toggle()->click();
        popup.set_scene_checks(0x0300);
        EXPECT_EQ(popup.group->mask(), 0x0300u);
        EXPECT_EQ(popup.scene_mask(), c.mask_kept);
        EXPECT_EQ(popup.group->toggle()->checkState(), c.toggle_kept);
        popup.group->toggle()->click();
        EXPECT_EQ(popup.scene_mask(), c.after_next_toggle_click);
    }
}

// Dialog 462's combo of scene n is item 2723 + n; the scene popup holds a
// picture control.
TEST(ScenePopups, ControlIdsAndPicture)
{
    page_test_app();
    QWidget owner;
    scenes_interpret_config_dialog dialog(&owner);
    for (int n = 0; n < 16; ++n) {
        QComboBox* found = nullptr;
        for (QComboBox* c : dialog.findChildren<QComboBox*>())
            if (c->property("dlg_item_id").toInt() == 2723 + n) found = c;
        EXPECT_EQ(found, dialog.combos[size_t(n)]) << n;
    }
    scenes_selection_popup popup(&owner, 0);
    EXPECT_FALSE(popup.findChildren<CPictureCtrl*>().isEmpty());
}

// The embedded scene panel hides once it loses activation: another window
// taking it over, or the hide notice (1182) it posts to itself.
TEST(ScenePopups, TheSelectionPanelHidesWhenItLosesActivation)
{
    page_test_app();
    QWidget other;
    other.show();
    ScenesSelectionPanel panel;
    panel.show();
    panel.activateWindow();
    deliver();
    ASSERT_TRUE(panel.isVisible());
    other.activateWindow();
    deliver();
    EXPECT_FALSE(panel.isVisible()) << "another window took the activation";

    panel.show();
    deliver();
    QCoreApplication::postEvent(&panel, new page_notice(1182, 0, 0));
    deliver();
    EXPECT_FALSE(panel.isVisible()) << "the hide notice";
}
