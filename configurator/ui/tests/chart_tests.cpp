#include "configurator/ui/charts.h"
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

namespace {

const picture_element_path& path_at(const xml_drawing& d, std::size_t i)
{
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
    const std::uint8_t none[4] = {255, 255, 255, 255};
    const auto d = build_switching_threshold_drawing(none);
    ASSERT_EQ(d.elements.size(), 11u);
    const auto& up = path_at(d, 2);
    ASSERT_EQ(up.primitives.size(), 2u);  // one arrow right, then the curve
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
    EXPECT_NEAR(arrow_up[1].x, 270.47, 0.01);
    EXPECT_EQ(arrow_up[1].y, 390);
    EXPECT_EQ(points_of(up, 3).size(), 4u);
    const auto& guides = path_at(d, 4);
    ASSERT_EQ(guides.primitives.size(), 3u);
    const auto& to_fade = dynamic_cast<const path_prim_line&>(*guides.primitives[1]);
    EXPECT_EQ(to_fade.y, 380);
    EXPECT_NEAR(to_fade.b, 312.32144 - 270.47 * 0.44642857, 0.01);

    const std::uint8_t ignored[4] = {100, 50, 255, 255};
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
    EXPECT_EQ(g0.key, sha1_digest("group_0"));
    EXPECT_EQ(g15.key, sha1_digest("group_15"));
    EXPECT_EQ(g0.height(), 64);
    EXPECT_GT(g15.width(), g0.width());

    const auto frames = make_spinner_frames(28.8f);
    ASSERT_EQ(frames.size(), 36u);
    EXPECT_EQ(frames[0].image->size(), QSize(28, 28));
    EXPECT_NE(frames[0].key, frames[1].key);
    // Frame 0's arc starts at three o'clock and turns clockwise: below the
    // right-hand point it is dark blue, above it the light ring shows.
    const QRgb below = frames[0].image->pixel(24, 17), above = frames[0].image->pixel(24, 10);
    EXPECT_LT(qGreen(below), qGreen(above));
}
