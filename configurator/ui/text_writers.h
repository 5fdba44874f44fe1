#pragma once
// The text writers and the image stamp that drawings and nameplates use: text
// drawn glyph by glyph with a horizontal stretch, a letter spacing (a multiple
// of the width of "H") and an angle, and pictures drawn scaled, turned about
// their top-left corner and recoloured.

#include "configurator/ui/shared_picture.h"

#include <QFont>
#include <QPainter>

#include <cstdint>
#include <map>
#include <string>

using placeholder_map = std::map<std::wstring, std::wstring>;

// Face table of the writers: 0 "Arial", 1 "Lucida Sans Serif", 2 "Segoe UI".
const wchar_t* writer_face_name(std::uint8_t face_index);

// Every occurrence of from (never empty), left to right; inserted text is not
// searched again.
void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to);

class gdiplus_text_writer {
public:
    // Style bits: 1 bold, 2 italic, 4 underline, 8 strikeout; size in pixels.
    void prepare(std::uint8_t face_index, float size, std::uint8_t style, std::uint32_t colour);
    bool draw_text(QPainter& g, const std::wstring& text, std::uint8_t face_index, float size,
                   std::uint8_t style, const float position[2], float horizontal_scale, float spacing,
                   float angle, std::uint32_t colour, const int offset[2]);
    bool draw_text_with_values(QPainter& g, const std::wstring& text, std::uint8_t face_index,
                               float size, std::uint8_t style, const float position[2],
                               float horizontal_scale, float spacing, float angle,
                               std::uint32_t colour, const placeholder_map& values,
                               const int offset[2]);
    int* draw_text_end(int end[2], QPainter& g, const std::wstring& text, std::uint8_t face_index,
                       float size, std::uint8_t style, const float position[2],
                       float horizontal_scale, float spacing, float angle, std::uint32_t colour,
                       const int offset[2]);

    // Measured width of one character as GDI+ measures it: the advance plus
    // its padding of one sixth of the em on each side.
    float measure_char(wchar_t ch) const;
    float h_width() const { return h_width_; }
    int fonts_made() const { return fonts_made_; }
    int brushes_made() const { return brushes_made_; }

private:
    void run(QPainter& g, const std::wstring& text, const float position[2], float s, float spacing,
             float angle, const int offset[2], float end[2]);

    QFont font_;
    bool has_font_ = false;
    std::wstring face_name_;
    float size_ = 0;
    std::uint8_t style_ = 0;
    std::uint32_t colour_ = 0;
    bool has_brush_ = false;
    float h_width_ = 0;
    int fonts_made_ = 0;
    int brushes_made_ = 0;
};

// Texts that must look like ordinary dialog text: whole-pixel positions and a
// character height in pixels. Drawn straight onto the target with its colour
// and coverage, so black text stays visible.
class gdi_text_writer {
public:
    bool select_font(std::uint8_t face_index, int size, std::uint8_t style, float angle);
    bool draw_text(QPainter& g, const std::wstring& text, std::uint8_t face_index, int size,
                   std::uint8_t style, const int position[2], float spacing, float angle,
                   std::uint32_t colour, const int offset[2]);
    // Keys are bare names ("label") and are searched as "{label}"; a key that
    // already carries its braces is searched as it stands, so both conventions
    // of the placeholder maps replace.
    bool draw_text_with_values(QPainter& g, const std::wstring& text, std::uint8_t face_index,
                               int size, std::uint8_t style, const int position[2], float spacing,
                               float angle, std::uint32_t colour, const placeholder_map& values,
                               const int offset[2]);
    float h_width() const { return h_width_; }

private:
    QFont font_;
    bool has_font_ = false;
    std::uint8_t face_index_ = 255;
    int size_ = 0;
    std::uint8_t style_ = 255;
    float angle_ = 360.0f;
    float h_width_ = 0;
};

// Effects: 0 none, -1 negative, -2 greyed, -3 the third matrix, any other
// value a tint (red, green, blue factors byte / 127 from the low three bytes).
bool stamp_picture(QPainter& g, const shared_picture& picture, const float position[2],
                   const float& scale, const float& angle, const int& effect, const int offset[2]);
QImage apply_picture_effect(const QImage& image, int effect);

gdiplus_text_writer& shared_gdiplus_text_writer();
gdi_text_writer& shared_gdi_text_writer();
