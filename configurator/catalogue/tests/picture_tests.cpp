// Device pictures rendered offscreen: the nameplate's size, the part marker
// at the row's position, the texts of the drawings' placeholders.

#include <gtest/gtest.h>

#include <cmath>

#include <QBuffer>
#include <QGuiApplication>

#include "configurator/catalogue/dali2_products.h"
#include "configurator/catalogue/names.h"
#include "configurator/catalogue/picture_sets.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/catalogue/tests/picture_test_support.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/ui/builtin_drawings.h"
#include "configurator/ui/picture_library.h"
#include "configurator/ui/picture_registry.h"

namespace {

using namespace catalogue_article;

// The library knows two pictures: 691, a solid red square of 20 used as a marker, and 509 with 64
// x 48 pixels. Any other id yields no bytes, so a width of 64 in these tests is the sign of the
// fallback picture.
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

// The static vector keeps every device until the process ends, so the returned reference stays
// valid while more devices are added; growing the vector moves the pointers and not the devices.
// The class comes before the type here, the other way round than in the CDALIDevice constructor.
// The article number and suffix are marked valid whatever their value.
CDALIDevice& device(int cls, int type, int32_t article, const char* suffix, int part)
{
    static std::vector<std::shared_ptr<CDALIDevice>> kept;
    kept.push_back(std::make_shared<CDALIDevice>(type, 1, cls));
    CDALIDevice& d = *kept.back();
    d.article_number = article;
    d.article_suffix = suffix;
    d.set_valid(device_valid::article_number | device_valid::article_suffix);
    // The pictures take the part to be marked from features.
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
    // The marker's top left corner is at (221, 1503); adding 10 samples the centre of the 20 pixel
    // square.
    EXPECT_EQ(p.image->pixel(221 + 10, 1503 + 10), 0xFFFF0000u) << "element 691 at the second position";
    EXPECT_NE(p.image->pixel(80 + 10, 1422 + 10), 0xFFFF0000u) << "no marker at the first part's position";

    // Part 5 has no position in this row. The nameplate is still drawn, without a marker, and its
    // key differs from the marked one, so the two are not confused by anything that compares keys.
    shared_picture none;
    get_catalogue_device_picture(none, device(5, 11, korrel_0_10v, "-2-HS", 5), true);
    EXPECT_NE(none.image->pixel(221 + 10, 1503 + 10), 0xFFFF0000u) << "a part beyond the positions has no marker";
    EXPECT_FALSE(none.key == p.key);

    // The last argument asks for the key alone. The key must equal the rendered picture's, because
    // it is compared with that to decide whether two pictures are the same.
    shared_picture key;
    get_catalogue_device_picture(key, device(5, 11, korrel_0_10v, "-2-HS", 2), true, true);
    EXPECT_FALSE(key.has_image());
    EXPECT_TRUE(key.key == p.key) << "the key-only form names the same picture";
}

// Both devices have pcb 3 and differ only in the assembly letter. 'a' still belongs to the first
// row and 'b' to the later one, which has its own marker kind and position.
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

    // A second device is made instead of changing the first, so nothing of the earlier choice can
    // carry over.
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
    // 64 is the width of picture 509 from SetUp.
    EXPECT_EQ(p.width(), 64);
}

// Draws straight into a clear image, without a device or a picture row, to check the marker shapes
// on their own.
TEST_F(Pictures, ShapeMarkers)
{
    QImage image = make_argb_bitmap(300, 300);
    // The circle of 120 starts at (100, 100), so its centre is at (160, 160), where the colour is
    // sampled.
    draw_part_marker(image, 0x8009, 100, 100);
    const QRgb centre = image.pixel(160, 160);  // the circle of 120 in the light blue
    // The colour is translucent, so the components are compared with a small tolerance for
    // rounding.
    EXPECT_NEAR(qAlpha(centre), 0xA0, 2);
    EXPECT_NEAR(qBlue(centre), 0xF0, 3);
    EXPECT_NEAR(qGreen(centre), 0xB0, 3);
    EXPECT_LE(qRed(centre), 2);
    // This has to come before the second marker, which is drawn from (10, 10) and might cover this
    // pixel.
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
    draw_part_marker(image, 0xC005, 10, 10);
    EXPECT_GT(qRed(image.pixel(40, 40)), 0xC0);
}

// The current comes from the article suffix, so "-500" gives 500, and the voltage range and power
// come with it. The same article on a class 5 device, or a suffix without a current such as "-HS",
// gives no texts at all.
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


// ---- picture sets and diagrams ----

template <class T>
const T* element_as(const xml_drawing& d, size_t i)
{
    // Null means either an index past the end or an element of another type, so callers have to
    // check the result before using it.
    return i < d.elements.size() ? dynamic_cast<const T*>(d.elements[i].get()) : nullptr;
}

// Feeds one diagram with a group of each item kind and checks the elements that come out: their
// order, their positions relative to the origin, and the pen and fill each figure ends up with.
// Nothing is rendered, so the picture library is not needed.
TEST(Diagrams, ElementsInOrderWithPensFillsAndTheOrigin)
{
    constexpr uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
    // The item with id -2 is no picture; its position (10, 20) is the origin subtracted from
    // everything else. The bitmap at (30, 40) therefore ends at (20, 20).
    const diagram_bitmap_item bitmaps[] = {{691, 30, 40, 1, 0, 0}, {-2, 10, 20, 0, 0, 0}};
    // The groups are spans over the local arrays and the definition in turn refers to the groups,
    // so all of them must live until the drawing is built.
    const std::span<const diagram_bitmap_item> bitmap_groups[] = {bitmaps};
    const diagram_text_item texts[] = {{L"{current} mA", 50, 60, 20, 0, 0, 1, 0, 0, red}};
    const std::span<const diagram_text_item> text_groups[] = {texts};
    // The position of a screen text is in the later pair of fields: (70, 80) becomes (60, 60)
    // after the origin is subtracted.
    const diagram_screen_text_item screen[] = {{L"DALI", 0, 0, 12, 70, 80, 0, 0, blue}};
    const std::span<const diagram_screen_text_item> screen_groups[] = {screen};
    // The commands run in order and share a current pen, a last fill colour and an open polyline,
    // so moving one changes what later ones produce. Of these 13 commands seven yield a figure;
    // the others set the pen, extend a polyline or do nothing.
    const diagram_path_command first[] = {
        {13, 0, 5, 100, 100, 0, 90},   // arc before any pen: no pen
        {20, 0, 4, 10, 20, 30, 30},    // rounded frame before any pen: width 1, colour 0
        {7, red, 1, 0, 0, 1, 1},       // no polyline yet: nothing
        {11, red, 1, 0, 0, 1, 1},      // nothing
        {0, green, 3, 0, 0, 0, 0},     // current pen
        {13, 0, 5, 100, 100, 0, 90},   // arc with the current pen
        {3, blue, 0, 10, 20, 5, 5},    // fill
        {6, 0, 0, 10, 20, 20, 20},
        {7, 0, 0, 20, 30, 10, 30},
        {11, red, 9, 10, 20, 10, 20},  // closed, filled with the last fill colour
        {1, red, 2, 10, 20, 40, 20},   // line: its pen becomes the current one
        {20, 0, 6, 10, 20, 30, 30},
        {12, red, 1, 0, 0, 1, 1},      // no such opcode: nothing
    };
    // The same arc as in the first group, which by then has a red pen. Coming out without one
    // shows that the pen does not carry over between groups.
    const diagram_path_command second[] = {{13, 0, 5, 100, 100, 0, 90}};  // a new group has no pen
    const std::span<const diagram_path_command> path_groups[] = {first, second};
    const diagram_definition def{3, text_groups, screen_groups, bitmap_groups, path_groups};

    const diagram_drawing built = build_diagram_drawing(def, {{L"{current}", L"350"}});
    const xml_drawing& d = built.drawing;
    EXPECT_EQ(built.line_width, 6);
    // One bitmap, one text, one screen text and eight paths: seven from the first group and one
    // from the second. The elements come in this order although the definition lists the texts
    // before the bitmaps.
    ASSERT_EQ(d.elements.size(), 1u + 1 + 1 + 8) << "-2 adds no bitmap; 7, 11, 12 without polyline add nothing";
    const auto* bitmap = element_as<picture_element_bitmap>(d, 0);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->picture_id, 691);
    EXPECT_EQ(bitmap->x, 20);
    EXPECT_EQ(bitmap->y, 20);
    const auto* text = element_as<picture_element_text>(d, 1);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->has_placeholders);
    EXPECT_EQ(text->x, 40);
    // The value is kept in the drawing's map and the text element is only flagged as having
    // placeholders, so the text is not replaced while the drawing is built.
    EXPECT_EQ(d.placeholder_values.at(L"{current}"), L"350");
    const auto* gdi = element_as<picture_element_gditext>(d, 2);
    ASSERT_TRUE(gdi);
    EXPECT_EQ(gdi->x, 60);
    EXPECT_EQ(gdi->y, 60);

    // Pen and fill are given as present or absent apart from their values, because a pen of colour
    // 0 (the first frame) is not the same as no pen (the first arc).
    struct expected {
        bool pen;
        uint32_t pen_colour;
        float pen_width;
        bool fill;
        uint32_t fill_colour;
    };
    const expected paths[] = {
        {false, 0, 0, false, 0},   // 13 without a pen
        {true, 0, 1, false, 0},    // 20 without a pen
        {true, green, 3, false, 0},  // 13 with the current pen
        {false, 0, 0, true, blue},   // 3
        {false, 0, 0, true, blue},   // 11: the last fill
        {true, red, 2, false, 0},    // 1
        {true, red, 2, false, 0},    // 20 with the line's pen
        {false, 0, 0, false, 0},     // second group: 13 without a pen
    };
    // Path i is element 3 + i, after the bitmap, the text and the screen text. The ASSERT on each
    // element is what allows the casts after the loop to use elements 3 and 7 unchecked.
    for (size_t i = 0; i < std::size(paths); ++i) {
        SCOPED_TRACE(i);
        const auto* p = element_as<picture_element_path>(d, 3 + i);
        ASSERT_TRUE(p);
        ASSERT_EQ(p->primitives.size(), 1u);
        EXPECT_EQ(static_cast<bool>(p->pen), paths[i].pen);
        if (p->pen) {
            EXPECT_EQ(p->pen->colour, paths[i].pen_colour);
            EXPECT_EQ(p->pen->width, paths[i].pen_width);
        }
        EXPECT_EQ(static_cast<bool>(p->brush), paths[i].fill);
        // For the closed polyline this expects the blue of the earlier fill command and not the
        // red that its own closing command carries.
        if (p->brush) EXPECT_EQ(p->brush->colour, paths[i].fill_colour);
    }
    // Element 7 is path 4, the closed polyline. Commands 6, 7 and 11 add two points each, which
    // makes six.
    const auto* poly = dynamic_cast<const path_prim_polyline*>(element_as<picture_element_path>(d, 7)->primitives[0].get());
    ASSERT_TRUE(poly);
    EXPECT_TRUE(poly->closed);
    EXPECT_EQ(poly->points.size(), 6u);
    EXPECT_EQ(poly->points[0], (point_f{0, 0})) << "moved by the origin (10, 20)";
    const auto* arc = dynamic_cast<const path_prim_arc*>(element_as<picture_element_path>(d, 3)->primitives[0].get());
    ASSERT_TRUE(arc);
    // The arc is centred at x 100 with radius 5: 100 - 10 for the origin - 5 gives a left edge of
    // 85, and the width is twice the radius.
    EXPECT_EQ(arc->x, 85);
    EXPECT_EQ(arc->w, 10);
}

// Renders a red rectangle of 40 x 30 at the origin with a blue circle of 20 directly to its right.
// The picture is just large enough for both: 40 + 20 = 60 wide and 30 high.
TEST_F(Pictures, DiagramRendersItsFiguresFromTheOrigin)
{
    const diagram_bitmap_item bitmaps[] = {{-2, 100, 100, 0, 0, 0}};
    const std::span<const diagram_bitmap_item> bitmap_groups[] = {bitmaps};
    const diagram_path_command paths[] = {{3, 0xFFFF0000, 0, 100, 100, 40, 30}, {5, 0xFF0000FF, 0, 140, 100, 20, 20}};
    const std::span<const diagram_path_command> path_groups[] = {paths};
    const diagram_definition def{1, {}, {}, bitmap_groups, path_groups};
    picture_set_row row{};
    row.kind = 1;
    row.diagram = &def;
    const shared_picture p = picture_element_to_image(row, {});
    ASSERT_TRUE(p.has_image());
    EXPECT_EQ(p.width(), 60);
    EXPECT_EQ(p.height(), 30);
    EXPECT_EQ(p.image->pixel(5, 5), 0xFFFF0000u);
    // (50, 10) is the centre of the circle, which covers x 40 to 60 and y 0 to 20. The point at y
    // 25 is below the circle but still inside the picture, so it must stay clear.
    EXPECT_EQ(qBlue(p.image->pixel(50, 10)), 0xFF);
    EXPECT_EQ(qAlpha(p.image->pixel(50, 25)), 0) << "outside the circle";
    // With the last argument true the key is worked out without drawing, and it must match the key
    // of the rendered picture.
    const shared_picture key = picture_element_to_image(row, {}, true);
    EXPECT_FALSE(key.has_image());
    EXPECT_TRUE(key.key == p.key);

    // Kind 0 is an empty drawing; kind 2 a drawing of one library picture.
    row.kind = 0;
    EXPECT_TRUE(picture_element_to_drawing(row, {}).elements.empty());
    // The drawing of a single library picture takes that picture's size, here the 64 pixels of
    // 509.
    row.kind = 2;
    row.picture_id = 509;
    const xml_drawing one = picture_element_to_drawing(row, {});
    ASSERT_EQ(one.elements.size(), 1u);
    EXPECT_EQ(one.width, 64);
    EXPECT_EQ(picture_element_to_image(row, {}).width(), 64);
}

TEST(PictureSets, RowSearchByPatternDateAndHardware)
{
    // The article is the same in all keys, so type, suffix, production date and hardware version
    // alone decide the rows.
    const auto key = [](int32_t type, std::string suffix, uint16_t production, uint16_t hardware) {
        picture_set_key k;
        k.type = type;
        k.article = 1;
        k.suffix = std::move(suffix);
        k.production = production;
        k.hardware = hardware;
        return k;
    };
    const auto rows = picture_set_rows();
    // Turns a found row into its position in the table. This needs the search to return pointers
    // into that same table and not to copies.
    const auto index = [&](const picture_set_row* r) { return static_cast<int>(r - rows.data()); };
    // Gives the table position of the n-th row of a type, counted from 0, or -1 if there is none.
    // Expected rows are named this way so that rows of other types can be added without touching
    // the cases.
    const auto row_of = [&](int32_t type, int n) {
        int seen = 0;
        for (const picture_set_row& r : rows)
            if (r.type == type && seen++ == n) return index(&r);
        return -1;
    };
    struct entry {
        const char* what;
        picture_set_key key;
        std::vector<int> rows;
    };
    // A production date holds the year in the high byte and the week in the low byte: 0x180A is 24
    // and 10, so 2024 week 10, and 0x1809 is one week earlier. The pairs of cases sit on both
    // sides of a boundary, for the date as for the hardware version 0x0300.
    const entry cases[] = {
        {"made in 2024 week 10: the current case", key(359, "-350", 0x180A, 0), {row_of(359, 1)}},
        {"made in week 9: the older case", key(359, "-350", 0x1809, 0), {row_of(359, 0)}},
        {"no production date counts as 0", key(359, "-350", 0, 0), {row_of(359, 0)}},
        {"a following part-position row", key(359, "-2CH-350", 0x1901, 0), {row_of(359, 1), row_of(359, 2)}},
        {"empty suffix only the empty pattern, below the version bound", key(406, "", 0, 0x0202), {row_of(406, 0)}},
        {"at the version bound", key(406, "", 0, 0x0300), {row_of(406, 1)}},
        {"a suffix never the empty pattern", key(406, "-X", 0, 0x0100), {row_of(406, 1)}},
        {"no row", key(300, "", 0, 0), {}},
    };
    for (const entry& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> found;
        // The order of the found rows counts as well, since whole vectors are compared.
        for (const picture_set_row* r : find_device_picture_rows(c.key)) found.push_back(index(r));
        EXPECT_EQ(found, c.rows);
    }
}

// Compares the same device with and without its marker, by pixel and by key. The third argument
// asks for the image and the fourth for the marker.
TEST_F(Pictures, PictureSetWithThePartsMarker)
{
    CDALIDevice& d = device(257, 376, 1, "", 2);
    shared_picture marked;
    get_device_picture_set(marked, d, true, true, {});
    ASSERT_TRUE(marked.has_image());
    EXPECT_EQ(marked.width(), 400);
    EXPECT_EQ(marked.height(), 260);
    // Marker style 5: the filled circle of 60 at the second input's position.
    const QRgb centre = marked.image->pixel(110 + 30, 190 + 30);
    EXPECT_GT(qBlue(centre), 0xC0);
    EXPECT_LT(qRed(centre), 0x60);

    shared_picture plain;
    get_device_picture_set(plain, d, true, false, {});
    EXPECT_NE(plain.image->pixel(140, 220), centre);
    EXPECT_FALSE(plain.key == marked.key);

    // Part 5 is beyond the inputs of this row. Key and image must both equal the unmarked
    // picture's, so the request for a marker leaves no trace in the key.
    shared_picture beyond;
    get_device_picture_set(beyond, device(257, 376, 1, "", 5), true, true, {});
    EXPECT_TRUE(beyond.key == plain.key) << "a part above the row's count draws no marker";
    EXPECT_EQ(*beyond.image, *plain.image);

    shared_picture key;
    get_device_picture_set(key, d, false, true, {});
    EXPECT_FALSE(key.has_image());
    EXPECT_TRUE(key.key == marked.key);

    // Without a row the picture set yields neither image nor key. It does not put in the fallback
    // picture itself, which leaves the choice to its caller.
    shared_picture none;
    get_device_picture_set(none, device(257, 300, 1, "", 1), true, true, {});
    EXPECT_FALSE(none.has_image());
    EXPECT_FALSE(none.key.present());
}

// The catalogue's own product table: found by GTIN, a row of another type
// or a device without a GTIN is not found, and a row without a picture or
// name leaves the device its catalogue picture set and name.
TEST_F(Pictures, TheBuiltInProductTableByGtin)
{
    // The hooks are global, so the restore object below puts them back when the test ends, also
    // when an ASSERT leaves it early.
    dali2_product_hooks().find_dali2_product = [](const CDALIDevice& d) { return find_dali2_product(d); };
    struct restore {
        ~restore() { dali2_product_hooks() = {}; }
    } restore_hooks;
    // Builds a device that meets the conditions for a lookup, including version number 8. The
    // version matters because devices of version 7 are not looked up at all, as the next test
    // shows.
    const auto device = [](int type, uint64_t gtin, bool gtin_valid = true, int32_t device_class = 0) {
        auto d = std::make_shared<CDALIDevice>(type, 1, device_class);
        d->article_number = 1;
        d->article_suffix = "-350";
        d->version_number = 8;
        d->gtin = static_cast<int64_t>(gtin);
        d->set_valid(device_valid::article_number | device_valid::article_suffix | device_valid::version_number);
        if (gtin_valid) d->set_valid(device_valid::gtin);
        return d;
    };
    const auto dimmer = device(359, catalogue_gtin_n(3));
    ASSERT_TRUE(find_dali2_product_of(*dimmer));
    // Picture 0x20010 stands for the built-in drawing 0x10, which the expected key below is made
    // from.
    EXPECT_EQ(find_dali2_product_of(*dimmer)->picture, 0x20010);
    shared_picture p;
    get_device_picture_key(p, *dimmer, 0);
    std::optional<xml_drawing> drawing = load_builtin_drawing(0x10);
    ASSERT_TRUE(drawing);
    // The texts have to be in place before the hash is taken: the device's key is that of the
    // drawing with its own values filled in.
    drawing->placeholder_values = get_device_picture_texts(*dimmer);
    EXPECT_TRUE(p.key == drawing->get_hash());

    // Each case departs from the dimmer that was found in a single point, so a match would show
    // which condition is not being checked.
    const auto cases = {
        std::make_pair("another type", device(360, catalogue_gtin_n(3))),
        std::make_pair("no GTIN", device(359, catalogue_gtin_n(3), false)),
        std::make_pair("a GTIN the table lacks", device(359, catalogue_gtin_n(9))),
    };
    for (const auto& [what, d] : cases) EXPECT_FALSE(find_dali2_product_of(*d)) << what;

    // A row without picture or name: the device's picture set and catalogue name.
    const auto zr4l = device(376, catalogue_gtin_g(2), true, 257);
    // The product is found but has neither picture nor name, so this covers the step on to the
    // next source and not a failed lookup.
    ASSERT_TRUE(find_dali2_product_of(*zr4l));
    shared_picture with_row, set;
    get_device_picture_key(with_row, *zr4l, 0);
    get_device_picture_set(set, *zr4l, false, 0, get_device_picture_texts(*zr4l));
    EXPECT_TRUE(set.key.present());
    EXPECT_TRUE(with_row.key == set.key);
    // The name is taken while the row can still be found and again after the hooks are removed.
    // Equal names show that the nameless row changed nothing.
    const std::wstring name = device_display_name(*zr4l, 0);
    dali2_product_hooks() = {};
    EXPECT_EQ(device_display_name(*zr4l, 0), name);
}

// Goes through the picture sources one after the other: the product database, the picture set of
// the device's type, the socket's picture for a luminaire, and last the catalogue's picture.
TEST_F(Pictures, DevicePictureSourcesInOrder)
{
    int asked = 0;
    // Answers every query and counts it. The article number controls the entry's type: article 2
    // gets type 300, which does not fit the devices of type 359 asked about, and any other article
    // gets 359.
    dali2_product_hooks().find_dali2_product = [&](const CDALIDevice& d) -> std::optional<dali2_product_entry> {
        ++asked;
        return dali2_product_entry{d.article_number == 2 ? 300 : 359, 0x20010, L"Product"};
    };
    // Declared after asked, so it is destroyed first and the hook that refers to the counter is
    // gone before the counter is.
    struct restore {
        ~restore() { dali2_product_hooks() = {}; }
    } restore_hooks;

    // Returns a shared_ptr because the picture functions need a device that is owned by one, as
    // the last check of this test shows.
    auto owned = [](int type, int32_t article, const char* suffix, uint8_t version) {
        auto d = std::make_shared<CDALIDevice>(type, 1, 0);
        d->article_number = article;
        d->article_suffix = suffix;
        d->version_number = version;
        d->set_valid(device_valid::article_number | device_valid::article_suffix | device_valid::version_number);
        return d;
    };
    // A DALI-2 dimmer: built-in drawing 0x10 with its current.
    const auto dali2 = owned(359, 1, "-350", 8);
    shared_picture p;
    get_device_picture_key(p, *dali2, 0);
    std::optional<xml_drawing> drawing = load_builtin_drawing(0x10);
    ASSERT_TRUE(drawing);
    drawing->placeholder_values = get_device_picture_texts(*dali2);
    EXPECT_EQ(drawing->placeholder_values.at(L"{current}"), L"350");
    EXPECT_TRUE(p.key == drawing->get_hash());
    // The first call only produced the key; this one also renders the image.
    get_device_picture(p, *dali2, 0);
    EXPECT_TRUE(p.has_image());
    EXPECT_EQ(device_display_name(*dali2, 0), L"Product");

    // Version 7 never asks the database: the picture set's diagram.
    const auto dali1 = owned(359, 1, "-350", 7);
    // The counter is cleared because the DALI-2 device above has already been looked up. It must
    // still be 0 after both calls for the version 7 device.
    asked = 0;
    shared_picture set;
    get_device_picture_key(p, *dali1, 0);
    get_device_picture_set(set, *dali1, false, 0, get_device_picture_texts(*dali1));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(set.key.present());
    EXPECT_TRUE(p.key == set.key);

    // An entry of another type is not the device's.
    const auto other = owned(359, 2, "-350", 8);
    get_device_picture_key(p, *other, 0);
    // The mismatching entry is dropped and the search goes on, so this version 8 device ends with
    // the same picture set as the version 7 one.
    EXPECT_TRUE(p.key == set.key);
    EXPECT_NE(device_display_name(*other, 0), L"Product");

    // A luminaire (450) shows its socket's picture set and nameplate.
    const auto socket = owned(355, 1, "", 0);
    // The socket is passed as the luminaire's parent, and both the picture and the nameplate are
    // taken from it.
    auto luminaire = std::make_shared<CDALIDevice>(450, 2, 0, 0, socket);
    shared_picture own, parents;
    get_device_picture_key(own, *luminaire, 0);
    get_device_picture_set(parents, *socket, false, 0, {});
    EXPECT_TRUE(own.key.present());
    EXPECT_TRUE(own.key == parents.key);
    shared_picture a, b;
    make_nameplate_picture(a, *luminaire, true);
    make_nameplate_picture(b, *socket, true);
    EXPECT_TRUE(a.key == b.key);

    // Nothing else: the catalogue's picture.
    const auto plain = owned(300, 1, "", 0);
    // Type 300 has no product entry of its own type, no picture set and no parent. The catalogue
    // has no row for it either, which is why the result is 64 wide, the size of the fallback.
    shared_picture fallback, catalogue;
    get_device_picture(fallback, *plain, 0);
    get_catalogue_device_picture(catalogue, *plain, true);
    EXPECT_TRUE(fallback.key == catalogue.key);
    EXPECT_EQ(fallback.width(), 64);

    // A device on the stack has no owning shared_ptr, and asking it for one throws
    // std::bad_weak_ptr. Callers of get_device_picture must hold the device in a shared_ptr.
    CDALIDevice unowned(359, 1, 0);
    EXPECT_THROW(get_device_picture(p, unowned, 0), std::bad_weak_ptr);
}

// The controller's model text selects the picture, so the expected key is read from the registry
// under the id 848 that belongs to this model.
TEST_F(Pictures, PlcNodesShowTheirControllersPicture)
{
    PhoenixContactPLCNext node;
    auto settings = std::make_shared<PLCnextSettings>();
    node.settings = settings;
    shared_picture p, expected;
    g_picture_registry->get_picture(expected, 848, true);
    settings->model = L"AXC F 2152";
    make_nameplate_picture(p, node, true);
    EXPECT_TRUE(p.key == expected.key);
    // The same picture object is reused on purpose: for an unknown model the key left by the first
    // call has to be cleared.
    settings->model = L"another controller";
    make_nameplate_picture(p, node, true);
    EXPECT_FALSE(p.key.present()) << "no nameplate for other controllers";
}

// The QV sensor's motion page picture 681: a card with the sensor's lens
// hanging from the ceiling line in the ink, the card's fill beside it and
// clear corners.
TEST(CataloguePictures, TheMotionPagePictureShowsTheSensorLens)
{
    app();
    const std::vector<std::uint8_t> bytes = catalogue_pictdata(681);
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"));
    // The exact size is left open, so the sample points below are fractions of the width and
    // height. The lower bound keeps those fractions from falling together.
    ASSERT_GT(image.width(), 40);
    ASSERT_GT(image.height(), 40);
    const QRgb lens = image.pixel(image.width() / 2, image.height() * 12 / 100 + image.width() / 20);
    const QRgb beside = image.pixel(image.width() / 10, image.height() / 2);
    EXPECT_EQ(qAlpha(lens), 255);
    EXPECT_LT(qGray(lens), 120) << "the lens in the dark ink";
    EXPECT_GT(qGray(beside), 200) << "the light card";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// The QV sensor's temperature page picture 682: a thermometer standing on
// a light card, its bulb filled in the ink, clear corners.
TEST(CataloguePictures, TheTemperaturePagePictureShowsAThermometer)
{
    app();
    const std::vector<std::uint8_t> bytes = catalogue_pictdata(682);
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"));
    EXPECT_EQ(image.width(), 120);
    EXPECT_EQ(image.height(), 160);
    // At 120 x 160 the samples are the bulb at (60, 128), the card beside the tube at (15, 80) and
    // the upper tube at (60, 32).
    const QRgb bulb = image.pixel(image.width() / 2, image.height() * 80 / 100);
    const QRgb beside = image.pixel(image.width() / 8, image.height() / 2);
    const QRgb tube_top = image.pixel(image.width() / 2, image.height() * 20 / 100);
    EXPECT_EQ(qAlpha(bulb), 255);
    // Red must clearly exceed green, which a dark grey ink would not satisfy.
    EXPECT_GT(qRed(bulb), qGreen(bulb) + 60) << "the bulb in the red ink";
    EXPECT_GT(qGray(beside), 200) << "the light card";
    EXPECT_GT(qGray(tube_top), 200) << "the tube empty above the column";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(CataloguePictures, OwnResourcesDecodeAtTheirSizes)
{
    app();
    struct entry {
        int id;
        int width, height;
    };
    // 186 and 221: the tracks of the colour-temperature and white-level sliders;
    // 880 the element of the plain-level scene picture.
    for (const entry& e : {entry{509, 256, 192}, entry{647, 256, 192}, entry{691, 40, 40}, entry{0x2B3, 40, 40},
                           entry{186, 800, 40}, entry{221, 800, 40}, entry{880, 60, 60}}) {
        SCOPED_TRACE(e.id);
        const std::vector<std::uint8_t> bytes = catalogue_pictdata(e.id);
        QImage image;
        ASSERT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG"));
        EXPECT_EQ(image.width(), e.width);
        EXPECT_EQ(image.height(), e.height);
        // A size check alone would accept an empty image, so the centre must also be more than
        // half opaque.
        EXPECT_GT(qAlpha(image.pixel(e.width / 2, e.height / 2)), 0x80);
    }
    const std::vector<std::uint8_t> marker = catalogue_pictdata(691);
    QImage disc;
    ASSERT_TRUE(disc.loadFromData(marker.data(), static_cast<int>(marker.size()), "PNG"));
    EXPECT_EQ(qAlpha(disc.pixel(0, 0)), 0) << "a disc leaves its corners clear";
    // A track is shaded over its whole length, corners included: white
    // level from dark at 0 to white at full.
    const std::vector<std::uint8_t> track = catalogue_pictdata(221);
    QImage band;
    ASSERT_TRUE(band.loadFromData(track.data(), static_cast<int>(track.size()), "PNG"));
    EXPECT_EQ(qAlpha(band.pixel(0, 0)), 255);
    // Both samples lie in the middle row of the 40 pixel high track, 2 pixels from either end of
    // its 800 pixels.
    EXPECT_LT(qGray(band.pixel(2, 20)), 60);
    EXPECT_GT(qGray(band.pixel(797, 20)), 240);
    // The information icon 843 of the pages: a disc with its letter, clear
    // corners.
    const std::vector<std::uint8_t> info = catalogue_pictdata(843);
    QImage icon;
    ASSERT_TRUE(icon.loadFromData(info.data(), static_cast<int>(info.size()), "PNG"));
    EXPECT_GT(icon.width(), 0);
    EXPECT_EQ(icon.width(), icon.height());
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    // The letter is sampled a little below the middle and the disc a quarter of the way in, so
    // that the two samples fall on different parts of the icon.
    EXPECT_GT(qGray(icon.pixel(icon.width() / 2, icon.height() * 6 / 10)), 200) << "the letter";
    EXPECT_LT(qGray(icon.pixel(icon.width() / 4, icon.height() / 2)), 160) << "the disc around it";
    // An unknown id gives an empty vector and not an error.
    EXPECT_TRUE(catalogue_pictdata(12345).empty());

    // 621, the BT40 page's panel: 96 DPI, its screen at 49, 45, 144 x 226
    // darker than the body around it, the corners clear.
    const std::vector<std::uint8_t> front = catalogue_pictdata(621);
    QImage panel;
    ASSERT_TRUE(panel.loadFromData(front.data(), static_cast<int>(front.size()), "PNG"));
    EXPECT_EQ(panel.size(), QSize(242, 316));
    // PNG stores the resolution per metre, and 0.0254 converts it to inches. 96 DPI is stored as
    // the whole number 3780, which comes back as 96.01, hence the rounding.
    EXPECT_EQ(std::lround(panel.dotsPerMeterX() * 0.0254), 96);
    EXPECT_EQ(std::lround(panel.dotsPerMeterY() * 0.0254), 96);
    EXPECT_EQ(qAlpha(panel.pixel(0, 0)), 0);
    // The screen runs from (49, 45) to (192, 270). The samples are one pixel inside its first and
    // last corners and at its centre, so a screen that is shifted or too small is noticed.
    for (const QPoint inside : {QPoint(50, 46), QPoint(121, 158), QPoint(191, 269)})
        EXPECT_LT(qGray(panel.pixel(inside)), 80) << inside.x() << "," << inside.y();
    // Points on the body to the left of the screen, above it and below it.
    for (const QPoint body : {QPoint(30, 158), QPoint(121, 20), QPoint(121, 290)})
        EXPECT_GT(qGray(panel.pixel(body)), 180) << body.x() << "," << body.y();
}

}  // namespace
