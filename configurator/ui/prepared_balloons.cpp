// The two explanation balloons the hint windows show, in German and in
// English: instances enabled or disabled after a save, and the flow of the
// extended scene functions.

#include "configurator/ui/balloons.h"

#include "configurator/ui/picture_registry.h"

#include <QPainter>

namespace {

// Holds the balloon drawings as constant record tables and turns them into finished pictures.
// Small constexpr helpers build the text and shape records, and each table ends with its own end
// marker. prepared_balloon picks one drawing by balloon id and language, get_tooltip_content_size
// reads its canvas size, and get_tooltip_picture builds a balloon of that size and paints the
// records into it. Both getters ask picture_text_language themselves, so size and drawing match
// only while the language stays the same between the two calls.
constexpr std::uint32_t ink = 0xFF1F1F1F, box = 0xFF000040, chart = 0xFF020202, blue = 0xFF006CFF,
                        black = 0xFF000000;

constexpr picture_text_record text(const wchar_t* t, std::int16_t x, std::int16_t y, float size, std::uint8_t style,
                                   std::uint32_t colour)
{
    // The literals here are shared by the texts of both balloons; callers vary only position,
    // size, style and colour.
    return make_text_record(t, 0, size, style, x, y, 1, -0.3f, 0, colour);
}
// The fixed position puts the heading to the right of placement 878, which starts at (15, 15), and
// above the separator line at y = 78.
constexpr picture_text_record title(const wchar_t* t) { return text(t, 85, 15, 37, 1, ink); }
// One call is one printed line: longer sentences are broken by hand into two records with their
// own y.
constexpr picture_text_record body(const wchar_t* t, std::int16_t x, std::int16_t y) { return text(t, x, y, 28, 0, ink); }
// Style 1 is used for captions inside the chart boxes, blue for the questions and their yes/no
// answers, and the defaults for the notes beside the connecting lines.
constexpr picture_text_record label(const wchar_t* t, std::int16_t x, std::int16_t y, std::uint8_t style = 0,
                                    std::uint32_t colour = black)
{
    return text(t, x, y, 18, style, colour);
}
// Used for the two lines below the scene chart, whose grey panel ends at y = 20 + 580 = 600.
constexpr picture_text_record footer(const wchar_t* t, std::int16_t x, std::int16_t y) { return text(t, x, y, 25, 0, black); }

// The meaning of a to d depends on the kind: x, y, width and height for rectangles and ellipses,
// the two end points for lines and path segments.
constexpr picture_shape_record S(std::int32_t kind, std::uint32_t colour, float width, float a, float b, float c,
                                 float d)
{
    return make_shape_record(kind, colour, width, a, b, c, d);
}

// ---- balloon 1: enabling and disabling instances ----
constexpr picture_placement_record instances_de_placements[] = {
    make_placement_record(placement_canvas, 850, 370), make_placement_record(878, 15, 15, 0.41f), placement_list_end};
// The English sentences fit on one line each, so this canvas is 250 high where the German one
// needs 370.
constexpr picture_placement_record instances_en_placements[] = {
    make_placement_record(placement_canvas, 850, 250), make_placement_record(878, 15, 15, 0.41f), placement_list_end};

// The boxes step by 88 (107, 195, 283) to follow the German sentences, the first two of which take
// two lines. The check mark is one path of two segments, the second starting where the first
// ended, at (25, 130). The filled square marks the third state: 16 wide at x = 20, it leaves 6 on
// either side of the 28 wide box at x = 14.
constexpr picture_shape_record instances_de_shapes[] = {
    S(shape_line, 0x7F404040, 2, 10, 78, 840, 78),
    S(shape_rect, box, 1, 14, 107, 28, 28),
    S(shape_rect, box, 1, 14, 195, 28, 28),
    S(shape_rect, box, 1, 14, 283, 28, 28),
    S(shape_pen, box, 2, 0, 0, 0, 0),
    S(shape_path_start, box, 2, 19, 123, 25, 130),
    S(shape_path_stroke, box, 2, 25, 130, 38, 115),
    S(shape_filled_rect, 0xCF000040, 0, 20, 289, 16, 16),
    shape_list_end};
// Box tops equal the y of the English body lines (92, 142, 192), so a moved sentence needs its box
// and mark moved too.
constexpr picture_shape_record instances_en_shapes[] = {
    S(shape_line, 0x7F404040, 2, 10, 78, 840, 78),
    S(shape_rect, box, 1, 14, 92, 28, 28),
    S(shape_rect, box, 1, 14, 142, 28, 28),
    S(shape_rect, box, 1, 14, 192, 28, 28),
    S(shape_pen, box, 2, 0, 0, 0, 0),
    S(shape_path_start, box, 2, 19, 106, 25, 113),
    S(shape_path_stroke, box, 2, 25, 113, 38, 100),
    S(shape_filled_rect, 0xCF000040, 0, 20, 198, 16, 16),
    shape_list_end};

constexpr picture_text_record instances_de_texts[] = {
    title(L"Instanzen aktivieren/deaktivieren"),
    body(L"Wenn diese Option aktiviert ist, werden alle Instanzen nach", 52, 92),
    body(L"dem Speichern aktiviert.", 54, 130),
    body(L"Wenn diese Option deaktiviert ist, werden alle Instanzen", 52, 180),
    body(L"nach dem Speichern deaktiviert.", 54, 218),
    body(L"Im dritten Zustand werden Instanzen einzeln aktiviert.", 52, 283),
    text_list_end};
constexpr picture_text_record instances_en_texts[] = {
    title(L"Enable/Disable Instances"),
    body(L"When checked, all Instances will be enabled after save.", 52, 92),
    body(L"When unchecked, all Instances will be disabled after save.", 52, 142),
    body(L"When in third state, Instances are enabled individually.", 52, 192),
    text_list_end};

// ---- balloon 2: the extended scene functions as a flow chart ----
constexpr picture_placement_record scenes_placements[] = {make_placement_record(placement_canvas, 820, 700),
                                                          placement_list_end};

// Both languages share this chart; only the third box changes, to fit its caption. Keep
// third_box_x + third_box_w / 2 at 350, because the lines into and out of that box run at x = 349:
// 247 + 103 and 237 + 113 both give 350. The flow runs down to the dot centred at (406, 363), then
// right to the end box or left through the third box to a second dot, from which it ends or loops
// back to the second box. Each arrowhead is a filled triangle, such as (402, 161), (411, 161) with
// its tip at (406, 170).
#define SCENE_CHART_SHAPES(third_box_x, third_box_w)                                                        \
    S(shape_filled_rounded_rect, 0xA0E0E0E0, 16, 20, 20, 780, 580),                                         \
        S(shape_rect, chart, 2.5f, 294, 44, 225, 43), S(shape_rect, chart, 2.5f, 286, 171, 242, 106),      \
        S(shape_rect, chart, 2.5f, third_box_x, 439, third_box_w, 48),                                      \
        S(shape_rect, chart, 2.5f, 611, 545, 77, 39), S(shape_line, chart, 1.25f, 406, 86, 406, 171),      \
        S(shape_line, chart, 1.25f, 406, 277, 406, 355), S(shape_line, chart, 1.25f, 349, 487, 349, 556),  \
        S(shape_line, chart, 1.25f, 350, 562, 609, 562),                                                    \
        S(shape_path_start, chart, 1.25f, 406, 363, 349, 363),                                              \
        S(shape_path_stroke, chart, 1.25f, 349, 363, 349, 437),                                             \
        S(shape_path_start, chart, 1.25f, 406, 363, 650, 363),                                              \
        S(shape_path_stroke, chart, 1.25f, 650, 363, 650, 543),                                             \
        S(shape_path_start, chart, 1.25f, 350, 562, 152, 562),                                              \
        S(shape_path_line, chart, 1.25f, 152, 562, 152, 227),                                               \
        S(shape_path_stroke, chart, 1.25f, 152, 227, 286, 227),                                             \
        S(shape_filled_ellipse, chart, 0, 399, 356, 14, 14), S(shape_filled_ellipse, chart, 0, 342, 556, 14, 14), \
        S(shape_path_start, chart, 0, 402, 161, 411, 161), S(shape_path_close_fill, chart, 0, 411, 161, 406, 170), \
        S(shape_path_start, chart, 0, 402, 347, 411, 347), S(shape_path_close_fill, chart, 0, 411, 347, 406, 355), \
        S(shape_path_start, chart, 0, 344, 429, 354, 429), S(shape_path_close_fill, chart, 0, 354, 429, 349, 438), \
        S(shape_path_start, chart, 0, 344, 547, 354, 547), S(shape_path_close_fill, chart, 0, 354, 547, 349, 556), \
        S(shape_path_start, chart, 0, 601, 556, 601, 566), S(shape_path_close_fill, chart, 0, 601, 566, 610, 561), \
        S(shape_path_start, chart, 0, 645, 534, 654, 534), S(shape_path_close_fill, chart, 0, 654, 534, 650, 543), \
        S(shape_path_start, chart, 0, 275, 222, 275, 232), S(shape_path_close_fill, chart, 0, 275, 232, 284, 227), \
        shape_list_end

constexpr picture_shape_record scenes_de_shapes[] = {SCENE_CHART_SHAPES(247, 206)};
constexpr picture_shape_record scenes_en_shapes[] = {SCENE_CHART_SHAPES(237, 226)};
#undef SCENE_CHART_SHAPES

constexpr picture_text_record scenes_de_texts[] = {
    label(L"Aufruf Szenen Befehl", 307, 55, 1), label(L"Ablauf der", 418, 110), label(L"Startverz\u00f6gerung", 418, 134),
    label(L"Ausf\u00fchrung der", 330, 182, 1), label(L"eingestellen", 346, 213, 1),
    label(L"Szenenwerte (%, RGB)", 301, 242, 1), label(L"Haltezeit und Folgebefehl aktiv?", 420, 307, 0, blue),
    label(L"Ja", 373, 342, 0, blue), label(L"Nein", 424, 342, 0, blue), label(L"Ablauf", 284, 361),
    label(L"der", 307, 385), label(L"Haltezeit", 265, 406), label(L"Aufruf Folgebefehl", 260, 452, 1),
    label(L"Wiederholung aktiv?", 357, 508, 0, blue), label(L"Ja", 311, 540, 0, blue),
    label(L"Nein", 368, 540, 0, blue), label(L"Ende", 625, 556, 1), label(L"Ablauf der", 52, 349),
    label(L"Zeit bei", 76, 373), label(L"Wiederholung", 26, 398),
    footer(L"Mittels der erweiterten Szenen Funktionen k\u00f6nnen schnelle", 25, 613),
    footer(L"Lauflichter, Farbwechsel und weitere Lichteffekte realisiert werden.", 25, 643), text_list_end};
// Label positions are set per language: the third box's caption is at x = 241 here, inside the box
// that starts at 237, and has to follow a change of the macro arguments.
constexpr picture_text_record scenes_en_texts[] = {
    label(L"recall scene", 352, 56, 1), label(L"start delay", 418, 119), label(L"execution of set scene", 303, 199, 1),
    label(L"values (%, RGB)", 327, 232, 1), label(L"hold time and second command?", 413, 307, 0, blue),
    label(L"yes", 363, 339, 0, blue), label(L"no", 420, 339, 0, blue), label(L"holdtime", 267, 386),
    label(L"recall second command", 241, 452, 1), label(L"loop?", 354, 508, 0, blue),
    label(L"yes", 305, 540, 0, blue), label(L"no", 362, 540, 0, blue), label(L"Ende", 625, 556, 1, 0xF0000000),
    label(L"time", 103, 346), label(L"between", 68, 371), label(L"loops", 93, 396),
    footer(L"Using the extended scene functions, fast running lights,", 55, 615),
    footer(L"colour changes and other light effects can be implemented", 54, 643), text_list_end};

// These are lists of lists: nullptr ends the outer one, while each inner table ends with its own
// marker record. Each outer list here holds a single table.
constexpr const picture_placement_record* instances_de_p[] = {instances_de_placements, nullptr};
constexpr const picture_placement_record* instances_en_p[] = {instances_en_placements, nullptr};
// Shared by German and English, so both scene balloons have the same 820 x 700 canvas.
constexpr const picture_placement_record* scenes_p[] = {scenes_placements, nullptr};
constexpr const picture_shape_record* instances_de_s[] = {instances_de_shapes, nullptr};
constexpr const picture_shape_record* instances_en_s[] = {instances_en_shapes, nullptr};
constexpr const picture_shape_record* scenes_de_s[] = {scenes_de_shapes, nullptr};
constexpr const picture_shape_record* scenes_en_s[] = {scenes_en_shapes, nullptr};
constexpr const picture_text_record* instances_de_t[] = {instances_de_texts, nullptr};
constexpr const picture_text_record* instances_en_t[] = {instances_en_texts, nullptr};
constexpr const picture_text_record* scenes_de_t[] = {scenes_de_texts, nullptr};
constexpr const picture_text_record* scenes_en_t[] = {scenes_en_texts, nullptr};

}  // namespace

// Returns nullptr for an id other than 1 or 2. Language 0 selects German and any other value
// English. The result points into a static table, so callers must not delete it and may keep it
// for the program's life.
const static_drawing* prepared_balloon(int balloon_id, int language)
{
    // The order is fixed by the index below: German before English, balloon 1 before balloon 2.
    static const static_drawing table[4] = {
        static_drawing(instances_de_t, instances_de_p, instances_de_s, nullptr, 0),
        static_drawing(instances_en_t, instances_en_p, instances_en_s, nullptr, 0),
        static_drawing(scenes_de_t, scenes_p, scenes_de_s, nullptr, 0),
        static_drawing(scenes_en_t, scenes_p, scenes_en_s, nullptr, 0),
    };
    // Must precede the indexing: id 0 would give index -2 and id 3 would give 4, both outside the
    // table.
    if (balloon_id != 1 && balloon_id != 2) return nullptr;
    // For example, balloon 2 in English gives 1 + 2 * 1 = 3, the last entry.
    return &table[(language == 0 ? 0 : 1) + 2 * (balloon_id - 1)];
}

// Gives the size of the content alone, without the balloon around it. The result is 0 x 0 for an
// unknown id or a drawing without a canvas record, which get_tooltip_picture takes as nothing to
// draw.
QSize& get_tooltip_content_size(QSize& out, const int& balloon_id)
{
    out = QSize(0, 0);
    const auto* drawing = prepared_balloon(balloon_id, picture_text_language());
    const auto* canvas = drawing ? drawing->canvas() : nullptr;
    if (!canvas || canvas->id != placement_canvas) return out;
    // The canvas record carries width and height in its x and y fields; the casts drop any
    // fraction.
    out = QSize(static_cast<int>(canvas->x), static_cast<int>(canvas->y));
    return out;
}

// The content size comes first because the pointer position depends on it, and the balloon needs
// both. Only then are the records painted on top. On failure, out is returned without the drawing.
shared_picture& get_tooltip_picture(shared_picture& out, const int& balloon_id, const unsigned& side,
                                    const double& position)
{
    out.clear();
    const auto* drawing = prepared_balloon(balloon_id, picture_text_language());
    QSize content;
    get_tooltip_content_size(content, balloon_id);
    if (!drawing || content.width() <= 0 || content.height() <= 0) return out;
    QPoint shift;
    // Also fills shift, the offset at which the content is drawn inside the balloon picture;
    // without it the records would be painted from the picture's corner.
    const QPoint pointer = balloon_pointer(content, side, position, &shift);
    make_tooltip_balloon(out, content, pointer);
    // Guards the dereference of out.image below.
    if (!out.has_image()) return out;
    {
        // The inner block ends the painter before the picture is handed back, so no painter is
        // still active on the image.
        QPainter g(out.image.get());
        prepare_element_painter(g);
        draw_element_lists(g, drawing->picture_lists, drawing->shape_lists, drawing->text_lists, shift);
    }
    // The two languages of one balloon have the same size: their records
    // tell them apart.
    const sha1_digest records = get_static_drawing_fingerprint(*drawing);
    // Without this, the German and English scene balloons, equal in canvas size and pointer, could
    // end up under one key and be mistaken for each other in a cache.
    out.key.add_bytes(records.bytes().data(), records.bytes().size());
    return out;
}
