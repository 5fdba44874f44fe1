// The rotary NFC button's settings in the network file and the settings
// export: the record's version word, the import sections and what each one
// takes from a file, and a file that does not load changing nothing.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <memory>

#include "configurator/io/control/input_family_settings.h"
#include "configurator/settings/tests/settings_bytes.h"
#include "platform/archive/archive.h"
#include "platform/archive/tests/hex.h"

namespace {

using Btn = DALIROTNFCBtn_DeviceSettings;

// A button with something in each of the banks the import deals with.
Btn filled()
{
    Btn s;
    s.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] = uint8_t{3};
    DALI2MemoryBank& description = s.get_memory_bank(2);
    // Cells 3 to 11 get 'd' to 'l', since 'a' + 3 is 'd'. They are distinct, so a shifted or
    // truncated copy shows up in a comparison.
    for (unsigned c = 3; c < 12; ++c) description[c] = static_cast<uint8_t>('a' + c);
    DALI2MemoryBank& application = s.get_memory_bank(3);
    application[3] = 4;   // touch brightness
    application[24] = 2;  // reset behaviour
    DALI2MemoryBank& keys = s.get_memory_bank(4);
    // Five key blocks, 32 cells apart, with offsets 3 to 19 filled. The value k * 20 + o never
    // repeats because the offsets span less than 20: key 0 holds 3 to 19, and key 4 holds 83 to 99
    // in cells 131 to 147. A block written to the wrong key therefore compares unequal.
    for (unsigned k = 0; k < 5; ++k)
        for (unsigned o = 3; o < 20; ++o) keys[32 * k + o] = static_cast<uint8_t>(k * 20 + o);
    return s;
}

// node is only a handle into the tree that doc owns, so the struct must stay alive as long as node
// is read or edited.
struct exported {
    pugi::xml_document doc;
    pugi::xml_node node;
};

std::unique_ptr<exported> export_of(const Btn& s)
{
    auto e = std::make_unique<exported>();
    e->node = e->doc.append_child("device-settings");
    s.export_xml(e->node);
    return e;
}

// Sets the selection flag of every section, so sections not listed are switched off, including
// those selected by default. The flags are changed in a local list and take effect only through
// set_parameter_sections. An id the button does not offer is silently ignored.
void choose(Btn& s, std::initializer_list<int32_t> ids)
{
    std::vector<parameter_section> sections = s.get_parameter_sections();
    for (parameter_section& p : sections)
        p.selected = std::find(ids.begin(), ids.end(), p.get_id()) != ids.end();
    s.set_parameter_sections(sections);
}

// A button whose banks 2..4 hold other values than those of filled().
Btn other()
{
    Btn s;
    // Differs from filled() in the cells the import tests look at: bank 2 cell 3 is 0x11 against
    // 'd', bank 3 cell 24 is 7 against 2.
    s.get_memory_bank(2)[3] = 0x11;
    s.get_memory_bank(3)[3] = 1;
    s.get_memory_bank(3)[24] = 7;
    s.get_memory_bank(4)[3] = 0x55;
    return s;
}

}  // namespace

TEST(RotNfcButtonSettings, TheRecordEndsInItsVersionAndANewerOneIsRefused)
{
    Btn s = filled();
    std::vector<uint8_t> bytes = settings_bytes::stored(s);
    ASSERT_GE(bytes.size(), 4u);
    // The version is a 32-bit little-endian word, so version 1 reads 1, 0, 0, 0 and its low byte
    // sits at size() - 4. The patches below change just that byte.
    EXPECT_EQ(archive_test::to_hex({bytes.end() - 4, bytes.end()}), archive_test::to_hex({1, 0, 0, 0}));

    Btn back;
    platform::CArchive ar(bytes);
    back.Serialize(ar);
    // Nothing left over means the reader consumed the version word as well as the settings before
    // it.
    EXPECT_EQ(ar.remaining(), 0u);
    EXPECT_TRUE(static_cast<const BaseDALI2ControlDeviceSettings&>(back) == s);

    bytes[bytes.size() - 4] = 0;  // records of version 0 load too
    Btn older;
    platform::CArchive older_ar(bytes);
    EXPECT_NO_THROW(older.Serialize(older_ar));
    EXPECT_TRUE(static_cast<const BaseDALI2ControlDeviceSettings&>(older) == s);

    bytes[bytes.size() - 4] = 2;
    Btn newer;
    platform::CArchive newer_ar(bytes);
    try {
        newer.Serialize(newer_ar);
        // Reached only when Serialize returns normally. Without it, a version 2 record that loaded
        // would pass unnoticed, as the check in the handler would never run.
        ADD_FAILURE() << "a record of version 2 loaded";
    } catch (const platform::CUserException& e) {
        EXPECT_EQ(e.string_id(), platform::file_newer_version_text_id);
    }

    std::unique_ptr<BaseDeviceSettings> copy = s.clone();
    // A copy that had lost its derived type would give a null pointer here, and the assertion
    // stops the test before the next line dereferences it.
    ASSERT_TRUE(dynamic_cast<Btn*>(copy.get()));
    EXPECT_TRUE(static_cast<const BaseDALI2ControlDeviceSettings&>(*dynamic_cast<Btn*>(copy.get())) == s);
}

TEST(RotNfcButtonSettings, SectionsWithoutTheOperatingModeAndTheLayoutChosen)
{
    const std::vector<parameter_section> sections = Btn().get_parameter_sections();
    std::vector<parameter_section> base = BaseDALI2ControlDeviceSettings().get_parameter_sections();
    std::erase_if(base, [](const parameter_section& p) {
        return p.get_id() == BaseDALI2ControlDeviceSettings::operating_mode_section;
    });
    // Has to be fatal: std::equal reads base.size() entries of sections, and the loop below
    // indexes the three after them.
    ASSERT_EQ(sections.size(), base.size() + 3);
    EXPECT_TRUE(std::equal(base.begin(), base.end(), sections.begin()));
    const struct {
        int32_t id;
        const wchar_t* caption;
        bool selected;
    } tail[] = {{5, L"Description", false}, {15, L"DALI Reset Behavior", false}, {16, L"Layout", true}};
    for (size_t n = 0; n < 3; ++n) {
        const parameter_section& p = sections[base.size() + n];
        EXPECT_EQ(p.get_id(), tail[n].id);
        EXPECT_EQ(p.caption, tail[n].caption);
        EXPECT_EQ(p.selected, tail[n].selected) << tail[n].id;
    }
}

// Each block starts from a new other(), so an import cannot leak into the next case. Banks are
// compared with source where they should be taken over and with before where they should stay.
TEST(RotNfcButtonSettings, EachSectionImportsItsOwnCellsAndNothingElse)
{
    const Btn source = filled();
    const auto e = export_of(source);
    const Btn before = other();

    {
        Btn s = other();
        s.set_parameter_sections(s.get_parameter_sections());  // the defaults: layout only
        ASSERT_TRUE(s.import_xml(e->node));
        EXPECT_TRUE(s.find_bank(4) == source.find_bank(4));
        EXPECT_TRUE(s.find_bank(2) == before.find_bank(2));
        EXPECT_TRUE(s.find_bank(3) == before.find_bank(3));
    }
    {
        Btn s = other();
        choose(s, {Btn::reset_behavior_section});
        ASSERT_TRUE(s.import_xml(e->node));
        EXPECT_EQ(s.find_bank(3)[24], optional_byte(uint8_t{2}));
        EXPECT_EQ(s.find_bank(3)[3], optional_byte(uint8_t{1})) << "the file's brightness is not taken";
        EXPECT_TRUE(s.find_bank(4) == before.find_bank(4));
        EXPECT_TRUE(s.find_bank(2) == before.find_bank(2));
    }
    {
        Btn s = other();
        choose(s, {Btn::description_section});
        ASSERT_TRUE(s.import_xml(e->node));
        EXPECT_TRUE(s.find_bank(2) == source.find_bank(2));
        EXPECT_TRUE(s.find_bank(3) == before.find_bank(3));
        EXPECT_TRUE(s.find_bank(4) == before.find_bank(4));
    }
    {
        // A file whose bank 3 lacks the reset behaviour changes nothing there.
        Btn without = filled();
        // Emptying the cell, rather than setting it to 0, makes it absent from the export. The
        // target must then keep its own 7 in cell 24.
        without.get_memory_bank(3)[24].reset();
        const auto f = export_of(without);
        Btn s = other();
        choose(s, {Btn::reset_behavior_section});
        ASSERT_TRUE(s.import_xml(f->node));
        EXPECT_TRUE(s.find_bank(3) == before.find_bank(3));
    }
}

TEST(RotNfcButtonSettings, AFileThatDoesNotLoadChangesNothing)
{
    Btn source = filled();
    source.validity.set(3);
    const auto e = export_of(source);
    // A parameter image under another id: the control-device part refuses it.
    e->node.remove_child("device-parameters");
    e->node.append_child("device-parameters").append_child("raw").append_attribute("id") = 9;

    Btn s = other();
    // With all three sections chosen, an import that applied a bank before failing would be
    // visible in bank 2, 3 or 4.
    choose(s, {Btn::description_section, Btn::reset_behavior_section, Btn::layout_section});
    // Copied after choose(), so the changed selection cannot count as a difference made by the
    // import.
    const Btn before = s;
    EXPECT_FALSE(s.import_xml(e->node));
    EXPECT_TRUE(static_cast<const BaseDALI2ControlDeviceSettings&>(s) == before);
    EXPECT_TRUE(s.find_bank(4) == before.find_bank(4));
}

TEST(RotNfcButtonSettings, TheKeyCountIsBankZeroCell0xA9OrFive)
{
    Btn none;
    EXPECT_FALSE(none.has_key_count()) << "no bank 0";
    EXPECT_EQ(none.get_key_count(), 5);

    Btn unread;
    // Gives the button a bank 0 that lacks the key count cell, so the fallback to 5 is tested
    // apart from a missing bank.
    unread.get_memory_bank(0)[0x80] = 1;
    EXPECT_FALSE(unread.has_key_count()) << "bank 0 without cell 0xA9";
    EXPECT_EQ(unread.get_key_count(), 5);

    Btn seven;
    // 7 differs from the fallback of 5, which proves that the count comes from the cell.
    seven.get_memory_bank(0)[0xA9] = 7;
    EXPECT_TRUE(seven.has_key_count());
    EXPECT_EQ(seven.get_key_count(), 7);
}
