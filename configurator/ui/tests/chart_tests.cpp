/*
 * Checks the charts and icons that are drawn from settings, from the switching threshold graph to
 * the dim to warm chart. The threshold tests first take the drawing apart into elements and
 * primitives, where coordinates can be compared directly, and then probe the rendered image. The
 * other tests look at finished images and their keys: equal input must give equal keys, and input
 * that alters the drawing must alter the key.
 */
#include "configurator/ui/charts.h"
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

namespace {

const picture_element_path& path_at(const xml_drawing& d, std::size_t i)
{
    // The cast to a reference throws for an element of another kind and at() throws for a missing
    // one, so a changed drawing fails the test. The result points into the drawing, which must
    // outlive it.
    return dynamic_cast<const picture_element_path&>(*d.elements.at(i));
}

std::vector<point_f> points_of(const picture_element_path& p, std::size_t i)
{
    return dynamic_cast<const path_prim_polyline&>(*p.primitives.at(i)).points;
}

struct chart_fixture : ::testing::Test {
    void SetUp() override { test_app(); }
};

}  // namespace

TEST_F(chart_fixture, ThresholdGraphWithoutThresholds)
{
    // A threshold of 255 counts as not set, so both curves stay flat.
    const std::uint8_t none[4] = {255, 255, 255, 255};
    const auto d = build_switching_threshold_drawing(none);
    ASSERT_EQ(d.elements.size(), 11u);
    const auto& up = path_at(d, 2);
    ASSERT_EQ(up.primitives.size(), 2u);  // one arrow right, then the curve
    // The curve comes after its arrows, so it is always the last primitive and its index grows
    // with the number of arrows.
    EXPECT_EQ(points_of(up, 1), (std::vector<point_f>{{50, 420}, {610, 420}}));
    EXPECT_EQ(points_of(up, 0)[1], (point_f{340, 420}));
    const auto& down = path_at(d, 3);
    EXPECT_EQ(points_of(down, 0)[1], (point_f{320, 312}));  // arrow left, at the on line
    EXPECT_EQ(path_at(d, 4).primitives.size(), 1u);         // only the line at level 254
}

TEST_F(chart_fixture, ThresholdGraphWithSwitchPoints)
{
    const std::uint8_t on_at_100[4] = {100, 255, 255, 255};
    const auto d = build_switching_threshold_drawing(on_at_100);
    const auto& up = path_at(d, 2);
    // Arrows: right, up at x = 270.47, right; then the curve of four points.
    ASSERT_EQ(up.primitives.size(), 4u);
    const auto arrow_up = points_of(up, 1);
    // Levels 0 to 254 span x 50 to 610, so level 100 lies at 50 + 100 * 560 / 254 = 270.47.
    EXPECT_NEAR(arrow_up[1].x, 270.47, 0.01);
    EXPECT_EQ(arrow_up[1].y, 390);
    EXPECT_EQ(points_of(up, 3).size(), 4u);
    const auto& guides = path_at(d, 4);
    ASSERT_EQ(guides.primitives.size(), 3u);
    const auto& to_fade = dynamic_cast<const path_prim_line&>(*guides.primitives[1]);
    EXPECT_EQ(to_fade.y, 380);
    // The expected value falls by 250 over the 560 wide plot, which is 0.44642857 for each unit of
    // x. At 270.47 that gives about 191.58.
    EXPECT_NEAR(to_fade.b, 312.32144 - 270.47 * 0.44642857, 0.01);

    const std::uint8_t ignored[4] = {100, 50, 255, 255};
    // A second value of 50, below the first one of 100, adds no step: the curve is still at index
    // 3 and still has four points.
    EXPECT_EQ(points_of(path_at(build_switching_threshold_drawing(ignored), 2), 3).size(), 4u);

    shared_picture a, b, c;
    make_switching_threshold_graph(a, on_at_100);
    make_switching_threshold_graph(b, on_at_100);
    make_switching_threshold_graph(c, ignored);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.image->size(), QSize(640, 440));
    // Red on the rising curve's on line, blue on the falling curve's on line.
    const QRgb red = a.image->pixel(450, 380), blue = a.image->pixel(200, 312);
    EXPECT_GT(qRed(red), 200);
    EXPECT_LT(qBlue(red), 80);
    EXPECT_GT(qBlue(blue), 200);
}

TEST_F(chart_fixture, MotionGraphLegendsAndSpinner)
{
    shared_picture m1, m2;
    make_motion_control_graph(m1);
    make_motion_control_graph(m2);
    EXPECT_EQ(m1.key, m2.key);
    ASSERT_TRUE(m1.has_image());
    EXPECT_EQ(m1.image->size(), QSize(1600, 480));
    EXPECT_EQ(m1.image->pixel(300, 250), 0xFF9D9E9Eu);  // the level profile
    EXPECT_EQ(qAlpha(m1.image->pixel(1400, 250)), 0);

    shared_picture g0, g15;
    make_group_legend(g0, 0);
    make_group_legend(g15, 15);
    // The key is the digest of the legend's name, so it can be known without drawing.
    EXPECT_EQ(g0.key, sha1_digest("group_0"));
    EXPECT_EQ(g15.key, sha1_digest("group_15"));
    EXPECT_EQ(g0.height(), 64);
    // The width depends on the group, so it has to be read from the picture.
    EXPECT_GT(g15.width(), g0.width());

    const auto frames = make_spinner_frames(28.8f);
    ASSERT_EQ(frames.size(), 36u);
    // The fraction of the size is dropped, not rounded: 28.8 gives 28 pixels.
    EXPECT_EQ(frames[0].image->size(), QSize(28, 28));
    EXPECT_NE(frames[0].key, frames[1].key);
    // Frame 0's arc starts at three o'clock and turns clockwise: below the
    // right-hand point it is dark blue, above it the light ring shows.
    const QRgb below = frames[0].image->pixel(24, 17), above = frames[0].image->pixel(24, 10);
    EXPECT_LT(qGreen(below), qGreen(above));
}

TEST_F(chart_fixture, ColourWheelAndChannelIcons)
{
    shared_picture wheel, other;
    make_colour_wheel(wheel, 100);
    make_colour_wheel(other, 120);
    EXPECT_NE(wheel.key, other.key);
    ASSERT_EQ(wheel.image->size(), QSize(100, 100));
    const QRgb centre = wheel.image->pixel(50, 50);
    EXPECT_GT(qRed(centre), 200);
    EXPECT_GT(qGreen(centre), 200);
    EXPECT_GT(qBlue(centre), 200);
    // Segment 0 (orange) just right of the top, on the rim.
    const QRgb rim = wheel.image->pixel(56, 4);
    EXPECT_GT(qRed(rim), 200);
    EXPECT_LT(qBlue(rim), 120);
    // The corners lie outside the circle and stay transparent.
    EXPECT_EQ(qAlpha(wheel.image->pixel(0, 0)), 0);

    shared_picture none, rgb, rgbw, key;
    // Two channels are too few for a colour icon, and the picture stays transparent.
    make_channel_colour_icon(none, {1, 2}, false, 32);
    EXPECT_EQ(qAlpha(none.image->pixel(16, 16)), 0);
    make_channel_colour_icon(rgb, {1, 2, 3}, false, 32);
    make_channel_colour_icon(key, {1, 2, 3}, true, 32);
    EXPECT_EQ(rgb.key, key.key);
    // Asking for the key alone must give the same key as a full drawing but no image.
    EXPECT_FALSE(key.image);
    const QRgb top = rgb.image->pixel(16, 6);
    EXPECT_EQ(qAlpha(top), 0x9F);
    EXPECT_EQ(qRed(top), 255);
    make_channel_colour_icon(rgbw, {1, 2, 3, 4}, false, 32);
    EXPECT_EQ(rgbw.image->pixel(8, 8), 0xFFFF0000u);
    EXPECT_EQ(rgbw.image->pixel(24, 24), 0xFFFFFFFFu);
    EXPECT_EQ(rgbw.image->pixel(15, 15), 0xFFFF0000u);  // square (1, 1, 15, 15)
    // Column 15 still belongs to the red square and column 16 does not, which fixes its right
    // edge.
    EXPECT_NE(rgbw.image->pixel(16, 8), 0xFFFF0000u);
    shared_picture bigger;
    make_channel_colour_icon(bigger, {1, 2, 3}, true, 48);
    EXPECT_NE(bigger.key, rgb.key);
}

TEST_F(chart_fixture, DimToWarmChart)
{
    shared_picture background, single, table, again, changed;
    make_dim_to_warm_chart(background, {});
    // A single point makes no curve, so the result is the bare background with the background's
    // own key.
    make_dim_to_warm_chart(single, {{0.5, 0.5}});
    EXPECT_EQ(background.key, single.key);
    EXPECT_EQ(background.key, get_static_drawing_fingerprint(dim_to_warm_background()));
    ASSERT_EQ(background.image->size(), QSize(800, 400));
    std::vector<std::pair<double, double>> points;
    // Dividing by 15 makes the sixteen points reach both ends: the first is (0, 1) and the last
    // (1, 0).
    for (int i = 0; i < 16; ++i) points.push_back({i / 15.0, 1 - i / 15.0});
    make_dim_to_warm_chart(table, points);
    make_dim_to_warm_chart(again, points);
    EXPECT_EQ(table.key, again.key);
    // This point was at 1 - 3 / 15 = 0.8. Moving one point of the table is enough to need a new
    // key.
    points[3].second = 0.2;
    make_dim_to_warm_chart(changed, points);
    EXPECT_NE(table.key, changed.key);
    // The red curve runs from (35, 365) up to (755, 55); the blue one down.
    const QRgb start = table.image->pixel(59, 355);  // middle of the first red segment
    EXPECT_GT(qRed(start), 200);
    EXPECT_LT(qGreen(start), 120);
    // The blue curve mirrors it from the top: 55 + 10.33 is about 65.
    const QRgb top_left = table.image->pixel(59, 65);  // and of the first blue one
    EXPECT_GT(qBlue(top_left), 200);
    EXPECT_LT(qGreen(top_left), 120);
    EXPECT_EQ(background.image->pixel(600, 200), 0xFFFFFFFFu);
}
