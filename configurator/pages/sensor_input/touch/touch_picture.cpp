#include "configurator/pages/sensor_input/touch/touch_picture.h"

#include <array>
#include <cstdint>
#include <memory>

#include "configurator/ui/picture_cache.h"

namespace touch_picture {

namespace {

// The fixed name the keys start from (a new one whenever the way the front
// is drawn changes, so that no picture kept before is shown).
constexpr const char* key_name = "touch panel front drawing, DALI-1 touch layouts";
constexpr std::uint32_t highlight_colour = 0xD05CCBF3;  // ARGB

const std::array<touch_layout_picture_entry, rows> table = [] {
    std::array<touch_layout_picture_entry, rows> t{};
    t[0] = {-1, 16};
    for (int b = 0; b < 6; ++b) t[size_t(1 + b)] = {b, 22};
    t[7] = {-1, 18};
    t[8] = {-1, 19};
    t[9] = {-1, 20};
    for (int b = 0; b < 7; ++b) t[size_t(10 + b)] = {b, 24};
    for (int b = 0; b < 3; ++b) t[size_t(17 + b)] = {b, 23};
    t[20] = {-1, 0};
    return t;
}();

// The housing, a bitmap of the program's pictures.
constexpr std::uint32_t housing_picture = 621;
// The key layouts are the program's embedded pictures 0x10000 + number;
// 0x10019 is the quadrant of the colour wheel that marks one of its keys.
constexpr std::uint32_t first_layout_picture = 0x10000;
constexpr std::uint32_t wheel_quadrant_picture = 0x10019;
constexpr point_f keys_at{45, 37};
constexpr float keys_scale = 0.78f;

std::shared_ptr<picture_element_path> highlight(std::shared_ptr<base_path_prim> shape)
{
    auto path = std::make_shared<picture_element_path>();
    path->brush = std::make_shared<drawing_brush>(0);
    path->brush->colour = highlight_colour;
    path->primitives.push_back(std::move(shape));
    return path;
}

// The highlight of button h on layout picture p; none for the others.
std::shared_ptr<picture_element_interface> highlight_of(const touch_layout_picture_entry& e)
{
    const int h = e.highlighted;
    if (e.picture == 22 && h >= 0 && h <= 5) {
        static constexpr float at[6][2] = {{65, 55}, {134, 55}, {65, 135}, {134, 135}, {65, 214}, {134, 214}};
        return highlight(std::make_shared<path_prim_rect>(at[h][0], at[h][1], 50, 50));
    }
    if (e.picture == 23 && h >= 0 && h <= 2) {
        static constexpr float at[3] = {54, 101, 148};
        return highlight(std::make_shared<path_prim_rect>(at[h], 53, 42, 22));
    }
    if (e.picture == 24 && h >= 0 && h <= 3) {
        // The quadrant turned about its corner onto the key.
        static constexpr float at[4][3] = {{76.5f, 77, 0}, {195, 100, 90}, {168, 218, 180}, {53, 195, 270}};
        return std::make_shared<picture_element_bitmap>(wheel_quadrant_picture, point_f{at[h][0], at[h][1]}, keys_scale,
                                                        at[h][2]);
    }
    if (e.picture == 24 && h == 4) return highlight(std::make_shared<path_prim_elipse>(88, 112, 70, 70));
    if (e.picture == 24 && (h == 5 || h == 6))
        return highlight(std::make_shared<path_prim_rect>(h == 5 ? 55.f : 113.f, 256, 56, 23));
    return nullptr;
}

}  // namespace

const touch_layout_picture_entry& entry(int row) { return table[size_t(row >= 0 && row < rows ? row : 0)]; }

bool has_highlight(int row) { return row >= 0 && row < rows && highlight_of(table[size_t(row)]) != nullptr; }

xml_drawing compose(int row)
{
    xml_drawing d;
    d.width = width;
    d.height = height;
    if (row < 0 || row >= rows) return d;
    const touch_layout_picture_entry& e = table[size_t(row)];
    d.elements.push_back(std::make_shared<picture_element_bitmap>(housing_picture, point_f{0, 0}, 1.0f));
    d.elements.push_back(std::make_shared<picture_element_bitmap>(first_layout_picture + static_cast<std::uint32_t>(e.picture),
                                                                  keys_at, keys_scale));
    if (auto h = highlight_of(e)) d.elements.push_back(std::move(h));
    return d;
}

std::vector<click_region> regions(int buttons)
{
    switch (buttons) {
    case 6: return {{20, 15, 45, 35, 0}, {45, 15, 75, 35, 1}, {20, 35, 45, 55, 2},
                    {45, 35, 75, 55, 3}, {20, 55, 45, 75, 4}, {45, 55, 75, 75, 5}};
    case 7: return {{23, 15, 55, 34, 0}, {60, 29, 68, 51, 1}, {23, 52, 55, 71, 2}, {20, 29, 28, 51, 3},
                    {31, 32, 53, 50, 4}, {23, 70, 40, 77, 5}, {42, 70, 60, 77, 6}};
    case 3: return {{23, 14, 39, 21, 0}, {40, 14, 56, 21, 1}, {57, 14, 75, 21, 2}};
    default: return {};
    }
}

sha1_digest key_of(int row)
{
    const touch_layout_picture_entry& e = entry(row);
    sha1_digest d(key_name);
    const uint32_t p = static_cast<uint32_t>(e.picture);
    const uint8_t bytes[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
    d.add_bytes(bytes, 4);
    const uint8_t h = static_cast<uint8_t>(static_cast<int8_t>(e.highlighted));
    d.add_bytes(&h, 1);
    return d;
}

shared_picture build_layout_picture(int row, const std::filesystem::path& cache_folder)
{
    shared_picture out;
    if (row < 0 || row >= rows) return out;
    out.key = key_of(row);
    const std::string name = out.key.to_hex();
    std::unique_ptr<picture_file_cache> cache;
    if (!cache_folder.empty()) cache = std::make_unique<picture_file_cache>(cache_folder);
    // A kept file that cannot be looked at (or fails its hash) is drawn anew
    // instead of raising a file-system error: the front is still shown.
    if (cache)
        if (std::optional<QImage> kept = cache->load(name)) {
            out.image = std::make_shared<QImage>(std::move(*kept));
            return out;
        }
    shared_picture drawn;
    compose(row).render(drawn);
    if (!drawn.has_image()) return out;
    QImage image = *drawn.image;
    // A picture that could not be kept is still shown.
    if (cache) cache->save(name, image);
    out.image = std::make_shared<QImage>(std::move(image));
    return out;
}

}  // namespace touch_picture
