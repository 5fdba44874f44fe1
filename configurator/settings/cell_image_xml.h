#pragma once
// The XML form of raw cell images in settings files: the element (named by
// the caller, "bank" or "raw") carries attribute "id" and one "data" element
// per run of consecutive present cells, with attribute "offset" (the run's
// first cell) and the run's bytes as text, "{:02X}" joined by ",". Absent
// cells are not written. Example: bank 2 with cells 0..2 = 1, 160, 255 and
// 10..11 = 5, 0 gives <bank id="2"><data offset="0">01,A0,FF</data>
// <data offset="10">05,00</data></bank>.

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "configurator/model/data_array.h"
#include "configurator/model/memory_bank.h"

std::string join_hex_bytes(const std::vector<uint8_t>& bytes, const std::string& separator);
// The pieces between separators; empty pieces are dropped.
std::vector<std::string> split_text(const std::string& text, char separator);

// What a piece of a "data" text that is no hex byte gives: no value (the
// default: a damaged file must not turn into zeros a later write sends), or
// 0 where the file's own layout says so. With absent, empty pieces are
// dropped, as the settings files have always been read; with
// absent_in_place and zero every piece between two commas, an empty one
// too, holds its cell, so the pieces after it keep their places.
enum class bad_hex_piece { absent, absent_in_place, zero };

// How the "offset" of a "data" element is read: loosely, as the settings
// files have always been read (a sign, decimal or 0x-hexadecimal digits up
// to the first other character, no digits as 0), or only as a whole decimal
// number, where anything else passes the element over.
enum class xml_offset { loose, decimal };

namespace cell_image_detail {
void write_runs(pugi::xml_node element, uint32_t id, const optional_byte* cells, size_t count);
// false (and out untouched) for a missing, malformed or foreign id.
bool read_runs(pugi::xml_node element, uint32_t id, optional_byte* out, size_t count,
               bad_hex_piece bad = bad_hex_piece::absent, xml_offset offsets = xml_offset::loose);
// false as well for any "data" element that does not read whole: an offset
// that is missing, no whole decimal number or outside the image, a text that
// is empty or holds a piece that is no hex byte, bytes past the image's end.
bool read_runs_strict(pugi::xml_node element, uint32_t id, optional_byte* out, size_t count);
}  // namespace cell_image_detail

template <size_t N>
void save_to_xml(pugi::xml_node element, const DALIDataArray<N>& image)
{
    cell_image_detail::write_runs(element, image.id, image.cells.data(), N);
}

// Replaces the whole image with the element's content; false (nothing
// changed) when the id is missing, malformed or not the image's own. A piece
// of a "data" text that is no hex byte leaves its cell absent.
// One reader for every cell image (the banks of every settings class and
// the raw parameter images), so it is no member of a bank class; each
// caller names the rules of its file (bad pieces, offsets).
template <size_t N>
bool load_from_xml(pugi::xml_node element, DALIDataArray<N>& image, bad_hex_piece bad = bad_hex_piece::absent,
                   xml_offset offsets = xml_offset::loose)
{
    std::array<optional_byte, N> cells{};
    if (!cell_image_detail::read_runs(element, image.id, cells.data(), N, bad, offsets)) return false;
    image.cells = cells;
    return true;
}

// As load_from_xml, but an element with any damaged "data" element is refused
// whole (false, nothing changed): for imports where a bank with holes must
// fail the import rather than go to the device.
template <size_t N>
bool load_from_xml_strict(pugi::xml_node element, DALIDataArray<N>& image)
{
    std::array<optional_byte, N> cells{};
    if (!cell_image_detail::read_runs_strict(element, image.id, cells.data(), N)) return false;
    image.cells = cells;
    return true;
}

// The first "bank" child whose "id" is wholly the decimal number bank.
pugi::xml_node find_bank_element(pugi::xml_node node, uint8_t bank);

// The names the bank tools and the settings import use for the same two.
template <size_t N>
void write_bank_xml(pugi::xml_node element, const DALIDataArray<N>& image)
{
    save_to_xml(element, image);
}
inline pugi::xml_node find_memory_bank_element(pugi::xml_node banks, uint8_t bank)
{
    return find_bank_element(banks, bank);
}
