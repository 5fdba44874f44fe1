#pragma once
// The set of built-in drawings, numbered from 1, stored packed inside the
// program (our own artwork from resources/drawings).

#include "configurator/ui/drawing.h"

#include <cstdint>
#include <optional>
#include <span>

std::size_t builtin_drawing_total();
// The packed entry of a number (LEB128 XML length, then XML or Brotli); empty
// for a number outside the set.
std::span<const std::uint8_t> builtin_drawing_entry(std::uint32_t number);
// Unpacks and reads a packed entry: nothing when it does not parse; a
// default-constructed drawing when the payload does not decode.
std::optional<xml_drawing> read_packed_drawing(std::span<const std::uint8_t> entry);
std::optional<xml_drawing> load_builtin_drawing(std::uint32_t number);
sha1_digest get_builtin_drawing_digest(std::uint32_t number);
shared_picture& get_builtin_drawing_picture(shared_picture& out, std::uint32_t number, bool key_only);
