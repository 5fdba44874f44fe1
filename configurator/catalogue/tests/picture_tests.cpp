// Device pictures rendered offscreen: the nameplate's size, the part marker
// at the row's position, the texts of the drawings' placeholders.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>

#include "configurator/catalogue/catalogue_data.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/model/dali_device.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"

namespace {

using namespace catalogue_article;

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "configurator_catalogue_picture_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* a = new QGuiApplication(argc, argv);
    return *a;
}

std::vector<std::uint8_t> png(int w, int h, unsigned argb)
{
    QImage image = make_argb_bitmap(w, h, argb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

class Pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        picture_library_services s;
        s.cache_folder = "/nonexistent-catalogue-test";
        s.dpi_x = s.dpi_y = 96;
        // Marker element 691 and the fallback picture 509.
        s.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
            if (id == 691) return png(20, 20, 0xFFFF0000);
            if (id == 509) return png(64, 48, 0xFF808080);
            return {};
        };
        install_picture_library(s);
    }
    void TearDown() override { uninstall_picture_library(); }
};

CDALIDevice& device(int cls, int type, int32_t article, const char* suffix, int part)
{
    static std::vector<std::shared_ptr<CDALIDevice>> kept;
    kept.push_back(std::make_shared<CDALIDevice>(type, 1, cls));
    CDALIDevice& d = *kept.back();
    d.article_number = article;
    d.article_suffix = suffix;
    d.set_valid(device_valid::article_number | device_valid::article_suffix);
    d.features = static_cast<uint8_t>(part);
    return d;
}

TEST_F(Pictures, NameplateWithTheMarkerOfThePart)
{
    shared_picture p;
    get_catalogue_device_picture(p, device(5, 11, korrel_0_10v, "-2-HS", 2), true);
    ASSERT_TRUE(p.has_image());
    EXPECT_EQ(p.width(), 480);
    EXPECT_EQ(p.height(), 1600);
    EXPECT_EQ(p.image->pixel(221 + 10, 1503 + 10), 0xFFFF0000u) << "element 691 at the second position";
    EXPECT_NE(p.image->pixel(80 + 10, 1422 + 10), 0xFFFF0000u) << "no marker at the first part's position";

    shared_picture none;
    get_catalogue_device_picture(none, device(5, 11, korrel_0_10v, "-2-HS", 5), true);
    EXPECT_NE(none.image->pixel(221 + 10, 1503 + 10), 0xFFFF0000u) << "a part beyond the positions has no marker";
    EXPECT_FALSE(none.key == p.key);

    shared_picture key;
    get_catalogue_device_picture(key, device(5, 11, korrel_0_10v, "-2-HS", 2), true, true);
    EXPECT_FALSE(key.has_image());
    EXPECT_TRUE(key.key == p.key) << "the key-only form names the same picture";
}

TEST_F(Pictures, LaterHardwareRowsReplaceTheGearPicture)
{
    CDALIDevice& old_hw = device(0, 360, 1, "", 1);
    old_hw.pcb = 3;
    old_hw.assembly = 'a';
    old_hw.set_valid(device_valid::pcb | device_valid::assembly);
    shared_picture a;
    get_catalogue_device_picture(a, old_hw, true);
    ASSERT_TRUE(a.has_image());
    // Marker kind 6 (a square of 40) at the first row's position of part 1.
    EXPECT_GT(qAlpha(a.image->pixel(60 + 20, 150 + 20)), 0);

    CDALIDevice& new_hw = device(0, 360, 1, "", 1);
    new_hw.pcb = 3;
    new_hw.assembly = 'b';
    new_hw.set_valid(device_valid::pcb | device_valid::assembly);
    shared_picture b;
    get_catalogue_device_picture(b, new_hw, true);
    // Marker kind 7 (the arrow) at the later row's position.
    EXPECT_GT(qAlpha(b.image->pixel(60 + 20, 100 + 40)), 0);
}

TEST_F(Pictures, NoRowGivesTheFallbackPicture)
{
    shared_picture p;
    get_catalogue_device_picture(p, device(257, 300, 1, "", 0), true);
    ASSERT_TRUE(p.has_image());
    EXPECT_EQ(p.width(), 64);
}

TEST_F(Pictures, ShapeMarkers)
{
    QImage image = make_argb_bitmap(300, 300);
    draw_part_marker(image, 0x8009, 100, 100);
    const QRgb centre = image.pixel(160, 160);  // the circle of 120 in the light blue
    EXPECT_NEAR(qAlpha(centre), 0xA0, 2);
    EXPECT_NEAR(qBlue(centre), 0xF0, 3);
    EXPECT_NEAR(qGreen(centre), 0xB0, 3);
    EXPECT_LE(qRed(centre), 2);
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
    draw_part_marker(image, 0xC005, 10, 10);
    EXPECT_GT(qRed(image.pixel(40, 40)), 0xC0);
}

TEST(PictureTexts, RatingsOfTheArticle)
{
    CDALIDevice& d = device(0, 390, 1, "-500", 0);
    const auto texts = get_device_picture_texts(d);
    EXPECT_EQ(texts, (std::map<std::wstring, std::wstring>{
                         {L"{current}", L"500"}, {L"{vo_low}", L"12"}, {L"{vo_hi}", L"36"}, {L"{power}", L"20"}}));
    EXPECT_TRUE(get_device_picture_texts(device(5, 390, 1, "-500", 0)).empty());
    EXPECT_TRUE(get_device_picture_texts(device(0, 390, 1, "-HS", 0)).empty());
    EXPECT_EQ(get_device_picture_texts(device(0, 359, 1, "-350", 0)).at(L"{current}"), L"350");
}

}  // namespace
