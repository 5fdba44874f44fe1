// Reading, writing, comparing and fingerprinting drawings. Numbers are read
// and written in the C locale whatever the process locale is, so a drawing
// reads the same on every machine.

#include "configurator/ui/drawing.h"

#include "common/text/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <sstream>

namespace {

// ---- attribute readers ----

const char* skip_space(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
    return s;
}

// strtod of the text narrowed to float, without the locale: a leading number
// is taken, the rest ignored; no number gives the default.
float read_float(const pugi::xml_attribute& a, float def)
{
    // A missing attribute, text with no number at its start and a number too large for a double
    // all end in def, so the caller's default covers each of these cases. "12px" gives 12 and "px"
    // gives def.
    if (!a) return def;
    const char* s = skip_space(a.value());
    // strtod accepts a leading plus but std::from_chars does not, so the sign is stepped over
    // first; otherwise "+5" would be read as no number.
    if (*s == '+') ++s;
    double v = 0;
    const auto end = s + std::strlen(s);
    auto [ptr, ec] = std::from_chars(s, end, v);
    // On a range error from_chars leaves v unchanged, so without this test "1e999" would come back
    // as 0 instead of the default.
    if (ec == std::errc::result_out_of_range) return def;
    if (ptr == s) return def;
    return static_cast<float>(v);
}

float attr_float(const pugi::xml_node& n, const char* name, float def = 0)
{
    return read_float(n.attribute(name), def);
}
// The default applies when the attribute is absent. Text that is present but not a number goes
// through pugixml's own conversion and gives 0, unlike attr_float, which falls back to its default
// there too.
std::int32_t attr_int(const pugi::xml_node& n, const char* name, std::int32_t def = 0)
{
    return n.attribute(name).as_int(def);
}
std::uint32_t attr_uint(const pugi::xml_node& n, const char* name, std::uint32_t def = 0)
{
    return n.attribute(name).as_uint(def);
}
// Keeps the low eight bits, so 257 is read as 1; the value wraps and is not clamped to 255.
std::uint8_t attr_byte(const pugi::xml_node& n, const char* name, std::uint8_t def = 0)
{
    return static_cast<std::uint8_t>(n.attribute(name).as_uint(def) & 0xFF);
}
// A missing attribute and an unreadable colour text both give 0, so callers cannot tell them
// apart.
std::uint32_t attr_colour(const pugi::xml_node& n, const char* name)
{
    const auto a = n.attribute(name);
    return a ? parse_colour_text(a.value()) : 0;
}
// Converts the attribute from UTF-8. The limit is measured in UTF-8 bytes before the conversion,
// and a longer text is dropped whole rather than cut, so no character is ever split in the middle.
std::wstring attr_text(const pugi::xml_node& n, const char* name)
{
    const auto a = n.attribute(name);
    if (!a) return {};
    const std::string_view v = a.value();
    if (v.size() > max_drawing_text) return {};
    return utf8_to_wstring(std::string(v));
}

// An element can carry its colour in two ways: directly in "c", which wins when present, or as
// "g", the id of an entry in the drawing's color-map. With neither, or with an id the map does not
// hold, the colour is 0. The writers in this file use the "g" form.
std::uint32_t element_colour(const pugi::xml_node& n, const colour_map& colours)
{
    if (const auto c = n.attribute("c")) return parse_colour_text(c.value());
    const auto g = n.attribute("g");
    if (!g) return 0;
    auto it = colours.find(g.as_int());
    return it == colours.end() ? 0 : it->second;
}

// Fonts are numbered 0 to 2; a larger number falls back to 0, so a loaded element holds one of
// these three values.
std::uint8_t font_number(const pugi::xml_node& n)
{
    const auto f = attr_uint(n, "f");
    return f >= 3 ? 0 : static_cast<std::uint8_t>(f);
}

// ---- attribute writers ----

void put_number(pugi::xml_node n, const char* name, float v)
{
    // The node is passed by value, but a pugi::xml_node is a handle into the document, so the
    // attribute lands in the caller's tree.
    n.append_attribute(name).set_value(format_drawing_number(v).c_str());
}
void put_uint(pugi::xml_node n, const char* name, std::uint32_t v)
{
    n.append_attribute(name).set_value(std::to_string(v).c_str());
}
// Taking 64 bits lets signed and unsigned 32-bit fields both be passed without changing their
// value.
void put_int(pugi::xml_node n, const char* name, std::int64_t v)
{
    n.append_attribute(name).set_value(std::to_string(v).c_str());
}
void put_text(pugi::xml_node n, const char* name, const std::wstring& v)
{
    n.append_attribute(name).set_value(wstring_to_utf8(v).c_str());
}

// Null for an element of another kind, which compares unequal: drawings
// with different elements at one place are simply not the same (a reference
// cast would throw out of a plain comparison).
template <typename T>
const T* same_class(const T&, const picture_element_interface& other)
{
    // The first parameter serves to deduce T from *this, so a compare method can write
    // same_class(*this, other) without naming its own class.
    return dynamic_cast<const T*>(&other);
}

// Stricter than read_float: the whole item has to be one number, with nothing before or after it.
// "1.5" passes, while "1.5px" and " 1.5" do not.
bool list_item_number(std::string_view item, double& out)
{
    if (item.empty()) return false;
    // from_chars would also accept words such as "inf" and "nan"; limiting the characters keeps
    // them out of the lists.
    for (char c : item)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E'))
            return false;
    const char* b = item.data();
    if (*b == '+') ++b;
    auto [ptr, ec] = std::from_chars(b, item.data() + item.size(), out);
    // A number followed by other permitted characters, such as "1-2", stops the conversion early
    // and is refused here.
    return ec == std::errc() && ptr == item.data() + item.size();
}

// Splits at commas and keeps empty items between them, but a comma at the end adds no item:
// "1,,2," gives "1", "" and "2". The pieces are views into the given text, which must outlive
// them.
std::vector<std::string_view> split_list(std::string_view text)
{
    std::vector<std::string_view> items;
    if (text.empty()) return items;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            if (start < text.size()) items.push_back(text.substr(start));
            break;
        }
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
        // Bounds the memory a very long attribute can take: once there are more than four times
        // max_drawing_items pieces, the rest of the text is ignored.
        if (items.size() > 4 * max_drawing_items) break;
    }
    return items;
}

// The coordinates are copied into a plain pair of floats, so the digest sees x then y for each
// point and does not depend on how point_f is laid out.
void hash_points(sha1_digest& d, const std::vector<point_f>& points)
{
    for (const auto& p : points) {
        const float xy[2] = {p.x, p.y};
        d.add_bytes(xy, sizeof xy);
    }
}

}  // namespace

// ---- texts of numbers and colours ----

std::uint32_t parse_colour_text(const char* text)
{
    // Null, empty and unreadable texts give 0, so a bad colour never stops a drawing from loading.
    if (!text || !*text) return 0;
    const std::string_view s = text;
    std::uint32_t v = 0;
    // Decimal form. The whole text has to be digits and fit 32 bits: "255" gives 255, while "255x"
    // and "4294967296" fall through to the 0 at the end.
    if (std::isdigit(static_cast<unsigned char>(s[0]))) {
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
        if (ec == std::errc() && ptr == s.data() + s.size()) return v;
    }
    // Hexadecimal form, as written by format_colour_text: "#ff000000" gives 4278190080. Fewer
    // digits are accepted too, and "#ff" gives 255.
    if (s[0] == '#' && s.size() > 1 && std::isxdigit(static_cast<unsigned char>(s[1]))) {
        auto [ptr, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
        if (ec == std::errc() && ptr == s.data() + s.size()) return v;
    }
    return 0;
}

// Picks the shorter of two forms that parse_colour_text reads back to the same value. The
// hexadecimal form has nine characters, so decimal is used up to eight digits: 255 becomes "255",
// while 4278190080 becomes "#ff000000".
std::string format_colour_text(std::uint32_t colour)
{
    const std::string dec = std::to_string(colour);
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%08x", colour);
    return dec.size() < std::strlen(hex) ? dec : std::string(hex);
}

// Looks for a short text close to the value. S is the number with six decimals; T is S without its
// last digit, in which the last run of zeros or nines is taken as rounding noise and removed. T is
// returned if it reads back within the tolerance, otherwise S. For 0.1f, S is "0.100000" and T
// becomes "0.1"; for 5, T becomes "5".
std::string format_drawing_number(float value, double tolerance)
{
    const double v = value;
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (ec != std::errc()) return "0";
    const std::string S(buf, end);
    // The sixth decimal is left out of the search because it is itself rounded and could hide the
    // run of zeros or nines before it.
    std::string T = S.substr(0, S.size() - 1);
    int p = static_cast<int>(T.size()) - 1;
    while (p >= 0 && T[p] != '0' && T[p] != '9') --p;
    // No 0 or 9 to shorten at, as in "1.234567", so the full text stays.
    if (p < 0) return S;
    const char digit = T[p];
    while (p >= 0 && T[p] == digit) --p;
    // The run reaches the start of the text, as in "0.123456", whose last 0 or 9 is the leading
    // zero; nothing would be left in front of the cut.
    if (p < 0) return S;
    if (digit == '9') {
        if (std::isdigit(static_cast<unsigned char>(T[p]))) {
            // Rounds up past a run of nines: "0.29999" is cut at the 2 and becomes "0.3". The
            // digit here cannot be a 9, since the loop has just passed all of those, so no carry
            // is needed.
            ++T[p];
            T.resize(p + 1);
        }
    } else if (T[p] == '.') {
        // The zeros reached the decimal point, which goes with them, so whole numbers are written
        // without a point.
        T.resize(p);
    } else {
        T.resize(p + 1);
    }
    // The run may lie in the whole part of the number, where cutting ruins the value: "100.123456"
    // is shortened to "1". Reading T back and comparing it with the value catches this, and S is
    // returned instead.
    double parsed = 0;
    auto [ptr, ec2] = std::from_chars(T.data(), T.data() + T.size(), parsed);
    if (ec2 == std::errc() && ptr == T.data() + T.size() && std::fabs(parsed - v) < tolerance) return T;
    return S;
}

std::vector<std::uint32_t> parse_colour_list(const char* text)
{
    std::vector<std::uint32_t> out;
    // parse_colour_text needs text that ends in a zero, which a view into the list does not have,
    // so the item is copied first. An unreadable item becomes colour 0 and keeps its place.
    for (auto item : split_list(text ? text : "")) out.push_back(parse_colour_text(std::string(item).c_str()));
    return out;
}

std::vector<float> parse_number_list(const char* text)
{
    std::vector<float> out;
    for (auto item : split_list(text ? text : "")) {
        double v = 0;
        // An unreadable item counts as 0 instead of being dropped, so the numbers after it keep
        // their places: "1,x,3" gives 1, 0, 3. In a point list a dropped item would swap x and y
        // for the rest.
        out.push_back(list_item_number(item, v) ? static_cast<float>(v) : 0.0f);
    }
    return out;
}

std::vector<point_f> parse_point_list(const char* text)
{
    const auto numbers = parse_number_list(text);
    std::vector<point_f> out;
    // Numbers are taken in pairs and a single one left over is ignored: "1,2,3" gives the one
    // point (1, 2). Testing i + 1 rather than size() - 1 keeps the unsigned arithmetic right for
    // an empty list.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) out.push_back({numbers[i], numbers[i + 1]});
    return out;
}

// The counterpart of parse_colour_list; the comma goes before each item except the first, since an
// empty list has to give an empty text.
std::string format_colour_list(const std::vector<std::uint32_t>& colours)
{
    std::string out;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (i) out += ',';
        out += format_colour_text(colours[i]);
    }
    return out;
}

std::string format_number_list(const std::vector<float>& numbers)
{
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i) out += ',';
        out += format_drawing_number(numbers[i]);
    }
    return out;
}

// Points are written flat as x,y,x,y with no mark between them, which is the form parse_point_list
// pairs up again.
std::string format_point_list(const std::vector<point_f>& points)
{
    std::string out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i) out += ',';
        out += format_drawing_number(points[i].x) + "," + format_drawing_number(points[i].y);
    }
    return out;
}

// Returns the place of the colour in the list, adding it at the end if it is new. Elements write
// this place as "g" and xml_drawing::to_xml writes it as the entry's id, so entries must not be
// moved or removed while a drawing is being written. With {5, 7}, colour 7 gives 1, and 9 is added
// and gives 2.
std::size_t intern_colour(colour_list& colours, std::uint32_t colour)
{
    for (std::size_t i = 0; i < colours.size(); ++i)
        if (colours[i] == colour) return i;
    colours.push_back(colour);
    return colours.size() - 1;
}

// Collects the names between braces in order, repeats included: "{a} and {b_1}" gives "a" and
// "b_1". A brace that is never closed gives nothing. The text writers use it to decide whether to
// set "u".
std::vector<std::wstring> find_placeholders(const std::wstring& text)
{
    std::vector<std::wstring> names;
    bool open = false;
    std::wstring name;
    for (wchar_t ch : text) {
        if (!open) {
            if (ch == L'{') {
                open = true;
                name.clear();
            }
        } else if (ch == L'}') {
            // Empty braces, or braces with no usable character between them, are not a
            // placeholder.
            if (!name.empty()) names.push_back(name);
            open = false;
        } else if (std::iswalnum(static_cast<wint_t>(ch)) || ch == L'_') {
            // Other characters inside the braces are skipped without ending the name, so "{a b}"
            // gives "ab". A second opening brace is skipped in the same way.
            name += ch;
        }
    }
    return names;
}

// ---- primitives ----

// Which path has an open figure that the next open primitive joins (GDI+
// rules: lines, arcs, open polylines, curves and Bezier chains extend the open
// figure with a connecting segment; rectangles, ellipses and closed polygons
// are figures of their own).
namespace {
// Shared by the add_to_path methods and kept per thread, so paths built on different threads do
// not disturb each other. The pointer is compared and never followed, so it may outlive the path
// it was taken from.
thread_local const QPainterPath* open_figure = nullptr;

// Gives an open primitive its starting point: joined by a line to the open figure of this path, or
// as the start of a new figure. Afterwards this path has the open figure, so the next open
// primitive will join on.
void extend_to(QPainterPath& path, QPointF p)
{
    // The element count matters as well as the address: an empty path has no figure to join, even
    // if an earlier path lived at the same address.
    if (open_figure == &path && path.elementCount() > 0) {
        // No line is added when the figure already ends at p, which avoids segments of zero
        // length.
        if (path.currentPosition() != p) path.lineTo(p);
    } else {
        path.moveTo(p);
    }
    open_figure = &path;
}
void closed_figure_added() { open_figure = nullptr; }
}  // namespace

// Makes the next primitive begin its own figure instead of being joined to the last one. Without
// this call the open figure carries over between primitives added to the same path.
void start_new_figure() { open_figure = nullptr; }

void path_prim_line::add_to_path(QPainterPath& path) const
{
    // The line's first end may be joined to the previous primitive; its second end is where the
    // next one joins.
    extend_to(path, QPointF(x, y));
    path.lineTo(a, b);
}
bool path_prim_line::from_xml(const pugi::xml_node& n)
{
    x = attr_float(n, "x"), y = attr_float(n, "y"), a = attr_float(n, "a"), b = attr_float(n, "b");
    return true;
}
pugi::xml_node path_prim_line::to_xml(pugi::xml_node parent) const
{
    // The tag is what picture_element_path::from_xml uses to choose the class, so it has to match
    // the name tested there; this holds for the tags of the other primitives too.
    auto n = parent.append_child("l");
    put_number(n, "x", x), put_number(n, "y", y), put_number(n, "a", a), put_number(n, "b", b);
    return n;
}
bool path_prim_line::compare(const base_path_prim& o) const
{
    auto* p = dynamic_cast<const path_prim_line*>(&o);
    // Floats are compared exactly. Coordinates that differ by less than the written precision
    // still count as different here, although their XML may be the same.
    return p && x == p->x && y == p->y && a == p->a && b == p->b;
}
void path_prim_line::add_to_hash(sha1_digest& d) const
{
    // The fields are gathered into arrays so that the digest takes just these bytes, in a fixed
    // order. Changing the order or the types here changes the hash of every drawing with such a
    // primitive.
    const float xy[2] = {x, y}, ab[2] = {a, b};
    d.add_bytes(xy, 8);
    d.add_bytes(ab, 8);
}

void path_prim_rect::add_to_path(QPainterPath& path) const
{
    path.addRect(QRectF(x, y, w, h));
    closed_figure_added();
}
bool path_prim_rect::from_xml(const pugi::xml_node& n)
{
    x = attr_float(n, "x"), y = attr_float(n, "y"), w = attr_float(n, "w"), h = attr_float(n, "h");
    return true;
}
pugi::xml_node path_prim_rect::to_xml(pugi::xml_node parent) const
{
    auto n = parent.append_child("r");
    put_number(n, "x", x), put_number(n, "y", y), put_number(n, "w", w), put_number(n, "h", h);
    return n;
}
bool path_prim_rect::compare(const base_path_prim& o) const
{
    // The exact type is tested because a rounded rectangle is a path_prim_rect as well;
    // dynamic_cast would let it equal a plain one with the same sides.
    if (typeid(o) != typeid(path_prim_rect)) return false;
    auto& p = static_cast<const path_prim_rect&>(o);
    return x == p.x && y == p.y && w == p.w && h == p.h;
}
void path_prim_rect::add_to_hash(sha1_digest& d) const
{
    const float r4[4] = {x, y, w, h};
    d.add_bytes(r4, 16);
}

void path_prim_rounded_rect::add_to_path(QPainterPath& path) const
{
    // Each corner is a quarter of a circle with diameter d, placed in a square box in that corner
    // of the rectangle.
    const float d = 2 * r;
    // Extends the open figure with its four arcs, then closes it. Qt angles
    // turn counter-clockwise, so the clockwise sweeps are negated.
    const QRectF boxes[4] = {{x, y, d, d}, {x + w - d, y, d, d}, {x + w - d, y + h - d, d, d},
                             {x, y + h - d, d, d}};
    // Start angles in clockwise degrees for the top left, top right, bottom right and bottom left
    // corners. The first arc runs from (x, y + r) to (x + r, y).
    const float starts[4] = {180, 270, 0, 90};
    for (int i = 0; i < 4; ++i) {
        QPainterPath arc;
        // A scratch path is used to find where the arc begins, because extend_to needs that point
        // before anything is added to the real path.
        arc.arcMoveTo(boxes[i], -starts[i]);
        // For the second to fourth corners this draws the straight side between two arcs;
        // closeSubpath below supplies the last one.
        extend_to(path, arc.currentPosition());
        path.arcTo(boxes[i], -starts[i], -90);
    }
    path.closeSubpath();
    closed_figure_added();
}
bool path_prim_rounded_rect::from_xml(const pugi::xml_node& n)
{
    // The base reads the four sides, so only the radius is left to read here.
    path_prim_rect::from_xml(n);
    r = attr_float(n, "r");
    return true;
}
pugi::xml_node path_prim_rounded_rect::to_xml(pugi::xml_node parent) const
{
    auto n = parent.append_child("rr");
    put_number(n, "x", x), put_number(n, "y", y), put_number(n, "w", w), put_number(n, "h", h);
    put_number(n, "r", r);
    return n;
}
bool path_prim_rounded_rect::compare(const base_path_prim& o) const
{
    auto* p = dynamic_cast<const path_prim_rounded_rect*>(&o);
    return p && x == p->x && y == p->y && w == p->w && h == p->h && r == p->r;
}
void path_prim_rounded_rect::add_to_hash(sha1_digest& d) const
{
    path_prim_rect::add_to_hash(d);
    d.add_value(r);
}

void path_prim_elipse::add_to_path(QPainterPath& path) const
{
    path.addEllipse(QRectF(x, y, w, h));
    closed_figure_added();
}
pugi::xml_node path_prim_elipse::to_xml(pugi::xml_node parent) const
{
    auto n = parent.append_child("e");
    put_number(n, "x", x), put_number(n, "y", y), put_number(n, "w", w), put_number(n, "h", h);
    return n;
}
bool path_prim_elipse::compare(const base_path_prim& o) const
{
    auto* p = dynamic_cast<const path_prim_elipse*>(&o);
    return p && x == p->x && y == p->y && w == p->w && h == p->h;
}


void path_prim_polyline::add_to_path(QPainterPath& path) const
{
    // Without points nothing is added, and an open figure from before stays open for the next
    // primitive.
    if (points.empty()) return;
    if (closed) {
        // A closed polyline is added as a polygon with its own starting point, so it does not join
        // the open figure.
        QPolygonF poly;
        for (auto p : points) poly << QPointF(p.x, p.y);
        path.addPolygon(poly);
        path.closeSubpath();
        closed_figure_added();
        return;
    }
    extend_to(path, {points[0].x, points[0].y});
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, points[i].y);
}
bool path_prim_polyline::from_xml(const pugi::xml_node& n)
{
    // "c" holds the coordinates as one flat list and "l" tells whether the line is closed; without
    // "l" it is open.
    points = parse_point_list(n.attribute("c").value());
    closed = n.attribute("l").as_bool(false);
    return true;
}
pugi::xml_node path_prim_polyline::to_xml(pugi::xml_node parent) const
{
    auto n = parent.append_child("pl");
    n.append_attribute("c").set_value(format_point_list(points).c_str());
    n.append_attribute("l").set_value(closed ? "true" : "false");
    return n;
}
bool path_prim_polyline::compare(const base_path_prim& o) const
{
    auto* p = dynamic_cast<const path_prim_polyline*>(&o);
    return p && points == p->points && closed == p->closed;
}
void path_prim_polyline::add_to_hash(sha1_digest& d) const
{
    hash_points(d, points);
    // The flag is widened to a byte of 0 or 1, so its part of the hash has a fixed size.
    const std::uint8_t c = closed;
    d.add_value(c);
}

namespace {
// An arc's angles are the directions from the ellipse's centre to its ends,
// clockwise on screen; Qt's arcs take the parameter of the ellipse instead,
// counter-clockwise. On a circle both are the same; on a wider or taller
// ellipse the parameter is found from the direction, in the direction's
// own quarter and turn, so that sweeps of a full turn or more keep their
// length.
double ellipse_parameter(double degrees, double w, double h)
{
    // On a circle the two angles agree, and a box with no width or height has no useful direction
    // to convert.
    if (w == h || w == 0 || h == 0) return degrees;
    constexpr double to_radians = 3.14159265358979323846 / 180;
    const double a = degrees * to_radians;
    // A point with parameter t lies at (w/2 cos t, h/2 sin t), so its direction a satisfies tan t
    // = (w sin a) / (h cos a). atan2 takes the two parts separately, which keeps the quarter. For
    // w = 200, h = 100 and 45 degrees this gives about 63.4 degrees.
    const double t = std::atan2(std::fabs(w) * std::sin(a), std::fabs(h) * std::cos(a));
    // atan2 returns an angle within one turn, so only its difference from a is used, brought to
    // the nearest equivalent within half a turn. In the same ellipse 405 degrees becomes about
    // 423.4, not 63.4.
    return degrees + std::remainder(t - a, 2 * 3.14159265358979323846) / to_radians;
}
}  // namespace

void path_prim_arc::add_to_path(QPainterPath& path) const
{
    const QRectF box(x, y, w, h);
    const double from = ellipse_parameter(n, w, h);
    // The end is converted as an angle of its own and the sweep taken as the difference, because
    // equal steps of direction are not equal steps of the parameter.
    const double to = ellipse_parameter(static_cast<double>(n) + s, w, h);
    QPainterPath start;
    start.arcMoveTo(box, -from);
    extend_to(path, start.currentPosition());
    // Both angles are negated to go from clockwise to Qt's direction. On a circle with n = 0 and s
    // = 90 the arc runs from the right-hand point down to the lowest one.
    path.arcTo(box, -from, -(to - from));
}
// The node is called e because n and s are the arc's own fields; a parameter named n would hide
// one of them.
bool path_prim_arc::from_xml(const pugi::xml_node& e)
{
    x = attr_float(e, "x"), y = attr_float(e, "y"), w = attr_float(e, "w"), h = attr_float(e, "h");
    n = attr_float(e, "n"), s = attr_float(e, "s");
    return true;
}
pugi::xml_node path_prim_arc::to_xml(pugi::xml_node parent) const
{
    auto e = parent.append_child("a");
    put_number(e, "x", x), put_number(e, "y", y), put_number(e, "w", w), put_number(e, "h", h);
    put_number(e, "n", n), put_number(e, "s", s);
    return e;
}
bool path_prim_arc::compare(const base_path_prim& o) const
{
    auto* p = dynamic_cast<const path_prim_arc*>(&o);
    return p && x == p->x && y == p->y && w == p->w && h == p->h && n == p->n && s == p->s;
}
void path_prim_arc::add_to_hash(sha1_digest& d) const
{
    const float r4[4] = {x, y, w, h};
    d.add_bytes(r4, 16);
    d.add_value(n);
    d.add_value(s);
}

void path_prim_curve::add_to_path(QPainterPath& path) const
{
    // Cardinal spline through the points, as Bezier segments: the control
    // points lie tension/3 of the neighbour chord away from each point.
    if (points.size() < 2) return;
    const int last = static_cast<int>(points.size()) - 1;
    // A segment count of 0 or less means the whole curve, and a count beyond the last point is cut
    // down to what the points allow.
    const int count = segments > 0 ? std::min<int>(segments, last) : last;
    // Indexes outside the list are clamped, so the first and last points stand in for the
    // neighbours they lack.
    auto P = [&](int i) { return QPointF(points[std::clamp(i, 0, last)].x, points[std::clamp(i, 0, last)].y); };
    extend_to(path, P(0));
    const double t = tension / 3.0;
    for (int i = 0; i < count; ++i) {
        // With points (0,0), (30,0), (60,30) and tension 0.5, t is 1/6 and the first segment gets
        // the control points (5,0) and (20,-5). A tension of 0 puts them on the points themselves,
        // which gives straight lines.
        const QPointF c1 = P(i) + (P(i + 1) - P(i - 1)) * t;
        const QPointF c2 = P(i + 1) - (P(i + 2) - P(i)) * t;
        path.cubicTo(c1, c2, P(i + 1));
    }
}
bool path_prim_curve::from_xml(const pugi::xml_node& n)
{
    points = parse_point_list(n.attribute("c").value());
    segments = attr_int(n, "s");
    tension = attr_float(n, "t");
    return true;
}
pugi::xml_node path_prim_curve::to_xml(pugi::xml_node parent) const
{
    auto n = parent.append_child("c");
    n.append_attribute("c").set_value(format_point_list(points).c_str());
    put_int(n, "s", segments);
    put_number(n, "t", tension);
    return n;
}
bool path_prim_curve::compare(const base_path_prim& o) const
{
    auto* p = dynamic_cast<const path_prim_curve*>(&o);
    return p && points == p->points && segments == p->segments && tension == p->tension;
}
void path_prim_curve::add_to_hash(sha1_digest& d) const
{
    hash_points(d, points);
    d.add_value(segments);
    d.add_value(tension);
}

void path_prim_bezier::add_to_path(QPainterPath& path) const
{
    if (points.empty()) return;
    extend_to(path, {points[0].x, points[0].y});
    // After the starting point each segment takes three points: two controls and an end. Seven
    // points give two segments; one or two points left over at the end are ignored.
    for (std::size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x,
                     points[i + 2].y);
}
bool path_prim_bezier::from_xml(const pugi::xml_node& n)
{
    points = parse_point_list(n.attribute("c").value());
    return true;
}
pugi::xml_node path_prim_bezier::to_xml(pugi::xml_node parent) const
{
    auto n = parent.append_child("b");
    n.append_attribute("c").set_value(format_point_list(points).c_str());
    return n;
}
bool path_prim_bezier::compare(const base_path_prim& o) const
{
    auto* p = dynamic_cast<const path_prim_bezier*>(&o);
    return p && points == p->points;
}
void path_prim_bezier::add_to_hash(sha1_digest& d) const { hash_points(d, points); }

// ---- brush and pen ----

bool drawing_brush::from_xml(const pugi::xml_node& n)
{
    const std::int32_t t = attr_int(n, "t", 0);
    // A type outside 0 to 5 is refused before any field is changed.
    if (t < 0 || t > 5) return false;
    type = t;
    // The same letter means different things by type: "c" is one colour for type 0 and a list for
    // types 2 and 5. Fields the type does not use are left as they were, and type 4 reads nothing
    // more.
    switch (type) {
    case 0: colour = attr_colour(n, "c"); break;
    case 1:
        colour = attr_colour(n, "b");
        fore_colour = attr_colour(n, "f");
        hatch_style = static_cast<std::int32_t>(attr_uint(n, "h"));
        break;
    case 2:
        rect = {attr_float(n, "x"), attr_float(n, "y"), attr_float(n, "w"), attr_float(n, "h")};
        wrap = attr_byte(n, "r");
        gamma = attr_int(n, "g");
        angle = attr_float(n, "a");
        colours = parse_colour_list(n.attribute("c").value());
        positions = parse_number_list(n.attribute("l").value());
        break;
    case 3:
        texture_id = attr_int(n, "tid");
        rect = {attr_float(n, "x"), attr_float(n, "y"), attr_float(n, "w"), attr_float(n, "h")};
        wrap = attr_byte(n, "r");
        break;
    case 5: {
        centre = {attr_float(n, "x"), attr_float(n, "y")};
        const auto sf = parse_number_list(n.attribute("sf").value());
        // The focus is taken only when the list has exactly two numbers; otherwise both values
        // stay as they were.
        if (sf.size() == 2) focus_x = sf[0], focus_y = sf[1];
        centre_colour = attr_colour(n, "cc");
        colours = parse_colour_list(n.attribute("c").value());
        positions = parse_number_list(n.attribute("l").value());
        wrap = attr_byte(n, "r");
        gamma = attr_int(n, "g");
        break;
    }
    default: break;
    }
    return true;
}

pugi::xml_node drawing_brush::to_xml(pugi::xml_node parent) const
{
    auto n = parent.append_child("br");
    put_int(n, "t", type);
    // Brush colours are written as values in place and do not go through the drawing's colour
    // list, which serves the bitmap and text elements.
    switch (type) {
    case 0: put_uint(n, "c", colour); break;
    case 1: put_uint(n, "b", colour), put_uint(n, "f", fore_colour), put_uint(n, "h", static_cast<std::uint32_t>(hatch_style)); break;
    case 2: {
        put_number(n, "x", rect.x), put_number(n, "y", rect.y), put_number(n, "w", rect.w), put_number(n, "h", rect.h);
        // Zero is what the reader assumes for a missing attribute, so leaving it out loses
        // nothing.
        if (wrap) put_uint(n, "r", wrap);
        if (gamma) put_int(n, "g", gamma);
        char buf[64];
        // The angle is written with nine significant digits, which is enough to get the same float
        // back. format_drawing_number stops at six decimals and may shorten further.
        auto [e, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(angle), std::chars_format::general, 9);
        n.append_attribute("a").set_value(std::string(buf, ec == std::errc() ? e : buf).c_str());
        n.append_attribute("c").set_value(format_colour_list(colours).c_str());
        n.append_attribute("l").set_value(format_number_list(positions).c_str());
        break;
    }
    case 3:
        put_int(n, "tid", texture_id);
        put_number(n, "x", rect.x), put_number(n, "y", rect.y), put_number(n, "w", rect.w), put_number(n, "h", rect.h);
        if (wrap) put_uint(n, "r", wrap);
        break;
    case 5:
        put_number(n, "x", centre.x), put_number(n, "y", centre.y);
        put_uint(n, "cc", centre_colour);
        n.append_attribute("c").set_value(format_colour_list(colours).c_str());
        n.append_attribute("l").set_value(format_number_list(positions).c_str());
        if (wrap) put_uint(n, "r", wrap);
        if (gamma) put_int(n, "g", gamma);
        if (focus_x != 0 && focus_y != 0)
            n.append_attribute("sf").set_value(format_number_list({focus_x, focus_y}).c_str());
        break;
    default: break;
    }
    return n;
}

// All these fields are compared whatever the type, so two brushes that would write the same XML
// can still differ in a field their type does not use.
bool drawing_brush::equals(const drawing_brush& o) const
{
    return type == o.type && colour == o.colour && hatch_style == o.hatch_style &&
           fore_colour == o.fore_colour && wrap == o.wrap && gamma == o.gamma && rect == o.rect &&
           angle == o.angle && positions == o.positions && colours == o.colours && centre == o.centre &&
           centre_colour == o.centre_colour && focus_x == o.focus_x && focus_y == o.focus_y &&
           texture_id == o.texture_id;
}

// Like equals, this takes the fields without regard to the type. The order is part of the result:
// moving a line changes the hash of every drawing with a brush.
void drawing_brush::add_to_hash(sha1_digest& d) const
{
    d.add_value(type), d.add_value(colour), d.add_value(hatch_style), d.add_value(fore_colour);
    d.add_value(wrap);
    d.add_value(gamma);
    const float r4[4] = {rect.x, rect.y, rect.w, rect.h};
    d.add_bytes(r4, 16);
    d.add_value(angle);
    for (float p : positions) d.add_value(p);
    for (auto c : colours) d.add_value(c);
    const float c2[2] = {centre.x, centre.y};
    d.add_bytes(c2, 8);
    d.add_value(centre_colour);
    const float f2[2] = {focus_x, focus_y};
    d.add_bytes(f2, 8);
    d.add_value(texture_id);
}

bool drawing_pen::from_xml(const pugi::xml_node& n)
{
    width = attr_float(n, "p");
    colour = attr_colour(n, "c");
    dash_cap = attr_byte(n, "d");
    start_cap = attr_byte(n, "s");
    end_cap = attr_byte(n, "e");
    dash_style = attr_byte(n, "ds");
    // Dropped first, so that reading into a pen used before does not keep the old brush when the
    // node has none.
    brush.reset();
    if (auto b = n.child("br")) {
        brush = std::make_shared<drawing_brush>(0);
        brush->from_xml(b);
    }
    return true;
}

pugi::xml_node drawing_pen::to_xml(pugi::xml_node parent) const
{
    auto n = parent.append_child("pn");
    put_number(n, "p", width);
    put_uint(n, "c", colour);
    if (dash_cap) put_uint(n, "d", dash_cap);
    if (start_cap) put_uint(n, "s", start_cap);
    if (end_cap) put_uint(n, "e", end_cap);
    if (dash_style) put_uint(n, "ds", dash_style);
    if (brush) brush->to_xml(n);
    return n;
}

bool drawing_pen::equals(const drawing_pen& o) const
{
    // Brushes are compared by content, not by pointer: both absent, or both present and equal. The
    // tests for null come before the dereference.
    const bool brushes = (!brush && !o.brush) || (brush && o.brush && brush->equals(*o.brush));
    return width == o.width && colour == o.colour && dash_cap == o.dash_cap &&
           start_cap == o.start_cap && end_cap == o.end_cap && brushes && dash_style == o.dash_style &&
           line_join == o.line_join;
}

void drawing_pen::add_to_hash(sha1_digest& d) const
{
    d.add_value(width), d.add_value(colour);
    d.add_value(dash_cap), d.add_value(start_cap), d.add_value(end_cap);
    if (brush) brush->add_to_hash(d);
    d.add_value(dash_style);
    // Added only when set, so the keys of pictures read from files stay as they were.
    if (line_join) d.add_value(line_join);
}

// ---- elements ----

bool picture_element_interface::from_xml(const pugi::xml_node& node, const colour_map&)
{
    // Reads the id that xml_drawing::find_element searches by. The compare methods of the elements
    // do not look at it.
    id = attr_uint(node, "id");
    return true;
}

bool picture_element_bitmap::from_xml(const pugi::xml_node& n, const colour_map& colours)
{
    const auto a = n.attribute("id");
    // A picture number is required. Returning false here makes xml_drawing::from_xml refuse the
    // whole drawing, not just this element.
    if (!a || a.as_int(-1) < 0) return false;
    id = a.as_uint();
    // The one attribute serves as both the element's id and the number of its picture, so two
    // bitmaps of the same picture share an id.
    picture_id = a.as_uint();
    x = attr_float(n, "x"), y = attr_float(n, "y");
    // The defaults here have to match the values to_xml leaves out: a scale of 1 and an angle of
    // 0.
    scale = attr_float(n, "s", 1);
    angle = attr_float(n, "r");
    colour = element_colour(n, colours);
    return true;
}
pugi::xml_node picture_element_bitmap::to_xml(pugi::xml_node parent, colour_list& colours) const
{
    auto n = parent.append_child("bitmap");
    put_int(n, "id", picture_id);
    put_number(n, "x", x), put_number(n, "y", y);
    if (scale != 1) put_number(n, "s", scale);
    if (angle != 0) put_number(n, "r", angle);
    // Colour 0 is left out and adds no entry to the color-map, because element_colour gives 0 for
    // an element with neither "c" nor "g".
    if (colour != 0) put_uint(n, "g", static_cast<std::uint32_t>(intern_colour(colours, colour)));
    return n;
}
bool picture_element_bitmap::compare(const picture_element_interface& other) const
{
    // An element of another kind is simply not equal: an equality test that
    // throws would end the comparison of two whole drawings.
    auto* o = same_class(*this, other);
    return o && picture_id == o->picture_id && x == o->x && y == o->y && scale == o->scale &&
           angle == o->angle && colour == o->colour;
}
void picture_element_bitmap::add_to_hash(sha1_digest& d) const
{
    d.add_value(picture_id);
    const float xy[2] = {x, y};
    d.add_bytes(xy, 8);
    d.add_value(scale), d.add_value(angle), d.add_value(colour);
}

bool picture_element_text::from_xml(const pugi::xml_node& n, const colour_map& colours)
{
    picture_element_interface::from_xml(n, colours);
    font = font_number(n);
    text = attr_text(n, "t");
    size = attr_float(n, "z", 12);
    style = attr_byte(n, "s");
    x = attr_float(n, "x"), y = attr_float(n, "y");
    stretch = attr_float(n, "h", 1);
    spacing = attr_float(n, "p", 1);
    angle = attr_float(n, "r");
    colour = element_colour(n, colours);
    has_placeholders = n.attribute("u").as_bool(false);
    return true;
}
pugi::xml_node picture_element_text::to_xml(pugi::xml_node parent, colour_list& colours) const
{
    auto n = parent.append_child("text");
    // "u" is worked out from the text at writing time and not copied from has_placeholders, so it
    // follows the text after an edit.
    if (!find_placeholders(text).empty()) n.append_attribute("u").set_value("true");
    put_text(n, "t", text);
    if (font) put_uint(n, "f", font);
    if (style) put_uint(n, "s", style);
    put_number(n, "z", size), put_number(n, "x", x), put_number(n, "y", y);
    if (stretch != 1) put_number(n, "h", stretch);
    if (spacing != 1) put_number(n, "p", spacing);
    if (angle != 0) put_number(n, "r", angle);
    // Unlike a bitmap, a text writes its index even for colour 0, so black or empty colours of
    // texts take up entries in the color-map.
    put_uint(n, "g", static_cast<std::uint32_t>(intern_colour(colours, colour)));
    return n;
}
bool picture_element_text::compare(const picture_element_interface& other) const
{
    auto* o = same_class(*this, other);
    return o && text == o->text && font == o->font && size == o->size && style == o->style &&
           x == o->x && y == o->y && stretch == o->stretch && spacing == o->spacing &&
           angle == o->angle && colour == o->colour && has_placeholders == o->has_placeholders;
}
void picture_element_text::add_to_hash(sha1_digest& d) const
{
    d.add_wstring(text);
    d.add_value(font), d.add_value(size), d.add_value(style);
    const float xy[2] = {x, y};
    d.add_bytes(xy, 8);
    d.add_value(stretch), d.add_value(spacing), d.add_value(angle), d.add_value(colour);
    // A bool is passed on as one byte of 0 or 1, as for the closed flag of a polyline.
    const std::uint8_t u = has_placeholders;
    d.add_value(u);
}

bool picture_element_gditext::from_xml(const pugi::xml_node& n, const colour_map& colours)
{
    picture_element_interface::from_xml(n, colours);
    font = font_number(n);
    text = attr_text(n, "t");
    // Size and position are whole numbers here, unlike picture_element_text, where they are
    // floats.
    size = attr_int(n, "z", 12);
    style = attr_byte(n, "s");
    x = attr_int(n, "x"), y = attr_int(n, "y");
    // Spacing defaults to 0 here but to 1 in picture_element_text; to_xml leaves out the matching
    // value in each class, so the two must not be mixed up.
    spacing = attr_float(n, "p");
    angle = attr_float(n, "r");
    colour = element_colour(n, colours);
    has_placeholders = n.attribute("u").as_bool(false);
    return true;
}
pugi::xml_node picture_element_gditext::to_xml(pugi::xml_node parent, colour_list& colours) const
{
    auto n = parent.append_child("gdi-text");
    if (!find_placeholders(text).empty()) n.append_attribute("u").set_value("true");
    put_text(n, "t", text);
    if (font) put_uint(n, "f", font);
    if (style) put_uint(n, "s", style);
    put_int(n, "z", size), put_int(n, "x", x), put_int(n, "y", y);
    if (spacing != 0) put_number(n, "p", spacing);
    if (angle != 0) put_number(n, "r", angle);
    put_uint(n, "g", static_cast<std::uint32_t>(intern_colour(colours, colour)));
    return n;
}
bool picture_element_gditext::compare(const picture_element_interface& other) const
{
    auto* o = same_class(*this, other);
    return o && text == o->text && font == o->font && size == o->size && style == o->style &&
           x == o->x && y == o->y && spacing == o->spacing && angle == o->angle &&
           colour == o->colour && has_placeholders == o->has_placeholders;
}
void picture_element_gditext::add_to_hash(sha1_digest& d) const
{
    d.add_wstring(text);
    d.add_value(font), d.add_value(size), d.add_value(style);
    const std::int32_t xy[2] = {x, y};
    d.add_bytes(xy, 8);
    d.add_value(spacing), d.add_value(angle), d.add_value(colour);
    const std::uint8_t u = has_placeholders;
    d.add_value(u);
}

bool picture_element_effect::from_xml(const pugi::xml_node& n, const colour_map& colours)
{
    picture_element_interface::from_xml(n, colours);
    type = attr_int(n, "t", -1);
    // Positions and sizes are read as decimals and cut towards zero, so "12.7" gives 12 and
    // "-12.7" gives -12.
    left = static_cast<std::int32_t>(attr_float(n, "x"));
    top = static_cast<std::int32_t>(attr_float(n, "y"));
    width = static_cast<std::int32_t>(attr_float(n, "w"));
    height = static_cast<std::int32_t>(attr_float(n, "h"));
    // Type 1 is the one kind accepted. Another type, or a missing one, which reads as -1, makes
    // the whole drawing fail to load.
    if (type != 1) return false;
    radius = attr_float(n, "r");
    expand_edge = attr_int(n, "e");
    return true;
}
pugi::xml_node picture_element_effect::to_xml(pugi::xml_node parent, colour_list&) const
{
    auto n = parent.append_child("effect");
    put_uint(n, "t", static_cast<std::uint32_t>(type));
    put_number(n, "x", static_cast<float>(left)), put_number(n, "y", static_cast<float>(top));
    put_number(n, "w", static_cast<float>(width)), put_number(n, "h", static_cast<float>(height));
    // Whole numbers come out of put_number without a decimal point, so attr_int can read the edge
    // value back.
    if (type == 1) put_number(n, "r", radius), put_number(n, "e", static_cast<float>(expand_edge));
    return n;
}
bool picture_element_effect::compare(const picture_element_interface& other) const
{
    auto* o = same_class(*this, other);
    return o && type == o->type && left == o->left && top == o->top && width == o->width &&
           height == o->height && radius == o->radius && expand_edge == o->expand_edge;
}
void picture_element_effect::add_to_hash(sha1_digest& d) const
{
    d.add_value(type), d.add_value(left), d.add_value(top), d.add_value(width), d.add_value(height);
    d.add_value(radius), d.add_value(expand_edge);
}

bool picture_element_path::from_xml(const pugi::xml_node& n, const colour_map& colours)
{
    picture_element_interface::from_xml(n, colours);
    // Cleared first, so that reading into an element used before replaces its contents instead of
    // adding to them.
    primitives.clear();
    brush.reset();
    pen.reset();
    for (auto child : n.children()) {
        const std::string_view name = child.name();
        std::shared_ptr<base_path_prim> prim;
        // Pen and brush may stand anywhere among the primitives, and if there are several the last
        // one wins. Tags not listed here are skipped without an error.
        if (name == "pn") {
            pen = std::make_shared<drawing_pen>();
            pen->from_xml(child);
        } else if (name == "br") {
            brush = std::make_shared<drawing_brush>(0);
            brush->from_xml(child);
        } else if (name == "l") prim = std::make_shared<path_prim_line>();
        else if (name == "r") prim = std::make_shared<path_prim_rect>();
        else if (name == "rr") prim = std::make_shared<path_prim_rounded_rect>();
        else if (name == "e") prim = std::make_shared<path_prim_elipse>();
        else if (name == "pl") prim = std::make_shared<path_prim_polyline>();
        else if (name == "a") prim = std::make_shared<path_prim_arc>();
        else if (name == "c") prim = std::make_shared<path_prim_curve>();
        else if (name == "b") prim = std::make_shared<path_prim_bezier>();
        if (prim) {
            prim->from_xml(child);
            // File order is kept because it shapes the picture: an open primitive joins the end of
            // the one before it.
            primitives.push_back(std::move(prim));
        }
    }
    return true;
}
pugi::xml_node picture_element_path::to_xml(pugi::xml_node parent, colour_list&) const
{
    auto n = parent.append_child("path");
    if (brush) brush->to_xml(n);
    if (pen) pen->to_xml(n);
    for (const auto& p : primitives)
        if (p) p->to_xml(n);
    return n;
}
bool picture_element_path::compare(const picture_element_interface& other) const
{
    auto* o = same_class(*this, other);
    // The sizes have to agree before the loop, which uses one index for both lists.
    if (!o || primitives.size() != o->primitives.size()) return false;
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const auto& a = primitives[i];
        const auto& b = o->primitives[i];
        // Empty places are equal to each other but not to a primitive.
        if (!a || !b) {
            if (a || b) return false;
            continue;
        }
        // The exact types are compared first, so the result does not depend on which of the two
        // drawings is asked.
        if (typeid(*a) != typeid(*b) || !a->compare(*b)) return false;
    }
    const bool brushes = (!brush && !o->brush) || (brush && o->brush && brush->equals(*o->brush));
    const bool pens = (!pen && !o->pen) || (pen && o->pen && pen->equals(*o->pen));
    return brushes && pens;
}
void picture_element_path::add_to_hash(sha1_digest& d) const
{
    for (const auto& p : primitives)
        if (p) p->add_to_hash(d);
    if (brush) brush->add_to_hash(d);
    if (pen) pen->add_to_hash(d);
}
std::size_t picture_element_path::size_weight() const
{
    // One for the element itself plus the points of its primitives, so that a single path with
    // very many points counts towards max_drawing_items just as many small elements do.
    std::size_t n = 1;
    for (const auto& p : primitives)
        if (p) n += p->point_count();
    return n;
}

// ---- drawing ----

bool xml_drawing::from_xml(const pugi::xml_node& node)
{
    id = attr_uint(node, "id");
    // A missing name becomes "unknown", while a name that is present but empty stays empty.
    name = node.attribute("name") ? attr_text(node, "name") : L"unknown";
    width = attr_float(node, "w", 1);
    height = attr_float(node, "h", 1);
    // read_float can return infinity or nan, since from_chars accepts those words. The finite
    // tests below are needed because a nan compares false with every limit and would pass them.
    rotation = attr_float(node, "r", 0);
    // Done before the checks, so a refused drawing does not keep the elements of an earlier one.
    elements.clear();
    // A canvas that cannot be drawn is refused before anything is read.
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(rotation) ||
        std::fabs(width) > max_drawing_side || std::fabs(height) > max_drawing_side ||
        static_cast<double>(width) * height > max_drawing_area)
        return false;

    // Filled before any element is read, because elements look up their "g" in it. The map may
    // stand anywhere in the node; to_xml puts it last.
    colour_map colours;
    if (auto map = node.child("color-map"))
        for (auto clr : map.children("clr")) {
            const auto a = clr.attribute("id");
            // An entry without a usable id cannot be referred to, so it is skipped rather than
            // failing the drawing. If an id occurs twice, the later entry wins.
            if (!a || a.as_int(-1) < 0) continue;
            colours[a.as_int()] = attr_colour(clr, "c");
        }

    std::size_t weight = 0;
    for (auto child : node.children()) {
        const std::string_view kind = child.name();
        std::shared_ptr<picture_element_interface> e;
        if (kind == "bitmap") e = std::make_shared<picture_element_bitmap>();
        else if (kind == "text") e = std::make_shared<picture_element_text>();
        else if (kind == "gdi-text") e = std::make_shared<picture_element_gditext>();
        else if (kind == "path") e = std::make_shared<picture_element_path>();
        else if (kind == "effect") e = std::make_shared<picture_element_effect>();
        // Unknown kinds are passed over, and so is the color-map itself, which is a child of the
        // same node.
        if (!e) continue;
        // One refused element fails the whole drawing. The elements read before it stay in the
        // object, so the caller has to drop it, as parse_drawing_document does.
        if (!e->from_xml(child, colours)) return false;
        weight += e->size_weight();
        // Checked after each element, so reading stops soon after the limit is passed instead of
        // going through the rest of the file.
        if (weight > max_drawing_items) return false;
        elements.push_back(std::move(e));
    }
    return true;
}

pugi::xml_node xml_drawing::to_xml(pugi::xml_node parent) const
{
    auto n = parent.append_child("drawing");
    put_uint(n, "id", id);
    if (!name.empty()) put_text(n, "name", name);
    put_number(n, "w", width), put_number(n, "h", height), put_number(n, "r", rotation);
    // Filled by the elements as they are written, which is why the color-map can only be written
    // after them. Two texts of colour 255 both write "g" as 0 and share one entry.
    colour_list colours;
    for (const auto& e : elements)
        if (e) e->to_xml(n, colours);
    auto map = n.append_child("color-map");
    for (std::size_t i = 0; i < colours.size(); ++i) {
        auto clr = map.append_child("clr");
        // The entry's id is its place in the list, the same number intern_colour gave to the
        // elements.
        put_uint(clr, "id", static_cast<std::uint32_t>(i));
        put_uint(clr, "c", colours[i]);
    }
    return n;
}

sha1_digest xml_drawing::get_hash() const
{
    sha1_digest d;
    d.add_value(id);
    // A drawing without a name is hashed with a fixed word in its place.
    if (!name.empty()) d.add_wstring(name);
    else d.add_cstring("picture");
    for (const auto& e : elements)
        if (e) e->add_to_hash(d);
    // The values are not part of the XML but do count here, so the same drawing with other
    // placeholder values gets another hash.
    for (const auto& [key, value] : placeholder_values) {
        d.add_wstring(key);
        d.add_wstring(value);
    }
    const float wh[2] = {width, height};
    d.add_bytes(wh, 8);
    d.add_value(rotation);
    return d;
}

// Returns the first element with the id, or an empty pointer if there is none. Ids are not checked
// for repeats when a drawing is read.
std::shared_ptr<picture_element_interface> xml_drawing::find_element(std::uint32_t element_id) const
{
    for (const auto& e : elements)
        if (e && e->id == element_id) return e;
    return {};
}

std::optional<xml_drawing> parse_drawing_document(std::string_view xml)
{
    // Texts above 64 MiB, which is 67108864 bytes, are refused before the parser has to build a
    // tree from them.
    if (xml.size() > (64u << 20)) return std::nullopt;
    pugi::xml_document doc;
    // load_buffer works on its own copy, so the caller's text is not changed by parsing.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return std::nullopt;
    // The drawing may be inside "drawings" or be the root itself. Asking an empty pugixml node for
    // a child gives another empty node, so the chain needs no test in between. Of several drawings
    // the first is taken.
    pugi::xml_node node = doc.child("drawings").child("drawing");
    if (!node) node = doc.child("drawing");
    if (!node) return std::nullopt;
    xml_drawing drawing;
    if (!drawing.from_xml(node)) return std::nullopt;
    return drawing;
}

std::string write_drawing_document(const xml_drawing& drawing)
{
    pugi::xml_document doc;
    // The drawing is wrapped in "drawings", the form parse_drawing_document looks for first.
    drawing.to_xml(doc.append_child("drawings"));
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}
