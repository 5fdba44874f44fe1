/*
 * Answers questions about one device from two sources: cells already read into its settings
 * object, and constant tables keyed by type, class, sub id, product code, GTIN or article.
 * Settings are reached through dynamic_cast, so a missing object and an object of another class
 * both give the plain 0 or false. The firmware family is found in stages: the device class picks
 * the Korrel rules or the type table, and types absent from that table go on to a switch that may
 * also weigh product code, article or firmware. An entry of 0 means that no family was found.
 */
#include "configurator/products/device_queries.h"

#include <string_view>

#include "configurator/model/dali_device.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/features.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_device_settings.h"

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The view points into the device's own text, so it must not outlive the device or a change to
// that text. An unread suffix comes back empty, which callers cannot tell from a suffix that was
// read as empty.
std::string_view suffix_of(const CDALIDevice& d)
{
    return d.is_valid(device_valid::article_suffix) ? std::string_view(d.article_suffix) : std::string_view{};
}

// A null pointer passes through dynamic_cast as null, so callers hand over settings.get()
// unchecked and test only the result.
const BaseDALI2ControlDeviceSettings* control_settings(const BaseDeviceSettings* s)
{
    return dynamic_cast<const BaseDALI2ControlDeviceSettings*>(s);
}

// The instance count cell when present and nonzero.
int present_instance_count(const BaseDALI2ControlDeviceSettings& s)
{
    const auto& cell = s.parameters.cells[BaseDALI2ControlDeviceSettings::instance_count_cell];
    return cell.value_or(0);
}

struct korrel_row {
    uint32_t entry;
    int32_t type, device_class;
};
// Only pairs whose type and class alone settle the entry belong here. The table is searched first,
// so adding class 4 with type 5 would hide the sub-id choice made for it in korrel_entry.
constexpr korrel_row korrel_rows[] = {{10, 7, 4},  {1, 4, 5},   {11, 5, 5}, {16, 8, 5},  {17, 7, 5}, {21, 10, 5},
                                      {32, 11, 5}, {90, 13, 5}, {117, 14, 5}, {15, 1, 6}, {99, 2, 6}};

struct type_row {
    uint32_t entry;
    int32_t type;
};
// Several types may share an entry: 458 and 480 both give 87. A type listed here never reaches the
// switch in get_firmware_catalogue_entry, so types that depend on the product code must stay out.
constexpr type_row type_rows[] = {
    {87, 458},  {87, 480},  {223, 393}, {223, 395}, {223, 396}, {223, 397}, {223, 398}, {223, 425}, {4, 257},
    {5, 267},   {6, 258},   {3, 266},   {3, 403},   {120, 275}, {2, 256},   {23, 335},  {24, 336},  {26, 337},
    {25, 331},  {27, 328},  {28, 338},  {29, 339},  {30, 278},  {46, 347},  {31, 345},  {33, 344},  {34, 343},
    {35, 346},  {55, 348},  {36, 291},  {36, 333},  {36, 320},  {36, 321},  {36, 334},  {36, 292},  {42, 260},
    {42, 296},  {42, 297},  {42, 298},  {42, 299},  {42, 300},  {42, 404},  {82, 290},  {61, 316},  {62, 317},
    {63, 318},  {64, 285},  {64, 319},  {65, 341},  {83, 289},  {66, 303},  {67, 309},  {68, 310},  {69, 342},
    {70, 305},  {71, 304},  {72, 311},  {73, 312},  {74, 283},  {75, 306},  {76, 307},  {77, 308},  {78, 284},
    {79, 352},  {79, 353},  {52, 327},  {54, 273},  {53, 324},  {80, 350},  {81, 301},  {84, 295},  {88, 302},
    {122, 409}, {89, 340},  {91, 354},  {178, 449}, {118, 405}, {119, 406}, {161, 438}, {192, 454}, {193, 455},
    {198, 459}, {58, 356},  {59, 357},  {100, 376}, {121, 408}, {123, 411}, {157, 433}, {158, 435}, {137, 383},
    {124, 412}, {125, 413}, {130, 414}, {138, 420}, {139, 428}, {140, 429}, {154, 431}, {155, 432}, {159, 430},
    {189, 453}, {196, 457}, {199, 461}, {224, 474}, {191, 452}, {204, 462}, {205, 463}, {206, 464}, {209, 460},
    {212, 468}, {214, 469}, {215, 470}, {213, 471}, {221, 473}, {225, 475}, {225, 486}, {227, 476}, {236, 483},
    {241, 485},
};
// Adding or removing a row means changing this count too, or the build stops.
static_assert(std::size(type_rows) == 118);

// The result is cast to unsigned, so a fallback of -1 would turn into 4294967295. Pass a real
// entry or 0.
uint32_t by_code(const CDALIDevice& d, std::initializer_list<product_code_value> pairs, int32_t fallback)
{
    return static_cast<uint32_t>(lookup_by_product_code(d, pairs, fallback));
}

// Exact type and class pairs are tried first, then the sub id splits the remaining types. Class 5,
// type 6 with sub id 1006 gives 44, while a sub id not named for that type falls to its general
// entry 14.
uint32_t korrel_entry(const CDALIDevice& d)
{
    for (const korrel_row& r : korrel_rows)
        if (r.type == d.type && r.device_class == d.device_class) return r.entry;
    const int32_t sub = korrel_sub_id(d);
    if (d.device_class == 4 && d.type == 5) return sub == 1011 || sub == 1013 ? 50 : sub == 1026 ? 156 : 8;
    if (d.device_class == 4 && d.type == 6) return sub == 1000 ? 19 : 9;
    if (d.device_class == 5 && d.type == 2) return sub == 1008 ? 47 : 12;
    if (d.device_class == 5 && d.type == 6) return sub == 1001 ? 18 : sub == 1006 ? 44 : 14;
    if (d.device_class == 5 && d.type == 9) return sub == 1009 ? 48 : sub == 1010 ? 49 : 20;
    if (d.device_class == 5 && d.type == 12) return sub == 1007 ? 45 : 43;
    return 0;
}

}  // namespace

// Walks the instance numbers from 0 up to the count cell and looks each one up in the map. Numbers
// without a map entry are skipped, and an absent type cell reads as 0, so partly read settings
// give a lower count, not a failure.
int count_push_button_instances(const BaseDeviceSettings* settings)
{
    const BaseDALI2ControlDeviceSettings* s = control_settings(settings);
    if (!s) return 0;
    const int count = present_instance_count(*s);
    int buttons = 0;
    for (int i = 0; i < count; ++i) {
        auto it = s->instances.find(static_cast<uint8_t>(i));
        if (it == s->instances.end()) continue;
        const auto& type = it->second[instance_cell::type];
        if (type.value_or(0) == 1) ++buttons;
    }
    return buttons;
}

// A count of 0 covers other device classes, missing settings and an unread count cell alike.
int get_device_instance_count(const CDALIDevice& d)
{
    if (d.device_class != device_class::dali2_control_device) return 0;
    const BaseDALI2ControlDeviceSettings* s = control_settings(d.settings.get());
    return s ? present_instance_count(*s) : 0;
}

int get_device_input_count(const CDALIDevice& d)
{
    if (d.device_class == device_class::dali2_control_device) {
        // Instances read from the device win over the figures by type below, which serve only
        // while no push button is known from the settings.
        if (int n = count_push_button_instances(d.settings.get())) return n;
        const std::string_view suffix = suffix_of(d);
        switch (d.type) {
        // An unread suffix is empty and counts as the four-input model here, whereas a suffix with
        // neither mark gives 0. Type 457 below differs: its empty suffix gives 0.
        case 376: return contains(suffix, "-1L") ? 1 : contains(suffix, "-4L") || suffix.empty() ? 4 : 0;
        case 383: case 411: case 433: case 435: case 456: case 478: case 487: return 4;
        case 408: return 3;
        case 413: case 468: return 16;
        case 457: return contains(suffix, "-1L") ? 1 : contains(suffix, "-2L") ? 2 : 0;
        default: return 0;
        }
    }
    // Control devices have already returned above, so this concerns class 5 only; at least one of
    // the two low option bits must be set.
    if (d.device_class == 5 && (korrel_option_word(d) & 0x3) && (d.type == 5 || d.type == 6)) return 4;
    return 0;
}

// True needs proof for each instance: missing settings, a zero count or a gap in the map gives
// false, so partly read settings never pass as enabled.
bool all_instances_enabled(const CDALIDevice& d)
{
    const BaseDALI2ControlDeviceSettings* s = control_settings(d.settings.get());
    if (!s) return false;
    const int count = present_instance_count(*s);
    // Without this test the loop would not run and a device with no instances would count as fully
    // enabled.
    if (count == 0) return false;
    for (int i = 0; i < count; ++i) {
        auto it = s->instances.find(static_cast<uint8_t>(i));
        if (it == s->instances.end()) return false;
        const auto& enabled = it->second[instance_cell::enabled];
        // Only 255, the DALI value for yes, is accepted; an absent cell or a value such as 1
        // fails.
        if (!enabled || enabled.value() != 255) return false;
    }
    return true;
}

// False also covers a flag that has not been read yet, so it does not prove that flash is absent.
bool network_has_flash(const CDALIDevice& network)
{
    const auto* s = dynamic_cast<const DALIBusSettings*>(network.settings.get());
    return s && s->is_valid(bus_settings_valid::flash) && s->has_flash != 0;
}

// Control gear and DALI-2 control devices share one type numbering here, and other classes go to
// korrel_entry. The order matters: the type table answers first, then the switch handles types
// whose entry depends on more than the type.
uint32_t get_firmware_catalogue_entry(const CDALIDevice& d)
{
    if (d.device_class != device_class::control_gear && d.device_class != device_class::dali2_control_device)
        return korrel_entry(d);
    for (const type_row& r : type_rows)
        if (r.type == d.type) return r.entry;
    const bool code_valid = d.is_valid(device_valid::product_code);
    // With an unread product code this is false for each comparison, so the cases below take their
    // last alternative.
    const auto code_is = [&](uint8_t c) { return code_valid && d.product_code == c; };
    switch (d.type) {
    // The firmware test has to come first, because composite_version is empty without a valid
    // firmware and must not be dereferenced then. Firmware 3.0.0 already gives 22; an older or
    // incompletely read version gives 7.
    case 261: return has_full_firmware_version(d) && *composite_version(d) >= cv(3, 0, 0) ? 22 : 7;
    case 274: return has_full_firmware_version(d) && *composite_version(d) >= cv(3, 0, 0) ? 22 : 0;
    case 286: case 325: case 326: return code_is(87) ? 85 : 0;
    case 377: return code_is(209) ? 184 : 101;
    case 415: return code_is(160) ? 220 : 131;
    case 417: return code_is(87) ? 136 : 135;
    case 434: return code_is(125) ? 197 : code_is(135) ? 201 : 160;
    case 444: return code_is(59) ? 231 : code_is(85) ? 230 : 0;
    case 355:
        // The article is tested before the product code, so a matching article gives 51 whatever
        // the code says.
        if (d.is_article(static_cast<uint32_t>(catalogue_article::fw_355), nullptr)) return 51;
        return by_code(d, {{57, 88}, {195, 122}}, 56);
    case 358: return by_code(d, {{60, 6}, {200, 123}}, 60);
    case 359: case 363: case 364: case 365: case 385: case 386: case 390: case 466: {
        // This calls the lookup directly with -1, not by_code, because a miss has to be told apart
        // from an entry before code 80 and the general entry 92 are considered.
        const int32_t found = lookup_by_product_code(
            d, {{126, 34}, {127, 79}, {181, 253}, {172, 101}, {173, 105}, {182, 254}, {179, 108}, {187, 110}, {210, 142}},
            -1);
        if (found >= 0) return static_cast<uint32_t>(found);
        if (code_is(80)) {
            // The dimmer settings keep bank 0 as every DALI-2 settings object does.
            const auto* s = dynamic_cast<const BaseDALI2DeviceSettings*>(d.settings.get());
            // Missing settings, a missing bank 0 or another value at 0x8E all give 128; only the
            // value 10 gives 129.
            return s && s->bank0 && (*s->bank0)[0x8E] == uint8_t{10} ? 129 : 128;
        }
        return 92;
    }
    case 360: case 366: case 367: case 368: case 378: case 379: case 467:
        return by_code(d, {{94, 35}, {171, 102}, {185, 250}, {180, 109}, {188, 111}, {211, 143}}, 93);
    case 361: case 369: case 370: case 371: case 372: return by_code(d, {{96, 36}, {170, 103}, {186, 251}}, 95);
    case 362: case 373: case 374: case 375: return by_code(d, {{98, 37}, {169, 104}, {203, 129}, {213, 133}}, 97);
    case 384:
        return by_code(d, {{106, 10}, {104, 9}, {102, 19}, {108, 29}, {110, 30}, {103, 52}, {105, 53}, {107, 54},
                           {109, 55}, {111, 56}},
                       104);
    case 387: return by_code(d, {{114, 61}, {115, 78}, {173, 105}}, 112);
    case 388: return by_code(d, {{116, 62}, {174, 106}}, 113);
    case 426: {
        const uint32_t e = by_code(d, {{141, 71}, {142, 72}, {143, 45}, {144, 70}, {145, 68}, {146, 69}, {147, 73},
                                       {148, 74}, {149, 75}, {150, 76}, {151, 83}, {152, 84}, {153, 91}, {216, 152},
                                       {217, 153}, {222, 167}},
                                   0);
        // The article refines just one result: entry 153 becomes 218, and the other entries pass
        // unchanged.
        return e == 153 && d.is_article(static_cast<uint32_t>(catalogue_article::fw_426), nullptr) ? 218 : e;
    }
    case 439: return by_code(d, {{162, 95}, {226, 170}}, 162);
    case 440: return by_code(d, {{165, 112}, {166, 119}, {163, 117}}, 164);
    case 443: case 482:
        // Must precede the lookup, whose fallback would otherwise give code 161 the entry 176.
        if (code_is(161)) return 0;
        return by_code(d, {{175, 98}, {177, 130}, {176, 113}, {235, 181}, {240, 192}, {237, 189}, {238, 182}, {239, 193}},
                       176);
    case 456: return by_code(d, {{194, 96}, {202, 134}, {207, 141}, {244, 194}}, 0);
    case 472: return by_code(d, {{219, 156}, {228, 173}}, 228);
    case 477: return by_code(d, {{229, 180}, {232, 190}}, 0);
    case 481: return by_code(d, {{233, 166}, {234, 165}}, 0);
    case 488: return by_code(d, {{242, 174}, {243, 184}}, 0);
    default: return 0;
    }
}

// A null device gives 0, the same answer as a device without a family.
uint32_t get_firmware_catalogue_entry_of(const std::shared_ptr<CDALIDevice>& d)
{
    return d ? get_firmware_catalogue_entry(*d) : 0;
}

// Rows are tried in table order and the first that fits wins, so a narrow firmware range must
// stand before a wider one for the same GTIN.
dali1_identification_entry find_identification_entry(const CDALIDevice& d)
{
    dali1_identification_entry entry;
    // Zero and negative values are refused before the cast, since a negative number would become a
    // huge unsigned GTIN.
    if (!d.is_valid(device_valid::gtin) || d.gtin <= 0) return entry;
    const auto gtin = static_cast<uint64_t>(d.gtin);
    const bool firmware_known = d.is_valid(device_valid::firmware);
    const auto firmware = static_cast<uint32_t>(d.firmware) & 0xFFFF;
    for (const dali1_identification_row& row : dali1_identification_rows()) {
        if (row.gtin != gtin) continue;
        // A row bounded by the firmware needs a firmware that was read.
        if ((row.lowest_firmware || row.highest_firmware) && !firmware_known) continue;
        // Both bounds are inclusive and a bound of 0 is open. With a lowest of 0x0300 and a
        // highest of 0, firmware 0x0405 fits and 0x0205 does not.
        if (row.lowest_firmware && firmware < row.lowest_firmware) continue;
        if (row.highest_firmware && firmware > row.highest_firmware) continue;
        entry.type = row.type;
        entry.values[0] = row.values[0];
        entry.values[1] = row.values[1];
        return entry;
    }
    return entry;
}

// Needs device type 7, a valid article number and a non-empty suffix. The first rule whose article
// is equal and whose pattern fits the suffix decides, so rule order matters.
int32_t refined_dt7_type(const CDALIDevice& d)
{
    if (!d.supports_device_type(7) || !d.is_valid(device_valid::article_number)) return -1;
    const std::string_view suffix = suffix_of(d);
    if (suffix.empty()) return -1;
    for (const dt7_article_rule& r : dt7_article_rules())
        if (r.article == d.article_number && catalogue_pattern_matches(r.pattern, suffix)) return r.type;
    return -1;
}
