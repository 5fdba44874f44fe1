/*
 * Finds the picture set rows that fit a device and turns them into an image or a drawing. The
 * device is reduced to a key, the key selects rows from an ordered table, and each row's kind
 * decides whether a diagram is built, a built-in drawing is loaded or the picture registry is
 * asked. The resulting images are merged, and a marker may be added for one part of the device.
 * Image keys are extended alongside the pixels, so a caller can ask for the key without loading
 * images.
 */
#include "configurator/catalogue/picture_sets.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "configurator/catalogue/pictures.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/features.h"
#include "configurator/ui/builtin_drawings.h"
#include "configurator/ui/picture_registry.h"

namespace {

// Kind-2 ids in this inclusive range are built-in drawings; other kind-2 ids go to the picture
// registry.
constexpr int32_t first_keyed_drawing = 0x20001, last_keyed_drawing = 0x21387;

bool suffix_matches(const char* pattern, const std::string& suffix)
{
    // A null pattern accepts any suffix, unlike an empty pattern.
    if (!pattern) return true;
    // An empty suffix matches only the empty pattern, and the empty pattern
    // only an empty suffix.
    if (suffix.empty() || !*pattern) return suffix.empty() && !*pattern;
    return catalogue_pattern_matches(pattern, suffix);
}

// All tests must pass. A type or article of -1 and a product code of 0 in the row stand for any
// value.
bool row_matches(const picture_set_row& r, const picture_set_key& k)
{
    if (r.type != -1 && r.type != k.type) return false;
    if (r.article != -1 && r.article != k.article) return false;
    if (!suffix_matches(r.suffix, k.suffix)) return false;
    if (r.product_code != 0 && r.product_code != k.product_code) return false;
    // The bound is exclusive, and a bound week of 53 or more switches it off. With year 20 and
    // week 10 the bound is 0x140A, so week 9 of that year (0x1409) still matches and week 10 does
    // not.
    if (r.bound_week < 53 && k.production >= (r.bound_year << 8 | r.bound_week)) return false;
    // The hardware bound is exclusive as well, and 0xFFFF means there is none.
    return r.version_bound == 0xFFFF || k.hardware < r.version_bound;
}

// ---- the diagram builder ----

struct path_builder {
    // The diagram's origin, subtracted from positions by at(); widths, heights and radii are
    // passed on unshifted.
    float ox, oy;
    std::vector<std::shared_ptr<picture_element_interface>>& out;
    std::optional<drawing_pen> pen;
    // The colour of the latest filled figure, which opcode 11 reuses because it does not take one
    // from its command.
    uint32_t last_fill = 0;
    // Present only while a polyline is being collected; opcodes 7 to 11 do nothing without it.
    std::optional<std::vector<point_f>> polyline;

    static drawing_pen make_pen(uint32_t colour, float width)
    {
        drawing_pen p;
        p.colour = colour;
        p.width = width;
        return p;
    }
    static std::shared_ptr<drawing_brush> make_fill(uint32_t colour)
    {
        auto b = std::make_shared<drawing_brush>(0);
        b->colour = colour;
        return b;
    }
    point_f at(float x, float y) const { return {x - ox, y - oy}; }
    // Each figure becomes an element of its own with one primitive, so the order of commands is
    // also the drawing order. A missing pen or fill leaves that part of the element null.
    void add(std::shared_ptr<base_path_prim> prim, std::optional<drawing_pen> with_pen,
             std::shared_ptr<drawing_brush> fill)
    {
        auto e = std::make_shared<picture_element_path>();
        e->primitives.push_back(std::move(prim));
        if (with_pen) e->pen = std::make_shared<drawing_pen>(*with_pen);
        e->brush = std::move(fill);
        out.push_back(std::move(e));
    }
    // A pen a command gives becomes the group's current pen.
    drawing_pen take_pen(const diagram_path_command& c)
    {
        pen = make_pen(c.a, c.b);
        return *pen;
    }
    // Polyline commands carry two points each, so a start, one continuation and an end give six
    // points.
    void add_points(const diagram_path_command& c)
    {
        polyline->push_back(at(c.c, c.d));
        polyline->push_back(at(c.e, c.f));
    }
    // Moves the points out and resets the polyline, so the next one has to begin with opcode 6.
    // Callers must check that a polyline exists.
    std::shared_ptr<path_prim_polyline> finish(bool closed)
    {
        auto p = std::make_shared<path_prim_polyline>();
        p->points = std::move(*polyline);
        p->closed = closed;
        polyline.reset();
        return p;
    }

    // The meaning of a command's fields depends on its opcode: a is a pen or fill colour, while b
    // is a pen width, an arc radius or the last argument of a rounded rectangle. Unlisted opcodes
    // are ignored.
    void run(const diagram_path_command& c)
    {
        const point_f p = at(c.c, c.d);
        switch (c.opcode) {
        case 0: take_pen(c); break;
        case 1: {
            const point_f q = at(c.e, c.f);
            add(std::make_shared<path_prim_line>(p.x, p.y, q.x, q.y), take_pen(c), nullptr);
            break;
        }
        case 2: add(std::make_shared<path_prim_rect>(p.x, p.y, c.e, c.f), take_pen(c), nullptr); break;
        case 3:
            last_fill = c.a;
            add(std::make_shared<path_prim_rect>(p.x, p.y, c.e, c.f), std::nullopt, make_fill(c.a));
            break;
        case 4: add(std::make_shared<path_prim_elipse>(p.x, p.y, c.e, c.f), take_pen(c), nullptr); break;
        case 5:
            last_fill = c.a;
            add(std::make_shared<path_prim_elipse>(p.x, p.y, c.e, c.f), std::nullopt, make_fill(c.a));
            break;
        // Starting anew discards a polyline that was not finished.
        case 6:
            polyline.emplace();
            add_points(c);
            break;
        case 7:
            if (polyline) add_points(c);
            break;
        // Both opcodes end the polyline as an open outline, and their pen stays current for later
        // arcs.
        case 8:
        case 9:
            if (!polyline) break;
            add_points(c);
            add(finish(false), take_pen(c), nullptr);
            break;
        case 10:
            if (!polyline) break;
            add_points(c);
            last_fill = c.a;
            add(finish(false), std::nullopt, make_fill(c.a));
            break;
        // Closes the polyline and fills it with the previous fill colour, or with 0 if the group
        // has not filled anything yet.
        case 11:
            if (!polyline) break;
            add_points(c);
            add(finish(true), std::nullopt, make_fill(last_fill));
            break;
        // c and d are the centre and b is the radius, so the pen must come from an earlier
        // command. Centre (50, 40) with radius 10 gives a box at (40, 30) of 20 by 20.
        case 13: {
            const float r = c.b;
            add(std::make_shared<path_prim_arc>(p.x - r, p.y - r, 2 * r, 2 * r, c.e, c.f), pen, nullptr);
            break;
        }
        case 19:
            last_fill = c.a;
            add(std::make_shared<path_prim_rounded_rect>(p.x, p.y, c.e, c.f, c.b), std::nullopt, make_fill(c.a));
            break;
        // b is taken by the shape here, so the current pen is used. The default of colour 0 and
        // width 1 serves this figure alone and does not become the current pen.
        case 20:
            add(std::make_shared<path_prim_rounded_rect>(p.x, p.y, c.e, c.f, c.b), pen ? *pen : make_pen(0, 1),
                nullptr);
            break;
        default: break;
        }
    }
};

bool has_placeholder(const std::wstring& text) { return text.find(L'{') != std::wstring::npos; }

QSize picture_size(int id)
{
    if (!g_picture_registry) return {};
    shared_picture p;
    g_picture_registry->get_picture(p, id, false);
    return p.has_image() ? p.image->size() : QSize{};
}

// An empty key would be found at every position, so it is refused first.
void replace_all(std::wstring& text, const std::wstring& key, const std::wstring& value)
{
    if (key.empty()) return;
    // The search resumes behind the inserted value. Replacing "A" with "AA" therefore ends,
    // although the value contains the key.
    for (size_t at = text.find(key); at != std::wstring::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
}

// The row's {value, key} pairs written into the drawing's texts.
void apply_text_pairs(xml_drawing& d, std::span<const picture_text_pair> pairs)
{
    // Pairs are applied in order over all elements, so a later pair can also replace text that an
    // earlier one inserted.
    for (const picture_text_pair& pair : pairs) {
        if (!pair.key || !pair.value) continue;
        for (auto& e : d.elements) {
            if (auto* t = dynamic_cast<picture_element_text*>(e.get())) replace_all(t->text, pair.key, pair.value);
            else if (auto* g = dynamic_cast<picture_element_gditext*>(e.get()))
                replace_all(g->text, pair.key, pair.value);
        }
    }
}

// A drawing holding one picture of the registry at its own size.
xml_drawing single_picture_drawing(int id)
{
    xml_drawing d(static_cast<uint32_t>(id));
    const QSize size = picture_size(id);
    d.width = static_cast<float>(size.width());
    d.height = static_cast<float>(size.height());
    auto b = std::make_shared<picture_element_bitmap>();
    b->picture_id = id;
    b->scale = 0;
    d.elements.push_back(std::move(b));
    return d;
}

// Draws b over a (the larger canvas of the two) and adds b's identity.
void merge_picture(shared_picture& into, const shared_picture& add, bool load_images)
{
    // The key grows even when no image is loaded or the added picture has none, so it reflects
    // each merged row that has a key.
    if (!into.key.present()) into.key = add.key;
    else into.key.add_bytes(add.key.bytes().data(), add.key.bytes().size());
    if (!load_images || !add.has_image()) return;
    if (!into.has_image()) {
        into.image = std::make_shared<QImage>(add.image->copy());
        return;
    }
    // Each dimension takes the larger value: 300 by 200 merged with 250 by 260 gives 300 by 260.
    // Both pictures sit at the top-left corner, the added one on top.
    QImage merged = make_argb_bitmap(std::max(into.width(), add.width()), std::max(into.height(), add.height()));
    QPainter p(&merged);
    p.drawImage(0, 0, *into.image);
    p.drawImage(0, 0, *add.image);
    p.end();
    into.image = share_image(std::move(merged));
}

bool is_keyed_drawing(const picture_set_row& r)
{
    return r.kind == 2 && r.picture_id >= first_keyed_drawing && r.picture_id <= last_keyed_drawing;
}

// The built-in drawing of a kind-2 row with the row's texts and the context;
// nothing when the row names none or it does not load.
std::optional<xml_drawing> keyed_drawing(const picture_set_row& row, const picture_context& context)
{
    if (!is_keyed_drawing(row)) return std::nullopt;
    auto d = load_builtin_drawing(static_cast<uint32_t>(row.picture_id - first_drawing_id));
    if (!d) return std::nullopt;
    apply_text_pairs(*d, row.pairs);
    // Placeholder values the drawing brings along take precedence over the context.
    if (d->placeholder_values.empty()) d->placeholder_values = context;
    return d;
}

}  // namespace

// Maps a row's marker style to its marker picture code. A style beyond the table gives 0, which
// get_device_picture_set treats as no marker.
uint32_t picture_set_marker_code(uint8_t style)
{
    static constexpr uint32_t codes[] = {0x213, 0x2B0, 0x2B2, 0x2B3, 0x232, 0x8005, 0x8006, 0x8007, 0x8008, 0x8009};
    return style < std::size(codes) ? codes[style] : 0;
}

// Attributes the device does not flag as valid are not copied, so the key keeps its defaults for
// them. The type is copied without such a check.
picture_set_key make_picture_set_key(const CDALIDevice& d)
{
    picture_set_key k;
    k.type = d.type;
    if (d.is_valid(device_valid::article_number)) k.article = d.article_number;
    if (d.is_valid(device_valid::article_suffix)) k.suffix = d.article_suffix;
    if (d.is_valid(device_valid::product_code)) k.product_code = d.product_code;
    // Year in the high byte and week in the low byte make dates comparable as plain numbers, in
    // the same layout as the bound in row_matches.
    if (d.is_valid(device_valid::prod_week | device_valid::prod_year))
        k.production = static_cast<uint16_t>(d.prod_year << 8 | d.prod_week);
    // Board number and revision are packed the same way: board 2 with assembly 'b' gives 0x0201.
    if (d.is_valid(device_valid::pcb | device_valid::assembly))
        k.hardware = static_cast<uint16_t>(d.pcb << 8 | (d.assembly >= 'a' ? d.assembly - 'a' : 0));
    return k;
}

// Table order matters. The first matching row opens the set, and only the unbroken run of matching
// kind-0 rows right after it joins.
std::vector<const picture_set_row*> find_device_picture_rows(const picture_set_key& key)
{
    std::vector<const picture_set_row*> rows;
    for (const picture_set_row& r : picture_set_rows()) {
        const bool match = row_matches(r, key);
        if (rows.empty()) {
            if (match) rows.push_back(&r);
            continue;
        }
        // A row of another kind begins a different set, so it ends the search even if it matches;
        // so does the first row that does not match.
        if (!match || r.kind != 0) break;
        rows.push_back(&r);
    }
    return rows;
}

// Converts a diagram's items into drawing elements relative to a common origin. Bitmaps come
// first, then texts, screen texts and paths, and that sequence is the order of the element list.
diagram_drawing build_diagram_drawing(const diagram_definition& g, const picture_context& context)
{
    diagram_drawing out;
    xml_drawing& d = out.drawing;
    // Returned beside the drawing and not applied to the pens here; a scale of 1.5 gives 3.
    out.line_width = 2.0f * g.line_scale;
    d.placeholder_values = context;

    // The origin: an item of picture id -2, else the first bitmap, whose
    // picture also gives the canvas its size.
    std::optional<point_f> origin;
    // Stays empty when a -2 item sets the origin, so the size is then worked out from the paths at
    // the end.
    QSize canvas;
    for (const auto& group : g.bitmaps)
        for (const diagram_bitmap_item& b : group)
            if (b.picture_id == -2 && !origin) origin = point_f{b.x, b.y};
    if (!origin)
        for (const auto& group : g.bitmaps)
            if (!group.empty()) {
                origin = point_f{group.front().x, group.front().y};
                canvas = picture_size(group.front().picture_id);
                break;
            }
    const float ox = origin ? origin->x : 0, oy = origin ? origin->y : 0;

    for (const auto& group : g.bitmaps)
        for (const diagram_bitmap_item& b : group) {
            // The -2 item only marks the origin and is not a picture to draw.
            if (b.picture_id == -2) continue;
            auto e = std::make_shared<picture_element_bitmap>();
            e->picture_id = b.picture_id;
            e->x = b.x - ox, e->y = b.y - oy;
            e->scale = b.scale, e->angle = b.angle, e->colour = b.colour;
            d.elements.push_back(std::move(e));
        }
    for (const auto& group : g.texts)
        for (const diagram_text_item& t : group) {
            auto e = std::make_shared<picture_element_text>();
            e->text = t.text ? t.text : L"";
            e->x = t.x - ox, e->y = t.y - oy, e->size = t.size;
            e->font = t.font, e->style = t.style;
            e->stretch = t.stretch, e->spacing = t.spacing, e->angle = t.angle, e->colour = t.colour;
            e->has_placeholders = has_placeholder(e->text);
            d.elements.push_back(std::move(e));
        }
    for (const auto& group : g.screen_texts)
        for (const diagram_screen_text_item& t : group) {
            auto e = std::make_shared<picture_element_gditext>();
            e->text = t.text ? t.text : L"";
            e->font = t.font, e->style = t.style, e->size = t.size;
            // Screen texts have whole-number positions; the cast cuts towards zero, so 10.7
            // becomes 10.
            e->x = static_cast<int32_t>(t.x - ox), e->y = static_cast<int32_t>(t.y - oy);
            e->spacing = t.spacing, e->angle = t.angle, e->colour = t.colour;
            e->has_placeholders = has_placeholder(e->text);
            d.elements.push_back(std::move(e));
        }
    // Every group starts without a current pen or polyline.
    for (const auto& group : g.paths) {
        // The builder holds a reference to the element list and appends to it directly.
        path_builder b{ox, oy, d.elements, std::nullopt, 0, std::nullopt};
        for (const diagram_path_command& c : group) b.run(c);
    }

    // Without a picture to size it, the canvas holds every figure.
    if (canvas.isEmpty()) {
        QRectF extent;
        for (const auto& e : d.elements)
            if (auto* p = dynamic_cast<const picture_element_path*>(e.get())) {
                QPainterPath path;
                p->build_path(path);
                const float w = p->pen ? p->pen->width : 0;
                extent |= path.boundingRect().adjusted(-w, -w, w, w);
            }
        canvas = QSize(static_cast<int>(std::ceil(std::max<qreal>(1, extent.right()))),
                       static_cast<int>(std::ceil(std::max<qreal>(1, extent.bottom()))));
    }
    d.width = static_cast<float>(canvas.width());
    d.height = static_cast<float>(canvas.height());
    return out;
}

// Gives a row as drawing elements instead of a finished image. Kind 2 tries the built-in drawing
// first and otherwise wraps the registry picture; a kind without a picture yields an empty
// drawing.
xml_drawing picture_element_to_drawing(const picture_set_row& row, const picture_context& context)
{
    switch (row.kind) {
    case 1: return row.diagram ? build_diagram_drawing(*row.diagram, context).drawing : xml_drawing{};
    case 2:
        if (auto d = keyed_drawing(row, context)) return std::move(*d);
        return single_picture_drawing(row.picture_id);
    case 3: return single_picture_drawing(first_embedded_id + row.picture_id);
    default: return xml_drawing{};
    }
}

// The image counterpart of picture_element_to_drawing. Diagrams and built-in drawings are
// rendered, while other pictures come from the registry; key_only is handed on to whichever
// supplies the result.
shared_picture picture_element_to_image(const picture_set_row& row, const picture_context& context, bool key_only)
{
    shared_picture out;
    if (row.kind == 1) {
        if (row.diagram) render_drawing_picture(out, build_diagram_drawing(*row.diagram, context).drawing, key_only);
        return out;
    }
    if (auto d = keyed_drawing(row, context)) {
        render_drawing_picture(out, *d, key_only);
        return out;
    }
    // Only the lookups below need the registry, so diagrams and built-in drawings are handled
    // before this test.
    if (!g_picture_registry) return out;
    if (row.kind == 2) g_picture_registry->get_picture(out, row.picture_id, key_only);
    else if (row.kind == 3) g_picture_registry->get_picture(out, first_embedded_id + row.picture_id, key_only);
    return out;
}

shared_picture& get_device_picture_set(shared_picture& out, const CDALIDevice& device, bool load_images, int part,
                                       const picture_context& context)
{
    out.clear();
    const std::vector<const picture_set_row*> rows = find_device_picture_rows(make_picture_set_key(device));
    if (rows.empty()) return out;
    // Kind-0 rows have no picture of their own; they take part only through their marker positions
    // further down.
    for (const picture_set_row* r : rows)
        if (r->kind != 0) merge_picture(out, picture_element_to_image(*r, context, !load_images), load_images);
    if (part <= 0) return out;
    for (const picture_set_row* r : rows) {
        // Parts count from 1, so part 3 reads positions[2]. A row with fewer positions is passed
        // over, and several rows may each add a marker.
        if (static_cast<size_t>(part) > r->positions.size()) continue;
        const uint32_t code = picture_set_marker_code(r->marker_style);
        if (code == 0) continue;
        const picture_part_position at = r->positions[static_cast<size_t>(part) - 1];
        // The marker's code and position enter the key even when no image is loaded, so pictures
        // with different marked parts keep different keys.
        const int32_t values[3] = {static_cast<int32_t>(code), at.x, at.y};
        out.key.add_bytes(values, sizeof values);
        if (load_images && out.has_image()) {
            // Mark a copy: the image may be the registry's cached one.
            auto marked = std::make_shared<QImage>(out.image->copy());
            draw_part_marker(*marked, code, at.x, at.y);
            out.image = std::move(marked);
        }
    }
    return out;
}

shared_picture& get_device_picture_set(shared_picture& out, const CDALIDevice& device, bool load_images,
                                       bool mark_part, const picture_context& context)
{
    // Part 0 means no marker, so a part index of zero or below also leaves the picture unmarked.
    return get_device_picture_set(out, device, load_images, mark_part ? device.part_index() : 0, context);
}
