#pragma once
// Pictures described by constant record lists compiled into the program:
// placements of registry pictures, shapes and texts. A picture is up to three
// list sets drawn in that order (placements, shapes, texts); every
// coordinate is moved by the integer offset of the drawing call.

#include <QPainter>
#include <QPoint>

#include <cstdint>
#include <string>

// Shape kinds (the values of the constant lists).
enum shape_kind : std::int32_t {
    shape_end = -1,
    shape_pen = 0,
    shape_line = 1,
    shape_rect = 2,
    shape_filled_rect = 3,
    shape_ellipse = 4,
    shape_filled_ellipse = 5,
    shape_path_start = 6,
    shape_path_line = 7,
    shape_path_stroke = 8,
    shape_path_close_stroke = 9,
    shape_path_close_fill = 10,
    shape_path_close_clear = 11,
    shape_shadow_rect = 12,
    shape_arc = 13,
    shape_soft_hband = 14,
    shape_soft_vband = 15,
    shape_arrow_start = 16,
    shape_arrow_end = 17,
    shape_arrow_both = 18,
    shape_filled_rounded_rect = 19,
    shape_rounded_rect = 20,
    shape_clear_ellipse = 21,
};

struct picture_shape_record {
    std::int32_t kind;
    std::uint32_t colour;  // ARGB
    float width;           // pen width; the radius for arcs and rounded rectangles
    float a, b, c, d;      // x, y, width, height or x1, y1, x2, y2
};
static_assert(sizeof(picture_shape_record) == 28);

// Placement ids below 1 that mean something.
inline constexpr std::int32_t placement_end = -1;
inline constexpr std::int32_t placement_canvas = -2;  // x, y: canvas width and height
inline constexpr std::int32_t placement_clip = -3;     // x, y, scale, angle: clip rectangle
inline constexpr std::int32_t placement_unclip = -4;

struct picture_placement_record {
    std::int32_t id;
    float x, y;
    float scale;
    float angle;            // degrees, clockwise, about the top-left corner
    std::uint32_t effect;   // 0 none, 0xFFFFFFFF negative, 0xFFFFFFFE greyed, else a COLORREF tint
};
static_assert(sizeof(picture_placement_record) == 24);

// A text is either a literal or, with a null text, a string-table id; a
// record with neither ends the list.
struct picture_text_record {
    const wchar_t* text;
    std::uint32_t text_id;
    std::int32_t font;  // 0 "Arial", 1 "Lucida Sans Serif"
    float size;         // pixels
    std::uint8_t style; // 1 bold, 2 italic, 4 underline, 8 strikeout
    std::int16_t x, y;
    float horizontal_scale;
    float spacing;      // extra advance per glyph, a fraction of the width of "H"
    float angle;        // degrees, clockwise
    std::uint32_t colour;

    bool ends_list() const { return !text && text_id == 0; }
};

// The 32 bytes that follow the text in the record's stored form, in which
// its fingerprint is taken.
void text_record_layout(const picture_text_record& r, std::uint8_t out[32]);

constexpr picture_shape_record make_shape_record(std::int32_t kind, std::uint32_t colour, float width, float a,
                                                 float b, float c, float d)
{
    return {kind, colour, width, a, b, c, d};
}
constexpr picture_placement_record make_placement_record(std::int32_t id, float x, float y, float scale = 1,
                                                         float angle = 0, std::uint32_t effect = 0)
{
    return {id, x, y, scale, angle, effect};
}
constexpr picture_text_record make_text_record(const wchar_t* text, std::int32_t font, float size,
                                               std::uint8_t style, std::int16_t x, std::int16_t y,
                                               float horizontal_scale, float spacing, float angle,
                                               std::uint32_t colour)
{
    return {text, 0, font, size, style, x, y, horizontal_scale, spacing, angle, colour};
}
inline constexpr picture_shape_record shape_list_end{shape_end, 0, 0, 0, 0, 0, 0};
inline constexpr picture_placement_record placement_list_end{placement_end, 0, 0, 0, 0, 0};
inline constexpr picture_text_record text_list_end{nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void draw_placement_records(QPainter& g, const picture_placement_record* list, QPoint offset);
void draw_shape_records(QPainter& g, const picture_shape_record* list, QPoint offset);
// count 0: up to the end mark.
void draw_text_records(QPainter& g, const picture_text_record* list, int count, QPoint offset);
void draw_glyph_text(QPainter& g, std::int32_t font, float size, std::uint8_t style, std::uint32_t colour,
                     const std::wstring& text, float x, float y, float horizontal_scale, float spacing,
                     float angle);

// The list sets (null-terminated arrays of lists) drawn in the order
// placements, shapes, texts; any of them may be null.
void draw_element_lists(QPainter& g, const picture_placement_record* const* placements,
                        const picture_shape_record* const* shapes, const picture_text_record* const* texts,
                        QPoint offset);

// The quality settings every element-list picture is drawn with.
void prepare_element_painter(QPainter& g);
