/*
 * Checks the pictures that are drawn by code, and the tinted, copied and marked variants made from
 * a loaded one. The fixture installs a picture library with fake services before each test and
 * uninstalls it afterwards, and the tests use g_picture_registry only in between. Code-drawn
 * pictures are reached through the registry, with their number added to first_code_drawn_id, or by
 * draw_builtin_picture with an explicit size. The checks compare keys and probe single pixels.
 */
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/picture_library.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {
struct builtin_fixture : ::testing::Test {
    void SetUp() override
    {
        test_app();
        picture_library_services s;
        s.cache_folder = "/nonexistent-ui-test";
        s.dpi_x = s.dpi_y = 96;
        s.mirek_to_rgb = [](std::uint16_t m, COLORREF& c) {
            // A COLORREF keeps red in its low byte, so 0x0080FF is red 255, green 128, blue 0.
            c = m > 300 ? 0x0080FF : 0xFF8000;  // warm: orange, cool: blue
            return true;
        };
        s.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
            // Picture 50 is the only one with data, a plain grey PNG; other ids yield no bytes.
            if (id != 50) return {};
            QImage image(4, 4, QImage::Format_ARGB32);
            image.fill(0xFF7F7F7F);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return {bytes.begin(), bytes.end()};
        };
        install_picture_library(s);
    }
    void TearDown() override { uninstall_picture_library(); }

    shared_picture get(int number, bool key_only = false)
    {
        shared_picture p;
        g_picture_registry->get_picture(p, first_code_drawn_id + number, key_only);
        return p;
    }
};
}  // namespace

TEST_F(builtin_fixture, UnknownNumbersAreEmpty)
{
    for (int n : {0, 1, 46, 0x7FFF}) {
        const auto p = get(n);
        EXPECT_FALSE(p.key.present()) << n;
        EXPECT_FALSE(p.has_image()) << n;
    }
}

TEST_F(builtin_fixture, KeysAndNaturalSizes)
{
    const auto key = get(5, true);
    const auto full = get(5);
    EXPECT_EQ(key.key, full.key);
    EXPECT_EQ(full.key, sha1_digest("tw color band"));
    ASSERT_TRUE(full.has_image());
    EXPECT_EQ(full.image->size(), QSize(500, 50));
    // Both samples lie two pixels inside an end of the 500 wide band, at half its height.
    EXPECT_GT(qRed(full.image->pixel(2, 25)), 200);    // warm end
    EXPECT_GT(qBlue(full.image->pixel(497, 25)), 200);  // cool end

    // Another size: another key.
    shared_picture small;
    // The key must depend on the size, or a 40 pixel picture could be taken for the 80 pixel one.
    draw_builtin_picture(small, 15, false, QSize(40, 40));
    EXPECT_EQ(small.image->size(), QSize(40, 40));
    EXPECT_NE(small.key, get(15).key);
    EXPECT_EQ(get(15).image->size(), QSize(80, 80));
    EXPECT_EQ(get(16).image->pixel(40, 40), 0xDD606060u);
    EXPECT_EQ(qAlpha(get(15).image->pixel(40, 40)), 0);
}

TEST_F(builtin_fixture, WheelsTurnWithTheirRotation)
{
    shared_picture r0, r90;
    // For this wheel the width carries the rotation in degrees, and -1 leaves it unturned.
    draw_builtin_picture(r0, 28, false, QSize(-1, -1));
    draw_builtin_picture(r90, 28, false, QSize(90, -1));
    EXPECT_NE(r0.key, r90.key);
    // The darkest wedge starts at the top, turned by 90 degrees it starts at the left.
    EXPECT_LT(qRed(r0.image->pixel(131, 20)), 20);
    EXPECT_LT(qRed(r90.image->pixel(20, 123)), 20);
    EXPECT_GT(qRed(r0.image->pixel(20, 123)), 150);
    EXPECT_EQ(r0.image->pixel(0, 0), 0xFF6D6E70u);
    const auto colour = get(31);
    EXPECT_EQ(colour.image->size(), QSize(256, 256));
    // The middle is at x 128, so 131 samples just inside the wedge that starts at the top, not on
    // its edge.
    const QRgb top = colour.image->pixel(131, 20);
    EXPECT_GT(qRed(top), 200);  // the palette starts with red
}

TEST_F(builtin_fixture, TintedCopiedAndCachedMarkedPictures)
{
    shared_picture tinted, tinted_key;
    get_tinted_picture(*g_picture_registry, tinted, 50, 0x0000007F, false);
    get_tinted_picture(*g_picture_registry, tinted_key, 50, 0x0000007F, true);
    EXPECT_EQ(tinted.key, tinted_key.key);
    ASSERT_TRUE(tinted.has_image());
    EXPECT_EQ(tinted.image->pixel(1, 1), 0xFF7F0000u);  // only red remains
    shared_picture same;
    // A tint equal to the grey leaves it unchanged. Plain multiplication would darken it to 127 *
    // 127 / 255 = 63.
    get_tinted_picture(*g_picture_registry, same, 50, 0x007F7F7F, false);
    EXPECT_EQ(same.image->pixel(1, 1), 0xFF7F7F7Fu);

    shared_picture a, b;
    get_picture_copy(*g_picture_registry, a, 50);
    get_picture_copy(*g_picture_registry, b, 50);
    // This compares the image pointers: a copy has an image of its own but keeps the key.
    EXPECT_NE(a.image, b.image);
    EXPECT_EQ(a.key, b.key);

    const auto& m1 = get_cached_marked_bitmap(*g_picture_registry, 50, 0x8006, 0, 0);
    const auto& m2 = get_cached_marked_bitmap(*g_picture_registry, 50, 0x8006, 0, 0);
    // Equal addresses show that the second call returned the cached object.
    EXPECT_EQ(&m1, &m2);
}
