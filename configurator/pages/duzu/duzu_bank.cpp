#include "configurator/pages/duzu/duzu_bank.h"

#include <charconv>
#include <string_view>

#include <pugixml.hpp>

#include "configurator/model/base_device_settings.h"

namespace {

// A value that is no whole number or lies outside what its cells hold
// refuses the import: cut to a byte it would store another value than the
// file gives (a level of 300 as 44).
std::optional<long> integer_attribute(pugi::xml_node node, const char* name, long min, long max, bool& bad)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return std::nullopt;
    const std::string_view text = a.value();
    long v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || v < min || v > max) {
        bad = true;
        return std::nullopt;
    }
    return v;
}

// "inverted" is a flag: any whole number other than 0 sets it, so a file
// that writes it as 255 or -1 still imports inverted. A text that is no
// whole number refuses the import like the other attributes.
std::optional<bool> flag_attribute(pugi::xml_node node, const char* name, bool& bad)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return std::nullopt;
    std::string_view digits = a.value();
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        bad = true;
        return std::nullopt;
    }
    return digits.find_first_not_of('0') != std::string_view::npos;
}

}  // namespace

std::string duzu_destination_text(uint8_t d)
{
    // The device files' address text: short address 0 is an empty text (the
    // import reads "" and "A0" back as 0), "B" for broadcast.
    return dali_address_to_text(d);
}

// Not dali_address_from_text: that reads a text naming no address (a short
// address above 63, a group above 15, any other text) as 0, and the device
// would then send its channel to short address 0. Such a text refuses the
// import instead, the settings left as they were.
std::optional<uint8_t> duzu_destination_from_text(const std::string& text)
{
    if (text == "B") return HATODD_ConfigBank::broadcast;
    if (text.size() < 2 || text.size() > 3 || (text[0] != 'A' && text[0] != 'G')) return std::nullopt;
    int n = 0;
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), n, 10);
    if (error != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
    if (text[0] == 'A') return n <= 63 ? std::optional<uint8_t>(static_cast<uint8_t>(2 * n)) : std::nullopt;
    return n <= 15 ? std::optional<uint8_t>(static_cast<uint8_t>(0x80 + 2 * n)) : std::nullopt;
}

void export_dual_dali_settings(const HATODD_ConfigBank& bank, pugi::xml_node parent)
{
    pugi::xml_node root = parent.append_child("dual-dali-settings");
    if (bank.has_mode()) root.append_attribute("mode") = bank.get_mode();
    for (int ch = 0; ch < 2; ++ch) {
        pugi::xml_node c = root.append_child(ch == 0 ? "channel-1" : "channel-2");
        if (bank.has_channel_curve(ch)) {
            c.append_attribute("dimming-curve") = bank.get_channel_curve(ch);
            c.append_attribute("inverted") = bank.is_channel_inverted(ch) ? 1 : 0;
        }
        if (bank.has_channel_destination(ch))
            c.append_attribute("dest") = duzu_destination_text(bank.get_channel_destination(ch)).c_str();
        if (ch == 0) {
            if (bank.has_min_level()) c.append_attribute("min") = bank.get_min_level();
            if (bank.has_max_level()) c.append_attribute("max") = bank.get_max_level();
            if (bank.has_off_behaviour())
                c.append_attribute(bank.is_off_dap() ? "off-dap" : "off-command") = bank.get_off_level();
        } else {
            if (bank.has_tc_min()) c.append_attribute("tc-min") = bank.get_tc_min();
            if (bank.has_tc_max()) c.append_attribute("tc-max") = bank.get_tc_max();
        }
    }
}

bool import_dual_dali_settings(pugi::xml_node parent, bool brightness, bool colour, HATODD_ConfigBank& bank)
{
    const pugi::xml_node root = parent.child("dual-dali-settings");
    if (!root || (!brightness && !colour)) return true;
    HATODD_ConfigBank edit = bank;
    bool bad = false;
    if (const auto v = integer_attribute(root, "mode", 0, 255, bad)) edit.set_mode(static_cast<uint8_t>(*v));
    const auto channel = [&](int ch, pugi::xml_node c) {
        if (const auto v = integer_attribute(c, "dimming-curve", 0, 127, bad)) edit.set_channel_curve(ch, static_cast<uint8_t>(*v));
        if (const auto v = flag_attribute(c, "inverted", bad)) edit.set_channel_inverted(ch, *v);
        if (const pugi::xml_attribute d = c.attribute("dest")) {
            // An empty text is the export of short address 0.
            const std::string text = d.value();
            const std::optional<uint8_t> dest = text.empty() ? std::optional<uint8_t>(0) : duzu_destination_from_text(text);
            if (!dest) bad = true;
            else edit.set_channel_destination(ch, *dest);
        }
    };
    if (brightness)
        if (const pugi::xml_node c = root.child("channel-1")) {
            channel(0, c);
            if (const auto v = integer_attribute(c, "min", 1, 254, bad)) edit.set_min_level(static_cast<uint8_t>(*v));
            if (const auto v = integer_attribute(c, "max", 1, 254, bad)) edit.set_max_level(static_cast<uint8_t>(*v));
            if (const auto v = integer_attribute(c, "off-dap", 0, 255, bad)) {
                edit.set_off_dap(true);
                edit.set_off_level(static_cast<uint8_t>(*v));
            } else if (const auto w = integer_attribute(c, "off-command", 0, 255, bad)) {
                edit.set_off_dap(false);
                edit.set_off_level(static_cast<uint8_t>(*w));
            }
        }
    if (colour)
        if (const pugi::xml_node c = root.child("channel-2")) {
            channel(1, c);
            if (const auto v = integer_attribute(c, "tc-min", 0, 65535, bad)) edit.set_tc_min(static_cast<uint16_t>(*v));
            if (const auto v = integer_attribute(c, "tc-max", 0, 65535, bad)) edit.set_tc_max(static_cast<uint16_t>(*v));
        }
    if (bad) return false;
    bank = edit;
    return true;
}
