// The DALI-1 phase dimmer's settings in the settings export and the device
// list: what is exported only once read, what a malformed value imports as,
// the power rounded to whole milliwatts, the CSV fields by validity.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <memory>

#include "configurator/model/csv_data.h"
#include "configurator/settings/phase_dimmer_settings.h"

namespace {

using S = DALIPD_DeviceSettings;

// The node is only a handle into memory the document owns, so both travel together and the node
// can be used only as long as this object lives.
struct exported {
    pugi::xml_document doc;
    pugi::xml_node node;
};

// An xml_document cannot be copied, so the pair is built on the heap and handed out by pointer,
// which also keeps the document at one address for its node.
std::unique_ptr<exported> export_of(const S& s)
{
    auto e = std::make_unique<exported>();
    e->node = e->doc.append_child("device-settings");
    s.export_xml(e->node);
    return e;
}

}  // namespace

TEST(Pd1Settings, ExportWritesWhatWasReadAndImportTakesItBack)
{
    // The temporary export lives until the comparison is done, so the text pointer taken from its
    // document is still good here.
    EXPECT_STREQ(export_of(S{})->node.child("system-fail-level").text().get(), "255") << "a new object holds no change";
    S s;
    s.groups = 0x8005;
    s.parameters[S::scene_levels_index + 3] = 200;
    s.parameters[S::min_level_index] = 10;
    s.parameters[S::system_failure_level_index] = 254;
    s.power_100_pct = 61250;
    // Groups, scene level and the two levels above get no validity bit and are still expected in
    // the export, while the thresholds and n-mode stay out until their bits are set.
    s.validity.set(S::power_100_pct_bit);
    const auto plain = export_of(s);
    EXPECT_STREQ(plain->node.child("groups").text().get(), "8005");
    EXPECT_FALSE(plain->node.child("up-switch-on-threshold")) << "thresholds never read are not exported";
    EXPECT_FALSE(plain->node.child("n-mode"));
    // The power is held in milliwatts and written in watts with three decimals, trailing zero
    // included: 61250 / 1000 gives "61.250".
    EXPECT_STREQ(plain->node.child("power-100-pct").text().get(), "61.250");

    s.parameters[S::dt7_thresholds_index + 2] = 77;
    s.validity.set(S::dt7_thresholds_bit);
    // Only 0x44 at location 3 and 0x80 at location 4 have keys in the file. The other six bytes
    // are nonzero so that the zeros and the length of five after the import show they were left
    // behind.
    s.bank_bytes = {1, 2, 3, 0x44, 0x80, 6, 7, 8};
    s.validity.set(S::bank_bytes_bit);
    const auto full = export_of(s);
    S back;
    back.validity.set(S::bank_bytes_bit);
    ASSERT_TRUE(back.import_xml(full->node));
    EXPECT_EQ(back.groups, 0x8005);
    EXPECT_EQ(back.parameters[S::scene_levels_index + 3], 200);
    EXPECT_EQ(back.parameters[S::min_level_index], 10);
    EXPECT_EQ(back.parameters[S::system_failure_level_index], 254);
    EXPECT_EQ(back.parameters[S::dt7_thresholds_index + 2], 77);
    EXPECT_EQ(back.bank_bytes, (std::vector<uint8_t>{0, 0, 0, 0x44, 0x80})) << "locations 3 and 4 travel";
    EXPECT_EQ(back.power_100_pct, 61250u);
}

TEST(Pd1Settings, MalformedValuesImportAsTheirDefaults)
{
    // Groups are read as bare hexadecimal up to ffff, so a prefix or 10000 (65536) gives 0. Levels
    // are decimal and keep the low byte: 300 - 256 = 44. Power is rounded to milliwatts: 12.3456 W
    // is 12345.6, stored as 12346, and trailing text makes it 0.
    const struct {
        const char* key;
        // Null removes the element instead of setting its text, which tests a missing key:
        // system-fail-level then becomes 255, min-level 0.
        const char* text;
        std::function<bool(const S&)> check;
    } cases[] = {
        {"groups", "0x1F", [](const S& s) { return s.groups == 0; }},
        {"groups", "10000", [](const S& s) { return s.groups == 0; }},
        {"groups", "ffff", [](const S& s) { return s.groups == 0xFFFF; }},
        // Leading zeros: the value decides, not the length.
        {"groups", "000FF", [](const S& s) { return s.groups == 0xFF; }},
        {"groups", "0FFFF", [](const S& s) { return s.groups == 0xFFFF; }},
        {"groups", "00010000", [](const S& s) { return s.groups == 0; }},
        // A decimal of any length keeps its low byte (10'000'000'042 mod 256 = 42).
        {"min-level", "10000000042", [](const S& s) { return s.parameters[S::min_level_index] == 42; }},
        {"system-fail-level", "000000000300",
         [](const S& s) { return s.parameters[S::system_failure_level_index] == 44; }},
        {"system-fail-level", nullptr, [](const S& s) { return s.parameters[S::system_failure_level_index] == 255; }},
        {"min-level", nullptr, [](const S& s) { return s.parameters[S::min_level_index] == 0; }},
        {"min-level", "12a", [](const S& s) { return s.parameters[S::min_level_index] == 0; }},
        {"power-100-pct", "12.3456", [](const S& s) { return s.power_100_pct == 12346; }},
        {"power-100-pct", "1.001", [](const S& s) { return s.power_100_pct == 1001; }},
        {"power-100-pct", "12.3456 W", [](const S& s) { return s.power_100_pct == 0; }},
    };
    // These values differ from what the rows for the same keys expect, so a row whose edit did not
    // reach the document would import 33, 7 or 5000 and fail.
    S source;
    source.parameters[S::min_level_index] = 33;
    source.parameters[S::system_failure_level_index] = 7;
    // The power rows need this element in the export, because setting text on an absent pugixml
    // node changes nothing.
    source.validity.set(S::power_100_pct_bit);
    source.power_100_pct = 5000;
    const auto e = export_of(source);
    for (const auto& c : cases) {
        pugi::xml_document doc;
        // A deep copy for each row keeps one row's edit or removal out of the next.
        pugi::xml_node node = doc.append_copy(e->node);
        if (c.text)
            node.child(c.key).text().set(c.text);
        else
            node.remove_child(c.key);
        S target;
        // A malformed value does not fail the import as a whole; only that value falls back.
        ASSERT_TRUE(target.import_xml(node)) << c.key;
        EXPECT_TRUE(c.check(target)) << c.key << " = " << (c.text ? c.text : "(missing)");
    }

    source.bank_bytes = {1, 2, 3};
    source.validity.set(S::bank_bytes_bit);
    const auto with_bank = export_of(source);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_copy(with_bank->node);
    // Scenes run from 0 to 15, so 16 is the first number out of range. Wrapped round to 16 mod 16
    // = 0 it would put 99 into scene 0, which the loop below would catch.
    pugi::xml_node scene = node.child("scenes").append_child("scene");
    scene.append_attribute("number") = 16;
    scene.append_child("dap").text().set(99);
    S target;
    // The target's own bank is too short for locations 3 and 4, so the import has to lengthen it
    // to 4 + 1 = 5 bytes.
    target.bank_bytes = {9, 9, 9};
    target.validity.set(S::bank_bytes_bit);
    ASSERT_TRUE(target.import_xml(node));
    EXPECT_EQ(target.bank_bytes.size(), 5u) << "a valid maker bank of 3 bytes becomes 5";
    for (size_t n = 0; n < 16; ++n) EXPECT_NE(target.parameters[S::scene_levels_index + n], 99) << "scene 16 is no scene";
}

TEST(Pd1Settings, CsvRowCarriesTheValidValuesOnly)
{
    S s;
    s.groups = 0x0003;
    s.validity.set(S::groups_bit);
    s.parameters[S::fade_time_index] = 4;
    s.parameters[S::fade_rate_index] = 7;
    s.validity.set(S::fade_time_bit);
    s.validity.set(S::fade_rate_bit);
    s.parameters[S::dt7_thresholds_index] = 100;
    s.validity.set(S::dt7_thresholds_bit);
    s.power_100_pct = 1500;
    s.validity.set(S::power_100_pct_bit);
    // The pointer is passed by reference and must start as null: a row is made only then, as the
    // last check shows.
    CommonCSVData* row = nullptr;
    ASSERT_TRUE(s.make_csv_data(row, 0));
    // Takes ownership before the next assertion, which could leave the test early; row stays as a
    // plain alias.
    std::unique_ptr<CommonCSVData> owned(row);
    auto* gear = dynamic_cast<DALIGearsData*>(row);
    ASSERT_TRUE(gear);
    EXPECT_TRUE(gear->is_field_valid(DALIGearsData::groups_field));
    EXPECT_EQ(gear->groups, 3u);
    // Both fade values share one byte, time in the high half and rate in the low: 4 * 16 + 7 =
    // 0x47.
    EXPECT_EQ(gear->fade, 0x47);
    EXPECT_TRUE(gear->is_field_valid(81));
    // The first threshold of the settings lands at index 3 of the row, so the two arrays do not
    // share their indices.
    EXPECT_EQ(gear->dt7_values[3], 100);
    EXPECT_DOUBLE_EQ(gear->power_100, 1.5);
    EXPECT_FALSE(gear->is_field_valid(DALIGearsData::scene_levels_field));
    EXPECT_FALSE(gear->is_field_valid(DALIGearsData::min_level_field));
    EXPECT_FALSE(s.make_csv_data(row, 0)) << "a row already given is not replaced";
}

// Every value the settings file names comes back from an import: a file in
// the settings' key names, each value different, read into a fresh object.
TEST(Pd1Settings, ImportTakesEveryValueTheFileNames)
{
    // Groups are hexadecimal here, the levels, fades and n-mode decimal, the power in watts. Scene
    // 1 is left out on purpose to show that an unnamed scene stays 0.
    static const char file[] = R"(<device-settings>
  <validity>200</validity>
  <groups>A5C3</groups>
  <scenes>
    <scene number="0"><dap>11</dap></scene>
    <scene number="7"><dap>170</dap></scene>
    <scene number="15"><dap>254</dap></scene>
  </scenes>
  <min-level>21</min-level>
  <max-level>222</max-level>
  <power-on-level>123</power-on-level>
  <system-fail-level>99</system-fail-level>
  <fade-time>7</fade-time>
  <fade-rate>9</fade-rate>
  <up-switch-on-threshold>31</up-switch-on-threshold>
  <up-switch-off-threshold>32</up-switch-off-threshold>
  <down-switch-on-threshold>33</down-switch-on-threshold>
  <down-switch-off-threshold>34</down-switch-off-threshold>
  <n-feature>66</n-feature>
  <n-mode>128</n-mode>
  <power-100-pct>150.5</power-100-pct>
</device-settings>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(file));
    S s;
    ASSERT_TRUE(s.import_xml(doc.child("device-settings")));
    EXPECT_EQ(s.groups, 0xA5C3);
    // The four thresholds lie in consecutive cells, up before down and on before off. No two
    // expected values are equal, so swapped keys cannot pass.
    const struct {
        const char* what;
        size_t index;
        int expected;
    } cells[] = {
        {"scene 0", S::scene_levels_index + 0, 11},
        {"scene 1 (not in the file)", S::scene_levels_index + 1, 0},
        {"scene 7", S::scene_levels_index + 7, 170},
        {"scene 15", S::scene_levels_index + 15, 254},
        {"min-level", S::min_level_index, 21},
        {"max-level", S::max_level_index, 222},
        {"power-on-level", S::power_on_level_index, 123},
        {"system-fail-level", S::system_failure_level_index, 99},
        {"fade-time", S::fade_time_index, 7},
        {"fade-rate", S::fade_rate_index, 9},
        {"up-switch-on-threshold", S::dt7_thresholds_index + 0, 31},
        {"up-switch-off-threshold", S::dt7_thresholds_index + 1, 32},
        {"down-switch-on-threshold", S::dt7_thresholds_index + 2, 33},
        {"down-switch-off-threshold", S::dt7_thresholds_index + 3, 34},
    };
    for (const auto& c : cells) EXPECT_EQ(s.parameters[c.index], c.expected) << c.what;
    // Stops the test on a wrong size, since the next two checks index the vector directly.
    ASSERT_EQ(s.bank_bytes.size(), 5u);
    EXPECT_EQ(s.bank_bytes[3], 66) << "n-feature is location 3";
    EXPECT_EQ(s.bank_bytes[4], 128) << "n-mode is location 4";
    // One decimal is enough, 150.5 * 1000 = 150500, and the result no longer fits into 16 bits.
    EXPECT_EQ(s.power_100_pct, 150500u);
}
