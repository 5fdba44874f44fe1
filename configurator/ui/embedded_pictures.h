#pragma once
// Pictures stored inside the program as SVG documents (our own artwork from
// resources/pictures, numbered from 1), rendered once to PNG files in the
// user's picture cache and loaded from there.

#include "configurator/ui/shared_picture.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <span>

std::size_t embedded_picture_total();
std::span<const std::uint8_t> embedded_picture_entry(int number);

// The stored form: LEB128 SVG length, then the SVG itself (or an MCM stream,
// which is refused: none is stored here).
QImage render_embedded_svg(std::span<const std::uint8_t> stored);
bool write_embedded_svg_as_png(std::span<const std::uint8_t> stored, const std::filesystem::path& file);

// Picture of embedded image `number`; key = digest of the stored bytes.
shared_picture& load_embedded_picture(shared_picture& out, int number, bool key_only);
