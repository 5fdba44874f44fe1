// The two tables of the pictures stored inside the program: which numbers
// they hold, how their slices tile the blocks, and what a number outside
// them gives.

#include "configurator/ui/builtin_drawings.h"
#include "configurator/ui/embedded_pictures.h"
#include "configurator/ui/picture_library.h"
#include "common/compression/container.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Keeps the table's own iteration order, so comparing the result with numbers() fails on a missing
// key, an extra key and a wrong order alike.
std::vector<std::int32_t> keys_of(const packed_slice_table& table)
{
    std::vector<std::int32_t> keys;
    for (const auto& [number, slice] : table) keys.push_back(number);
    return keys;
}

// Expands closed ranges, both ends included: {{2, 2}, {7, 59}} gives 2 and then 7 to 59, which is
// 1 + 53 = 54 numbers. A range whose first is above its last adds nothing.
std::vector<std::int32_t> numbers(std::initializer_list<std::pair<int, int>> ranges)
{
    std::vector<std::int32_t> out;
    for (auto [first, last] : ranges)
        for (int n = first; n <= last; ++n) out.push_back(n);
    return out;
}

// In number order, every slice starts where the one before ends, the first
// at 0 and the last at the end of the block.
void expect_tiling(const packed_slice_table& table, std::size_t block_size)
{
    std::int64_t next = 0;
    for (const auto& [number, slice] : table) {
        EXPECT_EQ(slice.offset, next) << "slice " << number;
        EXPECT_GT(slice.length, 0) << "slice " << number;
        // Widened before the addition, so the end of a slice is worked out in 64 bits.
        next = std::int64_t{slice.offset} + slice.length;
    }
    // Bytes left over after the last slice show up here. An empty table passes only with an empty
    // block.
    EXPECT_EQ(next, static_cast<std::int64_t>(block_size));
}

std::string unpacked_text(std::span<const std::uint8_t> slice, compression::codec codec)
{
    // The slice goes in whole, prefix included, since the unpacker reads the length itself.
    const auto bytes = compression::unpack_length_prefixed(codec, slice, 1u << 20);
    return {bytes.begin(), bytes.end()};
}

struct library_fixture : ::testing::Test {
    // The process id keeps test programs that run at the same time out of each other's cache
    // folder.
    fs::path folder = fs::temp_directory_path() / ("ui-picture-tables-" + std::to_string(::getpid()));
    void SetUp() override
    {
        test_app();
        picture_library_services s;
        s.cache_folder = folder;
        s.dpi_x = s.dpi_y = 96;
        install_picture_library(s);
    }
    void TearDown() override
    {
        // The library is uninstalled before its cache folder disappears. remove_all also accepts a
        // folder that was never created.
        uninstall_picture_library();
        fs::remove_all(folder);
    }
};

}  // namespace

TEST(PictureTables, NumbersAndTilingOfBothBlocks)
{
    EXPECT_EQ(keys_of(builtin_drawing_table()), numbers({{1, 56}}));
    EXPECT_EQ(builtin_drawing_total(), 56u);
    expect_tiling(builtin_drawing_table(), builtin_drawing_data().size());
    EXPECT_EQ(builtin_drawing_table().at(1).offset, 0);
    // Slice 1 starts at 0, so its length is the place where slice 2 must start.
    EXPECT_EQ(builtin_drawing_table().at(2).offset, builtin_drawing_table().at(1).length);

    EXPECT_EQ(keys_of(embedded_picture_table()), numbers({{2, 2}, {7, 59}}));
    EXPECT_EQ(embedded_picture_total(), 54u);
    expect_tiling(embedded_picture_table(), embedded_picture_data().size());
    EXPECT_EQ(embedded_picture_table().begin()->first, 2);
    EXPECT_EQ(embedded_picture_table().rbegin()->first, 59);

    // Every slice starts with its unpacked length: two bytes for a drawing,
    // and what follows unpacks to exactly that many bytes.
    for (const auto& [number, slice] : builtin_drawing_table()) {
        // The keys run from 1 to 56, so the cast to unsigned changes no value.
        const auto entry = builtin_drawing_entry(static_cast<std::uint32_t>(number));
        ASSERT_EQ(entry.size(), static_cast<std::size_t>(slice.length));
        std::size_t pos = 0;
        // The read moves pos past the prefix. LEB128 carries seven bits per byte, so a prefix of
        // two bytes stands for a length of 128 to 16383.
        const auto length = compression::leb128_read(entry, pos);
        EXPECT_EQ(pos, 2u) << "drawing " << number;
        EXPECT_EQ(unpacked_text(entry, compression::codec::brotli).size(), length);
    }
}

TEST(PictureTables, NumbersOutsideTheTablesGiveNothing)
{
    struct absent {
        bool drawing;
        // 64 bits wide, so that one field can hold both -1 and 0xFFFFFFFF until the casts below.
        std::int64_t number;
    };
    // 57 and 60 lie just past the last keys, and 3 to 6 fill the gap between pictures 2 and 7.
    const absent cases[] = {{true, 0}, {true, -1}, {true, 57}, {true, 0xFFFFFFFFll}, {false, 0}, {false, 1},
                            {false, 3}, {false, 4}, {false, 5}, {false, 6}, {false, 60}, {false, -7}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.drawing ? "drawing " : "picture ") + std::to_string(c.number));
        if (c.drawing) {
            // -1 and 0xFFFFFFFF both become 4294967295 here, so those two cases ask for the same
            // drawing.
            const auto n = static_cast<std::uint32_t>(c.number);
            EXPECT_TRUE(builtin_drawing_entry(n).empty());
            EXPECT_FALSE(load_builtin_drawing(n));
            EXPECT_FALSE(get_builtin_drawing_digest(n).present());
            shared_picture p;
            get_builtin_drawing_picture(p, n, false);
            EXPECT_FALSE(p.has_image());
            EXPECT_FALSE(p.key.present());
        } else {
            const int n = static_cast<int>(c.number);
            EXPECT_TRUE(embedded_picture_entry(n).empty());
            shared_picture p;
            load_embedded_picture(p, n, false);
            EXPECT_FALSE(p.has_image());
            EXPECT_FALSE(p.key.present());
        }
    }
}

TEST(PictureTables, LookupIsByExactKeyAndStaysInsideTheBlock)
{
    // Each triple is number, length, offset: {5, 2, 4} means two bytes from index 4, which in the
    // block below are 5 and 6. {8, 4, 5} would end at 9 although the block has six bytes.
    const packed_slice_triple list[] = {{3, 4, 0}, {5, 2, 4}, {3, 9, 9}, {8, 4, 5}, {9, 0, 0}, {10, 2, -1}};
    const auto table = make_packed_slice_table(list);
    // The second entry of number 3 is skipped.
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table.at(3), (packed_slice{4, 0}));
    const std::vector<std::uint8_t> block{1, 2, 3, 4, 5, 6};
    struct lookup {
        std::int32_t number;
        std::vector<std::uint8_t> slice;
    };
    const lookup cases[] = {
        {3, {1, 2, 3, 4}}, {5, {5, 6}},
        {4, {}},   // between two keys: no neighbour stands in
        {8, {}},   // runs past the end of the block
        {9, {}},   // empty slice
        {10, {}},  // before the block
        {11, {}},
    };
    for (const auto& c : cases) {
        const auto got = find_packed_slice(table, block, c.number);
        // Copied into a vector so that content and length are compared in one go.
        EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.end()), c.slice) << "number " << c.number;
    }
}

TEST(PictureTables, StoredAndTopLevelDrawingsAreRead)
{
    // A slice whose length prefix equals the bytes that follow is the
    // content itself, never handed to the codec.
    const std::string xml = R"(<drawing id="4" name="plain" w="20" h="10"/>)";
    std::vector<std::uint8_t> slice;
    // The text is 44 bytes long, below 128, so the prefix takes a single byte and the whole slice
    // 45.
    compression::leb128_write(slice, xml.size());
    slice.insert(slice.end(), xml.begin(), xml.end());
    const auto plain = read_packed_drawing(slice);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, L"plain");
    EXPECT_EQ(plain->width, 20);

    // Drawing 16 is stored without the "drawings" root and is still found.
    const auto text = unpacked_text(builtin_drawing_entry(16), compression::codec::brotli);
    // Looks at the raw text first: only while the root is absent does the load below show that a
    // top-level drawing is accepted.
    EXPECT_EQ(text.find("<drawings"), std::string::npos);
    const auto bus_status = load_builtin_drawing(16);
    ASSERT_TRUE(bus_status);
    EXPECT_EQ(bus_status->name, L"bus_status");
}

TEST_F(library_fixture, PlainDrawingsOfTheBusPages)
{
    struct plain {
        std::uint32_t number;
        const wchar_t* name;
        int width, height;
        // A point of the canvas and the colour drawn there (0: left clear).
        int x, y;
        QRgb colour;
    };
    // Drawings 11 and 12 come three times each to sample their three colours: 11 is green at y 60,
    // orange at 150 and red at 190, while 12 runs the other way, red at 30, orange at 70 and green
    // at 150.
    const plain cases[] = {
        {1, L"bus utilization control", 800, 100, 775, 70, 0xFFE2651C},
        {6, L"utilization mark", 64, 48, 32, 10, 0xF0000000},
        {7, L"label_panel", 500, 80, 400, 70, 0},
        {8, L"hor line", 250, 10, 125, 2, 0},
        {9, L"voltage arrow", 25, 100, 12, 80, 0xB0404040},
        {10, L"label_panel_bold", 500, 80, 400, 70, 0},
        {11, L"signal integrity scale", 50, 220, 25, 60, 0xFF43A047},
        {11, L"signal integrity scale", 50, 220, 25, 150, 0xFFFFA600},
        {11, L"signal integrity scale", 50, 220, 25, 190, 0xFFDB4437},
        {12, L"signal integrity scale low", 50, 220, 25, 30, 0xFFDB4437},
        {12, L"signal integrity scale low", 50, 220, 25, 70, 0xFFFFA600},
        {12, L"signal integrity scale low", 50, 220, 25, 150, 0xFF43A047},
        {13, L"signal integrity pin", 128, 32, 120, 15, 0xFF202020},
        {16, L"bus_status", 350, 120, 50, 60, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("drawing " + std::to_string(c.number));
        const auto drawing = load_builtin_drawing(c.number);
        ASSERT_TRUE(drawing);
        EXPECT_EQ(drawing->name, c.name);
        shared_picture p;
        // Registry ids are drawing numbers shifted by first_drawing_id. The name above came from
        // the direct load, so a wrong shift would show here as a wrong size or colour.
        g_picture_registry->get_picture(p, first_drawing_id + static_cast<int>(c.number));
        ASSERT_TRUE(p.has_image());
        EXPECT_EQ(p.image->size(), QSize(c.width, c.height));
        const QRgb got = p.image->convertToFormat(QImage::Format_ARGB32).pixel(c.x, c.y);
        if (c.colour == 0) {
            // A fully transparent pixel has no visible colour, so its other channels are left
            // unchecked.
            EXPECT_EQ(qAlpha(got), 0);
        } else {
            // Alpha may be off by 3 and each colour channel by 12: for 0xB0404040 a red of 52 to
            // 76 passes.
            EXPECT_NEAR(qAlpha(got), qAlpha(c.colour), 3);
            EXPECT_NEAR(qRed(got), qRed(c.colour), 12);
            EXPECT_NEAR(qGreen(got), qGreen(c.colour), 12);
            EXPECT_NEAR(qBlue(got), qBlue(c.colour), 12);
        }
    }
}

// Walks the tables instead of a fixed list, so a picture added to either one is covered without a
// change here.
TEST_F(library_fixture, EveryNumberOfBothSetsGivesAPicture)
{
    for (const auto& [number, slice] : builtin_drawing_table()) {
        shared_picture p;
        g_picture_registry->get_picture(p, first_drawing_id + number);
        ASSERT_TRUE(p.has_image()) << "drawing " << number;
        // The key handed out with the image must equal the digest that can be had from the number
        // alone.
        EXPECT_EQ(p.key, get_builtin_drawing_digest(static_cast<std::uint32_t>(number)));
    }
    // The logos' stand-ins keep the logos' sizes.
    shared_picture logo;
    g_picture_registry->get_picture(logo, first_drawing_id + 3);
    EXPECT_EQ(logo.image->size(), QSize(700, 190));
    for (const auto& [number, slice] : embedded_picture_table()) {
        shared_picture p;
        g_picture_registry->get_picture(p, first_embedded_id + number);
        ASSERT_TRUE(p.has_image()) << "picture " << number;
        // A cache file is named after the key in hex, so finding it shows that the picture was
        // stored under the key it was returned with.
        EXPECT_TRUE(fs::exists(folder / p.key.to_hex())) << "picture " << number;
    }
}
