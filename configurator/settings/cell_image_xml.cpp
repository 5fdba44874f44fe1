/*
 * Turns rows of optional bytes into "data" elements and back, for the templates that save and load
 * cell images of a fixed size. Writing groups neighbouring present cells into runs; reading first
 * matches the element's "id" against the image's own and then fills a buffer that the caller
 * supplies. Two readers share the same parsing helpers: the tolerant one passes over damaged
 * elements, the strict one gives up at the first. Both may have filled part of a run before they
 * stop, so the templates hand in a scratch array and copy it to the image after a true result.
 */
#include "configurator/settings/cell_image_xml.h"

#include <fmt/format.h>

#include <charconv>
#include <climits>
#include <cstdlib>

std::string join_hex_bytes(const std::vector<uint8_t>& bytes, const std::string& separator)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += separator;
        out += fmt::format("{:02X}", bytes[i]);
    }
    return out;
}

std::vector<std::string> split_text(const std::string& text, char separator)
{
    std::vector<std::string> out;
    size_t start = 0;
    // The test is <= so that a text ending in a separator still gets its last, empty round.
    // Setting end to the text's size for the last piece makes start one larger than the size,
    // which ends the loop. With ',' the text "01,,03" gives "01" and "03".
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

namespace {

bool parse_decimal_i32(const char* text, int32_t& out)
{
    if (!text || !*text) return false;
    const char* end = text + std::char_traits<char>::length(text);
    int32_t v = 0;
    // from_chars takes a leading minus but no plus, blanks or 0x, and the ptr test refuses
    // trailing characters: "-5" reads, "+5" and "5 " do not. The caller's variable is written on
    // success alone.
    const auto [ptr, ec] = std::from_chars(text, end, v, 10);
    if (ec != std::errc() || ptr != end) return false;
    out = v;
    return true;
}

// An integer attribute as the settings files have always been read:
// blanks, a sign, decimal or 0x-hexadecimal digits up to the first other
// character; no digits read as 0, values out of range are clamped.
int32_t parse_loose_int(const char* text)
{
    const long long v = std::strtoll(text, nullptr, 0);
    // Clamping comes before the cast because a plain cast could wrap: 4294967296 would become
    // offset 0 and overwrite the first cells. Clamped to INT32_MAX it fails the range check in
    // read_runs instead.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A piece that is no hex byte gives no value: a damaged file must not
// turn into zeros that a later write sends to the device.
optional_byte parse_hex_byte(const std::string& piece)
{
    unsigned v = 0;
    const char* end = piece.data() + piece.size();
    const auto [ptr, ec] = std::from_chars(piece.data(), end, v, 16);
    // The whole piece must be hex digits with a value up to FF: "A0" gives 160, while "100" (256),
    // "0x1F" (stops at the x) and " 01" give no value.
    if (ec != std::errc() || ptr != end || v > 255 || piece.empty() || piece[0] == '-' || piece[0] == '+')
        return std::nullopt;
    return static_cast<uint8_t>(v);
}

}  // namespace

namespace cell_image_detail {

void write_runs(pugi::xml_node element, uint32_t id, const optional_byte* cells, size_t count)
{
    // append_attribute adds without looking for an existing "id", so the element passed in has to
    // be a fresh one.
    element.append_attribute("id") = id;
    size_t i = 0;
    while (i < count) {
        if (!cells[i].has_value()) {
            ++i;
            continue;
        }
        // The run's start is kept because the inner loop moves i on to the first absent cell or
        // the end. Each run holds at least one byte, so no empty "data" element is written.
        const size_t start = i;
        std::vector<uint8_t> run;
        while (i < count && cells[i].has_value()) run.push_back(cells[i++].value());
        pugi::xml_node data = element.append_child("data");
        data.append_attribute("offset") = static_cast<unsigned>(start);
        data.text().set(join_hex_bytes(run, ",").c_str());
    }
}

namespace {

// Whether the element is there and its "id" is wholly the decimal id.
bool names_image(pugi::xml_node element, uint32_t id)
{
    if (!element) return false;
    int32_t read_id = 0;
    if (!parse_decimal_i32(element.attribute("id").value(), read_id)) return false;
    return read_id >= 0 && static_cast<uint32_t>(read_id) == id;
}

}  // namespace

bool read_runs(pugi::xml_node element, uint32_t id, optional_byte* out, size_t count, bad_hex_piece bad,
               xml_offset offsets)
{
    if (!names_image(element, id)) return false;
    for (pugi::xml_node data = element.child("data"); data; data = data.next_sibling()) {
        // next_sibling() without a name also stops at comments and text nodes, which carry no run.
        if (data.type() != pugi::node_element) continue;
        const pugi::xml_attribute offset_attribute = data.attribute("offset");
        if (!offset_attribute) continue;
        int32_t offset = 0;
        if (offsets == xml_offset::decimal) {
            if (!parse_decimal_i32(offset_attribute.value(), offset)) continue;
        } else {
            offset = parse_loose_int(offset_attribute.value());
        }
        // An offset outside the image drops this element alone; the ones after it are still read.
        if (offset < 0 || static_cast<size_t>(offset) >= count) continue;
        size_t cell = static_cast<size_t>(offset);
        if (bad != bad_hex_piece::absent) {
            const std::string text = data.text().get();
            // An empty element holds no value: a 0 stored as present would be
            // a value nobody chose, and the next Write would send it.
            if (text.empty()) continue;
            size_t start = 0;
            // Here the piece between two commas keeps its cell. "01,,03" at offset 4 sets cell 4
            // to 1 and cell 6 to 3, and cell 5 becomes absent or 0 as the mode says. Bytes past
            // the image's end are dropped.
            while (start <= text.size() && cell < count) {
                size_t end = text.find(',', start);
                if (end == std::string::npos) end = text.size();
                const optional_byte piece = parse_hex_byte(text.substr(start, end - start));
                out[cell++] = bad == bad_hex_piece::zero ? optional_byte(piece.value_or(0)) : piece;
                start = end + 1;
            }
            continue;
        }
        // split_text drops empty pieces, so "01,,03" at offset 4 fills cells 4 and 5. A piece such
        // as "ZZ" is not empty: it uses up a cell and leaves it absent.
        for (const std::string& piece : split_text(data.text().get(), ',')) {
            if (cell >= count) break;
            out[cell++] = parse_hex_byte(piece);
        }
    }
    return true;
}

bool read_runs_strict(pugi::xml_node element, uint32_t id, optional_byte* out, size_t count)
{
    if (!names_image(element, id)) return false;
    for (pugi::xml_node data = element.child("data"); data; data = data.next_sibling()) {
        if (data.type() != pugi::node_element) continue;
        int32_t offset = 0;
        // A missing "offset" gives an empty text, which does not parse, so it is refused here too.
        if (!parse_decimal_i32(data.attribute("offset").value(), offset)) return false;
        if (offset < 0 || static_cast<size_t>(offset) >= count) return false;
        const std::string text = data.text().get();
        if (text.empty()) return false;
        size_t cell = static_cast<size_t>(offset), start = 0;
        while (start <= text.size()) {
            size_t end = text.find(',', start);
            if (end == std::string::npos) end = text.size();
            const optional_byte byte = parse_hex_byte(text.substr(start, end - start));
            // The bounds test must stay ahead of the write below, since the offset check covers
            // the first byte of the run and not its length.
            if (!byte || cell >= count) return false;
            out[cell++] = byte;
            start = end + 1;
        }
    }
    // An element with the right id and no "data" children gets here as well and counts as an image
    // with all cells absent.
    return true;
}

}  // namespace cell_image_detail

pugi::xml_node find_bank_element(pugi::xml_node node, uint8_t bank)
{
    if (!node) return {};
    for (pugi::xml_node b = node.child("bank"); b; b = b.next_sibling("bank")) {
        int32_t id = 0;
        if (parse_decimal_i32(b.attribute("id").value(), id) && id == bank) return b;
    }
    return {};
}
