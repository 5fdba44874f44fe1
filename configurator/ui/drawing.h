/*
 * Models a drawing as a canvas with polymorphic elements, each able to compare, clone, hash and
 * paint itself. xml_drawing paints them in list order onto a transparent layer and puts the
 * GDI-style texts beneath that layer. A path element pours its primitives into one QPainterPath,
 * which its brush fills and its pen then strokes. The drawing's hash travels with the finished
 * picture as its key and names the cached PNG, so whatever changes the pixels has to change the
 * hash as well.
 */
#pragma once
// Vector drawings: a fixed-size canvas with an ordered list of elements
// (pictures of the registry, texts, GDI-style texts, filled and stroked paths,
// blur effects), read from and written to the drawing XML format, compared,
// fingerprinted and rendered with QPainter.

#include "configurator/ui/sha1_digest.h"
#include "configurator/ui/shared_picture.h"
#include "configurator/ui/text_writers.h"

#include <QPainter>
#include <QPainterPath>

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Equality is exact, member by member and without tolerance: 0.1f and a value one rounding step
// away differ, and a NaN coordinate makes a point unequal even to itself.
struct point_f {
    float x = 0, y = 0;
    friend bool operator==(const point_f&, const point_f&) = default;
};
// A corner with a size, not two corners: the middle of a gradient box is taken as x + w / 2, so x
// 10 and w 100 give 60.
struct rect_f {
    float x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const rect_f&, const rect_f&) = default;
};

using colour_map = std::map<int, std::uint32_t>;
using colour_list = std::vector<std::uint32_t>;

// ---- number and list texts ----
std::uint32_t parse_colour_text(const char* text);
std::string format_colour_text(std::uint32_t colour);
std::string format_drawing_number(float value, double tolerance = 1e-5);
std::vector<std::uint32_t> parse_colour_list(const char* text);
std::vector<float> parse_number_list(const char* text);
std::vector<point_f> parse_point_list(const char* text);
std::string format_colour_list(const std::vector<std::uint32_t>& colours);
std::string format_number_list(const std::vector<float>& numbers);
std::string format_point_list(const std::vector<point_f>& points);
std::size_t intern_colour(colour_list& colours, std::uint32_t colour);

// Names of the placeholders ("{name}") of a text in order, repeats included.
std::vector<std::wstring> find_placeholders(const std::wstring& text);

// ---- primitives ----
// The next primitive added to a path begins a figure of its own.
void start_new_figure();
// Holds geometry only; colour and stroke come from the element that owns it. Whether a primitive
// joins the figure before it depends on the mark set by start_new_figure, which takes no path and
// so is not tied to one. Finish one path before starting the next.
class base_path_prim {
public:
    virtual ~base_path_prim() = default;
    // Adds the primitive to the path. Adding to a painter path cannot fail,
    // so there is no status to keep or to return.
    virtual void add_to_path(QPainterPath& path) const = 0;
    // Each concrete type copies itself under its own type. A subclass that leaves this out
    // inherits its parent's version and comes back as the parent, without its own fields, as a
    // rounded rectangle would come back as a plain one.
    virtual std::shared_ptr<base_path_prim> clone() const = 0;
    virtual bool from_xml(const pugi::xml_node& node) = 0;
    virtual pugi::xml_node to_xml(pugi::xml_node parent) const = 0;
    virtual bool compare(const base_path_prim& other) const = 0;
    // The digest ends up in the name of the cached PNG. A field that affects the pixels but is
    // left out here would let a changed drawing pick up the picture of its earlier state.
    virtual void add_to_hash(sha1_digest& d) const = 0;
    // Points the primitive holds (for the size limits of hostile input).
    virtual std::size_t point_count() const { return 1; }
};

struct path_prim_line : base_path_prim {
    float x = 0, y = 0, a = 0, b = 0;
    path_prim_line() = default;
    path_prim_line(float x_, float y_, float a_, float b_) : x(x_), y(y_), a(a_), b(b_) {}
    void add_to_path(QPainterPath& path) const override;
    std::shared_ptr<base_path_prim> clone() const override { return std::make_shared<path_prim_line>(*this); }
    bool from_xml(const pugi::xml_node& node) override;
    pugi::xml_node to_xml(pugi::xml_node parent) const override;
    bool compare(const base_path_prim& other) const override;
    void add_to_hash(sha1_digest& d) const override;
};

struct path_prim_rect : base_path_prim {
    float x = 0, y = 0, w = 0, h = 0;
    path_prim_rect() = default;
    path_prim_rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), w(w_), h(h_) {}
    void add_to_path(QPainterPath& path) const override;
    std::shared_ptr<base_path_prim> clone() const override { return std::make_shared<path_prim_rect>(*this); }
    bool from_xml(const pugi::xml_node& node) override;
    pugi::xml_node to_xml(pugi::xml_node parent) const override;
    bool compare(const base_path_prim& other) const override;
    void add_to_hash(sha1_digest& d) const override;
};

// Being derived from path_prim_rect, this type and path_prim_elipse both pass a dynamic_cast to
// it, so code that wants a plain rectangle has to test for the exact type.
struct path_prim_rounded_rect : path_prim_rect {
    float r = 0;
    path_prim_rounded_rect() = default;
    path_prim_rounded_rect(float x_, float y_, float w_, float h_, float r_)
        : path_prim_rect(x_, y_, w_, h_), r(r_) {}
    void add_to_path(QPainterPath& path) const override;
    std::shared_ptr<base_path_prim> clone() const override { return std::make_shared<path_prim_rounded_rect>(*this); }
    bool from_xml(const pugi::xml_node& node) override;
    pugi::xml_node to_xml(pugi::xml_node parent) const override;
    bool compare(const base_path_prim& other) const override;
    void add_to_hash(sha1_digest& d) const override;
};

struct path_prim_elipse : path_prim_rect {
    using path_prim_rect::path_prim_rect;
    void add_to_path(QPainterPath& path) const override;
    std::shared_ptr<base_path_prim> clone() const override { return std::make_shared<path_prim_elipse>(*this); }
    pugi::xml_node to_xml(pugi::xml_node parent) const override;
    bool compare(const base_path_prim& other) const override;
};

struct path_prim_polyline : base_path_prim {
    std::vector<point_f> points;
    // False reaches the pixels only when the element has no brush or an erasing one. For other
    // brushes picture_element_path::draw closes each figure before filling, and the pen then
    // strokes that closed outline.
    bool closed = false;
    void add_to_path(QPainterPath& path) const override;
    std::shared_ptr<base_path_prim> clone() const override { return std::make_shared<path_prim_polyline>(*this); }
    bool from_xml(const pugi::xml_node& node) override;
    pugi::xml_node to_xml(pugi::xml_node parent) const override;
    bool compare(const base_path_prim& other) const override;
    void add_to_hash(sha1_digest& d) const override;
    // An empty list counts 0 here, while primitives without a point list count 1 through the base
    // class.
    std::size_t point_count() const override { return points.size(); }
};

struct path_prim_arc : base_path_prim {
    float x = 0, y = 0, w = 0, h = 0, n = 0, s = 0;
    path_prim_arc() = default;
    path_prim_arc(float x_, float y_, float w_, float h_, float n_, float s_)
        : x(x_), y(y_), w(w_), h(h_), n(n_), s(s_) {}
    void add_to_path(QPainterPath& path) const override;
    std::shared_ptr<base_path_prim> clone() const override { return std::make_shared<path_prim_arc>(*this); }
    bool from_xml(const pugi::xml_node& node) override;
    pugi::xml_node to_xml(pugi::xml_node parent) const override;
    bool compare(const base_path_prim& other) const override;
    void add_to_hash(sha1_digest& d) const override;
};

struct path_prim_curve : base_path_prim {
    std::vector<point_f> points;
    std::int32_t segments = 0;
    float tension = 0;
    void add_to_path(QPainterPath& path) const override;
    std::shared_ptr<base_path_prim> clone() const override { return std::make_shared<path_prim_curve>(*this); }
    bool from_xml(const pugi::xml_node& node) override;
    pugi::xml_node to_xml(pugi::xml_node parent) const override;
    bool compare(const base_path_prim& other) const override;
    void add_to_hash(sha1_digest& d) const override;
    std::size_t point_count() const override { return points.size(); }
};

struct path_prim_bezier : base_path_prim {
    std::vector<point_f> points;
    void add_to_path(QPainterPath& path) const override;
    std::shared_ptr<base_path_prim> clone() const override { return std::make_shared<path_prim_bezier>(*this); }
    bool from_xml(const pugi::xml_node& node) override;
    pugi::xml_node to_xml(pugi::xml_node parent) const override;
    bool compare(const base_path_prim& other) const override;
    void add_to_hash(sha1_digest& d) const override;
    std::size_t point_count() const override { return points.size(); }
};

// ---- brush and pen ----
class drawing_brush {
public:
    explicit drawing_brush(std::int32_t type_ = 0) : type(type_) {}
    virtual ~drawing_brush() = default;
    virtual bool from_xml(const pugi::xml_node& node);
    virtual pugi::xml_node to_xml(pugi::xml_node parent) const;
    bool equals(const drawing_brush& other) const;
    void add_to_hash(sha1_digest& d) const;
    // Empty for types 4 (erase) and 5 (path gradient) and for what cannot be made.
    std::optional<QBrush> make_qt_brush() const;
    // Empty unless the type is 5. It needs the finished path because the gradient's reach is
    // measured from the path's bounds.
    std::optional<QBrush> make_path_gradient_brush(const QPainterPath& path) const;

    std::int32_t type = 0;  // 0 solid, 1 hatch, 2 linear gradient, 3 texture, 4 erase, 5 path gradient
    // The fill of a solid brush. For a hatch it is the ground painted first, with the lines in
    // fore_colour on top.
    std::uint32_t colour = 0;
    std::int32_t hatch_style = 0;
    std::uint32_t fore_colour = 0;
    std::uint8_t wrap = 0;
    std::int32_t gamma = 0;
    // For a linear gradient the box the colours run across; for a texture the part of the picture
    // cut out as the tile.
    rect_f rect;
    // Direction of the linear gradient in degrees: 0 runs along x, 90 along y.
    float angle = 0;
    // Stops from 0 to 1, clamped when used. A linear gradient takes them only if there are as many
    // as colours and otherwise spaces the colours evenly. A path gradient counts them from the
    // edge inwards and ignores whatever has no partner in colours.
    std::vector<float> positions;
    // A linear gradient needs at least two, or no brush is made. A path gradient manages with none
    // and then runs out to white.
    std::vector<std::uint32_t> colours;
    // In the same coordinates as the path, not relative to its bounds.
    point_f centre;
    std::uint32_t centre_colour = 0;
    float focus_x = 0, focus_y = 0;
    std::int32_t texture_id = 0;
};

class drawing_pen {
public:
    bool from_xml(const pugi::xml_node& node);
    pugi::xml_node to_xml(pugi::xml_node parent) const;
    bool equals(const drawing_pen& other) const;
    void add_to_hash(sha1_digest& d) const;
    QPen make_qt_pen() const;

    // Qt draws a pen of width 0 one pixel wide whatever the painter's scale, so 0 does not hide
    // the stroke; a null pen in the element does.
    float width = 0;
    // Used when there is no brush or the brush yields nothing, such as a linear gradient with a
    // single colour.
    std::uint32_t colour = 0;
    std::uint8_t dash_cap = 0, start_cap = 0, end_cap = 0, dash_style = 0;
    // Line join: 0 miter, 1 bevel, 2 round, 3 clipped miter. Only drawings built
    // in code set it; drawing files carry no join, so it is not read or written there.
    std::uint8_t line_join = 0;
    // Takes precedence over colour whenever make_qt_brush can build it. A path gradient cannot be
    // built there, so a pen with such a brush is stroked in colour.
    std::shared_ptr<drawing_brush> brush;
};

// ---- elements ----
class picture_element_interface {
public:
    virtual ~picture_element_interface() = default;
    // The numbers are fixed per type: 1 picture, 3 text, 4 path, 5 effect, 6 GDI-style text.
    // draw_elements relies on 5 to release its painter before the element touches the pixels, so a
    // new type must not reuse it.
    virtual int get_kind() const = 0;
    virtual bool compare(const picture_element_interface& other) const = 0;
    virtual std::shared_ptr<picture_element_interface> clone() const = 0;
    virtual void add_to_hash(sha1_digest&) const {}
    virtual bool from_xml(const pugi::xml_node& node, const colour_map& colours);
    // The default writes nothing and returns an empty node, so an element type without its own
    // version drops out of the written document.
    virtual pugi::xml_node to_xml(pugi::xml_node, colour_list&) const { return {}; }
    // The image is the layer the painter draws on. An element that works on the image directly, as
    // the effect does, has to be called while no painter is active on it.
    virtual void draw(QPainter&, QImage*) const {}
    virtual std::size_t size_weight() const { return 1; }

    std::uint32_t id = 0;
};

class picture_element_bitmap : public picture_element_interface {
public:
    picture_element_bitmap() = default;
    // A picture of the registry placed with its top left corner at the
    // position, scaled and turned (degrees, clockwise) about that corner;
    // reference is the colour-map entry (0 none).
    picture_element_bitmap(std::uint32_t picture, point_f position, float scale_ = 1, float rotation = 0,
                           std::uint32_t reference = 0)
        : picture_id(picture), x(position.x), y(position.y), scale(scale_), angle(rotation), colour(reference)
    {
    }
    int get_kind() const override { return 1; }
    bool compare(const picture_element_interface& other) const override;
    std::shared_ptr<picture_element_interface> clone() const override { return std::make_shared<picture_element_bitmap>(*this); }
    void add_to_hash(sha1_digest& d) const override;
    bool from_xml(const pugi::xml_node& node, const colour_map& colours) override;
    pugi::xml_node to_xml(pugi::xml_node parent, colour_list& colours) const override;
    void draw(QPainter& g, QImage* layer) const override;

    std::uint32_t picture_id = 0;  // the registry id
    // A scale of 0 is drawn as 1, so it does not hide the picture.
    float x = 0, y = 0, scale = 1, angle = 0;
    std::uint32_t colour = 0;
};

class picture_element_text : public picture_element_interface {
public:
    int get_kind() const override { return 3; }
    bool compare(const picture_element_interface& other) const override;
    std::shared_ptr<picture_element_interface> clone() const override { return std::make_shared<picture_element_text>(*this); }
    void add_to_hash(sha1_digest& d) const override;
    bool from_xml(const pugi::xml_node& node, const colour_map& colours) override;
    pugi::xml_node to_xml(pugi::xml_node parent, colour_list& colours) const override;
    void draw(QPainter& g, QImage* layer) const override;

    std::wstring text;
    std::uint8_t font = 0;
    float size = 12;
    std::uint8_t style = 0;
    float x = 0, y = 0, stretch = 1, spacing = 1, angle = 0;
    std::uint32_t colour = 0;
    // Set, it makes draw_elements write the text itself with the drawing's placeholder values,
    // because draw has no access to them and passes the text on as it stands.
    bool has_placeholders = false;
};

class picture_element_path : public picture_element_interface {
public:
    int get_kind() const override { return 4; }
    bool compare(const picture_element_interface& other) const override;
    // The copy holds the same primitives, brush and pen through shared pointers, so changing one
    // of them through the clone also changes the original. To alter only one side, replace the
    // pointer with a new object first.
    std::shared_ptr<picture_element_interface> clone() const override { return std::make_shared<picture_element_path>(*this); }
    void add_to_hash(sha1_digest& d) const override;
    bool from_xml(const pugi::xml_node& node, const colour_map& colours) override;
    pugi::xml_node to_xml(pugi::xml_node parent, colour_list& colours) const override;
    void draw(QPainter& g, QImage* layer) const override;
    void build_path(QPainterPath& path) const;
    std::size_t size_weight() const override;

    std::vector<std::shared_ptr<base_path_prim>> primitives;
    // Null means no fill. It also changes how the outline is built: without a brush each primitive
    // begins a figure of its own, so separate strokes are not joined by a connecting line.
    std::shared_ptr<drawing_brush> brush;
    // Null means no outline. The stroke is drawn after the fill and covers its edge.
    std::shared_ptr<drawing_pen> pen;
};

class picture_element_effect : public picture_element_interface {
public:
    int get_kind() const override { return 5; }
    bool compare(const picture_element_interface& other) const override;
    std::shared_ptr<picture_element_interface> clone() const override { return std::make_shared<picture_element_effect>(*this); }
    void add_to_hash(sha1_digest& d) const override;
    bool from_xml(const pugi::xml_node& node, const colour_map& colours) override;
    pugi::xml_node to_xml(pugi::xml_node parent, colour_list& colours) const override;
    void draw(QPainter& g, QImage* layer) const override;

    // Only type 1, the blur, does anything when drawn; the initial -1 leaves the layer as it is.
    std::int32_t type = -1;
    // Whole pixels of the unrotated layer. Whatever reaches past the canvas is cut off.
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    float radius = 0;
    std::int32_t expand_edge = 0;
};

// Painted by draw_elements straight onto the target, not onto the layer, whatever its place in the
// list. A blur therefore does not reach these texts, and any other element can cover them.
class picture_element_gditext : public picture_element_interface {
public:
    int get_kind() const override { return 6; }
    bool compare(const picture_element_interface& other) const override;
    std::shared_ptr<picture_element_interface> clone() const override { return std::make_shared<picture_element_gditext>(*this); }
    void add_to_hash(sha1_digest& d) const override;
    bool from_xml(const pugi::xml_node& node, const colour_map& colours) override;
    pugi::xml_node to_xml(pugi::xml_node parent, colour_list& colours) const override;
    void draw(QPainter& g, QImage* layer) const override;
    std::vector<std::wstring> get_placeholders() const { return find_placeholders(text); }

    std::wstring text;
    std::uint8_t font = 0;
    std::int32_t size = 12;
    std::uint8_t style = 0;
    std::int32_t x = 0, y = 0;
    float spacing = 0, angle = 0;
    std::uint32_t colour = 0;
    // Chooses between the two writer calls in draw_elements: with the drawing's values when set,
    // with the plain text otherwise.
    bool has_placeholders = false;
};

// ---- the drawing ----
class xml_drawing {
public:
    explicit xml_drawing(std::uint32_t id_ = 0) : id(id_) {}

    bool from_xml(const pugi::xml_node& node);
    pugi::xml_node to_xml(pugi::xml_node parent) const;
    sha1_digest get_hash() const;
    std::shared_ptr<picture_element_interface> find_element(std::uint32_t element_id) const;

    // Rendering (QPainter on a layer bitmap of the canvas size).
    shared_picture& render(shared_picture& out) const;
    void draw_at(QPainter& target, QPointF offset, float scale, float extra_angle) const;
    void draw_elements(QPainter& target) const;
    static QImage rotate_scaled(const QImage& bitmap, float scale, float angle);

    std::uint32_t id = 0;
    std::wstring name;
    placeholder_map placeholder_values;
    // Order matters: later elements cover earlier ones, and an effect sees only what came before
    // it. Null entries are skipped when painting. Copying a drawing copies the pointers, so both
    // drawings then share their elements.
    std::vector<std::shared_ptr<picture_element_interface>> elements;
    // Each side must be at least 1 for anything to be drawn, and fractions are cut off when the
    // layer is made: 100.7 gives 100 pixels.
    float width = 0, height = 0;
    // Degrees, applied to the finished canvas by render and draw_at. draw_elements leaves it out,
    // so its callers have to turn the result themselves.
    float rotation = 0;
};

// Limits on drawings read from XML: a canvas larger than this, or more
// elements or points than this, is refused rather than drawn.
inline constexpr float max_drawing_side = 16384.0f;
// Equal to 67,108,864 pixels, or 256 MiB at four bytes each. It is needed besides the side limit:
// 8192 x 8192 just fits, while 16384 x 16384 passes the side check but holds four times too many.
inline constexpr double max_drawing_area = 64.0 * 1024 * 1024;
inline constexpr std::size_t max_drawing_items = 200000;
inline constexpr std::size_t max_drawing_text = 1u << 24;

// Parses a document (UTF-8) and reads its first drawing: the first `drawing`
// of the `drawings` root, else a top-level `drawing`.
std::optional<xml_drawing> parse_drawing_document(std::string_view xml);
// The document text of one drawing under a `drawings` root.
std::string write_drawing_document(const xml_drawing& drawing);

// Placement of a layer of w x h pixels; null when the canvas is refused.
QImage make_layer_bitmap(float width, float height);
// The blur of the effect element (three box passes) on an area of an image.
void blur_image_area(QImage& image, QRect area, float radius);

// ---- pictures of drawings ----
shared_picture& render_drawing_picture(shared_picture& out, const xml_drawing& drawing, bool key_only);
shared_picture& find_cached_drawing_png(shared_picture& out, std::uint32_t number, const sha1_digest& key);
void save_drawing_png(std::uint32_t number, const shared_picture& picture);
std::string drawing_png_name(std::uint32_t number, const sha1_digest& key);
