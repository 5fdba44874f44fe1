// The shared settings of a multi-channel dimmer: the network-file record
// and its older versions, the XML of the device settings files, the device
// list's record, equality, and the composite's parts sharing the values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "configurator/model/csv_data.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace {

using platform::CArchive;
using settings_t = MultiChannelDimmer_DeviceSettings;

settings_t filled()
{
    settings_t s;
    s.set_groups(0x8001);
    for (size_t i = 0; i < 16; ++i) s.scene_levels[i] = static_cast<uint8_t>(10 * i);
    s.min_level = 20;
    s.max_level = 240;
    s.power_on_level = 254;
    s.system_failure_level = 255;
    s.fade_time = 3;
    s.fade_rate = 7;
    s.physical_min_level = 9;
    s.led_parameters = {1, 2, 3, 4, 5, 6, 7, 8};
    s.switching_thresholds = {11, 12, 13, 14};
    *s.bank3_image = {1};
    *s.extra_image_a = {2, 3};
    *s.extra_image_b = {4, 5, 6};
    *s.vor2ezir_image = {7};
    *s.image_flags = 0xFFFFFFFD;
    s.set_power_mw(12345);
    for (size_t bit : {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18}) s.validity.set(bit);
    return s;
}

std::vector<uint8_t> store(settings_t& s)
{
    CArchive ar;
    s.Serialize(ar);
    return ar.buffer();
}

// Where the record starts after the base settings of s.
size_t base_size(settings_t& s)
{
    CArchive ar;
    s.BaseDeviceSettings::Serialize(ar);
    return ar.buffer().size();
}

TEST(MultiChannelDimmerSettings, TheRecordRoundTripsAndRefusesNewerVersions)
{
    settings_t s = filled();
    const std::vector<uint8_t> bytes = store(s);
    CArchive load(bytes);
    settings_t back;
    back.Serialize(load);
    EXPECT_TRUE(back == s);
    EXPECT_EQ(load.remaining(), 0u);

    std::vector<uint8_t> newer = bytes;
    newer[base_size(s)] = 7;
    CArchive refuse(newer);
    settings_t kept = filled();
    try {
        kept.Serialize(refuse);
        FAIL() << "version 7 loaded";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), 922u);
    }
    EXPECT_EQ(kept.min_level, 20);
}

TEST(MultiChannelDimmerSettings, AVersionOneRecordLeavesTheLaterFieldsAtZeroAndALongListIsRefused)
{
    settings_t empty;
    CArchive ar;
    empty.BaseDeviceSettings::Serialize(ar);
    std::vector<uint8_t> v1 = ar.buffer();
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) v1.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(1);
    v1.push_back(0x01);
    v1.push_back(0x00);  // groups
    for (int i = 0; i < 16 + 6 + 4; ++i) v1.push_back(static_cast<uint8_t>(i));
    for (int i = 0; i < 4; ++i) u32(0);
    CArchive load(v1);
    settings_t back;
    *back.image_flags = 5;
    back.power_100_pct = 9;
    back.Serialize(load);
    EXPECT_EQ(back.groups, 1);
    EXPECT_EQ(back.min_level, 16);
    EXPECT_EQ(*back.image_flags, 0u);
    EXPECT_TRUE(back.read_required) << "nothing valid: the device is read again";

    std::vector<uint8_t> broken = v1;
    broken[broken.size() - 16] = 0xFF;  // the first list claims 255 bytes
    CArchive bad(broken);
    settings_t untouched = filled();
    EXPECT_THROW(untouched.Serialize(bad), platform::CArchiveException);
    EXPECT_EQ(untouched.groups, 0x8001) << "a refused record changes nothing";
}

TEST(MultiChannelDimmerSettings, XmlRoundTripsAndReadsItsTextsStrictly)
{
    const settings_t s = filled();
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    s.export_xml(node);
    EXPECT_STREQ(node.child("groups").text().get(), "8001");
    EXPECT_STREQ(node.child("fade-rate").text().get(), "7");
    EXPECT_STREQ(node.child("power-100-pct").text().get(), "12.345");
    settings_t back;
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.groups, s.groups);
    EXPECT_EQ(back.scene_levels, s.scene_levels);
    // Every value the file carries comes back, each under its own key.
    EXPECT_EQ(back.min_level, 20);
    EXPECT_EQ(back.max_level, 240);
    EXPECT_EQ(back.power_on_level, 254);
    EXPECT_EQ(back.system_failure_level, 255);
    EXPECT_EQ(back.fade_time, 3);
    EXPECT_EQ(back.fade_rate, 7);
    EXPECT_EQ(back.power_100_pct, 12345u) << "12.345 W is 12345 mW, not one less";
    EXPECT_TRUE(back.power_known());

    struct row {
        const char* groups;
        uint16_t expected;
    } cases[] = {{"FFFF", 0xFFFF}, {"10000", 0}, {"", 0}, {"12G", 0}, {"0", 0}};
    for (const row& r : cases) {
        SCOPED_TRACE(r.groups);
        node.child("groups").text().set(r.groups);
        ASSERT_TRUE(back.import_xml(node));
        EXPECT_EQ(back.groups, r.expected);
    }

    // Scenes the file does not name (number 16, no "dap") are not in the scene.
    pugi::xml_node scenes = node.child("scenes");
    scenes.remove_children();
    pugi::xml_node wrong = scenes.append_child("scene");
    wrong.append_attribute("number").set_value(16);
    wrong.append_child("dap").text().set(5);
    scenes.append_child("scene").append_attribute("number").set_value(2);
    pugi::xml_node good = scenes.append_child("scene");
    good.append_attribute("number").set_value(3);
    good.append_child("dap").text().set(77);
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.scene_levels[2], 255);
    EXPECT_EQ(back.scene_levels[3], 77);
    EXPECT_EQ(back.scene_levels[0], 255);
}

TEST(MultiChannelDimmerSettings, TheDeviceListRecordHoldsTheValidFields)
{
    const settings_t s = filled();
    CommonCSVData* out = nullptr;
    EXPECT_FALSE(s.make_csv_data(out, 1)) << "only the gear list";
    ASSERT_TRUE(s.make_csv_data(out, 0));
    std::unique_ptr<CommonCSVData> owned(out);
    auto& r = static_cast<DALIGearsData&>(*out);
    EXPECT_EQ(r.groups, 0x8001u);
    EXPECT_EQ(r.fade, 0x37);
    EXPECT_EQ(r.min_level, 20);
    EXPECT_EQ(r.dt6_values[7], 8);
    for (int field : {DALIGearsData::groups_field, DALIGearsData::scene_levels_field, DALIGearsData::fade_field,
                      DALIGearsData::dt6_values_field, DALIGearsData::phys_min_level_field})
        EXPECT_TRUE(r.is_field_valid(field)) << field;
    settings_t half = filled();
    half.validity.reset(8);
    CommonCSVData* second = nullptr;
    ASSERT_TRUE(half.make_csv_data(second, 0));
    std::unique_ptr<CommonCSVData> second_owned(second);
    EXPECT_FALSE(second->is_field_valid(DALIGearsData::fade_field)) << "fade needs time and rate";
}

TEST(MultiChannelDimmerSettings, EqualityAssignAndTheSharedParts)
{
    settings_t a = filled(), b = filled();
    EXPECT_TRUE(a == b);
    b.vor2ezir_image->push_back(1);
    EXPECT_FALSE(a == b);
    b = filled();
    *b.image_flags = 1;
    EXPECT_FALSE(a == b);
    settings_t c;
    EXPECT_TRUE(c.assign(a));
    EXPECT_TRUE(c == a);
    class other_settings : public BaseDeviceSettings {
    public:
        std::unique_ptr<BaseDeviceSettings> clone() const override { return std::make_unique<other_settings>(*this); }
        bool assign(const BaseDeviceSettings&) override { return false; }
    } other;
    EXPECT_FALSE(c.assign(other));

    install_multi_device_pages(platform::archive_classes());
    ASSERT_TRUE(settings_classes().has("MultiChannelDimmer_DeviceSettings"));
    auto composite = std::make_shared<CDALIDevice>();
    auto part = std::make_shared<CDALIDevice>();
    composite->settings = std::make_shared<settings_t>(filled());
    auto part_settings = std::make_shared<settings_t>();
    part->settings = part_settings;
    ASSERT_TRUE(tree_services().share_settings);
    tree_services().share_settings(*part, *composite);
    EXPECT_EQ(part->settings.get(), part_settings.get()) << "the part keeps its object";
    auto& first = static_cast<settings_t&>(*composite->settings);
    // One physical device: the very same images and flag word; each part
    // keeps its own channel's gear values.
    EXPECT_TRUE(part_settings->shares_images_with(first));
    EXPECT_EQ(part_settings->channel_config_image, first.channel_config_image);
    EXPECT_EQ(part_settings->vor2ezir_image, first.vor2ezir_image);
    EXPECT_EQ(part_settings->extra_image_a, first.extra_image_a);
    EXPECT_EQ(part_settings->extra_image_b, first.extra_image_b);
    EXPECT_FALSE(part_settings->validity.test(1)) << "the groups stay the part's";
    EXPECT_EQ(part_settings->min_level, 0);
    EXPECT_EQ(first.groups, 0x8001);
    // A bank read through one part is seen by the other.
    first.channel_config_image->assign({0, 0, 0, 0, 2});
    *first.image_flags |= settings_t::channel_config_known;
    EXPECT_EQ(part_settings->get_channel_mode(), 2);

    // Loading a part refills the shared images in place; a clone does not
    // share them, and assigning copies the contents into the own images.
    settings_t stored = filled();
    std::vector<uint8_t> record = store(stored);
    CArchive load(record);
    part_settings->Serialize(load);
    EXPECT_EQ(*first.bank3_image, std::vector<uint8_t>{1}) << "the other part sees the loaded image";
    EXPECT_EQ(first.groups, 0x8001) << "but keeps its groups";
    std::unique_ptr<BaseDeviceSettings> copy = first.clone();
    auto& clone = static_cast<settings_t&>(*copy);
    EXPECT_FALSE(clone.shares_images_with(first));
    clone.bank3_image->push_back(9);
    *clone.image_flags = 0;
    EXPECT_EQ(*first.bank3_image, std::vector<uint8_t>{1}) << "changing the clone leaves the source";
    EXPECT_EQ(*first.image_flags, 0xFFFFFFFDu);
    const auto held = part_settings->bank3_image;
    EXPECT_TRUE(part_settings->assign(clone));
    EXPECT_EQ(part_settings->bank3_image, held) << "the image objects stay";
    EXPECT_EQ(*first.bank3_image, (std::vector<uint8_t>{1, 9})) << "their contents change for all parts";
}

// The channel mode and configuration bytes answer only while the
// configuration image is known, and only for cells it holds.
TEST(MultiChannelDimmerSettings, ChannelModeAndConfigurationBytes)
{
    settings_t s;
    s.channel_config_image->assign({0x38, 0x12, 0, 0, 2, 0x0F});
    EXPECT_EQ(s.get_channel_mode(), 0) << "flag 0x1000 clear";
    EXPECT_EQ(s.get_channel_config_byte(5, 7), 7);
    *s.image_flags = settings_t::channel_config_known;
    EXPECT_EQ(s.get_channel_mode(), 2);
    EXPECT_EQ(s.get_channel_config_byte(5, 7), 0x0F);
    EXPECT_EQ(s.get_channel_config_byte(6, 7), 7) << "beyond the image";
    s.channel_config_image->resize(4);
    EXPECT_EQ(s.get_channel_mode(), 0) << "four cells hold no mode";
}

// DALI-1 gear settings of a part turned into the multi-channel class: the
// gear values and exactly their validity bits, no images.
TEST(MultiChannelDimmerSettings, ConvertedFromPlainGearSettings)
{
    BaseClass0_DeviceSettings plain;
    plain.groups = 0x0005;
    plain.max_level = 200;
    plain.validity.set(1);
    plain.validity.set(3);
    const settings_t converted(plain);
    EXPECT_EQ(converted.groups, 0x0005);
    EXPECT_EQ(converted.max_level, 200);
    for (size_t bit = 0; bit < 32; ++bit) EXPECT_EQ(converted.validity.test(bit), bit == 1 || bit == 3) << bit;
    EXPECT_TRUE(converted.bank3_image->empty());
    EXPECT_EQ(*converted.image_flags, 0u);
    EXPECT_EQ(converted.physical_min_level, 0);
}

}  // namespace

#include "configurator/adapters/power_rating_adapter.h"
#include "configurator/adapters/settings_adapter.h"

namespace {

TEST(MultiChannelDimmerSettings, TheAdaptersKnowTheFamily)
{
    install_multi_device_pages(platform::archive_classes());
    ASSERT_TRUE(settings_families().has("MultiChannelDimmer_DeviceSettings"));
    settings_t s = filled();
    EXPECT_EQ(classify_device_settings(&s), settings_class::multichannel_dimmer);
}

// A power entered through the power-rating adapter reaches the device
// settings file and the device list; the files carry it while validity bits
// 2 and 4 are both set and leave it out otherwise.
TEST(MultiChannelDimmerSettings, ThePowerReachesBothFilesWithValidityBitsTwoAndFour)
{
    install_multi_device_pages(platform::archive_classes());
    char pattern[] = "/tmp/dimmer-power-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const struct {
        const char* name;
        std::vector<size_t> bits;  // set beside the power
        bool through_adapter;
        bool written;
    } cases[] = {{"entered", {}, true, true},
                 {"bits 2 and 4", {2, 4}, false, true},
                 {"bit 2 only", {2}, false, false},
                 {"bit 4 only", {4}, false, false},
                 {"neither", {1, 3, 19}, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings_t s;
        s.power_100_pct = 7300;
        for (size_t bit : c.bits) s.validity.set(bit);
        if (c.through_adapter) power_rating_adapter(&s).set_power_rating(12.345);
        const uint32_t milliwatts = s.power_100_pct;

        const std::string xml_path = folder + "/settings.xml";
        {
            pugi::xml_document doc;
            s.export_xml(doc.append_child("device-settings"));
            ASSERT_TRUE(doc.save_file(xml_path.c_str()));
        }
        pugi::xml_document file;
        ASSERT_TRUE(file.load_file(xml_path.c_str()));
        const pugi::xml_node node = file.child("device-settings");
        EXPECT_EQ(bool(node.child("power-100-pct")), c.written);
        settings_t back;
        ASSERT_TRUE(back.import_xml(node));
        EXPECT_EQ(back.power_100_pct, c.written ? milliwatts : 0u);
        EXPECT_EQ(back.power_known(), c.written);

        CommonCSVData* record = nullptr;
        ASSERT_TRUE(s.make_csv_data(record, 0));
        std::unique_ptr<CommonCSVData> owned(record);
        std::string row;
        record->write_row(row);
        const std::string csv_path = folder + "/gear.csv";
        std::ofstream(csv_path, std::ios::binary) << row << "\r\n";
        std::ifstream in(csv_path, std::ios::binary);
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        // Field 4 is the fifth column after the row label (fields 0..3 first).
        std::vector<std::string> columns;
        std::stringstream split(line);
        for (std::string column; std::getline(split, column, ';');) columns.push_back(column);
        ASSERT_GT(columns.size(), 5u);
        EXPECT_EQ(columns[5], c.written ? (c.through_adapter ? "12.3" : "7.3") : "") << line;
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace

namespace {

// Every value the XML carries comes back from it: the element names and
// their texts written out as the file holds them, each value distinct so
// that one read into the wrong field shows.
TEST(MultiChannelDimmerSettings, AnImportTakesEveryValueTheFileHolds)
{
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    settings_t known;  // the scene levels and the minimum level, and with them the power
    known.validity.set(2);
    known.validity.set(4);
    known.BaseDeviceSettings::export_xml(node);
    node.append_child("groups").text().set("A5C3");
    pugi::xml_node scenes = node.append_child("scenes");
    for (int i = 0; i < 16; ++i) {
        pugi::xml_node scene = scenes.append_child("scene");
        scene.append_attribute("number").set_value(i);
        scene.append_child("dap").text().set(100 + i);
    }
    const struct {
        const char* element;
        const char* text;
        uint8_t settings_t::*field;
        uint8_t expected;
    } values[] = {{"min-level", "21", &settings_t::min_level, 21},
                  {"max-level", "201", &settings_t::max_level, 201},
                  {"power-on-level", "150", &settings_t::power_on_level, 150},
                  {"system-fail-level", "99", &settings_t::system_failure_level, 99},
                  {"fade-time", "5", &settings_t::fade_time, 5},
                  {"fade-rate", "11", &settings_t::fade_rate, 11}};
    for (const auto& v : values) node.append_child(v.element).text().set(v.text);
    node.append_child("power-100-pct").text().set("7.250");

    settings_t read;
    ASSERT_TRUE(read.import_xml(node));
    EXPECT_EQ(read.groups, 0xA5C3);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(read.scene_levels[size_t(i)], 100 + i) << "scene " << i;
    for (const auto& v : values) EXPECT_EQ(read.*v.field, v.expected) << v.element;
    EXPECT_EQ(read.power_100_pct, 7250u);

    // And the export of what was read writes the same texts again.
    pugi::xml_document again;
    pugi::xml_node out = again.append_child("device-settings");
    read.export_xml(out);
    EXPECT_STREQ(out.child("groups").text().get(), "A5C3");
    for (const auto& v : values) EXPECT_STREQ(out.child(v.element).text().get(), v.text) << v.element;
    EXPECT_STREQ(out.child("power-100-pct").text().get(), "7.250");
}

// The watts of the file become milliwatts rounded to nearest: "1.001" is
// 1001 mW, though its binary double is a little below 1.001.
TEST(MultiChannelDimmerSettingsXml, ImportedPowerIsRoundedToTheNearestMilliwatt)
{
    const struct {
        const char* text;
        uint32_t milliwatts;
    } cases[] = {{"1.001", 1001}, {"1.003", 1003}, {"0.001", 1}, {"99.999", 99999}, {"12", 12000},
                 {"1,001", 0},    {"", 0},         {"-1.000", 0}, {"1.001 W", 0}};
    for (const auto& c : cases) {
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("device-settings");
        settings_t{}.BaseDeviceSettings::export_xml(node);
        node.append_child("power-100-pct").text().set(c.text);
        settings_t read;
        read.set_power_mw(777);
        ASSERT_TRUE(read.import_xml(node)) << c.text;
        EXPECT_EQ(read.power_100_pct, c.milliwatts) << '"' << c.text << '"';
    }
}

// The version 6 record in the network file, byte for byte after the base
// settings: version, groups, 16 scenes, MIN, MAX, power-on, system failure,
// fade time, fade rate, four archive bytes, four lists, the shared channel
// value, the byte of CSV field 22, the eight bytes of fields 70 to 77, the
// fifth list, the power in milliwatts; little-endian throughout.
TEST(MultiChannelDimmerSettings, TheRecordIsLaidOutAsTheNetworkFileHoldsIt)
{
    settings_t s = filled();
    const std::vector<uint8_t> bytes = store(s);
    const std::vector<uint8_t> record(bytes.begin() + long(base_size(s)), bytes.end());
    std::vector<uint8_t> expected = {6, 0, 0, 0, 0x01, 0x80};
    for (int i = 0; i < 16; ++i) expected.push_back(uint8_t(10 * i));
    for (uint8_t b : {20, 240, 254, 255, 3, 7}) expected.push_back(b);
    for (uint8_t b : {11, 12, 13, 14}) expected.push_back(b);
    for (uint8_t b : {1, 0, 0, 0, 1, 2, 0, 0, 0, 2, 3, 0, 0, 0, 0, 3, 0, 0, 0, 4, 5, 6}) expected.push_back(b);
    for (uint8_t b : {0xFD, 0xFF, 0xFF, 0xFF}) expected.push_back(b);  // -3
    expected.push_back(9);
    for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8}) expected.push_back(b);
    for (uint8_t b : {1, 0, 0, 0, 7}) expected.push_back(b);
    for (uint8_t b : {0x39, 0x30, 0, 0}) expected.push_back(b);  // 12345 mW
    EXPECT_EQ(record, expected);
}

}  // namespace
