// The rotary NFC button's command-bank encodings, and its status query
// panel over bank 3 of an edit copy.

#include <gtest/gtest.h>

#include <QCheckBox>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/pages/dali2_control/rot_nfc_nvt/rot_nfc_pages.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/tests/page_test_bench.h"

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

TEST(RotNfcNvt, StatusQueryKeepsTheOtherBits)
{
    page_bench b{false};
    device_ptr device = b.network->get_or_add_sub_device(0, 8, device_class::dali2_control_device);
    device->short_address = 8;
    device->type = 473;
    device->settings = std::make_shared<DALI2_ROT_NFC_Nvt_DeviceSettings>();
    page_services().read_devices_on_select = [] { return false; };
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
