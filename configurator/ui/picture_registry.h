#pragma once
// The one object that hands out every picture of the configuration program by
// a signed 32-bit id:
//   below 0x8000          PNG resources ("PICTDATA"), through a service slot
//   0x8000 .. 0xFFFF      pictures drawn by code (number id - 0x8000)
//   0x10000 .. 0x1FFFF    images stored inside the program (embedded SVGs)
//   0x20000 and above     built-in vector drawings (number id - 0x20000)
// It also keeps the pictures loaded once, the screen DPI, the message fonts and
// the check-box glyphs. Used from the user-interface thread only.

#include "configurator/ui/picture_cache.h"
#include "configurator/ui/shared_picture.h"

#include <QFont>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using COLORREF = std::uint32_t;  // red in the low byte, blue in bits 16..23

inline constexpr int first_code_drawn_id = 0x8000;
inline constexpr int first_embedded_id = 0x10000;
inline constexpr int first_drawing_id = 0x20000;

struct element_placement {
    int element;
    int x;
    int y;
};

// What the library needs of the program around it. Every slot may stay empty:
// the pictures that depend on it are then empty (or drawn without colour).
struct picture_library_services {
    // PNG bytes of a "PICTDATA" resource; empty when there is none.
    std::function<std::vector<std::uint8_t>(int id)> load_pictdata;
    // Embedded image number n (id - 0x10000): the key is the digest of its
    // stored bytes, the image is only loaded when key_only is false.
    std::function<shared_picture(int number, bool key_only)> load_embedded;
    // Colour conversions of the device tree: mirek -> COLORREF (false for
    // MASK), and hsv -> COLORREF with channels up to 254.
    std::function<bool(std::uint16_t mirek, COLORREF& out)> mirek_to_rgb;
    std::function<COLORREF(double hue, double saturation, double value)> hsv_to_rgb;
    // The running text language (0 German, 1 English) for the pictures that
    // carry words; empty: German.
    std::function<int()> text_language;
    // Where rendered pictures are kept; empty: default_picture_cache_folder().
    std::filesystem::path cache_folder;
    // Screen DPI; 0: taken from the primary screen, else 96.
    double dpi_x = 0;
    double dpi_y = 0;
};

class picture_registry {
public:
    explicit picture_registry(picture_library_services services = {});
    ~picture_registry();
    picture_registry(const picture_registry&) = delete;
    picture_registry& operator=(const picture_registry&) = delete;

    double dpi_x = 96;
    double dpi_y = 96;
    QFont message_font;
    QFont bold_message_font;
    // The font of panel headings.
    QFont heading_font;

    const picture_library_services& services() const { return services_; }
    const picture_file_cache& file_cache() const { return file_cache_; }

    // ---- pictures by id ----
    shared_picture& get_picture(shared_picture& out, int id, bool key_only = false);
    const shared_picture& get_cached_bitmap(const int& id);
    shared_picture& get_disabled_picture(shared_picture& out, int id, bool key_only = false);
    shared_picture& get_marked_bitmap(shared_picture& out, const int& bitmap_id, const int& element,
                                      int x, int y, bool key_only = false);
    shared_picture& get_composed_bitmap(shared_picture& out, const int& bitmap_id,
                                        const element_placement* items, int count,
                                        bool key_only = false);
    shared_picture& scale_picture(shared_picture& out, shared_picture in, float factor);
    static sha1_digest resource_key(int id);

    // ---- check-box glyphs (slots: on, off, on pressed, off pressed, on disabled, off disabled)
    void make_check_box_glyphs();
    const QImage* get_check_box_glyph(unsigned index) const;

    // ---- colour pictures ----
    static COLORREF hue_colour_at(int percent);
    static QImage make_gradient_bitmap(const std::uint32_t* colours, const unsigned& count,
                                       const unsigned& width, const unsigned& height);
    static QImage make_gradient_bitmap_from_vector(const std::vector<std::uint32_t>& colours,
                                                   int width, int height);
    static QImage make_hue_bar_bitmap();
    shared_picture& make_colour_temperature_bar(shared_picture& out, int width, int height,
                                                const std::uint16_t& warm_kelvin,
                                                const std::uint16_t& cool_kelvin);
    static QImage make_colour_ring_bitmap(const std::vector<std::uint32_t>& colours, int radius);
    shared_picture& make_rgb_picker_overlay(shared_picture& out, int width);
    shared_picture& make_hsv_square(shared_picture& out, const double& hue_degrees, int width);

    // ---- the rotary NFC button's preset pictures ----
    // The code-drawn preset picture of a number 0..8 (a key outline with the
    // number counted from 1); other numbers give an empty picture.
    static shared_picture make_preset_picture(int number);

    // ---- layout pictures ----
    // The largest centred part of the image with the target's aspect ratio,
    // drawn bicubically at the target size and saved as PNG at the path,
    // replacing any file there (save_picture_as_png). Nothing for an image
    // without height; false when nothing was written.
    static bool save_cropped_png(const QImage& image, const std::filesystem::path& target, QSize target_size);

    // A picture kept for the program's life under its key.
    const shared_picture* find_cached(const sha1_digest& key) const;
    const shared_picture& add_cached(const shared_picture& picture);

    // Code-drawn pictures (ids 0x8000..0xFFFF) are drawn by a function that the
    // built-in set registers; built-in drawings (0x20000..) by the drawing model.
    using code_drawn_picture = std::function<shared_picture(int number, int width, int height, bool key_only)>;
    void set_code_drawn_pictures(code_drawn_picture draw) { code_drawn_ = std::move(draw); }
    using drawing_picture = std::function<shared_picture(std::uint32_t number, bool key_only)>;
    void set_drawing_pictures(drawing_picture draw) { drawings_ = std::move(draw); }

    COLORREF hsv(double hue, double s, double v) const;
    bool mirek_rgb(std::uint16_t mirek, COLORREF& out) const;

private:
    QImage load_resource(int id) const;

    picture_library_services services_;
    picture_file_cache file_cache_;
    std::map<sha1_digest, shared_picture> picture_cache_;
    std::array<std::shared_ptr<QImage>, 6> check_box_glyphs_;
    code_drawn_picture code_drawn_;
    drawing_picture drawings_;
};

extern picture_registry* g_picture_registry;
extern int g_check_box_glyph_half_size;

// The text language of the installed registry's services (0 without one).
int picture_text_language();

// The screen DPI mean of the registry (96 without one).
double screen_dpi();
// Millimetres to pixels at the mean screen DPI, rounded halves away from zero.
int mm_to_pixels(double mm);

// Draws one overlay element (a resource picture, or with bit 15 a translucent
// marker) onto a bitmap.
void draw_picture_element(QImage& target, std::uint32_t element, int x, int y);

// GDI+ colour matrix in row-vector form on non-premultiplied channels
// (0..1), clamped; rows are R, G, B, A, translation.
using colour_matrix = std::array<std::array<float, 5>, 5>;
QImage apply_colour_matrix(const QImage& source, const colour_matrix& m);
extern const colour_matrix greyed_matrix;

// ARGB (0xAARRGGBB) <-> Qt colour.
inline QColor argb_colour(std::uint32_t argb)
{
    return QColor::fromRgba(static_cast<QRgb>(argb));
}
inline std::uint32_t colorref_to_argb(COLORREF c, std::uint8_t alpha = 0xFF)
{
    return (std::uint32_t{alpha} << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
