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
#include "configurator/pages/controllers/jt/jt_panel.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/ui/control_helpers.h"
#include "platform/archive/archive_object.h"

TEST(JtPanel, InversionFollowsCell94AndKeepsItsOtherBits)
{
    page_test_app();
    page_bench b{false};
    page_services().read_devices_on_select = [] { return false; };
    device_ptr device = b.network->get_or_add_sub_device(0, 4, device_class::dali2_control_device);
    device->short_address = 4;
    device->type = 417;
    auto settings = std::make_shared<DALI_JT_DeviceSettings>();
    settings->get_memory_bank(3)[94] = uint8_t{0x81};
    device->settings = settings;
    auto page = std::make_unique<MultiDeviceMainPage>();
    page->activate(device->id, b.network);
    dali_jt_tw_panel panel(page.get(), page.get());

    panel.load_from_settings(0);
    EXPECT_TRUE(panel.invert->isChecked());
    EXPECT_EQ(panel.phase_on->text(), "1800");
    EXPECT_EQ(panel.phase_off->text(), "3000");

    panel.invert->click();
    EXPECT_FALSE(panel.invert->isChecked());
    EXPECT_EQ(panel.phase_on->text(), "3000");
    EXPECT_TRUE(panel.modified);
    ASSERT_TRUE(panel.store_to_settings(0));
    auto* edited = dynamic_cast<DALI_JT_DeviceSettings*>(get_device_settings(*device));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->get_memory_bank(3)[94].value_or(0), 0x80);

    // An absent cell stores as 0 and becomes present.
    edited->get_memory_bank(3)[94].reset();
    panel.load_from_settings(0);
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(edited->get_memory_bank(3)[94].value_or(0xEE), 0);
}

TEST(JtOfflineDefaults, GroupsModeAndTheSettingsBank)
{
    CDALIDevice device;
    device.settings = std::make_shared<DALI_JT_DeviceSettings>();
    jt_apply_offline_defaults(device);
    auto& s = static_cast<DALI_JT_DeviceSettings&>(*device.settings);
    for (unsigned cell = 0; cell <= 6; ++cell) ASSERT_TRUE(s.parameters.cells[cell].has_value()) << cell;
    EXPECT_EQ(s.get_parameter_u32(0), 0u);
    EXPECT_EQ(s.get_parameter(4), 0);
    EXPECT_EQ(s.get_parameter(5), 0xFF);
    EXPECT_EQ(s.get_parameter(6), 0);
    const DALI2MemoryBank& bank2 = s.get_memory_bank(2);
    EXPECT_EQ(bank2[0].value(), 0x1F);
    EXPECT_FALSE(bank2[1]);
    EXPECT_EQ(bank2[2].value(), 0xFF);
    for (unsigned cell = 3; cell < 32; ++cell) EXPECT_EQ(bank2[cell].value(), 0) << cell;
    EXPECT_FALSE(bank2[32]);

    CDALIDevice other;  // settings of another class stay untouched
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
        const QString text = w->property("text").isValid() ? w->property("text").toString() : w->property("title").toString();
        EXPECT_EQ(text, QString::fromUtf8(i.text)) << i.id;
    }
    panel.resize(300, 400);
    panel.QWidget::show();
    QCoreApplication::processEvents();
    QWidget* box = find_dlg_item(&panel, 3069);
    ASSERT_TRUE(box);
    EXPECT_GE(box->geometry().bottom(), panel.height() - 20) << "the box fills the panel";
}
