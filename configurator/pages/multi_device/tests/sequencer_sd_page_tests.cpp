// The SD sequencer page against a simulated DALI-2 gear (groups 0 and 3 at
// short address 5): the groups read, a device whose groups do not come, a
// group button online and offline, the three tests to the device's own
// address, and a button while another operation holds the bus.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>

#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/multi_device/sequencer_sd_page.h"

namespace {

void settle()
{
    finish_posted_bus_actions();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

uint16_t checked(const SequencerSDPage& page)
{
    uint16_t mask = 0;
    for (int n = 0; n < 16; ++n)
        if (page.groups[size_t(n)]->isChecked()) mask = static_cast<uint16_t>(mask | 1u << n);
    return mask;
}

struct sequencer_bench {
    sequencer_bench()
    {
        page_services().read_devices_on_select = [] { return true; };
        page_services().has_device_io = [](CDALIDevice&) { return true; };
    }
    ~sequencer_bench()
    {
        page_services().read_devices_on_select = nullptr;
        page_services().work_offline = nullptr;
    }
    page_bench b;
    SequencerSDPage page;
};

// Activation, then the read the page host starts once the page is shown.
void show(sequencer_bench& t)
{
    t.page.activate(t.b.device->id, t.b.network);
    t.page.read_device();
}

}  // namespace

TEST(SequencerSD, ReadShowsTheGroups)
{
    sequencer_bench t;
    show(t);
    EXPECT_EQ(t.page.operation_result, 1);
    EXPECT_TRUE(t.page.groups_known);
    EXPECT_EQ(checked(t.page), 0x0009);
    EXPECT_TRUE(t.page.groups[5]->isEnabled());
    EXPECT_TRUE(t.page.group_box->isEnabled());

    // Groups that do not come: the buttons are disabled after the read.
    t.b.bus->intercept = [](int, uint32_t data) -> std::optional<int> {
        const uint16_t w = data & 0xFFFF;
        if (w == 0x0BC0 || w == 0x0BC1) return -2;
        return std::nullopt;
    };
    t.page.bus_command(page_command::read);
    EXPECT_FALSE(t.page.groups_known);
    EXPECT_FALSE(t.page.groups[0]->isEnabled());
    EXPECT_FALSE(t.page.group_box->isEnabled());
}

TEST(SequencerSD, AGroupButtonWritesAndShowsWhatTheDeviceHolds)
{
    sequencer_bench t;
    show(t);
    t.b.bus->clear();
    t.page.groups[2]->setChecked(true);
    t.page.groups_clicked();
    settle();
    EXPECT_EQ(t.page.finished_actions, 1);
    EXPECT_EQ(t.b.sim->get_groups(), 0x000D);
    EXPECT_EQ(checked(t.page), 0x000D);
    EXPECT_EQ(t.b.bus->count(0x0B, 0x62), 1u) << "ADD TO GROUP 2";
    EXPECT_TRUE(t.page.last_message.empty());

    // Another operation holds the bus: nothing is sent, the buttons show the device's groups.
    ASSERT_TRUE(t.b.bus->set_io_operation(true, "Background DALI commands"));
    t.b.bus->clear();
    t.page.groups[7]->setChecked(true);
    t.page.groups_clicked();
    settle();
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(checked(t.page), 0x000D);
    EXPECT_NE(t.page.last_message.find(L"Background DALI commands"), std::wstring::npos);
    t.b.bus->set_io_operation(false, {});

    // Offline the model alone changes.
    page_services().work_offline = [] { return true; };
    t.b.bus->clear();
    t.page.groups[3]->setChecked(false);
    t.page.groups_clicked();
    EXPECT_TRUE(t.b.bus->sent().empty());
    EXPECT_EQ(t.b.device->groups, 0x0005);
    EXPECT_EQ(t.b.sim->get_groups(), 0x000D);
}

TEST(SequencerSD, TestsGoToTheDevicesOwnAddress)
{
    sequencer_bench t;
    show(t);
    const struct {
        SequencerSDPage::test_command command;
        uint16_t word;
    } cases[] = {{SequencerSDPage::test_command::max, 0x0B05},
                 {SequencerSDPage::test_command::min, 0x0B06},
                 {SequencerSDPage::test_command::off, 0x0B00}};
    for (const auto& c : cases) {
        t.b.bus->clear();
        t.page.send_test(c.command);
        settle();
        const auto sent = t.b.bus->sent();
        ASSERT_EQ(sent.size(), 1u) << std::hex << c.word;
        EXPECT_EQ(sent[0].data & 0xFFFF, c.word) << "MIN too reaches only the page's device";
    }
    // Without a short address no test reaches the line by broadcast.
    t.b.device->short_address = 255;
    t.b.bus->clear();
    t.page.send_test(SequencerSDPage::test_command::min);
    settle();
    EXPECT_TRUE(t.b.bus->sent().empty());
}

namespace {

// A group change the device does not take: the message, and the buttons
// show what the page knows of the device, not what was asked for.
TEST(SequencerSD, AGroupChangeTheDeviceDoesNotTakeIsTold)
{
    sequencer_bench t;
    show(t);
    const uint16_t before = checked(t.page);
    t.b.sim->set_short_address(40);
    t.page.groups[6]->setChecked(true);
    t.page.groups_clicked();
    settle();
    EXPECT_FALSE(t.page.last_message.empty()) << "a write nobody took is told";
    EXPECT_EQ(t.b.device->groups & 0x0040, 0) << "group 6 is not taken as the device's";
    EXPECT_EQ(checked(t.page) & 0x0040, 0);
    (void)before;
}

}  // namespace
