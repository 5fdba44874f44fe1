/*
 * Drives a picture registry through hand-made services and compares ids, digest keys, pixels and
 * cache files with known answers. The fixture puts a fresh registry over a temporary folder and
 * makes it the global one for the length of a test. Its resource loader knows two ids and counts
 * its calls, which is how the tests tell a fresh load from a cached picture. Keys are checked
 * apart from images, because the registry can be asked for a key alone and gives a key even where
 * no image could be made.
 */
#include "configurator/ui/picture_registry.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include "configurator/ui/tests/test_png.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The colour conversions of the device tree, written out here from their rule
// (channels up to 254, halves away from zero) to feed the registry.
COLORREF test_hsv(double h, double s, double v)
{
    // Scales 0..1 to 0..254, so 0.5 gives 127 and 1 gives 254, never 255.
    auto r = [](double x) { return static_cast<COLORREF>(std::lround(x * 254)); };
    // Without saturation the hue plays no part, and all three channels get the same value.
    if (s <= 0) return r(v) | r(v) << 8 | r(v) << 16;
    // Without this, 360 would give sector 6 and land in the default case with f = 0, where q
    // equals v: magenta at full saturation instead of red.
    if (h >= 360) h = 0;
    // For h = 90 and s = v = 1 the sector is 1 and f is 0.5, so q is 0.5 and p is 0: red 127,
    // green 254, blue 0.
    const int sector = static_cast<int>(h / 60);
    const double f = h / 60 - sector, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double R, G, B;
    switch (sector) {
    case 0: R = v, G = t, B = p; break;
    case 1: R = q, G = v, B = p; break;
    case 2: R = p, G = v, B = t; break;
    case 3: R = p, G = q, B = v; break;
    case 4: R = t, G = p, B = v; break;
    default: R = v, G = p, B = q; break;
    }
    // A COLORREF holds red in the lowest byte and blue in the third, the reverse of a QRgb.
    return r(R) | r(G) << 8 | r(B) << 16;
}

struct registry_fixture : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("ui-registry-" + std::to_string(::getpid()));
    // Counts every call of the loader, also those for ids it has no data for.
    int loads = 0;
    std::unique_ptr<picture_registry> registry;

    void SetUp() override
    {
        test_app();
        picture_library_services s;
        s.cache_folder = folder;
        s.dpi_x = s.dpi_y = 96;
        s.hsv_to_rgb = test_hsv;
        // Captures the fixture, which owns the registry and so outlives this callback. Ids other
        // than 100 and 5 give no bytes, which stands for a missing resource.
        s.load_pictdata = [this](int id) -> std::vector<std::uint8_t> {
            ++loads;
            if (id == 100) return png_of(100, 61, 0xFF336699);
            if (id == 5) return png_of(5, 5, 0xFFFFFFFF);
            return {};
        };
        registry = std::make_unique<picture_registry>(s);
        g_picture_registry = registry.get();
    }
    void TearDown() override
    {
        // Cleared here because the registry itself is only destroyed later, with the fixture's
        // members.
        g_picture_registry = nullptr;
        fs::remove_all(folder);
    }
};

}  // namespace

TEST(Sha1Digest, ChainsByRehashingThenXor)
{
    EXPECT_EQ(sha1_digest("abc").to_hex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    sha1_digest empty;
    EXPECT_FALSE(empty.present());
    // Adding zero bytes must not turn an absent digest into a present one.
    empty.add_bytes("x", 0);
    EXPECT_FALSE(empty.present());
    sha1_digest ab("a");
    ab.add_cstring("b");
    sha1_digest ba("b");
    ba.add_cstring("a");
    // A bare xor would give the same result in both orders; rehashing the earlier digest first
    // makes the order count.
    EXPECT_NE(ab, ba);
    // SHA1(SHA1("a")) xor SHA1("b"), worked out with python3 hashlib.
    EXPECT_EQ(ab.to_hex(), "8fa85f23000f806afc668c7003c03a373b40c4d6");
}

TEST_F(registry_fixture, ResourcePicturesKeyedByIdAndLoadedEachTime)
{
    shared_picture p;
    registry->get_picture(p, 843);
    EXPECT_FALSE(p.has_image());
    // The key is built from the id, so it exists although resource 843 has no data.
    EXPECT_EQ(p.key, sha1_digest("cached bitmap id843"));
    registry->get_picture(p, 843);
    EXPECT_EQ(loads, 2);

    const auto& a = registry->get_cached_bitmap(843);
    const auto& b = registry->get_cached_bitmap(843);
    EXPECT_EQ(&a, &b);
    // Two plain requests made two loads, and the two cached ones add just one more. The empty
    // result is kept too, so a missing resource is not asked for again.
    EXPECT_EQ(loads, 3);

    // With true as the last argument only the key is filled in, and it equals the key of the full
    // request below.
    registry->get_picture(p, 100, true);
    EXPECT_FALSE(p.image);
    shared_picture full;
    registry->get_picture(full, 100);
    EXPECT_EQ(full.key, p.key);
    ASSERT_TRUE(full.has_image());
    EXPECT_EQ(full.width(), 100);
}

TEST_F(registry_fixture, IdRangesDispatchOnTheirEdges)
{
    std::vector<std::pair<char, int>> seen;
    registry->set_code_drawn_pictures([&](int n, int, int, bool) {
        seen.push_back({'c', n});
        return shared_picture{};
    });
    registry->set_drawing_pictures([&](std::uint32_t n, bool) {
        seen.push_back({'d', static_cast<int>(n)});
        return shared_picture{};
    });
    shared_picture p;
    // 0x8000 and 0xFFFF arrive as code-drawn 0 and 0x7FFF, and 0x10000 as drawing 0. The last two
    // ids reach neither callback nor the loader.
    for (int id : {0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x1FFFF, 0x20000}) registry->get_picture(p, id);
    const std::vector<std::pair<char, int>> want{{'c', 0}, {'c', 0x7FFF}, {'d', 0}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ(loads, 1);  // 0x7FFF is a resource id
}

TEST_F(registry_fixture, DisabledMarkedComposedAndScaledKeys)
{
    shared_picture plain, grey, grey2;
    registry->get_picture(plain, 100);
    registry->get_disabled_picture(grey, 100);
    registry->get_disabled_picture(grey2, 100, true);
    EXPECT_NE(grey.key, plain.key);
    EXPECT_EQ(grey.key, grey2.key);
    ASSERT_TRUE(grey.has_image());
    const QRgb c = grey.image->pixel(3, 3);  // 0x33,0x66,0x99 -> 0.3r+0.6g+0.1b
    // 15.3 + 61.2 + 15.3 = 91.8, so a grey of about 92 is expected.
    EXPECT_NEAR(qRed(c), std::lround(0.3 * 0x33 + 0.6 * 0x66 + 0.1 * 0x99), 1);
    EXPECT_NEAR(qAlpha(c), 128, 1);

    const element_placement ab[2] = {{0x8005, 1, 2}, {0x8006, 3, 4}};
    // The same two elements in the other order: keys must differ, since the order of drawing can
    // change the picture.
    const element_placement ba[2] = {ab[1], ab[0]};
    shared_picture x, y, k;
    registry->get_composed_bitmap(x, 100, ab, 2);
    registry->get_composed_bitmap(y, 100, ba, 2);
    registry->get_composed_bitmap(k, 100, ab, 2, true);
    EXPECT_NE(x.key, y.key);
    EXPECT_EQ(x.key, k.key);
    EXPECT_FALSE(k.image);
    // The blue circle marker shows over the picture.
    EXPECT_NE(x.image->pixel(31, 32), plain.image->pixel(31, 32));

    shared_picture s;
    registry->scale_picture(s, plain, 0.25f);
    // 100 * 0.25 = 25 and 61 * 0.25 = 15.25, which becomes 15. Below, 5 * 0.5 = 2.5 becomes 3, so
    // halves go up.
    EXPECT_EQ(s.width(), 25);
    EXPECT_EQ(s.height(), 15);
    EXPECT_EQ(s.key, plain.key);
    shared_picture five, s5;
    registry->get_picture(five, 5);
    registry->scale_picture(s5, five, 0.5f);
    EXPECT_EQ(s5.width(), 3);
    // s5 still holds the scaled picture from above, so this also shows that an empty source clears
    // the old key.
    registry->scale_picture(s5, shared_picture{}, 2);
    EXPECT_FALSE(s5.key.present());
}

TEST_F(registry_fixture, CheckBoxGlyphs)
{
    EXPECT_EQ(registry->get_check_box_glyph(0), nullptr);
    registry->make_check_box_glyphs();
    EXPECT_EQ(g_check_box_glyph_half_size, 24);  // 6.25 mm at 96 dpi = 23.6
    EXPECT_EQ(registry->get_check_box_glyph(6), nullptr);
    EXPECT_EQ(registry->get_check_box_glyph(2), registry->get_check_box_glyph(3));
    const QImage* on = registry->get_check_box_glyph(0);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->width(), 48);
    EXPECT_EQ(on->pixel(24, 24), 0xFF4495E7u);
    EXPECT_EQ(qAlpha(registry->get_check_box_glyph(1)->pixel(24, 24)), 0);
}

TEST_F(registry_fixture, HueScaleKnownAnswers)
{
    struct row { int percent; COLORREF colour; };
    for (auto [percent, colour] : {row{0, 0xFE}, row{100, 0xFE}, row{25, 0xE0E0}, row{12, 0x6BEF},
                                   row{-1, 0xFE}, row{101, 0xFE}, row{50, 0xFE00}})
        EXPECT_EQ(picture_registry::hue_colour_at(percent), colour) << percent;
    const QImage bar = picture_registry::make_hue_bar_bitmap();
    EXPECT_EQ(bar.size(), QSize(800, 40));
    EXPECT_NEAR(qRed(bar.pixel(0, 20)), 254, 1);
    // Percent 50 of the 800 pixel bar is column 400, where the colour is 0xFE00, green 254; column
    // 0 is red.
    EXPECT_LE(qGreen(bar.pixel(0, 20)), 2);
    EXPECT_NEAR(qGreen(bar.pixel(400, 20)), 254, 1);
    // These colours have red in the high byte, unlike a COLORREF, so the run goes from red to
    // blue.
    const std::uint32_t two[2] = {0xFF0000, 0x0000FF};
    const QImage square = picture_registry::make_gradient_bitmap(two, 2, 50, 50);
    EXPECT_GT(qBlue(square.pixel(49, 0)), 200);  // equal sides run horizontally
    EXPECT_TRUE(picture_registry::make_gradient_bitmap_from_vector({1}, 10, 10).isNull());
}

TEST_F(registry_fixture, ColourTemperatureBarKeysIncludeSizeAndRange)
{
    std::vector<std::uint16_t> asked;
    picture_library_services s;
    s.cache_folder = folder;
    s.mirek_to_rgb = [&](std::uint16_t m, COLORREF& c) {
        asked.push_back(m);
        c = 0x112233;
        return true;
    };
    picture_registry r(s);
    shared_picture a, b, c;
    r.make_colour_temperature_bar(a, 9, 5, 2700, 6500);
    EXPECT_FALSE(a.has_image());
    EXPECT_TRUE(a.key.present());
    r.make_colour_temperature_bar(b, 25, 5, 2700, 6500);
    // Integer division gives 370 and 217. 4600 is halfway between 2700 and 6500, and the bar of
    // width 9 asked for no colour at all.
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{1000000 / 2700, 1000000 / 4600}));
    ASSERT_TRUE(b.has_image());
    // As a COLORREF 0x112233 has red 0x33 and blue 0x11, so the bytes appear swapped in the QRgb.
    EXPECT_EQ(b.image->pixel(0, 2), 0xFF332211u);
    r.make_colour_temperature_bar(c, 500, 50, 2500, 7042);
    EXPECT_NE(b.key, c.key);
    EXPECT_NE(a.key, b.key);
}

TEST_F(registry_fixture, PickerOverlayIsCachedAndSquaresKeyedByHue)
{
    shared_picture o1, o2;
    registry->make_rgb_picker_overlay(o1, 64);
    registry->make_rgb_picker_overlay(o2, 32);
    EXPECT_EQ(o1.image, o2.image);
    // The first size asked for wins: the request for 32 gets the overlay of 64.
    EXPECT_EQ(o2.width(), 64);
    // Bottom-left: s = 0, v = 0 -> black, alpha 255.
    EXPECT_EQ(o1.image->pixel(0, 63), 0xFF000000u);
    shared_picture h0, h360;
    registry->make_hsv_square(h0, 0, 64);
    registry->make_hsv_square(h360, 360, 64);
    EXPECT_EQ(h0.key, h360.key);
    // test_hsv gives 254 for the full colour at hue 0 and, after its wrap, at 360, so both hues
    // share this key.
    sha1_digest want("hsv-254");
    want.add_value(std::int32_t{64});
    EXPECT_EQ(h0.key, want);
    // Top right is nearly the pure hue.
    const QRgb tr = h0.image->pixel(63, 0);
    EXPECT_GT(qRed(tr), 200);
    EXPECT_LT(qGreen(tr), 60);
}

TEST_F(registry_fixture, ColourRingRunsClockwiseFromThreeOClock)
{
    const QImage ring = picture_registry::make_colour_ring_bitmap({0xFF0000, 0x00FF00, 0x0000FF}, 50);
    EXPECT_EQ(ring.size(), QSize(100, 100));
    // Seen from the centre this pixel is 36 right and 7 down, about 11 degrees clockwise because y
    // grows downwards.
    EXPECT_GT(qRed(ring.pixel(86, 57)), 200);      // just past three o'clock: first colour
    EXPECT_GT(qGreen(ring.pixel(50, 15)), 100);    // twelve o'clock, 3/4 round: green to blue
    EXPECT_EQ(qAlpha(ring.pixel(50, 50)), 0);      // the middle stays empty
}

TEST_F(registry_fixture, FileCacheRefusesDamagedAndPlantedFiles)
{
    const auto& cache = registry->file_cache();
    QImage image = make_argb_bitmap(4, 3, 0xFF00FF00);
    ASSERT_TRUE(cache.save("gml1_abc", image));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    auto back = cache.load("gml1_abc");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixel(1, 1), 0xFF00FF00u);

    {  // a flipped byte: the sidecar no longer matches, the file goes away
        // Opened for reading and writing, so the rest of the file stays. The block closes the
        // stream, and so writes the byte out, before the load.
        std::fstream f(folder / "gml1_abc", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(40);
        f.put('\x55');
    }
    EXPECT_FALSE(cache.load("gml1_abc"));
    EXPECT_FALSE(fs::exists(folder / "gml1_abc"));

    // A symbolic link planted under a cache name is not followed.
    fs::create_symlink("/etc/hostname", folder / "gml2_x");
    std::ofstream(folder / "gml2_x.sha1") << "0";
    EXPECT_FALSE(cache.load("gml2_x"));
    // A name that leads out of the cache folder is refused.
    EXPECT_FALSE(cache.save("../escape", image));
}
