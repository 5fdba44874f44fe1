// The rotary switch main page offscreen against a simulated DALI-2 control
// device: Read fills the destination and the commands tab, an edit marks the
// page modified, Write sends the settings bank, group clicks go out at once.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QTabBar>

#include "common/text/text.h"
#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/controllers/rotary/rotary_page.h"
#include "configurator/pages/controllers/shared/dali2_group_buttons.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_controller/multi_controller_pages.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_commands_panel.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_switch_page.h"

class RotarySwitchOnTheBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        page_test_app();
        static const bool installed = [] {
            install_rotary_switch_page();
            return true;
        }();
        (void)installed;
        page_services().read_devices_on_select = [] { return false; };
        auto owned = make_sim24_device(5);
        sim = owned.get();
        sim24_bank(*sim, 0)[2] = 3;
        DALI2MemoryBank& bank = sim24_bank(*sim, 2);
        ddg_settings::set_defaults(bank);
        bank[0] = 0x20;
        bank[2] = 0xFF;
        bank[3] = 0x0A;  // short address 5
        b.bus->add_device(std::move(owned));
        device = b.network->get_or_add_sub_device(0, 5, device_class::dali2_control_device);
        device->short_address = 5;
        device->type = 408;
        device->ident_read = true;
        device->settings = std::make_shared<DALIROT_DeviceSettings>();
        page = std::make_unique<DALI_RotSwitchMainPage>();
        page->resize(900, 700);
        page->activate(device->id, b.network);
    }
    void read() { page->bus_command(page_command::read); }
    void write() { page->bus_command(page_command::apply); }
    DALI2MemoryBank& twin(uint8_t n) { return sim24_bank(*sim, n); }

    page_bench b{false};
    SimDeviceInterface* sim = nullptr;
    device_ptr device;
    std::unique_ptr<DALI_RotSwitchMainPage> page;
};

TEST_F(RotarySwitchOnTheBus, ReadFillsAnEditMarksAndWriteSendsTheSettingsBank)
{
    read();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->destination->selected_byte(), 0x0A);
    ASSERT_EQ(p->tabs->count(), 1) << "one untitled commands tab";
    EXPECT_TRUE(p->tabs->tabText(0).isEmpty());
    EXPECT_FALSE(p->commands->isHidden());
    EXPECT_FALSE(p->address_box->isHidden());
    EXPECT_FALSE(page->is_modified());

    p->destination->kinds->setCurrentIndex(0);  // broadcast
    emit p->destination->kinds->activated(0);
    EXPECT_TRUE(page->is_modified());
    write();
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    EXPECT_EQ(twin(2)[3].value(), 254);
    EXPECT_EQ(twin(2)[7].value(), 5) << "the ON command written back as it was read";
    EXPECT_FALSE(page->is_modified());
}

TEST_F(RotarySwitchOnTheBus, AGroupClickGoesOutAtOnceAndAFailedReadShows)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    b.bus->clear();
    p->groups->button(3)->click();
    bool dtr = false, add = false;
    for (const auto& f : b.bus->sent()) {
        if (f.data == 0xC90008) dtr = true;
        if (f.data > 0xFFFF && (f.data & 0xFFFF) == 0xFE19) add = true;
    }
    EXPECT_TRUE(dtr && add) << "DTR2:DTR1 and ADD TO DEVICE GROUPS 0-15";
    uint32_t mask = 0;
    ASSERT_TRUE(device->settings->get_groups(mask));
    EXPECT_EQ(mask & 8u, 8u);

    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    read();
    EXPECT_EQ(page->operation_result, 0) << "no answer is no read";
    EXPECT_FALSE(page->last_message().empty());
}

TEST_F(RotarySwitchOnTheBus, AWriteTheDeviceDoesNotTakeIsNoSuccess)
{
    read();
    ASSERT_EQ(page->operation_result, 1);
    rotary_switch_main_panel* p = page->body();
    ASSERT_TRUE(p);
    p->destination->kinds->setCurrentIndex(0);
    emit p->destination->kinds->activated(0);
    b.bus->intercept = [](int, uint32_t) -> std::optional<int> { return -2; };
    write();
    EXPECT_EQ(page->operation_result, 0);
    EXPECT_FALSE(page->last_message().empty());
    b.bus->intercept = nullptr;
    EXPECT_EQ(twin(2)[3].value(), 0x0A) << "the device kept its destination";
}
