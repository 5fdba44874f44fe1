/*
 * Checks the arithmetic that places windows: alignment words applied to rectangles, dialog units
 * and millimetres turned into pixels, and controls moved, resized or put in a corner. Expected
 * values are exact pixels, except where the font or style decides; there the result is held
 * against Qt's own measurement. Millimetres depend on the resolution held by the global registry,
 * so a local one is put in place just for those lines.
 */
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>

TEST(Layout, AlignmentWordTable)
{
    const layout_rect A{0, 0, 101, 10};
    struct row { layout_rect current; std::uint32_t word; layout_rect want; };
    // Rectangles are left, top, right, bottom. The lowest four bits of the word choose the
    // horizontal mode and the next four the vertical one; bits 16 up hold dx and bits 24 up dy.
    // Mode 2 centres: (101 - 20) / 2 is cut to 40. Mode 7 keeps dx inside the right edge, 101 - 20
    // - 3 = 78, while mode 11 adds it, 101 - 20 + 2 = 83.
    const std::vector<row> rows{
        {{5, 5, 25, 15}, 2, {40, 5, 60, 15}},                    // centred, 20 wide
        {{5, 5, 26, 15}, 2, {40, 5, 61, 15}},                    // 21 wide: the same x
        {{5, 5, 25, 15}, 0x50 | (5u << 24), {5, 11, 25, 21}},    // just below ignores dy
        {{5, 5, 25, 15}, 0x90 | (5u << 24), {5, 15, 25, 25}},    // below by dy
        {{5, 5, 25, 15}, 0xCC | 0x300, {5, 5, 106, 15}},         // modes 12 / 0xC0 keep, bits 8 and 9 resize
        {{5, 5, 25, 15}, 4 | 0x40, {-21, -11, -1, -1}},
        {{5, 5, 25, 15}, 7 | (3u << 16), {78, 5, 98, 15}},
        {{5, 5, 25, 15}, 10 | 0xA0 | (7u << 16) | (9u << 24), {7, 9, 27, 19}},
        {{5, 5, 25, 15}, 11 | 0xB0 | (2u << 16) | (2u << 24), {83, 2, 103, 12}},
    };
    for (const auto& r : rows) EXPECT_EQ(aligned_rect(r.current, A, r.word), r.want) << std::hex << r.word;
}

TEST(Layout, DialogUnitsMillimetresAndGroups)
{
    test_app();
    QWidget dialog;
    EXPECT_EQ(resolve_dialog_units(&dialog, 25, true), 25);
    EXPECT_EQ(resolve_dialog_units(&dialog, dialog_units(0), true), 0);
    EXPECT_GT(resolve_dialog_units(&dialog, dialog_units(8), false), 0);
    EXPECT_EQ(dialog_units_to_pixels_x(nullptr, 7), 7);

    picture_library_services s;
    s.dpi_x = s.dpi_y = 96;
    s.cache_folder = "/nonexistent-ui-test";
    picture_registry registry(s);
    g_picture_registry = &registry;
    EXPECT_EQ(mm_to_pixels(25.4), 96);
    // Half pixels round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    EXPECT_EQ(mm_to_pixels(2.5 * 25.4 / 96), 3);
    EXPECT_EQ(mm_to_pixels(-2.5 * 25.4 / 96), -3);
    // The registry is a local object, so the global pointer must not keep its address after the
    // test.
    g_picture_registry = nullptr;

    QWidget a(&dialog), b(&dialog);
    a.setGeometry(10, 40, 15, 10);
    b.setGeometry(30, 60, 15, 10);
    // The answer is the group's lowest edge, 60 + 10 = 70 for b. Moving the group's corner from
    // (10, 40) to (0, 25) shifts both by (-10, -15), which makes it 55.
    EXPECT_EQ(move_control_group({&a, &b}, keep_position, keep_position), 70);
    EXPECT_EQ(move_control_group({&a, &b}, 0, 25), 55);
    EXPECT_EQ(a.pos(), QPoint(0, 25));
    EXPECT_EQ(b.pos(), QPoint(20, 45));

    // A -1 keeps that dimension, here the width of 15.
    EXPECT_EQ(resize_window(&a, {-1, 30}), QSize(15, 30));
    EXPECT_EQ(dlg_item_size(nullptr), QSize(-1, -1));
    EXPECT_EQ(window_rect_in_parent(nullptr), layout_rect{});

    QWidget item(&dialog);
    item.setGeometry(0, 0, 10, 10);
    place_dlg_item_in_corner({0, 0, 100, 50}, &item, false, true);
    // One pixel stays free at the corner: 100 - 10 - 1 = 89 and 50 - 10 - 1 = 39.
    EXPECT_EQ(item.geometry(), QRect(89, 39, 10, 10));

    QLabel label("Some text", &dialog);
    fit_dlg_item_width_to_text(&label, 7);
    EXPECT_EQ(label.width(), measure_text_in_window_font(&label, "Some text").width() + 7);
}

TEST(Layout, AGroupBoxTitleIsAsHighAsTheStyleDrawsIt)
{
    test_app();
    QGroupBox plain(QStringLiteral(" Gruppen"));
    QGroupBox checkable(QStringLiteral(" Gruppen"));
    checkable.setCheckable(true);
    for (QGroupBox* box : {&plain, &checkable}) box->resize(300, 200);
    const int text = QFontMetrics(plain.font()).height();
    EXPECT_GE(group_box_title_height(&plain), text);
    // The check box of a checkable title stands inside the height given.
    QStyleOptionButton indicator;
    indicator.initFrom(&checkable);
    const int check = checkable.style()->pixelMetric(QStyle::PM_IndicatorHeight, &indicator, &checkable);
    EXPECT_GE(group_box_title_height(&checkable), std::max(text, check));
    EXPECT_EQ(group_box_title_height(nullptr), 0);
}
