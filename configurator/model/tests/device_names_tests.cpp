/*
 * Checks how a device gets its display and default names, picture, OEM word, serial number text
 * and catalogue texts, mostly by running tables of cases through one loop. The code under test
 * asks for outside knowledge through callbacks held in name_services() and tree_services(). These
 * are global, so a test installs the ones it needs and TearDown clears them. Nodes that need a
 * tree hang under the fixture's root by way of add(); the others are built on their own.
 */
#include "configurator/model/device_names.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class DeviceNames : public ::testing::Test {
protected:
    // Many callbacks capture locals of a test by reference, so one left installed would let the
    // next test call into a dead stack frame.
    void TearDown() override
    {
        name_services() = {};
        tree_services() = {};
    }

    // Sets the name after the node exists, because creating a device may already ask the catalogue
    // for one; the caller's name has to be the last one written.
    device_ptr add(int type, uint8_t address, int cls, const std::wstring& name = L"Dev")
    {
        device_ptr d = root->get_or_add_sub_device(type, address, cls);
        d->name = name;
        return d;
    }

    // Makes a node one part of a device with several addresses. Nodes prepared here share the
    // identification 0x1234, so they count as one physical device, and the three validity bits are
    // set since a field without its bit is treated as not read.
    static void make_part(CDALIDevice& d, uint8_t count, uint8_t index)
    {
        d.info_block[0] = count;
        d.features = index;
        d.ident_low = 0x1234;
        d.ident_high = 0;
        d.set_valid(device_valid::part_count | device_valid::part_index | device_valid::ident);
    }

    device_ptr root = std::make_shared<CDALIDevice>();
};

TEST_F(DeviceNames, DisplayNameComposesNameAddressAndPartTag)
{
    // Both maps are keyed by node id and keep their entries from case to case. The same type and
    // address appears first with gear address 7 and then without one, so the table relies on a new
    // node having an id of its own.
    std::map<uint32_t, int> gear_address;
    std::map<uint32_t, uint8_t> mode;
    tree_services().settings_gear_address = [&](const CDALIDevice& d) {
        return gear_address.contains(d.id) ? gear_address[d.id] : -1;
    };
    name_services().operating_mode = [&](const CDALIDevice& d) -> std::optional<uint8_t> {
        if (mode.contains(d.id)) return mode[d.id];
        return std::nullopt;
    };
    // The bits of parts are 1 for name first, 2 for address first and 4 for the part tag, which
    // follows the name even in the order of 2: 6 gives "(A5) Dev [2]". Class 257 adds a
    // superscript two, classes 3 to 6 use the prefix eA, and address 255 reads BCast instead of a
    // number.
    struct Case {
        int cls, type;
        uint8_t address;
        int parts;
        uint8_t part_count, part_index;
        int gear, op_mode;  // -1: none
        std::wstring expected;
    };
    const Case cases[] = {
        {0, 1, 255, 1, 0, 0, -1, -1, L"Dev (BCast)"},
        {257, 1, 255, 2, 0, 0, -1, -1, L"(BCast) Dev"},
        {5, 2, 255, 1, 0, 0, -1, -1, L"Dev (BCast)"},
        {257, 1, 4, 2, 0, 0, -1, -1, L"(A4\u00B2) Dev"},
        {3, 64, 9, 1, 0, 0, -1, -1, L"Dev (eA9)"},
        {0, 1, 63, 1, 0, 0, -1, -1, L"Dev (A63)"},          // digits in their order
        {257, 1, 10, 2, 0, 0, -1, -1, L"(A10\u00B2) Dev"},
        {3, 64, 0, 1, 0, 0, -1, -1, L"Dev (eA0)"},
        {0, 1, 7, 3, 0, 0, -1, -1, L"Dev (A7)"},            // both orders asked: name first
        {0, 360, 5, 0, 3, 2, -1, -1, L"Dev"},
        {0, 360, 5, 5, 3, 2, -1, -1, L"Dev [2] (A5)"},
        {0, 360, 5, 6, 3, 2, -1, -1, L"(A5) Dev [2]"},
        {0, 360, 5, 1, 3, 2, -1, -1, L"Dev (A5)"},          // no tag asked
        {0, 360, 5, 5, 3, 2, -1, 146, L"Dev (A5)"},         // colour-temperature mode
        {0, 360, 5, 5, 3, 2, -1, 144, L"Dev [2] (A5)"},
        {0, 259, 5, 5, 2, 1, -1, -1, L"Dev (A5)"},          // cold/warm white by type
        {0, 259, 5, 5, 2, 1, -1, 144, L"Dev [1] (A5)"},     // a mode decides first
        {0, 360, 5, 5, 1, 1, -1, -1, L"Dev (A5)"},          // a single part
        {0, 360, 5, 5, 12, 10, -1, -1, L"Dev (A5)"},        // index 10 and above
        {257, 360, 5, 5, 3, 2, -1, -1, L"Dev (A5\u00B2)"},  // gear only
        {4, 5, 3, 1, 0, 0, 7, -1, L"Dev (eA3,A7)"},        // QV sensor with gear sub-address
        {4, 5, 3, 1, 0, 0, -1, -1, L"Dev (eA3)"},
        {6, 2, 3, 2, 0, 0, 12, -1, L"(eA3,A12) Dev"},      // switch device
        {5, 7, 8, 1, 0, 0, 1, -1, L"Dev (eA8,A1)"},        // wireless receiver
        {5, 9, 8, 1, 0, 0, 1, -1, L"Dev (eA8)"},           // never shows one
    };
    for (const Case& c : cases) {
        root->clear_children();
        const device_ptr d = add(c.type, c.address, c.cls);
        if (c.part_count) make_part(*d, c.part_count, c.part_index);
        if (c.gear >= 0) gear_address[d->id] = c.gear;
        if (c.op_mode >= 0) mode[d->id] = static_cast<uint8_t>(c.op_mode);
        // Filled beforehand to show that the result replaces the text in the buffer and is not
        // appended to it.
        std::wstring out = L"old";
        EXPECT_EQ(d->get_display_name(out, c.parts), c.expected) << c.cls << "/" << c.type << " parts " << c.parts;
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(DeviceNames, DefaultNameComesFromTheCatalogueWithSortedPartAddresses)
{
    std::vector<int> flags_asked;
    name_services().network_display_name = [&](std::wstring& out, const device_ptr& node, int flags) {
        flags_asked.push_back(flags);
        if (!node) return false;
        out = L"LED driver";
        return true;
    };
    // The addresses 7, 3 and 5 are created out of order, so the expected A3,A5,A7 proves sorting.
    // Address 9 has the same type but no identification marked valid, so it is not gathered with
    // the other three.
    const device_ptr a = add(360, 7, 0), b = add(360, 3, 0), c = add(360, 5, 0);
    add(360, 9, 0);  // another physical device of the same type
    for (const device_ptr& p : {a, b, c}) make_part(*p, 3, 1);
    flags_asked.clear();  // the constructors named the devices already
    std::wstring out;
    EXPECT_EQ(a->get_default_name(out, true), L"LED driver (A3,A5,A7)");
    EXPECT_EQ(a->get_default_name(out, false), L"LED driver");
    EXPECT_EQ(flags_asked, (std::vector<int>{8, 8}));

    // Without a catalogue there is no default name, only the addresses.
    name_services().network_display_name = nullptr;
    EXPECT_EQ(a->get_default_name(out, true), L" (A3,A5,A7)");
}

TEST_F(DeviceNames, AssignDefaultImageRebuildsOnlyNamesTheUserDidNotFix)
{
    int flags_asked = 0;
    name_services().network_display_name = [&](std::wstring& out, const device_ptr&, int flags) {
        flags_asked = flags;
        out = L"Catalogue name";
        return true;
    };
    name_services().has_name_flag_type = [](const CDALIDevice& d) { return d.type == 7; };
    const device_ptr plain = add(1, 1, 0, L"Mine");
    plain->assign_default_image(true);
    EXPECT_EQ(plain->name, L"Catalogue name");
    EXPECT_EQ(flags_asked, 8);

    const device_ptr flagged = add(7, 2, 0, L"Mine");
    flagged->assign_default_image(true);
    // The plain request uses 8; a type for which has_name_flag_type answers true adds 4, giving 8
    // + 4 = 12.
    EXPECT_EQ(flags_asked, 12);

    const device_ptr fixed = add(1, 3, 0, L"Mine");
    fixed->node_flags |= node_flag::name_fixed;
    fixed->assign_default_image(true);
    EXPECT_EQ(fixed->name, L"Mine");

    const device_ptr kept = add(1, 4, 0, L"Mine");
    kept->assign_default_image(false);
    EXPECT_EQ(kept->name, L"Mine");

    name_services().network_display_name = nullptr;  // no catalogue: no empty name
    kept->assign_default_image(true);
    EXPECT_EQ(kept->name, L"Mine");
}

TEST_F(DeviceNames, AssignDefaultImageByClassTypeAndExtype)
{
    // The same extype can count for one type and not for another: 1099 gives 1026 for type 10 of
    // class 5, but the fallback 1 for type 11. A picture of -1 means that the class and type have
    // none.
    struct Case {
        int cls, type;
        uint8_t aux;
        int32_t extype;
        int picture;
        int32_t oem;  // -1: no OEM word decided
    };
    const Case cases[] = {
        {0, 0, 0, 0, 3, -1},        {0, 0, 240, 0, 16, -1},     {0, 17, 0, 0, 3, 1},
        {257, 20, 0, 0, 9, 1},      {3, 64, 0, 0, 12, 1},       {3, 65, 0, 0, -1, -1},
        {4, 5, 0, 1011, 2, 1026},   {4, 5, 0, 1020, 2, 1538},   {4, 5, 0, 1022, 2, 2306},
        {4, 5, 0, 1012, 2, 1},      {4, 6, 0, 1000, 2, 514},    {4, 7, 0, 0, 12, 1},
        {5, 2, 0, 1008, 22, 1026},  {5, 3, 0, 0, 9, 1},         {5, 32, 0, 0, 9, -1},
        {5, 4, 0, 1006, 21, 1026},  {5, 5, 0, 1017, 20, 1538},  {5, 6, 0, 1024, 21, 2306},
        {5, 7, 0, 0, 23, 1},        {5, 8, 0, 0, 24, 1},        {5, 9, 0, 1016, 22, 1538},
        {5, 10, 0, 1099, 21, 1026}, {5, 11, 0, 1099, 21, 1},    {5, 12, 0, 1007, 21, 1026},
        {5, 13, 0, 0, 10, 1},       {5, 33, 0, 0, 17, 1},       {5, 64, 0, 0, 12, -1},
        {6, 2, 0, 0, 15, 1},        {7, 77, 0, 0, 17, -1},      {7, 78, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        CDALIDevice d(c.type, 1, c.cls, c.aux);
        d.set_extype(c.extype);
        d.assign_default_image(false);
        EXPECT_EQ(d.image_index, c.picture) << c.cls << "/" << c.type;
        EXPECT_EQ(d.is_valid(device_valid::oem_code), c.oem != -1) << c.cls << "/" << c.type;
        if (c.oem != -1) {
            EXPECT_EQ(d.oem_code, c.oem) << c.cls << "/" << c.type;
        }
    }
}

TEST_F(DeviceNames, ChosenPicturesStayAndRuleOemWordsOverrideDecidedOnes)
{
    CDALIDevice sensor(5, 1, 4);
    sensor.image_index = 44;
    sensor.set_oem_code(7, true);
    sensor.set_extype(1011);
    sensor.assign_default_image(false);
    EXPECT_EQ(sensor.image_index, 44);
    EXPECT_EQ(sensor.oem_code, 1026);  // an extype rule is always written

    sensor.set_extype(0);
    sensor.set_oem_code(7, true);
    sensor.assign_default_image(false);
    EXPECT_EQ(sensor.oem_code, 7);  // the fallback 1 never replaces a decided word

    CDALIDevice supply(249, 1, 0);
    supply.assign_default_image(false);
    EXPECT_EQ(supply.image_index, 33);
    // The rule for type 249 decides on 0, which looks like an untouched field, so the validity bit
    // is what shows the decision. Once it is set, the second call leaves the 2 in place.
    EXPECT_TRUE(supply.is_valid(device_valid::oem_code));
    EXPECT_EQ(supply.oem_code, 0);
    supply.set_oem_code(2, true);
    supply.assign_default_image(false);
    EXPECT_EQ(supply.oem_code, 2);  // once
}

TEST_F(DeviceNames, BridgePicturesAndArticleRows)
{
    const device_ptr master = add(441, 1, 257);
    const device_ptr slave = master->get_or_add_sub_device(441, always_new_address, 257);
    master->assign_default_image(false);
    slave->assign_default_image(false);
    EXPECT_EQ(master->image_index, 39);
    EXPECT_EQ(slave->image_index, 40);

    // A row gives class, type, article number, suffix part, picture and OEM word. The first is
    // selected by its article number, the second by a suffix containing -CWW, for which -02-CWW
    // qualifies. An OEM word of -1 leaves the choice to the fallback, so the driver ends with 1.
    name_services().article_rows = {{5, 14, 100500, "", 26, 0x402}, {0, 300, 0, "-CWW", 28, -1}};
    CDALIDevice button(14, 1, 5);
    button.article_number = 100500;
    button.set_valid(device_valid::article_number);
    button.image_index = -1;  // the class picture the constructor chose gives way to the row's
    button.assign_default_image(false);
    EXPECT_EQ(button.image_index, 26);
    EXPECT_EQ(button.oem_code, 0x402);

    CDALIDevice driver(300, 1, 0);
    driver.article_suffix = "-02-CWW";
    driver.set_valid(device_valid::article_suffix);
    driver.image_index = -1;
    driver.assign_default_image(false);
    EXPECT_EQ(driver.image_index, 28);
    EXPECT_EQ(driver.oem_code, 1);

    CDALIDevice other(300, 1, 0);  // suffix not read: the row does not apply
    other.assign_default_image(false);
    EXPECT_EQ(other.image_index, 3);
}

TEST_F(DeviceNames, RefreshImageIndexPrefersTheCatalogue)
{
    std::optional<catalogue_query> asked;
    name_services().catalogue_picture_index = [&](int type, const catalogue_query& q) {
        asked = q;
        return type == 17 ? 31 : -1;
    };
    CDALIDevice listed(17, 1, 0), unlisted(18, 1, 0);
    // Unlike assign_default_image, a refresh overwrites a picture that is already set: 5 becomes
    // 31. For type 18 the callback answers -1 and the picture of the class, 3, is used.
    listed.image_index = 5;
    listed.refresh_image_index();
    unlisted.refresh_image_index();
    EXPECT_EQ(listed.image_index, 31);
    EXPECT_EQ(unlisted.image_index, 3);
    ASSERT_TRUE(asked);
}

TEST_F(DeviceNames, SerialNumberTexts)
{
    struct Case {
        int type;
        uint32_t high, low;
        bool full;
        std::wstring expected;
    };
    // Types 432 and 481 hold one decimal digit per nibble: the two words read as 16 hex digits
    // with a point after the tenth, and nibbles such as A and F become stars. Both words show even
    // without the full flag. Type 1 holds a binary number, so 1 * 2^32 + 5 is 4294967301, and
    // without the flag only the low word counts.
    const Case cases[] = {
        {432, 0x00000012, 0x34567890, true, L"0000001234.567890"},
        {481, 0x98765432, 0x10123456, false, L"9876543210.123456"},
        {432, 0x0000001A, 0xF4000000, true, L"0000001**4.000000"},
        {1, 1, 5, true, L"4294967301"},
        {1, 1, 0xFFFFFFFF, false, L"4294967295"},
    };
    for (const Case& c : cases) {
        CDALIDevice d(c.type, 1, 0);
        d.ident_high = c.high;
        d.ident_low = c.low;
        std::wstring out;
        EXPECT_EQ(d.get_serial_number_text(out, c.full), c.expected) << c.type;
    }
}

TEST_F(DeviceNames, CatalogueTextsOnlyForDali2DevicesOfTheEntrysType)
{
    // The lookup captures this entry by reference, so later assignments to it change what the next
    // query finds. Its name is UTF-8 and comes back as wide text.
    catalogue_entry entry{40, L"Sensor {} for ceilings", "Pr\xC3\xA4senzmelder"};
    name_services().find_catalogue_entry = [&](const catalogue_query&) { return std::optional(entry); };
    CDALIDevice d(40, 1, 257);
    d.article_suffix = "-HS";
    EXPECT_EQ(d.get_catalogue_name(), L"");  // version not read
    d.version_number = 0x08;
    d.set_valid(device_valid::version_number);
    EXPECT_EQ(d.get_catalogue_name(), L"Pr\u00E4senzmelder");
    EXPECT_EQ(d.get_catalogue_description(), L"Sensor -HS for ceilings");
    d.version_number = 0x04;  // DALI-1
    EXPECT_EQ(d.get_catalogue_name(), L"");
    d.version_number = 0x08;
    entry.type = 41;
    EXPECT_EQ(d.get_catalogue_description(), L"");
    entry = {40, L"", "Name"};
    EXPECT_EQ(d.get_catalogue_name(), L"");  // no text
    // Only the first {} takes the suffix; the other braces are copied as they are.
    entry = {40, L"{} {x} {}", "Name"};
    EXPECT_EQ(d.get_catalogue_description(), L"-HS {x} {}");  // not a format string
}

TEST_F(DeviceNames, CatalogueQueryAndKeyCarryOnlyValidFields)
{
    CDALIDevice d(12, 1, 0);
    d.gtin = 4012345;
    d.version_number = 0;
    d.firmware = 0x0203;
    d.build = 9;
    d.product_code = 0;
    d.article_number = 100;
    d.article_suffix = "-X";
    const catalogue_query empty = make_catalogue_query(d);
    EXPECT_FALSE(empty.gtin || empty.article_number || empty.article_suffix || empty.firmware || empty.ident);
    EXPECT_EQ(empty.version, 0);
    EXPECT_EQ(empty.product_code, 0);
    d.set_valid(device_valid::gtin | device_valid::version_number | device_valid::firmware | device_valid::build |
                device_valid::product_code | device_valid::article_number | device_valid::article_suffix);
    const catalogue_query q = make_catalogue_query(d);
    EXPECT_EQ(q.gtin, 4012345);
    // A version or product code that was read as 0 is sent as 256, which keeps it apart from 0 for
    // not read. Firmware and build are packed into one number: 0x0203 shifted by 8 bits plus 9 is
    // 0x020309.
    EXPECT_EQ(q.version, 256);
    EXPECT_EQ(q.firmware, 0x020309);
    EXPECT_EQ(q.product_code, 256);
    EXPECT_EQ(q.article_suffix, "-X");
    const catalogue_key key = make_catalogue_key(d);
    // The key, unlike the query, keeps the plain product code. In the patterns below, type 0 and
    // article number -1 are wildcards, while a product code of 5 demands equality and fails
    // against 0.
    EXPECT_EQ(key.product_code, 0);
    EXPECT_TRUE(catalogue_key_matches({12, 100, 0, "*X"}, key));
    EXPECT_FALSE(catalogue_key_matches({12, 101, 0, std::nullopt}, key));
    EXPECT_FALSE(catalogue_key_matches({12, -1, 5, std::nullopt}, key));
    EXPECT_TRUE(catalogue_key_matches({0, -1, 0, "*"}, key));
}

TEST_F(DeviceNames, SuffixPatterns)
{
    struct Case {
        std::optional<std::string> pattern, suffix;
        bool matches;
    };
    // With a star in front the suffix has to end with the rest, with one behind it has to start
    // with it, with both it has to contain it. Without a star the texts must be equal. An unread
    // suffix satisfies just the patterns that ask for nothing.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true}, {"", std::nullopt, true},  {"*", std::nullopt, true},
        {"-HS", std::nullopt, false},       {"-HS", "-HS", true},       {"-HS", "-HS2", false},
        {"*CWW*", "-02-CWW-Z", true},        {"*CWW*", "-02", false},     {"*-Z", "-CWW-Z", true},
        {"*-Z", "-Z-CWW", false},           {"-02*", "-0231", true},     {"-02*", "-0302", false},
        {"**", "anything", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suffix_pattern_matches(c.pattern, c.suffix), c.matches)
            << c.pattern.value_or("(none)") << " / " << c.suffix.value_or("(none)");
}

TEST_F(DeviceNames, DevicePictureByTypeAndSuffix)
{
    struct Case {
        int type;
        std::optional<std::string> suffix;
        int picture, marks;
        bool catalogue;
    };
    // For types 281, 283 and 284 a digit after the last dash becomes the number of channel marks
    // and selects picture 637, so 2Ch-2 gives 2 marks. Type 341 has the suffix -4 as well, yet
    // gets 636 without marks.
    const Case cases[] = {
        {1, std::nullopt, 509, 0, false},  {281, "-4", 637, 4, false},      {284, "2Ch-2", 637, 2, false},
        {283, "-2Ch-3", 637, 3, false},    {282, "-1000S-4", 509, 0, false}, {281, "-HS", 509, 0, false},
        {281, std::nullopt, 509, 0, false}, {337, std::nullopt, 636, 0, false}, {341, "-4", 636, 0, false},
        {342, std::nullopt, 509, 0, true},
    };
    for (const Case& c : cases) {
        CDALIDevice d(c.type, 1, 0);
        if (c.suffix) {
            d.article_suffix = *c.suffix;
            d.set_valid(device_valid::article_suffix);
        }
        const device_picture_choice p = choose_device_picture(d);
        EXPECT_EQ(p.picture_id, c.picture) << c.type << " " << d.article_suffix;
        EXPECT_EQ(p.channel_marks, c.marks) << c.type << " " << d.article_suffix;
        EXPECT_EQ(p.from_catalogue, c.catalogue) << c.type;
    }
}

}  // namespace
