#pragma once
// Picture sets: the rows of the catalogue that give a device its picture as
// a diagram the program carries, a drawing or picture of the picture library,
// or only the positions of its parts' markers; and the diagram builder that
// turns a diagram definition into a vector drawing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configurator/products/catalogue_data.h"
#include "configurator/ui/drawing.h"
#include "configurator/ui/shared_picture.h"

class CDALIDevice;

// The texts a drawing's placeholders take ("{current}" -> "350").
using picture_context = placeholder_map;

// The search key of a device: production date (year - 2000) << 8 | week and
// hardware version major << 8 | revision ('a' = 0), each 0 when not read.
struct picture_set_key {
    int32_t type = 0;
    int32_t article = -1;
    std::string suffix;
    uint8_t product_code = 0;
    uint16_t hardware = 0;
    uint16_t production = 0;
};
picture_set_key make_picture_set_key(const CDALIDevice& device);

// The first matching row, then the matching rows of kind 0 directly after it.
std::vector<const picture_set_row*> find_device_picture_rows(const picture_set_key& key);

// The diagram as a drawing: bitmaps, texts, screen texts, then one path
// element per figure-adding command, moved by the diagram's origin.
struct diagram_drawing {
    xml_drawing drawing;
    float line_width = 0;
};
diagram_drawing build_diagram_drawing(const diagram_definition& diagram, const picture_context& context);

// Kind 1 the diagram; kind 2 a built-in drawing (0x20001..0x21387, its key
// texts replaced by the row's values) or a drawing of one library picture;
// kind 3 one picture of the program's image store; kind 0 empty.
xml_drawing picture_element_to_drawing(const picture_set_row& row, const picture_context& context);
// The same choice rendered (key_only: the picture's identity alone).
shared_picture picture_element_to_image(const picture_set_row& row, const picture_context& context,
                                        bool key_only = false);

// The device's picture from its picture set: empty when no row matches.
// load_images false gives the pictures' identities only (no image, no
// marker drawn). mark_part draws the row's marker at the position of the
// device's part number (part numbers above the row's count: no marker).
shared_picture& get_device_picture_set(shared_picture& out, const CDALIDevice& device, bool load_images,
                                       bool mark_part, const picture_context& context);
// As above, the part number given by the caller (0: no marker).
shared_picture& get_device_picture_set(shared_picture& out, const CDALIDevice& device, bool load_images,
                                       int part, const picture_context& context);

// Marker styles 0..9 of the rows as marker codes; 0 for any other style.
uint32_t picture_set_marker_code(uint8_t style);
