// The standard configuration of a ZR NFC input: the scene masks and macro
// option bits it keeps, and the panel offscreen on the multi-device page
// against the twin on the virtual bus (Read fills it, an edit marks the
// page, Write brings the input bank and the relocated macros to the device,
// a refused store keeps the tabs and the settings as they were).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>

#include <cstdlib>
#include <filesystem>

#include "configurator/adapters/edit_settings.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/control_io_services.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/io/io_factory.h"
#include "configurator/pages/framework/command_destination_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/input_editor/zr_nfc_input_panel.h"
#include "configurator/pages/multi_controller/multi_controller_pages.h"
#include "configurator/pages/multi_controller/tests/twins.h"
#include "configurator/pages/multi_controller/zr_nfc/zr_nfc_input_tabs.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/shared/delay_code.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"
#include "common/text/text.h"
#include "platform/archive/archive_object.h"

using namespace zr_nfc_input;

TEST(ZrNfcInputCodes, SceneMasksBetweenCellsAndChoices)
{
    const struct {
        uint16_t ignore, on;
        scene_choice choice;
    } cases[] = {
        {0xFFFF, 0, scenes_ignored},   {0xFFFF, 0x1234, scenes_ignored}, {0, 0xFFFF, scenes_on},
        {0, 0, scenes_off},            {0xFF00, 0x00FF, scenes_advanced}, {0x0001, 0x0003, scenes_advanced},
    };
    for (const auto& c : cases) {
        scene_interpretation s;
        EXPECT_EQ(choice_of({c.ignore, c.on}, s), c.choice) << c.ignore << " " << c.on;
    }
    // Scenes 0..7 On, 8..15 neither: ignored.
    scene_interpretation per_scene{0x00FF, 0};
    const scene_masks m = masks_of(scenes_advanced, per_scene);
    EXPECT_EQ(m.ignore, 0xFF00);
    EXPECT_EQ(m.on, 0x00FF);
    scene_interpretation back;
    EXPECT_EQ(choice_of(m, back), scenes_advanced);
    EXPECT_EQ(back.on_scenes, 0x00FF);
    EXPECT_EQ(back.off_scenes, 0);
    // A scene marked both On and Off counts as On, as the popup says.
    const scene_masks both = masks_of(scenes_advanced, {0x0001, 0x0003});
    EXPECT_EQ(both.on & 1, 1);
    EXPECT_EQ(both.on & 2, 0) << "scene 1 is Off";
    EXPECT_EQ(both.ignore & 3, 0);
    EXPECT_EQ(masks_of(scenes_on, {}).on, 0xFFFF);
    EXPECT_EQ(masks_of(scenes_ignored, {}).ignore, 0xFFFF);
}

TEST(ZrNfcInputCodes, MacroOptionBitsOfCell18)
{
    const struct {
        bool x;
        int kind;
        uint8_t option, cell18;
    } cases[] = {
        {true, 25, 0x02, 0x01},  {true, 25, 0x04, 0x02},  {true, 26, 0x10, 0x04},  {false, 25, 0x02, 0x10},
        {false, 26, 0x04, 0x20}, {false, 25, 0x08, 0x40}, {true, 28, 0x02, 0x02},  {true, 28, 0x08, 0x04},
        {false, 28, 0x02, 0x20}, {false, 28, 0x04, 0x40}, {true, 25, 0x16, 0x07},  {false, 26, 0x0E, 0x70},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cell18_with(0, c.x, c.kind, c.option), c.cell18) << c.x << " " << c.kind << " " << int(c.option);
        EXPECT_EQ(option_byte_of(c.cell18, c.x, c.kind), c.option) << c.x << " " << c.kind;
    }
    // An edit changes only its own command's bits; other kinds have none.
    EXPECT_EQ(cell18_with(0x77, true, 25, 0), 0x70);
    EXPECT_EQ(cell18_with(0x77, false, 28, 0), 0x17);
    EXPECT_EQ(cell18_with(0x77, true, 27, 0), 0x77);
    EXPECT_EQ(option_byte_of(0xFF, true, 27), 0);
}

TEST(ZrNfcInputCodes, MacroLengthsByStoredCode)
{
    DALI2MemoryBank macros(3);
    for (unsigned c = 3; c < 40; ++c) macros[c] = static_cast<uint8_t>(c);
    std::vector<uint8_t> out{1};
    for (const uint8_t lock : {8, 9, 11, 12}) {
        EXPECT_TRUE(get_macro_bytes(macros, 3, lock, out)) << int(lock);
        EXPECT_TRUE(out.empty()) << "the input-lock commands keep nothing in bank 3";
    }
    ASSERT_TRUE(get_macro_bytes(macros, 5, 1, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{5, 6}));
    ASSERT_TRUE(get_macro_bytes(macros, 3, 3, out));
    EXPECT_EQ(out.size(), 33u);
    EXPECT_FALSE(get_macro_bytes(macros, 3, 40, out)) << "a code the family does not know cannot be read";
    EXPECT_FALSE(get_macro_bytes(macros, 30, 3, out)) << "a macro past the read cells is not whole";
    EXPECT_EQ(kind_of_stored_code(8), 29);
    EXPECT_EQ(kind_of_stored_code(12), 30);
    EXPECT_EQ(kind_of_stored_code(5), -1);
}

namespace {

constexpr uint8_t zr_address = 9;
constexpr int application_tab = 1007;

class ZrNfcInputOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_control_device_io(platform::archive_classes());
            install_multi_device_pages(platform::archive_classes());
            install_multi_controller_pages();
            return true;
        }();
        (void)installed;
        saved_io = page_services().device_io;
        page_services().device_io = [](CDALIDevice& d) { return create_device_io(d.weak_from_this().lock()); };
        page_services().read_devices_on_select = [] { return false; };

        std::unique_ptr<SimDeviceInterface> owned = make_zr_nfc_twin(twin_variant);
        twin = owned.get();
        set_sim24_short_address(*twin, zr_address);
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, zr_address, device_class::dali2_control_device);
        device->short_address = zr_address;
        device->type = device_type;
        device->settings = std::make_shared<DALIZR_NFCDeviceSettings>();
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 760);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().device_io = saved_io;
        page_services().read_devices_on_select = nullptr;
    }
    void read()
    {
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_TRUE(page->select_tab_by_id(application_tab));
    }
    DALI_ZR_NFC_AppPanel* app() { return dynamic_cast<DALI_ZR_NFC_AppPanel*>(page->get_panel(10)); }
    DALI_ZR_NFC_InputPanel* input()
    {
        return app() ? dynamic_cast<DALI_ZR_NFC_InputPanel*>(app()->combined()->input_panel()) : nullptr;
    }
    DALIZR_NFCDeviceSettings& edit() { return dynamic_cast<DALIZR_NFCDeviceSettings&>(*get_device_settings(*device)); }
    void choose_function(int function)
    {
        DALI_ZR_NFC_InputPanel* p = input();
        p->function_combo->setCurrentIndex(p->function_combo->findData(function));
        emit p->function_combo->activated(p->function_combo->currentIndex());
    }
    static dali_command_record dali_command(uint8_t code)
    {
        return dali_command_record{code, command_data::dali_command, {}, command_data::no_kind};
    }

    // The push-button coupler; derived fixtures take another product.
    int32_t twin_variant = 1;
    int32_t device_type = 433;
    page_bench b{false};
    SimDeviceInterface* twin = nullptr;
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
    std::function<std::shared_ptr<BaseDeviceIO>(CDALIDevice&)> saved_io;
};

}  // namespace

TEST_F(ZrNfcInputOnTheBus, ReadFillsTheStandardTabAndAnEditMarksThePage)
{
    read();
    DALI_ZR_NFC_InputPanel* p = input();
    ASSERT_TRUE(p) << "the standard tab holds the input panel";
    const DALI2MemoryBank bank = edit().get_memory_bank(4);
    EXPECT_EQ(p->selected_function(), bank[13].value_or(0));
    EXPECT_FALSE(page->is_modified());
    choose_function(9);
    EXPECT_TRUE(page->is_modified());
    EXPECT_FALSE(p->hours->isHidden());
    EXPECT_TRUE(p->dim_up->isHidden());
    choose_function(13);
    EXPECT_FALSE(p->dim_up->isHidden());
    EXPECT_EQ(p->dim_up->text(), "Dim Cooler");
    EXPECT_TRUE(p->start_y->isHidden()) << "the CmdY start command is for function 10 only";
    EXPECT_TRUE(p->x_hint->isHidden());
    choose_function(5);
    EXPECT_FALSE(p->x_hint->isHidden()) << "light-dependent functions say what CmdX and CmdY must be";
    EXPECT_FALSE(p->y_hint->isHidden());
    choose_function(11);
    EXPECT_FALSE(p->cmd_y->options().test(DALICommandSelectionPanel::fade_option)) << "a repeated CmdY has no fade time";
    choose_function(2);
    EXPECT_TRUE(p->cmd_y->options().test(DALICommandSelectionPanel::fade_option));
    choose_function(1);
    EXPECT_TRUE(p->cmd_y->isHidden());
    EXPECT_FALSE(p->start_x->isHidden());
    // A CmdX macro that starts nothing itself hides the start-command box.
    p->cmd_x->set_command(dali_command_record{1, command_data::parameters_follow, {0x33, 0x44}, 1});
    p->update_function_controls();
    EXPECT_TRUE(p->start_x->isHidden());
    p->cmd_x->set_command(dali_command_record{0, command_data::parameters_follow, {1}, 29});
    p->update_function_controls();
    EXPECT_TRUE(p->start_x->isHidden()) << "locking the input (code 8) starts nothing either";
    p->cmd_x->set_command(dali_command_record{0, command_data::parameters_follow, {0}, 29});
    p->update_function_controls();
    EXPECT_FALSE(p->start_x->isHidden()) << "unlocking (code 11) keeps the box";
    choose_function(0);
    EXPECT_TRUE(p->cmd_x->isHidden());
    EXPECT_TRUE(p->start_x->isHidden());
}

TEST_F(ZrNfcInputOnTheBus, WriteSendsTheInputBankAndTheStaircaseCode)
{
    read();
    choose_function(9);
    DALI_ZR_NFC_InputPanel* p = input();
    p->show_delay(70);
    p->cmd_x->set_command(dali_command(5));
    p->cmd_y->set_command(dali_command(0));
    p->scene_combo->setCurrentIndex(p->scene_combo->findData(scenes_on));
    std::array<uint8_t, 4> targets{0x87, 0xFF, 0xFF, 0xFF};
    p->destinations->set_address_bytes(targets);

    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const DALI2MemoryBank& bank4 = sim24_bank(*twin, 4);
    const struct {
        unsigned cell;
        int value;
    } expected[] = {{3, 0x87}, {7, 5}, {8, 0}, {10, 0x40}, {11, 0x40}, {13, 9}, {14, 21},
                    {35, 0},   {36, 0}, {37, 0xFF}, {38, 0xFF}};
    for (const auto& e : expected) EXPECT_EQ(bank4[e.cell].value_or(0xAA), e.value) << e.cell;
    EXPECT_EQ(delay_code::seconds_of(21), 70u);
    EXPECT_FALSE(page->is_modified());

    // Read back, the panel shows what was written.
    read();
    p = input();
    EXPECT_EQ(p->selected_function(), 9);
    EXPECT_EQ(p->selected_delay(), 70u);
    EXPECT_EQ(p->scene_combo->currentData().toInt(), scenes_on);
}

TEST_F(ZrNfcInputOnTheBus, MacrosAreRelocatedAndOtherInputsKeepTheirs)
{
    read();
    // Input 2 already holds a two-byte macro at cells 3..4 (start 0).
    DALIZR_NFCDeviceSettings& s = edit();
    DALI2MemoryBank& bank5 = s.get_memory_bank(5);
    bank5[13] = 1;
    bank5[14] = 0;
    bank5[7] = 1;
    bank5[10] = command_data::parameters_follow;
    bank5[16] = 0;
    DALI2MemoryBank& macros = s.get_memory_bank(3);
    for (unsigned c = 3; c < 254; ++c) macros[c] = 0xEE;
    macros[3] = 0x11;
    macros[4] = 0x22;

    // Input 1 sends the multi-controller command with a two-byte macro.
    choose_function(1);
    DALI_ZR_NFC_InputPanel* p = input();
    p->cmd_x->set_command(dali_command_record{1, command_data::parameters_follow, {0x33, 0x44}, 1});
    ASSERT_TRUE(p->store_to_settings(0));
    const DALI2MemoryBank& stored = s.get_memory_bank(3);
    EXPECT_EQ(stored[3].value_or(0), 0x11) << "the other input's macro stays";
    EXPECT_EQ(stored[4].value_or(0), 0x22);
    EXPECT_EQ(stored[5].value_or(0), 0x33) << "this input's macro goes to the lowest free range";
    EXPECT_EQ(stored[6].value_or(0), 0x44);
    EXPECT_FALSE(stored[7]) << "no leftovers of earlier edits";
    EXPECT_EQ(s.get_memory_bank(4)[16].value_or(0xAA), 2);
    EXPECT_EQ(s.get_memory_bank(4)[10].value_or(0), command_data::parameters_follow);

    // Write brings both banks to the device.
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    const DALI2MemoryBank& device_macros = sim24_bank(*twin, 3);
    const int macro_bytes[] = {0x11, 0x22, 0x33, 0x44};
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(device_macros[3 + i].value_or(0xAA), macro_bytes[i]) << 3 + i;
    const DALI2MemoryBank& device_input = sim24_bank(*twin, 4);
    EXPECT_EQ(device_input[7].value_or(0xAA), 1);
    EXPECT_EQ(device_input[13].value_or(0xAA), 1);
    EXPECT_EQ(device_input[16].value_or(0xAA), 2);

    // Another input's macro that is not wholly known refuses the store.
    s.get_memory_bank(3) = DALI2MemoryBank(3);
    const DALI2MemoryBank before = s.get_memory_bank(4);
    EXPECT_FALSE(p->store_to_settings(0));
    EXPECT_TRUE(s.get_memory_bank(4) == before) << "a refused store leaves the settings alone";
}

TEST_F(ZrNfcInputOnTheBus, AMissingCommandRefusesTheStoreAndKeepsTheTab)
{
    read();
    choose_function(2);
    DALI_ZR_NFC_InputPanel* p = input();
    p->cmd_y->command_combo()->setCurrentIndex(-1);
    const DALI2MemoryBank before = edit().get_memory_bank(4);
    DALI_ZR_NFC_AppPanel* panel = app();
    panel->tabs->setCurrentIndex(1);
    EXPECT_EQ(panel->tabs->currentIndex(), 0) << "the input tab stays";
    panel->combined()->tabs->setCurrentIndex(1);
    EXPECT_EQ(panel->combined()->tabs->currentIndex(), 0) << "the configuration tab stays";
    EXPECT_TRUE(edit().get_memory_bank(4) == before);
    // With CmdY set, switching to the alternate tab stores the standard first.
    p->cmd_x->set_command(dali_command(5));
    p->cmd_y->set_command(dali_command(0));
    panel->combined()->tabs->setCurrentIndex(1);
    EXPECT_EQ(panel->combined()->tabs->currentIndex(), 1);
    EXPECT_EQ(edit().get_memory_bank(4)[13].value_or(0xAA), 2);
}

TEST_F(ZrNfcInputOnTheBus, AUserMacroWithoutStepsIsAStoreError)
{
    read();
    choose_function(1);
    DALI_ZR_NFC_InputPanel* p = input();
    p->cmd_x->set_command(dali_command_record{5, command_data::parameters_follow, {}, 25});
    dali_command_record r;
    ASSERT_TRUE(p->cmd_x->get_command(r));
    EXPECT_EQ(r.kind, 25);
    EXPECT_FALSE(p->store_to_settings(0));
}

TEST_F(ZrNfcInputOnTheBus, DISABLED_Screenshot)
{
    const char* folder = std::getenv("DEVICE_PAGE_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "DEVICE_PAGE_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    read();
    choose_function(9);
    input()->show_delay(70);
    page->show();
    for (int i = 0; i < 25; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QPixmap shot = page->grab();
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = std::filesystem::path(folder) / "zr_nfc_standard_tab_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(std::filesystem::file_size(target), 2000u);
}

TEST_F(ZrNfcInputOnTheBus, LockCommandsAndPerSceneChoicesReadBackAsStored)
{
    read();
    choose_function(2);
    DALI_ZR_NFC_InputPanel* p = input();
    const struct {
        int kind;
        uint8_t first_byte, stored_code;
    } locks[] = {{29, 1, 8}, {29, 0, 11}, {30, 1, 9}, {30, 0, 12}};
    for (const auto& l : locks) {
        p->cmd_x->set_command(dali_command_record{0, command_data::parameters_follow, {l.first_byte}, l.kind});
        p->cmd_y->set_command(dali_command(0));
        p->scene_combo->setCurrentIndex(p->scene_combo->findData(scenes_advanced));
        p->per_scene = scene_interpretation{0x00FF, 0x0F00};
        ASSERT_TRUE(p->store_to_settings(0)) << l.kind;
        const DALI2MemoryBank& bank = edit().get_memory_bank(4);
        EXPECT_EQ(bank[7].value_or(0xAA), l.stored_code) << l.kind;
        EXPECT_EQ(bank[35].value_or(0) | bank[36].value_or(0) << 8, 0xF000);
        EXPECT_EQ(bank[37].value_or(0) | bank[38].value_or(0) << 8, 0x00FF);

        p->load_from_settings(0);
        dali_command_record back;
        ASSERT_TRUE(p->cmd_x->get_command(back));
        EXPECT_EQ(back.kind, l.kind);
        EXPECT_EQ(back.parameters, (std::vector<uint8_t>{l.first_byte}));
        EXPECT_EQ(p->scene_combo->currentData().toInt(), scenes_advanced);
        EXPECT_FALSE(p->scene_button->isHidden());
        EXPECT_EQ(p->per_scene.on_scenes, 0x00FF);
        EXPECT_EQ(p->per_scene.off_scenes, 0x0F00);
    }
    // Another input's store walks this input's commands: a lock command
    // keeps nothing in the macro bank, so it does not hold the store up.
    app()->tabs->setCurrentIndex(1);
    ASSERT_EQ(app()->tabs->currentIndex(), 1);
    EXPECT_TRUE(input()->store_to_settings(1));
}

TEST_F(ZrNfcInputOnTheBus, ThePerScenePopupEditsWhatAdvancedStores)
{
    read();
    DALI_ZR_NFC_InputPanel* p = input();
    p->scene_combo->setCurrentIndex(p->scene_combo->findData(scenes_advanced));
    emit p->scene_combo->activated(p->scene_combo->currentIndex());
    EXPECT_FALSE(p->scene_button->isHidden()) << "the popup opens only for Advanced";
    p->per_scene = scene_interpretation{0x0001, 0};
    p->open_scene_popup();
    ASSERT_TRUE(p->scene_popup());
    // Scene 3 becomes an Off command in the popup.
    QComboBox* scene3 = p->scene_popup()->combos[3];
    scene3->setCurrentIndex(scene3->findText("Off command"));
    emit scene3->activated(scene3->currentIndex());
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(p->per_scene.on_scenes, 0x0001);
    EXPECT_EQ(p->per_scene.off_scenes, 0x0008);
    EXPECT_TRUE(page->is_modified());
    ASSERT_TRUE(p->store_to_settings(0));
    const DALI2MemoryBank& bank = edit().get_memory_bank(4);
    EXPECT_EQ(bank[35].value_or(0) | bank[36].value_or(0) << 8, 0xFFF6) << "neither On nor Off: ignored";
    EXPECT_EQ(bank[37].value_or(0) | bank[38].value_or(0) << 8, 0x0001);
    p->scene_popup()->hide();
}

TEST_F(ZrNfcInputOnTheBus, TheSimplePowerUpIsReadEditedAndWritten)
{
    read();
    DALI_ZR_NFC_InputPanel* p = input();
    ASSERT_FALSE(p->powerup->isHidden()) << "without feature 110 the action and the delay";
    EXPECT_TRUE(p->adv_powerup->isHidden());
    auto* action = p->powerup->findChild<QComboBox*>("powerup_action");
    auto* delay = p->powerup->findChild<QLineEdit*>("powerup_delay");
    ASSERT_TRUE(action && delay);
    const uint8_t read_cell = edit().get_memory_bank(4)[15].value_or(0);
    EXPECT_EQ(action->currentData().toInt(), read_cell >> 3);
    EXPECT_EQ(delay->text().toInt(), read_cell & 7);
    EXPECT_EQ(action->count(), 18);
    EXPECT_EQ(action->itemText(1), "AUS");
    EXPECT_EQ(action->itemData(5).toInt(), 7) << "scene n is action 2n + 1";

    // A delay of 8 s is refused and nothing of the input is stored.
    delay->setText("8");
    emit delay->textEdited(delay->text());
    EXPECT_TRUE(page->is_modified());
    int a = 0, d = 0;
    EXPECT_FALSE(p->powerup->get_power_up(a, d));
    p->powerup->set_power_up(7, 5);
    ASSERT_TRUE(p->powerup->get_power_up(a, d));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(d, 5);
    delay->setText("8");
    const DALI2MemoryBank before = edit().get_memory_bank(4);
    EXPECT_FALSE(p->store_to_settings(0));
    EXPECT_TRUE(edit().get_memory_bank(4) == before);
    EXPECT_EQ(page->pop_store_error(), L"") << "a delay outside 0..7 is refused without a message";

    // GOTO SCENE 3 after 5 s: cell 15 = 7 << 3 | 5.
    action->setCurrentIndex(action->findText("GOTO SCENE 3"));
    emit action->activated(action->currentIndex());
    delay->setText("5");
    emit delay->textEdited(delay->text());
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(sim24_bank(*twin, 4)[15].value_or(0xAA), 61);
    read();
    EXPECT_EQ(input()->powerup->findChild<QComboBox*>("powerup_action")->currentText(), "GOTO SCENE 3");
    EXPECT_EQ(input()->powerup->findChild<QLineEdit*>("powerup_delay")->text(), "5");
}

TEST_F(ZrNfcInputOnTheBus, TheFeedbackRangeKeepsItsEndsApartAndTakesPercentEntries)
{
    read();
    AnalogFeedbackPanel* f = input()->feedback;
    f->set_values(false, 10, 200);
    const struct {
        bool maximum;
        const char* text;
        int minimum, max_after;
    } entries[] = {
        {true, "100", 10, 254},   // the top of the curve
        {true, "0", 10, 254},     // refused: the maximum is at least 1
        {true, "abc", 10, 254},   // refused
        {false, "100", 10, 254},  // refused: the minimum is at most 253
        {false, "50", 229, 254},  // half of the curve
        {true, "0.1", 0, 1},      // 0.1 % is level 1: the minimum moves down under it
    };
    for (const auto& e : entries) {
        QLineEdit* edit = e.maximum ? f->maximum_edit : f->minimum_edit;
        edit->setText(e.text);
        emit edit->editingFinished();
        EXPECT_EQ(f->minimum->value(), e.minimum) << e.text;
        EXPECT_EQ(f->maximum->value(), e.max_after) << e.text;
    }
    EXPECT_EQ(f->maximum_edit->text().toStdString(),
              wstring_to_utf8(dali_utilities::DALI::arc_power_percent_string(1, false)))
        << "the edit shows its slider again";
    f->set_values(true, 100, 150);
    f->maximum->setValue(90);
    EXPECT_EQ(f->minimum->value(), 89);
    f->set_feedback_enabled(false);
    EXPECT_TRUE(f->direct->isChecked());
    EXPECT_FALSE(f->direct->isEnabled());
}

TEST_F(ZrNfcInputOnTheBus, TheAdvancedPowerUpPanelLoadsAndStoresTheInputBank)
{
    read();
    d2zr_adv_powerup_panel* adv = input()->adv_powerup;
    DALI2MemoryBank& bank = edit().get_memory_bank(5);
    bank[9] = 16;     // GO TO SCENE 0
    bank[15] = 0xD3;  // configured, a DALI command, fade 3
    adv->load_from_settings(1);
    dali_command_record r;
    ASSERT_TRUE(adv->command()->get_command(r));
    EXPECT_EQ(r.code, 16);
    EXPECT_EQ(r.flags & 0xC0, 0xC0);
    EXPECT_FALSE(adv->feedback_chosen());

    // RECALL MAX LEVEL (5) takes no fade: cell 15 becomes 0x40 | configured.
    adv->command()->set_command(dali_command_record{5, command_data::dali_command, {}, command_data::no_kind});
    ASSERT_TRUE(adv->store_to_settings(1));
    EXPECT_EQ(edit().get_memory_bank(5)[9].value_or(0), 5);
    EXPECT_EQ(edit().get_memory_bank(5)[15].value_or(0), 0x50);
    // None clears only bit 4.
    adv->command()->set_command(make_empty_command());
    ASSERT_TRUE(adv->store_to_settings(1));
    EXPECT_EQ(edit().get_memory_bank(5)[15].value_or(0), 0x40);
    adv->load_from_settings(1);
    ASSERT_TRUE(adv->command()->get_command(r));
    EXPECT_TRUE(is_empty_command(r));

    // Inputs beyond the fourth have no power-up command.
    adv->load_from_settings(4);
    EXPECT_FALSE(adv->command()->command_combo()->isEnabled());
    EXPECT_FALSE(adv->store_to_settings(4));
}

TEST_F(ZrNfcInputOnTheBus, AStoreRefusedOnATabSwitchTellsWhyAtOnceAndAPowerUpDelayKeepsTheTab)
{
    read();
    choose_function(1);
    DALI_ZR_NFC_InputPanel* p = input();
    p->cmd_x->set_command(dali_command_record{5, command_data::parameters_follow, {}, 25});
    DALI_ZR_NFC_AppPanel* panel = app();
    panel->tabs->setCurrentIndex(1);
    EXPECT_EQ(panel->tabs->currentIndex(), 0) << "the input tab stays";
    EXPECT_EQ(page->last_message(), L"User defined Macro CmdX is not configured!");
    // The entry is told once: a later good store leaves no stale message.
    p->cmd_x->set_command(dali_command(5));
    panel->tabs->setCurrentIndex(1);
    EXPECT_EQ(panel->tabs->currentIndex(), 1);
    page->bus_command(page_command::apply);
    EXPECT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());

    // A power-up delay the device cannot keep keeps the tab, without a message.
    panel->tabs->setCurrentIndex(0);
    auto* delay = input()->powerup->findChild<QLineEdit*>("powerup_delay");
    delay->setText("9");
    emit delay->textEdited(delay->text());
    panel->tabs->setCurrentIndex(1);
    EXPECT_EQ(panel->tabs->currentIndex(), 0);
    EXPECT_EQ(page->last_message().find(L"Verzögerung"), std::wstring::npos) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(page->pop_store_error(), L"");
}

namespace {

// The multi-input coupler with analogue inputs (features 107, 110 and 113):
// its first input is digital, with the potentiometer feedback as CmdX
// (cell 10 without bits 5 and 6, cell 12 bits 0 and 1).
class ZrNfcAnalogueInputOnTheBus : public ZrNfcInputOnTheBus {
protected:
    ZrNfcAnalogueInputOnTheBus()
    {
        twin_variant = 13;
        device_type = 411;
    }
    // The user picks the potentiometer entry of a command list.
    static void choose_feedback(DALICommandSelectionPanel* panel)
    {
        QComboBox* combo = panel->command_combo();
        const std::vector<command_choice>& list = panel->command_list();
        for (int i = 0; i < combo->count(); ++i) {
            const int entry = combo->itemData(i).toInt();
            if (entry >= 0 && list[static_cast<size_t>(entry)].input) {
                combo->setCurrentIndex(i);
                emit combo->activated(i);
                return;
            }
        }
        ADD_FAILURE() << "no potentiometer entry";
    }
    uint8_t written_mode() { return sim24_bank(*twin, 4)[12].value_or(0xAA); }
    void write()
    {
        page->bus_command(page_command::apply);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    }
};

}  // namespace

// On a device whose inputs can be analogue, the "feedback while turning"
// bit belongs to the analogue input: a digital input with the feedback
// command shows the box checked and locked and stores the bit clear; the
// analogue input stores it set.
TEST_F(ZrNfcAnalogueInputOnTheBus, OnlyAnAnalogueInputStoresTheTurningFeedback)
{
    read();
    DALI_ZR_NFC_InputPanel* p = input();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->digital->isChecked());
    ASSERT_FALSE(p->feedback->isHidden());
    ASSERT_TRUE(sim24_bank(*twin, 4)[12].value_or(0) & 0x01) << "the twin's input starts with the bit set";

    // The digital input's CmdX offers no potentiometer; CmdY does.
    p->cmd_x->set_command(dali_command(5));
    choose_feedback(p->cmd_y);
    EXPECT_TRUE(page->is_modified());
    EXPECT_TRUE(p->feedback->direct->isChecked());
    EXPECT_FALSE(p->feedback->direct->isEnabled());
    write();
    EXPECT_EQ(written_mode(), 0x04) << "CmdY is the feedback command, bit 0 clear";
    read();
    p = input();
    EXPECT_TRUE(p->feedback->direct->isChecked()) << "read back: still checked and locked";
    EXPECT_FALSE(p->feedback->direct->isEnabled());

    p->analogue->click();
    p = input();
    ASSERT_TRUE(p->analogue->isChecked());
    write();
    EXPECT_EQ(written_mode() & 0x81, 0x81) << "analogue input with feedback while turning";
}

// Cell 12 bit 2 says "CmdY is the feedback command" for a plain command
// (cell 11 without bits 5 and 6): a level stored in its place clears it; a
// DALI command leaves it as it was, and reads back as that DALI command.
TEST_F(ZrNfcAnalogueInputOnTheBus, OnlyALevelInPlaceOfTheFeedbackClearsItsBit)
{
    const struct {
        const char* what;
        dali_command_record cmd_y;
        uint8_t code, kind_bits;  // cell 8, cell 11 bits 5 and 6
        uint8_t mode;             // cell 12
    } cases[] = {
        {"RECALL MIN LEVEL", dali_command(6), 6, 0x40, 0x04},
        {"level 100", dali_command_record{100, 0, {}, command_data::no_kind}, 100, 0x00, 0x00},
    };
    for (const auto& c : cases) {
        read();
        DALI_ZR_NFC_InputPanel* p = input();
        ASSERT_TRUE(p);
        p->cmd_x->set_command(dali_command(5));
        choose_feedback(p->cmd_y);
        write();
        ASSERT_EQ(written_mode(), 0x04) << c.what << ": CmdY was the feedback command";

        p->cmd_y->set_command(c.cmd_y);
        write();
        const DALI2MemoryBank& bank4 = sim24_bank(*twin, 4);
        EXPECT_EQ(written_mode(), c.mode) << c.what;
        EXPECT_EQ(bank4[8].value_or(0xAA), c.code) << c.what;
        EXPECT_EQ(bank4[11].value_or(0xAA) & 0x60, c.kind_bits) << c.what;

        read();
        p = input();
        ASSERT_TRUE(p);
        dali_command_record back = make_empty_command();
        ASSERT_TRUE(p->cmd_y->get_command(back)) << c.what;
        EXPECT_EQ(back.code, c.code) << c.what << ": read back as the command stored, not as the feedback";
        EXPECT_EQ(back.flags & 0x60, c.kind_bits) << c.what;
    }
}

// A command cell that names the potentiometer feedback (no bits 5 and 6,
// cell 12 bit 2 for CmdY) loads as the feedback entry with bit 5 added and
// is stored with bits 5 and 6 cleared again: its other flag bits go back to
// the device as they came.
TEST_F(ZrNfcAnalogueInputOnTheBus, TheFeedbackCommandKeepsItsOtherFlagBits)
{
    read();
    DALI2MemoryBank& bank = edit().get_memory_bank(4);
    bank[13] = 2;     // both commands
    bank[12] = 0x04;  // CmdY is the feedback command
    bank[8] = 0xFF;
    bank[11] = 0x81;
    DALI_ZR_NFC_InputPanel* p = input();
    ASSERT_TRUE(p);
    p->load_from_settings(0);
    p->cmd_x->set_command(dali_command(5));
    p->set_modified(true, true);
    write();
    const DALI2MemoryBank& written = sim24_bank(*twin, 4);
    EXPECT_EQ(written[8].value_or(0), 0xFF);
    EXPECT_EQ(written[11].value_or(0), 0x81);
    EXPECT_EQ(written[12].value_or(0) & 0x06, 0x04);
}

// The potentiometer chosen as an analogue input's power-up command: cell 15
// holds no command of its own (only "configured", bit 4) and cell 12 bit 3
// names the feedback; read back, the selector shows the potentiometer
// again. A feedback power-up read with a fade keeps it on the next Write.
TEST_F(ZrNfcAnalogueInputOnTheBus, ThePotentiometerAsPowerUpCommandIsWrittenAndReadBack)
{
    read();
    DALI_ZR_NFC_InputPanel* p = input();
    ASSERT_TRUE(p);
    p->cmd_x->set_command(dali_command(5));
    p->analogue->click();
    // The device's power-up choices follow the input's mode as read.
    write();
    read();
    p = input();
    ASSERT_TRUE(p->analogue->isChecked());
    choose_feedback(p->adv_powerup->command());
    EXPECT_TRUE(p->adv_powerup->feedback_chosen());
    write();
    EXPECT_EQ(sim24_bank(*twin, 4)[15].value_or(0xAA), 0x10);
    EXPECT_EQ(written_mode() & 0x88, 0x88) << "analogue input, power-up is the feedback";

    read();
    p = input();
    ASSERT_TRUE(p->analogue->isChecked());
    EXPECT_TRUE(p->adv_powerup->feedback_chosen()) << "read back as the potentiometer";
    const int entry = p->adv_powerup->command()->command_combo()->currentData().toInt();
    ASSERT_GE(entry, 0);
    EXPECT_TRUE(p->adv_powerup->command()->command_list()[static_cast<size_t>(entry)].input.has_value());

    // Fade 5 with the feedback: 0x80 | 5 and "configured".
    sim24_bank(*twin, 4)[15] = uint8_t{0x95};
    read();
    p = input();
    ASSERT_TRUE(p->adv_powerup->feedback_chosen());
    p->set_modified(true, true);
    write();
    EXPECT_EQ(sim24_bank(*twin, 4)[15].value_or(0xAA), 0x95);
}

// The function's hint picture (control 2707) sits in the tab order between
// the function combo and the staircase label and hours; the scene-interpretation
// picture (control 2586) is a picture, shown for "Advanced" only, and a
// click on it opens the per-scene popup.
TEST_F(ZrNfcInputOnTheBus, TheHintPicturesSitInTheTabOrderAndOpenThePerScenePopup)
{
    read();
    DALI_ZR_NFC_InputPanel* p = input();
    ASSERT_TRUE(p);
    const auto control = [&](int id) -> QWidget* {
        for (QWidget* w : p->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == id) return w;
        return nullptr;
    };
    QWidget* function_hint = control(2707);
    ASSERT_TRUE(function_hint);
    EXPECT_TRUE(qobject_cast<CPictureCtrl*>(function_hint));
    EXPECT_EQ(p->function_combo->nextInFocusChain(), function_hint);
    EXPECT_EQ(function_hint->nextInFocusChain(), p->staircase_label);
    EXPECT_EQ(p->staircase_label->nextInFocusChain(), p->hours);

    QWidget* scene_picture = control(2586);
    ASSERT_TRUE(scene_picture);
    EXPECT_TRUE(qobject_cast<CPictureCtrl*>(scene_picture));
    p->scene_combo->setCurrentIndex(p->scene_combo->findData(scenes_advanced));
    emit p->scene_combo->activated(p->scene_combo->currentIndex());
    EXPECT_FALSE(scene_picture->isHidden());
    const QPoint at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, scene_picture->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(scene_picture, &press);
    ASSERT_TRUE(p->scene_popup());
    EXPECT_TRUE(p->scene_popup()->isVisible());
    p->scene_popup()->hide();
}

// The four option boxes are as wide as their text and one and a half check
// glyphs (10 dialog units where the style has none), also after a function
// gives the dimming boxes other captions.
TEST_F(ZrNfcInputOnTheBus, TheOptionBoxesLeaveRoomForOneAndAHalfGlyphs)
{
    read();
    choose_function(13);
    DALI_ZR_NFC_InputPanel* p = input();
    ASSERT_TRUE(p);
    for (QCheckBox* box : {p->start_x, p->start_y, p->dim_up, p->dim_down}) {
        SCOPED_TRACE(box->text().toStdString());
        int glyph = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box);
        if (glyph <= 0) glyph = dialog_units_to_pixels_x(box, 10);
        const int text = box->fontMetrics().horizontalAdvance(box->text());
        EXPECT_GE(box->minimumWidth(), text + glyph * 3 / 2);
    }
}

// The standard tab's controls carry the ids of dialog 434.
TEST_F(ZrNfcInputOnTheBus, TheInputTabsControlsCarryTheirDialogIds)
{
    read();
    DALI_ZR_NFC_InputPanel* p = input();
    ASSERT_TRUE(p);
    const struct {
        int id;
        QWidget* widget;
    } items[] = {{3392, p->digital},        {3393, p->analogue},      {3394, p->mode_group}, {2717, p->scene_combo},
                 {2586, p->scene_button},   {2582, p->function_combo}, {2707, p->function_hint},
                 {2583, p->staircase_label}, {1233, p->hours},        {1232, p->minutes},    {1123, p->seconds},
                 {1371, p->start_x},        {1372, p->start_y},       {2695, p->dim_up},     {2696, p->dim_down}};
    for (const auto& item : items) {
        QWidget* found = nullptr;
        for (QWidget* w : p->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == item.id) found = w;
        EXPECT_EQ(found, item.widget) << item.id;
    }
    for (const int id : {2718, 1755}) {
        bool found = false;
        for (QWidget* w : p->findChildren<QWidget*>()) found = found || w->property("dlg_item_id").toInt() == id;
        EXPECT_TRUE(found) << id;
    }
}
