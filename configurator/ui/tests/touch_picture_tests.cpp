#include "configurator/ui/touch_pictures.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(TouchPictures, StripesSlidersAndAreas)
{
    test_app();
    shared_picture h, hr, v, vr, big;
    make_touch_rgb_slider(h, true, false, {400, 20});
    make_touch_rgb_slider(hr, true, true, {400, 20});
    make_touch_rgb_slider(v, false, false, {300, 20});
    make_touch_rgb_slider(vr, false, true, {300, 20});
    make_touch_rgb_slider(big, true, false, {800, 20});
    EXPECT_NE(h.key, big.key);
    EXPECT_NE(h.key, hr.key);
    ASSERT_EQ(h.image->size(), QSize(400, 20));
    EXPECT_EQ(h.image->pixel(3, 5), 0xFFEF422Au);
    EXPECT_EQ(qAlpha(h.image->pixel(8, 5)), 0);  // the gap after 6.843 pixels
    EXPECT_EQ(h.image->pixel(393, 5), 0xFFE8502Eu);
    EXPECT_EQ(qAlpha(h.image->pixel(3, 19)), 0);  // the bottom row
    EXPECT_EQ(hr.image->pixel(3, 5), 0xFFE8502Eu);
    ASSERT_EQ(v.image->size(), QSize(20, 300));
    EXPECT_EQ(v.image->pixel(10, 2), 0xFFEF422Au);   // the first colour at the top
    EXPECT_EQ(vr.image->pixel(10, 2), 0xFFE8502Eu);

    shared_picture area;
    make_touch_rgbw_area(area, true, false, {350, 100});
    const QRgb top = area.image->pixel(2, 2), low = area.image->pixel(2, 97);
    EXPECT_LT(qGreen(top), 80);
    EXPECT_GT(qGreen(low), 200);

    shared_picture same;
    rotate_picture(same, h, 0);
    EXPECT_EQ(same.image->size(), h.image->size());
    EXPECT_FALSE(same.key.present());
}

TEST(TouchPictures, ButtonPngIsTheCentredSquare)
{
    test_app();
    QImage wide(1600, 900, QImage::Format_ARGB32);
    wide.fill(0xFF000000);
    for (int y = 0; y < 900; ++y)
        for (int x = 350; x < 1250; ++x) wide.setPixel(x, y, 0xFF00FF00);
    const fs::path file = fs::temp_directory_path() / ("ui-button-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(save_picture_as_png(wide, {720, 720}, file));
    QImage back(QString::fromStdString(file.string()));
    fs::remove(file);
    EXPECT_EQ(back.size(), QSize(720, 720));
    EXPECT_EQ(back.pixel(2, 360), 0xFF00FF00u);
    EXPECT_EQ(back.pixel(717, 360), 0xFF00FF00u);
    EXPECT_FALSE(save_picture_as_png(QImage(), {720, 720}, file));
    EXPECT_FALSE(fs::exists(file));
}

// The picture is scaled with cubic convolution (Keys' kernel, a = -0.5): a
// step from grey 64 to grey 192 at x 180 of a 360 x 360 picture, doubled,
// rings on either side of the edge as a cubic kernel does and a linear one
// cannot. Target x 357 samples source x 178.25: weights -0.0703, 0.8672,
// 0.2266 on grey 64 and -0.0234 on 192 give 61.0; x 362 gives 195.0 by
// symmetry. Far from the edge the greys stay as they are.
TEST(TouchPictures, ThePictureIsScaledWithCubicConvolution)
{
    test_app();
    QImage step(360, 360, QImage::Format_RGB32);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 360; ++x) step.setPixel(x, y, x < 180 ? qRgb(64, 64, 64) : qRgb(192, 192, 192));
    const fs::path file = fs::temp_directory_path() / ("ui-cubic-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(save_picture_as_png(step, {720, 720}, file));
    QImage back(QString::fromStdString(file.string()));
    fs::remove(file);
    ASSERT_EQ(back.size(), QSize(720, 720));
    const struct {
        int x, grey;
    } cases[] = {{100, 64}, {357, 61}, {362, 195}, {600, 192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(qRed(back.pixel(c.x, 360)), c.grey, 1);
        EXPECT_EQ(qAlpha(back.pixel(c.x, 360)), 255);
    }
}
