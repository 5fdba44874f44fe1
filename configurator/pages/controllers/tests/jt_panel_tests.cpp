// Panel 86 of the JT device on a page's edit copy: the inversion box follows
// bank 3 cell 94 bit 0, keeps the cell's other bits and shows the two colour
// temperatures.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/controllers/circadian/circadian_page.h"
#include "configurator/pages/controllers/expander/expander_mini_panels.h"
#include "configurator/pages/controllers/expander/expander_page.h"
#include "configurator/pages/controllers/jt/jt_panel.h"
#include "configurator/pages/controllers/lcd/lcd_panels.h"
#include "configurator/pages/controllers/power_supply/ps2_page.h"
#include "configurator/pages/controllers/sequencer/sequencer_pages.h"
#include "configurator/pages/controllers/zr4l_buttons/zr4l_button_panels.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "platform/archive/archive_object.h"

// The panel is built directly on an activated page instead of being reached through a tab, so the
// test calls load_from_settings and store_to_settings itself, both with index 0. What a store
// wrote is read from the object that get_device_settings returns, because the panel works on the
// page's edit copy and not on the settings object created here.
TEST(JtPanel, InversionFollowsCell94AndKeepsItsOtherBits)
{
    page_test_app();
    page_bench b{false};
    page_services().read_devices_on_select = [] { return false; };
    device_ptr device = b.network->get_or_add_sub_device(0, 4, device_class::dali2_control_device);
    device->short_address = 4;
    device->type = 417;
    auto settings = std::make_shared<DALI_JT_DeviceSettings>();
    // 0x81 sets bit 0, which the box follows, and bit 7, which it does not own. Bit 7 is there to
    // show whether a store rewrites more than bit 0.
    settings->get_memory_bank(3)[94] = uint8_t{0x81};
    device->settings = settings;
    auto page = std::make_unique<MultiDeviceMainPage>();
    page->activate(device->id, b.network);
    dali_jt_tw_panel panel(page.get(), page.get());

    panel.load_from_settings(0);
    EXPECT_TRUE(panel.invert->isChecked());
    EXPECT_EQ(panel.phase_on->text(), "1800");
    EXPECT_EQ(panel.phase_off->text(), "3000");

    // click() emits clicked as a user's press does, while setChecked() would emit only toggled;
    // the swapped text and the modified flag are expected to follow from it.
    panel.invert->click();
    EXPECT_FALSE(panel.invert->isChecked());
    EXPECT_EQ(panel.phase_on->text(), "3000");
    EXPECT_TRUE(panel.modified);
    ASSERT_TRUE(panel.store_to_settings(0));
    auto* edited = dynamic_cast<DALI_JT_DeviceSettings*>(get_device_settings(*device));
    ASSERT_TRUE(edited);
    // Clearing bit 0 of 0x81 leaves 0x80. The fallback 0 would also fail here, so a missing cell
    // cannot pass.
    EXPECT_EQ(edited->get_memory_bank(3)[94].value_or(0), 0x80);

    // An absent cell stores as 0 and becomes present.
    edited->get_memory_bank(3)[94].reset();
    panel.load_from_settings(0);
    ASSERT_TRUE(panel.store_to_settings(0));
    // The fallback 0xEE differs from the expected 0, so a cell that stayed absent fails instead of
    // being taken for a stored 0.
    EXPECT_EQ(edited->get_memory_bank(3)[94].value_or(0xEE), 0);
}

TEST(JtOfflineDefaults, GroupsModeAndTheSettingsBank)
{
    CDALIDevice device;
    device.settings = std::make_shared<DALI_JT_DeviceSettings>();
    jt_apply_offline_defaults(device);
    auto& s = static_cast<DALI_JT_DeviceSettings&>(*device.settings);
    // Presence is checked apart from the values: the reads below mostly expect 0, and this loop
    // makes sure that such a 0 is a stored cell.
    for (unsigned cell = 0; cell <= 6; ++cell) ASSERT_TRUE(s.parameters.cells[cell].has_value()) << cell;
    EXPECT_EQ(s.get_parameter_u32(0), 0u);
    EXPECT_EQ(s.get_parameter(4), 0);
    EXPECT_EQ(s.get_parameter(5), 0xFF);
    EXPECT_EQ(s.get_parameter(6), 0);
    const DALI2MemoryBank& bank2 = s.get_memory_bank(2);
    EXPECT_EQ(bank2[0].value(), 0x1F);
    // An absent cell is not the same as 0: the defaults leave cell 1 empty between filled
    // neighbours, and the filled range ends at cell 31.
    EXPECT_FALSE(bank2[1]);
    EXPECT_EQ(bank2[2].value(), 0xFF);
    for (unsigned cell = 3; cell < 32; ++cell) EXPECT_EQ(bank2[cell].value(), 0) << cell;
    EXPECT_FALSE(bank2[32]);

    CDALIDevice other;  // settings of another class stay untouched
    // This device has no settings object at all, so the call must neither dereference the null
    // pointer nor create an object.
    jt_apply_offline_defaults(other);
    EXPECT_FALSE(other.settings);
}

// The panel's items carry the ids of dialog 574, and its group box takes
// the panel's whole height.
TEST(JtPanel, TheItemsCarryTheirDialogIdsAndTheBoxFillsThePanel)
{
    page_test_app();
    page_bench b{false};
    auto page = std::make_unique<MultiDeviceMainPage>();
    dali_jt_tw_panel panel(page.get(), page.get());
    // No settings were loaded, so the edits show the state of a cleared inversion box: 3000 beside
    // the phase-on label, as phase_on reads in the first test after the click.
    const struct {
        int id;
        const char* text;
    } items[] = {{3069, "Einstellungen Betriebsmodus 1"},
                 {3368, "Farbtemperatur(TC) bei eingeschalteter Steuerphase:"},
                 {3128, "3000"},
                 {3370, "K"},
                 {3369, "Farbtemperatur(TC) bei ausgeschalteter Steuerphase:"},
                 {3129, "1800"},
                 {3130, "K"},
                 {3131, "Farbtemperatur invertieren"}};
    for (const auto& i : items) {
        QWidget* w = find_dlg_item(&panel, i.id);
        ASSERT_TRUE(w) << i.id;
        // A QGroupBox has a title property and no text property, so item 3069 is read through the
        // fallback.
        const QString text = w->property("text").isValid() ? w->property("text").toString() : w->property("title").toString();
        EXPECT_EQ(text, QString::fromUtf8(i.text)) << i.id;
    }
    panel.resize(300, 400);
    // The qualified call reaches QWidget's own show, past any show that the panel class declares.
    // Showing the panel and processing events lets the layout settle before the geometry is read.
    panel.QWidget::show();
    QCoreApplication::processEvents();
    QWidget* box = find_dlg_item(&panel, 3069);
    ASSERT_TRUE(box);
    // QRect::bottom() is top + height - 1, and the box may keep a margin. With a panel height of
    // 400 its bottom edge has to be at 380 or lower down.
    EXPECT_GE(box->geometry().bottom(), panel.height() - 20) << "the box fills the panel";
}

// The controller pages and panels carry the ids of their dialog templates.
TEST(ControllerTemplates, PagesAndPanelsCarryTheirTemplateIds)
{
    page_test_app();
    page_bench b{false};
    auto page = std::make_unique<MultiDeviceMainPage>();
    CommonDeviceMainPage* p = page.get();
    // The const reference lets each panel be built as a temporary inside the call. It is destroyed
    // at the end of that statement, well before the page that serves as its parent.
    const auto id = [](const QWidget& w) { return get_dialog_template_id(&w); };
    EXPECT_EQ(id(DALIPS2Properties()), 145);
    EXPECT_EQ(id(DALICircadianProperties()), 293);
    EXPECT_EQ(id(DALICDCScenesPage(nullptr)), 313);
    EXPECT_EQ(id(DALIExpanderPage()), 307);
    EXPECT_EQ(id(DALI_LCD_GeneralPanel(p, p)), 421);
    EXPECT_EQ(id(DALI_LCD_RoomPanel(p, p)), 419);
    // The LCD tabs draw on the tab's themed background (enable | tab texture).
    EXPECT_EQ(get_theme_dialog_texture(&static_cast<const QWidget&>(DALI_LCD_GeneralPanel(p, p))), 6u);
    // The cast to a const reference gives the temporary an address to take, and the temporary
    // lives until the comparison is done.
    EXPECT_EQ(get_theme_dialog_texture(&static_cast<const QWidget&>(DALI_LCD_RoomPanel(p, p))), 6u);
    EXPECT_EQ(id(dali_jt_tw_panel(p, p)), 574);
    EXPECT_EQ(id(DALI2_Switch_AppPanel(p, p)), 457);
    EXPECT_EQ(id(DALI2_Switch_Button_Panel(p, p)), 458);
    // An id does not identify a class: 491 and 583 are each shared by three classes in this list,
    // and 526 by two.
    EXPECT_EQ(id(dali2_sequencer_sequence_page(p, p)), 491);
    EXPECT_EQ(id(dali2_sequencer_general_page(p, p)), 491);
    EXPECT_EQ(id(d2s_powerup_panel(p, p)), 558);
    EXPECT_EQ(id(d2s_start_commands_panel(p, p)), 526);
    EXPECT_EQ(id(d2s_checkboxes_panel(p)), 557);
    EXPECT_EQ(id(d2s_start_command_panel(p, QString())), 600);
    EXPECT_EQ(id(d2_sequence_panel(p, p)), 559);
    EXPECT_EQ(id(dali2_sequencer_dest_addr_x1_panel(p, p)), 526);
    EXPECT_EQ(id(dali2_expander_parameters_panel(p, p)), 491);
    EXPECT_EQ(id(expmini_broadcast_disable_panel(p, p)), 493);
    EXPECT_EQ(id(expmini_dap_repetition_panel(p, p)), 582);
    EXPECT_EQ(id(expmini_dali_dev_type_panel(p, p)), 584);
    EXPECT_EQ(id(expmini_master_ping_panel(p, p)), 583);
    EXPECT_EQ(id(d2_expander_primary_fail_mode_panel(p, p)), 604);
    EXPECT_EQ(id(d2_expander_group_cmds_forwarding_panel(p, p)), 583);
    EXPECT_EQ(id(d2_expander_dev_settings_sending_panel(p, p)), 583);
}
