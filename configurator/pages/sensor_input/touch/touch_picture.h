#pragma once
// The touch panel's front as the page shows it: a drawing of the housing
// (picture 621), the keys of the layout (picture 0x10000 + the layout's
// picture number) and a translucent highlight on the selected button, with
// the buttons of the per-button layouts as clickable regions. Each (picture,
// button) pair is drawn once and kept as a PNG in the per-user picture
// cache, named by the SHA-1 of the pair.

#include <filesystem>
#include <vector>

#include "configurator/ui/drawing.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/shared_picture.h"

namespace touch_picture {

inline constexpr int width = 250, height = 332;
inline constexpr int rows = 21;

struct touch_layout_picture_entry {
    int highlighted;  // -1 none
    int picture;
};
const touch_layout_picture_entry& entry(int row);
// The regions of a per-button layout by its button count (6, 7 or 3);
// empty for the others.
std::vector<click_region> regions(int buttons);
// The cache key of a row: the fixed name, then the picture number (4 bytes,
// little-endian) and the highlighted button (1 byte, -1 as 0xFF).
sha1_digest key_of(int row);
// The picture of the row (picture base + the button, 0 for fixed layouts);
// an empty picture outside 0..20. cache_folder empty: nothing kept.
shared_picture build_layout_picture(int row, const std::filesystem::path& cache_folder);
// The drawing of the row, 250 x 332: housing, keys, highlight; no elements
// outside 0..20.
xml_drawing compose(int row);
// Whether the row's highlight draws anything.
bool has_highlight(int row);

}  // namespace touch_picture
