/*
 * A run holds all it needs to be drawn: text, font key and colour. Its size fields stay 0 until
 * measure or measure_spaced fills them in. Fonts are made from the key and shared through a
 * font_cache that the caller owns.
 */
#pragma once
// Formatted words of the inline hint markup ("/s26/bPlease Note////") and
// their measuring and drawing. Sizes are in points.

#include <QFont>
#include <QPainter>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct font_key {
    std::uint8_t face = 0;
    float size = 20;
    std::uint8_t style = 0;  // 1 bold, 2 italic, 4 underline
    // Compares the same three fields as ==, so keys that differ in any of them get separate fonts
    // in the cache.
    friend bool operator<(const font_key& a, const font_key& b)
    {
        if (a.face != b.face) return a.face < b.face;
        if (a.style != b.style) return a.style < b.style;
        return a.size < b.size;
    }
    friend bool operator==(const font_key&, const font_key&) = default;
};

using font_cache = std::map<font_key, std::shared_ptr<QFont>>;
QFont make_run_font(const font_key& key);

struct text_run {
    std::wstring text;
    font_key font;
    std::uint32_t colour = 0xFF000000;
    float width = 0, height = 0;
    std::int32_t length = 0;
    // Width of a padded "X", set by measure_spaced and read by draw_spaced.
    float x_width = 0;

    std::wstring drawn_text() const;  // "&nbsp;" as blanks
    QSizeF measure();
    QSizeF measure_spaced();
    void draw(QPainter& g, font_cache& fonts, QPointF position, bool drop_leading_blank) const;
    float draw_spaced(QPainter& g, font_cache& fonts, QPointF position, float spacing) const;
    void trim();
};

// Appends to runs without clearing it; after a false return, the runs parsed so far remain.
bool parse_text_markup(const std::wstring& source, std::vector<text_run>& runs);
bool parse_text_markup_with_space_runs(const std::wstring& source, std::vector<text_run>& runs);
