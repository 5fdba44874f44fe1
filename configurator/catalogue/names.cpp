/*
 * Finds the texts shown for devices, networks, output modes and macros by matching what is known
 * of a node against catalogue tables. Device names go from the most specific source to the most
 * general: product list, name rows, rules per type, family names, and last the text for an unknown
 * device. Fields that were not read are marked invalid on the device and have to be checked before
 * use, since a match on an unread value would give a wrong name. Tables are searched from the top
 * and the first match wins, so row order matters. Several texts depend on hooks that other modules
 * install, and each use copes with an empty hook.
 */
#include "configurator/catalogue/names.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/dali_dll.h"
#include "configurator/catalogue/dali2_products.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/ui/message_boxes.h"
#include "common/text/text.h"

namespace {

constexpr int unknown_device = 148;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The view points into the device's own string and must not outlive it. An unread suffix reads as
// empty, so callers that search it need no check of their own.
std::string_view suffix_of(const CDALIDevice& d)
{
    return d.is_valid(device_valid::article_suffix) ? std::string_view(d.article_suffix) : std::string_view{};
}

bool is_article(const CDALIDevice& d, int32_t article) { return d.is_article(static_cast<uint32_t>(article), nullptr); }

std::wstring widen(std::string_view utf8) { return utf8_to_wstring(std::string(utf8)); }

// No pattern means the row does not care about the suffix. An empty pattern accepts whatever
// suffix there is but still needs one to have been read; a device without a suffix fails every
// pattern that is present.
bool name_pattern_matches(const char* pattern, const std::optional<std::string>& suffix)
{
    if (!pattern) return true;
    if (!suffix) return false;
    if (!*pattern) return true;
    return catalogue_pattern_matches(pattern, *suffix);
}

}  // namespace

// The loaded resource string goes first; the built-in German text stands in when there is none for
// the id.
std::wstring catalogue_string(int id)
{
    std::wstring text = load_resource_string(id);
    if (!text.empty()) return text;
    return std::wstring(catalogue_string_de(id));
}

std::string catalogue_product_name(int index)
{
    const auto names = product_names();
    return index >= 0 && static_cast<size_t>(index) < names.size() ? std::string(names[index]) : std::string{};
}

// The texts the catalogue holds; an index without one (the table keeps no
// placeholder texts) reads as empty, as any index past the table does.
std::wstring catalogue_text(uint16_t index) { return widen(catalogue_product_name(index)); }

// Unread product codes and articles become 0, while an unread suffix stays absent, because the row
// search treats "absent" and "empty" differently.
device_name_key make_device_name_key(const CDALIDevice& d)
{
    device_name_key k;
    k.type = d.type;
    k.product_code = d.is_valid(device_valid::product_code) ? d.product_code : 0;
    k.article = d.is_valid(device_valid::article_number) ? d.article_number : 0;
    if (d.is_valid(device_valid::article_suffix)) k.suffix = d.article_suffix;
    return k;
}

// The first fitting row wins, so a specific row has to stand above a general one. In a row, type 0
// and product code 0 mean "any", but for the article it is -1: a row that asks for article 0 also
// fits a device whose article was not read.
device_name_match find_device_name_row(const device_name_key& key)
{
    for (const device_name_row& r : device_name_rows()) {
        if (r.type != 0 && r.type != key.type) continue;
        if (r.product_code != 0 && r.product_code != key.product_code) continue;
        if (r.article != -1 && r.article != key.article) continue;
        if (!name_pattern_matches(r.pattern, key.suffix)) continue;
        return {r.name, r.option_mask};
    }
    return {};
}

void append_part_index_text(std::wstring& name, int n) { name += fmt::format(L" [{}]", n); }

// Adds the optional parts of a dimmer name. Flag bit 0x2 allows the HS or DE mark, 0x4 the rated
// current, 0x8 the "gem-" mark and 0x1 the part index. A positive string_id replaces the name
// first; -1 keeps what the caller has already built.
void append_led_dimmer_name_options(const CDALIDevice& d, std::wstring& name, int string_id, int flags)
{
    if (string_id > 0) name = catalogue_string(string_id);
    std::string_view suffix = suffix_of(d);
    // Each mark searched for below is three characters long, so a shorter suffix cannot hold one.
    if (suffix.size() < 3) suffix = {};
    if (flags & 0x2) {
        if (contains(suffix, "-HS"))
            name += L" HS";
        else if (contains(suffix, "-DE"))
            name += L" DE";
    }
    bool gm = false;
    if (flags & 0x4) {
        int current = 0;
        // When parsing fails gm is reset, so that a value left by the failed attempt cannot add
        // the mark below.
        if (!parse_rated_current_from_article(suffix, current, gm)) gm = false;
        else name += fmt::format(L" {}mA", current);
    }
    // gm can be set just when the current was asked for; without flag 0x4 the mark depends on
    // "-GM" standing in the suffix.
    if ((flags & 0x8) && (gm || contains(suffix, "-GM"))) name += L" gem-";
    // The index appears when both values were read, the device has more than one part and this is
    // not index 0.
    if ((flags & 0x1) && d.is_valid(device_valid::part_count) && d.is_valid(device_valid::part_index) &&
        d.part_index() != 0 && d.part_count() > 1)
        append_part_index_text(name, d.part_index());
}

// Names a dimmer by type when no product or table row did. Each case picks a string id and the
// options the type may show; the result is written to out, which is also returned.
std::wstring& led_dimmer_type_name(std::wstring& out, const CDALIDevice& d, int flags)
{
    using namespace catalogue_article;
    int id = unknown_device;
    // Limits the caller's flags per type: 0xFE takes away bit 0x1, so these types never show a
    // part index, while 0xFF leaves all four options open.
    int mask = 0;
    std::wstring extra;
    const std::string_view suffix = suffix_of(d);
    // Article 0 or 1 with no suffix says nothing about the rated current, so for types 359 and 360
    // the product code decides whether " 350mA" is added.
    const bool plain_article = d.is_valid(device_valid::article_number) &&
                               (d.article_number == 1 || d.article_number == 0) && suffix.empty();
    switch (d.type) {
    case 281: id = 529, mask = 0xFE; break;
    case 282: id = 530, mask = 0xFE; break;
    case 283: id = 531, mask = 0xFF; break;
    case 284: id = 532, mask = 0xFF; break;
    case 337: id = 703, mask = 0xFE; break;
    case 341: id = 702, mask = 0xFF; break;
    case 342: id = 701, mask = 0xFF; break;
    case 359:
        mask = 0xFE;
        if (is_article(d, dimmer_3w)) id = 1767;
        else {
            id = 865;
            if (d.is_valid(device_valid::product_code) && d.product_code == 110 && plain_article) extra = L" 350mA";
        }
        break;
    case 360:
        if (is_article(d, D(8))) id = 889, mask = 0xFE;
        else {
            id = 875, mask = 0xFF;
            if (d.is_valid(device_valid::product_code) && d.product_code == 111 && plain_article) extra = L" 350mA";
        }
        break;
    case 361: is_article(d, D(18)) ? (id = 890, mask = 0xFE) : (id = 860, mask = 0xFF); break;
    case 362: is_article(d, D(28)) ? (id = 891, mask = 0xFE) : (id = 876, mask = 0xFF); break;
    case 379:
        mask = 0xFF;
        id = contains(suffix, "-2Ch") ? 941 : contains(suffix, "-CWW") ? 943 : 875;
        break;
    case 390: id = 956, mask = 0xFF; break;
    // Any other article gives id 0, which leaves the name empty; the options below are still
    // appended to it.
    case 406: id = is_article(d, D(1)) ? 1037 : 0, mask = 0xFF; break;
    default: out = catalogue_string(unknown_device); return out;
    }
    out = id > 0 ? catalogue_string(id) : std::wstring{};
    out += extra;
    // Passes -1 so that the name is kept. Passing the id again would rebuild it and lose the extra
    // text.
    append_led_dimmer_name_options(d, out, -1, flags & mask);
    return out;
}

// Control gear and control devices take the long way through product list, name rows and type
// rules; the other classes go through the Korrel rows below. An unnamed device ends with the
// unknown-device text, but a few table entries give an empty name on purpose, so callers have to
// expect one.
std::wstring device_display_name(const CDALIDevice& d, int flags)
{
    if (d.type == 249) return catalogue_string(947);
    if (d.device_class == device_class::control_gear || d.device_class == device_class::dali2_control_device) {
        std::wstring name;
        const device_name_match row = find_device_name_row(make_device_name_key(d));
        // A product with a name wins over any row, and none of the flag options are added to it.
        if (const auto product = find_dali2_product_of(d); product && !product->name.empty()) {
            name = product->name;
        } else if (row.name >= 0) {
            // A row's mask limits the options unless it is 0 or the caller sets 0x10. With mask
            // 0x2, flags 0x0F become 0x2, while flags 0x1F pass unchanged.
            const int options = (flags & 0x10) || row.option_mask == 0 ? flags : flags & row.option_mask;
            // Row names share one number range: from 10000 on they index the product names, so
            // 10046 is entry 46; below that they are string ids.
            if (row.name >= 10000) {
                name = widen(catalogue_product_name(row.name - 10000));
                append_led_dimmer_name_options(d, name, -1, options);
            } else {
                append_led_dimmer_name_options(d, name, row.name, options);
            }
        } else {
            switch (d.type) {
            case 0: name = catalogue_string(d.aux_kind == 240 ? 211 : 279); break;
            case 272: {
                device_ptr parent = d.get_parent();
                // The text depends on the parent's type, so a subdevice without a parent, or under
                // another type, gets the plain word and no index.
                const int id = !parent ? 0 : parent->type == 269 ? 471 : parent->type == 270 ? 472 : parent->type == 271 ? 473 : 0;
                if (id == 0) name = L"Subdevice";
                else {
                    name = catalogue_string(id);
                    if ((flags & 0x1) && d.part_index() != 0) append_part_index_text(name, d.part_index());
                }
                break;
            }
            case 281: case 282: case 283: case 284: case 337: case 341: case 342: case 359: case 360: case 361:
            case 362: case 379: case 390: case 406: led_dimmer_type_name(name, d, flags); break;
            case 389: {
                int current = 0;
                bool gm = false;
                if (parse_rated_current_from_article(suffix_of(d), current, gm)) {
                    // Steps by rated current: 349 mA gives 10 W, 350 mA 15 W, 499 mA still 15 W
                    // and 500 mA 20 W.
                    const int watts = current < 350 ? 10 : current < 500 ? 15 : 20;
                    // The format comes from the text table, so it is checked at run time, and each
                    // language's text has to accept watts first and current second. Without the
                    // language hook the first text, index 0, is used.
                    name = fmt::format(fmt::runtime(get_localized_text(117, network_hooks().german_ui && !network_hooks().german_ui() ? 1 : 0)),
                                       watts, current);
                } else {
                    name = catalogue_string(unknown_device);
                }
                break;
            }
            case 376: {
                const std::string_view suffix = suffix_of(d);
                name = widen(catalogue_product_name(contains(suffix, "-1L")   ? 30
                                                    : contains(suffix, "-4L") ? 49
                                                                              : 50));
                break;
            }
            case 384: {
                const std::string_view suffix = suffix_of(d);
                name = widen(catalogue_product_name(device_supports_feature(d, 34) ? 48 : 47));
                // "-RGBW" has to be tested before "-RGB", which it contains; the other way round
                // an RGBW device would be named RGB. "-CH" is independent and may follow any of
                // them.
                if (contains(suffix, "-RGBW")) name += L" RGBW";
                else if (contains(suffix, "-RGB")) name += L" RGB";
                else if (contains(suffix, "-TW")) name += L" TW";
                if (contains(suffix, "-CH")) name += L" CH";
                break;
            }
            case 441: name = catalogue_string(1567); break;
            default:
                if (const wchar_t* family = offline_family_name_of(d.device_class, d.type)) name = family;
                else name = catalogue_string(unknown_device);
                break;
            }
        }
        // Applied after the name is found, whichever source it came from. The 10 is the length of
        // "LED Dimmer"; a name without these words is left alone.
        if (is_extended_led_dimmer_model(d))
            if (size_t at = name.find(L"LED Dimmer"); at != std::wstring::npos) name.replace(at, 10, L"Analog LED Dimmer");
        return name;
    }
    for (const korrel_name_row& r : korrel_name_rows()) {
        if (r.device_class != d.device_class || r.type != d.type) continue;
        // A negative sub_id in a row fits every sub-id, so rows for a certain sub-id have to stand
        // before it.
        if (r.sub_id >= 0 && r.sub_id != d.extype()) continue;
        // A matching row without a name ends the search with an empty text, and the family names
        // below are not tried.
        if (r.name < 0) return {};
        return r.name >= 10000 ? widen(catalogue_product_name(r.name - 10000)) : catalogue_string(r.name);
    }
    if (const wchar_t* family = offline_family_name_of(d.device_class, d.type)) return family;
    // The other switches and couplers of class 5 are named as one family.
    if (d.device_class == 5 && ((d.type >= 2 && d.type <= 14) || d.type == 32))
        return widen(catalogue_product_name(46));
    return catalogue_string(unknown_device);
}

namespace {

// Index of the highest set bit, or -1 for an empty mask: 0x04 gives 2, 0x0A gives 3. Lines are
// kept as bit masks and shown by this number.
int highest_bit(uint32_t mask)
{
    int bit = -1;
    for (int i = 0; i < 32; ++i)
        if (mask & (1u << i)) bit = i;
    return bit;
}

constexpr const wchar_t* unknown_bus = L"Unknown DALI Bus";

// The first model row of the key that the record's article, suffix and
// product code match; an invalid article or product code matches no row
// that asks for one, an invalid suffix none that names one.
std::optional<std::wstring> network_model_name(int32_t key, const CDALIDevice& record, bool suffix_contained = false)
{
    const bool article_valid = record.is_valid(device_valid::article_number);
    const bool suffix_valid = record.is_valid(device_valid::article_suffix);
    // -1 stands for an unread code. Rows that ask for a code never hold -1, so they cannot match
    // it by accident.
    const int32_t code = record.is_valid(device_valid::product_code) ? record.product_code : -1;
    for (const network_model_row& row : network_model_rows()) {
        if (row.key != key) continue;
        if (row.article != -1 && (!article_valid || row.article != record.article_number)) continue;
        if (row.suffix) {
            if (!suffix_valid) continue;
            // Compares the whole suffix by default; with suffix_contained the row's text may stand
            // anywhere in it, so longer suffixes match as well.
            const bool match = suffix_contained ? record.article_suffix.find(row.suffix) != std::string::npos
                                                : record.article_suffix == row.suffix;
            if (!match) continue;
        }
        if (row.hardware_code != -1 && row.hardware_code != code) continue;
        return widen(row.name);
    }
    return std::nullopt;
}

// Bus interfaces and anything else that is no gateway: the interface record
// the network keeps (its device-type id, article, suffix, product code and
// recorded interface type).
std::wstring interface_model_name(const CDALINetwork& network)
{
    // For these three the network's own type is the key into the model table; the rest are looked
    // up by interface type.
    switch (network.type) {
    case network_model_key::rs232_interface:
    case network_model_key::usb_interface:
    case network_model_key::usb_bootloader: return network_model_name(network.type, network).value_or(unknown_bus);
    default: break;
    }
    int32_t type = network.interface_type;
    // A negative recorded type means none was stored, so the bus server's cached value is used if
    // the interface is such a server. Otherwise the type stays negative and fails the range check.
    if (type < 0)
        if (const auto* server = dynamic_cast<const Braxmoor*>(network.bus_interface.get()))
            type = server->cached_interface_type();
    // Checked because these types share their table with the network type keys; a number outside 1
    // to 19 must not hit a row meant for something else.
    if (type < 1 || type > 19) return unknown_bus;
    return network_model_name(type, network).value_or(unknown_bus);
}

}  // namespace

// Names the model of a network, where get_network_title gives its individual title. No value means
// the node is no network, which callers can tell apart from a network of unknown model.
std::optional<std::wstring> network_display_name(const CDALIDevice& n)
{
    const auto* network = dynamic_cast<const CDALINetwork*>(&n);
    if (!network) return std::nullopt;
    switch (n.get_node_kind()) {
    case node_kind::virtual_bus_network:
        return get_localized_text(116, network_hooks().german_ui && !network_hooks().german_ui() ? 1 : 0);
    case node_kind::multi_line_gateway:
        // The one kind that looks for the row's suffix inside the device's suffix and does not ask
        // for equality.
        return network_model_name(network_model_key::multi_line_gateway, n, true).value_or(unknown_bus);
    case node_kind::kirt_websocket_network:
    case node_kind::kirt_cloud_network:
        return network_model_name(network_model_key::websocket_gateway, n).value_or(unknown_bus);
    case node_kind::kirt_websocket_line: return websocket_line_name(n);
    case node_kind::plc_bus: {
        const auto* bus = dynamic_cast<const PhoenixContactPLCNextBus*>(&n);
        return bus ? bus->name : std::wstring(L"DALI Server Function Block");
    }
    default: return interface_model_name(*network);
    }
}

std::wstring websocket_line_name(const CDALIDevice& line)
{
    if (!dynamic_cast<const KIRT_Websocket_Line*>(&line)) return L"DALI Bus";
    // The number is the bit position in the line mask: 0x04 gives "DALI Bus 2".
    return fmt::format(L"DALI Bus {}", highest_bit(line.line));
}

std::wstring bus_library_interface_name(int interface_type)
{
    // Loaded once by file name, as the bus server's own interfaces are.
    static CDALIdll library;
    // The outcome of the first load is kept, so after a failed load later calls answer "unknown"
    // without trying again.
    static const bool loaded = library.load_library();
    if (!loaded) return L"unknown";
    return utf8_to_wstring(library.get_interface_name(interface_type));
}

// Titles a network node, in general by its own name, with a built text or an added number where
// the kind needs one to tell similar nodes apart.
std::wstring get_network_title(const CDALIDevice& node)
{
    const auto* network = dynamic_cast<const CDALINetwork*>(&node);
    if (!network) return L"unfinished!!!";
    const int kind = network->get_node_kind();
    switch (kind) {
    case node_kind::bus_network: {
        // A name given to the network wins; the interface is asked just for an unnamed one.
        if (!network->name.empty()) return network->name;
        auto* server = dynamic_cast<Braxmoor*>(network->bus_interface.get());
        if (!server) return network->name;
        const int type = server->interface_type();
        const std::wstring name = utf8_to_wstring(server->get_interface_name(type));
        // Interface type 11 alone gets a serial number, and port id 1024 is shown as "Unknown" in
        // its place.
        if (type != 11) return name;
        if (server->port_id() == 1024) return fmt::format(L"{} - Unknown", name);
        return fmt::format(L"{} - S/N {}", name, server->usb_serial());
    }
    case node_kind::multi_line_gateway: {
        const int instance = get_hollin_instance_number(node);
        // A negative instance number means there is none, so the name stands alone.
        return instance >= 0 ? fmt::format(L"{} ({})", network->name, instance) : network->name;
    }
    case node_kind::gateway_line: {
        const device_ptr parent = node.get_parent();
        const int instance = parent ? std::max(0, get_hollin_instance_number(*parent)) : 0;
        // Counts lines through all gateways, four to each: instance 2 with line mask 0x02 gives 2
        // * 4 + 1 = 9. A missing parent or a negative instance counts as 0.
        const int number = instance * 4 + highest_bit(node.line);
        return network->name.empty() ? fmt::format(L"DALI ({})", number) : fmt::format(L"{} ({})", network->name, number);
    }
    case node_kind::virtual_bus_network: return network->name.empty() ? L"DALI Virtual Bus" : network->name;
    case node_kind::kirt_websocket_network: {
        const auto* ws = dynamic_cast<const KIRT_Websocket_DALI_Network*>(&node);
        return network->name + L" @ " + (ws ? utf8_to_wstring(ws->url) : std::wstring{});
    }
    case node_kind::kirt_cloud_network: {
        std::wstring title = network->name;
        if (const auto* cloud = dynamic_cast<const KIRT_Tavrish_Cloud_DALI_Network*>(&node)) {
            if (!cloud->cloud_name.empty()) title += utf8_to_wstring(cloud->cloud_name);
            if (cloud->is_valid(device_valid::ident)) title += fmt::format(L" ({})", cloud->ident_low);
        }
        return title;
    }
    case node_kind::plc_network:
    case node_kind::plc_bus:
    case node_kind::plc_multi_module_network:
    case node_kind::kirt_websocket_line: return network->name;
    default: return L"unknown";
    }
}

std::wstring get_control_kind_text(const CDALIDevice& d)
{
    return d.device_class == device_class::control_gear ? L"Control Gear" : L"Control Device";
}

// Returns the first entry of the device type list; 254 stands for "not known", whether the list
// was not read or is empty.
uint8_t get_primary_device_type(const CDALIDevice& d)
{
    if (!d.has_device_type_list()) return 254;
    std::vector<uint8_t> types;
    d.get_device_type_list(types);
    if (types.empty()) return 254;
    return types.front();
}

std::wstring get_output_mode_text(int channels, int mode)
{
    switch (mode) {
    case 144: return catalogue_string(885);
    case 145: return catalogue_string(932);
    // The one mode whose text depends on the channel count: 2 and 3 have texts of their own, every
    // other count shares one.
    case 146: return catalogue_string(channels == 2 ? 882 : channels == 3 ? 1450 : 886);
    case 147: return catalogue_string(887);
    case 148: return catalogue_string(883);
    case 149: return catalogue_string(884);
    default: return {};
    }
}

namespace {

bool in(int value, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), value) != list.end(); }

// Of the types that list output modes only 449 is a cold-white/warm-white
// type by the model's type list; the tree's test replaces it when set.
bool cold_warm_white(const CDALIDevice& d)
{
    if (const auto& hook = name_services().is_cw_ww_device) return hook(d);
    return d.device_class == device_class::control_gear && d.type == 449;
}

// The modes bank 0 of a DALI-2 dimmer lists (cell 166, bit n: mode 0x90 + n;
// cell 165 the channel count, cell 167 the current mode); false when the
// settings hold no such bank or it lists none.
bool bank_operating_modes(const CDALIDevice& d, bool four_as_two, std::vector<operating_mode_entry>& out)
{
    const auto* settings = dynamic_cast<const DALI2DimmerDeviceSettings*>(d.settings.get());
    if (!settings) return false;
    const DALI2LedDimmerBank0& bank = settings->get_led_dimmer_bank0();
    // Reads a cell past the end of the bank as "no value", so a short bank is handled like an
    // unread one.
    const auto cell = [&](unsigned i) { return i < bank.cells.size() ? bank.cells[i] : optional_byte{}; };
    const optional_byte mask = cell(166);
    if (!mask.has_value() || mask.value() == 0) return false;
    int channels = cell(DALI2LedDimmerBank0::channel_count_cell).value_or(0);
    // Changes the wording alone: mode 146 then gets its two-channel text on a four-channel device.
    if (four_as_two && channels == 4) channels = 2;
    const optional_byte current = cell(167);
    for (int bit = 0; bit < 8; ++bit) {
        const int mode = 0x90 + bit;
        // Bits 6 and 7 would give modes 150 and 151, which have no text, and are left out. Mask
        // 0x15 has bits 0, 2 and 4 and lists modes 144, 146 and 148.
        if (!(mask.value() & (1u << bit)) || mode >= 150) continue;
        out.push_back({static_cast<uint8_t>(mode), get_output_mode_text(channels, mode),
                       current.has_value() && current.value() == mode});
    }
    // A mask with just the two dropped bits set lists nothing; false then lets the caller use its
    // defaults.
    return !out.empty();
}

void add_defaults(std::vector<operating_mode_entry>& out, int channels, std::initializer_list<int> modes, bool first_current)
{
    for (int mode : modes)
        out.push_back({static_cast<uint8_t>(mode), get_output_mode_text(channels, mode), first_current && out.empty()});
}

// The rotary devices' six named modes (codes 160..165).
constexpr const wchar_t* rotary_modes[] = {L"Dimmen", L"Szenen", L"Farbtemperatur", L"Farbe", L"Gruppen", L"Jalousie"};

void add_rotary_modes(std::vector<operating_mode_entry>& out, unsigned mask)
{
    for (unsigned i = 0; i < std::size(rotary_modes); ++i)
        if (mask & (1u << i)) out.push_back({static_cast<uint8_t>(160 + i), rotary_modes[i], false});
}

// The modes of a rotary encoder's 16-bit mask in bit order; a bit past the
// named modes is "Mode {code}", moved to the front when it is the current
// mode (the page then opens on it).
void add_rotary_encoder_modes(std::vector<operating_mode_entry>& out, const rotary_mode_cells& cells)
{
    for (unsigned bit = 0; bit < 16; ++bit) {
        if (!(cells.supported & (1u << bit))) continue;
        const auto code = static_cast<uint8_t>(160 + bit);
        const bool current = cells.current == code;
        if (bit < std::size(rotary_modes)) {
            out.push_back({code, rotary_modes[bit], current});
            continue;
        }
        // A bit without a name shows its code: bit 7 is "Mode 167".
        operating_mode_entry entry{code, L"Mode " + std::to_wstring(code), current};
        if (current) out.insert(out.begin(), std::move(entry));
        else out.push_back(std::move(entry));
    }
}

}  // namespace

// Fills out with the modes a device can be set to, replacing what was in it. Dimmers use the list
// from their settings bank when there is one, and else fixed defaults for their type; types not
// handled below leave the list empty.
void get_device_operating_modes(const CDALIDevice& d, std::vector<operating_mode_entry>& out)
{
    out.clear();
    // Channel counts used to word the defaults: for mode 146 a count of 2 picks the two-channel
    // text, 6 the general one.
    constexpr int tc = 2, rgbwaf = 6;
    const int t = d.type;
    if (in(t, {360, 366, 367, 368, 378, 379, 388, 467, 470})) {
        if (bank_operating_modes(d, false, out)) return;
        if (cold_warm_white(d)) add_defaults(out, tc, {146, 148, 149}, true);
        else add_defaults(out, tc, {144, 148, 149}, true);
    } else if (in(t, {361, 369, 370, 371, 372, 449})) {
        if (bank_operating_modes(d, false, out)) return;
        if (cold_warm_white(d)) add_defaults(out, rgbwaf, {146, 147}, true);
        else add_defaults(out, rgbwaf, {144, 147}, true);
    } else if (in(t, {362, 373, 374, 375})) {
        if (bank_operating_modes(d, false, out)) return;
        // Two articles of type 375 offer mode 145 where the others offer 147. The article has to
        // have been read, and the cold-white/warm-white test goes first.
        const bool dt7 = t == 375 && d.is_valid(device_valid::article_number) &&
                         (d.article_number == catalogue_article::dt7_375_a ||
                          d.article_number == catalogue_article::dt7_375_b);
        if (cold_warm_white(d)) add_defaults(out, rgbwaf, {146, 147}, true);
        else if (dt7) add_defaults(out, rgbwaf, {144, 145}, true);
        else add_defaults(out, rgbwaf, {144, 147}, true);
    } else if (t == 460) {
        // Four channels are worded as two here, and since the defaults mark no entry as current,
        // the caller may find none.
        if (bank_operating_modes(d, true, out)) return;
        add_defaults(out, tc, {146, 148, 149}, false);
    } else if (t == 408) {
        if (!device_supports_feature(d, 38)) return;
        const auto& cells = rotary_mode_hooks().rotary_encoder_modes;
        // The suffix "-D2" leaves dimming alone. Other devices list the modes read through the
        // hook; without the hook or a reading, all six named modes appear and none is current.
        if (suffix_of(d) == "-D2") out.push_back({160, rotary_modes[0], true});
        else if (const auto read = cells ? cells(d) : std::nullopt) add_rotary_encoder_modes(out, *read);
        else add_rotary_modes(out, 0x3F);
    } else if (t == 411 || t == 456) {
        out.push_back({160, rotary_modes[0], true});
    } else if (t == 471) {
        out.push_back({150, catalogue_string(1857), false});
        out.push_back({145, catalogue_string(932), true});
    } else if (t == 473) {
        const auto& mask = rotary_mode_hooks().rot_nfc_mode_mask;
        // A missing hook and a hook without an answer both end in 0x3F, which is all six named
        // modes.
        add_rotary_modes(out, (mask ? mask(d) : std::nullopt).value_or(0x3F));
    }
}

std::wstring get_macro_type_text(int macro_type)
{
    // Indexed by macro type, 0 meaning no text. Some types share one: 4 and 26, 23 and 29, 24 and
    // 30. The array size and the range check below have to grow together.
    static constexpr int ids[31] = {0,   979, 0,   980, 981, 982, 983, 984, 985, 986,  987,  988, 989, 990, 991, 992,
                                    993, 994, 995, 996, 997, 998, 999, 1000, 1001, 1002, 981, 1116, 1149, 1000, 1001};
    if (macro_type < 0 || macro_type > 30 || ids[macro_type] == 0) return {};
    return catalogue_string(ids[macro_type]);
}

// One byte with value 1, which the macro texts show as the shared RGB value.
void init_rgb_plus_minus_parameters(std::vector<uint8_t>& bytes) { bytes.assign(1, 1); }

void set_default_macro_parameters(int macro_type, std::vector<uint8_t>& parameters)
{
    // Other types keep the parameters they came with; nothing is cleared for them.
    if (macro_type == 29 || macro_type == 30) init_rgb_plus_minus_parameters(parameters);
}

// Cuts a text to 11 lines and then to a maximum length, marking each cut with dots. Returns false
// for an empty text, so the caller knows there is nothing to show.
bool shorten_macro_summary(std::wstring& text)
{
    size_t at = 0;
    for (int line = 0; line < 11 && at != std::wstring::npos; ++line) {
        at = text.find(L'\n', at);
        if (at != std::wstring::npos && line < 10) ++at;
    }
    if (at != std::wstring::npos) text = text.substr(0, at) + L"\n...";
    // Done after the line cut, so it also bounds a few very long lines: anything over 1024
    // characters is reduced to 1000 plus the dots.
    if (text.size() > 1024) text = text.substr(0, 1000) + L"...";
    return !text.empty();
}

macro_description_services& macro_description_hooks()
{
    static macro_description_services services;
    return services;
}

// False means no summary: no description hook is installed, the type has none, or its text came
// out empty. out is cleared first, so no earlier text is left in it.
bool get_macro_summary_text(std::wstring& out, int macro_type, const std::vector<uint8_t>& parameters, int extra)
{
    out.clear();
    // Types outside this list never reach the hook, so a newly described type has to be added here
    // as well as in describe_macro_step.
    static constexpr int described[] = {1, 3, 14, 25, 26, 27, 28, 29, 30};
    const auto& describe = macro_description_hooks().describe;
    if (!describe || std::find(std::begin(described), std::end(described), macro_type) == std::end(described))
        return false;
    out = describe(macro_type, parameters, extra);
    return shorten_macro_summary(out);
}
