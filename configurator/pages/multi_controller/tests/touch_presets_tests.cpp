// The rotary NFC button's standard configurations: which cells of bank 4 a
// configuration writes, the button count that allows them, and the dialog
// offscreen on the page's edit copy.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/rot_nfc_button/touch_presets_dialog.h"

TEST(TouchPresets, AConfigurationWritesItsFiveRecordsAndNothingElse)
{
    DALIROTNFCBtn_DeviceSettings s;
    DALI2MemoryBank& bank = s.get_memory_bank(4);
    for (unsigned c = 0; c < 255; ++c) bank[c] = 0xEE;
    ASSERT_TRUE(touch_presets::apply(s, 2));
    size_t changed = 0;
    for (unsigned c = 0; c < 255; ++c) {
        const bool in_record = c >= 3 && (c - 3) % 32 < 17 && (c - 3) / 32 < 5;
        if (bank[c].value() != 0xEE) ++changed;
        if (!in_record) EXPECT_EQ(bank[c].value(), 0xEE) << c;
    }
    EXPECT_EQ(changed, 85u);
    EXPECT_EQ(bank[3].value(), 0xA0);
    EXPECT_EQ(bank[10].value(), 0x04) << "button 0 of RGBW: mode byte";
    EXPECT_EQ(bank[131].value(), 0x62);
    EXPECT_EQ(bank[147].value(), 0x00);

    EXPECT_FALSE(touch_presets::apply(s, 3)) << "no such configuration";
    s.bank0 = std::make_shared<DALI2Bank0>();
    (*s.bank0)[0xA9] = 4;
    EXPECT_EQ(touch_presets::button_count_of(s), 4);
    EXPECT_FALSE(touch_presets::apply(s, 0)) << "four buttons take no standard configuration";
    BaseDALI2ControlDeviceSettings other;
    EXPECT_FALSE(touch_presets::apply(other, 0));
}

TEST(TouchPresets, TheDialogWritesTheEditCopyOrEndsAsCancel)
{
    page_bench b{false};
    b.device->type = 430;
    b.device->device_class = device_class::dali2_control_device;
    b.device->settings = std::make_shared<DALIROTNFCBtn_DeviceSettings>();
    reset_edit_settings(*b.device);
    auto* edit = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(get_device_settings(*b.device));
    ASSERT_TRUE(edit);
    {
        dali_rot_touch_presets_dialog dialog(b.device);
        ASSERT_EQ(dialog.configurations->count(), 3);
        ASSERT_EQ(dialog.panels.size(), 5u);
        EXPECT_EQ(dialog.panels[0].lines[0]->text(), "Szene 1");
        dialog.configurations->setCurrentIndex(1);
        EXPECT_EQ(dialog.panels[0].lines[2]->text(), "Tunable White");
        EXPECT_FALSE(edit->has_memory_bank(4) && edit->find_bank(4)[3].has_value()) << "a choice writes nothing";
        dialog.apply_and_close();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(edit->get_memory_bank(4)[3].value_or(0), 0xA0);
        auto* own = dynamic_cast<DALIROTNFCBtn_DeviceSettings*>(b.device->settings.get());
        EXPECT_FALSE(own->has_memory_bank(4) && own->find_bank(4)[3].has_value()) << "the device's own settings wait for the Write";
    }
    edit->bank0 = std::make_shared<DALI2Bank0>();
    (*edit->bank0)[0xA9] = 4;
    dali_rot_touch_presets_dialog four(b.device);
    EXPECT_EQ(four.configurations->count(), 0);
    EXPECT_EQ(four.panels.size(), 4u);
    EXPECT_EQ(four.panels[3].lines[4]->text(), "-");
    four.apply_and_close();
    EXPECT_EQ(four.result(), QDialog::Rejected) << "nothing written";
}
