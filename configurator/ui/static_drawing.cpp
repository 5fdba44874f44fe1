/*
 * Turns constant record lists into a picture with a key, and holds the mode-name and nameplate
 * tables. The lists have two levels: an outer array of pointers that ends with null, and inner
 * arrays that end with their own end record. render_static_drawing takes the size from the canvas
 * record, the key from the fingerprint and the pixels from the list painter. The tables are built
 * on first use and live until the program ends.
 */
#include "configurator/ui/static_drawing.h"

#include "configurator/ui/message_boxes.h"

#include <QPainter>

#include <cmath>

static_drawing::static_drawing(const picture_text_record* const* texts, const picture_placement_record* const* pictures,
                               const picture_shape_record* const* shapes, const picture_text_record* extra,
                               const double& angle_)
    : text_lists(texts), picture_lists(pictures), shape_lists(shapes), angle(angle_)
{
    for (const auto* r = extra; r && !r->ends_list(); ++r) extra_texts.push_back(*r);
}

const picture_placement_record* static_drawing::canvas() const
{
    if (!picture_lists || !picture_lists[0]) return nullptr;
    // The canvas is found by position alone: the first record counts whatever its kind, unless it
    // is the end record.
    const auto* first = picture_lists[0];
    return first->id == placement_end ? nullptr : first;
}

namespace {

void add_text_record(sha1_digest& d, const picture_text_record& r)
{
    // The wording is hashed, as a pointer to it could differ from run to run.
    d.add_wstring(r.text ? std::wstring(r.text) : load_resource_string(static_cast<int>(r.text_id)));
    std::uint8_t rest[32];
    text_record_layout(r, rest);
    d.add_bytes(rest, sizeof rest);
}

}  // namespace

sha1_digest get_static_drawing_fingerprint(const static_drawing& drawing)
{
    sha1_digest d;
    for (auto* const* l = drawing.picture_lists; l && *l; ++l)
        for (const auto* r = *l; r->id != placement_end; ++r) d.add_bytes(r, sizeof *r);
    for (auto* const* l = drawing.text_lists; l && *l; ++l)
        for (const auto* r = *l; !r->ends_list(); ++r) add_text_record(d, *r);
    for (auto* const* l = drawing.shape_lists; l && *l; ++l)
        for (const auto* r = *l; r->kind != shape_end; ++r) d.add_bytes(r, sizeof *r);
    for (const auto& r : drawing.extra_texts) add_text_record(d, r);
    // Halving makes the angle fit one byte: 270 becomes 135. Angles less than two degrees apart
    // can share a value.
    const auto half = static_cast<std::uint8_t>(static_cast<int>(drawing.angle / 2) & 0xFF);
    d.add_bytes(&half, 1);
    return d;
}

shared_picture& render_static_drawing(shared_picture& out, const static_drawing& drawing)
{
    out.clear();
    const auto* canvas = drawing.canvas();
    if (!canvas) return out;
    QImage image = make_argb_bitmap(static_cast<int>(canvas->x), static_cast<int>(canvas->y), 0);
    // The key is set before the null check, so a canvas with a non-positive size still gives a key
    // but no image.
    out.key = get_static_drawing_fingerprint(drawing);
    if (image.isNull()) return out;
    {
        // The inner block ends the painter before the image is moved out, since a QPainter must
        // not outlive the image it paints on.
        QPainter g(&image);
        prepare_element_painter(g);
        draw_element_lists(g, drawing.picture_lists, drawing.shape_lists, drawing.text_lists, QPoint(0, 0));
    }
    out.image = share_image(std::move(image));
    return out;
}

const std::vector<device_mode_name>& application_mode_names()
{
    static const std::vector<device_mode_name> table{{160, L"Application Mode", false}};
    return table;
}

const std::vector<device_mode_name>& instance_mode_names()
{
    // Mode 160 is also in application_mode_names under another name, so a number has to be looked
    // up in the right table.
    static const std::vector<device_mode_name> table{
        {160, L"Intensity", false},   {161, L"Tunable White", false},  {162, L"RGB Colour", false},
        {163, L"RGBW Colour", false}, {164, L"Instance mode", false}, {165, L"Colour/Balance/Dimm", false}};
    return table;
}

namespace {

// The neutral label that stands in for every device's nameplate: a white
// card with a grey rim and no printed wording.
constexpr picture_placement_record neutral_label_canvas[] = {make_placement_record(placement_canvas, 400, 160),
                                                             placement_list_end};
// The grey outline repeats the numbers of the white fill, so a change to the card's size has to be
// made in both records.
constexpr picture_shape_record neutral_label_shapes[] = {
    make_shape_record(shape_filled_rounded_rect, 0xFFFFFFFF, 12, 2, 2, 396, 156),
    make_shape_record(shape_pen, 0xFF9A9A9A, 2, 0, 0, 0, 0),
    make_shape_record(shape_rounded_rect, 0, 12, 2, 2, 396, 156),
    make_shape_record(shape_line, 0xFFC8C8C8, 1, 16, 48, 384, 48),
    shape_list_end};
constexpr const picture_placement_record* neutral_label_placements[] = {neutral_label_canvas, nullptr};
constexpr const picture_shape_record* neutral_label_shape_lists[] = {neutral_label_shapes, nullptr};

}  // namespace

const std::vector<static_drawing>& nameplate_definitions()
{
    static const std::vector<static_drawing> table{
        static_drawing(nullptr, neutral_label_placements, neutral_label_shape_lists, nullptr, 0)};
    return table;
}
