#pragma once
// Pictures stored inside the program as SVG documents, numbers 2 and 7 to 59
// (our own artwork from resources/pictures; numbers without one hold a
// neutral placeholder), rendered once to PNG files in the user's picture
// cache and loaded from there.

#include "configurator/ui/packed_slices.h"
#include "configurator/ui/shared_picture.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <span>

const packed_slice_table& embedded_picture_table();
std::span<const std::uint8_t> embedded_picture_data();
std::size_t embedded_picture_total();
// The packed slice of a number; empty for a number outside the set.
std::span<const std::uint8_t> embedded_picture_entry(int number);

// The stored form: LEB128 SVG length, then the SVG itself (or an MCM stream,
// which is refused: none is stored here).
QImage render_embedded_svg(std::span<const std::uint8_t> stored);
bool write_embedded_svg_as_png(std::span<const std::uint8_t> stored, const std::filesystem::path& file);

// Picture of embedded image `number`; key = digest of the stored bytes.
shared_picture& load_embedded_picture(shared_picture& out, int number, bool key_only);
