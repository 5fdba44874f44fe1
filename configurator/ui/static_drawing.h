#pragma once
// Pictures described entirely by constant record lists: nameplates, the
// prepared hint balloons and chart backgrounds. The drawing points at its
// lists (it does not own them) and owns only the texts added at run time.

#include "configurator/ui/element_lists.h"
#include "configurator/ui/sha1_digest.h"
#include "configurator/ui/shared_picture.h"

#include <string>
#include <vector>

class static_drawing {
public:
    static_drawing() = default;
    // extra_texts, when given, is copied up to (not including) its first
    // record that ends a list.
    static_drawing(const picture_text_record* const* text_lists, const picture_placement_record* const* picture_lists,
                   const picture_shape_record* const* shape_lists, const picture_text_record* extra_texts,
                   const double& angle);

    const picture_text_record* const* text_lists = nullptr;
    const picture_placement_record* const* picture_lists = nullptr;
    const picture_shape_record* const* shape_lists = nullptr;
    double angle = 0;  // 0, or 270 for a picture to be turned a quarter anticlockwise
    std::vector<picture_text_record> extra_texts;

    // The canvas record (the first record of the first placement list), or
    // null without one.
    const picture_placement_record* canvas() const;
};

// Fed with every record in list order, then the extra texts, then one byte of
// the halved angle: the key changes with any record or with their order.
sha1_digest get_static_drawing_fingerprint(const static_drawing& drawing);

// The picture of the drawing at the canvas size, keyed by its fingerprint;
// empty without a canvas record.
shared_picture& render_static_drawing(shared_picture& out, const static_drawing& drawing);

// Operating-mode names the device catalogue shows.
struct device_mode_name {
    std::uint8_t mode;
    std::wstring name;
    bool flag;
};
const std::vector<device_mode_name>& application_mode_names();
const std::vector<device_mode_name>& instance_mode_names();

// The nameplate definitions of the devices. Their content (label texts,
// artwork, positions) is product data that this build does not carry: the
// table holds one neutral label (a blank card) that serves every device
// until a build supplies its own definitions.
const std::vector<static_drawing>& nameplate_definitions();
