// The BT40 settings in the device settings XML: an export imports back into
// the same options, layouts and proximity event, the layouts' pictures
// travel with them and land as the imported pictures of their numbers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <pugixml.hpp>

#include "configurator/pages/bt40_touch/bt40_layout.h"
#include "configurator/pages/bt40_touch/bt40_settings.h"
#include "platform/system/folders.h"

namespace fs = std::filesystem;

namespace {

// The folder goes when the test program ends.
struct data_folder_removal {
    ~data_folder_removal()
    {
        // The error code keeps remove_all from throwing, since an exception leaving a destructor
        // would end the program.
        std::error_code ec;
        // The path is built anew instead of taken from the static in use_temporary_data_folder,
        // which is constructed later and therefore destroyed before this object.
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / ("bt40_xml_tests_" + std::to_string(::getpid())), ec);
    }
} const data_folder_removed_at_exit;

void use_temporary_data_folder()
{
    // The static's initializer runs once per process, so the tests can each call this first and
    // share one folder.
    static const fs::path home = [] {
        // The process id keeps test programs running at the same time out of each other's folder.
        const fs::path h = fs::temp_directory_path() / ("bt40_xml_tests_" + std::to_string(::getpid()));
        fs::create_directories(h);
        ::setenv("XDG_DATA_HOME", h.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (h / "cache").c_str(), 1);
        return h;
    }();
    (void)home;
}

DALITouchBT40DeviceSettings sample()
{
    DALITouchBT40DeviceSettings s;
    s.layout_slot_count = 8;
    s.startup_layout = 3;
    s.feature_flags = DALITouchBT40DeviceSettings::beep_on | DALITouchBT40DeviceSettings::proximity_enabled;
    s.power_up = 0x08 | (12 << 4) | 5;  // scene 12 after 5 s
    // Group 2 as a destination byte: 0x81 + 2 * 2 = 0x85.
    s.power_up_destination = 0x85;
    s.pin_code = 1234;
    layout_record& r = s.layouts[3];
    // Byte 1 is the layout's number. It is 6 while the slot is 3, so a picture looked up by slot
    // instead of by number would not be found.
    r.image[0] = 4;
    r.image[1] = 6;
    r.image[3] = 0xFF;
    bt40_layout::add_button(r, nullptr);
    // The button's bytes start at offset 4, after the layout's header, and are changed once
    // add_button has made the button.
    r.image[4 + bt40_layout::button_byte::function] = 1;
    r.image[4 + bt40_layout::button_byte::command_x] = 5;
    r.image[4 + bt40_layout::button_byte::flags_x] = 0x40;
    r.image[4 + 5] = 0xFF;
    r.loaded = true;
    // The mask bit has to match the slot filled above, as the mask tells which slots are in use.
    s.layout_slot_mask = 1u << 3;
    auto& p = s.proximity_record().image;
    p.fill(0xFF);
    p[0] = 23;
    p[2] = 1;
    // Bytes 5 to 7 after the header are the three destinations: 0x0B is short address 5 (2 * 5 +
    // 1), 0x81 is group 0, and 0 names no device.
    p[4 + 5] = 0x0B;
    p[4 + 6] = 0x81;
    p[4 + 7] = 0;
    p[4 + 8] = 3;
    p[4 + 10] = 0x20;
    p[4 + 14] = 0;
    p[20] = 0x80;
    p[21] = 1;
    p[22] = 2;
    return s;
}

}  // namespace

TEST(Bt40SettingsXml, AnExportImportsBack)
{
    use_temporary_data_folder();
    const DALITouchBT40DeviceSettings s = sample();
    const fs::path picture = layout_picture_path(6, -1, false);
    ASSERT_FALSE(picture.empty());
    // The picture has to be on disk before the export, which puts it into the XML. The temporary
    // stream closes at the end of the statement, so the bytes are written by then.
    std::ofstream(picture, std::ios::binary) << "PNGDATA";

    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    s.export_xml(node);
    EXPECT_STREQ(node.child("power-up").attribute("command").value(), "scene12");
    EXPECT_TRUE(node.child("layouts").child("layout").child("picture"));

    DALITouchBT40DeviceSettings back;
    // The PIN and the slot count start with values other than the sample's 1234 and 8, so an
    // import that took them over would show.
    back.pin_code = 4321;
    back.layout_slot_count = 2;
    ASSERT_TRUE(back.import_xml(node));
    EXPECT_EQ(back.layout_slot_mask, s.layout_slot_mask);
    EXPECT_EQ(back.startup_layout, 3);
    EXPECT_EQ(back.feature_flags, s.feature_flags);
    EXPECT_EQ(back.power_up, s.power_up);
    EXPECT_EQ(back.power_up_destination, 0x85) << "group 2 comes back as the byte it was written from";
    EXPECT_EQ(back.pin_code, 4321) << "the PIN is never imported";
    EXPECT_EQ(back.layout_slot_count, 2) << "nor the device's capabilities";
    EXPECT_EQ(back.layouts[3].image, s.layouts[3].image);
    const auto& p = back.proximity_record().image;
    EXPECT_EQ(p[0], 23);
    EXPECT_EQ(p[4 + 5], 0x0B);
    EXPECT_EQ(p[4 + 6], 0x81);
    EXPECT_EQ(p[4 + 8], 3);
    EXPECT_EQ(p[4 + 10], 0x20);
    EXPECT_EQ(p[22], 2);

    // The last argument selects the imported picture, a different path from the one written above,
    // so the content found here can only have come through the import.
    const fs::path imported = layout_picture_path(6, -1, true);
    std::ifstream in(imported, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "PNGDATA");
    // The tests share the data folder, so both pictures are removed and cannot affect a later one.
    fs::remove(picture);
    fs::remove(imported);
}

TEST(Bt40SettingsXml, ImportTakesOnlyWhatFits)
{
    use_temporary_data_folder();
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    // The export of default settings gives a complete node, in which only the two elements under
    // test are replaced by hand-written ones.
    DALITouchBT40DeviceSettings().export_xml(node);
    node.remove_child("layouts");
    node.remove_child("power-up");
    pugi::xml_document part;
    ASSERT_TRUE(part.load_string(R"(<x><power-up delay="13" command="scene" destination="A5"/>
        <layouts><layout index="31" number="2" sub="255"/><layout index="32" number="3"/><layout index="-1"/>
          <layout index="x"/></layouts></x>)"));
    for (pugi::xml_node c : part.child("x").children()) node.append_copy(c);
    DALITouchBT40DeviceSettings s;
    ASSERT_TRUE(s.import_xml(node));
    // Only bit 31 may be set: index 32 is one past the last slot, -1 lies below the first, and "x"
    // must not be read as slot 0.
    EXPECT_EQ(s.layout_slot_mask, 1u << 31);
    EXPECT_EQ(s.layouts[31].image[1], 2);
    EXPECT_EQ(s.power_up, 5) << "delay 13 keeps its low three bits; \"scene\" without a number adds nothing";
    EXPECT_EQ(s.power_up_destination, 0x0B) << "short address 5 as the selector stores it";

    // The destination texts as the power-up selector and the proximity
    // destinations hold them: broadcast 0xFF, group g 0x81 + 2g, address a
    // 2a + 1; an address above 63 names no device and is never a broadcast.
    const std::pair<const char*, uint8_t> destinations[] = {
        {"B", 0xFF}, {"G0", 0x81}, {"G15", 0x9F}, {"A0", 0x01}, {"A63", 0x7F}, {"A64", 0x00}, {"A99", 0x00}, {"", 0x00}};
    // The limit at 63 matters because the formula would run into other meanings: address 64 would
    // give 2 * 64 + 1 = 0x81, the byte of group 0, and address 127 would give 0xFF, the broadcast.
    for (const auto& [text, byte] : destinations) {
        pugi::xml_document with;
        // Each case edits its own copy, so node keeps destination A5 and no proximity event piles
        // up from case to case.
        pugi::xml_node n = with.append_copy(node);
        n.child("power-up").attribute("destination") = text;
        pugi::xml_node proximity = n.append_child("proximity-event");
        pugi::xml_node list = proximity.append_child("destinations");
        for (int i = 0; i < 3; ++i) list.append_child("destination").text().set(text);
        proximity.append_child("command").append_attribute("command") = 5;
        DALITouchBT40DeviceSettings t;
        ASSERT_TRUE(t.import_xml(n)) << text;
        EXPECT_EQ(t.power_up_destination, byte) << "power-up destination " << text;
        const auto& image = t.proximity_record().image;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(image[4 + 5 + i], byte) << "proximity destination " << i + 1 << " " << text;
    }

    node.child("power-up").attribute("command") = "scene16";
    ASSERT_TRUE(s.import_xml(node));
    // The mask leaves out the three delay bits. Scene 16 shifted by four is 0x100, which cut to a
    // byte would pass for scene 0, so the scene flag 0x08 has to stay clear as well.
    EXPECT_EQ(s.power_up & 0xF8, 0) << "no scene 16";
}

namespace {

std::string file_text(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, so a missing picture fails the
    // comparison and not the reading.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Exports the sample with the given bytes as layout 6's picture and
// imports the export into fresh settings.
void import_sample_with_picture(const std::string& picture_bytes)
{
    const fs::path picture = layout_picture_path(6, -1, false);
    std::ofstream(picture, std::ios::binary) << picture_bytes;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    sample().export_xml(node);
    // The layout's own picture goes before the import, leaving the XML as the only source of the
    // bytes.
    fs::remove(picture);
    DALITouchBT40DeviceSettings back;
    // A failed ASSERT returns from this helper only; the calling test goes on with its next check.
    ASSERT_TRUE(back.import_xml(node));
}

}  // namespace

TEST(Bt40SettingsXml, AnImportedPictureKeepsTheOneItReplacesAsBackup)
{
    use_temporary_data_folder();
    const fs::path imported = layout_picture_path(6, -1, true);
    ASSERT_FALSE(imported.empty());
    const fs::path backup = imported.string() + " backup";
    // Pictures left by another test in the same process would upset the first step, which expects
    // none.
    fs::remove(imported);
    fs::remove(backup);

    struct step {
        const char* picture;
        const char* target_after;
        const char* backup_after;  // nullptr: no backup file
    };
    // The steps build on each other, each starting from the files the one before left, so their
    // order matters.
    const step steps[] = {
        {"FIRST", "FIRST", nullptr},     // no picture before: the new one is moved in, nothing to keep
        {"SECOND", "SECOND", "FIRST"},   // the picture replaced stays as "<target> backup"
        {"SECOND", "SECOND", "FIRST"},   // the same picture again changes nothing, the backup stays
        {"THIRD", "THIRD", "SECOND"},    // the backup follows the picture last replaced
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.picture);
        import_sample_with_picture(s.picture);
        EXPECT_EQ(file_text(imported), s.target_after);
        if (s.backup_after)
            EXPECT_EQ(file_text(backup), s.backup_after);
        else
            EXPECT_FALSE(fs::exists(backup));
    }
    // The iterator does not return the "." and ".." entries, so a name with a leading dot is a
    // real leftover.
    for (const auto& entry : fs::directory_iterator(imported.parent_path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "no hidden file left behind: " << entry.path();
    std::error_code ec;
    // With the error code, a temporary folder that does not exist gives an empty loop instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(platform::temp_folder(), ec))
        EXPECT_NE(entry.path().filename().string().substr(0, 3), "dc_") << "no temporary picture left behind: " << entry.path();
    fs::remove(imported);
    fs::remove(backup);
}
