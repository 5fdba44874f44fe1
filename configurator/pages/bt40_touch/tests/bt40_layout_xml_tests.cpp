// The BT40 "layout" element: a written layout reads back byte for byte, the
// reader takes only whole unsigned numbers and never stores past the image,
// and the writer leaves out what a button's function does not use.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "configurator/pages/bt40_touch/bt40_layout.h"
#include "common/text/base64.h"
#include "configurator/pages/bt40_touch/bt40_layout_xml.h"

namespace {

using namespace bt40_layout;
using namespace bt40_layout_xml;
using namespace bt40_layout::button_byte;

// Button k's record lies behind the header, so with a 4-byte header and 16-byte records button 2
// starts at byte 4 + 2 x 16 = 36. Nothing checks k, and the pointer reaches into r's own image, so
// r must outlive it.
uint8_t* button_at(layout_record& r, size_t k) { return r.image.data() + header_size + k * button_size; }

// Builds the record the write tests share: a push button with a macro, a link and a full-width
// level button. The order matters: the buttons come first, since the macro area starts behind
// them, and the length byte is set last.
layout_record sample()
{
    layout_record r;
    r.image[1] = 9;
    r.image[3] = 0xFF;
    // Byte 0 holds the number of bytes in use. It starts as the bare header and gets its final
    // value once the macro bytes are in place.
    r.image[0] = 4;
    for (int k = 0; k < 3; ++k) add_button(r, nullptr);
    uint8_t* push = button_at(r, 0);
    // Bytes 5 to 7 are the destinations: 0xFF is broadcast, 0x85 is group 2 (0x80 | 2 << 1 | 1)
    // and 0x0B is short address 5 (5 << 1 | 1).
    const uint8_t push_bytes[16] = {10, 20, 30, 40, 0, 0xFF, 0x85, 0x0B, 5, 0x20, 0x40, 0x20, 2, 7, 0, 0};
    std::copy(std::begin(push_bytes), std::end(push_bytes), push);
    uint8_t* link = button_at(r, 1);
    link[top] = 50;
    // The top bit marks a link and the low bits name its target, here 3. The constant needs its
    // qualified name because the local pointer hides it. No function is set: the writer leaves
    // that out for a link, so it could not read back.
    link[button_byte::link] = 0x80 | 3;
    uint8_t* dap = button_at(r, 2);
    // Command X is 200 with flags 0x83: fade bit 0x80 and fade index 3, without the command bit
    // 0x40, so the value is a level.
    const uint8_t dap_bytes[16] = {60, 0, 100, 40, 0, 0xFF, 0, 0, 200, 0, 0x83, 0, 7, 0, 0, 0};
    std::copy(std::begin(dap_bytes), std::end(dap_bytes), dap);
    // Macro 2 of button 0's command Y: three bytes at the start of the area.
    const size_t area = macro_area_start(r);
    for (uint8_t i = 0; i < 3; ++i) r.image[area + i] = static_cast<uint8_t>(0xA0 + i);
    // Three buttons put the area at 4 + 3 x 16 = 52, so the length becomes 55.
    r.image[0] = static_cast<uint8_t>(area + 3);
    return r;
}

}  // namespace

TEST(Bt40LayoutXml, AWrittenLayoutReadsBack)
{
    const layout_record r = sample();
    pugi::xml_document doc;
    // Only the start of a PNG: the bytes have to travel as they are, without being decoded as an
    // image.
    const std::vector<uint8_t> picture{0x89, 'P', 'N', 'G', 1, 2, 3};
    const pugi::xml_node layout = r.write_xml(doc.append_child(file_root), &picture);
    EXPECT_TRUE(layout.child("macro-data"));
    pugi::xml_node link = layout.child("buttons").find_child_by_attribute("button", "top", "50");
    ASSERT_TRUE(link);
    EXPECT_STREQ(link.attribute("link").value(), "3");
    EXPECT_FALSE(link.attribute("function")) << "a link carries only its target";
    layout_record back;
    std::filesystem::path back_picture;
    back.read_xml(layout, back_picture);
    EXPECT_TRUE(back.loaded);
    // This compares the whole image, so the bytes behind the used length must also equal those of
    // a freshly read record.
    EXPECT_EQ(back.image, r.image);
    ASSERT_FALSE(back_picture.empty());
    std::ifstream in(back_picture, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), picture);
    // The reader leaves the temporary file to its caller, so the test has to delete it.
    std::filesystem::remove(back_picture);
}

// The picture a read layout carries is decoded into a new file of the
// user's own in the user's temporary folder, named "dc_" and something no
// other file has; the path names it. A layout without a picture leaves the
// path as it was.
TEST(Bt40LayoutXml, AReadPictureLandsInANewTemporaryFileOfTheUsersOwn)
{
    const char* before = std::getenv("XDG_CACHE_HOME");
    // The value is copied because a later setenv may invalidate the pointer from getenv. After
    // that the pointer only tells whether the variable was set at all.
    const std::string kept = before ? before : "";
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("bt40_layout_xml_cache_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("XDG_CACHE_HOME", home.c_str(), 1);

    // Base64 of the bytes 0x89 'P' 'N' 'G'.
    const auto read = [](const char* picture_element, std::filesystem::path& path) {
        pugi::xml_document doc;
        const std::string text = std::string("<layout number=\"4\" sub=\"255\"><buttons/>") + picture_element + "</layout>";
        EXPECT_TRUE(doc.load_string(text.c_str()));
        layout_record r;
        r.read_xml(doc.child("layout"), path);
        EXPECT_EQ(r.image[1], 4);
    };
    std::filesystem::path first, second;
    read("<picture>iVBORw==</picture>", first);
    // The same four bytes with a line break inside the base64 text, which the decoder has to skip.
    read("<picture>iVBO\r\nRw==</picture>", second);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second) << "each picture gets a file of its own";
    for (const std::filesystem::path& p : {first, second}) {
        EXPECT_EQ(p.parent_path(), home / "tavrish" / "tmp");
        EXPECT_EQ(p.filename().string().substr(0, 3), "dc_");
        std::ifstream in(p, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The hex escape ends at 'P', which is no hex digit, so the string is the byte 0x89
        // followed by "PNG".
        EXPECT_EQ(bytes, std::string("\x89PNG"));
        const auto mode = std::filesystem::status(p).permissions();
        EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << "only the user reads it";
    }
    const auto folder_mode = std::filesystem::status(first.parent_path()).permissions();
    EXPECT_EQ(folder_mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    // The path starts out non-empty so that a reader clearing it would be noticed as well.
    const std::filesystem::path untouched = "/untouched";
    std::filesystem::path path = untouched;
    read("", path);
    EXPECT_EQ(path, untouched) << "no picture, no file";

    std::error_code ec;
    // The error_code overload does not throw, so a failed removal cannot keep the environment from
    // being restored for later tests.
    std::filesystem::remove_all(home, ec);
    if (before) ::setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
}

TEST(Bt40LayoutXml, TheReaderTakesOnlyWholeNumbersAndKeepsInsideTheImage)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<layout number="300" sub="-1"><buttons>
        <button top="12a" left="5" width="30" height="40" function="1" data="0">
          <destinations><destination>A64</destination><destination>G2</destination>
            <destination>B</destination><destination>A1</destination></destinations>
          <command-x dap="100" command="5" fade="3"/>
        </button>
        <button top="1" left="1" width="1" height="1" function="26"><destinations><destination>A5</destination></destinations>
          <command-x command="5"/></button>
      </buttons></layout>)"));
    layout_record r;
    std::filesystem::path no_picture;
    r.read_xml(doc.child("layout"), no_picture);
    EXPECT_EQ(r.image[1], 44) << "300 keeps its low byte";
    EXPECT_EQ(r.image[3], 0) << "-1 is no number";
    const uint8_t* b = r.image.data() + header_size;
    // "12a" is dropped as a whole instead of being read as 12.
    EXPECT_EQ(b[top], 0);
    EXPECT_EQ(b[left], 5);
    // Short addresses end at 63. Encoding 64 the same way would give 64 << 1 | 1 = 0x81, which is
    // group 0.
    EXPECT_EQ(b[5], 0) << "A64 names no device, never a broadcast";
    EXPECT_EQ(b[6], 0x85);
    EXPECT_EQ(b[7], 0xFF) << "the fourth destination is ignored";
    EXPECT_EQ(b[command_x], 100) << "dap wins over command";
    // Fade 3 gives 0x80 | 3. The command bit 0x40 stays clear because the value came from "dap".
    EXPECT_EQ(b[flags_x], 0x83);
    const uint8_t* other = b + button_size;
    EXPECT_EQ(other[5], 0) << "function 26 has no destinations";
    EXPECT_EQ(other[command_x], 0);

    // Fifteen buttons: fourteen are taken; macro bytes end at image byte 239.
    std::string many = "<layout number=\"1\" sub=\"255\"><buttons>";
    for (int i = 0; i < 15; ++i) many += "<button top=\"1\" left=\"1\" width=\"1\" height=\"1\" function=\"0\"/>";
    // Forty base64 characters decode to 30 bytes, more than the 12 left behind fourteen buttons.
    many += "</buttons><macro-data>" + std::string(40, 'A') + "</macro-data></layout>";
    pugi::xml_document big;
    ASSERT_TRUE(big.load_string(many.c_str()));
    layout_record cut;
    cut.read_xml(big.child("layout"), no_picture);
    EXPECT_EQ(cut.image[2], 14);
    EXPECT_EQ(cut.image[0], 240) << "4 + 14 x 16 = 228, then 12 of the 30 macro bytes";
}

TEST(Bt40LayoutXml, TheWriterLeavesOutWhatIsNotUsed)
{
    layout_record r = sample();
    // No macro command: no "macro-data", though bytes follow the buttons.
    button_at(r, 0)[flags_y] = 0x40;
    pugi::xml_document doc;
    pugi::xml_node layout = r.write_xml(doc.append_child(file_root));
    EXPECT_FALSE(layout.child("macro-data"));
    EXPECT_FALSE(layout.child("picture"));
    // Thirteen buttons or more: an empty "buttons".
    r.image[2] = 13;
    pugi::xml_document other;
    layout = r.write_xml(other.append_child(file_root));
    EXPECT_TRUE(layout.child("buttons"));
    // The writer stops at twelve buttons although the reader accepts fourteen, so a record with
    // thirteen does not survive a round trip. Its attributes are still written.
    EXPECT_FALSE(layout.child("buttons").first_child());
    EXPECT_STREQ(layout.attribute("number").value(), "9");
}

// Asked for its picture, a layout takes the file named with its number and
// the device's serial number ("layout_{n}_{serial}.png"), else the one named
// with its number alone ("layout_{n}.png"); without a known serial only the
// latter counts.
TEST(Bt40LayoutXml, AWrittenLayoutLooksUpItsOwnPicture)
{
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string kept = before ? before : "";
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("bt40_layout_xml_tests_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    const auto put = [](const std::filesystem::path& path, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next lookup.
        std::ofstream(path, std::ios::binary) << bytes;
    };
    // Returns the decoded picture as text, "(none)" without a picture element and "(bad)" for
    // invalid base64, so one string comparison covers each outcome.
    const auto picture_of = [](const layout_record& r, bool with_picture, int64_t identity) -> std::string {
        pugi::xml_document doc;
        const pugi::xml_node layout = r.write_xml(doc.append_child(file_root), with_picture, identity);
        if (!layout.child("picture")) return "(none)";
        const std::optional<std::vector<uint8_t>> bytes = base64_decode(layout.child("picture").text().get());
        return bytes ? std::string(bytes->begin(), bytes->end()) : "(bad)";
    };
    const layout_record r = sample();  // layout number 9
    // The folder must be made after XDG_DATA_HOME is redirected and before the files are put
    // there.
    ASSERT_TRUE(ensure_layout_picture_folder());
    // An identity of -1 stands for an unknown serial and gives the name with the number alone.
    const std::filesystem::path own = layout_picture_path(9, 4711, false), plain = layout_picture_path(9, -1, false);
    EXPECT_EQ(own.filename(), "layout_9_4711.png");
    EXPECT_EQ(plain.filename(), "layout_9.png");
    put(own, "own picture");
    put(plain, "plain picture");
    struct row {
        bool with_picture;
        int64_t identity;
        bool own_present;
        const char* expected;
    };
    const row rows[] = {
        {true, 4711, true, "own picture"},    {true, -1, true, "plain picture"},
        {false, 4711, true, "(none)"},        {true, 4711, false, "plain picture"},
        {true, 815, false, "plain picture"},
    };
    for (const row& c : rows) {
        // The file is never put back, so rows that need it must stand before the first row without
        // it.
        if (!c.own_present) std::filesystem::remove(own);
        EXPECT_EQ(picture_of(r, c.with_picture, c.identity), c.expected)
            << "with picture " << c.with_picture << ", identity " << c.identity;
    }
    std::filesystem::remove(plain);
    EXPECT_EQ(picture_of(r, true, 4711), "(none)") << "no file: no picture";
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    if (before) ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}
