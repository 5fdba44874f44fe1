#pragma once
// Small operations shared by the code-drawn pictures: the 0-10 V colour band,
// the white fade, balloon and rounded outlines, a deep picture copy, and the
// number readers of the inline text markup.

#include "configurator/ui/drawing.h"
#include "configurator/ui/shared_picture.h"

#include <QPainterPath>

#include <cstdint>
#include <string>

shared_picture& make_dali_0_10v_colour_band(shared_picture& out);
// The 100 stops (0x00RRGGBB) of the band, for voltages 700 + 93 i mV.
std::vector<std::uint32_t> dali_0_10v_band_stops();
void fill_white_fade(shared_picture picture, bool upward);
void add_balloon_outline(QPainterPath& path, QSize body, QPoint pointer, float corner_factor);
// The corner radius the balloon outline uses.
float balloon_corner_radius(QSize body, float corner_factor);
void add_rounded_outline_primitives(picture_element_path& path, const rect_f& rect, float radius);
std::shared_ptr<picture_element_path> make_rounded_outline_path(const rect_f& rect, float radius);
shared_picture clone_picture(const shared_picture& source);
// A picture read from a file as the screen shows it: a colour profile the
// file carries is applied (the pixels converted to sRGB); without one the
// pixels stay as stored.
QImage colour_corrected(QImage image);

bool read_markup_hex(const std::wstring& text, std::size_t& pos, std::uint32_t& value);
bool read_markup_float(const std::wstring& text, std::size_t& pos, float& value);
bool read_markup_unsigned(const std::wstring& text, std::size_t& pos, std::uint32_t& value);
std::wstring replace_all_copy(const std::wstring& text, const std::wstring& what, const std::wstring& with);
