// The settings classes of the colour and gear families: their network-file
// records of every version, the newer-version refusal, the XML forms of
// the colour classes, the device-list rows, copying between classes and
// the registration that gives each family its settings object.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/pages/colour_gear/blinds/jalousie_settings.h"
#include "configurator/pages/colour_gear/colour_gear_pages.h"
#include "configurator/pages/colour_gear/dt7/dt7_settings.h"
#include "configurator/pages/colour_gear/rgb_settings.h"
#include "configurator/pages/colour_gear/tunable_white/cwww_settings.h"
#include "configurator/pages/colour_gear/zero_ten_led_settings.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

namespace {

using platform::CArchive;

template <class S>
std::vector<uint8_t> store(S& s)
{
    CArchive ar;
    s.Serialize(ar);
    return ar.buffer();
}

template <class S>
size_t base_size(S& s)
{
    CArchive ar;
    s.BaseDeviceSettings::Serialize(ar);
    return ar.buffer().size();
}

template <class S>
S load(const std::vector<uint8_t>& bytes)
{
    CArchive ar(bytes);
    S s;
    s.Serialize(ar);
    return s;
}

// The record with its version word replaced and cut after length bytes of
// the family's part.
template <class S>
std::vector<uint8_t> as_version(S& s, uint32_t version, size_t length)
{
    std::vector<uint8_t> bytes = store(s);
    const size_t base = base_size(s);
    bytes.resize(base + length);
    bytes[base] = static_cast<uint8_t>(version);
    return bytes;
}

template <class S>
void expect_newer_refused(S s, uint32_t newer)
{
    std::vector<uint8_t> bytes = store(s);
    bytes[base_size(s)] = static_cast<uint8_t>(newer);
    CArchive ar(bytes);
    S back;
    back.max_level = 77;
    try {
        back.Serialize(ar);
        ADD_FAILURE() << "version " << newer << " was taken";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
    }
    EXPECT_EQ(back.max_level, 77) << "a refused record leaves the object as it was";
}

std::unique_ptr<DALIGearsData> csv_of(const BaseDeviceSettings& s)
{
    CommonCSVData* out = nullptr;
    if (!s.make_csv_data(out, 0)) return nullptr;
    return std::unique_ptr<DALIGearsData>(static_cast<DALIGearsData*>(out));
}

DALIRGBW_DeviceSettings filled_rgbw()
{
    DALIRGBW_DeviceSettings s;
    s.set_groups(0x0005);
    for (size_t n = 0; n < 16; ++n) s.scenes[n] = {static_cast<uint8_t>(n * 10), {1, 2, static_cast<uint8_t>(n), 200}};
    s.min_level = 20;
    s.max_level = 240;
    s.power_on = {254, {10, 20, 30, 40}};
    s.system_failure = {255, {255, 255, 255, 255}};
    s.fade_time = 3;
    s.fade_rate = 7;
    s.gear_features = 0x81;
    s.channel_levels = {1, 2, 3, 4, 5, 6};
    s.assigned_colours = {0, 1, 2, 3, 255, 255};
    s.power_at_100_mw = 12345;
    s.colour_type_features = 0x80;
    s.scene_flags = 0x3ABCD;
    for (size_t bit : {1, 2, 3, 4, 5, 6, 7, 8, 21}) s.validity.set(bit);
    return s;
}

TEST(ColourGearSettings, RgbwRecordRoundTripsAndOlderVersionsKeepWhatTheyDoNotHold)
{
    DALIRGBW_DeviceSettings s = filled_rgbw();
    const std::vector<uint8_t> bytes = store(s);
    const size_t base = base_size(s);
    // version 4 | groups | 16 x 5 | 2 | 5 | 5 | 2 | 3 + 6 + 1 + 6 | 4 | 1 + 4
    ASSERT_EQ(bytes.size(), base + 4 + 2 + 80 + 2 + 5 + 5 + 2 + 16 + 4 + 5);
    EXPECT_EQ(bytes[base], 4);
    DALIRGBW_DeviceSettings back = load<DALIRGBW_DeviceSettings>(bytes);
    EXPECT_TRUE(back.fields_equal(s));

    // Version 3 stops before the colour type features; its scene flags are all set.
    DALIRGBW_DeviceSettings v3 = load<DALIRGBW_DeviceSettings>(as_version(s, 3, 4 + 2 + 80 + 2 + 5 + 5 + 2 + 16 + 4));
    EXPECT_EQ(v3.power_at_100_mw, 12345u);
    EXPECT_EQ(v3.colour_type_features, 0);
    EXPECT_EQ(v3.scene_flags, 0xFFFFu);
    EXPECT_TRUE(v3.validity.test(DALIRGBW_DeviceSettings::scene_flags_bit));
    // Version 1 ends with the fades; what follows keeps its prior value.
    DALIRGBW_DeviceSettings prior;
    prior.gear_features = 0x55;
    const std::vector<uint8_t> v1 = as_version(s, 1, 4 + 2 + 80 + 2 + 5 + 5 + 2);
    CArchive ar(v1);
    prior.Serialize(ar);
    EXPECT_EQ(prior.fade_rate, 7);
    EXPECT_EQ(prior.gear_features, 0x55);
    expect_newer_refused(s, 5);
}

TEST(ColourGearSettings, NewObjectsStoreTheSameBytesEveryTime)
{
    DALIRGB_DeviceSettings a, b;
    EXPECT_EQ(store(a), store(b));
    DALICWWW_DeviceSettings c, d;
    EXPECT_EQ(store(c), store(d));
}

TEST(ColourGearSettings, RgbXmlKeepsGroupsScenesAndPowerAndRefusesWhatIsNoValue)
{
    DALIRGBW_DeviceSettings s = filled_rgbw();
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    s.export_xml(node);
    EXPECT_STREQ(node.child("groups").text().get(), "0005");
    EXPECT_STREQ(node.child("power-100-pct").text().get(), "12.345");
    EXPECT_STREQ(node.child("scenes").find_child_by_attribute("scene", "number", "3").child("color-white").text().get(),
                 "200");

    DALIRGBW_DeviceSettings back;
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.groups, 0x0005);
    EXPECT_EQ(back.scenes, s.scenes);
    EXPECT_EQ(back.power_on, s.power_on);
    EXPECT_EQ(back.fade_time, 3);
    EXPECT_EQ(back.power_at_100_mw, 12345u);

    // Group texts: upper and lower case hex; too large or not hex gives 0.
    const std::pair<const char*, uint16_t> groups[] = {{"fffF", 0xFFFF}, {"10000", 0}, {"12G", 0}};
    for (const auto& [text, value] : groups) {
        node.child("groups").text().set(text);
        ASSERT_TRUE(back.import_xml(node));
        EXPECT_EQ(back.groups, value) << text;
    }
    // A scene numbered 16 or without a number changes nothing; a level of
    // 300 is no level; an absent key keeps the value.
    pugi::xml_node scenes = node.child("scenes");
    pugi::xml_node sixteen = scenes.append_child("scene");
    sixteen.append_attribute("number").set_value("16");
    sixteen.append_child("dap").text().set("9");
    scenes.append_child("scene").append_child("dap").text().set("9");
    node.child("max-level").text().set("300");
    node.remove_child("min-level");
    back.min_level = 33;
    ASSERT_TRUE(back.import_xml(node));
    for (const auto& scene : back.scenes) EXPECT_NE(scene.level, 9);
    EXPECT_EQ(back.max_level, 240);
    EXPECT_EQ(back.min_level, 33);
    // Without the power bit no power is written.
    s.validity.reset(DALIRGBW_DeviceSettings::power_bit);
    pugi::xml_document other;
    s.export_xml(other.append_child("device-settings"));
    EXPECT_FALSE(other.first_child().child("power-100-pct"));
}

// An import in the layout the gear's export writes takes every field: each
// one is checked against the value written into the file, so that a field
// the import drops shows (the system-failure entry above all, which no
// round trip of the power-on entry sees).
template <class S>
void expect_every_rgbwaf_field_imported()
{
    constexpr bool white = S::channel_count == 4;
    const std::string entry_white = white ? "<color-white>44</color-white>" : "";
    std::string scenes;
    for (int n = 0; n < 16; ++n) {
        scenes += "<scene number=\"" + std::to_string(n) + "\"><dap>" + std::to_string(100 + n) +
                  "</dap><color-red>" + std::to_string(n) + "</color-red><color-green>" + std::to_string(20 + n) +
                  "</color-green><color-blue>" + std::to_string(40 + n) + "</color-blue>" +
                  (white ? "<color-white>" + std::to_string(60 + n) + "</color-white>" : "") + "</scene>";
    }
    const std::string body =
        "<groups>8A01</groups><scenes>" + scenes +
        "</scenes><min-level>17</min-level><max-level>230</max-level>"
        "<power-on-level><dap>200</dap><color-red>11</color-red><color-green>12</color-green>"
        "<color-blue>13</color-blue>" + (white ? std::string("<color-white>14</color-white>") : "") +
        "</power-on-level><system-fail-level><dap>150</dap><color-red>41</color-red>"
        "<color-green>42</color-green><color-blue>43</color-blue>" + entry_white +
        "</system-fail-level><fade-time>9</fade-time><fade-rate>4</fade-rate>"
        "<power-100-pct>12.3456</power-100-pct>";

    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    S().export_xml(node);  // the common part
    for (const char* key : {"groups", "scenes", "min-level", "max-level", "power-on-level", "system-fail-level",
                            "fade-time", "fade-rate", "power-100-pct"})
        node.remove_child(key);
    pugi::xml_document fragment;
    ASSERT_TRUE(fragment.load_string(("<x>" + body + "</x>").c_str()));
    for (pugi::xml_node child : fragment.first_child().children()) node.append_copy(child);

    S s;
    s.groups = 0x1111;
    s.min_level = 1;
    s.max_level = 2;
    s.power_on.level = 3;
    s.system_failure.level = 4;
    s.system_failure.colour.fill(5);
    s.fade_time = 6;
    s.fade_rate = 7;
    ASSERT_TRUE(s.import_xml(node));
    EXPECT_EQ(s.groups, 0x8A01);
    for (size_t n = 0; n < 16; ++n) {
        EXPECT_EQ(s.scenes[n].level, 100 + n) << n;
        EXPECT_EQ(s.scenes[n].colour[0], n) << n;
        EXPECT_EQ(s.scenes[n].colour[1], 20 + n) << n;
        EXPECT_EQ(s.scenes[n].colour[2], 40 + n) << n;
        if constexpr (white) EXPECT_EQ(s.scenes[n].colour[3], 60 + n) << n;
    }
    EXPECT_EQ(s.min_level, 17);
    EXPECT_EQ(s.max_level, 230);
    EXPECT_EQ(s.power_on.level, 200);
    EXPECT_EQ(s.power_on.colour[0], 11);
    EXPECT_EQ(s.power_on.colour[1], 12);
    EXPECT_EQ(s.power_on.colour[2], 13);
    if constexpr (white) EXPECT_EQ(s.power_on.colour[3], 14);
    EXPECT_EQ(s.system_failure.level, 150);
    EXPECT_EQ(s.system_failure.colour[0], 41);
    EXPECT_EQ(s.system_failure.colour[1], 42);
    EXPECT_EQ(s.system_failure.colour[2], 43);
    if constexpr (white) EXPECT_EQ(s.system_failure.colour[3], 44);
    EXPECT_EQ(s.fade_time, 9);
    EXPECT_EQ(s.fade_rate, 4);
    EXPECT_EQ(s.power_at_100_mw, 12346u) << "12.3456 W to the nearest milliwatt";
}

TEST(ColourGearSettings, RgbAndRgbwImportTakeEveryField)
{
    expect_every_rgbwaf_field_imported<DALIRGB_DeviceSettings>();
    expect_every_rgbwaf_field_imported<DALIRGBW_DeviceSettings>();
}

TEST(ColourGearSettings, GearRowsCarryOnlyWhatIsKnown)
{
    DALIRGB_DeviceSettings rgb;
    rgb.fade_time = 3;
    rgb.fade_rate = 7;
    rgb.validity.set(DALIRGB_DeviceSettings::fade_time_bit);
    std::unique_ptr<DALIGearsData> row = csv_of(rgb);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->is_field_valid(DALIGearsData::fade_field)) << "the fade byte needs both bits";
    EXPECT_EQ(row->channel_count, 3);
    rgb.validity.set(DALIRGB_DeviceSettings::fade_rate_bit);
    row = csv_of(rgb);
    EXPECT_TRUE(row->is_field_valid(DALIGearsData::fade_field));
    EXPECT_EQ(row->fade, 0x37);
    EXPECT_EQ(csv_of(filled_rgbw())->channel_count, 4);

    // The 0-10 V LED interface's power is in milliwatts; the column is watts.
    DALI0_10LEDeviceSettings led;
    led.rated_power = 21500;
    led.validity.set(DALI0_10LEDeviceSettings::rated_power_bit);
    EXPECT_DOUBLE_EQ(csv_of(led)->power_100, 21.5);

    DALIDT7_DeviceSettings dt7;
    dt7.up_switch_on_threshold = 1; dt7.up_switch_off_threshold = 2; dt7.down_switch_on_threshold = 3; dt7.down_switch_off_threshold = 4;
    dt7.validity.set(DALIDT7_DeviceSettings::thresholds_bit);
    dt7.validity.set(DALIDT7_DeviceSettings::fade_time_bit);
    row = csv_of(dt7);
    EXPECT_FALSE(row->is_field_valid(DALIGearsData::fade_field));
    EXPECT_TRUE(row->is_field_valid(81));
    EXPECT_EQ(row->dt7_values[3], 1);
    EXPECT_EQ(row->dt7_values[6], 4);
    CommonCSVData* out = nullptr;
    EXPECT_FALSE(dt7.make_csv_data(out, 1)) << "one part only";
    EXPECT_EQ(out, nullptr);
}

TEST(ColourGearSettings, TunableWhiteVersionsXmlAndAbsentKeys)
{
    DALICWWW_DeviceSettings s;
    s.set_groups(0x8001);
    for (size_t n = 0; n < 16; ++n) s.scenes[n] = {static_cast<uint8_t>(n), static_cast<uint16_t>(153 + n)};
    s.max_level = 250;
    s.power_on_tc = 370;
    s.tc_coolest = 153;
    s.tc_warmest = 370;
    s.tc_step_count = 4;
    s.bank4[3] = 0x10;
    s.bank4[7] = 2;
    s.power_100_mw = 1500;
    s.supported_colour_types = 0x02;
    s.flag_mask = 0x1234;
    s.validity.set(DALICWWW_DeviceSettings::power_bit);
    const std::vector<uint8_t> bytes = store(s);
    EXPECT_TRUE(load<DALICWWW_DeviceSettings>(bytes).fields_equal(s));
    // Version 5: no colour types and flag word, which come back as 2 and 0x3FFFF.
    const size_t v5_length = bytes.size() - base_size(s) - 5;
    DALICWWW_DeviceSettings v5 = load<DALICWWW_DeviceSettings>(as_version(s, 5, v5_length));
    EXPECT_EQ(v5.supported_colour_types, 2);
    EXPECT_EQ(v5.flag_mask, 0x3FFFFu);
    EXPECT_TRUE(v5.validity.test(18));
    EXPECT_TRUE(v5.validity.test(19));
    EXPECT_EQ(v5.bank4[7], 2);
    expect_newer_refused(s, 7);

    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    s.export_xml(node);
    EXPECT_STREQ(node.child("groups").text().get(), "8001");
    EXPECT_STREQ(node.child("power-on-level").child("color-temperature").text().get(), "172");
    EXPECT_STREQ(node.child("power-100-pct").text().get(), "1.500");
    DALICWWW_DeviceSettings back;
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.scenes, s.scenes);
    EXPECT_EQ(back.tc_step_count, 4);
    EXPECT_EQ(back.bank4[3], 0x10);
    EXPECT_EQ(back.power_100_mw, 1500u);

    // A partial file: the scenes it does not name leave the scene, the
    // values it does not carry keep theirs.
    pugi::xml_node scenes = node.child("scenes");
    while (scenes.last_child() != scenes.first_child()) scenes.remove_child(scenes.last_child());
    node.remove_child("max-level");
    node.child("power-on-level").child("color-temperature").text().set("10000");
    back.max_level = 199;
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.scenes[0].level, 0);
    EXPECT_EQ(back.scenes[5].level, 255);
    EXPECT_EQ(back.scenes[5].colour_temperature, 0xFFFF);
    EXPECT_EQ(back.max_level, 199);
    EXPECT_EQ(back.power_on_tc, 370) << "a Tc beyond 16 bits is no value";
    // A number past its field's width is stored in that width: the low 8
    // or 16 bits of the file's number.
    const struct {
        const char* key;
        const char* text;
        unsigned expected;
    } wide[] = {
        {"min-level", "256", 0},      {"max-level", "510", 0xFE},        {"fade-time", "257", 1},
        {"coolest", "70000", 4464},   {"physical-warmest", "65536", 0}, {"auto-act-res", "1FF", 0xFF},
        {"tc-number-of-steps", "300", 44},
    };
    for (const auto& c : wide) {
        node.remove_child(c.key);
        node.append_child(c.key).text().set(c.text);
    }
    back.min_level = 10;
    ASSERT_TRUE(back.import_xml(node));
    const unsigned taken[] = {back.min_level,           back.max_level,           back.fade_time,
                              back.tc_coolest,          back.tc_physical_warmest, back.auto_activation_reset,
                              back.tc_step_count};
    for (size_t i = 0; i < std::size(wide); ++i) EXPECT_EQ(taken[i], wide[i].expected) << wide[i].key;
}

// A tunable-white file in the layout of the export, with every key the
// import takes: each field comes back from its own key (hexadecimal where
// the layout says so), so that a key the import drops shows.
TEST(ColourGearSettings, TunableWhiteImportTakesEveryField)
{
    std::string scenes;
    for (int n = 0; n < 16; ++n)
        scenes += "<scene number=\"" + std::to_string(n) + "\"><dap>" + std::to_string(100 + n) +
                  "</dap><color-temperature>" + fmt::format("{:X}", 0x100 + n) + "</color-temperature></scene>";
    const std::string body =
        "<groups>8A01</groups><scenes>" + scenes +
        "</scenes><min-level>17</min-level><max-level>230</max-level>"
        "<power-on-level><dap>200</dap><color-temperature>172</color-temperature></power-on-level>"
        "<system-fail-level><dap>150</dap><color-temperature>1F4</color-temperature></system-fail-level>"
        "<fade-time>9</fade-time><fade-rate>4</fade-rate>"
        "<coolest>153</coolest><warmest>370</warmest><physical-coolest>150</physical-coolest>"
        "<physical-warmest>400</physical-warmest>"
        "<l-mode-0>10</l-mode-0><l-mode-1>2</l-mode-1><l-mode-3>44</l-mode-3><l-mode-4>5</l-mode-4>"
        "<auto-act-res>81</auto-act-res><tc-number-of-steps>12</tc-number-of-steps>"
        "<power-100-pct>1.5</power-100-pct>";
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    DALICWWW_DeviceSettings().export_xml(node);  // the common part
    for (const char* key : {"groups", "scenes", "min-level", "max-level", "power-on-level", "system-fail-level",
                            "fade-time", "fade-rate", "coolest", "warmest", "physical-coolest", "physical-warmest",
                            "l-mode-0", "l-mode-1", "l-mode-3", "l-mode-4", "auto-act-res", "tc-number-of-steps",
                            "power-100-pct", "bank4"})
        node.remove_child(key);
    pugi::xml_document fragment;
    ASSERT_TRUE(fragment.load_string(("<x>" + body + "</x>").c_str()));
    for (pugi::xml_node child : fragment.first_child().children()) node.append_copy(child);

    DALICWWW_DeviceSettings s;
    s.groups = 0x1111;
    s.min_level = 1;
    s.max_level = 2;
    s.power_on_level = 3;
    s.power_on_tc = 3;
    s.system_failure_level = 4;
    s.system_failure_tc = 4;
    s.fade_time = 6;
    s.fade_rate = 7;
    s.tc_coolest = s.tc_warmest = s.tc_physical_coolest = s.tc_physical_warmest = 8;
    s.auto_activation_reset = 9;
    s.tc_step_count = 1;
    ASSERT_TRUE(s.import_xml(node));
    EXPECT_EQ(s.groups, 0x8A01);
    for (size_t n = 0; n < 16; ++n) {
        EXPECT_EQ(s.scenes[n].level, 100 + n) << n;
        EXPECT_EQ(s.scenes[n].colour_temperature, 0x100 + n) << n;
    }
    EXPECT_EQ(s.min_level, 17);
    EXPECT_EQ(s.max_level, 230);
    EXPECT_EQ(s.power_on_level, 200);
    EXPECT_EQ(s.power_on_tc, 0x172);
    EXPECT_EQ(s.system_failure_level, 150);
    EXPECT_EQ(s.system_failure_tc, 0x1F4);
    EXPECT_EQ(s.fade_time, 9);
    EXPECT_EQ(s.fade_rate, 4);
    EXPECT_EQ(s.tc_coolest, 153);
    EXPECT_EQ(s.tc_warmest, 370);
    EXPECT_EQ(s.tc_physical_coolest, 150);
    EXPECT_EQ(s.tc_physical_warmest, 400);
    EXPECT_EQ(s.bank4[3], 0x10);
    EXPECT_EQ(s.bank4[4], 0x02);
    EXPECT_EQ(s.bank4[6], 0x44);
    EXPECT_EQ(s.bank4[7], 0x05);
    EXPECT_EQ(s.auto_activation_reset, 0x81);
    EXPECT_EQ(s.tc_step_count, 12);
    EXPECT_EQ(s.power_100_mw, 1500u);
}

// The milliwatts that settings of class S holding `kept` in `member` take
// from a "power-100-pct" of `text`.
template <class S, class Holder>
uint32_t imported_power(const char* text, uint32_t Holder::*member, uint32_t kept)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    S().export_xml(node);
    node.remove_child("power-100-pct");
    node.append_child("power-100-pct").text().set(text);
    S s;
    s.*member = kept;
    EXPECT_TRUE(s.import_xml(node));
    return s.*member;
}

// "power-100-pct" is watts; the settings keep the integer part of the
// milliwatts, and a text that is no plain positive number keeps the value.
TEST(ColourGearSettings, TunableWhitePowerImportKeepsTheIntegerPartOfTheMilliwatts)
{
    struct power_case {
        const char* text;
        uint32_t mw;
    };
    constexpr uint32_t kept = 777;
    for (const power_case c : {power_case{"0.0019", 1}, power_case{"12.345", 12345}, power_case{"21.9999", 21999},
                               power_case{"1.5", 1500}, power_case{"40", 40000}, power_case{".5", 500},
                               power_case{"4294967.295", 4294967295u}, power_case{"4294967.296", kept},
                               power_case{"-1.5", kept}, power_case{"1.5 W", kept}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(imported_power<DALICWWW_DeviceSettings>(c.text, &DALICWWW_DeviceSettings::power_100_mw, kept), c.mw);
    }
}

// The colour gear's power at 100 % goes to the nearest milliwatt; a power
// no milliwatt count holds (negative, past 32 bits) keeps the value held.
TEST(ColourGearSettings, RgbPowerImportRoundsAndKeepsWhatNoCountHolds)
{
    struct power_case {
        const char* text;
        uint32_t mw;
    };
    constexpr uint32_t kept = 777;
    for (const power_case c : {power_case{"12.3456", 12346}, power_case{"0.0005", 1}, power_case{"40", 40000},
                               power_case{"4294967.295", 4294967295u}, power_case{"4294967.296", kept},
                               power_case{"-1.5", kept}, power_case{"-0.0004", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(imported_power<DALIRGB_DeviceSettings>(c.text, &DALIRGB_DeviceSettings::power_at_100_mw, kept), c.mw);
    }
}

// In the device list the power-on colour record comes first (the columns
// "PowerOn Colour Type" and its six values), then the system-failure one
// ("SysFail Colour Type" ...): a colour-temperature record is type 1 with
// the Tc word and five empty values.
TEST(ColourGearSettings, TunableWhiteCsvRowHasThePowerOnColourBeforeTheSystemFailureColour)
{
    DALICWWW_DeviceSettings s;
    s.power_on_level = 200;
    s.power_on_tc = 370;
    s.system_failure_level = 150;
    s.system_failure_tc = 500;
    s.validity.set(DALICWWW_DeviceSettings::power_on_bit);
    s.validity.set(DALICWWW_DeviceSettings::system_failure_bit);
    std::unique_ptr<DALIGearsData> row = csv_of(s);
    ASSERT_TRUE(row);
    std::string text;
    row->write_row(text);
    EXPECT_NE(text.find(";1;370;;;;;;1;500;;;;;"), std::string::npos) << text;
    s.validity.reset(DALICWWW_DeviceSettings::system_failure_bit);
    text.clear();
    csv_of(s)->write_row(text);
    // Only the power-on colour known: the columns after it stay empty.
    const size_t at = text.find(";1;370;");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find_first_not_of(';', at + 6), std::string::npos) << text;
}

// The RGB gear's list row keeps the device list's column heads: the
// power-on colour under the power-on head (field 104) first, then the
// system-failure colour under "SysFail Colour Type" (105); an RGBWAF record
// is type 3 with one value per channel.
TEST(ColourGearSettings, RgbCsvRowHasThePowerOnColourUnderItsHeadBeforeTheSystemFailureColour)
{
    DALIRGB_DeviceSettings s;
    s.power_on = {200, {10, 20, 30}};
    s.system_failure = {150, {40, 50, 60}};
    s.validity.set(DALIRGB_DeviceSettings::power_on_bit);
    s.validity.set(DALIRGB_DeviceSettings::system_failure_bit);
    std::unique_ptr<DALIGearsData> row = csv_of(s);
    ASSERT_TRUE(row);
    std::string text;
    row->write_row(text);
    EXPECT_NE(text.find(";3;10;20;30;;;;3;40;50;60;;;"), std::string::npos) << text;
    EXPECT_EQ(row->power_on_colour.values[0], 10);
    EXPECT_EQ(row->system_failure_colour.values[0], 40);
}

TEST(ColourGearSettings, BlindsTablesUpTo63AndNoMore)
{
    DALIJalousie_DeviceSettings s;
    s.set_groups(3);
    for (uint8_t i = 0; i < 63; ++i)
        s.commands.push_back({0x80, 0, static_cast<uint8_t>(16 + i % 16), static_cast<uint16_t>(i * 10)});
    DALIJalousie_DeviceSettings back = load<DALIJalousie_DeviceSettings>(store(s));
    EXPECT_EQ(back.commands, s.commands);
    DALIJalousie_DeviceSettings empty;
    EXPECT_TRUE(load<DALIJalousie_DeviceSettings>(store(empty)).commands.empty());

    // A count of 64 is no table of this class: an archive error, not a misread file.
    std::vector<uint8_t> bytes = store(s);
    bytes[base_size(s) + 6] = 64;
    bytes.insert(bytes.end(), {1, 0, 0, 0, 0, 0, 0, 0, 0});
    CArchive ar(bytes);
    DALIJalousie_DeviceSettings refused;
    EXPECT_THROW(refused.Serialize(ar), platform::CArchiveException);
    // An entry of version 2 refuses the whole record.
    bytes = store(s);
    bytes[base_size(s) + 10] = 2;
    CArchive newer(bytes);
    EXPECT_THROW(refused.Serialize(newer), platform::CUserException);
    EXPECT_TRUE(refused.commands.empty());

    EXPECT_FALSE(refused.assign(DALICWWW_DeviceSettings()));
    // Bank 5 cells: flags, reserved, command, travel time low, high.
    DALIJalousie_DeviceSettings one;
    one.commands = {{0xC0, 7, 18, 0x0102}};
    EXPECT_EQ(one.table_bytes(), (std::vector<uint8_t>{0xC0, 7, 18, 0x02, 0x01}));
    EXPECT_EQ(DALIJalousie_DeviceSettings::entries_from_bytes(one.table_bytes()), one.commands);
    EXPECT_EQ(DALIJalousie_DeviceSettings::entries_for_last_cell(17), 3u);

    // The CSV row is made whatever the slot held before: the groups go in as field 32.
    DALIGearsData earlier;
    CommonCSVData* slot = &earlier;
    ASSERT_TRUE(s.make_csv_data(slot, 0));
    ASSERT_NE(slot, &earlier);
    std::unique_ptr<DALIGearsData> row(static_cast<DALIGearsData*>(slot));
    EXPECT_EQ(row->groups, 3);
    EXPECT_TRUE(row->is_field_valid(32));
    CommonCSVData* none = nullptr;
    EXPECT_FALSE(s.make_csv_data(none, 1));
}

// Copying the fields of another object takes every field of the class, bank
// 4 of the tunable-white gear whole, and leaves the validity bits alone.
TEST(ColourGearSettings, CopyingTheFieldsLeavesTheBasePart)
{
    DALICWWW_DeviceSettings cw;
    cw.groups = 0x8001;
    cw.scenes[3] = {100, 250};
    cw.max_level = 250;
    cw.power_on_tc = 370;
    cw.system_failure_tc = 153;
    cw.tc_physical_warmest = 500;
    cw.reserved_b = {1, 2};
    cw.feature_bytes = {1, 2, 3, 4, 5};
    cw.tc_step_count = 9;
    cw.actual_tc = 300;
    cw.bank4[12] = 3;
    cw.power_100_mw = 1500;
    cw.flag_mask = 0x55;
    cw.validity.set(DALICWWW_DeviceSettings::power_bit);
    DALICWWW_DeviceSettings cw_copy;
    cw_copy.validity.set(DALICWWW_DeviceSettings::groups_bit);
    cw_copy.copy_fields_from(cw);
    EXPECT_TRUE(cw_copy.fields_equal(cw));
    EXPECT_EQ(cw_copy.bank4[12], optional_byte(3));
    EXPECT_TRUE(cw_copy.validity.test(DALICWWW_DeviceSettings::groups_bit));
    EXPECT_FALSE(cw_copy.validity.test(DALICWWW_DeviceSettings::power_bit));

    DALIDT7_DeviceSettings dt7;
    dt7.groups = 0x10;
    dt7.scene_levels.fill(200);
    dt7.system_failure_level = 7;
    dt7.up_switch_on_threshold = 5; dt7.up_switch_off_threshold = 6; dt7.down_switch_on_threshold = 7; dt7.down_switch_off_threshold = 8;
    dt7.feature_bits = 2;
    dt7.maker_capabilities = 0x1234;
    dt7.maker_options = 0x10;
    dt7.error_hold_off_time = 9;
    dt7.rated_power_mw = 5000;
    dt7.validity.set(DALIDT7_DeviceSettings::thresholds_bit);
    DALIDT7_DeviceSettings dt7_copy;
    dt7_copy.copy_dt7_values(dt7);
    EXPECT_TRUE(dt7_copy.values_equal(dt7));
    EXPECT_FALSE(dt7_copy.validity.test(DALIDT7_DeviceSettings::thresholds_bit));
}

TEST(ColourGearSettings, SwitchingGearVersionsAndReadRequired)
{
    DALIDT7_DeviceSettings s;
    s.set_groups(0x10);
    s.scene_levels.fill(200);
    s.min_level = 1;
    s.up_switch_on_threshold = 5; s.up_switch_off_threshold = 6; s.down_switch_on_threshold = 7; s.down_switch_off_threshold = 8;
    s.maker_capabilities = 0x1234;
    s.maker_options = 0x10;
    s.feature_bits = 2;
    s.features = 0x08;
    s.rated_power_mw = 5000;
    const std::vector<uint8_t> bytes = store(s);
    EXPECT_TRUE(load<DALIDT7_DeviceSettings>(bytes).values_equal(s));
    // Version 1: the levels, thresholds and maker words, nothing later.
    DALIDT7_DeviceSettings v1 = load<DALIDT7_DeviceSettings>(as_version(s, 1, 4 + 2 + 16 + 6 + 4 + 4));
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(v1.threshold(k), s.threshold(k)) << k;
    EXPECT_EQ(v1.maker_capabilities, 0x1234);
    EXPECT_EQ(v1.feature_bits, 0u);
    EXPECT_EQ(v1.rated_power_mw, 0u);
    expect_newer_refused(s, 5);
    DALIDT7_DeviceSettings fresh;
    EXPECT_TRUE(load<DALIDT7_DeviceSettings>(store(fresh)).is_read_required());
    EXPECT_EQ(DALIDT7_DeviceSettings::feature_bits_of(0xD9), 0x1Fu);
    EXPECT_EQ(DALIDT7_DeviceSettings::feature_bits_of(0x08), 0x2u);
    EXPECT_FALSE(fresh.assign(DALIRGB_DeviceSettings()));
}

// The switching gear's part of a network-file record, byte by byte after
// the base part, little-endian: version 4 (int32), groups (uint16), 16
// scene levels, min, max, power-on, system failure, fade time, fade rate,
// the four thresholds (up on, up off, down on, down off), the maker
// capabilities and options (uint16 each), the feature bits (uint32),
// features, gear type, switch status, error hold-off time, and the rated
// power in mW (uint32): 48 bytes. A version 1 record (36 bytes) ends after
// the maker options; what it lacks keeps its previous value.
TEST(ColourGearSettings, SwitchingGearRecordBytes)
{
    DALIDT7_DeviceSettings s;
    s.set_groups(0x1234);
    for (uint8_t n = 0; n < 16; ++n) s.scene_levels[n] = static_cast<uint8_t>(0x10 + n);
    s.min_level = 0x21;
    s.max_level = 0x22;
    s.power_on_level = 0x23;
    s.system_failure_level = 0x24;
    s.fade_time = 0x05;
    s.fade_rate = 0x06;
    s.up_switch_on_threshold = 0x31; s.up_switch_off_threshold = 0x32; s.down_switch_on_threshold = 0x33; s.down_switch_off_threshold = 0x34;
    s.maker_capabilities = 0x4142;
    s.maker_options = 0x4344;
    s.feature_bits = 0x51525354;
    s.features = 0x61;
    s.gear_type = 0x62;
    s.switch_status = 0x63;
    s.error_hold_off_time = 0x64;
    s.rated_power_mw = 0x71727374;
    const std::vector<uint8_t> bytes = store(s);
    const size_t base = base_size(s);
    const std::vector<uint8_t> own(bytes.begin() + static_cast<std::ptrdiff_t>(base), bytes.end());
    const std::vector<uint8_t> expected = {
        0x04, 0x00, 0x00, 0x00,  // version
        0x34, 0x12,              // groups
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
        0x21, 0x22, 0x23, 0x24, 0x05, 0x06,  // min, max, power on, system failure, fade time, fade rate
        0x31, 0x32, 0x33, 0x34,              // thresholds
        0x42, 0x41, 0x44, 0x43,              // maker capabilities, maker options
        0x54, 0x53, 0x52, 0x51,              // feature bits
        0x61, 0x62, 0x63, 0x64,              // features, gear type, switch status, error hold-off
        0x74, 0x73, 0x72, 0x71,              // rated power, mW
    };
    EXPECT_EQ(own, expected);

    std::vector<uint8_t> v1(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(base));
    v1.insert(v1.end(), expected.begin(), expected.begin() + 36);
    v1[base] = 1;
    CArchive ar(v1);
    DALIDT7_DeviceSettings back;
    back.feature_bits = 9;
    back.gear_type = 7;
    back.rated_power_mw = 1500;
    back.Serialize(ar);
    EXPECT_EQ(back.groups, 0x1234);
    EXPECT_EQ(back.scene_levels, s.scene_levels);
    EXPECT_EQ(back.min_level, 0x21);
    EXPECT_EQ(back.max_level, 0x22);
    EXPECT_EQ(back.power_on_level, 0x23);
    EXPECT_EQ(back.system_failure_level, 0x24);
    EXPECT_EQ(back.fade_time, 0x05);
    EXPECT_EQ(back.fade_rate, 0x06);
    EXPECT_EQ(back.up_switch_on_threshold, 0x31);
    EXPECT_EQ(back.up_switch_off_threshold, 0x32);
    EXPECT_EQ(back.down_switch_on_threshold, 0x33);
    EXPECT_EQ(back.down_switch_off_threshold, 0x34);
    EXPECT_EQ(back.maker_capabilities, 0x4142);
    EXPECT_EQ(back.maker_options, 0x4344);
    EXPECT_EQ(back.feature_bits, 9u) << "not in a version 1 record";
    EXPECT_EQ(back.gear_type, 7);
    EXPECT_EQ(back.rated_power_mw, 1500u);
}

TEST(ColourGearSettings, LedInterfaceRecordConversionAndFeatures)
{
    DALI0_10LEDeviceSettings s;
    s.features = 0x220;
    s.set_groups(0x12345);
    EXPECT_EQ(s.groups, 0x2345);
    s.output_range = 1;
    s.ext_bank[16] = 9;
    s.converter_status = 4;
    s.rated_power = 7000;
    s.dt1_settings.emergency_level = 100;
    const std::vector<uint8_t> bytes = store(s);
    EXPECT_TRUE(load<DALI0_10LEDeviceSettings>(bytes).values_equal(s));

    // A bank-cell count of 20: 17 cells kept, three skipped, the next field read right.
    std::vector<uint8_t> longer = bytes;
    const size_t count_at = base_size(s) + 4 + 4 + 2 + 16 + 6 + 4 + 4 + 1;
    ASSERT_EQ(longer[count_at], 17);
    longer[count_at] = 20;
    longer.insert(longer.begin() + static_cast<long>(count_at + 1 + 17), {0xAA, 0xBB, 0xCC});
    DALI0_10LEDeviceSettings wide = load<DALI0_10LEDeviceSettings>(longer);
    EXPECT_EQ(wide.ext_bank[16], 9);
    EXPECT_EQ(wide.dt1_settings.emergency_level, 100);
    EXPECT_EQ(wide.rated_power, 7000);
    expect_newer_refused(s, 4);

    // Plain gear settings whose only known value is the system-failure
    // level: nothing carries over as known, the device must be read.
    BaseClass0_DeviceSettings plain;
    plain.max_level = 200;
    plain.validity.set(BaseClass0_DeviceSettings::system_failure_level_bit);
    DALI0_10LEDeviceSettings converted(plain);
    EXPECT_EQ(converted.max_level, 200);
    EXPECT_TRUE(converted.validity.get_set_bit_indices().empty());
    EXPECT_TRUE(converted.is_read_required());
    plain.validity.set(BaseClass0_DeviceSettings::fade_rate_bit);
    EXPECT_TRUE(DALI0_10LEDeviceSettings(plain).validity.test(DALI0_10LEDeviceSettings::fade_rate_bit));

    EXPECT_TRUE(s.has_feature(301, DALI0_10LEDeviceSettings::customised_range));
    EXPECT_TRUE(s.has_feature(301, DALI0_10LEDeviceSettings::auto_calibration));
    EXPECT_FALSE(s.has_feature(324, DALI0_10LEDeviceSettings::auto_calibration));
    EXPECT_TRUE(s.has_feature(324, DALI0_10LEDeviceSettings::invert_pwm));
    EXPECT_FALSE(s.has_feature(323, DALI0_10LEDeviceSettings::customised_range));
}

TEST(ColourGearSettings, EveryFamilyClassIsRegistered)
{
    install_colour_gear_pages();
    for (const char* name : {"DALICWWW_DeviceSettings", "DALIRGB_DeviceSettings", "DALIRGBW_DeviceSettings",
                             "DALI0_10LEDeviceSettings", "DALIDT7_DeviceSettings", "DALIJalousie_DeviceSettings"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<BaseDeviceSettings> made = settings_classes().make(name);
        ASSERT_TRUE(made);
        EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, name);
        EXPECT_TRUE(platform::archive_classes().find(name));
        const settings_family* family = settings_families().find(name);
        ASSERT_NE(family, nullptr);
        EXPECT_TRUE(family->is_of(*made));
        EXPECT_TRUE(family->dali1_fields(*made).groups);
    }
    // The RGB family does not take RGBW settings for its own.
    EXPECT_FALSE(settings_families().find("DALIRGB_DeviceSettings")->is_of(DALIRGBW_DeviceSettings()));
    const std::vector<std::string> open = unregistered_settings_class_names(settings_classes());
    for (const char* name : {"DALICWWW_DeviceSettings", "DALIRGBW_DeviceSettings", "DALIDT7_DeviceSettings"})
        EXPECT_EQ(std::count(open.begin(), open.end(), name), 0) << name;
    EXPECT_TRUE(settings_converters().has("BaseClass0_DeviceSettings", "DALI0_10LEDeviceSettings"));
}

}  // namespace
