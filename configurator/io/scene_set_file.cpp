// The scene-set file of gear settings.

#include "configurator/io/scene_set_file.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <pugixml.hpp>

#include "configurator/adapters/gear_settings_access.h"
#include "configurator/settings/extension_settings.h"

namespace {

constexpr uint8_t colour_xy = 0x10;
constexpr uint8_t colour_tc = 0x20;
constexpr uint8_t colour_rgbwaf = 0x80;
constexpr uint8_t no_colour = 0xFF;
constexpr const char* root_name = "dali-scenes-set";
// The order is also the byte order in the colour value: entry i names value[i] in both export and
// import, so reordering the names would swap channels in existing files.
constexpr const char* rgbwaf_names[] = {"red", "green", "blue", "white", "amber", "free"};

// Null for gear that does not serve device type 8 or whose settings are of another class; export
// and import then handle levels only.
DALIDT8_DeviceSettings* colour_part(gear_settings_access& access)
{
    if (!access.serves_device_type(8)) return nullptr;
    return dynamic_cast<DALIDT8_DeviceSettings*>(access.get_device_type_settings(8, false));
}

// An unsigned decimal of digits only, at most max.
std::optional<uint32_t> parse_unsigned(const char* text, uint32_t max)
{
    if (!text || !*text) return std::nullopt;
    const char* end = text + std::strlen(text);
    uint32_t v = 0;
    const auto [ptr, ec] = std::from_chars(text, end, v, 10);
    // The whole text has to be consumed, so "5 ", "+5" and "-5" are refused, as is a number too
    // large for 32 bits. A missing attribute arrives as an empty string and is refused above.
    if (ec != std::errc() || ptr != end || v > max) return std::nullopt;
    return v;
}

// A coordinate 0 <= v < 1 (C locale) as its 16-bit word, rounded to nearest.
std::optional<uint16_t> parse_coordinate(const char* text)
{
    if (!text || !*text) return std::nullopt;
    const char* end = text + std::strlen(text);
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text, end, v);
    // Written as a negated comparison so that "nan", which from_chars accepts, is refused along
    // with negative numbers.
    if (ec != std::errc() || ptr != end || !(v >= 0.0)) return std::nullopt;
    const double word = std::round(v * 65536.0);
    // Catches infinity and values that round up past the word: 0.3 gives 19660.8 and is stored as
    // 19661, while 0.999995 gives 65536 and is refused.
    if (word > 65535.0) return std::nullopt;
    return static_cast<uint16_t>(word);
}

// The coordinate with at most five decimals, trailing zeros dropped.
std::string format_coordinate(uint16_t word)
{
    // Five decimals are enough for a round trip: one word step is about 0.000015, and the rounding
    // error is at most 0.000005. 19661 becomes "0.30000", then "0.3", which parses back to 19661.
    std::string text = fmt::format("{:.5f}", word / 65536.0);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // Word 0 is "0.00000" and shrinks to "0."; dropping the point leaves "0".
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Null makes the caller leave out the "type" attribute; a value without a case of its own, 0xFF
// among them, gives "act".
const char* set_type_name(uint8_t type)
{
    switch (type) {
    case colour_tc: return "tc";
    case colour_rgbwaf: return "rgbwaf";
    case colour_xy: return "xy";
    case 0x0F: return nullptr;
    default: return "act";
    }
}

void put_word(DALIDT8_DeviceSettings::colour_value& v, size_t at, uint16_t word)
{
    // Low byte first: 370 is 0x0172 and is stored as 0x72, 0x01. get_word reads the same order.
    v[at] = static_cast<uint8_t>(word);
    v[at + 1] = static_cast<uint8_t>(word >> 8);
}
uint16_t get_word(const DALIDT8_DeviceSettings::colour_value& v, size_t at)
{
    return static_cast<uint16_t>(v[at] | v[at + 1] << 8);
}

}  // namespace

bool export_scene_set(const std::filesystem::path& path, BaseDeviceSettings* settings)
{
    if (!settings) return false;
    const auto access = make_gear_settings_access(*settings);
    if (!access->serves_scenes()) return false;
    const DALIDT8_DeviceSettings* dt8 = colour_part(*access);

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(root_name);
    const char* type = "act";
    if (dt8) {
        const uint8_t first = dt8->get_scene_colour_type(0);
        bool same = true;
        for (unsigned n = 1; n < 16; ++n) same = same && dt8->get_scene_colour_type(n) == first;
        // The root names a colour type only when the 16 scenes agree; a mixed set is written
        // without the attribute.
        type = same ? set_type_name(first) : nullptr;
    }
    if (type) root.append_attribute("type") = type;
    for (uint8_t n = 0; n < 16; ++n) {
        pugi::xml_node scene = root.append_child("scene");
        // The level is plain text placed before the colour element. Import takes it back through
        // child_value and accepts digits only, so blanks around it would cost the level.
        scene.append_child(pugi::node_pcdata).set_value(fmt::format("{:d}", access->get_scene_level(n)).c_str());
        scene.append_attribute("number") = fmt::format("{:d}", n).c_str();
        if (!dt8) continue;
        DALIDT8_DeviceSettings::colour_value value{};
        dt8->get_scene_colour_value(value, n);
        switch (dt8->get_scene_colour_type(n)) {
        case colour_xy: {
            pugi::xml_node xy = scene.append_child("scene-xy");
            xy.append_attribute("color-x") = format_coordinate(get_word(value, 0)).c_str();
            xy.append_attribute("color-y") = format_coordinate(get_word(value, 2)).c_str();
            break;
        }
        case colour_tc:
            scene.append_child("scene-tc").append_attribute("color-temp") =
                fmt::format("{:d}", dt8->get_scene_colour_word(n)).c_str();
            break;
        case colour_rgbwaf: {
            pugi::xml_node rgb = scene.append_child("scene-rgbwaf");
            for (size_t i = 0; i < 6; ++i) rgb.append_attribute(rgbwaf_names[i]) = fmt::format("{:d}", value[i]).c_str();
            break;
        }
        // A scene of another colour type gets no colour element, which import reads back as no
        // colour.
        default: break;
        }
    }

    // Written beside the target and renamed over it: a failed write leaves
    // the old file as it was.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        // The block closes the stream before the rename, since Windows does not rename a file that
        // is still open this way.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
        // Buffered data may fail only when it reaches the disk; flushing first lets the check
        // below see that.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    // Replaces an existing target. The error_code form reports a failure as a value, so the
    // function returns false where the other form would throw.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

bool import_scene_set(const std::filesystem::path& path, BaseDeviceSettings* settings)
{
    if (!settings) return false;
    const auto access = make_gear_settings_access(*settings);
    if (!access->serves_scenes()) return false;
    DALIDT8_DeviceSettings* dt8 = colour_part(*access);

    std::array<uint8_t, 16> levels;
    std::array<uint8_t, 16> types;
    std::array<DALIDT8_DeviceSettings::colour_value, 16> values;
    // Everything is collected in these arrays first, so a file that fails to load leaves the
    // settings alone. The defaults also make an import replace the whole set: a scene the file
    // does not list ends with level 0xFF and no colour.
    levels.fill(0xFF);
    types.fill(0xFF);
    for (auto& v : values) v.fill(0xFF);

    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) return false;
    const pugi::xml_node root = doc.child(root_name);
    if (!root) return false;
    // "type" is a hint for readers; a file without one is as good.

    for (const pugi::xml_node scene : root.children("scene")) {
        // The limit of 15 keeps the number a valid index. When a number occurs twice, the later
        // element overrides the earlier one, but only in the parts it supplies.
        const auto number = parse_unsigned(scene.attribute("number").value(), 15);
        if (!number) continue;
        const size_t n = *number;
        if (const auto level = parse_unsigned(scene.child_value(), 255)) levels[n] = static_cast<uint8_t>(*level);
        DALIDT8_DeviceSettings::colour_value& value = values[n];
        // With several colour elements in one scene, the first match in the order tc, rgbwaf, xy
        // is taken.
        if (const pugi::xml_node tc = scene.child("scene-tc")) {
            types[n] = colour_tc;
            value.fill(0xFF);
            // Mirek 1..65534; 0xFFFF (no change) stays for anything else.
            if (const auto mirek = parse_unsigned(tc.attribute("color-temp").value(), 65534); mirek && *mirek >= 1)
                put_word(value, 0, static_cast<uint16_t>(*mirek));
        } else if (const pugi::xml_node rgb = scene.child("scene-rgbwaf")) {
            types[n] = colour_rgbwaf;
            // Clears what an earlier element with the same number left, so a channel that is
            // missing or out of range stays 0xFF.
            value.fill(0xFF);
            for (size_t i = 0; i < 6; ++i)
                if (const auto v = parse_unsigned(rgb.attribute(rgbwaf_names[i]).value(), 255))
                    value[i] = static_cast<uint8_t>(*v);
        } else if (const pugi::xml_node xy = scene.child("scene-xy")) {
            types[n] = colour_xy;
            value.fill(0xFF);
            if (const auto x = parse_coordinate(xy.attribute("color-x").value())) put_word(value, 0, *x);
            if (const auto y = parse_coordinate(xy.attribute("color-y").value())) put_word(value, 2, *y);
        }
    }

    for (uint8_t n = 0; n < 16; ++n) {
        access->set_scene_level(n, levels[n]);
        if (!dt8) continue;
        const uint8_t t = types[n];
        // A colour is taken only if this gear supports its kind; a tc file loaded into gear with
        // xy alone brings over the levels and marks the scenes as having no colour.
        const bool can = (t == colour_xy && dt8->supports_xy()) || (t == colour_tc && dt8->supports_tc()) ||
                         (t == colour_rgbwaf && dt8->rgbwaf_channel_count() != 0);
        if (!can) {
            dt8->set_scene_colour_type(n, no_colour);
            continue;
        }
        dt8->set_scene_colour_type(n, t);
        if (t == colour_tc)
            dt8->set_scene_colour_word(n, get_word(values[n], 0));
        else
            dt8->set_scene_colour_value(n, values[n]);
    }
    return true;
}
