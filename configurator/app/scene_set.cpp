/*
 * Turns a table of 16 scenes into an XML text and back, with the level of each scene and the
 * colours of one mode. Saving builds the whole text in memory before the file is opened, and
 * loading reads the file into a string that read_scene_set parses. Number texts pass through
 * strict parsers, and a value that fails its range check is skipped without failing the import.
 * The import result starts as a copy of the caller's set, so colour tables of other modes survive.
 * The mode's integer value links the name tables, the writer and the reader.
 */
#include "configurator/app/scene_set.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "configurator/dali/colour_temperature.h"

namespace {

// Indexed by the integer value of scene_mode, so the order here must follow that enum; the reader
// casts the found index straight back to a mode.
constexpr const char* mode_names[] = {"act", "rgbwaf", "tc", "xy"};
// Same index as mode_names. Entry 0 is null because a levels-only scene has no colour element, so
// searches through this table start at 1.
constexpr const char* colour_element[] = {nullptr, "scene-rgbwaf", "scene-tc", "scene-xy"};

// Accepts a text only when the number fills it to the last character: "12" gives 12, while "12a",
// " 12", "-1" and a number too large for long give none. The empty text that pugixml returns for a
// missing attribute gives none too.
std::optional<long> whole_number(const char* text)
{
    if (!text || !*text) return std::nullopt;
    long v = 0;
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, v);
    if (ec != std::errc() || at != end || v < 0) return std::nullopt;
    return v;
}

// Same whole-text rule as whole_number, but negative numbers pass, as do "inf" and "nan"; the
// caller's range check has to stop those.
std::optional<double> real_number(const char* text)
{
    if (!text || !*text) return std::nullopt;
    double v = 0;
    const char* end = text + std::strlen(text);
    const auto [at, ec] = std::from_chars(text, end, v);
    if (ec != std::errc() || at != end) return std::nullopt;
    return v;
}

// A byte value 0..255 (255 = MASK); anything else leaves the value.
void take_byte(int& into, const char* text)
{
    if (auto v = whole_number(text); v && *v <= 255) into = static_cast<int>(*v);
}

// Scales 0..1 to 0..1000 and cuts off the rest: "0.3125" becomes 312, and "1.000" becomes 1000,
// the value for no coordinate. A NaN fails both comparisons and leaves the value alone.
void take_thousandths(int& into, const char* text)
{
    if (auto v = real_number(text); v && *v >= 0.0 && *v <= 1.0) into = static_cast<int>(std::trunc(*v * 1000.0));
}

}  // namespace

scene_set::scene_set()
{
    level.fill(mask);
    red.fill(mask);
    green.fill(mask);
    blue.fill(mask);
    white.fill(mask);
    amber.fill(mask);
    free.fill(mask);
    tc.fill(no_tc);
    x.fill(no_xy);
    y.fill(no_xy);
}

int scene_tc_to_kelvin(int tc)
{
    // The slider's right end is answered before the division, so that none maps to exactly the
    // Kelvin figure that scene_kelvin_to_tc turns back into none.
    if (tc == scene_set::no_tc) return scene_set::no_tc_kelvin;
    const int mirek = scene_set::tc_base - tc;
    // Integer division, rounding down: slider value 9799 is 250 mirek and gives 4000 K. Value
    // 10049 would be 0 mirek, and the test keeps it from dividing by zero.
    return mirek > 0 ? 1000000 / mirek : 0;
}

std::optional<int> scene_kelvin_to_tc(long kelvin)
{
    // 100 K is 10000 mirek (the slider's left end), 20408 K 49 mirek (its
    // right end, which stands for no colour temperature).
    if (kelvin < 100 || kelvin > scene_set::no_tc_kelvin) return std::nullopt;
    // Warmer colours have more mirek and so a smaller slider value: 4000 K is 250 mirek and gives
    // 9799, 100 K gives 49.
    return scene_set::tc_base - colour_temperature::mirek_of_kelvin(static_cast<double>(kelvin));
}

std::string write_scene_set(const scene_set& s, scene_mode mode)
{
    pugi::xml_document doc;
    auto root = doc.append_child("dali-scenes-set");
    root.append_attribute("type") = mode_names[static_cast<int>(mode)];
    for (int n = 0; n < scene_set::scenes; ++n) {
        auto scene = root.append_child("scene");
        scene.append_attribute("number") = n;
        // The level is a text node placed ahead of the colour element; the reader gets it back
        // through child_value() of the scene.
        scene.append_child(pugi::node_pcdata).set_value(std::to_string(s.level[n]).c_str());
        switch (mode) {
        case scene_mode::tc: scene.append_child("scene-tc").append_attribute("color-temp") = scene_tc_to_kelvin(s.tc[n]); break;
        case scene_mode::rgbwaf: {
            auto c = scene.append_child("scene-rgbwaf");
            c.append_attribute("red") = s.red[n];
            c.append_attribute("green") = s.green[n];
            c.append_attribute("blue") = s.blue[n];
            c.append_attribute("white") = s.white[n];
            c.append_attribute("amber") = s.amber[n];
            c.append_attribute("free") = s.free[n];
            break;
        }
        case scene_mode::xy: {
            auto c = scene.append_child("scene-xy");
            // Thousandths are written as a fraction with three digits, 312 as "0.312", which is
            // the 0..1 form take_thousandths expects.
            c.append_attribute("color-x") = fmt::format("{:.3f}", s.x[n] / 1000.0).c_str();
            c.append_attribute("color-y") = fmt::format("{:.3f}", s.y[n] / 1000.0).c_str();
            break;
        }
        case scene_mode::level_only: break;
        }
    }
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool save_scene_set(const std::filesystem::path& path, const scene_set& set, scene_mode mode)
{
    const std::string text = write_scene_set(set, mode);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the state is tested, so that an error while flushing the last buffered bytes
    // also makes the result false.
    out.close();
    return static_cast<bool>(out);
}

std::optional<scene_set_import> read_scene_set(const std::string& xml, const scene_set& current)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!root) return std::nullopt;
    int mode = -1;
    if (const pugi::xml_attribute type = root.attribute("type")) {
        // A type that is present must match one of the names exactly, including case; an unknown
        // one refuses the file instead of falling back to the colour elements.
        for (int m = 0; m < 4; ++m)
            if (std::strcmp(type.value(), mode_names[m]) == 0) mode = m;
        if (mode < 0) return std::nullopt;
    } else {
        // Files written without "type": the colour elements say the mode.
        mode = 0;
        for (pugi::xml_node scene : root.children("scene"))
            for (int m = 1; m < 4 && mode == 0; ++m)
                if (scene.child(colour_element[m])) mode = m;
    }
    scene_set_import result;
    result.mode = static_cast<scene_mode>(mode);
    scene_set& s = result.values;
    // Colour tables that the file's mode does not cover keep these values; the level table and the
    // tables of that mode are replaced as a whole further down.
    s = current;
    scene_set read;  // the file's values over the start values of an import
    for (int n = 0; n < scene_set::scenes; ++n) read.tc[n] = scene_set::no_tc;
    // Scenes may come in any order. When a number appears twice, the later element overwrites the
    // earlier one, but only with values that pass their checks.
    for (pugi::xml_node scene : root.children("scene")) {
        const auto number = whole_number(scene.attribute("number").value());
        if (!number || *number > 15) continue;
        const int n = static_cast<int>(*number);
        const pugi::xml_node act = scene.child("act-level");
        // A level in its own act-level child takes precedence over the text directly inside the
        // scene element.
        take_byte(read.level[n], act ? act.child_value() : scene.child_value());
        if (mode == 1) {
            if (pugi::xml_node c = scene.child("scene-rgbwaf")) {
                take_byte(read.red[n], c.attribute("red").value());
                take_byte(read.green[n], c.attribute("green").value());
                take_byte(read.blue[n], c.attribute("blue").value());
                take_byte(read.white[n], c.attribute("white").value());
                take_byte(read.amber[n], c.attribute("amber").value());
                take_byte(read.free[n], c.attribute("free").value());
            }
        } else if (mode == 2) {
            // Three checks in a row: the element exists, its attribute is a whole number, and the
            // temperature lies within 100..20408 K. If one fails, the entry in read is not
            // touched.
            if (pugi::xml_node c = scene.child("scene-tc"))
                if (auto k = whole_number(c.attribute("color-temp").value()))
                    if (auto tc = scene_kelvin_to_tc(*k)) read.tc[n] = *tc;
        } else if (mode == 3) {
            if (pugi::xml_node c = scene.child("scene-xy")) {
                take_thousandths(read.x[n], c.attribute("color-x").value());
                take_thousandths(read.y[n], c.attribute("color-y").value());
            }
        }
    }
    // Levels are taken over in each mode, as every type of file carries them; the switch then adds
    // only the colour tables of the mode found.
    s.level = read.level;
    switch (mode) {
    case 1:
        s.red = read.red;
        s.green = read.green;
        s.blue = read.blue;
        s.white = read.white;
        s.amber = read.amber;
        s.free = read.free;
        break;
    case 2: s.tc = read.tc; break;
    case 3:
        s.x = read.x;
        s.y = read.y;
        break;
    default: break;
    }
    return result;
}

std::optional<scene_set_import> load_scene_set(const std::filesystem::path& path, const scene_set& current)
{
    // Binary, so the parser sees the file's bytes unchanged and works out the encoding itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // A scene set is small; a huge file is no scene set.
    if (text.str().size() > (size_t(4) << 20)) return std::nullopt;
    return read_scene_set(text.str(), current);
}
