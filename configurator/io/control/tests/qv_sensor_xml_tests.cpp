// The QV sensor's settings export and import, and its device-list rows.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

#include "common/text/base64.h"
#include "configurator/io/control/qv_sensor_io.h"
#include "configurator/model/csv_data.h"

namespace {

using S = DALIQV_DeviceSettings;

std::vector<uint8_t> run(size_t n, uint8_t from)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
    return v;
}

// A device element as the settings export writes it, with the settings
// element the family fills.
struct document {
    document(int type, int product, int features, int firmware = 4, int build = 1)
    {
        pugi::xml_node device = doc.append_child("device");
        device.append_child("type").text() = type;
        pugi::xml_node p = device.append_child("properties");
        p.append_child("extype").text() = product;
        p.append_child("features").text() = features;
        pugi::xml_node info = p.append_child("production-info");
        info.append_child("firmware").text() = std::to_string(firmware).c_str();
        info.append_child("build").text() = std::to_string(build).c_str();
        settings = device.append_child("settings");
    }
    std::string text() const
    {
        std::ostringstream out;
        doc.save(out);
        return out.str();
    }
    pugi::xml_document doc;
    pugi::xml_node settings;
};

S sensor_with_tables()
{
    S s;
    s.mode_byte = 0x32;
    s.event_address = 0x0B;
    s.short_address = 0x15;
    s.short_address_given = 1;
    s.temperature_correction = 4;
    s.auto_control = 1;
    s.reference_light_level = 62;
    s.validity.set(S::auto_control_bit);
    s.validity.set(S::reference_level_bit);
    // Motion: destinations, commands, a delay, light mode, threshold, hysteresis.
    s.tables[8] = {0xFF, 0x83, 0x05, 0, 5, 170, 0xC3, 0x40, 0, 0, 0x41, 0, 25, 100, 0};
    s.tables[9] = {0xFF, 0, 0, 0, 32, 33, 0x40, 0x81, 30, 60, 1, 0, 8, 0, 0};
    s.tables[10] = {0x07, 0, 0, 0, 32, 32, 64, 64, 120, 20, 1, 0, 0, 0};
    s.tables[11] = {255, 0, 3, 5};
    std::vector<uint8_t> scenes(80, 0);
    scenes[0] = 5, scenes[1] = 200, scenes[2] = 0x83;                    // scene 0: level
    scenes[5 * 3] = 6, scenes[5 * 3 + 1] = 16 + 9, scenes[5 * 3 + 2] = 1;  // scene 3: goto scene 9
    scenes[5 * 7] = 7, scenes[5 * 7 + 1] = 40;                           // scene 7: 320 lux
    scenes[5 * 15] = 8, scenes[5 * 15 + 1] = 0x81, scenes[5 * 15 + 4] = 0x09;
    s.tables[12] = scenes;
    return s;
}

}  // namespace

TEST(QvSensorXml, ExportAndImportGiveBackEveryCarriedValue)
{
    const S s = sensor_with_tables();
    document d(5, 1020, 11);
    s.export_xml(d.settings);
    S back;
    back.tables[3] = {1, 2, 3};  // a table the document does not hold goes
    ASSERT_TRUE(back.import_xml(d.settings)) << d.text();
    EXPECT_EQ(back.mode_byte, s.mode_byte);
    EXPECT_EQ(back.event_address, s.event_address);
    EXPECT_EQ(back.short_address, s.short_address);
    EXPECT_EQ(back.short_address_given, 1u);
    EXPECT_EQ(back.temperature_correction, 4);
    EXPECT_EQ(back.auto_control, 1);
    EXPECT_EQ(back.reference_light_level, 62);
    EXPECT_TRUE(back.validity.test(S::auto_control_bit));
    EXPECT_EQ(back.tables.count(3), 0u);
    // Every carried byte; the motion delay of 0 comes back as 0.
    EXPECT_EQ(back.tables.at(8), s.tables.at(8));
    EXPECT_EQ(back.tables.at(9), s.tables.at(9));
    EXPECT_EQ(back.tables.at(10), s.tables.at(10));
    // The power-on command is carried by the corridor form alone.
    EXPECT_EQ(back.tables.at(11), (std::vector<uint8_t>{0, 0, 3, 5}));
    EXPECT_EQ(back.tables.at(12), s.tables.at(12));
    // The texts of the export.
    const pugi::xml_node e = d.settings;
    EXPECT_STREQ(e.child("motion-sensor").child("y-cmd-delay").text().get(), "10");
    EXPECT_STREQ(e.child("temp-sensor").child("switching-param").child("threshold").text().get(), "20.0");
    EXPECT_STREQ(e.child("temp-sensor").child("switching-param").child("hysteresis").text().get(), "2.0");
    EXPECT_STREQ(e.child("sensor-mode").attribute("event_address").value(), "A5");
    EXPECT_EQ(e.child("operation-mode").text().as_int(), 3);
}

TEST(QvSensorXml, CorridorFormAndTheFeatureBitsChooseTheSections)
{
    S s;
    s.tables[8] = {0xFF, 0, 0, 0, 254, 100, 0, 0x40, 0, 0x85, 0, 4, 0x79, 30, 20, 90};
    s.tables[11] = {5, 0x40};
    document d(5, 1011, 1);  // motion only: no light, temperature or IR section
    s.export_xml(d.settings);
    const pugi::xml_node c = d.settings.child("corridor-control");
    ASSERT_TRUE(c) << d.text();
    EXPECT_STREQ(c.child("max-time").text().get(), "5");
    EXPECT_STREQ(c.child("mid-time").text().get(), "60");
    EXPECT_EQ(c.child("off-command").attribute("fade").as_int(), 5);
    EXPECT_STREQ(c.child("power-on-command").attribute("command").value(), "5");
    EXPECT_FALSE(d.settings.child("light-sensor"));
    EXPECT_FALSE(d.settings.child("irda-controls"));
    S back;
    ASSERT_TRUE(back.import_xml(d.settings));
    std::vector<uint8_t> expected = s.tables[8];
    expected[10] = 0;  // written as 5 s, read back as no 15-second step
    EXPECT_EQ(back.tables.at(8), expected);
    EXPECT_EQ(back.tables.at(11), s.tables.at(11));

    // Version firmware << 8 | build (hexadecimal texts), a missing value 0:
    // firmware 4.14 ("40E") without a build is 0x040E00, above 4.13 build 3,
    // so the corridor form; 4.13 build 3 itself is not above it (the motion
    // form).
    document no_build(5, 1020, 1);
    pugi::xml_node info = no_build.doc.child("device").child("properties").child("production-info");
    info.child("firmware").text() = "40E";
    info.remove_child("build");
    s.export_xml(no_build.settings);
    EXPECT_TRUE(no_build.settings.child("corridor-control")) << no_build.text();
    document at_limit(5, 1020, 1, 0x413, 3);
    at_limit.doc.child("device").child("properties").child("production-info").child("firmware").text() = "40D";
    s.export_xml(at_limit.settings);
    EXPECT_TRUE(at_limit.settings.child("motion-sensor")) << at_limit.text();

    // An empty object with no feature bit writes its sensor mode alone.
    document empty(5, 1020, 0);
    S().export_xml(empty.settings);
    std::vector<std::string> names;
    for (pugi::xml_node n : empty.settings.children()) names.push_back(n.name());
    EXPECT_EQ(names, (std::vector<std::string>{"validity", "sensor-mode"}));
}

TEST(QvSensorXml, InfraredKeysWithTheirMacroData)
{
    S s;
    s.ir_mode = 3;
    s.button_status = 0x5AF;
    std::vector<uint8_t> key0(40, 0);
    key0[0] = 0xFF, key0[4] = 4, key0[5] = 5, key0[6] = 0x60, key0[7] = 0x60, key0[8] = 2, key0[9] = 7,
    key0[10] = 0x08 | 12 << 4 | 3, key0[11] = 16;
    for (size_t i = 16; i < key0.size(); ++i) key0[i] = static_cast<uint8_t>(i * 7);
    s.tables[0] = key0;
    std::vector<uint8_t> key8(14, 0);
    key8[4] = 100, key8[6] = 0x82, key8[10] = 0x10;
    s.tables[10] = key8;  // key 8 sits in table 10
    document d(7, 1030, 4);
    s.export_xml(d.settings);
    EXPECT_STREQ(d.settings.child("ir_mode").attribute("btn_status").value(), "5AF");
    pugi::xml_node first = d.settings.child("irda-controls").child("irda-control");
    ASSERT_TRUE(first) << d.text();
    EXPECT_STREQ(first.child("power-up").attribute("command").value(), "scene12");
    S back;
    ASSERT_TRUE(back.import_xml(d.settings)) << d.text();
    EXPECT_EQ(back.button_status, 0x5AFu);
    EXPECT_EQ(back.ir_mode, 3);
    EXPECT_EQ(back.tables.at(0), key0);
    EXPECT_EQ(back.tables.at(10), key8);
}

TEST(QvSensorXml, BadMacroDataAndBadValues)
{
    const S before = sensor_with_tables();
    const auto import = [&](const std::string& macro_text, S& s) {
        document d(7, 1030, 4);
        pugi::xml_node k = d.settings.append_child("validity");
        k.text() = "01";
        k.append_attribute("version") = 99;
        pugi::xml_node key = d.settings.append_child("irda-controls").append_child("irda-control");
        key.append_attribute("index") = 2;
        pugi::xml_node x = key.append_child("x-command");
        x.append_attribute("macro") = 1;
        key.append_child("macro-data").text() = macro_text.c_str();
        return s.import_xml(d.settings);
    };
    // A text cut off inside a byte is refused and nothing changes.
    {
        S s = before;
        EXPECT_FALSE(import("AAECAwQF\r\nB", s));
        EXPECT_EQ(s.tables, before.tables);
        EXPECT_EQ(s.mode_byte, before.mode_byte);
    }
    // More than 1000 bytes are left out; a macro longer than the key's
    // bytes 16..254 grows the table to 16 + its length, the bytes past 254
    // stay 0.
    {
        S s = before;
        ASSERT_TRUE(import(base64_encode(std::vector<uint8_t>(1001, 9)), s));
        EXPECT_EQ(s.tables.at(2).size(), 14u);
        ASSERT_TRUE(import(base64_encode(std::vector<uint8_t>(250, 9)), s));
        const auto& t = s.tables.at(2);
        ASSERT_EQ(t.size(), 266u);
        EXPECT_EQ(t[16], 9);
        EXPECT_EQ(t[254], 9);
        EXPECT_EQ(t[255], 0);
        EXPECT_EQ(t[265], 0);
    }
    // No validity element: the import fails and changes nothing.
    {
        S s = before;
        document d(5, 1020, 11);
        d.settings.append_child("sensor-mode").text() = 3;
        EXPECT_FALSE(s.import_xml(d.settings));
        EXPECT_EQ(s.mode_byte, before.mode_byte);
    }
    // Keys that are absent keep the light values; a scene without an index
    // is skipped, index 20 fills the last record; a number with other
    // characters is absent.
    {
        S s = before;
        document d(5, 1020, 11);
        before.export_xml(d.settings);
        pugi::xml_node light = d.settings.child("light-sensor");
        light.remove_child("auto-control");
        light.remove_child("ref-light-level");
        light.child("switching-param").child("hysteresis").text() = "6x";
        pugi::xml_node scenes = d.settings.child("customized-scenes");
        pugi::xml_node lost = scenes.append_child("scene");
        lost.text() = 7;
        lost.append_attribute("lc-setpoint") = 80;
        pugi::xml_node late = scenes.append_child("scene");
        late.text() = 7;
        late.append_attribute("index") = 20;
        late.append_attribute("lc-setpoint") = 80;
        s.auto_control = 3;
        s.reference_light_level = 77;
        ASSERT_TRUE(s.import_xml(d.settings));
        EXPECT_EQ(s.auto_control, 3);
        EXPECT_EQ(s.reference_light_level, 77);
        EXPECT_EQ(s.tables.at(9)[9], 0);
        const auto& t12 = s.tables.at(12);
        EXPECT_EQ(t12[75], 7);
        EXPECT_EQ(t12[76], 10);
        EXPECT_EQ(t12[0], 5);
    }
}

// The temperature switching values are degrees Celsius in half-degree
// steps from -40 and kelvin in tenths: a text between two steps takes the
// nearer one, and a value past the byte's steps takes the last step.
TEST(QvSensorXml, TemperatureValuesTakeTheNearestStep)
{
    const struct {
        const char* threshold;
        const char* hysteresis;
        uint8_t threshold_byte, hysteresis_byte;
    } cases[] = {
        {"20.0", "2.0", 120, 20},   // the exported texts come back as they were
        {"20.3", "0.26", 121, 3},   // 120.6 and 2.6 steps
        {"20.2", "0.24", 120, 2},   // 120.4 and 2.4 steps
        {"-39.8", "0.7", 0, 7},     // 0.4 steps; 0.7 K is 7 tenths, not 6
        {"100.0", "30.0", 255, 255},  // 280 and 300 steps: the last one
        {"-50.0", "-1.0", 0, 0},      // below the first step: the first one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threshold);
        document d(5, 1020, 11);
        S().export_xml(d.settings);
        pugi::xml_node p = d.settings.append_child("temp-sensor").append_child("switching-param");
        p.append_child("threshold").text() = c.threshold;
        p.append_child("hysteresis").text() = c.hysteresis;
        S s;
        ASSERT_TRUE(s.import_xml(d.settings)) << d.text();
        ASSERT_EQ(s.tables.at(10).size(), 14u);
        EXPECT_EQ(s.tables.at(10)[8], c.threshold_byte);
        EXPECT_EQ(s.tables.at(10)[9], c.hysteresis_byte);
    }
}

TEST(QvSensorXml, KeysNeverTakeTheSensorTables)
{
    const auto sensor_document = [](const std::vector<int>& key_indexes, bool with_temperature) {
        auto d = std::make_unique<document>(6, 1030, 7);
        S s;
        s.tables[8] = std::vector<uint8_t>(15, 1);
        if (with_temperature) s.tables[10] = {0x07, 0, 0, 0, 32, 32, 64, 64, 120, 20, 1, 0, 0, 0};
        s.export_xml(d->settings);
        if (with_temperature) {
            // A temperature section the device's features would not write.
            document t(5, 1020, 8);
            s.export_xml(t.settings);
            d->settings.append_copy(t.settings.child("temp-sensor"));
        }
        pugi::xml_node list = d->settings.child("irda-controls");
        if (!list) list = d->settings.append_child("irda-controls");
        for (int index : key_indexes) {
            pugi::xml_node k = list.append_child("irda-control");
            k.append_attribute("index") = index;
            k.append_child("button-function").text() = 3;
        }
        return d;
    };
    S s;
    s.mode_byte = 9;
    {
        // Index 8 names the motion table and is skipped; 13 and 14 are key
        // tables of the file's numbering and kept; 15 is beyond the keys.
        auto d = sensor_document({8, 13, 14, 15, 10}, false);
        ASSERT_TRUE(s.import_xml(d->settings));
        EXPECT_EQ(s.tables.at(8)[8], 0) << "the motion table is no key's";
        for (uint32_t kept : {13u, 14u}) {
            ASSERT_EQ(s.tables.count(kept), 1u) << kept;
            EXPECT_EQ(s.tables.at(kept).size(), 14u) << kept;
            EXPECT_EQ(s.tables.at(kept)[8], 3) << kept;
        }
        EXPECT_EQ(s.tables.count(15), 0u);
        EXPECT_EQ(s.tables.at(10)[8], 3);
    }
    {
        // A sensor telling both a receiver and a temperature sensor: table
        // 10 is key 8, and its own document reads back.
        S both;
        both.tables[10] = std::vector<uint8_t>(14, 2);
        document d(6, 1030, 15);
        both.export_xml(d.settings);
        EXPECT_FALSE(d.settings.child("temp-sensor"));
        S back;
        ASSERT_TRUE(back.import_xml(d.settings)) << d.text();
        EXPECT_EQ(back.tables.count(10), 1u);
    }
    // A key after the temperature section or another key for the same
    // table: the later key's table of 14 bytes is stored whole.
    const std::vector<uint8_t> key_table = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    for (const auto& [keys, temperature, number] :
         std::vector<std::tuple<std::vector<int>, bool, uint32_t>>{{{10}, true, 10}, {{2, 2}, false, 2}}) {
        auto d = sensor_document(keys, temperature);
        S t;
        ASSERT_TRUE(t.import_xml(d->settings)) << d->text();
        EXPECT_EQ(t.tables.at(number), key_table) << number;
    }
}

TEST(QvSensorXml, CsvRowsTakeTheTablesInOrder)
{
    S s;
    s.tables[9] = run(20, 1);
    s.tables[8] = run(3, 50);
    CommonCSVData* out = nullptr;
    ASSERT_TRUE(s.make_csv_data(out, 0));
    std::unique_ptr<CommonCSVData> row(out);
    auto* c = dynamic_cast<DALIControlsData*>(row.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->instance_number, 8);
    EXPECT_EQ(c->counts[0], 3);
    EXPECT_EQ(c->function_values[2], 52);
    EXPECT_TRUE(c->is_field_valid(DALIControlsData::function_count_field));
    ASSERT_TRUE(s.make_csv_data(out, 1));
    row.reset(out);
    EXPECT_EQ(dynamic_cast<DALIControlsData*>(row.get())->counts[0], 16);
    out = nullptr;
    EXPECT_FALSE(s.make_csv_data(out, 2));
    EXPECT_EQ(out, nullptr);
}
