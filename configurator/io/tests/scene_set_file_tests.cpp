/*
 * Writes the sixteen scenes of a gear to an XML file, reads such files back, and compares both the
 * text and the stored cells. Levels sit in BaseDALI2DeviceSettings, while colours sit in a
 * separate object that is reached only through the static pointer colour_part; a test that leaves
 * it unset works on gear without colour. An accepted import replaces all scenes, so whatever the
 * file omits or gives wrongly ends as 255 or 0xFF, and a refused file leaves the cells as they
 * were.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "configurator/io/scene_set_file.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/settings/extension_settings.h"

namespace {

namespace fs = std::filesystem;

class SceneSetFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time out of each
        // other's directory.
        dir = fs::temp_directory_path() / ("scene-set-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // Levels 100 to 115 differ per scene, so a mixed-up scene number or an untouched cell
        // shows in the value.
        for (uint8_t n = 0; n < 16; ++n) access().set_scene_level(n, static_cast<uint8_t>(100 + n));
    }
    void TearDown() override
    {
        // The pointer is static and refers to a member of this fixture, so it must not outlive the
        // test.
        dali2_cells_access::colour_part = nullptr;
        fs::remove_all(dir);
    }
    dali2_cells_access access() { return dali2_cells_access(settings); }
    void with_colour_part(uint8_t features = 0xE3)
    {
        colour.set_colour_type_features(features);
        dali2_cells_access::colour_part = &colour;
    }
    std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path write(const std::string& name, const std::string& text)
    {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    // Declared first, so it is in place before the settings objects are built and is destroyed
    // after them.
    gear_access_scope scope;
    BaseDALI2DeviceSettings settings;
    DALIDT8_DeviceSettings colour;
    fs::path dir;
};

TEST_F(SceneSetFile, PlainGearExportsLevelsOnly)
{
    const fs::path p = dir / "plain.xml";
    ASSERT_TRUE(export_scene_set(p, &settings));
    const std::string text = read(p);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<dali-scenes-set type=\"act\">\n\t<scene number=\"0\">100</scene>", 0),
              0u)
        << text;
    EXPECT_EQ(text.find("scene-"), std::string::npos);
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos) << "no byte-order mark";
    EXPECT_FALSE(fs::exists(dir / "plain.xml.tmp"));

    // Settings without scenes are refused, and so is a path that cannot be written.
    EXPECT_FALSE(export_scene_set(dir / "none" / "x.xml", &settings));
    // Without the access service the same settings object offers no scenes, so the export is
    // refused although the path is writable.
    gear_settings_access_service() = nullptr;
    EXPECT_FALSE(export_scene_set(dir / "nothing.xml", &settings));
}

TEST_F(SceneSetFile, ColourTypesDecideTheSetType)
{
    with_colour_part();
    // All sixteen scenes share one colour type, which is what gives the set its type attribute.
    // Scene 1 holds 250 + 1, hence the 251 below.
    for (uint8_t n = 0; n < 16; ++n) {
        colour.set_scene_colour_type(n, 0x20);
        colour.set_scene_colour_word(n, static_cast<uint16_t>(250 + n));
    }
    const fs::path p = dir / "tc.xml";
    ASSERT_TRUE(export_scene_set(p, &settings));
    EXPECT_NE(read(p).find("<dali-scenes-set type=\"tc\">"), std::string::npos);
    EXPECT_NE(read(p).find("<scene-tc color-temp=\"251\" />"), std::string::npos) << "mirek, as the gear keeps it";

    DALIDT8_DeviceSettings::colour_value xy{};
    xy[0] = 0x00;
    xy[1] = 0x80;  // x word 0x8000
    xy[2] = 0x00;
    xy[3] = 0x40;
    // One differing scene among sixteen is enough to drop the attribute. Words are stored low byte
    // first, so the bytes 0x00, 0x40 are 0x4000, a quarter of the 16-bit range, written as 0.25.
    colour.set_scene_colour_type(3, 0x10);
    colour.set_scene_colour_value(3, xy);
    ASSERT_TRUE(export_scene_set(p, &settings));
    EXPECT_NE(read(p).find("<dali-scenes-set>"), std::string::npos) << "mixed types: no type";
    EXPECT_NE(read(p).find("<scene-xy color-x=\"0.5\" color-y=\"0.25\" />"), std::string::npos);

    // Equal types alone do not suffice: 0x0F in every scene still gives a set without a type.
    for (uint8_t n = 0; n < 16; ++n) colour.set_scene_colour_type(n, 0x0F);
    ASSERT_TRUE(export_scene_set(p, &settings));
    EXPECT_NE(read(p).find("<dali-scenes-set>"), std::string::npos);
}

TEST_F(SceneSetFile, ImportChecksEveryNumber)
{
    // Scene numbers 16 and -1 are out of range and "3a" is not wholly a number, so those elements
    // are skipped without failing the import. Scene 3 started at 103; the expected 255 is neither
    // that old level nor the 3 from the "3a" element.
    const fs::path p = write("in.xml", R"(<?xml version="1.0"?>
<dali-scenes-set>
	<scene number="16">1</scene>
	<scene number="-1">2</scene>
	<scene number="3a">3</scene>
	<scene number="3">300</scene>
	<scene number="4">44</scene>
	<scene number="5">50</scene>
	<scene number="5">51</scene>
</dali-scenes-set>)");
    ASSERT_TRUE(import_scene_set(p, &settings)) << "a set without type is accepted";
    EXPECT_EQ(access().get_scene_level(3), 255) << "a level above 255 is not taken";
    EXPECT_EQ(access().get_scene_level(4), 44);
    EXPECT_EQ(access().get_scene_level(5), 51) << "a later element wins";
    EXPECT_EQ(access().get_scene_level(0), 255) << "scenes missing from the file";
}

TEST_F(SceneSetFile, ColoursImportByTheGearsFeatures)
{
    with_colour_part();
    // Scene 0 gives two colours, and the winner is not the one named by the set's type attribute.
    // Each component is checked by itself: in scene 1 the x of 1.5 becomes 0xFFFF while y is kept,
    // and in scene 2 only the sixth channel is lost.
    const fs::path p = write("colour.xml", R"(<dali-scenes-set type="xy">
<scene number="0">10<scene-xy color-x="0.5" color-y="0.3127"/><scene-tc color-temp="300"/></scene>
<scene number="1">11<scene-xy color-x="1.5" color-y="0.25"/></scene>
<scene number="2">12<scene-rgbwaf red="1" green="2" blue="3" white="4" amber="5" free="256"/></scene>
<scene number="3">13<scene-tc color-temp="0"/></scene>
</dali-scenes-set>)");
    ASSERT_TRUE(import_scene_set(p, &settings));
    EXPECT_EQ(colour.get_scene_colour_type(0), 0x20) << "colour temperature wins";
    EXPECT_EQ(colour.get_scene_colour_word(0), 300);
    EXPECT_EQ(colour.get_scene_colour_type(1), 0x10);
    DALIDT8_DeviceSettings::colour_value v{};
    colour.get_scene_colour_value(v, 1);
    EXPECT_EQ(v[0] | v[1] << 8, 0xFFFF) << "x beyond 1 is not taken";
    EXPECT_EQ(v[2] | v[3] << 8, 0x4000);
    colour.get_scene_colour_value(v, 2);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[4], 5);
    EXPECT_EQ(v[5], 0xFF) << "256 is not a channel value";
    EXPECT_EQ(colour.get_scene_colour_word(3), 0xFFFF) << "0 mirek is no colour temperature";
    EXPECT_EQ(colour.get_scene_colour_type(4), 0xFF);

    // Colour features not read yet: every colour becomes "none".
    DALIDT8_DeviceSettings unknown;
    dali2_cells_access::colour_part = &unknown;
    ASSERT_TRUE(import_scene_set(p, &settings));
    for (unsigned n = 0; n < 16; ++n) EXPECT_EQ(unknown.get_scene_colour_type(n), 0xFF) << n;
}

TEST_F(SceneSetFile, RoundTripThroughTheFile)
{
    with_colour_part();
    DALIDT8_DeviceSettings::colour_value rgb{};
    for (size_t i = 0; i < 6; ++i) rgb[i] = static_cast<uint8_t>(10 * i);
    for (uint8_t n = 0; n < 16; ++n) {
        colour.set_scene_colour_type(n, 0x80);
        colour.set_scene_colour_value(n, rgb);
    }
    access().set_scene_level(7, 255);
    const fs::path p = dir / "round.xml";
    ASSERT_TRUE(export_scene_set(p, &settings));
    BaseDALI2DeviceSettings copy;
    DALIDT8_DeviceSettings copy_colour;
    // The features must be set before the import, since without them every colour would come back
    // as "none".
    copy_colour.set_colour_type_features(0xE3);
    // Import writes colours through this pointer, so it has to leave the source object first, or
    // the copy would stay empty.
    dali2_cells_access::colour_part = &copy_colour;
    ASSERT_TRUE(import_scene_set(p, &copy));
    for (uint8_t n = 0; n < 16; ++n) {
        EXPECT_EQ(dali2_cells_access(copy).get_scene_level(n), access().get_scene_level(n)) << int(n);
        DALIDT8_DeviceSettings::colour_value v{};
        copy_colour.get_scene_colour_value(v, n);
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(v[i], rgb[i]);
    }
}

TEST_F(SceneSetFile, FilesOfAnotherKindChangeNothing)
{
    const fs::path other = write("other.xml", "<scenes><scene number=\"1\">5</scene></scenes>");
    EXPECT_FALSE(import_scene_set(other, &settings));
    EXPECT_FALSE(import_scene_set(write("broken.xml", "<dali-scenes-set><scene"), &settings));
    EXPECT_FALSE(import_scene_set(dir / "missing.xml", &settings));
    // Still the level from SetUp, so the old scenes are cleared only after the file has been
    // accepted.
    EXPECT_EQ(access().get_scene_level(1), 101);
}

}  // namespace
