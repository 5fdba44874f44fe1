/*
 * Decides what a device can do from its type, class, article, suffix, product code and version,
 * mostly through catalogue tables searched in order with the first matching row winning. Feature
 * queries first build a packed version, replace it where the major number is 0, look up the table
 * row and then apply the exceptions coded per feature. Fields that were not read are turned into
 * neutral values (-1, 0 or empty text), which the matching rules treat in their own ways. The
 * remaining predicates group types and Korrel option bits for callers elsewhere, including the
 * device queries.
 */
#include "configurator/products/features.h"

#include <algorithm>
#include <array>
#include <string>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/catalogue_data.h"

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string_view valid_suffix(const CDALIDevice& d)
{
    return d.is_valid(device_valid::article_suffix) ? std::string_view(d.article_suffix) : std::string_view{};
}

// The -1 for an unread article equals no row that names an article, so such a device matches only
// rows open to all articles.
int32_t valid_article(const CDALIDevice& d)
{
    return d.is_valid(device_valid::article_number) ? d.article_number : -1;
}

// An unread code becomes 0, which find_feature_version_range accepts against a row for any code.
uint8_t valid_product_code(const CDALIDevice& d)
{
    return d.is_valid(device_valid::product_code) ? d.product_code : 0;
}

bool in(uint32_t v, uint32_t low, uint32_t high) { return v >= low && v <= high; }

bool code_in(uint8_t code, std::initializer_list<std::pair<uint8_t, uint8_t>> ranges)
{
    for (auto [low, high] : ranges)
        if (code >= low && code <= high) return true;
    return false;
}

bool korrel_option_bits(const CDALIDevice& d) { return (korrel_option_word(d) & 0x3) != 0; }

}  // namespace

// A percent sign is a wildcard only at the ends: "%-HS%" finds the text anywhere, "%-HS" at the
// end, "-HS%" at the start, and a pattern without one must be equal. Elsewhere the sign is
// compared literally.
bool catalogue_pattern_matches(std::string_view pattern, std::string_view text)
{
    // A lone sign demands some text, unlike "%%", which also accepts empty text.
    if (pattern == "%") return !text.empty();
    const bool front = !pattern.empty() && pattern.front() == '%';
    const bool back = pattern.size() >= 2 && pattern.back() == '%';
    if (front && back) return contains(text, pattern.substr(1, pattern.size() - 2));
    if (front) return text.ends_with(pattern.substr(1));
    if (back) return text.starts_with(pattern.substr(0, pattern.size() - 1));
    return text == pattern;
}

// Wraps catalogue_pattern_matches with rules for missing text. A null pattern accepts any suffix,
// while an empty pattern accepts only an empty suffix.
bool feature_pattern_matches(const char* pattern, std::string_view suffix)
{
    if (!pattern) return true;
    const std::string_view p(pattern);
    // An empty suffix passes a pattern open at both ends, so "%-HS%" matches it here although
    // catalogue_pattern_matches would refuse; "-HS%" does not.
    if (suffix.empty()) return p.empty() || (p.size() >= 2 && p.front() == '%' && p.back() == '%');
    if (p.empty()) return false;
    return catalogue_pattern_matches(p, suffix);
}

// Packs major, minor and build so that versions compare as plain numbers: firmware 0x0405 with
// build 3 gives 0x040503. An unread build counts as 0, but an unread firmware gives no version at
// all.
std::optional<uint32_t> composite_version(const CDALIDevice& d)
{
    if (!d.is_valid(device_valid::firmware)) return std::nullopt;
    const uint32_t patch = d.is_valid(device_valid::build) ? d.build : 0;
    return (static_cast<uint32_t>(d.firmware) & 0xFFFF) << 8 | patch;
}

// A row has to agree on feature, type, article, suffix and product code before its version range
// is looked at. If the version lies outside that range the answer is false at once, even when a
// later row would allow it, so specific rows must precede general ones.
bool find_feature_version_range(int32_t type, uint32_t version, int32_t feature, int32_t article,
                                std::string_view suffix, uint8_t product_code)
{
    for (const feature_row& r : feature_rows()) {
        if (r.feature != feature || r.type != type) continue;
        if (r.article != -1 && r.article != article) continue;
        if (!feature_pattern_matches(r.pattern, suffix)) continue;
        // Code 0 is open on both sides: a row for code 21 accepts a device with code 21 or with no
        // known code, but not one with code 22.
        if (r.product_code != 0 && r.product_code != product_code && product_code != 0) continue;
        // Only the first matching row counts.
        return (r.lowest == 0 || version >= r.lowest) && (r.highest == 0 || version <= r.highest);
    }
    return false;
}

bool is_feature_supported_by_version(int32_t type, uint32_t version, int32_t feature, int32_t article,
                                     std::string_view suffix, uint8_t product_code)
{
    return find_feature_version_range(type, version, feature, article, suffix, product_code);
}

// Without a valid firmware no feature is supported. The version must be settled before the table
// lookup, because the table and the per-feature rules below both judge the replaced value.
bool device_supports_feature(const CDALIDevice& d, int feature)
{
    std::optional<uint32_t> v = composite_version(d);
    if (!v) return false;
    uint32_t version = *v;
    const bool code_valid = d.is_valid(device_valid::product_code);
    const uint8_t code = valid_product_code(d);
    // A major number of 0 is not used as it stands if something better is known: the listed codes
    // count as 6.0.0, others take the override row's version. Without such a row the read version
    // stays.
    if ((version >> 16) == 0) {
        if (code_valid && code_in(code, {{101, 106}, {108, 111}}))
            version = cv(6, 0, 0);
        else if (uint32_t o = get_version_override(d))
            version = o;
    }
    const int32_t article = valid_article(d);
    const std::string_view suffix = valid_suffix(d);
    const bool table = find_feature_version_range(d.type, version, feature, article, suffix, code);
    // Limits the table's answer to versions up to and including 4.3.0 and refuses codes 101 to
    // 111. Code 107 is refused here too, though it is left out of the 6.0.0 replacement above.
    const auto dimmer_rule = [&] {
        if (version > cv(4, 3, 0)) return false;
        if (code_valid && code_in(code, {{101, 111}})) return false;
        return table;
    };
    const auto rule_26 = [&] {
        const int32_t sub = korrel_sub_id(d);
        if (d.type == 5 && (sub == 1012 || sub == 1026)) return false;
        return table;
    };
    // Refuses exactly one version, 4.13.7, and only with option byte 11; the neighbouring 4.13.6
    // and 4.13.8 are unaffected.
    const auto rule_23 = [&] { return !(korrel_option_byte(d) == 11 && version == cv(4, 13, 7)); };
    switch (feature) {
    case 2: return dimmer_rule();
    case 3: return version < cv(5, 1, 0) && dimmer_rule();
    case 4: return version < cv(5, 2, 0) && dimmer_rule();
    case 6:
    case 7:
        // The code can grant the feature without the table: codes 11 to 16 for versions 4.6.0 to
        // 4.255.255, the second list for any version. Outside these the table decides, so code 12
        // at 4.5.0 still depends on its row.
        if (code_valid) {
            if (code_in(code, {{11, 16}})) {
                if (in(version, cv(4, 6, 0), cv(4, 255, 255))) return true;
            } else if (code_in(code, {{101, 106}, {108, 111}, {129, 129}, {142, 143}})) {
                return true;
            }
        }
        return table;
    case 9:
        if (table && (d.type == 471 || (d.type == 375 && (article == catalogue_article::dt7_375_a ||
                                                           article == catalogue_article::dt7_375_b))))
            return false;
        return table;
    case 14:
        // Type 5 loses the feature from 4.5.0 to 4.12.3 inclusive unless its option byte is 2,
        // which leaves the table to decide.
        if (korrel_option_byte(d) != 2 && d.type == 5 && in(version, cv(4, 5, 0), cv(4, 12, 3))) return false;
        return table;
    case 23: return rule_23() && table;
    case 24: return rule_23() && rule_26();
    case 26: return rule_26();
    case 27:
        // This test must stay first, as it exempts "-HS" models from the type 5 version limit
        // below.
        if (contains(suffix, "-HS")) return table;
        if (d.type == 5 && article != catalogue_article::korrel_27_a && article != catalogue_article::korrel_27_b &&
            version > cv(4, 13, 13))
            return false;
        return table;
    case 135: return !(code_valid && code == 161) && table;
    default: return table;
    }
}

// Null gives false. The pointer is taken by value, so the device stays alive during the call.
bool device_ptr_supports_feature(std::shared_ptr<CDALIDevice> device, int feature)
{
    return device && device_supports_feature(*device, feature);
}

// Works on loose values for callers without a device. A null suffix matches only rows that name
// none, the suffix must be equal, not fit a pattern, and 0 means no override.
uint32_t find_version_override(int32_t type, int32_t article, const char* suffix)
{
    for (const version_override_row& r : version_override_rows()) {
        if (r.type != type) continue;
        if (r.article != -1 && r.article != article) continue;
        if (r.suffix && (!suffix || std::string_view(r.suffix) != suffix)) continue;
        return r.version;
    }
    return 0;
}

// Follows the same row rules as find_version_override, but checks the valid bits itself, so a
// value left in an unread field cannot select a row.
uint32_t get_version_override(const CDALIDevice& d)
{
    const bool has_article = d.is_valid(device_valid::article_number);
    const bool has_suffix = d.is_valid(device_valid::article_suffix);
    for (const version_override_row& r : version_override_rows()) {
        if (r.type != d.type) continue;
        if (r.article != -1 && (!has_article || r.article != d.article_number)) continue;
        if (r.suffix && (!has_suffix || d.article_suffix != r.suffix)) continue;
        return r.version;
    }
    return 0;
}

// The first fitting row wins, and 0 means that the table has no default for this device.
uint16_t get_default_hardware_version(const CDALIDevice& d)
{
    const bool has_article = d.is_valid(device_valid::article_number);
    const bool has_suffix = d.is_valid(device_valid::article_suffix);
    for (const hardware_default_row& r : hardware_default_rows()) {
        if (r.type != d.type) continue;
        if (r.article != -1 && (!has_article || r.article != d.article_number)) continue;
        if (r.suffix && (!has_suffix || d.article_suffix != r.suffix)) continue;
        return r.value;
    }
    return 0;
}

int32_t korrel_sub_id(const CDALIDevice& d) { return d.extype(); }
uint8_t korrel_option_byte(const CDALIDevice& d) { return static_cast<uint8_t>(d.misc_int & 0xFF); }
// This word and the option byte above come from different fields, so their bits are not
// interchangeable: the switch and class 5 predicates test the word, the sensor predicates the
// byte.
uint32_t korrel_option_word(const CDALIDevice& d) { return d.variant_word; }

bool is_dali2_device(const CDALIDevice& d)
{
    // The length must equal the number of entries. A surplus slot would be filled with 0 at the
    // end and fail the sort check below.
    static constexpr std::array<int32_t, 85> types = {
        244, 245, 247, 355, 356, 357, 358, 359, 360, 361, 362, 363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373,
        374, 375, 376, 378, 379, 380, 382, 383, 385, 386, 387, 388, 390, 405, 406, 408, 411, 412, 413, 414, 417, 420,
        426, 428, 429, 430, 431, 432, 433, 434, 435, 438, 439, 440, 443, 445, 446, 447, 448, 449, 454, 456, 457, 459,
        460, 462, 463, 464, 466, 467, 468, 469, 470, 471, 473, 476, 477, 478, 481, 482, 485, 487, 488};
    // The binary search depends on ascending order; a type added out of place would otherwise be
    // missed silently.
    static_assert(std::is_sorted(types.begin(), types.end()));
    if (std::binary_search(types.begin(), types.end(), d.type)) return true;
    // For types not listed, the version number decides. DALI keeps the major version in the upper
    // six bits, so 8 is version 2.0: 9 passes as 2.1, while 7 masks to 4 and fails.
    return d.is_valid(device_valid::version_number) && (d.version_number & 0xFC) >= 8;
}

bool is_multichannel_dimmer_type(const CDALIDevice& d)
{
    switch (d.type) {
    case 279: case 281: case 282: case 283: case 284: case 293: case 294: case 336: case 337: case 341: case 342:
    case 359: case 360: case 361: case 362: case 379: case 390: case 406: return true;
    default: return false;
    }
}

bool is_push_button_controller_type(const CDALIDevice& d)
{
    switch (d.type) {
    case 383: case 384: case 408: case 411: case 413: case 430: case 433: case 435: case 456: case 457: case 468:
    case 473: case 478: case 487: return true;
    default: return false;
    }
}

bool is_push_button_controller_type(const std::shared_ptr<CDALIDevice>& d) { return d && is_push_button_controller_type(*d); }

// Three types qualify outright. Others need a DALI-2 device and a valid product code from the
// list, so the same code on an older device does not count.
bool is_extended_led_dimmer_model(const CDALIDevice& d)
{
    if (d.type == 406 || d.type == 469 || d.type == 470) return true;
    if (!is_dali2_device(d) || !d.is_valid(device_valid::product_code)) return false;
    switch (d.product_code) {
    case 21: case 22: case 23: case 24: case 110: case 111: return true;
    default: return false;
    }
}

bool is_led_dimmer_type_469_or_470(const CDALIDevice& d) { return d.type == 469 || d.type == 470; }

bool is_zr_extended_model(const CDALIDevice& d)
{
    // Type 456 qualifies only with one particular article, the other three types with any.
    return d.type == 383 || d.type == 478 || d.type == 487 ||
           (d.type == 456 && d.is_article(static_cast<uint32_t>(catalogue_article::zr_456_extended), nullptr));
}

// Type numbers repeat between Korrel classes, type 5 occurring in both class 4 and class 5, so
// class and type must always be tested together.
bool is_korrel_switch_device(const CDALIDevice& d)
{
    return d.device_class == 6 && korrel_option_bits(d) && (d.type == 1 || d.type == 2);
}
bool is_korrel_class5_device5(const CDALIDevice& d) { return korrel_option_bits(d) && d.device_class == 5 && d.type == 5; }
bool is_korrel_class5_device6_base(const CDALIDevice& d)
{
    return korrel_option_bits(d) && d.device_class == 5 && d.type == 6 && korrel_sub_id(d) == 0;
}
bool is_korrel_sensor_device(const CDALIDevice& d) { return d.device_class == 4 && d.type >= 5 && d.type <= 7; }
bool is_korrel_gl_sensor(const CDALIDevice& d)
{
    return d.device_class == 4 && d.type == 5 && korrel_sub_id(d) == 1013 && contains(valid_suffix(d), "-GL");
}
bool korrel_sensor_option_8(const CDALIDevice& d)
{
    return d.device_class == 4 && d.type == 5 && (korrel_option_byte(d) & 0x8);
}
bool korrel_sensor_option_1(const CDALIDevice& d)
{
    return d.device_class == 4 && d.type == 5 && (korrel_option_byte(d) & 0x1);
}
// Types 5 and 7 both need option bit 0x2 here, and the GL sensor is excluded even with the bit
// set.
bool korrel_sensor_supports_live_values(const CDALIDevice& d)
{
    if (d.device_class != 4 || (d.type != 5 && d.type != 7) || !(korrel_option_byte(d) & 0x2)) return false;
    return !is_korrel_gl_sensor(d);
}
// Type 7 passes without looking at the bit, unlike in korrel_sensor_supports_live_values: with
// option byte 0 it is true here and false there.
bool korrel_sensor_has_option_2(const CDALIDevice& d)
{
    return d.device_class == 4 && (d.type == 7 || (d.type == 5 && (korrel_option_byte(d) & 0x2)));
}

// Class 4 and type 5 of class 5 depend on a feature lookup, so they give false until the firmware
// has been read. Types 6, 7, 8 and 10 of class 5 need no such lookup.
bool has_dali16_short_address(const CDALIDevice& d)
{
    switch (d.device_class) {
    case 0: return true;
    case 4: return device_supports_feature(d, 12);
    case 5:
        if (d.type == 6 || d.type == 7 || d.type == 8 || d.type == 10) return true;
        return d.type == 5 && device_supports_feature(d, 70);
    case 6: return is_korrel_switch_device(d);
    default: return false;
    }
}

bool device_uses_dali16_short_address(const CDALIDevice& d, uint8_t a)
{
    // DALI short addresses run from 0 to 63. Refusing the rest keeps a placeholder such as 255
    // from matching a device that holds the same value.
    if (a >= 64) return false;
    // A Korrel device's own address lies in its class's address space, not
    // in the gear's.
    if (d.device_class == device_class::control_gear && d.short_address == a) return true;
    const auto& gear_address = tree_services().settings_gear_address;
    // The service may not be installed, so it is tested before the call; without it only the
    // gear's own address counts.
    return gear_address && gear_address(d) == a;
}

bool is_type_262(const CDALIDevice& d) { return d.type == 262; }

// Accepts PCB revisions up to 4, with revision 4 only up to assembly 'a', and firmware from 4.0 to
// 4.5 build 3. An unread PCB, assembly or firmware gives false.
bool matches_hardware_firmware_window(const CDALIDevice& d)
{
    if (!d.is_valid(device_valid::pcb) || d.pcb > 4) return false;
    if (!d.is_valid(device_valid::assembly) || (d.pcb == 4 && d.assembly > 'a')) return false;
    if (!d.is_valid(device_valid::firmware)) return false;
    const int major = (d.firmware >> 8) & 0xFF, minor = d.firmware & 0xFF;
    if (major != 4 || minor > 5) return false;
    // The build matters only at the upper edge: 4.5.3 passes, 4.5.4 or 4.5 with an unread build
    // fails, and 4.4 passes without one.
    if (minor == 5) return d.is_valid(device_valid::build) && d.build <= 3;
    return true;
}

bool settings_match_device(const std::shared_ptr<CDALIDevice>& d)
{
    return d && d->settings && d->settings->matches_device(*d);
}

// A multi-line gateway counts whatever its children, while the two network kinds need at least two
// children at the time of the call.
bool has_multiple_lines(const std::shared_ptr<CDALIDevice>& node)
{
    if (!node) return false;
    switch (node->get_node_kind()) {
    case node_kind::multi_line_gateway: return true;
    case node_kind::plc_network:
    case node_kind::kirt_websocket_network: return node->get_children().size() >= 2;
    default: return false;
    }
}

bool always_true(const CDALIDevice&) { return true; }

bool has_full_firmware_version(const CDALIDevice& d) { return d.is_valid(device_valid::firmware | device_valid::build); }

// The pointer is borrowed from the network's bus interface and must not be deleted or kept beyond
// it. Null means that the node is not a network or that its bus is not simulated.
DALISimBus* is_virtual_bus_network(const CDALIDevice& node)
{
    const auto* network = dynamic_cast<const CDALINetwork*>(&node);
    return network ? dynamic_cast<DALISimBus*>(network->bus_interface.get()) : nullptr;
}

// Takes the first number that directly follows a dash, after removing marks that carry digits of
// their own. "-2Ch-24V-350GM" shrinks to "---350GM" and gives 350 with gm true. On failure value
// stays untouched, but gm has been set already.
bool parse_rated_current_from_article(std::string_view suffix, int& value, bool& gm)
{
    gm = contains(suffix, "GM");
    std::string s(suffix);
    // Without this removal "-24V-700" would give 24. The search restarts from the front after each
    // erase, so repeated marks go as well.
    for (std::string_view token : {"2HS", "2Ch", "1Ch", "AD", "24V", "36V", "BT"})
        for (size_t at = s.find(token); at != std::string::npos; at = s.find(token)) s.erase(at, token.size());
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != '-' || !std::isdigit(static_cast<unsigned char>(s[i + 1]))) continue;
        int v = 0;
        // The limit stops the loop before the number can overflow an int: the largest possible
        // result is 999999, and further digits are ignored.
        for (size_t j = i + 1; j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])) && v < 100000; ++j)
            v = v * 10 + (s[j] - '0');
        value = v;
        return true;
    }
    return false;
}

// An unread product code and a code missing from the table both give the fallback, so callers that
// must notice a miss pass a value no row uses, such as -1.
int32_t lookup_by_product_code(const CDALIDevice& d, std::initializer_list<product_code_value> table, int32_t fallback)
{
    if (!d.is_valid(device_valid::product_code)) return fallback;
    for (const product_code_value& p : table)
        if (p.product_code == d.product_code) return p.value;
    return fallback;
}
