// The rotary NFC button's command-bank encodings, and its status query
// panel over bank 3 of an edit copy.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/pages/dali2_control/rot_nfc_nvt/rot_nfc_pages.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/dali2_control/tests/program_log.h"
#include "configurator/pages/multi_device/scene_popups.h"
#include "common/text/text.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/layout.h"

#include <QCoreApplication>

#include <QComboBox>

#include <algorithm>
#include <pugixml.hpp>

using namespace rot_nfc;

TEST(RotNfcNvt, DestinationBytesAndSceneChoices)
{
    const struct {
        uint8_t byte;
        destination d;
    } cases[] = {{0x05, {4, 5}}, {0x47, {3, 7}}, {0x7F, {1, -1}}, {0x7E, {2, -1}}, {0x90, {0, -1}}, {0x50, {0, -1}}};
    for (const auto& c : cases) EXPECT_EQ(decode_destination(c.byte), c.d) << int(c.byte);
    for (const auto& c : cases) {
        if (c.byte != 0x90 && c.byte != 0x50) {
            EXPECT_EQ(encode_destination(c.d), c.byte) << int(c.byte);
        }
    }
    EXPECT_EQ(encode_destination({0, -1}), 0x80);
    EXPECT_FALSE(encode_destination({3, 16})) << "groups 0..15 only";
    EXPECT_FALSE(encode_destination({4, 64}));

    EXPECT_EQ(scene_choice(0xFFFF, 0), 106);
    EXPECT_EQ(scene_choice(0, 0xFFFF), 107);
    EXPECT_EQ(scene_choice(0, 0), 108);
    EXPECT_EQ(scene_choice(0x0003, 0), 109);
    EXPECT_EQ(scene_choice(0, 0x00F0), 109);
}

// The rotary NFC unit at short address 8 of the bench's network, with its
// settings and no read on select; `firmware` 0 leaves the version unset.
static device_ptr nvt_device(page_bench& b, uint32_t firmware = 0)
{
    device_ptr device = b.network->get_or_add_sub_device(0, 8, device_class::dali2_control_device);
    device->short_address = 8;
    device->type = 473;
    if (firmware) device->set_firmware_version(firmware);
    device->settings = std::make_shared<DALI2_ROT_NFC_Nvt_DeviceSettings>();
    page_services().read_devices_on_select = [] { return false; };
    return device;
}

TEST(RotNfcNvt, StatusQueryKeepsTheOtherBits)
{
    page_bench b{false};
    device_ptr device = nvt_device(b);
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    reset_edit_settings(*device);
    auto& s = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*get_device_settings(*device));
    dali2_rot_nfc_n_status_query_panel panel(&page, &page);
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_FALSE(s.has_memory_bank(3)) << "nothing read: nothing stored";
    s.get_memory_bank(3)[28] = 0x81;
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.enabled->isChecked());
    panel.enabled->setChecked(false);
    EXPECT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(s.find_bank(3)[28].value(), 0x80);
    page_services().read_devices_on_select = nullptr;
}

TEST(RotNfcNvt, PerSceneEditorShowsAndStoresTheMasks)
{
    page_bench b{false};
    device_ptr device = nvt_device(b, 0x010100);  // with the scene interpretation
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    auto& own = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*device->settings);
    DALI2MemoryBank& image = own.get_memory_bank(4);
    const uint8_t cells[16] = {0x05, 0x47, 0x7F, 0x80, 0, 0, 0, 0x0A, 5, 0, 8, 0xFE, 0x03, 0x00, 0xF0, 0x00};
    for (size_t i = 0; i < 16; ++i) image[4 + i] = cells[i];
    reset_edit_settings(*device);
    auto& s = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*get_device_settings(*device));

    dali2_rot_nfc_n_cmds_page commands(&page, &page);
    commands.load_from_settings(0);
    EXPECT_EQ(commands.scenes->currentData().toInt(), 109);
    EXPECT_TRUE(commands.scene_picture->isVisibleTo(&commands)) << "\"Advanced\" shows the editor's picture";
    EXPECT_EQ(commands.scene_editor->combos[1]->currentData().toInt(), 0) << "scene 1 acts as On";
    EXPECT_EQ(commands.scene_editor->combos[5]->currentData().toInt(), 1) << "scene 5 acts as Off";
    EXPECT_EQ(commands.scene_editor->combos[9]->currentData().toInt(), 2);

    // Scene 2 becomes an On command in the editor: stored with the rest.
    commands.scene_editor->combos[2]->setCurrentIndex(commands.scene_editor->combos[2]->findData(0));
    ASSERT_TRUE(commands.store_to_settings(0)) << wstring_to_utf8(page.pop_store_error());
    EXPECT_EQ(s.find_bank(4)[16].value(), 0x07);
    EXPECT_EQ(s.find_bank(4)[17].value(), 0x00);
    EXPECT_EQ(s.find_bank(4)[18].value(), 0xF0);

    commands.scenes->setCurrentIndex(commands.scenes->findData(106));
    commands.scenes->activated(commands.scenes->currentIndex());
    EXPECT_FALSE(commands.scene_picture->isVisibleTo(&commands));
    ASSERT_TRUE(commands.store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[16].value(), 0xFF);
    EXPECT_EQ(s.find_bank(4)[18].value(), 0x00);

    // "Advanced" chosen with an editor that never held masks writes none.
    image[16] = 0;
    image[17] = 0;
    image[18] = 0;
    image[19] = 0;
    reset_edit_settings(*device);
    commands.load_from_settings(0);
    commands.scenes->setCurrentIndex(commands.scenes->findData(109));
    ASSERT_TRUE(commands.store_to_settings(0));
    EXPECT_EQ(s.find_bank(4)[16].value(), 0x00);
    EXPECT_EQ(s.find_bank(4)[18].value(), 0x00);
    page_services().read_devices_on_select = nullptr;
}

TEST(RotNfcNvt, ImportTakesTheResetCellAndTheCommandBank)
{
    DALI2_ROT_NFC_Nvt_DeviceSettings source;
    for (size_t c = 20; c <= 30; ++c) source.get_memory_bank(3)[c] = static_cast<uint8_t>(c);
    source.get_memory_bank(4)[12] = 19;
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("device-settings");
    source.export_xml(element);
    std::vector<int32_t> ids;
    for (const parameter_section& p : source.get_parameter_sections()) ids.push_back(p.id);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1), 0) << "no operating mode section";
    EXPECT_EQ(ids.back(), 15);
    for (bool reset : {false, true}) {
        DALI2_ROT_NFC_Nvt_DeviceSettings target;
        target.get_memory_bank(3)[21] = 0xAA;
        std::vector<parameter_section> sections = target.get_parameter_sections();
        for (parameter_section& p : sections) p.selected = p.id == 15 && reset;
        target.set_parameter_sections(sections);
        ASSERT_TRUE(target.import_xml(element));
        EXPECT_EQ(target.find_bank(3)[21].value(), 0xAA) << "only cell 24 of bank 3 is imported";
        EXPECT_EQ(target.find_bank(3)[24].has_value(), reset);
        if (reset) EXPECT_EQ(target.find_bank(3)[24].value(), 24);
        ASSERT_TRUE(target.has_memory_bank(4)) << "bank 4 whatever is chosen";
        EXPECT_EQ(target.find_bank(4)[12].value(), 19);
    }
}

// The command page's store into bank 4: cell 11 carries the kind of the On
// command (bits 0-1: 1 a level, 2 a command number), of the Off command
// (bits 2-3), ON AND STEP UP on a right turn (bits 4-5 = 2, cell 14 = 8) and
// full level on a fast turn while off (bits 6-7 = 1, cell 15 = 0xFE); cells
// 12 and 13 the values; cell 10 0 for dimming with micro-steps, 1 without.
TEST(RotNfcNvt, CommandPageStoresTheCommandsAndKnobOptions)
{
    page_bench b{false};
    device_ptr device = nvt_device(b, 0x010100);  // with the scene interpretation
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);

    const struct {
        const char* name;
        command_data on, off;
        bool step_up, full_level, micro_steps;
        int scenes;  // the interpretation choice
        uint8_t cfg, on_value, off_value, cell14, cell15, cell10;
        uint8_t masks[4];
    } cases[] = {
        {"scene 3 on, OFF off, both knob options", command_data{19, 0x40, {}, command_data::no_kind},
         command_data{0, 0x40, {}, command_data::no_kind}, true, true, true, 107,
         0x02 | 0x02 << 2 | 0x02 << 4 | 0x01 << 6, 19, 0, 8, 0xFE, 0, {0x00, 0x00, 0xFF, 0xFF}},
        {"level 128 on, no off command, no knob option", command_data{128, 0x00, {}, command_data::no_kind},
         command_data{0xFF, 0x40, {}, command_data::no_kind}, false, false, false, 106,
         0x01, 128, 0x33, 0x44, 0x55, 1, {0xFF, 0xFF, 0x00, 0x00}},
        {"RECALL MAX on, scene 15 off", command_data{5, 0x40, {}, command_data::no_kind},
         command_data{31, 0x40, {}, command_data::no_kind}, false, true, true, 108,
         0x02 | 0x02 << 2 | 0x01 << 6, 5, 31, 0x44, 0xFE, 0, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        auto& own = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*device->settings);
        DALI2MemoryBank& image = own.get_memory_bank(4);
        // Four short addresses; the cells the store must keep where it says so.
        const uint8_t before[16] = {1, 2, 3, 4, 0, 0, 1, 0xFF, 0x22, 0x33, 0x44, 0x55, 0, 0, 0, 0};
        for (size_t i = 0; i < 16; ++i) image[4 + i] = before[i];
        reset_edit_settings(*device);
        auto& s = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*get_device_settings(*device));
        dali2_rot_nfc_n_cmds_page commands(&page, &page);
        commands.load_from_settings(0);
        commands.on_command->set_command(c.on);
        commands.off_command->set_command(c.off);
        commands.step_up->setEnabled(true);
        commands.step_up->setChecked(c.step_up);
        commands.full_level->setEnabled(true);
        commands.full_level->setChecked(c.full_level);
        commands.micro_steps->setChecked(c.micro_steps);
        commands.scenes->setCurrentIndex(commands.scenes->findData(c.scenes));
        ASSERT_TRUE(commands.store_to_settings(0)) << c.name << ": " << wstring_to_utf8(page.pop_store_error());
        const DALI2MemoryBank& out = s.find_bank(4);
        for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(out[4 + d].value(), d + 1) << c.name << ": destination " << d;
        EXPECT_EQ(out[11].value(), c.cfg) << c.name;
        EXPECT_EQ(out[12].value(), c.on_value) << c.name;
        EXPECT_EQ(out[13].value(), c.off_value) << c.name;
        EXPECT_EQ(out[14].value(), c.cell14) << c.name;
        EXPECT_EQ(out[15].value(), c.cell15) << c.name;
        EXPECT_EQ(out[10].value(), c.cell10) << c.name;
        for (unsigned m = 0; m < 4; ++m) EXPECT_EQ(out[16 + m].value(), c.masks[m]) << c.name << ": mask cell " << 16 + m;
    }
    page_services().read_devices_on_select = nullptr;
}

// A command panel with nothing valid chosen refuses the store with its own
// error box: "OnCmd is not configured. Please setup OnCmd parameters." (or
// the OffCmd text), and bank 4 stays as it was: neither the changed
// destination nor, with a missing Off command, the new On value is taken.
TEST(RotNfcNvt, AMissingCommandIsToldInABoxAndLeavesTheBankAsItWas)
{
    page_bench b{false};
    device_ptr device = nvt_device(b);
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    const struct {
        bool on_missing;
        const char* text;
    } cases[] = {{true, "OnCmd is not configured. Please setup OnCmd parameters."},
                 {false, "OffCmd is not configured. Please setup OffCmd parameters."}};
    for (const auto& c : cases) {
        auto& own = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*device->settings);
        DALI2MemoryBank& image = own.get_memory_bank(4);
        // Four short addresses; On and Off both DALI commands (cell 11 = 0x0A):
        // On OFF (not offered for On), Off RECALL MAX (not offered for Off).
        const uint8_t before[12] = {1, 2, 3, 4, 0, 0, 0, 0x0A, 0x00, 0x05, 0, 0};
        for (size_t i = 0; i < 12; ++i) image[4 + i] = before[i];
        reset_edit_settings(*device);
        auto& s = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*get_device_settings(*device));
        dali2_rot_nfc_n_cmds_page commands(&page, &page);
        commands.load_from_settings(0);
        ASSERT_LT(commands.on_command->command_combo()->currentIndex(), 0);
        ASSERT_LT(commands.off_command->command_combo()->currentIndex(), 0);
        if (!c.on_missing) commands.on_command->set_command(command_data{19, 0x40, {}, command_data::no_kind});
        // The first destination becomes short address 9.
        std::vector<destination_row_value> rows;
        ASSERT_TRUE(commands.destinations->get_row_values(rows));
        rows[0] = {9, 4};
        ASSERT_TRUE(commands.destinations->set_row_values(rows));
        const program_log log(c.on_missing ? "rot_nfc_on_missing" : "rot_nfc_off_missing");
        ASSERT_TRUE(log.added);
        EXPECT_FALSE(commands.store_to_settings(0));
        EXPECT_NE(log.text().find(c.text), std::string::npos) << c.text;
        EXPECT_TRUE(page.pop_store_error().empty()) << "a box, not a store error";
        const DALI2MemoryBank& out = s.find_bank(4);
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(out[4 + i].value(), before[i]) << c.text << ": cell " << 4 + i;
    }
    page_services().read_devices_on_select = nullptr;
}

// A group or address row without its group or address has no destination
// byte: the store is refused with no text of its own (the page then shows
// its general "Fehler in den Geräteparametern!") and bank 4 is unchanged.
TEST(RotNfcNvt, ADestinationRowWithoutItsSecondChoiceIsRefused)
{
    page_bench b{false};
    device_ptr device = nvt_device(b);
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    for (const int kind : {3, 4}) {
        auto& own = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*device->settings);
        DALI2MemoryBank& image = own.get_memory_bank(4);
        // Four short addresses, On RECALL MAX and Off OFF (cell 11 = 0x0A).
        const uint8_t before[12] = {1, 2, 3, 4, 0, 0, 0, 0x0A, 0x05, 0x00, 0, 0};
        for (size_t i = 0; i < 12; ++i) image[4 + i] = before[i];
        reset_edit_settings(*device);
        auto& s = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*get_device_settings(*device));
        dali2_rot_nfc_n_cmds_page commands(&page, &page);
        commands.load_from_settings(0);
        std::vector<destination_row_value> rows;
        ASSERT_TRUE(commands.destinations->get_row_values(rows));
        rows[1] = {-1, kind};
        commands.destinations->set_row_values(rows);
        EXPECT_FALSE(commands.store_to_settings(0)) << kind;
        EXPECT_TRUE(page.pop_store_error().empty()) << kind;
        const DALI2MemoryBank& out = s.find_bank(4);
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(out[4 + i].value(), before[i]) << kind << ": cell " << 4 + i;
        if (kind == 3) {
            // With its group chosen the same row stores 64 + group.
            rows[1] = {5, 3};
            commands.destinations->set_row_values(rows);
            EXPECT_TRUE(commands.store_to_settings(0));
            EXPECT_EQ(s.find_bank(4)[5].value(), 64 + 5);
        }
    }
    page_services().read_devices_on_select = nullptr;
}

// A change in the On or Off command panel marks the command page modified
// and goes no further: the main page's own flag stays clear (the page's
// flag still makes the main page count as modified).
TEST(RotNfcNvt, ACommandPanelChangeOnlyMarksTheCommandPage)
{
    page_bench b{false};
    device_ptr device = nvt_device(b);
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    reset_edit_settings(*device);
    for (const bool on : {true, false}) {
        dali2_rot_nfc_n_cmds_page commands(&page, &page);
        commands.load_from_settings(0);
        page.modified = 0;
        ASSERT_FALSE(commands.modified);
        QComboBox* combo = (on ? commands.on_command : commands.off_command)->command_combo();
        ASSERT_GT(combo->count(), 1);
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        EXPECT_TRUE(commands.modified) << on;
        EXPECT_EQ(page.modified, 0u) << on;
    }
    page_services().read_devices_on_select = nullptr;
}

// A device whose command bank is not read yet: the page shows it as an
// empty bank, so the micro-step box is checked and disabled and no scene
// interpretation is chosen, whatever an earlier device showed; the store
// then writes nothing for it.
TEST(RotNfcNvt, CommandPageWithoutTheBankShowsItEmpty)
{
    page_bench b{false};
    device_ptr device = nvt_device(b);  // no version known: no scene interpretation
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    auto& own = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*device->settings);
    own.get_memory_bank(4)[10] = 1;  // no micro steps
    reset_edit_settings(*device);
    dali2_rot_nfc_n_cmds_page commands(&page, &page);
    commands.load_from_settings(0);
    ASSERT_FALSE(commands.micro_steps->isChecked());
    ASSERT_TRUE(commands.micro_steps->isEnabled());
    ASSERT_FALSE(commands.scene_row->isVisibleTo(&commands));
    commands.scenes->setCurrentIndex(0);

    // Read again: a version with the scene interpretation, bank 4 not read.
    device->set_firmware_version(0x010100);
    own.banks.erase(4);
    reset_edit_settings(*device);
    commands.load_from_settings(0);
    EXPECT_TRUE(commands.micro_steps->isChecked());
    EXPECT_FALSE(commands.micro_steps->isEnabled());
    EXPECT_TRUE(commands.scene_row->isVisibleTo(&commands));
    EXPECT_EQ(commands.scenes->currentIndex(), -1);
    EXPECT_TRUE(commands.store_to_settings(0));
    auto& s = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*get_device_settings(*device));
    EXPECT_FALSE(s.has_memory_bank(4)) << "nothing stored for an unread bank";
    page_services().read_devices_on_select = nullptr;
}

// A device whose command bank was never read (an installation prepared
// offline): what the user sets on the page is stored, in the cells the
// commands and options own; cells neither read nor set stay unknown
// (the destinations, cell 10, the command and option cells not chosen).
TEST(RotNfcNvt, CommandPageStoresWhatTheUserSetsOnAnUnreadBank)
{
    page_bench b{false};
    device_ptr device = nvt_device(b, 0x010100);  // with the scene interpretation
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    const struct {
        const char* name;
        int on_entry, off_entry;  // place in the OnCmd / OffCmd list, -1 untouched
        bool step_up, full_level;
        int scenes;  // choice, 0 untouched
        std::vector<std::pair<size_t, uint8_t>> cells;  // bank 4 afterwards
    } cases[] = {
        // GO TO SCENE 3 (On list place 7): kind 2, code 19; ON AND STEP UP: cell 14 = 8, bits 4-5 = 2.
        {"On command, step up, all scenes Off", 7, -1, true, false, 107,
         {{11, 0x22}, {12, 19}, {14, 8}, {16, 0x00}, {17, 0x00}, {18, 0xFF}, {19, 0xFF}}},
        // OFF (Off list place 1): kind 2, code 0; DAP at full speed: cell 15 = 0xFE, bits 6-7 = 1.
        {"Off command and full level", -1, 1, false, true, 0, {{11, 0x48}, {13, 0x00}, {15, 0xFE}}},
    };
    for (const auto& c : cases) {
        auto& own = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*device->settings);
        own.banks.erase(4);
        reset_edit_settings(*device);
        auto& s = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*get_device_settings(*device));
        dali2_rot_nfc_n_cmds_page commands(&page, &page);
        commands.load_from_settings(0);
        const auto choose = [](QComboBox* combo, int data) {
            const int index = combo->findData(data);
            ASSERT_GE(index, 0) << data;
            combo->setCurrentIndex(index);
            emit combo->activated(index);
        };
        if (c.on_entry >= 0) choose(commands.on_command->command_combo(), c.on_entry);
        if (c.off_entry >= 0) choose(commands.off_command->command_combo(), c.off_entry);
        ASSERT_TRUE(commands.step_up->isEnabled()) << c.name;
        ASSERT_TRUE(commands.full_level->isEnabled()) << c.name;
        if (c.step_up) commands.step_up->click();
        if (c.full_level) commands.full_level->click();
        if (c.scenes) choose(commands.scenes, c.scenes);
        ASSERT_TRUE(commands.store_to_settings(0)) << c.name;
        ASSERT_TRUE(s.has_memory_bank(4)) << c.name << ": the user's settings are stored";
        const DALI2MemoryBank& out = s.find_bank(4);
        for (size_t cell = 0; cell < 32; ++cell) {
            const auto it = std::find_if(c.cells.begin(), c.cells.end(), [&](const auto& e) { return e.first == cell; });
            const std::optional<uint8_t> want = it == c.cells.end() ? std::nullopt : std::optional<uint8_t>(it->second);
            EXPECT_EQ(out[cell].has_value(), want.has_value()) << c.name << ": cell " << cell;
            if (want && out[cell].has_value()) EXPECT_EQ(out[cell].value(), *want) << c.name << ": cell " << cell;
        }
    }
    page_services().read_devices_on_select = nullptr;
}

// The command page's layout: the destinations from 5, 13 dialog units, the
// On and Off commands under them, the scene interpretation row 4 units
// under the Off command with its picture square at the combo's height and
// the hand cursor, then the three knob options one under the other. The
// status panel is 41 units high and half as wide as the page's room.
TEST(RotNfcNvt, CommandPageAndStatusPanelLayout)
{
    page_bench b{false};
    device_ptr device = nvt_device(b, 0x010100);
    CommonDeviceMainPage page;
    page.resize(1000, 700);
    page.activate(device->id, b.network);
    reset_edit_settings(*device);
    dali2_rot_nfc_n_cmds_page commands(&page, &page);
    commands.resize(900, 600);
    commands.load_from_settings(0);
    commands.QWidget::show();
    QCoreApplication::processEvents();
    const auto du_x = [&](int n) { return dialog_units_to_pixels_x(&commands, n); };
    const auto du_y = [&](int n) { return dialog_units_to_pixels_y(&commands, n); };
    QWidget* box = commands.destinations;
    EXPECT_EQ(box->pos(), QPoint(du_x(5), du_y(13)));
    // One group box 1602 "Zieladressen", the panel's own.
    int boxes = 0;
    for (QWidget* w : commands.findChildren<QWidget*>())
        if (w->property("dlg_item_id").toInt() == 1602) ++boxes;
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(commands.destinations->group_box()->title(), QStringLiteral("Zieladressen"));
    EXPECT_EQ(commands.on_command->y(), box->geometry().bottom() + 1);
    EXPECT_EQ(commands.off_command->y(), commands.on_command->geometry().bottom() + 1);
    EXPECT_EQ(commands.scene_row->y(), commands.off_command->geometry().bottom() + 1 + du_y(4));
    EXPECT_EQ(commands.step_up->y(), commands.scene_row->geometry().bottom() + 1);
    EXPECT_EQ(commands.full_level->y(), commands.step_up->geometry().bottom() + 1);
    EXPECT_EQ(commands.micro_steps->y(), commands.full_level->geometry().bottom() + 1);
    const int combo = commands.scenes->sizeHint().height();
    EXPECT_EQ(commands.scene_picture->size(), QSize(combo, combo));
    EXPECT_EQ(commands.scene_picture->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_DOUBLE_EQ(commands.scene_picture->tip_fraction, 0.82);

    page.show();
    dali2_rot_nfc_n_status_query_panel status(&page, page.panel_area());
    status.QWidget::show();
    QCoreApplication::processEvents();
    EXPECT_EQ(status.height(), dialog_units_to_pixels_y(&status, 41));
    EXPECT_NEAR(status.width(), (page.panel_area_room() - dialog_units_to_pixels_x(&status, 12)) / 2, 1);
    page_services().read_devices_on_select = nullptr;
}

// The command page's and the status panel's controls carry their dialog ids.
TEST(RotNfcNvt, ControlsCarryTheirDialogIds)
{
    page_bench b{false};
    device_ptr device = nvt_device(b, 0x010100);
    CommonDeviceMainPage page;
    page.activate(device->id, b.network);
    reset_edit_settings(*device);
    dali2_rot_nfc_n_cmds_page commands(&page, &page);
    dali2_rot_nfc_n_status_query_panel status(&page, &page);
    const std::pair<QWidget*, int> controls[] = {
        {commands.step_up, 2052},   {commands.full_level, 2054}, {commands.micro_steps, 2053},
        {commands.scenes, 2985},    {commands.scene_picture, 2586}, {commands.destinations->group_box(), 1602},
        {status.enabled, 3068}};
    for (const auto& [w, id] : controls) {
        ASSERT_TRUE(w) << id;
        EXPECT_EQ(w->property("dlg_item_id").toInt(), id);
    }
    QLabel* caption = nullptr;
    for (QLabel* l : commands.findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Szenen Befehl interpretieren als:")) caption = l;
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->property("dlg_item_id").toInt(), 3031);
    EXPECT_TRUE(caption->alignment() & Qt::AlignRight) << "a right-aligned caption before its combo";
    EXPECT_EQ(status.enabled->text().toStdWString(), L"Status Abfrage aktivieren");
    page_services().read_devices_on_select = nullptr;
}

// The destination box always holds its rows: four, disabled, while the
// command bank is unread; once read, the rows offer the groups and the
// addresses of the shown device's network, even when the page was built
// before any device was shown.
TEST(RotNfcNvt, DestinationRowsStandBeforeTheBankIsRead)
{
    page_bench b{false};
    device_ptr device = nvt_device(b);
    device_ptr gear = b.network->get_or_add_sub_device(0, 5, device_class::control_gear);
    gear->short_address = 5;
    gear->name = L"Kitchen";
    CommonDeviceMainPage page;
    dali2_rot_nfc_n_cmds_page commands(&page, &page);
    page.activate(device->id, b.network);
    reset_edit_settings(*device);
    // A view update gives the rows the shown device's network.
    commands.update_device_view();
    commands.destinations->row(0)->set_choice(4, 5);
    EXPECT_TRUE(commands.destinations->row(0)->secondary()->currentText().contains(QStringLiteral("Kitchen")));
    commands.load_from_settings(0);
    ASSERT_EQ(commands.destinations->row_count(), 4) << "four rows while bank 4 is unread";
    for (int r = 0; r < 4; ++r) EXPECT_FALSE(commands.destinations->row(r)->primary()->isEnabled()) << r;

    // A bank read without its destination cells: the rows stay disabled and
    // the store writes no destination.
    auto& own = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*device->settings);
    own.get_memory_bank(4)[10] = 0;
    own.get_memory_bank(4)[11] = 0;  // no On and no Off command
    reset_edit_settings(*device);
    commands.load_from_settings(0);
    ASSERT_EQ(commands.destinations->row_count(), 4);
    EXPECT_FALSE(commands.destinations->row(0)->primary()->isEnabled());
    ASSERT_TRUE(commands.store_to_settings(0)) << wstring_to_utf8(page.pop_store_error());
    const auto& edited = dynamic_cast<DALI2_ROT_NFC_Nvt_DeviceSettings&>(*get_device_settings(*device));
    for (size_t c = 4; c < 8; ++c) EXPECT_FALSE(edited.find_bank(4)[c].has_value()) << "cell " << c;

    DALI2MemoryBank& image = own.get_memory_bank(4);
    const uint8_t cells[4] = {0x05, 0x47, 0x7F, 0x80};  // A5, group 7, broadcast, none
    for (size_t i = 0; i < 4; ++i) image[4 + i] = cells[i];
    reset_edit_settings(*device);
    commands.load_from_settings(0);
    ASSERT_EQ(commands.destinations->row_count(), 4);
    EXPECT_TRUE(commands.destinations->row(0)->primary()->isEnabled());
    QComboBox* address = commands.destinations->row(0)->secondary();
    ASSERT_EQ(address->currentData().toInt(), 5);
    EXPECT_TRUE(address->currentText().contains(QStringLiteral("Kitchen"))) << address->currentText().toStdString();
    page_services().read_devices_on_select = nullptr;
}
