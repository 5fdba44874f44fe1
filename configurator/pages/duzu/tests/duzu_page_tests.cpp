// The DUZU channel panels over bank 2 of a page's edit copy: what a load
// shows, that moving a slider keeps min <= max and marks the page modified,
// and what a store writes.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/duzu/duzu_pages.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/ui/picture_library.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTemporaryFile>

#include "configurator/texts/resource_strings.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

namespace {

// A main page that counts the picture notices (1186) its sub-pages post.
class notice_counting_page : public CommonDeviceMainPage {
public:
    // Raised only when the event is delivered, not when it is posted; a test must run the event
    // loop before reading it.
    int picture_notices = 0;

protected:
    bool event(QEvent* e) override
    {
        // The notice is a Qt custom event numbered from QEvent::User. Returning true ends its
        // handling here, so the base page never acts on it; every other event goes on to the base
        // class.
        if (e->type() == static_cast<QEvent::Type>(QEvent::User + 1186)) {
            ++picture_notices;
            return true;
        }
        return CommonDeviceMainPage::event(e);
    }
};

// A device with DUZU settings, a main page activated on it and one channel page at a time. The
// tests write cells into the backup settings, the edit copy the panels load from and store to, and
// read them back from there. The member order matters: members are destroyed in reverse, so the
// host page goes before the main page it was made over, and that one before the device bench.
struct duzu_bench {
    duzu_bench()
    {
        // Many benches are made in one test process, but the registration must run once; the
        // static's initialiser sees to that.
        static const bool once = [] {
            install_duzu_pages();
            return true;
        }();
        (void)once;
        // Two separate objects, so that an edit of the backup does not show in the device's own
        // settings.
        b.device->settings = std::make_shared<DUZUDualDALI_DeviceSettings>();
        b.device->settings_backup = std::make_shared<DUZUDualDALI_DeviceSettings>();
        page.activate(b.device->id, b.network);
    }
    // Looks the bank up anew on each call, so it follows a settings object that a test has put in
    // later.
    DALI2MemoryBank& bank() { return memory_bank_adapter(2, b.device->settings_backup.get()).settings_bank_or_throw(); }
    void set(std::initializer_list<std::pair<int, int>> cells)
    {
        for (const auto& [cell, value] : cells) bank().set_u8({2, static_cast<uint8_t>(cell), 1}, static_cast<uint8_t>(value));
    }
    // Returns -1 for an absent cell, which no stored byte can equal; a cell holding 0 is thus told
    // from one never written.
    int cell(int c) { return bank()[static_cast<size_t>(c)].has_value() ? bank().get_u8({2, static_cast<uint8_t>(c), 1}, 0) : -1; }
    // The page's panel made through the tab-page registry and its panel list.
    hdd_channel_panel* channel_panel(int page_id, int panel_id, int host_width = 0)
    {
        // The lookups below use EXPECT with an early null return, since ASSERT cannot be used in a
        // function that returns a value. Callers therefore have to assert the returned pointer.
        const subpage_factory* f = find_subpage_factory(static_cast<unsigned>(page_id));
        EXPECT_TRUE(f);
        if (!f) return nullptr;
        // Replaces the page of an earlier call and destroys it, so a panel pointer got before must
        // not be used after the next call.
        host.reset(dynamic_cast<base_modular_device_panel*>((*f)(&page)));
        EXPECT_TRUE(host);
        if (!host) return nullptr;
        EXPECT_EQ(host->get_subpage_id(), page_id);
        // The width is set before the panel is made, because the panel takes its full width from
        // the host when it is set up.
        if (host_width > 0) host->resize(host_width, 500);
        return dynamic_cast<hdd_channel_panel*>(host->get_or_create_panel(panel_id).get());
    }
    page_bench b;
    notice_counting_page page;
    std::unique_ptr<base_modular_device_panel> host;
};

}  // namespace

TEST(DuzuPages, BrightnessPanelLoadsEditsAndStores)
{
    duzu_bench t;
    // Linear and inverted, levels 10 to 200, and an off command whose level in cell 18 equals the
    // MIN level in cell 15.
    t.set({{4, 0x81}, {15, 10}, {16, 200}, {17, 1}, {18, 10}});
    hdd_channel_panel* p = t.channel_panel(64, 84);
    ASSERT_TRUE(p);
    p->load_from_settings(0);
    EXPECT_TRUE(p->isEnabled());
    EXPECT_TRUE(p->linear->isChecked());
    EXPECT_FALSE(p->logarithmic->isChecked());
    // Off command with level 10 shows as "Min below 1.5V".
    EXPECT_EQ(p->low_voltage->currentData().toInt(), 1);
    EXPECT_EQ(p->min_slider->value(), 10);
    EXPECT_EQ(p->max_slider->value(), 200);
    // Loading moves the sliders too, but that must not count as an edit by the user.
    EXPECT_FALSE(p->modified);

    // MIN above MAX pushes MAX up.
    p->min_slider->setValue(220);
    // The pair is kept in order by moving the other slider: MAX stood at 200 and follows MIN to
    // 220.
    EXPECT_EQ(p->max_slider->value(), 220);
    EXPECT_TRUE(p->modified);
    EXPECT_TRUE(p->store_to_settings(0));
    // Both levels come from the sliders, so the pushed MAX is stored as well, although only MIN
    // was moved.
    EXPECT_EQ(t.cell(15), 220);
    EXPECT_EQ(t.cell(16), 220);
    EXPECT_EQ(t.cell(4), 0x81);   // curve and inverted kept
    EXPECT_EQ(t.cell(17), 0);     // now direct arc power ...
    EXPECT_EQ(t.cell(18), 220);   // ... with the minimum level
}

TEST(DuzuPages, ColourPanelClampsAndKeepsTheInvertedBit)
{
    duzu_bench t;
    // Cell 5 = 0x85: no curve selected, inverted; Tc 1000 and 6200.
    t.set({{5, 0x85}, {11, 0xE8}, {12, 0x03}, {13, 0x38}, {14, 0x18}});
    // The stored pairs are low byte first: 0x03E8 is 1000, below the slider's range, and 0x1838 is
    // 6200, inside it.
    hdd_channel_panel* p = t.channel_panel(65, 85);
    ASSERT_TRUE(p);
    p->load_from_settings(0);
    EXPECT_FALSE(p->linear->isChecked());
    EXPECT_FALSE(p->logarithmic->isChecked());
    // The slider's lower limit lifts 1000 to 2500; 6200 is shown as it is.
    EXPECT_EQ(p->min_slider->value(), 2500);
    EXPECT_EQ(p->max_slider->value(), 6200);
    EXPECT_EQ(p->max_edit->text(), "6200");
    EXPECT_TRUE(p->store_to_settings(0));
    // With neither button checked the store writes curve 0 and keeps bit 7, so 0x85 becomes 0x80.
    EXPECT_EQ(t.cell(5), 0x80);
    // The value shown is what gets stored, so the pair now holds 2500 = 0x09C4 instead of the 1000
    // that was loaded.
    EXPECT_EQ(t.cell(11), 0xC4);
    EXPECT_EQ(t.cell(12), 0x09);
    // The brightness cells stay untouched.
    EXPECT_EQ(t.cell(15), -1);
    // Storing the colour panel must not create cells that belong to the brightness panel.
    EXPECT_EQ(t.cell(17), -1);
}

TEST(DuzuPages, LoadingAChannelPageTellsTheMainPageToRenewItsPicture)
{
    for (const auto& [page_id, panel_id] : {std::pair{64, 84}, std::pair{65, 85}}) {
        SCOPED_TRACE(page_id);
        duzu_bench t;
        // Gives the device a bank 2 with a curve for either channel, so the load runs on present
        // data.
        t.set({{4, 0x01}, {5, 0x01}});
        ASSERT_TRUE(t.channel_panel(page_id, panel_id));
        // Delivers whatever was posted while the page was being made; otherwise those notices
        // could be counted as coming from the load below.
        QCoreApplication::processEvents();
        t.page.picture_notices = 0;
        // The load goes through the host page, not the panel, because it is the page that posts
        // the notice.
        t.host->load_from_settings(0);
        // A posted event reaches the counter only when the event loop runs.
        QCoreApplication::processEvents();
        EXPECT_EQ(t.page.picture_notices, 1);
    }
}

TEST(DuzuPages, TheHeadingUsesTheRegistrysHeadingFont)
{
    picture_library_services services;
    services.cache_folder = "/nonexistent-duzu-test";
    // The library has to be installed and its font set before a panel is made, since the heading
    // is checked straight after creation, without a load.
    picture_registry& registry = install_picture_library(services);
    registry.heading_font = QFont(QStringLiteral("Serif"), 23, QFont::Black);
    duzu_bench t;
    for (const auto& [page_id, panel_id] : {std::pair{64, 84}, std::pair{65, 85}}) {
        // Each call replaces the page made by the one before, so the heading is checked inside the
        // loop while its panel is alive.
        hdd_channel_panel* p = t.channel_panel(page_id, panel_id);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->heading->font().pointSize(), 23);
        EXPECT_EQ(p->heading->font().weight(), QFont::Black);
    }
    // The registry is shared by the whole process, so it is taken down again for the tests that
    // follow.
    uninstall_picture_library();
}

TEST(DuzuPages, OtherSettingsDisableThePanel)
{
    duzu_bench t;
    // Replaces the DUZU settings that the bench put in, both the device's own and the edit copy,
    // with a type the channel panels do not serve.
    t.b.device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    t.b.device->settings_backup = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    hdd_channel_panel* p = t.channel_panel(64, 84);
    ASSERT_TRUE(p);
    p->load_from_settings(0);
    EXPECT_FALSE(p->isEnabled());
    // Foreign settings make the panel's store return false, unlike DUZU settings that merely lack
    // bank 2, where the page's store below returns true.
    EXPECT_FALSE(p->store_to_settings(0));
}

// Settings without bank 2 (a device never read): both channel pages are
// disabled and their store makes no bank, so that no slider position or
// curve the user never set goes to the device; the store is no refusal
// either, so the page's other edits can still be written.
TEST(DuzuPages, WithoutBankTwoTheStoreMakesNoBankAndRefusesNothing)
{
    for (const auto& [page_id, panel_id] : {std::pair{64, 84}, std::pair{65, 85}}) {
        SCOPED_TRACE(page_id);
        duzu_bench t;
        hdd_channel_panel* p = t.channel_panel(page_id, panel_id);
        ASSERT_TRUE(p);
        // No cell is set before this load, as filling one would give the settings a bank 2 and
        // defeat the case.
        t.host->load_from_settings(0);
        EXPECT_FALSE(p->isEnabled());
        EXPECT_TRUE(t.host->store_to_settings(0));
        // Asks has_memory_bank instead of the bench's cell(): other tests fill bank 2 of equally
        // fresh settings through the adapter, so reaching for the bank that way would make it.
        EXPECT_FALSE(static_cast<DUZUDualDALI_DeviceSettings&>(*t.b.device->settings_backup).has_memory_bank(2));
    }
}

TEST(DuzuPages, SettingsExportAndImportCarryBankTwo)
{
    duzu_bench t;
    auto& s = static_cast<DUZUDualDALI_DeviceSettings&>(*t.b.device->settings);
    std::vector<int32_t> ids;
    for (const parameter_section& p : s.get_parameter_sections()) ids.push_back(p.id);
    // The order is compared too. Section 15 selects the brightness channel and 16 the colour
    // temperature channel on import.
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 3, 15, 16}));

    // 0x0A is short address 5, so the export below must show "A5" for channel 1.
    memory_bank_adapter(2, &s).settings_bank_or_throw().set_u8({2, 6, 1}, 0x0A);
    pugi::xml_document out;
    s.export_xml(out.append_child("device-settings"));
    EXPECT_STREQ(out.child("device-settings").child("dual-dali-settings").child("channel-1").attribute("dest").value(), "A5");

    // A destination out of range refuses the import and changes nothing.
    for (const char* dest : {"A70", "G3"}) {
        pugi::xml_document in;
        // Edits a copy of the exported element, so each destination starts from the same unchanged
        // export.
        in.append_copy(out.child("device-settings"));
        in.child("device-settings").child("dual-dali-settings").child("channel-1").attribute("dest") = dest;
        // Each import goes into its own copy of the settings, so the accepted case cannot affect
        // another.
        DUZUDualDALI_DeviceSettings copy = s;
        // The import works by sections, so the copy is given the device's section list first.
        copy.sections = copy.get_parameter_sections();
        const bool accepted = copy.import_xml(in.child("device-settings"));
        EXPECT_EQ(accepted, std::string(dest) == "G3") << dest;
        // The refused A70 must leave 0x0A (A5) in place; the accepted G3 gives 0x80 + 2 * 3 =
        // 0x86.
        EXPECT_EQ(memory_bank_adapter(2, &copy).settings_bank_or_throw().get_u8({2, 6, 1}, 0),
                  accepted ? 0x86 : 0x0A) << dest;
    }
}

// A device file whose "inverted" flags are written as other non-zero numbers
// (255, 2) imports both channels inverted; 0 stays not inverted.
TEST(DuzuPages, ADeviceFileWithNonZeroInvertedFlagsImportsInverted)
{
    duzu_bench t;  // the program's settings services and the element's hooks
    // The process id in the name keeps test programs that run at the same time from writing to
    // each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("duzu_inverted_" + std::to_string(::getpid()) + ".xml");
    auto exported = std::make_shared<CDALIDevice>(437, 4, device_class::dali2_control_device);
    auto source = std::make_shared<DUZUDualDALI_DeviceSettings>();
    DALI2MemoryBank& b2 = memory_bank_adapter(2, source.get()).settings_bank_or_throw();
    b2.set_u8({2, 4, 1}, 0x01);  // linear, not inverted
    b2.set_u8({2, 5, 1}, 0x00);  // logarithmic, not inverted
    exported->settings = source;
    ASSERT_TRUE(exported->export_xml(file.wstring().c_str()));

    std::string text;
    {
        // The inner block closes the input stream before the same file is written again below.
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const struct {
        const char* channel_1;
        const char* channel_2;
        int cell4, cell5;
    } cases[] = {{"255", "2", 0x81, 0x80}, {"0", "1", 0x01, 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel_1);
        std::string edited = text;
        // The first match belongs to channel 1, which is written ahead of channel 2; both flags
        // were exported as 0. The searched text is 12 characters long, hence the 12 in the
        // replacements.
        const size_t first = edited.find("inverted=\"0\"");
        ASSERT_NE(first, std::string::npos);
        edited.replace(first, 12, std::string("inverted=\"") + c.channel_1 + "\"");
        // Starts right after channel 1's new value: 10 characters of name, equals sign and quote,
        // plus the value's length, so first + 13 for "255". In the case where channel 1 stays "0",
        // a search from first would find channel 1 again.
        const size_t second = edited.find("inverted=\"0\"", first + 10 + std::strlen(c.channel_1));
        ASSERT_NE(second, std::string::npos);
        edited.replace(second, 12, std::string("inverted=\"") + c.channel_2 + "\"");
        // The temporary stream is closed at the end of this statement, so the complete text is on
        // disk before the import opens the file.
        std::ofstream(file, std::ios::trunc) << edited;

        auto target = std::make_shared<CDALIDevice>(437, 4, device_class::dali2_control_device);
        auto settings = std::make_shared<DUZUDualDALI_DeviceSettings>();
        // The list is changed in a local vector and takes effect only once it is handed back with
        // set_parameter_sections.
        std::vector<parameter_section> sections = settings->get_parameter_sections();
        for (parameter_section& s : sections) s.selected = true;
        settings->set_parameter_sections(sections);
        target->settings = settings;
        ASSERT_TRUE(target->import_xml(file.wstring().c_str()));
        const DALI2MemoryBank& got = memory_bank_adapter(2, target->settings.get()).settings_bank_or_throw();
        // Any non-zero flag sets just bit 7 beside the curve: linear with "255" gives 0x01 | 0x80
        // = 0x81, and logarithmic with "2" gives 0x80, not a cell with bit 1 set.
        EXPECT_EQ(got.get_u8({2, 4, 1}, 0xEE), c.cell4);
        EXPECT_EQ(got.get_u8({2, 5, 1}, 0xEE), c.cell5);
    }
    std::filesystem::remove(file);
}

// The record: the control-device record, then the device's version word 1;
// a record of the earlier class schema 3 ends without it; a newer version
// is refused.
TEST(DuzuPages, TheRecordEndsWithItsVersionWord)
{
    // Reading an object back starts from the class name in the record, so the settings classes are
    // registered with the archive first.
    register_control_family_settings(settings_classes(), platform::archive_classes());
    DUZUDualDALI_DeviceSettings s;
    s.get_memory_bank(2).set_u8({2, 15, 1}, 0x21);
    platform::CArchive plain;
    // The qualified call runs the base class's Serialize alone and yields the record without the
    // device's own tail.
    s.BaseDALI2ControlDeviceSettings::Serialize(plain);
    platform::CArchive own;
    s.Serialize(own);
    std::vector<uint8_t> expected = plain.buffer();
    // The version word is 32 bits, low byte first, so version 1 is the bytes 1, 0, 0, 0 at the
    // very end.
    for (const uint8_t b : {1, 0, 0, 0}) expected.push_back(b);
    EXPECT_EQ(own.buffer(), expected);

    platform::CArchive object;
    // Unlike Serialize, write_object puts a class record with schema and name in front, which the
    // checks of the schema need.
    object.write_object(&s);
    std::vector<uint8_t> bytes = object.buffer();
    {
        platform::CArchive in(bytes);
        const auto back = in.read_object<DUZUDualDALI_DeviceSettings>();
        ASSERT_TRUE(back);
        // Nothing may be left over: a reader that missed the version word would leave four bytes
        // and upset whatever follows in a larger archive.
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(back->find_bank(2)[15], optional_byte(0x21));
    }
    // The class record's schema word sits before the name's length.
    const std::string name = "DUZUDualDALI_DeviceSettings";
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    // Four bytes before the name lie the schema word (two bytes, low byte first) and then the
    // name's length (two bytes), so this is the schema's low byte.
    const size_t schema = static_cast<size_t>(at - bytes.begin()) - 4;
    ASSERT_EQ(bytes[schema], 4);
    std::vector<uint8_t> earlier = bytes;
    // Turns the record into the earlier form: schema 3, and the last four bytes, the version word,
    // cut off. The reader must then not look for the word, and still find cell 15.
    earlier[schema] = 3;
    earlier.resize(earlier.size() - 4);
    {
        platform::CArchive in(earlier);
        const auto back = in.read_object<DUZUDualDALI_DeviceSettings>();
        ASSERT_TRUE(back);
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(back->find_bank(2)[15], optional_byte(0x21));
    }
    // Taken from the plain Serialize output without a class record, so the version alone causes
    // the refusal. The byte at size - 4 is the version's low byte; 2 there makes it version 2.
    std::vector<uint8_t> newer = own.buffer();
    newer[newer.size() - 4] = 2;
    platform::CArchive in(newer);
    DUZUDualDALI_DeviceSettings target;
    try {
        target.Serialize(in);
        // Reached only if the read did not throw. An exception of another type is not caught here
        // and fails the test as well.
        ADD_FAILURE() << "version 2 taken";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
    }
}

// A settings file without "dual-dali-settings" but with bank 2 in
// "dali-memory-banks": the present cells of each selected channel are taken
// (brightness 4, 6, 15..18; colour temperature 5, 7, 11..14), nothing else.
TEST(DuzuPages, ImportFromTheMemoryBankElementTakesTheSelectedChannelsCells)
{
    // Bank 2 of the file: mode 9 in cell 3, and every channel cell set.
    const char* xml = R"(<device-settings><dali-memory-banks><bank id="2">)"
                      R"(<data offset="3">09,81,00,0A,86</data><data offset="11">8C,0A,64,19,14,E6,01,05</data>)"
                      R"(</bank></dali-memory-banks></device-settings>)";
    // The data fill cells 3..7 and 11..18 in order, so cells 11 and 12 hold 0x0A8C = 2700 and
    // cells 13 and 14 hold 0x1964 = 6500. Cell 3 stays absent even with both channels selected: on
    // this path the mode is not taken. In the single-channel cases the other channel's cells are
    // listed as -1.
    const struct {
        const char* name;
        bool brightness, colour;
        std::vector<std::pair<int, int>> cells;  // cell, value after (-1 absent)
    } cases[] = {
        {"both", true, true,
         {{3, -1}, {4, 0x81}, {5, 0x00}, {6, 0x0A}, {7, 0x86}, {11, 0x8C}, {12, 0x0A}, {13, 0x64}, {14, 0x19},
          {15, 0x14}, {16, 0xE6}, {17, 0x01}, {18, 0x05}}},
        {"brightness", true, false,
         {{4, 0x81}, {6, 0x0A}, {15, 0x14}, {16, 0xE6}, {17, 0x01}, {18, 0x05}, {5, -1}, {7, -1}, {11, -1}, {14, -1}}},
        {"colour temperature", false, true,
         {{5, 0x00}, {7, 0x86}, {11, 0x8C}, {12, 0x0A}, {13, 0x64}, {14, 0x19}, {4, -1}, {6, -1}, {15, -1}, {18, -1}}},
    };
    pugi::xml_document banks;
    ASSERT_TRUE(banks.load_string(xml));
    // The root's own part as a settings export writes it.
    pugi::xml_document d;
    // The qualified call leaves out the device's own "dual-dali-settings" element, so the import
    // has only the memory banks to take the channels from.
    DUZUDualDALI_DeviceSettings().BaseDALI2ControlDeviceSettings::export_xml(d.append_child("device-settings"));
    pugi::xml_node list = d.child("device-settings").child("dali-memory-banks");
    // The bank is added to the list the export wrote, or to a new one if the export had none, so
    // the test holds either way.
    if (!list) list = d.child("device-settings").append_child("dali-memory-banks");
    list.append_copy(banks.child("device-settings").child("dali-memory-banks").child("bank"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DUZUDualDALI_DeviceSettings s;
        s.sections = s.get_parameter_sections();
        for (parameter_section& p : s.sections) {
            // Only the two channel sections are switched; the others keep the state they came
            // with.
            if (p.id == 15) p.selected = c.brightness;
            if (p.id == 16) p.selected = c.colour;
        }
        ASSERT_TRUE(s.import_xml(d.child("device-settings")));
        // Asserted before find_bank is used, because the cell checks below need the bank to exist.
        ASSERT_TRUE(s.has_memory_bank(2));
        const DALI2MemoryBank& b = s.find_bank(2);
        for (const auto& [cell, value] : c.cells) {
            if (value < 0) EXPECT_FALSE(b[static_cast<size_t>(cell)].has_value()) << "cell " << cell;
            else EXPECT_EQ(b[static_cast<size_t>(cell)], optional_byte(static_cast<uint8_t>(value))) << "cell " << cell;
        }
    }
}

// The low-voltage list's two entries are resource strings 1535 and 1536:
// the built-in words, or the English program's from its strings file.
TEST(DuzuPages, TheLowVoltageEntriesComeFromTheStringTable)
{
    // Opened so that it exists under a file name, but left empty: it defines no strings, and the
    // built-in words must then appear.
    QTemporaryFile none;
    ASSERT_TRUE(none.open());
    QTemporaryFile english;
    ASSERT_TRUE(english.open());
    // One entry per line: the string id, a tab, then the text.
    ASSERT_GT(english.write("1535\tOff under 1.5 V\n1536\tMinimum under 1.5 V\n"), 0);
    // Closing writes out the buffered text, so the loader, which opens the file by name, sees it.
    english.close();
    const struct {
        const QTemporaryFile* strings;
        const char* off;
        const char* min;
    } cases[] = {
        {&none, "OFF below 1.5V", "Min below 1.5V"},
        {&english, "Off under 1.5 V", "Minimum under 1.5 V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.off);
        // The strings are loaded before the panel is made, because the list's entries are checked
        // as they stand right after creation.
        ASSERT_TRUE(load_english_strings(c.strings->fileName().toStdString()));
        program_texts texts;
        duzu_bench t;
        hdd_channel_panel* p = t.channel_panel(64, 84);
        ASSERT_TRUE(p);
        ASSERT_EQ(p->low_voltage->count(), 2);
        EXPECT_EQ(p->low_voltage->itemText(0).toStdString(), c.off);
        // The item data, not the wording, identifies the choice: 0 is off and 1 is minimum,
        // whichever strings are loaded.
        EXPECT_EQ(p->low_voltage->itemData(0).toInt(), 0);
        EXPECT_EQ(p->low_voltage->itemText(1).toStdString(), c.min);
        EXPECT_EQ(p->low_voltage->itemData(1).toInt(), 1);
    }
    // Loads the empty file again, so the English wording does not carry over into later tests.
    load_english_strings(none.fileName().toStdString());
}

// Both channel panels take the full width of their page (width code 12)
// and their controls carry the dialog item ids of dialogs 566 and 567.
TEST(DuzuPages, BothPanelsSpanTheirPageAndCarryTheirItemIds)
{
    // Finds a control by the item id kept in its dynamic property. A widget without the property
    // reads as 0, so only non-zero ids can be looked up.
    const auto item = [](QWidget* panel, int id) -> QWidget* {
        for (QWidget* w : panel->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    for (const auto& [page_id, panel_id] : {std::pair{64, 84}, std::pair{65, 85}}) {
        SCOPED_TRACE(panel_id);
        duzu_bench t;
        // The host gets a definite width of 900, so the panel has room to shrink visibly when half
        // the width code is asked for below.
        hdd_channel_panel* p = t.channel_panel(page_id, panel_id, 900);
        ASSERT_TRUE(p);
        EXPECT_EQ(get_dialog_template_id(p), panel_id == 84 ? 566 : 567);
        EXPECT_EQ(get_dialog_template_id(t.host.get()), 491);
        for (QSlider* s : {p->min_slider, p->max_slider}) {
            EXPECT_EQ(s->minimum(), panel_id == 84 ? 1 : 2500);
            EXPECT_EQ(s->maximum(), panel_id == 84 ? 254 : 6500);
        }
        // Setting a slider's range can move its value, for instance from 0 up to the minimum, and
        // this must not mark the panel as modified.
        EXPECT_FALSE(p->modified) << "the ranges are no edit";
        const int width = p->width();
        // Asking for code 12 again must change nothing, which shows the panel was already at full
        // width; code 6 must then make it narrower, so the call does have an effect.
        p->fit_panel_width(12);
        EXPECT_EQ(p->width(), width) << "already at the full width";
        p->fit_panel_width(6);
        EXPECT_LT(p->width(), width);
        // A null pointer marks a caption or unit that the panel has no public member for; such an
        // item only has to exist, while the others must be the very widget the member points to.
        const std::pair<int, QWidget*> ids[] = {
            {3113, p->heading},    {3114, p->logarithmic}, {3104, p->linear},       {2070, p->min_slider},
            {2071, p->max_slider}, {1212, p->min_edit},    {1069, p->max_edit},     {1961, nullptr},
            {3060, nullptr},       {3061, nullptr},        {3062, nullptr},         {3063, nullptr},
        };
        for (const auto& [id, expected] : ids) {
            SCOPED_TRACE(id);
            QWidget* found = item(p, id);
            ASSERT_NE(found, nullptr);
            if (expected) EXPECT_EQ(found, expected);
        }
        // The low-voltage label and list exist only in the brightness dialog, so they are checked,
        // and added to the list of ids below, for panel 84 alone.
        if (panel_id == 84) {
            EXPECT_EQ(item(p, 3116), p->low_voltage);
            EXPECT_NE(item(p, 3115), nullptr);
        }
        // Disabling switches every control of the dialog, captions and
        // units included; enabling brings them all back.
        std::vector<int> all{3113, 1961, 3114, 3104, 3060, 2070, 1212, 3061, 3062, 2071, 1069, 3063};
        if (panel_id == 84) all.insert(all.end(), {3115, 3116});
        p->disable_controls();
        // Each item is checked on its own, so a caption left out of the switched controls is
        // reported by its id.
        for (int id : all) EXPECT_FALSE(item(p, id)->isEnabled()) << "disabled " << id;
        p->enable_controls();
        // isEnabled() is also false when a parent widget is disabled, so this shows that the panel
        // around the controls is enabled too.
        for (int id : all) EXPECT_TRUE(item(p, id)->isEnabled()) << "enabled " << id;
    }
}
