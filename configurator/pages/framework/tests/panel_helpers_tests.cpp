// The panels' shared control helpers: a group of controls moved as one,
// combos refilled from string-table pairs, whole numbers read from edits.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "configurator/pages/framework/layout_rows.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/tests/page_test_bench.h"

namespace {

QWidget* item(QWidget* dialog, int id, const QRect& r)
{
    auto* w = new QLabel(dialog);
    w->setProperty("dlg_item_id", id);
    w->setGeometry(r);
    return w;
}

}  // namespace

TEST(PanelHelpers, AGroupMovesAsOnePastItsMissingControls)
{
    page_test_app();
    QWidget dialog;
    QWidget* a = item(&dialog, 1, QRect(20, 30, 10, 10));
    QWidget* b = item(&dialog, 2, QRect(50, 60, 10, 20));
    const int both[6] = {1, 2, 0, 0, 0, 0};
    EXPECT_EQ(move_dlg_item_group(&dialog, both, 5, 7), 7 + 50);
    EXPECT_EQ(a->pos(), QPoint(5, 7));
    EXPECT_EQ(b->pos(), QPoint(35, 37));
    EXPECT_EQ(move_dlg_item_group(&dialog, both, keep_coordinate, 100), 150);
    EXPECT_EQ(a->pos(), QPoint(5, 100)) << "only vertically";
    // A control the dialog lacks is passed over; the others still move.
    const int missing[6] = {9, 1, 0, 2, 8, 0};
    EXPECT_EQ(move_dlg_item_group(&dialog, missing, 0, 0), 50);
    EXPECT_EQ(a->pos(), QPoint(0, 0));
    EXPECT_EQ(b->pos(), QPoint(30, 30));
    const int none[6] = {9, 8, 0, 0, 0, 0};
    EXPECT_EQ(move_dlg_item_group(&dialog, none, 5, 100), -1);
    EXPECT_EQ(a->pos(), QPoint(0, 0));
    EXPECT_EQ(move_dlg_item_group(&dialog, both, 5, 100), 150);
    EXPECT_EQ(a->pos(), QPoint(5, 100));

    // The counted form: the block's left edge and top come to (x, y).
    QWidget* c = item(&dialog, 3, QRect(70, 10, 10, 10));
    const int three[3] = {1, 2, 3};
    EXPECT_EQ(move_dlg_items_to(&dialog, three, 3, 0, keep_coordinate), 100 + 50);
    EXPECT_EQ(a->pos(), QPoint(0, 100));
    EXPECT_EQ(b->pos(), QPoint(30, 130));
    EXPECT_EQ(c->pos(), QPoint(65, 10)) << "the block's left edge was the first control's";
    EXPECT_EQ(move_dlg_items_to(&dialog, three, 3, 10, 0), 150 - 10);
    EXPECT_EQ(c->pos(), QPoint(75, 0));
    const int gone[2] = {3, 9};
    EXPECT_EQ(move_dlg_items_to(&dialog, gone, 2, 0, 0), -1);
    EXPECT_EQ(c->pos(), QPoint(75, 0));
}

TEST(PanelHelpers, CombosFromPairsKeepTheSelectedDataAndNumbersAreWhole)
{
    page_test_app();
    QComboBox combo;
    fill_combo_from_pairs(&combo, {{1828, 3}, {1829, 4}});
    ASSERT_EQ(combo.count(), 2);
    combo.setCurrentIndex(1);
    fill_combo_from_pairs(&combo, {{1830, 5}, {1829, 4}, {1831, 6}});
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentData().toInt(), 4);
    fill_combo_from_pairs(&combo, {{1830, 5}});
    EXPECT_EQ(combo.currentIndex(), -1) << "the data selected before is gone";

    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {{"2000", 2000}, {"-8", -8}, {"0", 0}, {"", std::nullopt}, {"-", std::nullopt},
                 {"+5", std::nullopt}, {" 5", std::nullopt}, {"12a", std::nullopt},
                 {"99999999999", std::nullopt}, {"\u0661", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(parse_whole_number(QString::fromUtf8(c.text)), c.value) << c.text;
    QLineEdit edit;
    edit.setText("42");
    int value = 0;
    EXPECT_TRUE(read_window_int_or_warn(&edit, &value, nullptr));
    EXPECT_EQ(value, 42);
    edit.setText("4 2");
    EXPECT_FALSE(read_window_int_or_warn(&edit, &value, nullptr));
    EXPECT_EQ(value, 42);
}

// The column's height weight is the flags' low byte, the weights summed in
// full: 0x101 and 1 halve 400 pixels; 0x100 weighs nothing, so that control
// keeps its 10 pixels and the other takes the 390 left; 200 and 100 share
// two to one (267 and 133), a sum kept in one byte would wrap.
TEST(PanelHelpers, ColumnWeightsAreTheLowByte)
{
    page_test_app();
    const struct {
        const char* name;
        uint32_t first, second;  // flags of controls 1 and 2
        QRect a, b;
    } cases[] = {
        {"0x101:1", 0x101, 1, QRect(0, 0, 50, 200), QRect(0, 200, 50, 200)},
        {"0x100:1", 0x100, 1, QRect(0, 0, 50, 10), QRect(0, 10, 50, 390)},
        {"200:100", 200, 100, QRect(0, 0, 50, 267), QRect(0, 267, 50, 133)},
    };
    for (const auto& c : cases) {
        QWidget dialog;
        dialog.resize(300, 500);
        QWidget* a = item(&dialog, 1, QRect(0, 0, 50, 10));
        QWidget* b = item(&dialog, 2, QRect(0, 0, 50, 10));
        layout_control_column(&dialog, {{c.first, 0, 1}, {c.second, 0, 2}}, QRect(0, 0, 100, 400));
        EXPECT_EQ(a->geometry(), c.a) << c.name;
        EXPECT_EQ(b->geometry(), c.b) << c.name;
    }
}

// The dialogs' columns of up to five items share the free height by the
// weights' full 16 bits, a spacer taking its rounded share as a control
// does: 300 and 100 share 400 pixels three to one; 256 and 256 halve them; a
// spacer of weight 2 over a control of weight 1 in 100 pixels takes 67 (two
// thirds rounded), the control the 33 below it (control 2 not listed).
TEST(PanelHelpers, ColumnsShareTheHeightByFullWeightsAndSpacersByTheirShare)
{
    page_test_app();
    const struct {
        const char* name;
        int height;
        std::array<layout_item, 5> items;
        std::vector<QRect> placed;  // controls 1 and 2
    } cases[] = {
        {"300:100", 400, {{{300, 0, 1}, {100, 0, 2}, {}, {}, {}}}, {QRect(0, 0, 50, 300), QRect(0, 300, 50, 100)}},
        {"256:256", 400, {{{256, 0, 1}, {256, 0, 2}, {}, {}, {}}}, {QRect(0, 0, 50, 200), QRect(0, 200, 50, 200)}},
        {"spacer 2, control 1", 100, {{{2, 0, layout_spacer}, {1, 0, 1}, {}, {}, {}}},
         {QRect(0, 67, 50, 33), QRect(0, 0, 50, 10)}},
    };
    for (const auto& c : cases) {
        QWidget dialog;
        dialog.resize(300, 500);
        QWidget* a = item(&dialog, 1, QRect(0, 0, 50, 10));
        QWidget* b = item(&dialog, 2, QRect(0, 0, 50, 10));
        layout_column_of_5(&dialog, c.items, layout_rect{0, 0, 100, c.height});
        EXPECT_EQ(a->geometry(), c.placed[0]) << c.name;
        EXPECT_EQ(b->geometry(), c.placed[1]) << c.name;
    }
}

// The weighted row and column take their weights in full 16 bits: 300 and
// 100 share a row three to one, and 256 is a weight, not a fixed size.
TEST(PanelHelpers, WeightedRowAndColumnShareByWeightsAboveOneByte)
{
    page_test_app();
    QWidget dialog;
    dialog.resize(500, 500);
    QWidget* a = item(&dialog, 1, QRect(0, 0, 50, 10));
    QWidget* b = item(&dialog, 2, QRect(0, 0, 50, 10));
    layout_row_weighted(&dialog, {{{300, 0, 1}, {100, 0, 2}, {0, 0, layout_spacer}}}, layout_rect{0, 0, 400, 40});
    EXPECT_EQ(a->geometry(), QRect(0, 15, 300, 10));
    EXPECT_EQ(b->geometry(), QRect(300, 15, 100, 10));

    a->setGeometry(0, 0, 50, 10);
    b->setGeometry(0, 0, 50, 10);
    const layout_rect placed = layout_column_weighted(
        &dialog, {{{256, 0, 1}, {256, 0, 2}, {0, 0, layout_spacer}}}, layout_rect{0, 0, 100, 400});
    EXPECT_EQ(a->geometry(), QRect(0, 0, 50, 200));
    EXPECT_EQ(b->geometry(), QRect(0, 200, 50, 200));
    EXPECT_EQ(placed, (layout_rect{0, 0, 50, 400}));

    // A spacer of weight 500 before a control of weight 300: five to three.
    a->setGeometry(0, 0, 50, 10);
    layout_row_weighted(&dialog, {{{500, 0, layout_spacer}, {300, 0, 1}, {0, 0, layout_spacer}}},
                        layout_rect{0, 0, 400, 40});
    EXPECT_EQ(a->geometry(), QRect(250, 15, 150, 10));
}

// The two-item column counts the weights' low byte, as the tables' rows
// do: a spacer of weight 2 over a control of weight 1 in 100 pixels takes
// twice the rounded share of one weight (2 x 33), the control 33 below it;
// weights 0x101 and 1 count 1 and 1 and halve the height.
TEST(PanelHelpers, TwoItemColumnCountsTheWeightsLowByte)
{
    page_test_app();
    const struct {
        const char* name;
        std::array<layout_item, 2> items;
        QRect first, second;  // controls 1 and 2
    } cases[] = {
        {"spacer 2, control 1", {{{2, 0, layout_spacer}, {1, 0, 1}}}, QRect(0, 66, 50, 33), QRect(0, 0, 50, 10)},
        {"0x101:1", {{{0x101, 0, 1}, {1, 0, 2}}}, QRect(0, 0, 50, 50), QRect(0, 50, 50, 50)},
    };
    for (const auto& c : cases) {
        QWidget dialog;
        dialog.resize(300, 500);
        QWidget* a = item(&dialog, 1, QRect(0, 0, 50, 10));
        QWidget* b = item(&dialog, 2, QRect(0, 0, 50, 10));
        layout_column_of_2(&dialog, c.items, layout_rect{0, 0, 100, 100});
        EXPECT_EQ(a->geometry(), c.first) << c.name;
        EXPECT_EQ(b->geometry(), c.second) << c.name;
    }
}

// The panels' percent of a level: MASK and 0 read 0 %, 1 gives 0.1 %, 126
// about 3.04 %, 170 about 10.09 %, 254 100 %.
TEST(PanelHelpers, ArcPowerToPercentReadsMaskAsZero)
{
    const std::pair<uint8_t, double> cases[] = {{0, 0.0}, {255, 0.0}, {1, 0.1}, {126, 3.04}, {170, 10.09}, {254, 100.0}};
    for (const auto& [level, percent] : cases) EXPECT_NEAR(arc_power_to_percent(level), percent, 0.005) << int(level);
}
