/*
 * Checks the drawing code from its text helpers up to rendered pixels. Short XML bodies go through
 * parse_drawing_document and the resulting elements are inspected; a drawing built by hand is
 * written, read back and compared by element and by hash. The rendering tests then probe single
 * pixels or count inked ones. Bitmap elements and built-in drawings find their pictures through
 * the global g_picture_registry, so a test that needs them sets it before drawing and clears it
 * before the registry goes away. The drawing's hash doubles as the key of the rendered picture,
 * which is why so many checks are about equal and unequal hashes.
 */
#include "configurator/ui/builtin_drawings.h"
#include "configurator/ui/drawing.h"
#include "configurator/ui/picture_registry.h"
#include "common/compression/container.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainterPath>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct drawing_fixture : ::testing::Test {
    // The process id keeps test runs that overlap from deleting each other's cached files.
    fs::path folder = fs::temp_directory_path() / ("ui-drawing-" + std::to_string(::getpid()));
    std::unique_ptr<picture_registry> registry;
    void SetUp() override
    {
        test_app();
        picture_library_services s;
        s.cache_folder = folder;
        s.dpi_x = s.dpi_y = 96;
        registry = std::make_unique<picture_registry>(s);
        // The global only borrows the registry; the fixture's unique_ptr owns it.
        g_picture_registry = registry.get();
        // Lets the registry ask for a built-in drawing by number, either complete or as its key
        // alone.
        registry->set_drawing_pictures([](std::uint32_t n, bool key_only) {
            shared_picture p;
            return get_builtin_drawing_picture(p, n, key_only);
        });
    }
    void TearDown() override
    {
        // Cleared while the registry still exists, since the fixture destroys it only after
        // TearDown and the global would otherwise dangle.
        g_picture_registry = nullptr;
        fs::remove_all(folder);
    }
};

// Wraps the body in a complete document of 10 x 10, so a test spells out only what it is about.
// Passing other attributes replaces the size, and passing an empty text leaves the size out.
std::optional<xml_drawing> parse(const std::string& body, const char* attrs = "w=\"10\" h=\"10\"")
{
    return parse_drawing_document(std::string("<drawings><drawing ") + attrs + ">" + body +
                                  "</drawing></drawings>");
}

}  // namespace

TEST(DrawingText, NumberFormatKnownAnswers)
{
    struct row { float value; const char* text; };
    // The rows fix the exact text, not just the value. One third stops at six decimals and 1e-6
    // becomes 0, while 12.999999 is cut to 12.99999 instead of becoming 13. 0.12305 keeps a
    // trailing zero although 10.5 gets none, so a general trimming of zeros would change the
    // output.
    for (auto [value, text] : {row{0, "0"}, row{100, "100"}, row{10.5f, "10.5"}, row{0.1f, "0.1"},
                               row{-2.5f, "-2.5"}, row{0.199999f, "0.2"}, row{12.999999f, "12.99999"},
                               row{1.0f / 3, "0.333333"}, row{0.12305f, "0.123050"}, row{1e-6f, "0"}})
        EXPECT_EQ(format_drawing_number(value), text) << value;
}

TEST(DrawingText, ColourTexts)
{
    struct row { const char* text; std::uint32_t colour; };
    // Two forms are read: # with hexadecimal digits in either case, and plain decimal, where
    // 4278190080 is 0xFF000000. A sign, a leading blank, a 0x prefix or a value above 32 bits,
    // such as 4294967296, gives 0. A caller therefore cannot tell a bad text from a real colour 0.
    for (auto [text, colour] : {row{"#FF000000", 0xFF000000}, row{"4278190080", 0xFF000000},
                                row{"#ff000000", 0xFF000000}, row{"0xff000000", 0}, row{"-1", 0},
                                row{" 12", 0}, row{"#", 0}, row{"", 0}, row{"4294967296", 0},
                                row{"#1ffffffff", 0}, row{"12", 12}})
        EXPECT_EQ(parse_colour_text(text), colour) << text;
    // The writer changes form between eight and nine decimal digits: 99999999 stays decimal, and
    // 100000000 becomes # with eight hexadecimal digits.
    EXPECT_EQ(format_colour_text(99999999), "99999999");
    EXPECT_EQ(format_colour_text(100000000), "#05f5e100");
    EXPECT_EQ(format_colour_text(0xFF000000), "#ff000000");
}

TEST(DrawingText, ListsAndPlaceholders)
{
    // Numbers are taken in pairs, and a last one without a partner makes no point.
    auto pts = parse_point_list("1,2,3");
    ASSERT_EQ(pts.size(), 1u);
    // An unreadable entry counts as 0 and keeps its place, so the 4 after it is still a y value.
    pts = parse_point_list("1,2,x,4");
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[1], (point_f{0, 4}));
    EXPECT_EQ(parse_point_list("1,2,").size(), 1u);
    EXPECT_EQ(parse_number_list("1,,2e1"), (std::vector<float>{1, 0, 20}));
    EXPECT_EQ(format_point_list({{1, 2}, {0.5f, 3}}), "1,2,0.5,3");

    // Blanks inside the braces are dropped from the name, and a name that is empty after that is
    // not reported. A second opening brace starts the name again.
    EXPECT_EQ(find_placeholders(L"a{b c}d"), std::vector<std::wstring>{L"bc"});
    EXPECT_TRUE(find_placeholders(L"{}").empty());
    EXPECT_TRUE(find_placeholders(L"{ }").empty());
    EXPECT_EQ(find_placeholders(L"{{x}"), std::vector<std::wstring>{L"x"});
}

TEST(DrawingXml, ReaderRulesAndFailures)
{
    // A bitmap without a usable id fails the drawing.
    EXPECT_FALSE(parse("<bitmap x=\"1\"/>"));
    EXPECT_FALSE(parse("<bitmap id=\"-3\"/>"));
    // Type 2 and a missing type fail the whole drawing, while type 1 is read back in the
    // round-trip test below.
    EXPECT_FALSE(parse("<effect t=\"2\"/>"));
    EXPECT_FALSE(parse("<effect/>"));

    xml_drawing partial;
    pugi::xml_document doc;
    doc.load_string("<drawing w=\"5\"><text t=\"a\"/><bitmap/><text t=\"b\"/></drawing>");
    // from_xml fills the drawing in place and stops at the first bad element: "a" is kept, the
    // bitmap fails and "b" is not reached. After a false result the object may hold part of a
    // drawing, so the return value has to be checked.
    EXPECT_FALSE(partial.from_xml(doc.child("drawing")));
    EXPECT_EQ(partial.elements.size(), 1u);

    // The colour map gives index 2 twice, and the later entry, 9, wins for the first text. The
    // second text names index 4, which the map lacks, and gets 0. The third has its own colour 3,
    // which beats its index. Font 7 falls back to 0, and a size that is not given becomes 12.
    auto d = parse("<color-map><clr id=\"-1\" c=\"5\"/><clr id=\"2\" c=\"7\"/><clr id=\"2\" c=\"9\"/></color-map>"
                   "<text t=\"x\" g=\"2\" f=\"7\"/><text g=\"4\"/><text c=\"3\" g=\"2\"/>"
                   "<path><br t=\"5\" sf=\"0.5\"/><pl c=\"1,2,3,4\" l=\"t\"/></path>");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, L"unknown");
    ASSERT_EQ(d->elements.size(), 4u);
    auto* t0 = dynamic_cast<picture_element_text*>(d->elements[0].get());
    EXPECT_EQ(t0->colour, 9u);
    EXPECT_EQ(t0->font, 0);
    EXPECT_EQ(t0->size, 12);
    EXPECT_EQ(dynamic_cast<picture_element_text*>(d->elements[1].get())->colour, 0u);
    EXPECT_EQ(dynamic_cast<picture_element_text*>(d->elements[2].get())->colour, 3u);
    auto* path = dynamic_cast<picture_element_path*>(d->elements[3].get());
    EXPECT_EQ(path->brush->type, 5);
    // The file sets sf to 0.5, and this field must not pick that value up.
    EXPECT_EQ(path->brush->focus_x, 0);
    EXPECT_TRUE(dynamic_cast<path_prim_polyline*>(path->primitives[0].get())->closed);

    // A missing size is not an error and gives width 1, unlike the unusable sizes that
    // HostileDocumentsAreRefusedQuickly expects to be refused.
    auto missing = parse("", "");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->width, 1);
}

TEST(DrawingXml, WriteThenReadGivesEqualElementsAndHash)
{
    xml_drawing d(7);
    d.name = L"round trip";
    d.width = 120, d.height = 80, d.rotation = 0;
    auto text = std::make_shared<picture_element_text>();
    text->text = L"Größe {n}";
    text->x = 3.5f, text->y = 4, text->spacing = -0.3f, text->has_placeholders = true;
    text->colour = 0;
    auto bmp = std::make_shared<picture_element_bitmap>();
    bmp->picture_id = 843, bmp->x = 2, bmp->scale = 0.5f;
    auto path = std::make_shared<picture_element_path>();
    path->brush = std::make_shared<drawing_brush>(2);
    // Colours and positions run in parallel: green sits at 0 and blue at 1, so both lists need the
    // same length.
    path->brush->colours = {0xFF00FF00, 0xFF0000FF};
    path->brush->positions = {0, 1};
    path->brush->rect = {0, 0, 10, 10};
    path->brush->angle = 45;
    path->pen = std::make_shared<drawing_pen>();
    path->pen->width = 2, path->pen->colour = 0xFF000000, path->pen->dash_style = 3;
    path->primitives.push_back(std::make_shared<path_prim_rounded_rect>(1, 1, 50, 30, 5));
    auto curve = std::make_shared<path_prim_curve>();
    curve->points = {{0, 0}, {10, 5}, {20, 0}};
    curve->segments = 2, curve->tension = 0.5f;
    path->primitives.push_back(curve);
    auto gdi = std::make_shared<picture_element_gditext>();
    gdi->text = L"{title}";
    gdi->has_placeholders = true;
    gdi->colour = 0xFF102030;
    auto effect = std::make_shared<picture_element_effect>();
    effect->type = 1, effect->width = 10, effect->height = 10, effect->radius = 3;
    d.elements = {text, bmp, path, gdi, effect};

    const std::string xml = write_drawing_document(d);
    // A text with colour 0 still writes its colour index; the colour map is written last.
    EXPECT_NE(xml.find("g=\"0\""), std::string::npos);
    EXPECT_LT(xml.find("<text"), xml.find("<color-map"));
    // The map follows the texts here but comes before them in ReaderRulesAndFailures, so the
    // reader has to resolve colour indices in either order.
    auto back = parse_drawing_document(xml);
    ASSERT_TRUE(back);
    // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(back->elements.size(), d.elements.size());
    for (std::size_t i = 0; i < d.elements.size(); ++i)
        EXPECT_TRUE(d.elements[i]->compare(*back->elements[i])) << i;
    EXPECT_EQ(back->get_hash(), d.get_hash());

    // Any changed input changes the fingerprint.
    auto changed = *back;
    changed.placeholder_values[L"{n}"] = L"1";
    EXPECT_NE(changed.get_hash(), d.get_hash());
    std::swap(changed.elements[0], changed.elements[1]);
    // Emptied again so that the swapped order of the text and the bitmap is the only difference
    // left for the second check.
    changed.placeholder_values.clear();
    EXPECT_NE(changed.get_hash(), d.get_hash());
}

// A line is its two points in order: the same points the other way round
// are another line, unequal and with another fingerprint (8 bytes of the
// start point, then 8 of the end point, as little-endian floats); a NaN
// makes a line unequal even to itself; a line never equals an arc.
TEST(DrawingXml, LinesCompareAndHashByTheirOrderedPoints)
{
    const path_prim_line forward(1, 2, 3, 4), backward(3, 4, 1, 2);
    EXPECT_TRUE(forward.compare(path_prim_line(1, 2, 3, 4)));
    EXPECT_FALSE(forward.compare(backward));
    // Starts from a fresh digest on each call, so that the results depend on the one primitive
    // alone.
    const auto hash = [](const base_path_prim& p) {
        sha1_digest d;
        p.add_to_hash(d);
        return d.to_hex();
    };
    // SHA-1 of the start point's 8 bytes, chained with the end point's.
    EXPECT_EQ(hash(forward), "ac0594c5be7901a841aa6215d56f41936ea2b3ee");
    EXPECT_EQ(hash(backward), "2460b404d280b8c4108222f743ab0bbeea24190c");
    const path_prim_line odd(std::nanf(""), 2, 3, 4);
    EXPECT_FALSE(odd.compare(odd));
    path_prim_arc arc;
    EXPECT_FALSE(path_prim_line().compare(arc));
}

// An arc's start and sweep are directions seen from the ellipse's centre,
// clockwise on screen: on an ellipse that is not a circle, the arc starts
// and ends where rays at those angles cross the ellipse, and the middle of a
// symmetric arc lies on the ray at the middle angle.
TEST(DrawingXml, ArcEndsLieOnTheRaysOfItsAngles)
{
    struct arc_case {
        path_prim_arc arc;
        QPointF start, end, middle;
    };
    // Ellipse 200 x 100 about (100, 50): the 45-degree ray meets it at
    // d = sqrt(1 / (1/100^2 + 1/50^2)) = 44.7214 along both axes.
    // Ellipse 50 x 100 about (25, 50): the 30-degree ray meets it at
    // r = sqrt(1 / (cos^2 30 / 25^2 + sin^2 30 / 50^2)) = 27.7350.
    const arc_case cases[] = {
        {{0, 0, 200, 100, 45, 90}, {144.7214, 94.7214}, {55.2786, 94.7214}, {100, 100}},
        {{0, 0, 200, 100, 315, -90}, {144.7214, 5.2786}, {55.2786, 5.2786}, {100, 0}},
        {{0, 0, 50, 100, -30, 60}, {49.0192, 36.1325}, {49.0192, 63.8675}, {50, 50}},
        {{0, 0, 100, 100, 0, 90}, {100, 50}, {50, 100}, {85.3553, 85.3553}},
    };
    for (const arc_case& c : cases) {
        // Whether a primitive joins the one before it is remembered outside the path, so each case
        // starts a new figure and its first element is the arc's own start point.
        start_new_figure();
        QPainterPath path;
        c.arc.add_to_path(path);
        const QPointF first = path.elementAt(0);
        // Arcs are drawn as Bezier pieces, whose points stray a few
        // hundredths from the true ellipse.
        const auto near = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) < 0.1; };
        EXPECT_TRUE(near(first, c.start)) << c.arc.n << " starts at " << first.x() << ", " << first.y();
        EXPECT_TRUE(near(path.currentPosition(), c.end))
            << c.arc.n << " ends at " << path.currentPosition().x() << ", " << path.currentPosition().y();
        // pointAtPercent measures along the length, so one half means the middle angle only
        // because each of these arcs is symmetric about it.
        const QPointF mid = path.pointAtPercent(0.5);
        EXPECT_TRUE(near(mid, c.middle)) << c.arc.n << " passes " << mid.x() << ", " << mid.y();
    }
}

// A bitmap element made from its six values equals only an element with
// the same six; an embedded picture's id (above 0x10000) survives the file.
TEST(DrawingXml, BitmapElementOfSixValues)
{
    const picture_element_bitmap quadrant(0x10019, {76.5f, 77}, 0.78f, 90, 2);
    EXPECT_EQ(quadrant.picture_id, 0x10019u);
    EXPECT_EQ((point_f{quadrant.x, quadrant.y}), (point_f{76.5f, 77}));
    EXPECT_EQ(quadrant.scale, 0.78f);
    EXPECT_EQ(quadrant.angle, 90);
    EXPECT_EQ(quadrant.colour, 2u);
    EXPECT_TRUE(quadrant.clone()->compare(quadrant));
    const picture_element_bitmap plain(621, {0, 0});
    EXPECT_EQ(plain.scale, 1) << "scale 1 and no turn unless given";
    EXPECT_EQ(plain.angle, 0);
    // Each entry changes one value of the quadrant: the id, x, y, scale, angle and colour in turn.
    // A comparison that forgot one of them would fail on exactly that entry.
    const picture_element_bitmap others[] = {
        {0x1001A, {76.5f, 77}, 0.78f, 90, 2}, {0x10019, {76, 77}, 0.78f, 90, 2}, {0x10019, {76.5f, 78}, 0.78f, 90, 2},
        {0x10019, {76.5f, 77}, 1, 90, 2},     {0x10019, {76.5f, 77}, 0.78f, 0, 2}, {0x10019, {76.5f, 77}, 0.78f, 90, 0},
    };
    for (const picture_element_bitmap& o : others) EXPECT_FALSE(o.compare(quadrant)) << o.picture_id;
    // An element of another kind is unequal, and the comparison does not throw.
    const picture_element_path path;
    // Both directions are needed, as each class brings its own compare. A dynamic_cast to a
    // reference would throw here, so the kind has to be tested without one.
    EXPECT_NO_THROW(EXPECT_FALSE(quadrant.compare(path)));
    EXPECT_NO_THROW(EXPECT_FALSE(path.compare(quadrant)));

    xml_drawing d(3);
    d.width = 250, d.height = 332;
    // 0x10019 is 65561 and does not fit in 16 bits; a reader that narrowed it would return picture
    // 25.
    d.elements = {std::make_shared<picture_element_bitmap>(0x10019, point_f{76.5f, 77}, 0.78f, 90)};
    const std::optional<xml_drawing> back = parse_drawing_document(write_drawing_document(d));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->elements.size(), 1u);
    EXPECT_TRUE(back->elements[0]->compare(*d.elements[0]));
}

TEST(DrawingXml, HostileDocumentsAreRefusedQuickly)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(parse("", "w=\"1e9\" h=\"1e9\""));
    // Comparisons with NaN are false, so a plain test for "too large" would let this width
    // through.
    EXPECT_FALSE(parse("", "w=\"nan\" h=\"5\""));
    // This makes 256 million pixels, about 1 GB at four bytes each, although neither side looks
    // extreme on its own.
    EXPECT_FALSE(parse("", "w=\"16000\" h=\"16000\""));
    // Deep nesting: the reader only looks two levels down.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<path>";
    for (int i = 0; i < 100000; ++i) deep += "</path>";
    auto nested = parse(deep);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->elements.size(), 1u);
    // Too many points.
    std::string many = "<path><pl c=\"";
    // With the closing 1 this gives 500001 numbers, or 250000 whole points.
    for (int i = 0; i < 500000; ++i) many += "1,";
    many += "1\"/></path>";
    EXPECT_FALSE(parse(many));
    EXPECT_FALSE(parse_drawing_document("<drawings><drawing"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(drawing_fixture, RendersPathsAtNamedPoints)
{
    // The order of the paths matters: the red rectangle covers x 10..40 and y 10..30, and the type
    // 4 brush then clears x 15..20 and y 15..20 out of it. Drawn the other way round, the red
    // would fill the hole again.
    auto d = parse("<path><br t=\"0\" c=\"#ffff0000\"/><r x=\"10\" y=\"10\" w=\"30\" h=\"20\"/></path>"
                   "<path><br t=\"4\"/><r x=\"15\" y=\"15\" w=\"5\" h=\"5\"/></path>"
                   "<path><pn p=\"4\" c=\"#ff0000ff\"/><l x=\"0\" y=\"45\" a=\"60\" b=\"45\"/></path>",
                   "w=\"60\" h=\"50\"");
    ASSERT_TRUE(d);
    shared_picture p;
    d->render(p);
    ASSERT_TRUE(p.has_image());
    EXPECT_EQ(p.image->size(), QSize(60, 50));
    EXPECT_EQ(p.image->pixel(30, 20), 0xFFFF0000u);
    EXPECT_EQ(qAlpha(p.image->pixel(17, 17)), 0);  // erased
    EXPECT_EQ(qAlpha(p.image->pixel(5, 5)), 0);
    EXPECT_EQ(p.image->pixel(30, 45), 0xFF0000FFu);
    EXPECT_EQ(p.key, d->get_hash());

    d->rotation = 90;
    d->render(p);
    EXPECT_EQ(p.image->size(), QSize(50, 60));
    // (30, 20) turns a quarter clockwise to (50 - 20, 30).
    EXPECT_EQ(qRed(p.image->pixel(50 - 20 - 1, 30)), 255);
}

TEST_F(drawing_fixture, TextsAndPlaceholdersDraw)
{
    auto d = parse("<gdi-text t=\"{title}\" u=\"1\" z=\"20\" x=\"2\" y=\"2\" c=\"#ff000000\"/>"
                   "<text t=\"{v}\" u=\"1\" z=\"20\" x=\"2\" y=\"30\" c=\"#ff00ff00\"/>",
                   "w=\"200\" h=\"60\"");
    ASSERT_TRUE(d);
    // Counts the pixels of rows y0 to y1 - 1 that pass the test. A count is used because the exact
    // glyph shapes depend on the font.
    auto ink = [](const QImage& img, int y0, int y1, auto test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.width(); ++x) n += test(img.pixel(x, y));
        return n;
    };
    shared_picture empty;
    d->render(empty);
    // The two kinds of text look their values up differently: gdi-text by the bare name, text by
    // the name with its braces.
    d->placeholder_values = {{L"title", L"HHHH"}, {L"{v}", L"HHHH"}};
    shared_picture full;
    d->render(full);
    EXPECT_NE(empty.key, full.key);
    auto black = [](QRgb c) { return qAlpha(c) > 128 && qRed(c) < 60 && qGreen(c) < 60; };
    auto green = [](QRgb c) { return qAlpha(c) > 128 && qGreen(c) > 200 && qRed(c) < 60; };
    // Black GDI-style text stays visible, and its key "title" is replaced.
    EXPECT_GT(ink(*full.image, 0, 28, black), 20);
    EXPECT_GT(ink(*full.image, 28, 60, green), 20);
    EXPECT_LT(ink(*empty.image, 0, 28, black), ink(*full.image, 0, 28, black));
}

TEST_F(drawing_fixture, BuiltinDrawingsArePackedAndCached)
{
    EXPECT_TRUE(builtin_drawing_entry(0).empty());
    EXPECT_FALSE(get_builtin_drawing_digest(999).present());
    auto one = load_builtin_drawing(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width, 800);
    EXPECT_EQ(one->name, L"bus utilization control");

    // The packing: LEB128 length, Brotli payload when shorter.
    const auto entry = builtin_drawing_entry(1);
    // leb128_read moves pos past the length, so the rest of the entry is the payload. The XML
    // being longer than that payload shows that this entry is a compressed one.
    std::size_t pos = 0;
    const auto xml_length = compression::leb128_read(entry, pos);
    EXPECT_GT(xml_length, entry.size() - pos);

    shared_picture key_only, full;
    // The key is asked for before anything has been drawn, so it has to come from the drawing
    // itself and not from a finished picture.
    registry->get_picture(key_only, first_drawing_id + 1, true);
    registry->get_picture(full, first_drawing_id + 1);
    EXPECT_EQ(key_only.key, full.key);
    EXPECT_EQ(full.key, get_builtin_drawing_digest(1));
    ASSERT_TRUE(full.has_image());
    EXPECT_EQ(full.image->size(), QSize(800, 100));
    // The file name is made from the drawing's number and its key.
    const auto file = folder / drawing_png_name(1, full.key);
    EXPECT_TRUE(fs::exists(file));
    // Loaded from the file the second time; a damaged file is drawn again.
    shared_picture again;
    registry->get_picture(again, first_drawing_id + 1);
    EXPECT_EQ(again.image->pixel(400, 55), full.image->pixel(400, 55));
    // Fifty bytes cannot hold the picture, so loading has to fail. The size check at the end shows
    // that the file is written again as well.
    fs::resize_file(file, 50);
    registry->get_picture(again, first_drawing_id + 1);
    ASSERT_TRUE(again.has_image());
    EXPECT_EQ(again.image->size(), QSize(800, 100));
    EXPECT_GT(fs::file_size(file), 50u);

    // A damaged packed entry: a broken payload gives the empty drawing.
    std::vector<std::uint8_t> broken(entry.begin(), entry.end());
    // The changed byte lies inside the payload, past the length, so the damage reaches the
    // decompression.
    broken[pos + 3] ^= 0xFF;
    auto damaged = read_packed_drawing(broken);
    // Either no drawing or one of width 0 is accepted; a partly read drawing is not.
    if (damaged) {
        EXPECT_EQ(damaged->width, 0);
    }
}

TEST(DrawingRender, FullSizePicturesAtScaleZeroLieAtTheirPosition)
{
    test_app();
    picture_library_services s;
    s.cache_folder = "/nonexistent-ui-test";
    // Serves picture 7 as a green 10 x 10 PNG made in memory; an empty result stands for an
    // unknown id.
    s.load_pictdata = [](int id) -> std::vector<std::uint8_t> {
        if (id != 7) return {};
        QImage image(10, 10, QImage::Format_ARGB32);
        image.fill(0xFF00FF00);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return {bytes.begin(), bytes.end()};
    };
    picture_registry registry(s);
    g_picture_registry = &registry;
    // The root is the drawing element itself, without the outer drawings element that the parse
    // helper adds.
    auto d = parse_drawing_document("<drawing w=\"60\" h=\"60\"><bitmap id=\"7\" x=\"20\" y=\"20\" s=\"0\"/></drawing>");
    ASSERT_TRUE(d);
    shared_picture p;
    d->render(p);
    EXPECT_EQ(p.image->pixel(25, 25), 0xFF00FF00u);    // drawn at (20, 20), natural size
    EXPECT_EQ(qAlpha(p.image->pixel(45, 45)), 0);      // not at twice the position
    // Drawing into a caller's surface keeps the caller's transform.
    QImage target = make_argb_bitmap(100, 100, 0);
    QPainter g(&target);
    g.translate(30, 0);
    // The picture lands at x = 30 + 20, so it covers 50..60, and (55, 25) lies inside it. The
    // check on dx shows that the painter comes back with its own shift.
    d->draw_at(g, QPointF(0, 0), 1, 0);
    EXPECT_EQ(g.worldTransform().dx(), 30);
    g.end();
    EXPECT_EQ(target.pixel(55, 25), 0xFF00FF00u);
    // The registry is a local variable, so the global is cleared before it goes out of scope.
    g_picture_registry = nullptr;
}
