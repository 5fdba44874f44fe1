/*
 * Tests the picture control in two parts: the geometry and colour functions it rests on, called
 * directly, and the control itself, driven by synthetic mouse, enter and key events. Pictures come
 * from a loader that makes them in memory, and painting is judged by rendering into an image and
 * reading pixels. Controls find the loader through the global registry pointer, so the fixture
 * sets that pointer before a test creates a control.
 */
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include "configurator/ui/tests/test_png.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

struct picture_control_fixture : ::testing::Test {
    std::unique_ptr<picture_registry> registry;
    int loads = 0;
    void SetUp() override
    {
        test_app();
        picture_library_services s;
        s.dpi_x = s.dpi_y = 96;
        s.cache_folder = "/nonexistent-ui-test";
        s.load_pictdata = [this](int id) -> std::vector<std::uint8_t> {
            ++loads;
            // The three pictures are equal in size and differ in colour, so one pixel tells which
            // of them is shown.
            if (id == 10) return png_of(100, 50, 0xFF0000FF);
            if (id == 11) return png_of(100, 50, 0xFF00FF00);
            if (id == 12) return png_of(100, 50, 0xFFFF0000);
            return {};
        };
        registry = std::make_unique<picture_registry>(s);
        g_picture_registry = registry.get();
    }
    // The global pointer merely borrows the registry. It is cleared here while the fixture still
    // owns the object, which is destroyed with the fixture afterwards.
    void TearDown() override { g_picture_registry = nullptr; }
};

void mouse(QWidget& w, QEvent::Type type, QPoint at)
{
    // Qt's buttons value is the state after the event, so a release reports the left button as its
    // cause but no button as held.
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

}  // namespace

TEST(PictureControlMaths, PositionsRegionsAndFits)
{
    const QRect pic(10, 10, 101, 51);
    EXPECT_EQ(relative_position_word(10, 10, pic, true), 0u);
    EXPECT_EQ(relative_position_word(500, 500, pic, true), 0xFFFFFFFFu);  // beyond: 100 %
    // A width of 101 and a height of 51 leave 100 and 50 steps between the first and last pixel,
    // so (60, 35) is half way on both axes: 0.5 * 65535 = 32767.5, cut to 32767 in each half of
    // the word.
    EXPECT_EQ(relative_position_word(60, 35, pic, false), (32767u << 16) | 32767u);
    EXPECT_EQ(relative_position_word(5, 5, QRect(0, 0, 1, 1), false), 0u);  // one pixel: no division by zero

    const std::vector<click_region> regions{{26.6, 0, 42.22, 100, 2}, {41.11, 0, 50, 100, 3}};
    EXPECT_EQ(find_click_region(regions, 41.5, 10)->id, 2);  // overlapping: the first wins
    // Borders do not belong to a region: 42.22 is the right border of region 2, so region 3, which
    // starts at 41.11, answers.
    EXPECT_EQ(find_click_region(regions, 42.22, 10)->id, 3);
    EXPECT_EQ(find_click_region(regions, 26.6, 10), nullptr);  // on the border: none

    QRect target;
    EXPECT_EQ(fit_picture_scale({200, 100}, {200, 50}, false, &target), 1.0);
    EXPECT_DOUBLE_EQ(fit_picture_scale({200, 100}, {100, 100}, true, &target), 1.0);
    // The smaller of 200 / 50 and 100 / 50 counts, so the picture becomes 100 x 100 and is centred
    // at x = (200 - 100) / 2 = 50.
    EXPECT_DOUBLE_EQ(fit_picture_scale({200, 100}, {50, 50}, true, &target), 2.0);
    EXPECT_EQ(target, QRect(50, 0, 100, 100));

    // The top byte carries the white level, but 0x00 and 0xFF both give none.
    EXPECT_EQ(swatch_white_alpha(0x00102030), 0);
    EXPECT_EQ(swatch_white_alpha(0xFF102030), 0);
    EXPECT_EQ(swatch_white_alpha(0x80000000), 128);
    EXPECT_EQ(swatch_white_alpha(0xFE010000), 255);  // capped
}

TEST(PictureControlMaths, FreeSpaceSearch)
{
    // Without any siblings the answer is an empty rectangle at the origin, not the whole area.
    EXPECT_EQ(find_free_rect({10, 10}, {400, 300}, {}), QRect(10, 10, 0, 0));
    // An enclosing group box does not limit; a control to the right does.
    const QRect group(0, 0, 400, 300), right(200, 20, 50, 20);
    const QRect free = find_free_rect({10, 10}, {400, 300}, {group, right});
    EXPECT_EQ(free.left(), 10);
    EXPECT_LT(free.right(), 200);
    // A small gap before the control at x = 200 is allowed, but the space may not end more than 10
    // pixels short of it.
    EXPECT_GE(free.right(), 190);
    // QRect counts the last pixel inside, so 298 stops one row before the last row, 299, of a
    // height of 300.
    EXPECT_EQ(free.bottom(), 298);
    // A sibling at the origin leaves nothing: the origin, not a corner outside.
    EXPECT_EQ(find_free_rect({10, 10}, {400, 300}, {QRect(10, 10, 5, 5)}), QRect(10, 10, 0, 0));
}

TEST_F(picture_control_fixture, SamePictureLoadsOnceAndScalesToTheWindow)
{
    CPictureCtrl control;
    control.resize(200, 100);
    EXPECT_TRUE(control.set_picture(10));
    EXPECT_TRUE(control.set_picture(10));
    // Setting the picture that is already shown succeeds without a second load.
    EXPECT_EQ(control.loads(), 1);
    EXPECT_EQ(control.fit_scale(), 2.0);
    EXPECT_EQ(control.get_current_picture_rect(), QRect(0, 0, 200, 100));
    control.rescale_current_picture(false);
    EXPECT_EQ(control.fit_scale(), 1.0);  // already fits: not drawn again
    control.set_picture_and_fit(11, false, 20);
    EXPECT_EQ(control.picture_count(), 1);
    QImage shot(control.size(), QImage::Format_ARGB32);
    // Cleared before each render, so that pixels of the previous shot cannot pass for fresh ones.
    shot.fill(0);
    control.render(&shot);
    EXPECT_EQ(shot.pixel(150, 50), 0xFF0000FFu);
    control.setEnabled(false);
    shot.fill(0);
    control.render(&shot);
    const QRgb grey = shot.pixel(150, 50);  // grey at half opacity over the window
    EXPECT_LT(qBlue(grey), 200);
    EXPECT_LT(std::abs(qRed(grey) - qGreen(grey)), 10);
}

TEST_F(picture_control_fixture, ClicksRegionsAndHoverPictures)
{
    CPictureCtrl control;
    control.resize(100, 50);
    // Index 0 is the picture at rest, 1 the one under the mouse and 2 the pressed one; the events
    // below walk through them in the order 1, 2, 0.
    control.set_picture(10, 0);
    control.add_picture(11);
    control.add_picture(12);
    const click_region keys[2] = {{0, 0, 50, 100, 7}, {50, 0, 100, 100, 8}};
    EXPECT_EQ(control.add_regions(keys, 2), 2);
    // The result is the number of regions added, and a null array adds none whatever count is
    // given.
    EXPECT_EQ(control.add_regions(nullptr, 2), 0);
    control.hover_swap = true;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heard;
    QObject::connect(&control, &CPictureCtrl::notify, [&](std::uint32_t w, std::uint32_t c) { heard.push_back({w, c}); });
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&control, &enter);
    EXPECT_EQ(control.current_index(), 1);
    // x = 80 of 100 pixels is 80 %, inside the region from 50 to 100, so the release reports id 8.
    mouse(control, QEvent::MouseButtonPress, {80, 20});
    EXPECT_EQ(control.current_index(), 2);
    mouse(control, QEvent::MouseButtonRelease, {80, 20});
    EXPECT_EQ(control.current_index(), 0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].second, 8u);
    mouse(control, QEvent::MouseButtonRelease, {10, 20});  // no press before: nothing
    EXPECT_EQ(heard.size(), 1u);

    int key_clicks = 0;
    QObject::connect(&control, &CPictureCtrl::clicked_by_key, [&] { ++key_clicks; });
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    // A key release alone is no click: the control must have seen the press first, as with the
    // mouse above.
    QApplication::sendEvent(&control, &up);
    EXPECT_EQ(key_clicks, 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&control, &down);
    QApplication::sendEvent(&control, &up);
    EXPECT_EQ(key_clicks, 1);

    std::vector<menu_item> items;
    for (int i = 0; i < 21; ++i) items.push_back({QString::number(i), i});
    control.set_menu_items(items);
    std::vector<std::int32_t> chosen;
    QObject::connect(&control, &CPictureCtrl::menu_chosen, [&](std::int32_t v) { chosen.push_back(v); });
    EXPECT_TRUE(control.choose_menu_item(19));
    // The list has an item at index 20, yet it is refused: the choice stops after the first
    // twenty, 0 to 19. The refused call must emit nothing either.
    EXPECT_FALSE(control.choose_menu_item(20));
    EXPECT_EQ(chosen, std::vector<std::int32_t>{19});
}

TEST_F(picture_control_fixture, SwatchAndMarker)
{
    CPictureCtrl control;
    control.resize(40, 40);
    control.swatch_mode = true;
    control.set_fill_colour(0x00FF0000, true);  // COLORREF blue
    QImage shot(control.size(), QImage::Format_ARGB32);
    control.render(&shot);
    EXPECT_EQ(shot.pixel(20, 20), 0xFF0000FFu);
    control.set_fill_colour(0x800000FF, true);  // red with white level 128
    control.render(&shot);
    // White at level 128 over red lifts green from 0 to about half, well above the limit of 40.
    EXPECT_GT(qGreen(shot.pixel(20, 20)), 40);
    control.set_fill_colour(0, false);
    control.render(&shot);
    EXPECT_NE(shot.pixel(2, 2), shot.pixel(10, 2));  // checkerboard

    CPictureCtrl field;
    field.resize(100, 100);
    field.set_picture(10);
    // The fractions refer to the picture's rectangle: half of the control's height would be 50 and
    // not 25.
    field.set_marker_relative(0.5, 0.5);
    EXPECT_EQ(field.marker(), QPoint(50, 25));  // the picture is 100 x 50 at the top
}
