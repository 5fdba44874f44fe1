#include "configurator/ui/balloons.h"
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

TEST(Balloons, TabsSizesAndKeys)
{
    test_app();
    QPoint shift;
    EXPECT_EQ(balloon_pointer({850, 370}, 1, 0.5, &shift), QPoint(425, 370));
    EXPECT_EQ(shift, QPoint(0, 0));
    balloon_pointer({100, 50}, 2, 0.5, &shift);
    EXPECT_EQ(shift, QPoint(20, 0));
    balloon_pointer({100, 50}, 3, 0.5, &shift);
    EXPECT_EQ(shift, QPoint(0, 20));

    shared_picture content;
    content.image = share_image(make_argb_bitmap(850, 370, 0xFF0000FF));
    shared_picture below, left, top;
    put_picture_in_balloon(below, content, 1, 0.5);
    put_picture_in_balloon(left, content, 2, 0.5);
    put_picture_in_balloon(top, content, 3, 0.5);
    EXPECT_EQ(below.image->size(), QSize(870, 390));
    EXPECT_EQ(left.image->size(), QSize(890, 390));
    EXPECT_EQ(top.image->size(), QSize(870, 410));
    EXPECT_NE(below.key, left.key);
    EXPECT_EQ(left.image->pixel(20 + 400, 200), 0xFF0000FFu);  // the content, shifted right
    shared_picture empty;
    put_picture_in_balloon(empty, shared_picture{}, 1, 0.5);
    EXPECT_FALSE(empty.has_image());

    shared_picture plain;
    make_tooltip_balloon(plain, {200, 100}, {100, 100});
    EXPECT_EQ(plain.image->pixel(100, 50), 0xFFFFFFF0u);   // ivory body
    EXPECT_GT(qAlpha(plain.image->pixel(100, 112)), 200);  // the tab below
    EXPECT_EQ(qAlpha(plain.image->pixel(5, 115)), 0);
}

TEST(Balloons, EnhancedTextBalloonChoosesItsWidth)
{
    test_app();
    std::vector<text_run> title, text;
    parse_text_markup_with_space_runs(L"/bPlease Note//", title);
    parse_text_markup_with_space_runs(
        L"The scene values are written to every selected device after the next save, "
        L"one device after the other, and the page shows the progress.", text);
    text_balloon_result a;
    make_enhanced_text_balloon(a, title, text, 0);
    ASSERT_TRUE(a.complete);
    EXPECT_GT(a.chosen_width, 0);
    EXPECT_EQ(a.picture.width(), a.chosen_width + 45);
    EXPECT_EQ(title[0].width, 0);  // the caller's runs stay unmeasured
    text_balloon_result b;
    make_enhanced_text_balloon(b, title, text, 0, 2.0);
    EXPECT_NE(a.picture.key, b.picture.key);
    int ink = 0;
    for (int y = 0; y < a.picture.height(); ++y)
        for (int x = 0; x < a.picture.width(); ++x) ink += qAlpha(a.picture.image->pixel(x, y)) > 128;
    EXPECT_GT(ink, 500);
}
