/*
 * Checks pictures drawn from constant record lists, together with the balloons, built-in pictures,
 * gear, housing, display and icons made in code. The fixture installs a picture library that
 * serves three plain coloured PNGs, so a probed pixel tells which picture was placed where. Record
 * lists carry no length and run up to an end mark, and a list is drawn in order, with pen, path
 * and clip records affecting what follows. Many picture makers can return the key alone, and the
 * tests hold that key equal to the one of the full picture.
 */
#include "configurator/ui/balloons.h"
#include "configurator/ui/builtin_pictures.h"
#include "configurator/ui/element_lists.h"
#include "configurator/ui/panel_pictures.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/static_drawing.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// Encodes a single-colour picture as PNG bytes, the form in which load_pictdata hands pictures to
// the library.
std::vector<std::uint8_t> png_of(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// Registry pictures 100 (white 20 x 10), 846 (red 40 x 40) and 862 (blue
// 30 x 20); the language is switchable.
struct element_fixture : ::testing::Test {
    // Static, because the library's callback captures nothing and still has to read it. SetUp sets
    // it back to 0, as the value would otherwise carry over from one test to the next.
    static inline int language = 0;
    void SetUp() override
    {
        test_app();
        language = 0;
        picture_library_services s;
        s.cache_folder = "/nonexistent-ui-test";
        s.dpi_x = s.dpi_y = 96;
        s.text_language = [] { return language; };
        s.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
            if (id == 100) return png_of({20, 10}, 0xFFFFFFFF);
            if (id == 846) return png_of({40, 40}, 0xFFFF0000);
            if (id == 862) return png_of({30, 20}, 0xFF0000FF);
            return {};
        };
        install_picture_library(s);
    }
    // The installed library is global, so it is taken down after each test and the next SetUp
    // starts afresh.
    void TearDown() override { uninstall_picture_library(); }

    // Starts fully transparent, so an alpha of 0 means that nothing was drawn there or that it was
    // cleared.
    static QImage canvas(int w = 100, int h = 100) { return make_argb_bitmap(w, h, 0); }
};

}  // namespace

TEST_F(element_fixture, ShapeRecordsKeepTheirPenAndMoveWithTheOffset)
{
    // A list that ends at once draws nothing.
    QImage blank = canvas();
    {
        QPainter g(&blank);
        // The address of a lone end mark is a valid empty list.
        draw_shape_records(g, &shape_list_end, {0, 0});
        draw_placement_records(g, &placement_list_end, {0, 0});
    }
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 7) ASSERT_EQ(qAlpha(blank.pixel(x, y)), 0);

    // The pen of the kind-0 record draws the rounded outline; a line of width
    // 0 is drawn with the pen before it.
    const picture_shape_record shapes[] = {
        make_shape_record(shape_pen, 0xFFFF0000, 4, 0, 0, 0, 0),
        make_shape_record(shape_rounded_rect, 0, 5, 10, 10, 60, 60),
        make_shape_record(shape_line, 0xFF00FF00, 0, 10, 90, 90, 90),
        make_shape_record(shape_filled_rect, 0xFF0000FF, 1, 30, 30, 10, 10),
        shape_list_end};
    QImage image = canvas();
    {
        // The inner block ends the painter before the pixels are read.
        QPainter g(&image);
        prepare_element_painter(g);
        draw_shape_records(g, shapes, {20, 0});
    }
    EXPECT_EQ(image.pixel(30, 40), 0xFFFF0000u);  // left edge of the outline, moved 20 right
    EXPECT_EQ(qAlpha(image.pixel(10, 40)), 0);
    EXPECT_EQ(image.pixel(60, 90), 0xFFFF0000u);  // the line in the red pen
    EXPECT_EQ(image.pixel(55, 35), 0xFF0000FFu);  // the filled square at 50..60
}

TEST_F(element_fixture, PathsJoinTheirLinesAndFillOrPunch)
{
    // Two records make a triangle: the second line is joined to the first.
    const picture_shape_record shapes[] = {
        make_shape_record(shape_filled_rect, 0xFF00FF00, 1, 0, 0, 100, 100),
        make_shape_record(shape_path_start, 0xFF000000, 0, 10, 10, 90, 10),
        make_shape_record(shape_path_close_fill, 0xFF000000, 0, 90, 90, 90, 90),
        make_shape_record(shape_clear_ellipse, 0, 0, 5, 60, 20, 20),
        shape_list_end};
    QImage image = canvas();
    {
        QPainter g(&image);
        prepare_element_painter(g);
        draw_shape_records(g, shapes, {0, 0});
    }
    EXPECT_EQ(image.pixel(80, 30), 0xFF000000u);  // inside the triangle (10,10) (90,10) (90,90)
    EXPECT_EQ(qAlpha(image.pixel(15, 70)), 0);  // punched hole
    EXPECT_EQ(image.pixel(20, 50), 0xFF00FF00u);  // outside both
}

TEST_F(element_fixture, PlacementsTintScaleTurnAndClip)
{
    struct tint_case {
        std::uint32_t effect;
        QRgb expected;
    };
    // The low byte of the effect is red, the reverse of the order in QRgb: 0x0000007F leaves only
    // the red of a white picture. 0x7F in all three channels changes nothing, just like 0, and all
    // bits set gives black, not white.
    for (const tint_case& c : {tint_case{0, 0xFFFFFFFF}, tint_case{0x007F7F7F, 0xFFFFFFFF},
                               tint_case{0x0000007F, 0xFFFF0000}, tint_case{0xFFFFFFFF, 0xFF000000}}) {
        const picture_placement_record list[] = {make_placement_record(100, 10, 10, 1, 0, c.effect), placement_list_end};
        QImage image = canvas();
        {
            QPainter g(&image);
            draw_placement_records(g, list, {0, 0});
        }
        EXPECT_EQ(image.pixel(15, 15), c.expected) << std::hex << c.effect;
    }
    // Half size, turned a quarter clockwise about its top-left corner: the
    // 20 x 10 picture covers x 45..50, y 50..60.
    const picture_placement_record turned[] = {make_placement_record(100, 50, 50, 0.5f, 90), placement_list_end};
    QImage image = canvas();
    {
        QPainter g(&image);
        draw_placement_records(g, turned, {0, 0});
    }
    EXPECT_EQ(image.pixel(47, 57), 0xFFFFFFFFu);
    // Half size without the turn would cover x 50..60 and y 50..55, so this point would be white
    // if the rotation were lost.
    EXPECT_EQ(qAlpha(image.pixel(55, 52)), 0);
    // The clip stays where the record puts it; the offset moves the picture.
    const picture_placement_record clipped[] = {make_placement_record(placement_clip, 0, 0, 25, 100),
                                                make_placement_record(100, 10, 10), placement_list_end};
    QImage clip_image = canvas();
    {
        QPainter g(&clip_image);
        draw_placement_records(g, clipped, {10, 0});
    }
    EXPECT_EQ(clip_image.pixel(22, 15), 0xFFFFFFFFu);
    EXPECT_EQ(qAlpha(clip_image.pixel(27, 15)), 0);
}

TEST_F(element_fixture, GlyphTextIsDrawnAndSpacingTightensIt)
{
    // Returns the rightmost column with a clearly opaque pixel, or -1 when nothing was drawn, so
    // the later check for more than 50 also catches missing text.
    auto ink_right = [](float spacing) {
        QImage image = make_argb_bitmap(300, 60, 0);
        {
            QPainter g(&image);
            prepare_element_painter(g);
            const picture_text_record list[] = {make_text_record(L"HHHHHH", 0, 30, 0, 5, 5, 1, spacing, 0, 0xFF000000),
                                                text_list_end};
            draw_text_records(g, list, 0, {0, 0});
        }
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128) right = std::max(right, x);
        return right;
    };
    const int loose = ink_right(0), tight = ink_right(-0.3f);
    ASSERT_GT(loose, 50);
    EXPECT_LT(tight, loose - 20);
}

TEST_F(element_fixture, StaticDrawingFingerprints)
{
    // The two lists differ in one letter only. The arrays of lists below end with a null pointer,
    // as each single list ends with its mark.
    static constexpr picture_text_record a[] = {make_text_record(L"A", 0, 10, 0, 1, 1, 1, 0, 0, 0xFF000000), text_list_end};
    static constexpr picture_text_record b[] = {make_text_record(L"B", 0, 10, 0, 1, 1, 1, 0, 0, 0xFF000000), text_list_end};
    static constexpr const picture_text_record* ab[] = {a, b, nullptr};
    static constexpr const picture_text_record* ba[] = {b, a, nullptr};
    const auto fp = [](const static_drawing& d) { return get_static_drawing_fingerprint(d); };
    EXPECT_NE(fp(static_drawing(nullptr, nullptr, nullptr, nullptr, 0)),
              fp(static_drawing(nullptr, nullptr, nullptr, nullptr, 270)));
    // The angle is stored as half its degrees in one byte: 270 / 2 and 271 / 2 both give 135, so
    // odd angles share the fingerprint of the even one below.
    EXPECT_EQ(fp(static_drawing(nullptr, nullptr, nullptr, nullptr, 270)),
              fp(static_drawing(nullptr, nullptr, nullptr, nullptr, 271)));
    EXPECT_NE(fp(static_drawing(ab, nullptr, nullptr, nullptr, 0)), fp(static_drawing(ba, nullptr, nullptr, nullptr, 0)));
    // Only the angle byte goes into an empty drawing's fingerprint.
    const std::uint8_t half = 135;
    EXPECT_EQ(fp(static_drawing(nullptr, nullptr, nullptr, nullptr, 270)), sha1_digest(&half, 1));
    // Extra texts are copied up to their end mark.
    EXPECT_TRUE(static_drawing(nullptr, nullptr, nullptr, &text_list_end, 0).extra_texts.empty());
    const static_drawing with_extra(nullptr, nullptr, nullptr, a, 0);
    EXPECT_EQ(with_extra.extra_texts.size(), 1u);
    EXPECT_NE(fp(with_extra), fp(static_drawing(nullptr, nullptr, nullptr, nullptr, 0)));

    shared_picture none;
    // A drawing with texts alone gives neither image nor key, even though its fingerprint can be
    // computed.
    render_static_drawing(none, static_drawing(ab, nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(none.has_image());
    EXPECT_FALSE(none.key.present());

    // Stops the test here if the list is empty, because front() on an empty list is undefined.
    ASSERT_FALSE(nameplate_definitions().empty());
    shared_picture plate;
    render_static_drawing(plate, nameplate_definitions().front());
    ASSERT_TRUE(plate.has_image());
    EXPECT_EQ(plate.image->size(), QSize(400, 160));
    EXPECT_EQ(plate.key, fp(nameplate_definitions().front()));
    EXPECT_EQ(instance_mode_names().size(), 6u);
    EXPECT_EQ(instance_mode_names()[5].name, L"Colour/Balance/Dimm");
    EXPECT_EQ(application_mode_names().front().mode, 160);
}

TEST_F(element_fixture, PreparedBalloonsInBothLanguages)
{
    QSize size;
    EXPECT_EQ(get_tooltip_content_size(size, 1), QSize(850, 370));
    shared_picture german, english, scenes_de, scenes_en, none;
    // The picture is 20 larger each way than its content: 850 x 370 becomes 870 x 390 in German,
    // and 850 x 250 becomes 870 x 270 in English.
    get_tooltip_picture(german, 1, 1, 0.5);
    ASSERT_TRUE(german.has_image());
    EXPECT_EQ(german.image->size(), QSize(870, 390));
    EXPECT_EQ(german.image->pixel(800, 350), 0xFFFFFFF0u);  // the ivory body
    EXPECT_GT(qAlpha(german.image->pixel(425, 380)), 200);  // the tab, centred on the bottom edge
    get_tooltip_picture(scenes_de, 2, 2, 0.5);
    ASSERT_TRUE(scenes_de.has_image());
    EXPECT_EQ(scenes_de.image->size(), QSize(860, 720));  // 20 wider for the tab on the left
    EXPECT_LT(qRed(scenes_de.image->pixel(20 + 406, 120)), 0x80);  // the first connector, shifted right
    // The connector's place without the shift must be light, which shows that the content really
    // moved by the 20 of the tab.
    EXPECT_GT(qRed(scenes_de.image->pixel(406, 120)), 0xC0);
    // The library asks for the language through its callback, so the change takes effect in the
    // middle of the test without a new installation.
    language = 1;
    EXPECT_EQ(get_tooltip_content_size(size, 1), QSize(850, 250));
    get_tooltip_picture(english, 1, 1, 0.5);
    EXPECT_EQ(english.image->size(), QSize(870, 270));
    get_tooltip_picture(scenes_en, 2, 2, 0.5);
    EXPECT_NE(scenes_en.key, scenes_de.key);  // same size, other words
    // The ids on either side of 1 and 2 have no balloon: the size is 0 x 0 and the picture stays
    // without image and key.
    for (int id : {0, 3}) {
        EXPECT_EQ(get_tooltip_content_size(size, id), QSize(0, 0));
        get_tooltip_picture(none, id, 1, 0.5);
        EXPECT_FALSE(none.has_image());
        EXPECT_FALSE(none.key.present());
    }
}

TEST_F(element_fixture, BuiltInPicturesOfListsAndDrawings)
{
    // A size of -1 x -1 asks for the natural size.
    auto get = [](int n, bool key_only = false, QSize size = {-1, -1}) {
        shared_picture p;
        return draw_builtin_picture(p, n, key_only, size);
    };
    for (int n = 2; n <= 45; ++n) EXPECT_TRUE(builtin_picture_known(n)) << n;
    struct natural {
        int number;
        QSize size;
    };
    for (const natural& c : {natural{2, {1297, 480}}, natural{3, {750, 480}}, natural{6, {430, 252}},
                             natural{7, {430, 252}}, natural{18, {740, 724}}, natural{22, {64, 64}},
                             natural{24, {128, 128}}, natural{27, {30, 20}}, natural{29, {256, 256}},
                             natural{32, {500, 100}}, natural{43, {256, 256}}, natural{45, {1814, 550}}}) {
        const auto full = get(c.number);
        ASSERT_TRUE(full.has_image()) << c.number;
        EXPECT_EQ(full.image->size(), c.size) << c.number;
        // The key has to come out the same without painting, so that a caller can compare keys
        // before it draws.
        EXPECT_EQ(get(c.number, true).key, full.key) << c.number;
        EXPECT_FALSE(get(c.number, true).has_image()) << c.number;
    }
    const auto corridor = get(2);
    EXPECT_EQ(corridor.image->pixel(400, 300), 0xFF9D9E9Eu);  // the level area
    EXPECT_EQ(qAlpha(corridor.image->pixel(800, 150)), 0);     // above the second hold
    // This is about a quarter of the natural 1297 x 480, so this picture follows the requested
    // size, unlike the frame further down.
    EXPECT_EQ(get(2, false, {324, 120}).image->size(), QSize(324, 120));
    // The key is made from a fixed text and not from the pixels, so a changed drawing keeps its
    // old key unless the text is changed too.
    EXPECT_EQ(get(6).key, sha1_digest("dali lcd warmer diagram"));
    EXPECT_NE(get(6).image->pixel(150, 173), get(6).image->pixel(150, 140));  // the lower branch
    EXPECT_EQ(get(22).image->pixel(20, 20), 0xFFFF0000u);  // picture 846 placed at (11, 11)
    // This is the fixture's picture 862, blue and 30 x 20, which is also the natural size expected
    // for number 27 above.
    EXPECT_EQ(get(27).image->pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(get(27).key, sha1_digest("xy_scene"));
    // The frame is never rescaled and is clear outside its rounded rectangle.
    const auto frame = get(18, false, {100, 100});
    EXPECT_EQ(frame.image->size(), QSize(740, 724));
    EXPECT_EQ(qAlpha(frame.image->pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(frame.image->pixel(370, 360)), 0x3F);
    // The scene wheel turns its names with the rotation.
    EXPECT_NE(get(29, true, {45, -1}).key, get(29, true, {-1, -1}).key);
    // For this picture the first member of the size carries the rotation. Equal rotations must
    // give equal keys, or the difference checked above would prove nothing.
    EXPECT_EQ(get(29, true, {45, -1}).key, get(29, true, {45, -1}).key);
    // Picture 41 is embedded picture 59 at a quarter of its size.
    const auto quarter = get(41);
    ASSERT_TRUE(quarter.has_image());
    shared_picture source;
    g_picture_registry->get_picture(source, first_embedded_id + 59);
    ASSERT_TRUE(source.has_image());
    EXPECT_EQ(quarter.image->width(), source.image->width() / 4);
}

TEST_F(element_fixture, GearHousingAndRoundedRectangle)
{
    xml_drawing gear(0);
    make_gear_drawing(gear, 256, 256);
    EXPECT_EQ(gear.width, 256);
    // The cast gives null for an element of another kind, hence the check before it is used.
    const auto* outline = dynamic_cast<const picture_element_path*>(gear.elements.at(0).get());
    ASSERT_NE(outline, nullptr);
    const auto* poly = dynamic_cast<const path_prim_polyline*>(outline->primitives.at(0).get());
    ASSERT_NE(poly, nullptr);
    // The outline closes by repeating its first point, so 73 points are 72 different ones and the
    // last is compared with the first below.
    ASSERT_EQ(poly->points.size(), 73u);
    EXPECT_NEAR(poly->points.front().x, 135.68, 0.01);
    EXPECT_NEAR(poly->points.front().y, 14.02, 0.01);
    EXPECT_NEAR(poly->points.back().x, poly->points.front().x, 0.01);
    EXPECT_NEAR(poly->points.back().y, poly->points.front().y, 0.01);
    // The limits start reversed, so that the first point replaces all four.
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (const auto& p : poly->points) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    // The outline's box is centred near (124.5, 121.7) and not at (128, 128): the gear sits a
    // little up and to the left in its 256 x 256 picture.
    EXPECT_NEAR(min_x, 16.5, 0.3);
    EXPECT_NEAR(max_x, 232.4, 0.3);
    EXPECT_NEAR(min_y, 14.0, 0.3);
    EXPECT_NEAR(max_y, 229.3, 0.3);
    xml_drawing narrow(0);
    // A size that is not square is taken as given.
    make_gear_drawing(narrow, 100, 300);
    EXPECT_EQ(narrow.width, 100);

    shared_picture key, full;
    make_housing_picture(key, true);
    make_housing_picture(full, false);
    EXPECT_FALSE(key.has_image());
    EXPECT_EQ(key.key, full.key);
    ASSERT_TRUE(full.has_image());
    EXPECT_GT(qAlpha(full.image->pixel(800, 240)), 0x40);  // front panel over the shadow

    QImage image = canvas(60, 60);
    {
        QPainter g(&image);
        const QBrush fill(QColor(0, 255, 0));
        draw_rounded_rectangle(g, &fill, 10, 10, 40, 40, 0xFF000000, 10);
    }
    EXPECT_EQ(image.pixel(30, 30), 0xFF00FF00u);
    EXPECT_EQ(qAlpha(image.pixel(11, 11)), 0);  // cut corner
}

TEST_F(element_fixture, DisplayPictureAndRotaryIcons)
{
    // The second argument is the housing's ratio of width to height: 175 / 2 = 87.5, rounded to
    // 88.
    const display_geometry g = display_picture_geometry({200, 150}, 2);
    EXPECT_EQ(g.housing_width, 175);
    EXPECT_EQ(g.housing_height, 88);
    EXPECT_EQ(g.shadow_distance, 4);
    EXPECT_EQ(static_cast<int>(std::lround(g.screen_inset)), 11);
    shared_picture a, b, c;
    make_display_picture(a, {200, 150}, 1.8f, 0xFFFF2020, false);
    // Differs from the first call in the alpha of the colour and in asking for the key alone, and
    // neither may change the key.
    make_display_picture(b, {200, 150}, 1.8f, 0x10FF2020, true);
    EXPECT_EQ(a.key, b.key);
    // The colour stands in the text with blue first, so 0xFF2020 is written as 2020ff. The
    // requested width and height follow as two 32-bit integers, so changing their type or order
    // would change each key.
    sha1_digest expected("dali-2 display 1.8 f0x2020ff empty");
    const std::int32_t wh[2] = {200, 150};
    expected.add_bytes(wh, sizeof wh);
    EXPECT_EQ(a.key, expected);
    ASSERT_TRUE(a.has_image());
    EXPECT_EQ(a.image->pixel(10 + 80, 10 + 40), 0xFF6F6F6Fu);  // the screen
    EXPECT_EQ(a.image->pixel(10 + 5, 10 + 40), 0xFFFF2020u);   // the housing rim
    make_display_picture(c, {200, 150}, 1.8f, 0xFF20FF20, false);
    EXPECT_NE(a.key, c.key);

    shared_picture bare1, bare2, zero1, zero2, one;
    make_rotary_touch_icon(bare1, 6);
    // 6 and -1 give the same bare icon, while 0 is a real value with a picture of its own.
    make_rotary_touch_icon(bare2, -1);
    make_rotary_touch_icon(zero1, 0);
    make_rotary_touch_icon(zero2, 0);
    make_rotary_touch_icon(one, 1);
    EXPECT_EQ(bare1.key, bare2.key);
    EXPECT_EQ(zero1.key, zero2.key);
    EXPECT_NE(zero1.key, one.key);
    EXPECT_NE(zero1.key, bare1.key);
    ASSERT_TRUE(zero1.has_image());
    EXPECT_EQ(zero1.image->size(), QSize(100, 100));
    // The centre is dark when a value is shown and white on the bare icon, so this point tells the
    // two apart.
    EXPECT_LT(qRed(zero1.image->pixel(50, 50)), 0x40);  // the bar
    EXPECT_EQ(bare1.image->pixel(50, 50), 0xFFFFFFFFu);
}
