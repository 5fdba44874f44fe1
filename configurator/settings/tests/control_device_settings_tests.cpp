// Settings of DALI-2 control devices: the record by version, the XML of the
// device variables and instances, and the sectioned import.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "configurator/settings/cell_image_xml.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/settings/settings_texts.h"
#include "platform/archive/tests/hex.h"
#include "configurator/settings/tests/settings_bytes.h"
#include "platform/logging/logger.h"

using archive_test::hex;
using archive_test::to_hex;
using platform::CArchive;

namespace {

using settings_bytes::empty_dali2;
using settings_bytes::fresh_root;
using settings_bytes::load;
using settings_bytes::store;

// A sensor with two instances: 0 a light sensor (type 4), 1 a push button.
BaseDALI2ControlDeviceSettings sensor()
{
    BaseDALI2ControlDeviceSettings s;
    s.set_groups(0x80000001);
    // Cell 4 is the power cycle notification, where 255 exports as "enable"; the 1 in cell 5
    // exports as application control "disable".
    s.parameters.cells[4] = 255;
    s.parameters.cells[5] = 1;
    s.parameters.cells[6] = 0;
    // Cell 25 is the instance count. Export writes only numbers below it, so 2 covers instances 0
    // and 1.
    s.parameters.cells[25] = 2;
    instance_parameters& light = s.get_instance_parameters(0);
    light.cells[0] = 4;
    light.cells[3] = 255;
    light.set_u32(9, 5);
    light.cells[58] = 20;
    instance_parameters& button = s.get_instance_parameters(1);
    button.cells[0] = 1;
    button.cells[55] = 10;
    button.cells[56] = 3;
    s.get_memory_bank(4).cells[3] = 0x33;
    return s;
}

TEST(ControlDeviceSettings, RecordByVersion)
{
    BaseDALI2ControlDeviceSettings fresh;
    // After the base parts come version 3, a count of zero instances and a count of zero banks.
    EXPECT_EQ(store(fresh), to_hex(hex(fresh_root + empty_dali2 + "03000000 00000000 00000000")));

    BaseDALI2ControlDeviceSettings s;
    s.get_instance_parameters(2).cells[0] = 3;
    s.get_memory_bank(4).cells[1] = 0x44;
    // Each stored cell is a one-based position and its value: "01 03" is cell 0 of instance 2
    // holding 3, and "02 44" is cell 1 of bank 4 holding 0x44.
    EXPECT_EQ(store(s), to_hex(hex(fresh_root + empty_dali2 + "03000000 01000000 02 01000000 00000000 02000000 "
                                                               "01000000 01 03 01000000 04 01000000 04000000 "
                                                               "02000000 01000000 02 44")));
    BaseDALI2ControlDeviceSettings back;
    load(back, store(s).c_str());
    EXPECT_EQ(back, s);
    BaseDALI2ControlDeviceSettings full = sensor();
    CArchive ar;
    full.Serialize(ar);
    BaseDALI2ControlDeviceSettings full_back;
    CArchive in(ar.buffer());
    full_back.Serialize(in);
    EXPECT_EQ(full_back, full);

    // Version 2: the instances only; the banks stay (none on a new object).
    BaseDALI2ControlDeviceSettings v2;
    // The image of instance 5 holds no cells, yet reading it is enough to make the instance exist.
    load(v2, fresh_root + empty_dali2 + "02000000 01000000 05 01000000 00000000 02000000 00000000");
    EXPECT_TRUE(v2.has_instance(5));
    EXPECT_TRUE(v2.banks.empty());
    // Starts from a filled object, because a version 1 record carries no instance list and loading
    // it must leave the held instances alone.
    BaseDALI2ControlDeviceSettings v1 = s;
    load(v1, fresh_root + empty_dali2 + "01000000");
    EXPECT_EQ(v1.instances, s.instances);

    // A number read twice keeps the first image.
    BaseDALI2ControlDeviceSettings twice;
    load(twice, fresh_root + empty_dali2 + "02000000 02000000 05 01000000 00000000 02000000 01000000 01 07 "
                                           "05 01000000 00000000 02000000 01000000 01 08");
    EXPECT_EQ(twice.get_instance_parameters(5).cells[0], optional_byte(7));

    BaseDALI2ControlDeviceSettings newer = s;
    // Version 4 is one above the class's own 3. The refused load must leave the instance and the
    // bank already held in place.
    CArchive too_new(hex(fresh_root + empty_dali2 + "04000000"));
    EXPECT_THROW(newer.Serialize(too_new), platform::CUserException);
    EXPECT_EQ(newer, s);
}

TEST(ControlDeviceSettings, GroupsAndAccessors)
{
    BaseDALI2ControlDeviceSettings s;
    s.set_groups(0x11);
    s.set_groups(0x22);
    // The second set_groups moved the earlier mask 0x11 to the four cells from 26. The import
    // relies on this saved mask to undo a groups change when the groups section is not chosen.
    EXPECT_EQ(s.parameters.get_u32(26), 0x11u);
    uint32_t mask = 0;
    ASSERT_TRUE(s.get_groups(mask));
    EXPECT_EQ(mask, 0x22u);
    EXPECT_TRUE(s.are_groups_editable());

    EXPECT_TRUE(s.has_memory_bank(0));
    EXPECT_FALSE(s.has_memory_bank(3));
    DALIDataArray<memory_bank_cells> copy;
    // Asking for a copy of a missing bank reports false and does not create it; 255 is turned down
    // the same way.
    EXPECT_FALSE(s.get_memory_bank_copy(3, copy));
    EXPECT_FALSE(s.get_memory_bank_copy(255, copy));
    // Unlike the copy and find calls, get_memory_bank creates a missing bank, so the copy below
    // succeeds. Number 255 is the exception and throws.
    s.get_memory_bank(3).cells[2] = 9;
    ASSERT_TRUE(s.get_memory_bank_copy(3, copy));
    EXPECT_EQ(copy.id, 3u);
    EXPECT_EQ(copy.cells[2], optional_byte(9));
    EXPECT_THROW(s.get_memory_bank(255), std::runtime_error);
    EXPECT_EQ(s.find_bank(3).cells[2], optional_byte(9));
    // Bank 1 is held by its own pointer, and find_bank must return that very object, not a copy.
    EXPECT_EQ(&s.find_bank(1), s.bank1.get());
    try {
        // Bank 4 was never created, and find_bank throws for it where get_memory_bank would add
        // it.
        s.find_bank(4);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "bank not found");
    }

    EXPECT_EQ(s.get_instance_count(), 0);
    EXPECT_FALSE(s.is_instance_enabled(0));
    // Asking for the parameters creates instance 0; the checks above saw a device without
    // instances.
    instance_parameters& i = s.get_instance_parameters(0);
    i.cells[119] = 1;
    EXPECT_TRUE(s.has_instance_cells(0, 119, 1));
    // A run of two cells from 119 reaches 120, where there is no value, so the whole run counts as
    // missing.
    EXPECT_FALSE(s.has_instance_cells(0, 119, 2));
    EXPECT_FALSE(s.has_instance_cells(1, 0, 1));

    // Completeness by type.
    for (unsigned c : {0u, 1u, 3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u, 12u}) i.cells[c] = 0;
    i.cells[0] = 3;
    i.cells[3] = 255;
    // Enabled follows from the 255 in cell 3 alone; completeness also depends on the cells that
    // belong to the type in cell 0.
    EXPECT_TRUE(s.is_instance_enabled(0));
    EXPECT_FALSE(s.is_instance_complete(0));
    // Cells 55 to 57 are what type 3 still lacked beyond the common cells set above.
    for (unsigned c = 55; c <= 57; ++c) i.cells[c] = 1;
    EXPECT_TRUE(s.is_instance_complete(0));
    // Changing the type changes the cells required: type 31 is not satisfied by 55 to 57 and
    // becomes complete once 59 to 65 are filled too.
    i.cells[0] = 31;
    EXPECT_FALSE(s.is_instance_complete(0));
    for (unsigned c : {59u, 60u, 61u, 62u, 63u, 64u, 65u}) i.cells[c] = 1;
    EXPECT_TRUE(s.is_instance_complete(0));
    // Type 7 stays incomplete even with the same cells that completed type 31.
    i.cells[0] = 7;
    EXPECT_FALSE(s.is_instance_complete(0));

    const auto sections = s.get_parameter_sections();
    ASSERT_EQ(sections.size(), 5u);
    // Section 0 is Groups and starts switched off, while section 4, Instances, starts on. The
    // import test below uses these defaults.
    EXPECT_FALSE(sections[0].default_state);
    EXPECT_TRUE(sections[4].default_state);
    EXPECT_EQ(sections[4].id, 4);
}

TEST(ControlDeviceSettings, XmlExport)
{
    BaseDALI2ControlDeviceSettings s = sensor();
    s.get_instance_parameters(5).cells[0] = 2;  // beyond the instance count: not written
    instance_parameters& general = s.get_instance_parameters(1);
    general.cells[0].reset();  // an instance of unknown type is written as type 0
    // Cells 61 and 62 form a signed 16-bit number, high byte first: 0xFFFB is written as -5.
    general.cells[61] = 0xFF;
    general.cells[62] = 0xFB;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("device-settings");
    // Planted beforehand so that the test can see export_xml remove a scenes element.
    node.append_child("scenes");
    s.export_xml(node);
    EXPECT_FALSE(node.child("scenes"));
    EXPECT_STREQ(node.child("application-control").text().get(), "disable");
    EXPECT_STREQ(node.child("power-cycle-notification").text().get(), "enable");
    EXPECT_STREQ(node.child("operating-mode").text().get(), "0");
    EXPECT_TRUE(find_bank_element(node.child("dali-memory-banks"), 4));
    // Bank 1 is exported although sensor() never touched it.
    EXPECT_TRUE(find_bank_element(node.child("dali-memory-banks"), 1));

    const pugi::xml_node list = node.child("instances");
    ASSERT_EQ(std::distance(list.children("instance").begin(), list.children("instance").end()), 2);
    const pugi::xml_node first = list.child("instance");
    EXPECT_STREQ(first.attribute("id").value(), "0");
    EXPECT_STREQ(first.child("type").text().get(), "4");
    EXPECT_STREQ(first.child("instance-enable").text().get(), "255");
    // The event filter is the 32-bit value at cell 9, written in decimal.
    EXPECT_STREQ(first.child("event-filter").text().get(), "5");
    EXPECT_STREQ(first.child("hysteresis").text().get(), "20");
    EXPECT_FALSE(first.child("status"));
    const pugi::xml_node second = first.next_sibling("instance");
    EXPECT_STREQ(second.child("type").text().get(), "0");
    // Cell 55 still holds the 10 from sensor(). Written as type 0, the instance gives that cell
    // out as deadtime-timer.
    EXPECT_STREQ(second.child("deadtime-timer").text().get(), "10");
    EXPECT_STREQ(second.child("offset").text().get(), "-5");

    BaseDALI2ControlDeviceSettings none;
    pugi::xml_document empty;
    none.export_xml(empty.append_child("device-settings"));
    // The instances element is written even when there is nothing to put in it.
    EXPECT_TRUE(empty.first_child().child("instances"));
    EXPECT_FALSE(empty.first_child().child("instances").first_child());
}

TEST(ControlDeviceSettings, XmlImportBySection)
{
    // The process id in the name keeps test runs at the same time from sharing a log file.
    const std::filesystem::path log_path = std::filesystem::temp_directory_path() / ("settings_import_" + std::to_string(::getpid()) + ".log");
    ASSERT_TRUE(logging::add_log_file(log_path, false, logging::verbosity_warning));

    BaseDALI2ControlDeviceSettings s = sensor();
    // Held as type 3 while the file says type 4, to provoke the mismatch warning checked at the
    // end.
    s.get_instance_parameters(3).cells[0] = 3;
    // This second call also saves sensor()'s mask 0x80000001 as the previous one, which the import
    // then restores.
    s.set_groups(0x0F0F);  // what the device part of the import stored from the file
    s.set_parameter_sections(s.get_parameter_sections());
    pugi::xml_document doc;
    // The input mixes good values with ones that must be ignored: an unknown word, a number with a
    // leading space, values out of range, a type mismatch and an instance number too high. None of
    // them makes the import as a whole fail.
    ASSERT_TRUE(doc.load_string(R"(<device-settings><validity version="2"/><groups>00000F0F</groups>
        <application-control>bogus</application-control><application-control-notification>enable</application-control-notification>
        <power-cycle-notification>disable</power-cycle-notification><operating-mode> 7</operating-mode>
        <device-parameters><raw id="0"><data offset="6">09</data></raw></device-parameters>
        <instances>
          <instance id="0"><type>4</type><hysteresis>26</hysteresis><hysteresis-min>25</hysteresis-min>
            <event-filter>4294967295</event-filter><group-1>300</group-1></instance>
          <instance id="1"><type>1</type><short-timer-min>9</short-timer-min><repeat-timer>4</repeat-timer></instance>
          <instance id="3"><type>4</type><deadtime-timer>1</deadtime-timer></instance>
          <instance id="32"><type>1</type></instance>
          <instance id="7"><instance-enable>255</instance-enable><deadtime-timer>1</deadtime-timer></instance>
        </instances></device-settings>)"));
    ASSERT_TRUE(s.import_xml(doc.first_child()));
    // The log file is detached before it is read and deleted below.
    logging::remove_log_files();

    uint32_t mask = 0;
    ASSERT_TRUE(s.get_groups(mask));
    EXPECT_EQ(mask, 0x80000001u);  // section 0 not chosen: the groups return
    // This cell takes its 255 from application-control-notification "enable"; the "bogus"
    // application-control does not decide it.
    EXPECT_EQ(s.parameters.cells[5], optional_byte(255));
    EXPECT_EQ(s.parameters.cells[4], optional_byte(0));
    EXPECT_EQ(s.parameters.cells[6], optional_byte(9));  // " 7" is no number: the raw cell
    const instance_parameters& light = s.instances.at(0);
    // The hysteresis of 26 is not taken and the old 20 stays, while 25 is accepted for
    // hysteresis-min in cell 57.
    EXPECT_EQ(light.cells[58], optional_byte(20));
    EXPECT_EQ(light.cells[57], optional_byte(25));
    // The largest 32-bit number is a valid filter, but the 300 for group-1 does not fit a byte and
    // leaves cell 5 empty.
    EXPECT_EQ(light.get_u32(9), 0xFFFFFFFFu);
    EXPECT_FALSE(light.cells[5].has_value());
    const instance_parameters& button = s.instances.at(1);
    EXPECT_EQ(button.cells[59], optional_byte(4));
    EXPECT_EQ(button.cells[56], optional_byte(3));  // not read by the import
    EXPECT_FALSE(s.instances.at(3).cells[55].has_value());  // held as type 3: skipped
    // Instance number 32 is beyond the range and must not create an entry.
    EXPECT_FALSE(s.has_instance(32));
    ASSERT_TRUE(s.has_instance(7));  // no type: no check, no type variables
    EXPECT_EQ(s.instances.at(7).cells[3], optional_byte(255));
    EXPECT_FALSE(s.instances.at(7).cells[55].has_value());

    std::ifstream log(log_path);
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Imported instance Nr3 does not exist or is different type."), std::string::npos);
    std::filesystem::remove(log_path);

    // Offsets, and a broken raw image that changes nothing.
    BaseDALI2ControlDeviceSettings o;
    o.get_instance_parameters(0).cells[0] = 0;
    // Only the Instances section is chosen, so the rows below exercise nothing else.
    o.set_parameter_sections({{4, L"", true}});
    const struct {
        const char* text;
        // The expected big-endian word; no value means that the text is refused. Both 65535 and -1
        // give 0xFFFF, 70000 exceeds 16 bits, and "1x" has text after the number.
        std::optional<uint16_t> word;
    } offsets[] = {{"65535", 0xFFFF}, {"-1", 0xFFFF}, {"-32768", 0x8000}, {"70000", std::nullopt}, {"1x", std::nullopt}};
    for (const auto& row : offsets) {
        // Both cells are emptied for each row, or a word left by the row before could pass for
        // this row's result.
        o.get_instance_parameters(0).cells[61].reset();
        o.get_instance_parameters(0).cells[62].reset();
        pugi::xml_document d;
        const std::string xml = std::string("<s><validity version='2'/><instances><instance id='0'><type>0</type><offset>") +
                                row.text + "</offset></instance></instances></s>";
        ASSERT_TRUE(d.load_string(xml.c_str()));
        // A refused offset is skipped on its own; the import still reports success.
        ASSERT_TRUE(o.import_xml(d.first_child()));
        const instance_parameters& image = o.instances.at(0);
        if (row.word) {
            // Both bytes must be present before the word is read from them.
            ASSERT_TRUE(image.has_values(61, 2)) << row.text;
            EXPECT_EQ(image.get_u16_be(61), *row.word) << row.text;
        } else {
            EXPECT_FALSE(image.cells[61].has_value()) << row.text;
        }
    }
    pugi::xml_document wrong;
    // The raw id "x" is no number. The unit for instance 0 is well formed, so the comparison with
    // the snapshot shows that nothing was applied from a file that fails.
    ASSERT_TRUE(wrong.load_string("<s><validity version='2'/><device-parameters><raw id='x'/></device-parameters>"
                                  "<instances><instance id='0'><type>0</type><unit>3</unit></instance></instances></s>"));
    const BaseDALI2ControlDeviceSettings before = o;
    EXPECT_FALSE(o.import_xml(wrong.first_child()));
    EXPECT_EQ(o, before);
}

}  // namespace

TEST(SettingsTexts, SectionCaptionsComeFromTheStringTableElseTheBuiltInText)
{
    const auto captions = [](const std::vector<parameter_section>& sections) {
        std::vector<std::wstring> out;
        for (const auto& s : sections) out.push_back(s.caption);
        return out;
    };
    BaseDALI2ControlDeviceSettings control;
    BaseDALI2Gear_DeviceSettings gear;
    // The look-up is shared by the whole process, so it is cleared first to make the built-in
    // texts show.
    settings_texts().load_string = nullptr;
    EXPECT_EQ(captions(control.get_parameter_sections()),
              (std::vector<std::wstring>{L"Groups", L"Operating Mode", L"Application Controller Enable",
                                         L"Power Cycle Notification", L"Instances"}));
    EXPECT_EQ(captions(gear.get_parameter_sections()),
              (std::vector<std::wstring>{L"Groups", L"Szenen", L"Power On Level", L"System Fail Level", L"Fade Time",
                                         L"Fade Rate"}));

    // A table that holds some of the ids, in the running language.
    std::vector<uint32_t> asked;
    // Records each id asked for. The empty text for an id it does not hold makes settings_string
    // use the caption built into the class, so "Operating Mode" survives next to "Gruppen".
    settings_texts().load_string = [&](uint32_t id) -> std::wstring {
        asked.push_back(id);
        switch (id) {
        case 1227: return L"Gruppen";
        case 1240: return L"Scenes";
        case 1406: return L"Application Controller";
        default: return {};
        }
    };
    const auto c = captions(control.get_parameter_sections());
    const auto g = captions(gear.get_parameter_sections());
    // The look-up refers to the local list of ids, so it must be removed before this test returns.
    settings_texts().load_string = nullptr;
    EXPECT_EQ(c, (std::vector<std::wstring>{L"Gruppen", L"Operating Mode", L"Application Controller",
                                            L"Power Cycle Notification", L"Instances"}));
    EXPECT_EQ(g, (std::vector<std::wstring>{L"Gruppen", L"Scenes", L"Power On Level", L"System Fail Level",
                                            L"Fade Time", L"Fade Rate"}));
    // One look-up per section, in section order: five for the control device, then six for the
    // gear. Id 1227 appears twice because each class asks for its own Groups caption.
    EXPECT_EQ(asked, (std::vector<uint32_t>{1227, 1230, 1406, 1229, 1231, 1227, 1240, 1241, 1242, 1243, 1244}));
}
