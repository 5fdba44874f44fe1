// The device picture loader behind picture_services(): which picture a
// device's type and article data choose, the channel marks drawn at their
// positions (rendered offscreen), and the fallback picture.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>

#include "configurator/catalogue/tests/picture_test_support.h"
#include "configurator/catalogue/picture_holder.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_names.h"
#include "configurator/ui/picture_library.h"

namespace {

// Opaque ARGB values that the tests compare for equality, so pictures and marks have to reach the
// image without scaling or blending.
constexpr unsigned grey = 0xFF808080, white = 0xFFFFFFFF, blue = 0xFF0000FF, red = 0xFFFF0000;

// The picture source captures the fixture, so the library must be uninstalled before the fixture
// ends; TearDown does that after removing the loader from the model's service.
class PictureHolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        picture_library_services s;
        s.cache_folder = "/nonexistent-picture-holder-test";
        s.dpi_x = s.dpi_y = 96;
        // Each picture has a width of its own, so the width alone shows which one was loaded.
        // with_637 is read at the time of loading, which lets a test withdraw picture 637 after
        // SetUp.
        s.load_pictdata = [this](int id) -> std::vector<std::uint8_t> {
            if (id == 509) return png(64, 48, grey);
            if (id == 637 && with_637) return png(200, 100, white);
            if (id == 636) return png(80, 60, blue);
            if (id == static_cast<int>(channel_mark_element)) return png(10, 10, red);
            return {};
        };
        install_picture_library(s);
        install_device_picture_loader();
    }
    void TearDown() override
    {
        picture_services().load_device_picture = nullptr;
        uninstall_picture_library();
    }
    bool with_637 = true;
};

// A null suffix leaves the validity flag unset, as for a device whose article was not read. An
// empty string is different: it counts as read, but empty.
std::shared_ptr<CDALIDevice> device(int32_t type, const char* suffix)
{
    auto d = std::make_shared<CDALIDevice>();
    d->type = type;
    if (suffix) {
        d->article_suffix = suffix;
        d->set_valid(device_valid::article_suffix);
    }
    return d;
}

// Counts runs of pure red along one row: red, red, white, red gives 2. Marks that touch would
// count as one.
int red_marks_in_row(const QImage& image, int y)
{
    int marks = 0;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool is_red = image.pixel(x, y) == red;
        if (is_red && !inside) ++marks;
        inside = is_red;
    }
    return marks;
}

TEST_F(PictureHolder, TheTypeAndArticleChooseThePicture)
{
    struct picture_case {
        int32_t type;
        const char* suffix;  // nullptr: not read
        int picture, marks, width;  // picture 0: the catalogue's own
    };
    const picture_case cases[] = {
        {283, "-3-700", 637, 3, 200}, {281, "-2Ch-4", 637, 4, 200}, {284, "-1000S-2", 509, 0, 64},
        {282, nullptr, 509, 0, 64},   {283, "-HS", 509, 0, 64},     {337, "", 636, 0, 80},
        {341, nullptr, 636, 0, 80},   {300, "-3", 509, 0, 64},      {342, "", 0, 0, 64},
    };
    // Marks are checked twice, as the number the holder reports and as red runs in the middle row
    // of the rendered picture. The last case reports id 0 but is also 64 wide, the width of the
    // 509 source.
    for (const picture_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << (c.suffix ? c.suffix : "(unread)"));
        picture_holder holder;
        const auto d = device(c.type, c.suffix);
        ASSERT_TRUE(load_device_picture(holder, *d, 1, true)) << "through the model's picture service";
        EXPECT_EQ(holder.picture_id(), c.picture);
        EXPECT_EQ(holder.marks(), c.marks);
        EXPECT_EQ(holder.variant(), 1);
        ASSERT_TRUE(holder.has_image());
        EXPECT_EQ(holder.picture().width(), c.width);
        EXPECT_EQ(red_marks_in_row(*holder.picture().image, holder.picture().height() / 2), c.marks);
    }
}

TEST_F(PictureHolder, MarksSitAtTheirPositionsOnlyWhenAsked)
{
    const auto d = device(283, "-2");
    picture_holder marked, plain;
    ASSERT_TRUE(load_device_picture_into(marked, *d, 0, true));
    ASSERT_TRUE(load_device_picture_into(plain, *d, 0, false));
    EXPECT_EQ(plain.marks(), 0);
    EXPECT_EQ(red_marks_in_row(*plain.picture().image, 50), 0);
    for (int i = 0; i < 2; ++i) {
        // The position is the top left corner of a mark 10 pixels wide, so adding 5 samples its
        // centre.
        const mark_position at = channel_mark_position(i, 2, 200, 100, 10);
        EXPECT_EQ(marked.picture().image->pixel(at.x + 5, at.y + 5), red) << i;
        EXPECT_EQ(plain.picture().image->pixel(at.x + 5, at.y + 5), white) << i;
    }
    // The first of two marks is centred at a third of the width: 200 / 3 = 66, less half the mark,
    // gives 61.
    EXPECT_EQ(channel_mark_position(0, 2, 200, 100, 10).x, 200 / 3 - 5);
    EXPECT_NE(marked.picture().key, plain.picture().key) << "controls reload a marked picture";
    // The library's cached picture itself stays unmarked.
    picture_holder again;
    ASSERT_TRUE(load_device_picture_into(again, *d, 0, false));
    EXPECT_EQ(red_marks_in_row(*again.picture().image, 50), 0);
}

TEST_F(PictureHolder, AMissingPictureFallsBackTo509AndNothingLoadsWithoutTheLibrary)
{
    // The suffix "-3" would ask for three marks on 637, but they belong to that picture and are
    // dropped with it.
    with_637 = false;
    picture_holder holder;
    ASSERT_TRUE(load_device_picture_into(holder, *device(283, "-3"), 0, true));
    EXPECT_EQ(holder.picture_id(), 509);
    EXPECT_EQ(holder.marks(), 0);
    EXPECT_EQ(holder.picture().width(), 64);

    // The holder still has the fallback image here, so the failed load must also clear it.
    // TearDown uninstalls once more, which therefore has to be harmless without a library.
    uninstall_picture_library();
    EXPECT_FALSE(load_device_picture_into(holder, *device(337, ""), 0, false));
    EXPECT_FALSE(holder.has_image());
}

}  // namespace
