#pragma once
// The picture a device page's picture control holds, and the loader behind
// picture_services().load_device_picture: the picture of the device's type
// and article data (509 by default; 637 with one mark per channel for the
// LED drivers of types 281..284, 636 for types 337 and 341, the catalogue's
// own device picture for type 342), loaded from the picture library's
// resources; a picture that cannot be loaded falls back to 509.

#include <cstdint>

#include "configurator/ui/shared_picture.h"

class CDALIDevice;

class picture_holder {
public:
    const shared_picture& picture() const { return picture_; }
    bool has_image() const { return picture_.has_image(); }
    // The resource id shown (0 for the catalogue's own picture), the
    // variant the page asked for and the channel marks drawn onto it.
    int picture_id() const { return picture_id_; }
    int variant() const { return variant_; }
    int marks() const { return marks_; }

    void set(shared_picture picture, int picture_id, int variant, int marks);
    void clear();

private:
    shared_picture picture_;
    int picture_id_ = 0;
    int variant_ = 0;
    int marks_ = 0;
};

// Where the n-th of `count` channel marks sits on a picture of the width and
// height: one row across the middle, evenly spaced (top-left corner of the
// mark of the given size).
struct mark_position {
    int x, y;
};
mark_position channel_mark_position(int index, int count, int width, int height, int mark_size);
// The mark drawn per channel (the catalogue's channel marker picture).
inline constexpr std::uint32_t channel_mark_element = 688;

// Loads the device's picture into the holder; with_marks draws the channel
// marks onto a copy. False (holder cleared) when not even 509 loads.
bool load_device_picture_into(picture_holder& holder, const CDALIDevice& device, int variant, bool with_marks);

// Fills picture_services().load_device_picture.
void install_device_picture_loader();
