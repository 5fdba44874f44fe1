/*
 * Checks the way from marked-up text to fitted lines, and the picture helpers and value readers
 * beside it. The parser turns a text into runs, each with its own font and colour, and the fitter
 * groups runs into lines with a letter spacing, a space scale and a quality. The fitting tests
 * build their runs by hand with fixed widths, so the answers can be worked out on paper and need
 * no fonts. A fitted line points into the vector of runs, which must therefore outlive it.
 */
#include "configurator/ui/line_fitting.h"
#include "configurator/ui/picture_helpers.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/text_runs.h"
#include "tests/qt_app.h"

#include <gtest/gtest.h>

namespace {

// Sets the measures directly instead of measuring a font. The text matters to these tests only
// through a line break at its end, which marks the end of a paragraph.
text_run word(float width, int length, float x_width = 10, float height = 20, std::wstring text = L"w")
{
    text_run r;
    r.text = std::move(text);
    r.width = width, r.length = length, r.x_width = x_width, r.height = height;
    return r;
}
// Only the X width is set; width, length and height keep the defaults of text_run.
text_run space(float x_width = 10)
{
    text_run r;
    r.text = L" ";
    r.x_width = x_width;
    return r;
}

// Reduces the runs to their strings, so that one comparison checks the whole split.
std::vector<std::wstring> texts(const std::vector<text_run>& runs)
{
    std::vector<std::wstring> t;
    for (const auto& r : runs) t.push_back(r.text);
    return t;
}

}  // namespace

// Two words of W 100, 10 letters each, X width 10, one blank between them:
// W = 200, U = 200, S = 4.5, W0 = 134, Wdef = 138.5, Wmin = 127.025, Wmax = 188.975.
TEST(LineFitting, RulesGiveTheirKnownAnswers)
{
    const std::vector<text_run> runs{word(100, 10), space(), word(100, 10)};
    struct row { float avail; float spacing, scale, quality; };
    // At 140 the blank gets 140 - 134 = 6 instead of 4.5, a scale of 1.33. At 160 there are 21.5
    // more than Wdef: half goes to the letters, 10.75 / 200, half to the blank, 10.75 / 4.5, and
    // the quality falls by 21.5 / (Wmax - Wdef). 200 and 100 lie outside Wmin to Wmax and give
    // zeros.
    for (auto [avail, spacing, scale, quality] :
         {row{140, -0.33f, 6.0f / 4.5f, 2 - 6.0f / 4.5f},           // spaces widen
          row{137, -0.33f, 3.0f / 4.5f, 3.0f / 4.5f},               // spaces narrow
          row{160, -0.33f + 21.5f / 400, 1 + 21.5f / 9, 1 - 21.5f / 50.475f},  // shared half and half
          row{200, 0, 0, 0}, row{100, 0, 0, 0}}) {
        const auto r = fit_text_line(runs.begin(), runs.end(), avail);
        EXPECT_NEAR(r.line.spacing, spacing, 1e-4) << avail;
        EXPECT_NEAR(r.line.space_scale, scale, 1e-4) << avail;
        EXPECT_NEAR(r.quality, quality, 1e-4) << avail;
        // The height is reported even for a line that does not fit.
        EXPECT_EQ(r.line.height, 20);
    }
    // Rule 4 at its bounds: quality 0; at Wdef 1. No spaces here (S = 0).
    const std::vector<text_run> one{word(100, 10)};  // W0 = Wdef = 67, Wmin = 62.05, Wmax = 90.1
    // The quality is 1 only at the default width, 100 - 0.33 * 100 = 67, and sinks to 0 at either
    // bound.
    EXPECT_NEAR(fit_text_line(one.begin(), one.end(), 67).quality, 1, 1e-5);
    EXPECT_NEAR(fit_text_line(one.begin(), one.end(), 62.05f).quality, 0, 1e-3);
    EXPECT_NEAR(fit_text_line(one.begin(), one.end(), 90.1f).quality, 0, 1e-3);
}

TEST(LineFitting, ParagraphEndsAreNeverStretched)
{
    const std::vector<text_run> runs{word(100, 10), space(), word(100, 10, 10, 20, L"w\n")};
    // 500 is far above Wmax, where a line without the break would get quality 0. The break keeps
    // the default spacing and full quality.
    auto r = fit_text_line(runs.begin(), runs.end(), 500);
    EXPECT_EQ(r.line.spacing, -0.33f);
    EXPECT_EQ(r.line.space_scale, 1);
    EXPECT_EQ(r.quality, 1);
    // Tighter than the default: s1 = (avail - W - S) / U.
    const std::vector<text_run> nl_only{word(100, 10, 10, 20, L"w\n")};  // S = 0, Wdef = 67
    r = fit_text_line(nl_only.begin(), nl_only.end(), 64);
    // (64 - 100) / 100 = -0.36, a little tighter than the default -0.33, and the quality stays 1.
    EXPECT_NEAR(r.line.spacing, (64.0f - 100) / 100, 1e-5);
    EXPECT_EQ(r.quality, 1);
}

TEST(LineFitting, FitterBreaksAndKeepsOverlongWords)
{
    float height = 0;
    std::vector<line_fit> lines;
    {
        const std::vector<text_run> runs{word(10, 1)};
        // The last line counts as the end of a paragraph, so a short word in a wide space keeps
        // the default spacing.
        EXPECT_EQ(text_line_fitter(height, lines).fit(runs, 500), 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].spacing, -0.33f);
    }
    lines.clear();
    const std::vector<text_run> runs{space(), word(100, 10), space(), word(100, 10), space(), word(100, 10)};
    const float q = text_line_fitter(height, lines).fit(runs, 140);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].begin, runs.begin() + 1);  // leading blanks are not part of a line
    EXPECT_EQ(lines[0].end, runs.begin() + 4);
    EXPECT_EQ(lines[1].begin, runs.begin() + 5);
    // The result is the sum over the lines: 0.667 for the two words in 140 plus 1 for the last
    // line.
    EXPECT_NEAR(q, (2 - 6.0f / 4.5f) + 1, 1e-4);
    // Two lines of 20; nothing is carried over from the fit above.
    EXPECT_EQ(height, 40);

    lines.clear();
    const std::vector<text_run> wide{word(1000, 10), space(), word(10, 1)};
    // A word of 1000 cannot fit into 100, yet it is kept, and the runs after it stay in the same
    // line.
    EXPECT_EQ(text_line_fitter(height, lines).fit(wide, 100), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].end, wide.end());
    EXPECT_EQ(text_line_fitter(height, lines).fit({}, 100), 0);
}

TEST(TextMarkup, RunsOfTheKnownTexts)
{
    std::vector<text_run> runs;
    // Each // closes one code, so the four slashes at the end close the bold and the size. The
    // blank goes to the front of the word after it.
    ASSERT_TRUE(parse_text_markup(L"/s26/bPlease Note////", runs));
    EXPECT_EQ(texts(runs), (std::vector<std::wstring>{L"Please", L" Note"}));
    EXPECT_EQ(runs[1].font.size, 26);
    EXPECT_EQ(runs[1].font.style, 1);
    EXPECT_EQ(runs[1].colour, 0xFF000000u);

    runs.clear();
    ASSERT_TRUE(parse_text_markup(L"Scenes interpreted as /bOn&nbsp;Command//: ", runs));
    // A blank directly before a code becomes a run of its own, since the next word has another
    // font.
    EXPECT_EQ(texts(runs), (std::vector<std::wstring>{L"Scenes", L" interpreted", L" as", L" ",
                                                      L"On&nbsp;Command", L":", L" "}));
    EXPECT_EQ(runs[4].font.style, 1);
    // The run keeps the entity as written; it is replaced only in the text that is drawn.
    EXPECT_EQ(runs[4].drawn_text(), L"On Command");
    EXPECT_EQ(runs[5].font.style, 0);

    runs.clear();
    ASSERT_TRUE(parse_text_markup(L"/cff9ed8f0/bKaltweiß//// wird an /bAusgang&nbsp;1// ausgegeben.", runs));
    EXPECT_EQ(texts(runs), (std::vector<std::wstring>{L"Kaltweiß", L" wird", L" an", L" ",
                                                      L"Ausgang&nbsp;1", L" ausgegeben."}));
    // The eight hex digits are alpha, red, green, blue. After //// the colour is opaque black
    // again.
    EXPECT_EQ(runs[0].colour, 0xFF9ED8F0u);
    EXPECT_EQ(runs[1].colour, 0xFF000000u);
    EXPECT_EQ(runs[4].font.style, 1);

    runs.clear();
    // ~/ stands for a slash within the word and /~ for a tilde. /q is no known code: its slash is
    // dropped and the letter stays.
    ASSERT_TRUE(parse_text_markup(L"a~/b/~c/qd", runs));
    // Every code ends the word before it, also the literal ones.
    EXPECT_EQ(texts(runs), (std::vector<std::wstring>{L"a/b", L"~c", L"qd"}));
}

TEST(TextMarkup, RefusedValuesKeepTheStacksSound)
{
    std::vector<text_run> runs;
    // A face of 7 opens with the current face; closing it more often than
    // opened reads no missing value.
    ASSERT_TRUE(parse_text_markup(L"/f1x/f7y//z////w/c/bq", runs));
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[1].font.face, 1);
    EXPECT_EQ(runs[2].font.face, 1);
    EXPECT_EQ(runs[3].font.face, 0);
    EXPECT_EQ(runs[4].font.style, 1);
    EXPECT_EQ(runs[4].colour, 0xFF000000u);

    runs.clear();
    ASSERT_TRUE(parse_text_markup_with_space_runs(L"a b\nc\n", runs));
    // Here each blank is a run of its own, while a line break stays at the end of its word.
    EXPECT_EQ(texts(runs), (std::vector<std::wstring>{L"a", L" ", L"b\n", L"c\n"}));
    text_run t;
    t.text = L" word\n";
    t.trim();
    EXPECT_EQ(t.text, L"word");
}

TEST(TextMarkup, MeasuringAndSharedFonts)
{
    test_app();
    std::vector<text_run> runs;
    parse_text_markup(L"/bHello// Hello", runs);
    ASSERT_EQ(runs.size(), 2u);
    runs[0].measure_spaced();
    EXPECT_EQ(runs[0].length, 5);
    EXPECT_GT(runs[0].width, 0);
    EXPECT_GT(runs[0].x_width, 0);
    QImage image = make_argb_bitmap(400, 100);
    // Declared after the image, so the painter ends first; Qt needs the paint device to outlive
    // it.
    QPainter g(&image);
    font_cache fonts;
    runs[0].draw(g, fonts, {0, 0}, false);
    text_run same = runs[0];
    same.draw(g, fonts, {0, 40}, true);
    runs[1].draw(g, fonts, {100, 0}, true);
    // Three draws but two fonts, bold and regular: the copied run finds the font of the first.
    EXPECT_EQ(fonts.size(), 2u);
}

TEST(PictureHelpers, ColourBandKnownAnswers)
{
    const auto stops = dali_0_10v_band_stops();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stops[i], 0x00FE0000u) << i;
    // Red is in the high byte: stop 4 has red 248 and blue 6, stop 35 red 4 and blue 250, and stop
    // 99 is nearly red again with green 8.
    EXPECT_EQ(stops[4], (248u << 16) | 6u);
    EXPECT_EQ(stops[35], (4u << 16) | 250u);
    EXPECT_EQ(stops[99], (246u << 16) | (8u << 8));
    shared_picture band;
    make_dali_0_10v_colour_band(band);
    EXPECT_EQ(band.image->size(), QSize(800, 60));
    EXPECT_EQ(band.key, sha1_digest("2x 0-10V dali rgb color band"));
    EXPECT_EQ(qAlpha(band.image->pixel(0, 0)), 255);
}

TEST(PictureHelpers, FadeOutlinesAndClones)
{
    shared_picture p;
    p.image = share_image(make_argb_bitmap(20, 20, 0xFF000000));
    fill_white_fade(p, false);
    EXPECT_EQ(p.image->pixel(19, 10), 0xFF000000u);  // last column untouched
    EXPECT_EQ(p.image->pixel(10, 19), 0xFF000000u);  // last row untouched
    EXPECT_GT(qRed(p.image->pixel(10, 17)), 200);    // nearly white at the end point
    EXPECT_LT(qRed(p.image->pixel(10, 0)), 20);

    // Half of 0.5 times the shorter side, 100, is 25. The same sum gives 5 for 0.1, which is
    // raised to 10.
    EXPECT_EQ(balloon_corner_radius({200, 100}, 0.5f), 25);
    EXPECT_EQ(balloon_corner_radius({200, 100}, 0.1f), 10);
    QPainterPath left, none;
    add_balloon_outline(left, {100, 10}, {0, 10}, 0.1f);
    EXPECT_LT(left.boundingRect().left(), 2);  // the tab tip at x = 1
    EXPECT_GT(left.boundingRect().right(), 110);
    // The point (50, 20) lies inside the balloon, so no tab is added and the plain outline
    // remains, one pixel in on every side: 98 by 48.
    add_balloon_outline(none, {100, 50}, {50, 20}, 0.1f);
    EXPECT_EQ(none.boundingRect().toRect(), QRect(1, 1, 98, 48));

    auto outline = make_rounded_outline_path({0, 0, 40, 20}, 5);
    EXPECT_EQ(outline->primitives.size(), 8u);
    EXPECT_FALSE(outline->brush);

    const shared_picture copy = clone_picture(p);
    // The clone has an image of its own with equal pixels, so drawing on one does not change the
    // other.
    EXPECT_NE(copy.image, p.image);
    EXPECT_EQ(copy.key, p.key);
    EXPECT_EQ(*copy.image, *p.image);
}

TEST(PictureHelpers, MarkupReaders)
{
    std::size_t pos = 0;
    std::uint32_t v = 0;
    EXPECT_TRUE(read_markup_hex(L"ff00ff00ff", pos, v));
    EXPECT_EQ(v, 0xFF00FF00u);
    // At most eight digits are read, and the last two stay for the caller.
    EXPECT_EQ(pos, 8u);
    pos = 0;
    EXPECT_FALSE(read_markup_hex(L"xyz", pos, v));
    EXPECT_EQ(pos, 0u);
    float f = 0;
    pos = 0;
    EXPECT_TRUE(read_markup_float(L"26.5/b", pos, f));
    EXPECT_EQ(f, 26.5f);
    pos = 0;
    EXPECT_FALSE(read_markup_float(L"1.2.3", pos, f));
    // Unlike the hex reader above, a refused number still moves pos past its characters.
    EXPECT_EQ(pos, 5u);
    // A position beyond the end of the text must be refused, not read.
    pos = 9;
    EXPECT_FALSE(read_markup_unsigned(L"12", pos, v));
    // The inserted text holds the pattern itself; it is not searched again, which would never end.
    EXPECT_EQ(replace_all_copy(L"a{n}", L"{n}", L"{n}{n}"), L"a{n}{n}");
}
