/*
 * Checks the balloon pictures by size, single pixels and keys, without comparing whole images.
 * make_text_balloon and the tooltip text functions work in two passes: a measuring call writes the
 * size into the caller's variable, and a drawing call then takes that size. The ink counts only
 * set a low bound, so the exact letter shapes do not matter.
 */
#include "configurator/ui/balloons.h"
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

TEST(Balloons, TabsSizesAndKeys)
{
    test_app();
    QPoint shift;
    // A fraction of 0.5 puts the pointer halfway along the 850 wide edge, at 425, and on the
    // bottom line, 370.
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
    // The content of 850 by 370 gains 20 each way; a tab on the left adds 20 more to the width and
    // one on top 20 more to the height, matching the shifts above.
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
    // Row 112 lies below the 100 high body, so only the tab can colour it; column 5 on row 115 is
    // beside the tab and stays clear.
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
    // Only the last argument differs between the two calls, so it has to be part of the key.
    EXPECT_NE(a.picture.key, b.picture.key);
    int ink = 0;
    // Each comparison adds 1 for a pixel that is more than half opaque.
    for (int y = 0; y < a.picture.height(); ++y)
        for (int x = 0; x < a.picture.width(); ++x) ink += qAlpha(a.picture.image->pixel(x, y)) > 128;
    EXPECT_GT(ink, 500);
}

TEST(Balloons, TextBalloonMeasuresThenDraws)
{
    test_app();
    std::vector<text_run> title, text;
    parse_text_markup(L"/bNote//", title);
    parse_text_markup(L"The values are written after the next save to every selected device.", text);
    bool grew = false;
    // A title word wider than the room after the icon column asks for 1.5 x.
    int narrow[2] = {150, 0};
    std::vector<text_run> long_title;
    parse_text_markup(L"/bExtraordinarilylongheading//", long_title);
    text_balloon_result r;
    make_text_balloon(r, narrow, grew, long_title, text, 8);
    // 150 times 1.5 is 225; the result stays incomplete, so the caller has to call again with the
    // new width.
    EXPECT_EQ(narrow[0], 225);
    EXPECT_FALSE(r.complete);

    int size[2] = {400, 0};
    make_text_balloon(r, size, grew, title, text, 8);
    EXPECT_FALSE(r.complete);
    EXPECT_FALSE(r.picture.has_image());
    EXPECT_FALSE(grew);
    EXPECT_GT(size[1], 60);
    // The same array goes into the drawing call: the height measured in size[1] gives a picture 10
    // higher, and the width of 400 becomes 440.
    make_text_balloon(r, size, grew, title, text, 4);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.picture.image->size(), QSize(440, size[1] + 10));
    int ink = 0;
    for (int y = 0; y < r.picture.height(); ++y)
        for (int x = 0; x < r.picture.width(); ++x) ink += qAlpha(r.picture.image->pixel(x, y)) > 128;
    EXPECT_GT(ink, 300);

    // A single word wider than the width stands alone and widens the size.
    std::vector<text_run> wide;
    parse_text_markup(L"Incomprehensibilities", wide);
    int small[2] = {120, 0};
    make_text_balloon(r, small, grew, {}, wide, 8);
    EXPECT_TRUE(grew);
    EXPECT_GT(small[0], 120);

    // Own lines: the measured width covers the longer last line.
    std::vector<text_run> lines;
    lines.push_back({L"ab\n"});
    lines.push_back({L"a much longer last line"});
    int own[2] = {100, 0};
    make_text_balloon(r, own, grew, {}, lines, 8 | 32);
    text_run last{L"a much longer last line"};
    last.measure();
    // The 1 taken off leaves room for a pixel of rounding between the two measurements.
    EXPECT_GE(own[0], static_cast<int>(last.width) + 20 - 1);
}

TEST(Balloons, PlainTextBalloonFitsItsMeasuredHeight)
{
    test_app();
    QSize size(600, 0);
    measure_tooltip_text(size, L"Title", L"A text that is long enough to need more than one line in a balloon "
                                         L"of six hundred pixels, so its height grows.", 0);
    EXPECT_GT(size.height(), 37 + 2 * 28);
    shared_picture p;
    // The picture must keep the size passed in, even though this text is shorter than the one
    // measured.
    make_tooltip_text_picture(p, size, L"Title", L"Text", 0);
    ASSERT_TRUE(p.has_image());
    EXPECT_EQ(p.image->size(), size);
    shared_picture other;
    make_tooltip_text_picture(other, size, L"Title", L"Other", 0);
    EXPECT_NE(p.key, other.key);
}
