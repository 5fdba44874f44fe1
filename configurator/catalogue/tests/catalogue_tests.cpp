// The catalogue's tables and rules: the I/O factory, the feature search and
// its patterns, the predicates, names, input counts and firmware families.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/text/text.h"
#include "configurator/addressing/address_combos.h"
#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/catalogue/firmware_check.h"
#include "configurator/catalogue/macro_texts.h"
#include "configurator/catalogue/names.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/io/control_device_io.h"
#include "configurator/io/gear_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/catalogue_data.h"
#include "configurator/products/device_queries.h"
#include "configurator/products/features.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_dimmer_settings.h"

namespace {

using namespace catalogue_article;

// An I/O object of a family library, carrying the class name it was asked for.
struct named_io : BaseDALI_GearIO {
    explicit named_io(std::string n) : name(std::move(n)) {}
    std::string name;
};
// Adds nothing to its base. The network factory only has to return some object, because the tests
// check whether one came back and not what it does.
struct named_network_io : base_dali_network_io {
    using base_dali_network_io::base_dali_network_io;
};

// Takes the class before the type, the reverse of the CDALIDevice constructor, so that calls read
// in the same order as the table rows. The constructor's middle argument is the device's address.
device_ptr device(int device_class, int type)
{
    auto d = std::make_shared<CDALIDevice>(type, 1, device_class);
    return d;
}

// Turns the object the factory built into a name the tables can compare; "none" means that the
// factory returned null.
std::string served_by(const device_ptr& d)
{
    std::shared_ptr<BaseDeviceIO> io = create_device_io(d);
    if (!io) return "none";
    // This cast has to come before the one to BaseDALI_GearIO: named_io derives from that class,
    // so a family object would otherwise be reported as the plain gear fallback.
    if (auto* n = dynamic_cast<named_io*>(io.get())) return n->name;
    if (dynamic_cast<GenericDALI2_ControlDeviceIO*>(io.get())) return "GenericDALI2_ControlDeviceIO";
    if (dynamic_cast<BaseDALI_GearIO*>(io.get())) return "BaseDALI_GearIO";
    return "other";
}

class Factory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This maker answers to whatever class name it is asked for, so the name the factory
        // looked up can be read back from the object.
        register_gear_io_families([](std::string_view name) { return std::make_shared<named_io>(std::string(name)); });
        // The first function makes control device objects by class name and may return null; the
        // second makes the network object. Only four names are served here, which lets a row such
        // as 257/413 show the fallback.
        register_control_device_io_families(
            [](std::string_view name) -> std::shared_ptr<BaseDeviceIO> {
                if (name == "DALI2ZR4LIO" || name == "DALISwitchDeviceIO" || name == "DALI_LCDDeviceIO")
                    return std::make_shared<named_io>(std::string(name));
                if (name == "DALIDaylightDeviceIO") return std::make_shared<named_io>(std::string(name));
                return nullptr;  // a family not built yet
            },
            [](std::shared_ptr<CDALINetwork> n) { return std::make_shared<named_network_io>(std::move(n)); });
    }
    void TearDown() override { clear_io_families(); }
};

// Class and type decide together. Types 377 and 300 get the generic object with class 257 and
// nothing with class 0, while 376 and 382 reach their family with 257 and 0. The switch, daylight
// and LCD families are reached with class 5, and types 5 and 13 get nothing with class 4.
TEST_F(Factory, DevicesGetTheClassOfTheirTypeOrTheFallback)
{
    struct row {
        int device_class, type;
        const char* expected;
    } rows[] = {
        {257, 377, "GenericDALI2_ControlDeviceIO"}, {0, 377, "none"},
        {257, 381, "GenericDALI2_ControlDeviceIO"}, {0, 381, "none"},
        {257, -1, "GenericDALI2_ControlDeviceIO"},  {0, -1, "none"},
        {257, 489, "GenericDALI2_ControlDeviceIO"}, {0, 489, "none"},
        {257, 300, "GenericDALI2_ControlDeviceIO"}, {0, 300, "none"},
        {0, 247, "BaseDALI_GearIO"},                {257, 251, "BaseDALI_GearIO"},
        {300, 247, "BaseDALI_GearIO"},              {257, 376, "DALI2ZR4LIO"},
        {0, 382, "DALI2ZR4LIO"},                    {257, 378, "DALI2LedDimmersIO"},
        {0, 379, "DALI2LedDimmersIO"},              {0, 487, "none"},
        // A listed family whose library has not registered it: the fallback.
        {257, 413, "GenericDALI2_ControlDeviceIO"}, {0, 413, "none"},
        {5, 5, "DALISwitchDeviceIO"},               {5, 33, "DALI_LCDDeviceIO"},
        {5, 6, "none"},                             {4, 5, "none"},
        {5, 13, "DALIDaylightDeviceIO"},            {4, 13, "none"},
    };
    for (const row& r : rows) EXPECT_EQ(served_by(device(r.device_class, r.type)), r.expected) << r.device_class << "/" << r.type;
}

TEST_F(Factory, EveryCallBuildsANewObjectAndTheTableIsOrdered)
{
    const device_ptr d = device(257, 300);
    // Compares the two pointers. Both temporaries live until the end of the statement, so the
    // second object cannot reuse the first one's address and the test cannot fail by chance.
    EXPECT_NE(create_device_io(d), create_device_io(d));
    EXPECT_FALSE(create_device_io(nullptr));
    EXPECT_FALSE(has_device_io(nullptr));
    // Starting from 0 also demands that the first row begins at a positive type. Each later row
    // must begin above the end of the row before it, so gaps are allowed but overlaps are not, and
    // a type falls into one row at most.
    int last = 0;
    for (const io_factory_row& r : io_factory_rows()) {
        EXPECT_GT(r.first_type, last) << r.class_name;
        EXPECT_LE(r.first_type, r.last_type);
        last = r.last_type;
    }
}

// Type and article must both fit: type 436 without the article gets no network object, and neither
// does type 437 with it. Whether a type 436 device has I/O at all depends on the class as well,
// since 257 has it and 0 does not.
TEST_F(Factory, OnlyTheGatewaysArticleGetsNetworkIO)
{
    auto network = std::make_shared<CDALINetwork>();
    network->type = 436;
    EXPECT_FALSE(create_network_io(network));
    network->article_number = ulvo_gateway;
    // The article number has a valid bit of its own, which is set by hand next to the field.
    network->set_valid(device_valid::article_number);
    EXPECT_TRUE(create_network_io(network));
    EXPECT_TRUE(has_device_io(network));
    network->type = 437;
    EXPECT_FALSE(create_network_io(network));
    EXPECT_TRUE(has_device_io(device(257, 436)));
    EXPECT_FALSE(has_device_io(device(0, 436)));
}

// Without % the whole suffix must be equal. A leading % asks for an ending, a trailing one for a
// beginning and both for a part anywhere inside. The empty suffix is the special case: a lone %
// refuses it, yet "%-300%" accepts it.
TEST(Patterns, TheCatalogueRules)
{
    struct row {
        const char* pattern;
        const char* suffix;
        bool matches;
    } rows[] = {
        {"%", "-HS", true},          {"%", "", false},           {"%-300%", "-300-HS", true},
        {"%-300%", "-30", false},    {"%-300%", "", true},       {"-25U", "-25U", true},
        {"-25U", "-25U-X", false},   {"", "", true},             {"", "-HS", false},
        {"%-HS", "-350-HS", true},   {"%-HS", "-HS-350", false}, {"-HS%", "-HS-350", true},
        {"-HS%", "-350-HS", false},
    };
    for (const row& r : rows) EXPECT_EQ(feature_pattern_matches(r.pattern, r.suffix), r.matches) << r.pattern << " " << r.suffix;
    // A null pattern accepts the empty suffix, just as the empty pattern does.
    EXPECT_TRUE(feature_pattern_matches(nullptr, ""));
}

// Builds a device on which only the parts passed in are set and marked valid, so that rules can be
// tried on partly known devices. The static vector holds shared pointers, so references handed out
// earlier stay good when it grows.
CDALIDevice& identified(int cls, int type, uint32_t version, std::optional<uint8_t> code = {},
                        std::optional<int32_t> article = {}, std::optional<std::string> suffix = {})
{
    // Kept alive for the test's length.
    static std::vector<std::shared_ptr<CDALIDevice>> made;
    made.push_back(std::make_shared<CDALIDevice>(type, 1, cls));
    CDALIDevice& d = *made.back();
    // 0xFFFFFFFF stands for "no version": the device then keeps its unset firmware, which the
    // first feature row relies on.
    if (version != 0xFFFFFFFF) d.set_firmware_version(version);
    if (code) {
        d.product_code = *code;
        d.set_valid(device_valid::product_code);
    }
    if (article) {
        d.article_number = *article;
        d.set_valid(device_valid::article_number);
    }
    if (suffix) {
        d.article_suffix = *suffix;
        d.set_valid(device_valid::article_suffix);
    }
    return d;
}

// The telling row is K(5) at 4.0.0. The general row from 3.15 would accept that version, but the
// result is false, so a row that fits the article ends the search even when its version bound
// fails. The neighbouring versions 3.14.255 and 3.15.0, or 5.0.30 and 5.0.31, pin bounds down to
// the patch number.
TEST(Features, FirstMatchingRowDecides)
{
    struct row {
        const char* what;
        int cls, type, feature;
        uint32_t version;
        std::optional<uint8_t> code;
        std::optional<int32_t> article;
        std::optional<std::string> suffix;
        bool expected;
    } rows[] = {
        {"no firmware version", 4, 5, 12, 0xFFFFFFFF, {}, {}, {}, false},
        {"general row below 3.15", 4, 5, 12, cv(3, 14, 255), {}, {}, {}, false},
        {"general row from 3.15", 4, 5, 12, cv(3, 15, 0), {}, {}, {}, true},
        {"article row without bound", 4, 5, 12, cv(1, 0, 0), {}, K(6), {}, true},
        {"article row's bound fails, no later row", 4, 5, 12, cv(4, 0, 0), {}, K(5), {}, false},
        {"suffix row", 4, 5, 12, cv(1, 0, 0), {}, K(1), "-HS", true},
        {"suffix row missed, general row", 4, 5, 12, cv(1, 0, 0), {}, K(1), "-XY", false},
        {"dimmer from 4.1", 0, 359, 2, cv(4, 1, 0), {}, {}, {}, true},
        {"dimmer above 4.3", 0, 359, 2, cv(4, 3, 1), {}, {}, {}, false},
        {"dimmer code 105", 0, 359, 2, cv(4, 2, 0), 105, {}, {}, false},
        {"major 0 and code 105 is 6.0.0", 0, 359, 2, cv(0, 5, 0), 105, {}, {}, false},
        {"product code of the row", 0, 440, 138, cv(1, 0, 25), 117, {}, {}, true},
        {"another product code", 0, 440, 138, cv(1, 0, 25), 118, {}, {}, false},
        {"product code 0 matches any row", 0, 440, 138, cv(1, 0, 25), 0, {}, {}, true},
        {"upper bound", 0, 485, 150, cv(5, 0, 30), {}, {}, {}, true},
        {"above upper bound", 0, 485, 150, cv(5, 0, 31), {}, {}, {}, false},
        {"code 161 lacks 135", 0, 443, 135, cv(1, 0, 0), 161, {}, {}, false},
        {"no row", 0, 443, 77, cv(9, 0, 0), {}, {}, {}, false},
    };
    for (const row& r : rows) {
        // Every row gets a fresh device, so no valid bit is carried over from the row before.
        const CDALIDevice& d = identified(r.cls, r.type, r.version, r.code, r.article, r.suffix);
        EXPECT_EQ(device_supports_feature(d, r.feature), r.expected) << r.what;
    }
    // The pointer form answers false for null instead of needing a check by the caller.
    EXPECT_FALSE(device_ptr_supports_feature(nullptr, 12));
}

// Both lookups report "nothing found" as 0. Type 461 misses once through the suffix "-X" and once
// through the article -1, while type 434 with its article and an empty suffix finds 1.2.0.
TEST(Features, VersionOverridesAndHardwareDefaults)
{
    EXPECT_EQ(find_version_override(434, Q1, ""), cv(1, 2, 0));
    EXPECT_EQ(find_version_override(461, P1, "-X"), 0u) << "suffixes compare whole";
    EXPECT_EQ(find_version_override(461, -1, ""), 0u) << "an article row needs an article";
    CDALIDevice d(409, 1, 257);
    EXPECT_EQ(get_default_hardware_version(d), 0x0361);
    // Only the type changes on the same device, which has no article. A row that asks for an
    // article therefore cannot match, and the default is 0.
    d.type = 384;
    EXPECT_EQ(get_default_hardware_version(d), 0) << "the 384 row names an article";
}

// Numbers that are not the current have to be passed over: "-2HS-500" gives 500, and "-2Ch-24V"
// gives nothing at all. GM is recognised both right behind the number, as in "-350GMDE", and as a
// later part, as in "-350-HS-GM".
TEST(Features, RatedCurrentOfTheArticle)
{
    struct row {
        const char* suffix;
        bool found;
        int value;
        bool gm;
    } rows[] = {{"-350GMDE", true, 350, true}, {"-2Ch-24V", false, 0, false}, {"-700", true, 700, false},
                {"-350-HS-GM", true, 350, true}, {"-2HS-500", true, 500, false}, {"", false, 0, false}};
    for (const row& r : rows) {
        int value = 0;
        bool gm = false;
        EXPECT_EQ(parse_rated_current_from_article(r.suffix, value, gm), r.found) << r.suffix;
        // The value is compared only after a successful parse, so the test leaves open what a
        // failed one writes there. The gm flag is checked in both cases.
        if (r.found) EXPECT_EQ(value, r.value) << r.suffix;
        EXPECT_EQ(gm, r.gm) << r.suffix;
    }
}

// Class 257 alone does not make a device DALI-2: type 355 passes and type 377 does not. For a
// class 0 device the version number decides, with 8 accepted and 7 refused.
TEST(Predicates, DaliTwoAndTypeLists)
{
    EXPECT_TRUE(is_dali2_device(CDALIDevice(355, 1, 257)));
    EXPECT_FALSE(is_dali2_device(CDALIDevice(377, 1, 257)));
    CDALIDevice v(300, 1, 0);
    v.version_number = 8;
    v.set_valid(device_valid::version_number);
    EXPECT_TRUE(is_dali2_device(v));
    v.version_number = 7;
    EXPECT_FALSE(is_dali2_device(v));
    EXPECT_TRUE(is_push_button_controller_type(CDALIDevice(413, 1, 257)));
    EXPECT_FALSE(is_push_button_controller_type(device_ptr{}));
    CDALIDevice zr(456, 1, 257);
    EXPECT_FALSE(is_zr_extended_model(zr));
    // Type 456 alone is not the extended model; the answer changes only once this article is set
    // and valid.
    zr.article_number = zr_456_extended;
    zr.set_valid(device_valid::article_number);
    EXPECT_TRUE(is_zr_extended_model(zr));
}

// Week 1 starts on 1 January and each Sunday opens a new one. 1 January 2026 is a Thursday, so
// Sunday the 4th is already in week 2. 1 January 2028 is a Saturday, with six weekdays before it:
// 366 + 6 = 372 days reach into a 54th week.
TEST(ProductionWeek, YearEnds)
{
    struct row {
        int y;
        unsigned m, d;
        int week;
    } rows[] = {{2026, 1, 1, 1}, {2026, 12, 31, 53}, {2025, 12, 31, 53},
                // 2028 is a leap year whose 1 January is a Saturday (weekday 7).
                {2028, 12, 31, 54}, {2028, 1, 1, 1}, {2026, 1, 4, 2}};
    for (const row& r : rows) EXPECT_EQ(production_date_of(r.y, r.m, r.d).week, r.week) << r.y << "-" << r.m << "-" << r.d;
    // The year is kept as two digits, 2026 as 26.
    EXPECT_EQ(production_date_of(2026, 6, 1).year, 26);
}

// Makes settings with one instance for each type in the list. The count cell is written too, and
// every instance starts enabled with 255.
std::shared_ptr<BaseDALI2ControlDeviceSettings> with_instances(std::initializer_list<uint8_t> types)
{
    auto s = std::make_shared<BaseDALI2ControlDeviceSettings>();
    s->set_parameter(BaseDALI2ControlDeviceSettings::instance_count_cell, static_cast<uint8_t>(types.size()));
    uint8_t i = 0;
    for (uint8_t t : types) {
        s->get_instance_parameters(i)[instance_cell::type] = t;
        // The index moves on in this second write, so the type and the enabled cell go to the same
        // instance.
        s->get_instance_parameters(i++)[instance_cell::enabled] = uint8_t{255};
    }
    return s;
}

// Without settings the type and the article suffix give the count. For type 376 "-1L" means 1 and
// the empty suffix 4, but "-2L" gives 0, although the same suffix gives 2 on type 457.
TEST(Queries, InputCounts)
{
    struct row {
        int type;
        const char* suffix;
        int inputs;
    } rows[] = {{376, "-1L", 1}, {376, "-4L", 4}, {376, "", 4}, {376, "-2L", 0}, {413, "", 16},
                {408, "", 3},    {457, "-2L", 2}, {433, "", 4}, {355, "", 0}};
    for (const row& r : rows) {
        CDALIDevice& d = identified(257, r.type, cv(1, 0, 0), {}, {}, std::string(r.suffix));
        EXPECT_EQ(get_device_input_count(d), r.inputs) << r.type << r.suffix;
    }
    CDALIDevice d(300, 1, 257);
    // Type 300 gives no count by itself. Of the instances 1, 3 and 1, the two of type 1 are push
    // buttons, so there are two inputs but three instances.
    d.settings = with_instances({1, 3, 1});
    EXPECT_EQ(get_device_input_count(d), 2) << "the push-button instances count whatever the type";
    EXPECT_EQ(get_device_instance_count(d), 3);
    EXPECT_TRUE(all_instances_enabled(d));
    // One disabled instance is enough to turn the answer to false.
    static_cast<BaseDALI2ControlDeviceSettings&>(*d.settings).get_instance_parameters(1)[instance_cell::enabled] = uint8_t{0};
    EXPECT_FALSE(all_instances_enabled(d));
    // A device without settings also answers false, so "all enabled" does not hold for an unknown
    // set of instances.
    EXPECT_FALSE(all_instances_enabled(CDALIDevice(300, 1, 257)));
}

// An entry of 0 means that no family applies, as for type 443 with code 161 or a null device. For
// type 261 the version picks the family: 2.9.9 gives 7 and 3.0.0 gives 22.
TEST(Queries, FirmwareFamilies)
{
    CDALIDevice korrel(5, 1, 4);
    korrel.set_extype(1026);
    EXPECT_EQ(get_firmware_catalogue_entry(korrel), 156u);
    EXPECT_EQ(get_firmware_catalogue_entry(CDALIDevice(4, 1, 5)), 1u);
    EXPECT_EQ(get_firmware_catalogue_entry(identified(0, 261, cv(2, 9, 9))), 7u);
    EXPECT_EQ(get_firmware_catalogue_entry(identified(0, 261, cv(3, 0, 0))), 22u);
    CDALIDevice no_patch(261, 1, 0);
    // Sets the firmware field and its bit directly rather than through set_firmware_version. The
    // device is at 3.0 but gets entry 7 like 2.9.9, not the 22 of a full 3.0.0.
    no_patch.firmware = 0x0300;
    no_patch.set_valid(device_valid::firmware);
    EXPECT_EQ(get_firmware_catalogue_entry(no_patch), 7u);
    EXPECT_EQ(get_firmware_catalogue_entry(identified(0, 438, cv(5, 0, 0))), 161u);
    EXPECT_EQ(get_firmware_catalogue_entry(identified(0, 443, cv(1, 0, 0), 161)), 0u);
    EXPECT_EQ(get_firmware_catalogue_entry(identified(0, 443, cv(1, 0, 0), 130)), 177u);
    EXPECT_EQ(get_firmware_catalogue_entry(identified(0, 443, cv(1, 0, 0))), 176u) << "no product code: the default";
    EXPECT_EQ(get_firmware_catalogue_entry_of(nullptr), 0u);
}

TEST(Names, DeviceAndDimmerNames)
{
    // Expected names are fetched by id, so the test checks which text is chosen and does not
    // depend on its wording.
    const auto text = [](int id) { return catalogue_string(id); };
    EXPECT_EQ(device_display_name(CDALIDevice(333, 1, 0), 8), L"unbekanntes DALI Ger\u00E4t");
    EXPECT_EQ(device_display_name(CDALIDevice(249, 1, 0), 8), text(947));
    EXPECT_EQ(device_display_name(CDALIDevice(242, 1, 0), 8), text(554));
    EXPECT_EQ(device_display_name(CDALIDevice(335, 1, 0), 8), L"DALI Dad") << "the Dad LED drivers by their family";

    // For the dimmers, info_block[0] holds the number of parts and features the index of this
    // part, each with its own valid bit. The device further down has three parts and index 2,
    // which gives " [2]"; this one also has a valid index but gets no part text.
    CDALIDevice& tw = identified(0, 360, cv(5, 0, 0), {}, D(8), "");
    tw.info_block[0] = 2;
    tw.features = 2;
    tw.set_valid(device_valid::part_count | device_valid::part_index);
    std::wstring name;
    EXPECT_EQ(led_dimmer_type_name(name, tw, 0x1), text(889)) << "the colour dimmer never gets the part text";

    CDALIDevice& rgb = identified(0, 361, cv(5, 0, 0), {}, D(19), "");
    rgb.info_block[0] = 3;
    rgb.features = 2;
    rgb.set_valid(device_valid::part_count | device_valid::part_index);
    EXPECT_EQ(led_dimmer_type_name(name, rgb, 0x1), text(860) + L" [2]");

    // The last argument is a set of bits for the additions to the name. In these rows 0x1 asks for
    // the part index, 0x2 yields "HS", 0x6 shows the current and 0xE adds "gem-" behind it. HS
    // comes before the current whatever their order in the suffix.
    EXPECT_EQ(led_dimmer_type_name(name, identified(0, 390, cv(5, 0, 0), {}, 1, "-700"), 0x6), text(956) + L" 700mA");
    EXPECT_EQ(led_dimmer_type_name(name, identified(0, 390, cv(5, 0, 0), {}, 1, "-350-HS-GM"), 0xE),
              text(956) + L" HS 350mA gem-");
    // The base name is empty here, so the result is the addition alone, with its leading space.
    EXPECT_EQ(led_dimmer_type_name(name, identified(0, 406, cv(5, 0, 0), {}, 1, "-HS"), 0x2), L" HS");
    // Type 247 is not named as a dimmer, so even with all four bits set only the text for unknown
    // devices comes back.
    EXPECT_EQ(led_dimmer_type_name(name, CDALIDevice(247, 1, 0), 0xF), L"unbekanntes DALI Ger\u00E4t");
    EXPECT_EQ(device_display_name(identified(0, 0, cv(1, 0, 0), {}, 7205), 8), L"Presdan push-button coupler")
        << "the simulated devices' articles are named";
}

TEST(Names, ModesAndMacros)
{
    // The first argument is the channel count: mode 146 has a different text for 2, 3 and 4
    // channels. A code without an output text, such as 150, gives an empty string.
    EXPECT_EQ(get_output_mode_text(2, 146), catalogue_string(882));
    EXPECT_EQ(get_output_mode_text(3, 146), catalogue_string(1450));
    EXPECT_EQ(get_output_mode_text(4, 146), catalogue_string(886));
    EXPECT_EQ(get_output_mode_text(2, 150), L"");
    EXPECT_EQ(get_macro_type_text(2), L"");
    EXPECT_EQ(get_macro_type_text(27), catalogue_string(1116));
    EXPECT_EQ(get_macro_type_text(31), L"");
    std::vector<uint8_t> p{7, 7};
    // The two old bytes must be gone afterwards: the defaults replace the vector's content and are
    // not appended to it.
    set_default_macro_parameters(29, p);
    EXPECT_EQ(p, std::vector<uint8_t>{1});

    std::wstring summary;
    // Makes fifteen lines with fourteen line breaks and none at the end.
    for (int i = 0; i < 15; ++i) summary += L"line " + std::to_wstring(i) + (i < 14 ? L"\n" : L"");
    EXPECT_TRUE(shorten_macro_summary(summary));
    EXPECT_EQ(std::count(summary.begin(), summary.end(), L'\n'), 11);
    EXPECT_TRUE(summary.ends_with(L"line 10\n..."));
    std::wstring empty;
    EXPECT_FALSE(shorten_macro_summary(empty));
}

// Feeds worker messages into the model by hand and reads the texts back tick by tick. The order
// matters: workers register first, then report progress, loader states and done counts.
TEST(UpdateProgress, ReportsOfTheWorkers)
{
    special_progress_model m;
    // The fake text shows the id and keeps two placeholders, so an expected string reveals both
    // the chosen text and the numbers filled in.
    m.text = [](int id) { return L"#" + std::to_wstring(id) + L" %d %d"; };
    // The same key moves the bar further down, after the workers have registered; before that the
    // message must leave it at 0.
    m.handle(5, 0x0100'0000);  // a key no worker registered
    EXPECT_EQ(m.bar(), 0);
    // Both registrations carry their device count from bit 16 on, 3 and 5, which add up to the
    // total of 8.
    m.handle(0 | 3 << 16 | 1 << 24, 3);
    m.handle(1 | 5 << 16 | 2 << 24, 3);
    EXPECT_EQ(m.total_devices(), 8);
    EXPECT_TRUE(m.timer_running());
    auto first = m.tick();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->shown, L"#1773 3 1");
    EXPECT_EQ(first->next_ms, 1u) << "texts of the same state follow at once";
    // The second registration was queued behind the first. Its text shows the new sum 8, where the
    // first still shows 3.
    EXPECT_EQ(m.tick()->shown, L"#1773 8 2");
    // One group is at 90 and two are at 0, so the bar shows 90 / 3 = 30.
    m.handle(90, 0x0100 << 16 | 0);
    EXPECT_EQ(m.bar(), 30) << "the mean of the three groups";
    m.handle(1, 0x0100 << 16 | 4);
    auto done = m.tick();
    // With one device done, text 1774 takes only the total, which is why the fake's second
    // placeholder remains.
    EXPECT_EQ(done->shown, L"#1774 8 %d");
    m.handle(4, 0x0100 << 16 | 2);
    EXPECT_FALSE(m.tick()) << "while a done count shows, loader states are not queued";
    EXPECT_FALSE(m.timer_running());
    // The second worker reports 2 done on top of the first one's 1. Text 1775 therefore takes both
    // numbers, 3 of 8.
    m.handle(2, 0x0101 << 16 | 4);
    EXPECT_EQ(m.tick()->shown, L"#1775 3 8");
}

// With a range of 4 each step is worth 25 percent, and the step after 100 starts again at 0.
TEST(UpdateProgress, TrackerHelperWraps)
{
    std::vector<int> posted;
    progress_tracker_helper helper([&](int p) { posted.push_back(p); }, 4);
    for (int i = 0; i < 5; ++i) helper.advance();
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(posted, (std::vector<int>{25, 50, 75, 100, 0}));
    // A range of 0 has no percentage to compute, so advancing must leave the list of posted values
    // as it was.
    progress_tracker_helper none([&](int p) { posted.push_back(p); }, 0);
    none.advance();
    EXPECT_EQ(posted.size(), 5u) << "range 0 posts nothing";
}

}  // namespace

namespace {

TEST(NetworkTitles, LinesGatewaysAndWebsocketNetworks)
{
    struct line_case {
        int index;
        const wchar_t* name;
    };
    for (const line_case& c : {line_case{2, L"DALI Bus 2"}, line_case{0, L"DALI Bus 0"}}) {
        KIRT_Websocket_Line line(c.index);
        EXPECT_EQ(websocket_line_name(line), c.name);
    }
    EXPECT_EQ(websocket_line_name(CDALIDevice(0, 1, 0)), L"DALI Bus") << "no websocket line";

    DALIHollinLine unnamed(1);
    // The line is held as a single bit and the title shows its position: 0x2 is bit 1 and 0x8 is
    // bit 3.
    unnamed.line = 0x2;
    // With the name cleared, the title falls back to "DALI" in front of the line number.
    unnamed.name.clear();
    EXPECT_EQ(get_network_title(unnamed), L"DALI (1)");
    unnamed.name = L"Hall";
    unnamed.line = 0x8;
    EXPECT_EQ(get_network_title(unnamed), L"Hall (3)");

    KIRT_Websocket_DALI_Network display;
    display.name = L"Display";
    display.url = "ws://127.0.0.1:8080";
    EXPECT_EQ(get_network_title(display), L"Display @ ws://127.0.0.1:8080");

    KIRT_Tavrish_Cloud_DALI_Network cloud;
    // The trailing space in this name is the one seen between the two words of the expected title.
    cloud.name = L"Cloud ";
    cloud.cloud_name = "Site";
    cloud.ident_low = 77;
    cloud.set_valid(device_valid::ident);
    EXPECT_EQ(get_network_title(cloud), L"Cloud Site (77)");

    EXPECT_EQ(get_network_title(CDALIDevice(0, 1, 0)), L"unfinished!!!");
    CDALINetwork bus(-1);
    bus.name = L"Office";
    EXPECT_EQ(get_network_title(bus), L"Office");
}

}  // namespace

namespace {

// Modes come from the dimmer's bank 0 when it offers usable ones, and otherwise from defaults that
// depend on the type and partly on the article.
TEST(OperatingModes, FromBankZeroOrTheTypesDefaults)
{
    using entries = std::vector<operating_mode_entry>;
    // Article 1 is an ordinary number for most rows; only the DT7 row passes another one, because
    // there the article decides.
    const auto device = [](int type, int32_t article = 1) {
        auto d = std::make_shared<CDALIDevice>(type, 1, 0);
        d->article_number = article;
        d->set_valid(device_valid::article_number);
        return d;
    };
    const auto with_bank = [&](int type, uint8_t channels, uint8_t mask, uint8_t current) {
        auto d = device(type);
        auto s = std::make_shared<DALI2DimmerDeviceSettings>();
        auto& bank = s->get_led_dimmer_bank0();
        // Cell 165 holds the channel count, 166 a mask of the modes and 167 the current mode. Bit
        // n of the mask stands for code 144 + n, so 0b101 offers 144 and 146.
        bank.cells[165] = channels;
        bank.cells[166] = mask;
        bank.cells[167] = current;
        d->settings = s;
        return d;
    };
    const std::wstring dt6 = get_output_mode_text(2, 144), tc = get_output_mode_text(2, 146),
                       rgbwaf = get_output_mode_text(6, 146), colour = get_output_mode_text(6, 147),
                       balance = get_output_mode_text(2, 148), vor = get_output_mode_text(2, 149),
                       dt7 = get_output_mode_text(2, 145);
    // Two texts are checked literally. The table takes its expected texts from the same function
    // the code may use, so empty texts on both sides would otherwise go unnoticed.
    EXPECT_EQ(tc, L"DT8 - Tc");
    EXPECT_EQ(rgbwaf, L"DT8 - RGBWAF");
    struct entry {
        const char* what;
        std::shared_ptr<CDALIDevice> device;
        entries modes;
    };
    // Mask 0xC0 sets bits 6 and 7, codes 150 and 151. Neither is an output mode, so type 361 falls
    // back to its defaults. Type 460 with four channels still shows the two-channel text for 146,
    // and no mode is marked because the current cell is 0.
    const entry cases[] = {
        {"no bank: the defaults, the first current", device(360), {{144, dt6, true}, {148, balance, false}, {149, vor, false}}},
        {"the bank's modes, its current one marked", with_bank(360, 2, 0b101, 146), {{144, dt6, false}, {146, tc, true}}},
        {"codes of 150 and above are not output modes", with_bank(361, 6, 0xC0, 0), {{144, dt6, true}, {147, colour, false}}},
        {"cold/warm white RGBWAF type", device(449), {{146, rgbwaf, true}, {147, colour, false}}},
        {"the DT7 articles of type 375", device(375, catalogue_article::dt7_375_a), {{144, dt6, true}, {145, dt7, false}}},
        {"type 460 with four channels names as two", with_bank(460, 4, 0b100, 0), {{146, tc, false}}},
        {"type 460 defaults, none current", device(460), {{146, tc, false}, {148, balance, false}, {149, vor, false}}},
        {"type 471", device(471), {{150, catalogue_string(1857), false}, {145, dt7, true}}},
        {"other types: none", device(300), {}},
    };
    for (const entry& c : cases) {
        SCOPED_TRACE(c.what);
        // The list starts with an old entry, which must be gone afterwards, even for a type that
        // has no modes.
        entries out{{1, L"stale", true}};
        get_device_operating_modes(*c.device, out);
        EXPECT_EQ(out, c.modes);
    }
}

}  // namespace

namespace {

TEST(MacroSummaries, DescribedTypesShortened)
{
    // The hooks are global, so the destructor resets them. It also runs when a failed ASSERT
    // leaves the test early.
    struct restore {
        ~restore() { macro_description_hooks() = {}; }
    } restore_hooks;
    std::wstring out = L"stale";
    EXPECT_FALSE(get_macro_summary_text(out, 1, {}, 0)) << "no macro pages: no summary";
    EXPECT_TRUE(out.empty());
    // Describes type 3 with fifteen lines and other types with two, and gives an empty text as
    // soon as there are bytes. That way one fake covers shortening, plain output and the empty
    // case.
    macro_description_hooks().describe = [](int type, const std::vector<uint8_t>& p, int) {
        std::wstring text;
        for (int line = 0; line < (type == 3 ? 15 : 2); ++line) text += fmt::format(L"line {}\n", line);
        // Takes off the last line break, so fifteen lines have fourteen breaks between them.
        text.pop_back();
        return p.empty() ? text : std::wstring{};
    };
    ASSERT_TRUE(get_macro_summary_text(out, 3, {}, 0));
    EXPECT_EQ(std::count(out.begin(), out.end(), L'\n'), 11);
    EXPECT_TRUE(out.ends_with(L"line 10\n...")) << "eleven lines kept";
    ASSERT_TRUE(get_macro_summary_text(out, 1, {}, 0));
    EXPECT_EQ(out, L"line 0\nline 1");
    // The fake would describe type 2 as well, so the refusal has to come from the summary function
    // itself.
    EXPECT_FALSE(get_macro_summary_text(out, 2, {}, 0)) << "type 2 has no description";
    EXPECT_FALSE(get_macro_summary_text(out, 1, {7}, 0)) << "an empty description";
}

}  // namespace

namespace {

// The readable texts of the macro steps from their bytes, and the summary
// they make once the catalogue's builders describe macros.
TEST(MacroTexts, EachTypeFromItsBytes)
{
    struct restore {
        ~restore()
        {
            macro_text_hooks() = {};
            macro_description_hooks() = {};
        }
    } restore_hooks;
    const std::wstring unconfigured = L"Makro ist nicht konfiguriert.";
    // Fade texts come from the helper of the DALI utilities, so the table checks where they are
    // placed and which code is used, not their wording.
    const auto fade = [](int code) {
        std::wstring out;
        dali_utilities::fade_time_text(out, code, false);
        return out;
    };
    const std::wstring full = dali_utilities::DALI::arc_power_percent_string(254, false);
    // Sixteen pairs of time and scene, then one byte of options at index 32. Pairs left at 0xFF
    // are unused.
    std::vector<uint8_t> dyn(33, 0xFF);
    dyn[32] = 0x10;  // two-second units
    // The low half of the second byte is the scene and the high half the fade code: 0x25 is scene
    // 5 with fade 2. Time 3 in two-second units gives "S5" with 6s, and the next pair gives scene
    // 15 with 20s.
    dyn[0] = 3, dyn[1] = 0x25;
    dyn[2] = 10, dyn[3] = 0x0F;
    std::vector<uint8_t> dyn_fade = dyn;
    // This option value makes the fades appear in the text. Read as delay codes, 23 is 90 s, shown
    // as "1min" by the short format, and 10 is 10 s.
    dyn_fade[32] = 0x02;
    dyn_fade[0] = 23;  // as a delay code: 90 s
    std::vector<uint8_t> none(33, 0xFF);
    none[32] = 0;
    struct entry {
        const char* what;
        int type;
        std::vector<uint8_t> bytes;
        int options;
        std::wstring text;
    };
    // Scene masks are low byte first: 0x05, 0x00 is scenes 0 and 2, while 0x00, 0x80 is scene 15.
    // For type 27 the low half is the scene, so 0x37 saves level and colour to scene 7. Too few
    // bytes give the text for an unconfigured macro. The fade line of type 14 appears only with
    // softstart on.
    const entry cases[] = {
        {"go home", 1, {2, 5}, 0, L"Fade Time: " + fade(2) + L"\nFade Time zur\u00FCcksetzen: " + fade(5)},
        {"go home, one byte", 1, {2}, 0, unconfigured},
        {"scenes and all options", 3, {0x05, 0x00, 0xC1}, 0,
         L"Scenes 0, 2\nOFF, Umgekehrte Richtung, Gemeinsame Szenenliste"},
        {"one scene, no options", 3, {0x00, 0x80, 0x00}, 0, L"Scene 15"},
        {"no scene", 3, {0, 0, 0x40}, 0, L"No Scenes\nGemeinsame Szenenliste"},
        {"scenes, two bytes", 3, {0x05, 0x00}, 0, unconfigured},
        {"switch on with softstart", 14, {254, 1, 4}, 0,
         L"Max Level " + full + L"%, Softstart enabled\nFade Time " + fade(4) + L"."},
        {"switch on at MASK", 14, {255, 0, 4}, 0, L"Max Level MASK, Softstart disabled."},
        {"dynamic scenes in units", 26, dyn, 0, L"S5\t6s\nS15\t20s"},
        {"dynamic scenes with delay codes and fades", 26, dyn_fade, 1,
         L"S5\t1min\tfade " + fade(2) + L"\nS15\t10.0s\tfade " + fade(0)},
        {"dynamic scenes, none used", 26, none, 0, L"No Scenes"},
        {"dynamic scenes, 32 bytes", 26, std::vector<uint8_t>(32, 0), 0, unconfigured},
        {"save level and colour", 27, {0x37}, 0, L"Save Light Level, Colour to Scene 7"},
        {"save colour", 27, {0x21}, 0, L"Save Colour to Scene 1"},
        {"save the actual level", 27, {0x03}, 0, L"Save Act Level to Scene 3"},
        {"delayed off in seconds", 28, {254, 90}, 0, L"Delayed 90sec at Light Level " + full + L"%."},
        {"delayed off by delay code", 28, {254, 23}, 1, L"Delayed 1m 30s at Light Level " + full + L"%."},
        {"shared RGB", 29, {1}, 0, L"Use shared RGB value."},
        {"separate RGB", 30, {0}, 0, L"Use separate RGB value."},
        {"RGB, no byte", 30, {}, 0, unconfigured},
        {"user commands, none", 25, {}, 0, unconfigured},
        {"a type without a text", 15, {1, 2}, 0, L""},
    };
    for (const entry& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe_macro_step(c.type, c.bytes, c.options), c.text);
    }

    // User-defined commands: one line per record up to the last one, the
    // stop byte after it ignored; without the command tools no line.
    const std::vector<uint8_t> commands = {0x03, 0x00, 0xFF, 0x05, 2, 0x43, 0x12, 0x34, 0x56, 0, 0xA3, 0xFF, 0xFE, 0x1D, 1,
                                           0x03, 0, 0, 0, 0, 0x02};
    EXPECT_EQ(describe_macro_step(25, commands, 0), L"");
    // Echoes its arguments, so the expected text shows how the bytes were taken apart. Kind 3 gets
    // an empty text.
    macro_text_hooks().bus_command_text = [](int kind, uint32_t frame, int delay) {
        return kind == 3 ? std::wstring{} : fmt::format(L"{}:{:06X}:{}", kind, frame, delay);
    };
    // In the first record 00 FF 05 becomes one frame, high byte first, and the delay byte 2
    // becomes 200. The delay byte 1 of the third record becomes 100.
    EXPECT_EQ(describe_macro_step(25, commands, 0), L"2:00FF05:200\n6:FFFE1D:100");

    // Through the catalogue's summary: sixteen steps keep eleven lines.
    macro_description_hooks().describe = describe_macro_step;
    std::vector<uint8_t> sixteen(33, 0);
    // Pair n holds time n and scene n. With option byte 0 the unit is one second, so scene 10
    // shows 10s.
    for (size_t n = 0; n < 16; ++n) sixteen[2 * n] = static_cast<uint8_t>(n), sixteen[2 * n + 1] = static_cast<uint8_t>(n);
    std::wstring summary;
    ASSERT_TRUE(get_macro_summary_text(summary, 26, sixteen, 0));
    EXPECT_TRUE(summary.starts_with(L"S0\t0s\nS1\t1s\n"));
    EXPECT_TRUE(summary.ends_with(L"S10\t10s\n...")) << "eleven lines kept";
    EXPECT_FALSE(get_macro_summary_text(summary, 15, {1, 2}, 0));
}

TEST(MacroTexts, DelayCodesAndShortDurations)
{
    // The codes are chosen around the changes of step: single seconds up to 10, then 5 s up to
    // code 20, 10 s up to 73 and 60 s from 74 on. Code 255 is therefore 600 + 181 * 60 = 11460.
    const std::pair<uint8_t, int> codes[] = {{0, 0}, {10, 10}, {11, 15}, {20, 60}, {21, 70}, {73, 590}, {74, 600}, {255, 11460}};
    // The cast prints the code as a number; a uint8_t would be streamed as a character.
    for (const auto& [code, seconds] : codes) EXPECT_EQ(delay_code_seconds(code), seconds) << int(code);
    // Seconds are rounded to one decimal, so 59,950 ms reads "60.0s". From a minute on the rest is
    // dropped: one millisecond short of an hour is still "59min", and short of 30 days "29d".
    const std::pair<int64_t, std::wstring> durations[] = {
        {0, L"0ms"},          {500, L"500ms"},     {1000, L"1.0s"},          {59'950, L"60.0s"}, {60'000, L"1min"},
        {3'599'999, L"59min"}, {3'600'000, L"1h"}, {86'400'000, L"1d"}, {30 * int64_t{86'400'000} - 1, L"29d"},
        {30 * int64_t{86'400'000}, L">30days"},
    };
    for (const auto& [ms, text] : durations) EXPECT_EQ(format_duration_short(ms), text) << ms;
}

TEST(Dali16Addresses, OwnAddressOrTheSettingsGearAddress)
{
    // The hook belongs to a shared service object, so it is copied here and put back by the
    // destructor below.
    const auto saved = tree_services().settings_gear_address;
    struct restore {
        std::function<int(const CDALIDevice&)> hook;
        ~restore() { tree_services().settings_gear_address = hook; }
    } restore_hook{saved};
    CDALIDevice gear(300, 5, 0), control(426, 5, 257), coupler(6, 5, 5);
    // Gives type 426 the gear address 9 from its settings; -1 means that a device has none.
    tree_services().settings_gear_address = [](const CDALIDevice& d) { return d.type == 426 ? 9 : -1; };
    struct entry {
        const CDALIDevice& device;
        uint8_t address;
        bool uses;
    };
    // Only the class 0 device is matched by its own address. The control device answers to 9 from
    // the hook but not to its own 5, and the coupler at 5 does not match either.
    const entry cases[] = {
        {gear, 5, true},    {gear, 6, false},  {control, 5, false} /* a 24-bit address of its own */,
        {control, 9, true}, {gear, 255, false},
        {coupler, 5, false} /* its Korrel address is not a gear address */,
    };
    for (const entry& c : cases)
        EXPECT_EQ(device_uses_dali16_short_address(c.device, c.address), c.uses)
            << c.device.type << " at " << int(c.address);
}

}  // namespace

// The catalogue texts by index (at most 84) as wide text; nothing beyond
// the table.
TEST(CatalogueTexts, EightyFourTextsByIndexAndNothingBeyond)
{
    for (uint16_t i = 0; i < 84; ++i) EXPECT_EQ(catalogue_text(i), utf8_to_wstring(catalogue_product_name(i))) << i;
    // Makes sure the table has content; the loop alone would also pass if both sides returned
    // empty texts.
    EXPECT_FALSE(catalogue_text(0).empty());
    // 84 is the first index past the table and 65535 the largest a uint16_t holds; both give an
    // empty text.
    EXPECT_TRUE(catalogue_text(84).empty());
    EXPECT_TRUE(catalogue_text(65535).empty());
}
