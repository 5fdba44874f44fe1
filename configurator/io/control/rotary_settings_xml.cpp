// The XML form of the rotary dimmer's settings and the defaults of its mode
// banks.

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/model/base_device_settings.h"

namespace {

// The whole text as an unsigned number of the base: digits only, no blank,
// sign or prefix.
std::optional<unsigned long> whole_number(const char* text, int base)
{
    if (!text || !*text) return std::nullopt;
    for (const char* c = text; *c; ++c) {
        const bool digit = *c >= '0' && *c <= '9';
        const bool hex = base == 16 && ((*c >= 'a' && *c <= 'f') || (*c >= 'A' && *c <= 'F'));
        if (!digit && !hex) return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, base);
    if (errno || *end) return std::nullopt;
    return v;
}

std::optional<uint8_t> decimal_child(pugi::xml_node element, const char* name)
{
    const auto v = whole_number(element.child(name).text().get(), 10);
    if (!v) return std::nullopt;
    return static_cast<uint8_t>(*v & 0xFF);
}

void append_text(pugi::xml_node parent, const char* name, const std::string& text)
{
    parent.append_child(name).text().set(text.c_str());
}

std::string hex_upper(uint32_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return out;
}

void export_groups_and_mode(const BaseDALI2DeviceSettings& s, pugi::xml_node node)
{
    uint32_t mask = 0;
    if (s.get_groups(mask)) {
        node.remove_child("groups");
        append_text(node, "groups", hex_upper(mask));
    }
    if (const optional_byte mode = s.parameters.cells[6]; mode.has_value())
        append_text(node, "operating-mode", std::to_string(mode.value()));
}

void import_groups_and_mode(BaseDALI2DeviceSettings& s, pugi::xml_node node)
{
    const uint32_t mask = static_cast<uint32_t>(whole_number(node.child("groups").text().get(), 16).value_or(0));
    s.parameters.set_u32(0, mask);
    if (const auto mode = whole_number(node.child("operating-mode").text().get(), 10))
        s.parameters.cells[6] = static_cast<uint8_t>(*mode & 0xFF);
}

}  // namespace

void DDGSettingsBank::set_defaults(DALI2MemoryBank& bank)
{
    static constexpr uint8_t bank3[] = {0x81, 0x83, 0, 1, 5, 1, 0, 1, 0, 1, 0x10};
    static constexpr uint8_t other[] = {0xFE, 0xFE, 0, 1, 5, 1, 0, 1, 0, 2, 0x10};
    const uint8_t* values = bank.bank_number() == 3 ? bank3 : other;
    for (unsigned c = first_cell; c <= last_cell; ++c) bank[c] = values[c - first_cell];
    bank[0] = 13;
}

void DDGSettingsBank::export_mode(const DALI2MemoryBank& bank, pugi::xml_node parent, const char* name)
{
    if (!bank.has_values(first_cell, last_cell - first_cell + 1)) return;
    const auto v = [&bank](unsigned c) { return bank[c].value(); };
    pugi::xml_node e = parent.append_child(name);
    append_text(e, "destination-normal", dali_address_to_text(v(3)));
    append_text(e, "destination-push", dali_address_to_text(v(4)));
    append_text(e, "key-function", std::to_string(v(5)));
    const char* names[3][2] = {{"on-dap", "on-command"}, {"off-dap", "off-command"}, {"recall-dap", "recall-command"}};
    for (unsigned a = 0; a < 3; ++a) {
        const uint8_t kind = v(6 + 2 * a);
        if (kind <= 1) append_text(e, names[a][kind], std::to_string(v(7 + 2 * a)));
    }
    append_text(e, "mode", std::to_string(v(12)));
    append_text(e, "max-fade-time", std::to_string(v(13)));
}

void DDGSettingsBank::import_mode(pugi::xml_node element, DALI2MemoryBank& into)
{
    const auto destination = [&](const char* name) {
        const uint8_t b = dali_address_from_text(element.child(name).text().get());
        return b == 255 ? uint8_t{254} : b;
    };
    into[3] = destination("destination-normal");
    into[4] = destination("destination-push");
    if (const auto k = decimal_child(element, "key-function")) into[5] = *k;
    const char* names[3][2] = {{"on-dap", "on-command"}, {"off-dap", "off-command"}, {"recall-dap", "recall-command"}};
    for (unsigned a = 0; a < 3; ++a) {
        if (const auto level = decimal_child(element, names[a][0])) {
            into[6 + 2 * a] = 0;
            into[7 + 2 * a] = *level;
        } else if (const auto command = decimal_child(element, names[a][1])) {
            into[6 + 2 * a] = 1;
            into[7 + 2 * a] = *command;
        }
    }
    if (const auto m = decimal_child(element, "mode")) into[12] = *m;
    if (const auto f = decimal_child(element, "max-fade-time")) into[13] = *f;
}

void DALIDrehgeberDeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDALI2DeviceSettings::export_xml(node);
    export_groups_and_mode(*this, node);
    DDGSettingsBank::export_mode(first_mode, node, "dt8-mode");
    DDGSettingsBank::export_mode(second_mode, node, "dt6-mode");
}

bool DALIDrehgeberDeviceSettings::import_xml(pugi::xml_node node)
{
    // The import runs on a copy: a file refused halfway must not leave the
    // base part imported and the mode banks as they were.
    DALIDrehgeberDeviceSettings next(*this);
    try {
        if (!next.BaseDALI2DeviceSettings::import_xml(node)) return false;
        DALI2MemoryBank dt8(2), dt6(3);
        DDGSettingsBank::import_mode(node.child("dt8-mode"), dt8);
        DDGSettingsBank::import_mode(node.child("dt6-mode"), dt6);
        import_groups_and_mode(next, node);
        next.first_mode.merge_present_cells(dt8);
        next.second_mode.merge_present_cells(dt6);
    } catch (const std::exception&) {
        return false;
    }
    *this = next;
    return true;
}

void DALIROT_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDALI2DeviceSettings::export_xml(node);
    export_groups_and_mode(*this, node);
    // A bank the settings do not hold is left out, as an incomplete bank is,
    // instead of raising "bank not found": the switch generation keeps its
    // settings in bank 2 alone (its offline defaults give no bank 3), so a
    // raise would refuse the XML export of every such device, and nothing on
    // the way from the tree's export command catches it, so it would end the
    // program.
    if (const auto it = banks.find(2); it != banks.end()) DDGSettingsBank::export_mode(it->second, node, "dt8-mode");
    if (const auto it = banks.find(3); it != banks.end()) DDGSettingsBank::export_mode(it->second, node, "dt6-mode");
}

bool DALIROT_DeviceSettings::import_xml(pugi::xml_node node)
{
    // The import runs on a copy: a refused file leaves the settings whole.
    DALIROT_DeviceSettings next(*this);
    try {
        if (!next.BaseDALI2DeviceSettings::import_xml(node)) return false;
        DALI2MemoryBank dt8(2), dt6(3);
        DDGSettingsBank::import_mode(node.child("dt8-mode"), dt8);
        DDGSettingsBank::import_mode(node.child("dt6-mode"), dt6);
        import_groups_and_mode(next, node);
        next.banks[2] = dt8;
        next.banks[3] = dt6;
    } catch (const std::exception&) {
        return false;
    }
    *this = next;
    return true;
}
