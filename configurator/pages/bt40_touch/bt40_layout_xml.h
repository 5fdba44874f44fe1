#pragma once
// One BT40 layout as the "layout" element of the layout files and of the
// settings export: its number and part, the buttons with their link or
// function, destinations and the two commands, the macro area and the
// layout picture, both as Base64.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "configurator/pages/bt40_touch/bt40_settings.h"

namespace bt40_layout_xml {

// A layout file's root element.
inline constexpr const char* file_root = "dali-bt-layout";
// The most buttons a read takes (the rest of a longer list is cut), and the
// largest picture it decodes: a layout file comes from outside, so the sizes
// it gives are bounded (8 MiB is far above any panel picture), and a larger
// picture is left out instead of filling memory and the temporary folder.
inline constexpr size_t max_read_buttons = 14;
inline constexpr size_t max_picture_bytes = 8u << 20;

// The "layout" element is written by layout_record::write_xml and read by
// layout_record::read_xml (bt40_settings.h).

}  // namespace bt40_layout_xml
