// The switch coupler's settings tab: the power-up sequence chosen from the
// four tables, the delay text, and the address section's load and store.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/switch_settings.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/switch/switch_general_panel.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "platform/archive/archive_object.h"

TEST(SwitchGeneral, PowerUpSequenceAndDelayText)
{
    using cells = std::array<uint8_t, 4>;
    EXPECT_EQ(switch_general::chosen_sequence(cells{0x85, 0x83, 0x00, 0x83}), (std::pair{1, 3})) << "lower table on a tie";
    EXPECT_FALSE(switch_general::chosen_sequence(cells{0x05, 0x03, 0x00, 0x01}));
    EXPECT_FALSE(switch_general::chosen_sequence(cells{0xFF, 0x00, 0x00, 0x00})) << "delay 127 is never chosen";
    EXPECT_EQ(switch_general::chosen_sequence(cells{0xFF, 0x00, 0x80, 0x00}), (std::pair{2, 0}));

    EXPECT_EQ(switch_general::parse_delay(L"0"), uint8_t{0});
    EXPECT_EQ(switch_general::parse_delay(L" 120 "), uint8_t{120});
    EXPECT_EQ(switch_general::parse_delay(L"127"), uint8_t{127});
    for (const wchar_t* bad : {L"130", L"abc", L"", L"-1", L"12a", L"1000"})
        EXPECT_FALSE(switch_general::parse_delay(bad)) << std::wstring(bad).size();
}

namespace {

class SwitchGeneralPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_multi_device_pages(platform::archive_classes());
            install_switch_general_panel();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        device = b.network->get_or_add_sub_device(1, 4, device_class::dali2_control_device);
        device->short_address = 4;
        auto s = std::make_shared<DALISwitch_DeviceSettings2>();
        s->image[4] = uint8_t{1};
        s->image[3] = uint8_t{7};
        device->settings = s;
        page = std::make_unique<MultiDeviceMainPage>();
        page->resize(1000, 760);
        page->activate(device->id, b.network);
    }
    void TearDown() override
    {
        page.reset();
        page_services().read_devices_on_select = nullptr;
    }
    DALISwitch_DeviceSettings2& edit() { return dynamic_cast<DALISwitch_DeviceSettings2&>(*get_device_settings(*device)); }

    page_bench b{false};
    device_ptr device;
    std::unique_ptr<MultiDeviceMainPage> page;
};

}  // namespace

TEST_F(SwitchGeneralPanelTest, TheAddressSectionLoadsAndStoresItsCells)
{
    DALISwitchGeneralPanel panel(page.get(), page.get());
    panel.load_from_settings(0);
    EXPECT_TRUE(panel.address_enable->isChecked());
    EXPECT_EQ(panel.address->currentIndex(), 7);
    EXPECT_TRUE(panel.address->isEnabled());
    EXPECT_FALSE(panel.modified);

    panel.address->setCurrentIndex(12);
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(edit().image[3].value(), 12);
    EXPECT_EQ(edit().image[4].value(), 1);

    panel.address_disable->click();
    EXPECT_TRUE(panel.modified);
    EXPECT_FALSE(panel.address->isEnabled());
    ASSERT_TRUE(panel.store_to_settings(0));
    EXPECT_EQ(edit().image[4].value(), 0);
    EXPECT_EQ(edit().image[3].value(), 12) << "the address is kept while disabled";
}

TEST_F(SwitchGeneralPanelTest, ASearchThatFindsNoFreeAddressKeepsTheChoiceAndSaysSo)
{
    auto other = b.network->get_or_add_sub_device(1, 63, device_class::control_gear);
    other->short_address = 63;
    DALISwitchGeneralPanel panel(page.get(), page.get());
    panel.load_from_settings(0);
    panel.address->setCurrentIndex(62);
    panel.search_free_address();
    EXPECT_EQ(panel.address->currentIndex(), 62);
}
