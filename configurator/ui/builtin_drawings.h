#pragma once
// The built-in drawings, numbers 1 to 56, packed inside the program (our own
// drawings from resources/drawings; numbers without one hold a neutral
// placeholder). Each number's slice is its LEB128 XML length, then the XML
// itself or its raw Brotli stream.

#include "configurator/ui/drawing.h"
#include "configurator/ui/packed_slices.h"

#include <cstdint>
#include <optional>
#include <span>

const packed_slice_table& builtin_drawing_table();
std::span<const std::uint8_t> builtin_drawing_data();
std::size_t builtin_drawing_total();
// The packed slice of a number; empty for a number outside the set.
std::span<const std::uint8_t> builtin_drawing_entry(std::uint32_t number);
// Unpacks and reads a packed slice: nothing when it does not parse or holds no
// "drawing" element (the first one under the "drawings" root, else a
// top-level one); a default-constructed drawing when the payload does not
// decode.
std::optional<xml_drawing> read_packed_drawing(std::span<const std::uint8_t> entry);
std::optional<xml_drawing> load_builtin_drawing(std::uint32_t number);
// The digest of a number's packed slice, taken once and kept (the drawing's
// picture key); no digest for a number outside the set.
sha1_digest get_builtin_drawing_digest(std::uint32_t number);
shared_picture& get_builtin_drawing_picture(shared_picture& out, std::uint32_t number, bool key_only);
