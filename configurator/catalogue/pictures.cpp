/*
 * Chooses and draws the picture of a device. The lookup asks the DALI-2 product entry first, then
 * the device's picture set, then the catalogue's picture rows, and stops at the first source that
 * gives a result. The sources fill one shared_picture that carries an image and a key; with
 * key_only they build the key and skip the painting, so the decisions must stay the same in both
 * modes. Nameplates are painted here from the device's name, article and ident, and part markers
 * are painted onto a finished picture. Separately, small catalogue images are drawn from table
 * rows and returned as PNG bytes. The picture registry may be absent, and then the pictures that
 * depend on it stay empty.
 */
#include "configurator/catalogue/pictures.h"

#include <algorithm>
#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/text/text.h"
#include "configurator/catalogue/dali2_products.h"
#include "configurator/catalogue/names.h"
#include "configurator/catalogue/picture_sets.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/model/dali_device.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/ui/builtin_drawings.h"
#include "configurator/ui/picture_registry.h"

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Packs the hardware version so that versions compare as plain integers: pcb 2 with assembly 1
// gives 2 << 8 | 1 = 513. The -1 for a version that was not read lies below every real version, so
// such a device matches no row that asks for a version of 0 or more.
int32_t hardware_of(const CDALIDevice& d)
{
    return d.is_valid(device_valid::pcb | device_valid::assembly) ? d.pcb << 8 | d.assembly : -1;
}

// A field holding -1, or a null suffix, leaves that property open. The device class is compared
// only for the control table; the gear table is chosen for class 0 already. The suffix must be
// known and equal as a whole, not just contained. lowest_hardware is a lower bound, so one device
// can match rows of several generations, and the caller has to choose among them.
bool row_matches(const catalogue_picture_row& r, const CDALIDevice& d, bool control_table)
{
    if (control_table && r.device_class != d.device_class) return false;
    if (r.type != d.type) return false;
    if (r.article != -1 && !d.is_article(static_cast<uint32_t>(r.article), nullptr)) return false;
    if (r.suffix && (!d.is_valid(device_valid::article_suffix) || d.article_suffix != r.suffix)) return false;
    return r.lowest_hardware == -1 || r.lowest_hardware <= hardware_of(d);
}

// The first matching row wins, so a row for a particular class or type takes effect only if it
// stands before any -1 row that covers it too.
const nameplate_template_row* nameplate_for(const CDALIDevice& d)
{
    for (const nameplate_template_row& t : nameplate_template_rows())
        if ((t.device_class == -1 || t.device_class == d.device_class) && (t.type == -1 || t.type == d.type)) return &t;
    return nullptr;
}

// fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb would drop it and make
// translucent colours opaque.
QColor argb(uint32_t v) { return QColor::fromRgba(v); }

// Expects the base picture to be in out already, because it appends to that key and paints on that
// image. Parts count from 1 while positions count from 0, so part 3 uses positions[2]. Parts
// outside 1 to 4, a negative marker kind and the position (-1, -1) leave the picture unmarked.
void add_marker(shared_picture& out, const catalogue_picture_row& r, const CDALIDevice& d, bool key_only)
{
    const int p = d.part_index();
    if (r.marker_kind < 0 || p < 1 || p > 4) return;
    const auto& pos = r.positions[p - 1];
    if (pos.x == -1 && pos.y == -1) return;
    const uint32_t element = marker_element(r.marker_kind);
    const int32_t values[3] = {static_cast<int32_t>(element), pos.x, pos.y};
    // Added in both modes, before any painting, so the same picture with its marker elsewhere gets
    // a different key.
    out.key.add_bytes(values, sizeof values);
    if (!key_only && out.has_image()) {
        // The picture may be shared with the registry's cache: mark a copy.
        auto marked = std::make_shared<QImage>(out.image->copy());
        draw_part_marker(*marked, element, pos.x, pos.y);
        out.image = std::move(marked);
    }
}

// Clearing first throws away the key and the markers of an earlier row, so a row that replaces the
// picture starts afresh. Picture number -1000 stands for the painted nameplate; other numbers go
// to the registry.
void base_picture(shared_picture& out, const catalogue_picture_row& r, const CDALIDevice& d, bool key_only)
{
    out.clear();
    if (r.picture == -1000) make_nameplate_picture(out, d, key_only);
    else if (g_picture_registry) g_picture_registry->get_picture(out, r.picture, key_only);
}

// The controller pictures of PLC network nodes, by the controller's model.
struct plc_controller_picture {
    const wchar_t* model;
    int picture;
};
constexpr plc_controller_picture plc_controller_pictures[] = {{L"RFC 4072S", 850}, {L"AXC F 2152", 848}};

// Type 421: the registry picture of its controller; true when the type is
// decided (a controller of another model has no nameplate).
bool plc_nameplate(shared_picture& out, const CDALIDevice& d, bool key_only)
{
    if (d.type != PhoenixContactPLCNext::internal_type) return false;
    const auto* plc = dynamic_cast<const PLCnextSettings*>(d.settings.get());
    // Settings of another kind or an unlisted model leave out empty, yet the function still
    // returns true, which keeps make_nameplate_picture from using a template row.
    if (plc && g_picture_registry)
        for (const plc_controller_picture& c : plc_controller_pictures)
            if (plc->model == c.model) g_picture_registry->get_picture(out, c.picture, key_only);
    return true;
}

// Both ends belong to the range. Numbers inside it are tried as built-in drawings before the
// registry is asked.
constexpr int32_t first_keyed_drawing = 0x20001, last_keyed_drawing = 0x21387;

// False means that there is no usable entry and the next source should be tried. True ends the
// search in device_picture, even if the registry is absent and out stayed empty.
bool product_database_picture(shared_picture& out, const CDALIDevice& d, bool key_only)
{
    const std::optional<dali2_product_entry> entry = find_dali2_product_of(d);
    if (!entry || entry->picture == 0) return false;
    const int32_t p = entry->picture;
    if (p >= first_keyed_drawing && p <= last_keyed_drawing) {
        // The drawing is loaded by its offset from first_drawing_id, not by the picture number
        // itself. If it cannot be loaded, control falls through to the registry with the unchanged
        // number.
        if (std::optional<xml_drawing> drawing = load_builtin_drawing(static_cast<uint32_t>(p - first_drawing_id))) {
            // Values the drawing brings along take precedence; the device's texts are filled in
            // only when it has none.
            if (drawing->placeholder_values.empty()) drawing->placeholder_values = get_device_picture_texts(d);
            render_drawing_picture(out, *drawing, key_only);
            return true;
        }
    }
    if (g_picture_registry) g_picture_registry->get_picture(out, p, key_only);
    return true;
}

// Tries the sources from the most specific to the most general. The device must be owned by a
// shared_ptr, since shared_from_this throws otherwise.
shared_picture& device_picture(shared_picture& out, CDALIDevice& d, int index, bool key_only)
{
    out.clear();
    // Only the picture set is looked up on the socket. The product entry, the placeholder texts
    // and the catalogue fallback still use the luminaire itself, and a luminaire without a parent
    // skips the picture set.
    const device_ptr self = d.shared_from_this();
    // A socket's luminaire (type 450) shows the picture set of its socket.
    const device_ptr node = d.type == 450 ? d.get_parent() : self;
    if (product_database_picture(out, d, key_only)) return out;
    if (node) {
        get_device_picture_set(out, *node, !key_only, index, get_device_picture_texts(d));
        // In key mode no image is ever loaded, so a present key has to count as success. In image
        // mode a key alone is not enough, and the catalogue rows are tried next; that call clears
        // out again.
        if (out.has_image() || (key_only && out.key.present())) return out;
    }
    return get_catalogue_device_picture(out, d, true, key_only);
}

}  // namespace

// One instance for the whole program, created at the first call and returned by reference, so that
// a lookup can be installed in it. While find_dali2_product is unset, find_dali2_product_of gives
// nothing.
dali2_product_services& dali2_product_hooks()
{
    static dali2_product_services services;
    return services;
}

std::optional<dali2_product_entry> find_dali2_product(const CDALIDevice& d)
{
    // Zero and negative numbers must be turned away before the cast below, which would turn -1
    // into the largest unsigned value.
    if (!d.is_valid(device_valid::gtin) || d.gtin <= 0) return std::nullopt;
    for (const dali2_product_row& r : dali2_product_rows())
        if (r.gtin == static_cast<uint64_t>(d.gtin)) return dali2_product_entry{r.type, r.picture, r.name};
    return std::nullopt;
}

// Asks the installed lookup, not the table directly. It needs a version number that was read and
// is at least 8, and it drops an entry whose type differs from the device's, so a product number
// alone cannot give a device the picture of another type.
std::optional<dali2_product_entry> find_dali2_product_of(const CDALIDevice& d)
{
    const auto& find = dali2_product_hooks().find_dali2_product;
    if (!find || !d.is_valid(device_valid::version_number) || d.version_number <= 7) return std::nullopt;
    std::optional<dali2_product_entry> entry = find(d);
    if (entry && entry->type != d.type) return std::nullopt;
    return entry;
}

shared_picture& get_device_picture(shared_picture& out, CDALIDevice& device, int index)
{
    return device_picture(out, device, index, false);
}

shared_picture& get_device_picture_key(shared_picture& out, CDALIDevice& device, int index)
{
    return device_picture(out, device, index, true);
}

// Derives the placeholder texts from the rated current in the article suffix. An empty map means
// that there is nothing to replace: another device class, a suffix that does not parse, or a type
// without texts.
std::map<std::wstring, std::wstring> get_device_picture_texts(const CDALIDevice& d)
{
    std::map<std::wstring, std::wstring> out;
    if (d.device_class != 0 && d.device_class != 257) return out;
    const std::string_view suffix = d.is_valid(device_valid::article_suffix) ? std::string_view(d.article_suffix) : "";
    int r = 0;
    bool gm = false;
    if (!parse_rated_current_from_article(suffix, r, gm)) return out;
    const std::wstring current = std::to_wstring(r);
    switch (d.type) {
    case 342: case 359: case 360: case 361: case 362: out[L"{current}"] = current; break;
    case 379:
        // With gm set, types 379 and 390 get no texts at all, not even the current; the types in
        // the case above ignore the flag.
        if (gm) break;
        out[L"{current}"] = current;
        if (contains(suffix, "CWW")) {
            out[L"{vo_low}"] = L"12";
            // The limits are inclusive and tested upwards, so the first one not exceeded decides.
            // A CWW suffix rated 500 gives 12 to 36 and power 20; one rated 350 gives 12 to 44 and
            // power 15; anything above 800 ends at 15.
            out[L"{vo_hi}"] = r <= 350 ? L"44" : r <= 500 ? L"36" : r <= 700 ? L"32" : r <= 800 ? L"28" : L"15";
            out[L"{power}"] = r <= 350 ? L"15" : L"20";
        } else {
            out[L"{vo_low}"] = L"9";
            out[L"{vo_hi}"] = L"14";
        }
        break;
    case 390:
        if (gm) break;
        out[L"{current}"] = current;
        out[L"{vo_low}"] = L"12";
        // The steps match the CWW ones up to 700, then drop straight to 21, with no separate step
        // at 800.
        out[L"{vo_hi}"] = r <= 350 ? L"44" : r <= 500 ? L"36" : r <= 700 ? L"32" : L"21";
        out[L"{power}"] = r > 350 ? L"20" : L"15";
        break;
    default: break;
    }
    return out;
}

// Turns a row's marker kind into the code that draw_part_marker takes; kinds outside 0 to 8 give
// 0. The bound is written out, so it has to change together with the array.
std::uint32_t marker_element(int kind)
{
    static constexpr std::uint32_t elements[] = {531, 688, 690, 691, 562, 0x8005, 0x8006, 0x8007, 0x8008};
    return kind >= 0 && kind < 9 ? elements[kind] : 0;
}

void draw_part_marker(QImage& image, std::uint32_t marker, int x, int y)
{
    // Codes whose low 14 bits are 9 and whose bit 0x8000 is set are painted here as a translucent
    // disc, with bit 0x4000 choosing between the two colours. So 0x8009 and 0xC009 come here,
    // while the codes from marker_element, such as 0x8008, go on to draw_picture_element.
    if ((marker & 0x3FFF) == 9 && (marker & 0x8000)) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(argb(marker & 0x4000 ? 0xA0D64545 : 0xA000B0F0));
        // x and y are the top left corner of the disc's box; its centre lies 60 further right and
        // down.
        p.drawEllipse(QRectF(x, y, 120, 120));
        return;
    }
    draw_picture_element(image, marker, x, y);
}

// Leaves out empty when no template row fits. The key is made of the card's size and its three
// texts, and it is complete before the key_only return, so any new text on the card must be added
// to it above that point.
shared_picture& make_nameplate_picture(shared_picture& out, const CDALIDevice& d, bool key_only)
{
    out.clear();
    if (plc_nameplate(out, d, key_only)) return out;
    if (d.type == 450) {
        // A socket's luminaire shows the nameplate of its parent. The call repeats upwards while
        // the parent is itself of type 450, and the picture stays empty if there is no parent.
        if (const device_ptr parent = d.get_parent()) return make_nameplate_picture(out, *parent, key_only);
        return out;
    }
    const nameplate_template_row* t = nameplate_for(d);
    if (!t) return out;
    const std::wstring name = device_display_name(d, 0x6);
    std::wstring article;
    if (d.is_valid(device_valid::article_number)) article = std::to_wstring(d.article_number);
    if (d.is_valid(device_valid::article_suffix)) article += utf8_to_wstring(d.article_suffix);
    // Each half is padded to eight digits so that zeros inside the number survive: high 1 and low
    // 0x2A give "ID 000000010000002A".
    const std::wstring ident =
        d.is_valid(device_valid::ident) ? fmt::format(L"ID {:08X}{:08X}", d.ident_high, d.ident_low) : std::wstring{};
    const int32_t size[2] = {t->width, t->height};
    out.key.add_cstring("nameplate");
    out.key.add_bytes(size, sizeof size);
    for (const std::wstring* s : std::initializer_list<const std::wstring*>{&name, &article, &ident}) out.key.add_string(wstring_to_utf8(*s));
    if (key_only) return out;
    QImage image = make_argb_bitmap(t->width, t->height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(QPen(argb(t->text_argb), 2));
    p.setBrush(argb(t->card_argb));
    // The inset of 1 leaves room for the outer half of the 2 wide pen, which would otherwise be
    // cut off at the image edge.
    p.drawRoundedRect(QRectF(1, 1, t->width - 2, t->height - 2), 12, 12);
    QFont font;
    // The text grows with the card but never below 12 pixels: a width of 400 gives 20, while a
    // width of 200 would give 10 and is raised to 12.
    font.setPixelSize(std::max(12, t->width / 20));
    p.setFont(font);
    const QRect text_area(16, 16, t->width - 32, t->height - 32);
    p.drawText(text_area, Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
               QString::fromStdWString(name + L"\n" + article + L"\n" + ident));
    // The painter must let go of the image before it is moved into the shared picture.
    p.end();
    out.image = share_image(std::move(image));
    return out;
}

// Walks all matching rows in table order. The first sets the picture and its generation h, and
// rows of the same generation add their markers. In the gear table a newer generation replaces the
// picture; in the control table the first matching generation stays. For gear with hardware 513
// and rows at -1, 256, 512 and 768, the picture moves from -1 to 256 to 512, and 768 does not
// match.
shared_picture& get_catalogue_device_picture(shared_picture& out, const CDALIDevice& d, bool marker, bool key_only)
{
    out.clear();
    const bool control = d.device_class != 0;
    const auto rows = control ? control_device_picture_rows() : gear_picture_rows();
    bool found = false;
    int32_t h = 0;
    for (const catalogue_picture_row& r : rows) {
        if (!row_matches(r, d, control)) continue;
        if (!found) {
            base_picture(out, r, d, key_only);
            h = r.lowest_hardware;
            found = true;
        } else if (r.lowest_hardware == h) {
            // A later row of the same generation adds only its marker.
        } else if (!control && r.lowest_hardware > h) {
            base_picture(out, r, d, key_only);
            h = r.lowest_hardware;
        } else {
            // Rows of a generation that is not shown are passed over before the marker step, since
            // their positions belong to another picture.
            continue;
        }
        if (marker) add_marker(out, r, d, key_only);
    }
    // Used only when no row matched. A matching row whose picture came out empty does not lead
    // here.
    if (!found && g_picture_registry)
        g_picture_registry->get_picture(out, !control && d.type == 345 ? 647 : 509, key_only);
    return out;
}

// Draws the first row with this id and encodes it as PNG. An unknown id and a failed encoding both
// give an empty vector, so callers cannot tell them apart. The inner block ends the painter before
// the image is saved.
std::vector<std::uint8_t> catalogue_pictdata(int id)
{
    for (const pictdata_row& r : pictdata_rows()) {
        if (r.id != id) continue;
        QImage image = make_argb_bitmap(r.width, r.height);
        // 3780 dots per metre is about 96 dots per inch (3780 × 0.0254 = 96.01).
        if (r.shape == 6) {
            // Its pixels are scaled to the screen by the resolution.
            image.setDotsPerMeterX(3780);
            image.setDotsPerMeterY(3780);
        }
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(argb(r.ink_argb), 2));
            p.setBrush(argb(r.fill_argb));
            const QRectF area(1, 1, r.width - 2, r.height - 2);
            if (r.shape == 6) {
                // The panel: its body with a darker rim, the screen at the
                // place the layout preview draws into.
                QPainterPath body;
                body.addRoundedRect(QRectF(4, 4, r.width - 8, r.height - 8), 18, 18);
                p.fillPath(body, argb(r.fill_argb));
                p.setPen(QPen(QColor(0x70, 0x70, 0x70), 2));
                p.drawPath(body);
                // Fixed pixels, not scaled with the row, so the image must reach beyond 193 across
                // and 271 down. Changing them also means changing the layout preview that draws
                // into this place.
                const QRect screen(49, 45, 144, 226);
                p.fillRect(screen, argb(r.ink_argb));
                p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
                p.setBrush(Qt::NoBrush);
                // An outline runs one pixel past the right and bottom of a QRect, so only the left
                // and top edges are moved out. It goes from 48 to 193 and from 44 to 271, around
                // the filled screen.
                p.drawRect(screen.adjusted(-1, -1, 0, 0));
            } else if (r.shape == 4) {
                // White is the strip's clear colour. The source: a ring
                // around a dot; the target: an arrow to the right.
                p.fillRect(QRect(0, 0, r.width, r.height), Qt::white);
                p.setPen(Qt::NoPen);
                // The three ellipses share the centre (8, 8): a disc of 12, a white hole of 5 that
                // makes it a ring, and a dot of 3. They must be painted in this order, as each
                // covers part of the one before.
                p.drawEllipse(QRectF(2, 2, 12, 12));
                p.setBrush(Qt::white);
                p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
                p.setBrush(argb(r.fill_argb));
                p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
                p.setBrush(argb(r.ink_argb));
                const QPointF arrow[] = {{17, 6}, {24, 6}, {24, 2}, {31, 8}, {24, 14}, {24, 10}, {17, 10}};
                p.drawPolygon(arrow, 7);
            } else if (r.shape == 5) {
                p.drawRoundedRect(area, 10, 10);
                const double w = r.width, h = r.height;
                // The lens under the ceiling, then the field it watches
                // widening downwards.
                p.setPen(QPen(argb(r.ink_argb), 2));
                p.drawLine(QPointF(w * 0.2, h * 0.12), QPointF(w * 0.8, h * 0.12));
                p.setBrush(argb(r.ink_argb));
                // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock.
                // Starting at 180 and spanning 180 gives the lower half, and the circle's centre
                // lies on the ceiling line, so the lens hangs from it.
                p.drawChord(QRectF(w * 0.4, h * 0.12 - w * 0.1, w * 0.2, w * 0.2), 180 * 16, 180 * 16);
                p.setBrush(Qt::NoBrush);
                for (int ring = 1; ring <= 3; ++ring) {
                    const double radius = ring * h * 0.22;
                    // The quarter from 225 to 315 degrees faces straight down. The radii are 0.22,
                    // 0.44 and 0.66 of the height around a centre at 0.2, so the widest arc ends
                    // at 0.86 and stays inside the frame.
                    p.drawArc(QRectF(w * 0.5 - radius, h * 0.2 - radius, 2 * radius, 2 * radius), 225 * 16, 90 * 16);
                }
            } else if (r.shape == 7) {
                p.drawRoundedRect(area, 10, 10);
                const double w = r.width, h = r.height;
                // The tube with its scale on the right, the bulb below,
                // filled to two thirds.
                const QRectF tube(w * 0.42, h * 0.10, w * 0.16, h * 0.64);
                p.setPen(QPen(argb(r.ink_argb), 2));
                p.setBrush(Qt::white);
                p.drawRoundedRect(tube, w * 0.08, w * 0.08);
                for (int mark = 0; mark < 6; ++mark) {
                    const double y = h * (0.16 + mark * 0.1);
                    // Even marks are the long ones, reaching 0.72 of the width; odd marks stop at
                    // 0.68.
                    p.drawLine(QPointF(w * 0.62, y), QPointF(w * (mark % 2 ? 0.68 : 0.72), y));
                }
                p.setPen(Qt::NoPen);
                p.setBrush(argb(r.ink_argb));
                // The column runs to 0.78 of the height, past the tube's end at 0.74, so that it
                // joins the bulb without a gap.
                p.drawRect(QRectF(w * 0.46, h * 0.36, w * 0.08, h * 0.42));
                p.drawEllipse(QPointF(w * 0.5, h * 0.80), w * 0.14, w * 0.14);
            } else if (r.shape == 8) {
                // The remote's body, a ring around its key field, the keys.
                p.drawRoundedRect(QRectF(4, 4, r.width - 8, r.height - 8), 12, 12);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(argb(r.ink_argb), 1));
                p.drawEllipse(QPointF(ir_remote_key_centres[4].x, ir_remote_key_centres[4].y), 24, 24);
                p.setPen(Qt::NoPen);
                for (int k = 0; k < 7; ++k) {
                    // The marked key is red. A mark outside 0 to 6 matches no key and leaves them
                    // all in the ink colour.
                    p.setBrush(k == r.mark ? QColor(0xDC, 0x28, 0x1E) : argb(r.ink_argb));
                    p.drawEllipse(QPointF(ir_remote_key_centres[k].x, ir_remote_key_centres[k].y), 6, 6);
                }
            } else if (r.shape == 9) {
                p.setPen(Qt::NoPen);
                p.drawEllipse(area);
                // An arrow to the right across the disc.
                const double w = r.width, h = r.height;
                const QPointF arrow[] = {{w * 0.22, h * 0.42}, {w * 0.52, h * 0.42}, {w * 0.52, h * 0.26},
                                         {w * 0.80, h * 0.50}, {w * 0.52, h * 0.74}, {w * 0.52, h * 0.58},
                                         {w * 0.22, h * 0.58}};
                p.setBrush(argb(r.ink_argb));
                p.drawPolygon(arrow, 7);
            } else if (r.shape == 10) {
                // A chip with its pins, an arrow coming down into it.
                const double w = r.width, h = r.height;
                const QRectF chip(w * 0.22, h * 0.40, w * 0.56, h * 0.44);
                p.setPen(QPen(argb(r.ink_argb), std::max(1.0, w / 24)));
                for (int pin = 0; pin < 4; ++pin) {
                    // The half step centres each pin in its quarter of the chip: at a width of 100
                    // the chip spans 22 to 78 and the pins stand at 29, 43, 57 and 71.
                    const double x = chip.left() + chip.width() * (pin + 0.5) / 4;
                    p.drawLine(QPointF(x, chip.top() - h * 0.06), QPointF(x, chip.top()));
                    p.drawLine(QPointF(x, chip.bottom()), QPointF(x, chip.bottom() + h * 0.06));
                }
                // Drawn after the pins, so the chip's body and outline cover their inner ends.
                p.drawRoundedRect(chip, w * 0.04, w * 0.04);
                p.setPen(Qt::NoPen);
                p.setBrush(argb(r.ink_argb));
                const QPointF arrow[] = {{w * 0.44, h * 0.04}, {w * 0.56, h * 0.04}, {w * 0.56, h * 0.20},
                                         {w * 0.66, h * 0.20}, {w * 0.50, h * 0.34}, {w * 0.34, h * 0.20},
                                         {w * 0.44, h * 0.20}};
                p.drawPolygon(arrow, 7);
            } else if (r.shape == 2) {
                // The band runs from the fill colour at the left edge to the ink at the right and
                // covers the whole image, without the inset the outlined shapes need.
                QLinearGradient band(0, 0, r.width, 0);
                band.setColorAt(0, argb(r.fill_argb));
                band.setColorAt(1, argb(r.ink_argb));
                p.fillRect(QRect(0, 0, r.width, r.height), band);
            } else if (r.shape == 1) {
                p.drawEllipse(area);
            } else if (r.shape == 3) {
                p.setPen(Qt::NoPen);
                p.drawEllipse(area);
                // The letter: a dot over a bar, in the ink.
                const double w = r.width, h = r.height;
                p.setBrush(argb(r.ink_argb));
                p.drawEllipse(QRectF(w * 0.42, h * 0.18, w * 0.16, h * 0.16));
                p.drawRoundedRect(QRectF(w * 0.43, h * 0.40, w * 0.14, h * 0.42), w * 0.04, w * 0.04);
            } else {
                // Any shape number not handled above becomes a plain rounded card.
                p.drawRoundedRect(area, 10, 10);
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return {};
        // Copies the bytes into the vector, because the QByteArray ends with this pass of the
        // loop.
        return {bytes.begin(), bytes.end()};
    }
    return {};
}
