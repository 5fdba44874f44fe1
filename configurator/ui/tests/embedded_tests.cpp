/*
 * Exercises pictures stored as packed SVG, first by rendering one straight to a PNG file and then
 * by fetching one by id through the global registry. The fixture puts the library over a cache
 * folder of its own before each test, then uninstalls it and deletes the folder. Both tests judge
 * the result by size and by single pixels inside and outside the drawn shape.
 */
#include "configurator/ui/embedded_pictures.h"
#include "configurator/ui/picture_library.h"
#include "common/compression/container.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
struct embedded_fixture : ::testing::Test {
    // The process id keeps test programs running at the same time apart; tests of one process
    // share the path, so TearDown has to empty it.
    fs::path folder = fs::temp_directory_path() / ("ui-embedded-" + std::to_string(::getpid()));
    void SetUp() override
    {
        test_app();
        picture_library_services s;
        s.cache_folder = folder;
        install_picture_library(s);
    }
    void TearDown() override
    {
        uninstall_picture_library();
        fs::remove_all(folder);
    }
};

std::vector<std::uint8_t> stored(const std::string& svg)
{
    return compression::pack_length_prefixed(compression::codec::mcm,
                                              std::vector<std::uint8_t>(svg.begin(), svg.end()));
}
}  // namespace

TEST_F(embedded_fixture, SvgRenderedToPngAtItsNaturalSize)
{
    const auto svg = stored(R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20">)"
                            R"(<rect x="0" y="0" width="15" height="20" fill="#ff0000"/></svg>)");
    fs::create_directories(folder);
    const auto file = folder / "picture.png";
    ASSERT_TRUE(write_embedded_svg_as_png(svg, file));
    QImage back(QString::fromStdString(file.string()));
    EXPECT_EQ(back.size(), QSize(30, 20));
    // The rectangle covers x 0 to 14 of 30, so x = 5 is opaque red and x = 25 has nothing drawn on
    // it.
    EXPECT_EQ(back.pixel(5, 10), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(back.pixel(25, 10)), 0);

    // Damaged length prefixes and documents are refused.
    auto shorter = svg;
    shorter.pop_back();
    EXPECT_FALSE(write_embedded_svg_as_png(shorter, folder / "x.png"));
    EXPECT_FALSE(write_embedded_svg_as_png(stored("<svg"), folder / "y.png"));
    EXPECT_FALSE(write_embedded_svg_as_png(svg, "/proc/no-such-folder/z.png"));
    EXPECT_FALSE(fs::exists(folder / "x.png"));
}

TEST_F(embedded_fixture, OwnPicturesThroughTheRegistry)
{
    shared_picture key_only, full, missing;
    g_picture_registry->get_picture(key_only, first_embedded_id + 2, true);
    g_picture_registry->get_picture(full, first_embedded_id + 2);
    g_picture_registry->get_picture(missing, first_embedded_id + 999);
    EXPECT_FALSE(missing.key.present());
    EXPECT_EQ(key_only.key, full.key);
    ASSERT_TRUE(full.has_image());
    EXPECT_EQ(full.image->size(), QSize(40, 40));
    // The left arrow: dark inside the triangle, clear beside it.
    EXPECT_GT(qAlpha(full.image->pixel(20, 20)), 200);
    EXPECT_LT(qRed(full.image->pixel(20, 20)), 0x60);
    EXPECT_EQ(qAlpha(full.image->pixel(34, 20)), 0);
    EXPECT_TRUE(fs::exists(folder / full.key.to_hex()));
    // By now the cache file exists; a repeated request must give equal pixels, compared by value
    // and not by pointer.
    shared_picture again;
    g_picture_registry->get_picture(again, first_embedded_id + 2);
    EXPECT_EQ(*again.image, *full.image);
}
