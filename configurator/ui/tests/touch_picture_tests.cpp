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
