// The push-button coupler's page offscreen against a scripted coupler
// (Korrel class 5, id 5, four buttons with their parameter tables; the
// simulated push-button unit speaks no tables): the general tab and a
// button tab are read, edited and written as a user would, with the list
// write's frame order; the settings record by schema.

#include <gtest/gtest.h>

#include <span>
#include <cmath>
#include <QApplication>
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/picture_library.h"
#include "configurator/catalogue/pictures.h"
#include <QLabel>
#include <algorithm>

#include <functional>

#include <QLayout>
#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

#include <map>

#include "configurator/adapters/adapter_services.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/gateways/pages/hollin_commands_panel.h"
#include "configurator/dali/korrel_groups.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/control/switch_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/device_info/factory_config.h"
#include "configurator/pages/macros/macro_command_list.h"
#include "configurator/pages/macros/macro_step_pages.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/tests/page_test_bench.h"
#include "configurator/pages/sensor_input/sensor_input_pages.h"
#include "configurator/pages/sensor_input/shared/korrel_rows.h"
#include "configurator/pages/sensor_input/shared/sensor_command.h"
#include "configurator/pages/sensor_input/switch/switch_page.h"
#include "configurator/pages/zephal/zephal_receiver_crossline.h"
#include "configurator/sending/network_list.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "platform/archive/archive.h"

namespace {

using S = DALISwitch_DeviceSettings;

struct switch_bench {
    // A device of the Korrel id (5 the coupler, 6 ZR-plus, 8 the 100K
    // input, 10 the fixed ZR-plus; 1 and 2 the sequencer of class 6).
    // On a gateway line the coupler hangs below the second line (bit 2) of
    // a multi-line gateway.
    explicit switch_bench(int id = 5, int device_class = 5, uint8_t version = 0x20, bool gateway_line = false)
    {
        if (gateway_line) {
            gateway = std::make_shared<DALIHollin>();
            auto line = std::make_shared<DALIHollinLine>(bus, 1);
            gateway->get_lines()[1] = line;
            gateway->link_lines();
            network = line;
        }
        page_test_app();
        static const bool once = [] {
            install_sensor_input_pages();
            return true;
        }();
        (void)once;
        saved_services = page_services();
        bus->short_address = 4;
        bus->korrel_class = static_cast<uint8_t>(device_class);
        // Button 1: destination group 2, BF1 with Cmd X RECALL MAX, power
        // up OFF after 2 s, the Start-Cmd bit.
        bus->korrel_tables[0] = {0x85, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0x80, 0x12, 0};
        bus->korrel_tables[1] = {0xFF, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0x80, 0, 0};
        bus->fault = [this](size_t, const wire_message& m) -> std::optional<int> {
            if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
            const uint8_t op = static_cast<uint8_t>(m.data);
            if (fail_on && *fail_on == op) return -5;
            const auto it = answers.find(op);
            if (it == answers.end()) return std::nullopt;
            return it->second;
        };
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(id, 4, device_class);
        device->type = id;
        device->device_class = device_class;
        device->short_address = 4;
        device->build = 3;
        device->settings = std::make_shared<S>();
        list.networks.push_back(gateway ? gateway : network);
        set_io_document_networks(&list);
        answers = {{korrel::query_version, version}, {0x31, id}, {0xE2, 1}, {0xD9, 1}, {0xD5, 0x15}, {228, 0x0B}};
        page = std::make_unique<DALISwitchProperties>();
        page->activate(device->id, network);
    }
    ~switch_bench()
    {
        page.reset();
        set_io_document_networks(nullptr);
        page_services() = saved_services;
    }
    S& held() { return static_cast<S&>(*device->settings); }
    DALISwitchButtonsPage* buttons()
    {
        return dynamic_cast<DALISwitchButtonsPage*>(page->get_panel(switch_page::buttons_panel_id));
    }
    DALISwitchGeneralPage* general()
    {
        return dynamic_cast<DALISwitchGeneralPage*>(page->get_panel(switch_page::general_panel_id));
    }
    // 25-bit opcodes with the class-wide announcement as 0xA500 and every
    // DTR0 word as 0xA3.
    std::vector<int> sequence() const
    {
        std::vector<int> out;
        for (const wire_message& m : bus->wire) {
            if (m.message_type == protocol::bus_message::ready_25)
                out.push_back((m.data >> 8 & 0xFF) == 0xA5 ? 0xA500 : static_cast<int>(m.data & 0xFF));
            else if (m.message_type == protocol::bus_message::ready_16 && (m.data >> 8) == 0xA3)
                out.push_back(0xA3);
        }
        return out;
    }

    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<DALIHollin> gateway;
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    std::map<uint8_t, int> answers;
    std::optional<uint8_t> fail_on;
    std::unique_ptr<DALISwitchProperties> page;
    page_framework_services saved_services;
};

}  // namespace

TEST(SwitchPage, ReadGeneralThenAButtonAsAUserWould)
{
    switch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.page->tab_bar()->count(), 5);
    EXPECT_EQ(t.page->tab_bar()->tabText(1), "Taste 1");
    EXPECT_EQ(t.held().dali_address, 10);
    EXPECT_EQ(t.held().dali_address_enabled, 1);
    EXPECT_EQ(t.held().destination_address, 5);
    ASSERT_TRUE(t.general());
    EXPECT_TRUE(t.general()->master->isChecked());
    EXPECT_TRUE(t.general()->address_enable->isChecked());

    t.page->tab_bar()->setCurrentIndex(1);  // reads button 1
    EXPECT_EQ(t.page->current_list, 0);
    EXPECT_EQ(t.held().lists[0], t.bus->korrel_tables[0]);
    DALISwitchButtonsPage* b = t.buttons();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->function->currentIndex(), 1);
    EXPECT_EQ(b->cmd_x->selected_code(), 5);
    EXPECT_EQ(b->power_up->currentIndex(), 1);
    EXPECT_EQ(b->power_up_delay->text(), "2");
    EXPECT_TRUE(b->start_command->isChecked());
    EXPECT_EQ(b->destinations->bytes()[0], 0x85);
    EXPECT_FALSE(t.page->is_modified());

    // Cmd X: 50 % with fade time 4; power up "Szene 15" with delay 9.
    b->cmd_x->command->setCurrentIndex(1);
    EXPECT_TRUE(t.page->is_modified());
    b->cmd_x->level->setText("50");
    b->cmd_x->fade->setChecked(true);
    b->cmd_x->fade_time->setCurrentIndex(4);
    b->power_up->setCurrentIndex(17);
    b->power_up_delay->setText("9");
    t.bus->wire.clear();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const std::vector<uint8_t> sent{0x85, 0, 0, 0, 229, 0, 0x84, 0x40, 1, 0x80, 0xFF, 0};
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    EXPECT_EQ(t.bus->block_writes[0].table, 0);
    EXPECT_EQ(t.bus->block_writes[0].values, sent);
    std::vector<int> expected{0x50, 0x51, 0xA500, 0x53};
    expected.insert(expected.end(), 12, 0xA3);
    expected.push_back(0x54);
    EXPECT_EQ(t.sequence(), expected);
    EXPECT_EQ(t.held().lists[0], sent);
    EXPECT_FALSE(t.page->is_modified());
}

// Interfaces that confirm a frame that wants no answer report -1 ("sent"):
// the list frames still count as delivered, so the button list is read and
// written as on an interface that reports -2.
TEST(SwitchPage, AnInterfaceThatConfirmsSentFramesReadsAndWritesTheLists)
{
    switch_bench t;
    t.bus->reply_filter = [](const wire_message& m, int result) {
        if (m.message_type != protocol::bus_message::ready_25) return result;
        const uint8_t op = static_cast<uint8_t>(m.data);
        const bool list_frame = (m.data >> 8 & 0xFF) == 0xA5 || op == 0x50 || op == 0x51 || op == 0x53 || op == 0x54;
        return list_frame && result == -2 ? -1 : result;
    };
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    EXPECT_EQ(t.held().lists[0], t.bus->korrel_tables[0]) << "button 1 read through 0x50 and 0x51";
    DALISwitchButtonsPage* b = t.buttons();
    ASSERT_TRUE(b);
    b->power_up_delay->setText("9");
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    EXPECT_EQ(t.bus->block_writes[0].table, 0);
    EXPECT_EQ(t.held().lists[0], t.bus->block_writes[0].values);
    EXPECT_FALSE(t.page->is_modified());
}

TEST(SwitchPage, ABlockOfUnknownCountIsAskedForItsCount)
{
    switch_bench t;
    korrel_parameter_block block;
    block.table = 1;
    block.count = -1;
    for (int i = 0; i < 12; ++i) block.values[static_cast<size_t>(i)] = i;
    ASSERT_TRUE(switch_page::send_list(*t.device, block));
    std::vector<int> expected{0x50, 0x51, 0x44, 0xA500, 0x53};
    expected.insert(expected.end(), 12, 0xA3);  // the count the device gave
    expected.push_back(0x54);
    EXPECT_EQ(t.sequence(), expected);

    t.device->short_address = 255;
    t.bus->wire.clear();
    EXPECT_FALSE(switch_page::send_list(*t.device, block));
    EXPECT_TRUE(t.bus->wire.empty());
}

// A list number, start index or value the module did not take ends the
// block there; a failed announcement, start or end frame leaves the block
// going on. Either way the block reports failure.
TEST(SwitchPage, AFrameTheModuleDidNotTakeFailsTheBlock)
{
    const std::vector<int> whole{0x50, 0x51, 0xA500, 0x53, 0xA3, 0xA3, 0xA3, 0x54};
    const struct {
        int failing;  // 25-bit opcode, 0xA500 the announcement, 0xA3 the first value
        std::vector<int> sent;
    } cases[] = {
        {0x50, {0x50}},
        {0x51, {0x50, 0x51}},
        {0xA500, whole},
        {0x53, whole},
        {0xA3, {0x50, 0x51, 0xA500, 0x53, 0xA3}},
        {0x54, whole},
    };
    for (const auto& c : cases) {
        switch_bench t;
        t.bus->fault = [&c](size_t, const wire_message& m) -> std::optional<int> {
            if (m.message_type == protocol::bus_message::ready_16) return c.failing == 0xA3 ? std::optional<int>(-5) : std::nullopt;
            if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
            const int op = (m.data >> 8 & 0xFF) == 0xA5 ? 0xA500 : static_cast<int>(m.data & 0xFF);
            return op == c.failing ? std::optional<int>(-5) : std::nullopt;
        };
        korrel_parameter_block block;
        block.table = 2;
        block.count = 3;
        EXPECT_FALSE(switch_page::send_list(*t.device, block)) << std::hex << c.failing;
        EXPECT_EQ(t.sequence(), c.sent) << std::hex << c.failing;
    }
}

// An empty list the module gave goes back empty: list number, start index,
// announcement, start and end with no value. A list never read sends nothing.
TEST(SwitchPage, AListReadEmptyGoesOutEmptyAndAnUnreadOneNotAtAll)
{
    switch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    S* edit = dynamic_cast<S*>(t.device->settings_backup.get());
    ASSERT_TRUE(edit);
    for (const bool read : {false, true}) {
        edit->lists[1].clear();
        edit->validity.set(S::list_bit(1), read);
        t.page->current_list = 1;
        t.bus->wire.clear();
        EXPECT_EQ(t.page->do_write_device(), 1) << read;
        const std::vector<int> expected = read ? std::vector<int>{0x50, 0x51, 0xA500, 0x53, 0x54} : std::vector<int>{};
        EXPECT_EQ(t.sequence(), expected) << read;
    }
}

TEST(SwitchPage, WrongDeviceTypeAndFailedWritesShowAsSuch)
{
    switch_bench t;
    t.answers[0x31] = 6;
    t.page->bus_command(156);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_NE(t.page->last_message().find(L"Wrong device type detected!"), std::wstring::npos);

    t.answers[0x31] = 5;
    t.page->bus_command(156);
    t.page->tab_bar()->setCurrentIndex(2);
    ASSERT_NE(t.page->operation_result, 0);
    DALISwitchButtonsPage* b = t.buttons();
    b->function->setCurrentIndex(0);
    const std::vector<uint8_t> before = t.held().lists[1];
    t.fail_on = 0x53;
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(t.held().lists[1], before);
    EXPECT_TRUE(t.page->is_modified());
}

// Slave mode (access mode 0): the button tab shows the values it read with
// every input greyed, and its store keeps the function word as read.
TEST(SwitchPage, ASlaveModuleShowsItsButtonGreyedAndKeepsItsFunction)
{
    switch_bench t;
    t.answers[0xE2] = 0;  // the access mode query answers slave
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.held().access_mode, 0);
    t.page->tab_bar()->setCurrentIndex(1);  // reads button 1: BF1, Cmd X RECALL MAX
    DALISwitchButtonsPage* b = t.buttons();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->function->currentIndex(), 1);
    EXPECT_FALSE(b->function->isEnabled());
    EXPECT_TRUE(b->cmd_x->isVisibleTo(b)) << "Cmd X still shows its command";
    EXPECT_FALSE(b->cmd_x->isEnabled());
    EXPECT_EQ(b->cmd_x->selected_code(), 5);
    EXPECT_FALSE(b->destinations->isEnabled());
    EXPECT_FALSE(b->power_up->isEnabled());
    korrel_parameter_block block = korrel_parameter_block::for_store(0);
    ASSERT_TRUE(b->store_block(block));
    EXPECT_EQ(block.values[8], 1) << "the function word stays as read";
    EXPECT_EQ(block.values[6], 0x40);
    EXPECT_EQ(block.values[4], 5);
}

TEST(SwitchPage, ButtonStoreEdgeCases)
{
    switch_bench t;
    t.page->bus_command(156);
    t.page->tab_bar()->setCurrentIndex(1);
    DALISwitchButtonsPage* b = t.buttons();
    ASSERT_TRUE(b);
    // Staircase 21 min 55 s stores 255; 1 min 5 s stores 13.
    b->function->setCurrentIndex(7);
    b->stair_minutes->setCurrentIndex(21);
    b->stair_seconds->setCurrentIndex(11);
    korrel_parameter_block block = korrel_parameter_block::for_store(0);
    ASSERT_TRUE(b->store_block(block));
    EXPECT_EQ(block.values[8], 9);
    EXPECT_EQ(block.values[9], 255);
    b->stair_minutes->setCurrentIndex(1);
    b->stair_seconds->setCurrentIndex(1);
    block = korrel_parameter_block::for_store(0);
    ASSERT_TRUE(b->store_block(block));
    EXPECT_EQ(block.values[9], 13);
    // DAP MASK: 255 and no fade bit.
    b->function->setCurrentIndex(1);
    b->cmd_x->command->setCurrentIndex(2);
    b->cmd_x->fade->setChecked(true);
    block = korrel_parameter_block::for_store(0);
    ASSERT_TRUE(b->store_block(block));
    EXPECT_EQ(block.values[4], 255);
    EXPECT_EQ(block.values[6] & 0xC0, 0);
    EXPECT_EQ(block.count, 12);
    // A macro entry: M5's command list behind word 16.
    b->cmd_x->command->setCurrentIndex(b->cmd_x->command->count() - 8);
    block = korrel_parameter_block::for_store(0);
    ASSERT_TRUE(b->store_block(block));
    EXPECT_EQ(block.values[4], 12);
    EXPECT_EQ(block.values[6], 0x60);
    EXPECT_EQ(block.values[16], 0x80);
    EXPECT_EQ(block.count, 17);
    EXPECT_EQ(block.values[11], 1);
}

// The words of a button's commands and power-up as the block holds them:
// a command code with bit 6, a level on the logarithmic curve with the
// fade-time index and bit 7, a power-up scene with its delay.
TEST(SwitchPage, ButtonCommandAndPowerUpWords)
{
    switch_bench t;
    t.page->bus_command(156);
    t.page->tab_bar()->setCurrentIndex(1);
    DALISwitchButtonsPage* b = t.buttons();
    ASSERT_TRUE(b);
    // BF1 with Cmd X "RECALL MAX" (code 5), fade time entry 0, no fade.
    b->function->setCurrentIndex(1);
    b->cmd_x->command->setCurrentIndex(8);
    ASSERT_EQ(b->cmd_x->command->currentText(), "RECALL MAX");
    b->cmd_x->fade->setChecked(false);
    b->cmd_x->fade_time->setCurrentIndex(0);
    // Cmd Y, unused by BF1, keeps the OFF (code 0) the button was read with.
    korrel_parameter_block block = korrel_parameter_block::for_store(0);
    ASSERT_TRUE(b->store_block(block));
    EXPECT_EQ(block.values[4], 5);
    EXPECT_EQ(block.values[6], 0x40);
    EXPECT_EQ(block.values[8], 1);
    EXPECT_EQ(block.count, 12);
    EXPECT_EQ(block.values[5], 0);
    EXPECT_EQ(block.values[7], 0x40);

    // Levels in percent: 50 % is arc power 229, 10 % 170, 100 % 254; the
    // checked fade time with index 4 gives flags 0x84. Shown again they
    // read 51, 10 and 100 (the percent of the level, rounded).
    struct level_case {
        const char* percent;
        int level;
        const char* shown;
    };
    for (const level_case& c : {level_case{"50", 229, "51"}, {"10", 170, "10"}, {"100", 254, "100"}}) {
        SCOPED_TRACE(c.percent);
        b->cmd_x->command->setCurrentIndex(1);
        b->cmd_x->level->setText(c.percent);
        b->cmd_x->fade->setChecked(true);
        b->cmd_x->fade_time->setCurrentIndex(4);
        block = korrel_parameter_block::for_store(0);
        ASSERT_TRUE(b->store_block(block));
        EXPECT_EQ(block.values[4], c.level);
        EXPECT_EQ(block.values[6], 0x84);
        b->cmd_x->level->clear();
        ASSERT_TRUE(b->load_block(block));
        EXPECT_EQ(b->cmd_x->level->text(), c.shown);
        EXPECT_EQ(b->cmd_x->fade_time->currentIndex(), 4);
    }

    // Power up "Szene 15" with a delay of 9 (taken as 7): 0x08 | 15 << 4 | 7.
    b->power_up->setCurrentIndex(17);
    b->power_up_delay->setText("9");
    block = korrel_parameter_block::for_store(0);
    ASSERT_TRUE(b->store_block(block));
    EXPECT_EQ(block.values[10], 0xFF);
}

TEST(SwitchSettings, RecordBySchema)
{
    S s;
    s.access_mode = 2;
    s.destination_address = 9;
    s.dali_address = 17;
    s.dali_address_enabled = 1;
    s.lists[2] = {1, 2, 3};
    s.general_flags = {0x81, 0, 0, 0x8A};
    platform::CArchive out;
    s.Serialize(out);
    S back;
    platform::CArchive in(out.buffer());
    back.Serialize(in);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(back.access_mode, 2);
    EXPECT_EQ(back.dali_address, 17);
    EXPECT_EQ(back.lists[2], s.lists[2]);
    EXPECT_EQ(back.general_flags, s.general_flags);

    // Schemas 1 and 2 by hand; 4 is refused and changes nothing.
    for (uint32_t schema : {1u, 2u}) {
        platform::CArchive a;
        S{}.BaseDeviceSettings::Serialize(a);
        a.write_u32(schema);
        a.write_u8(0);
        a.write_u8(3);
        a.write_u8(0);
        if (schema >= 2) {
            a.write_u8(12);
            a.write_i32(1);
        }
        for (int l = 0; l < 4; ++l) {
            a.write_u32(1);
            a.write_u8(static_cast<uint8_t>(l));
        }
        S old;
        old.dali_address = 40;
        platform::CArchive r(a.buffer());
        old.Serialize(r);
        EXPECT_EQ(r.remaining(), 0u) << schema;
        EXPECT_EQ(old.destination_address, 3);
        EXPECT_EQ(old.dali_address, schema >= 2 ? 12 : 0);
        EXPECT_EQ(old.lists[3], (std::vector<uint8_t>{3}));
    }
    platform::CArchive base;
    s.BaseDeviceSettings::Serialize(base);
    std::vector<uint8_t> newer = out.buffer();
    newer[base.buffer().size()] = 4;
    platform::CArchive newer_in(newer);
    S kept;
    kept.dali_address = 33;
    EXPECT_THROW(kept.Serialize(newer_in), platform::CUserException);
    EXPECT_EQ(kept.dali_address, 33);
}

TEST(SwitchMacros, KindsAndDeviceNumbersByFirmware)
{
    constexpr uint32_t old_fw = 1 << 16 | 6 << 8, mid = 1 << 16 | 7 << 8, new_fw = 1 << 16 | 13 << 8;
    EXPECT_EQ(switch_page::macro_kind_to_device_code(4, old_fw), 3);
    EXPECT_EQ(switch_page::macro_kind_to_device_code(13, mid), 3);
    EXPECT_EQ(switch_page::macro_kind_to_device_code(17, mid), 1);  // not known yet: 1
    EXPECT_EQ(switch_page::macro_kind_to_device_code(17, new_fw), 11);
    EXPECT_EQ(switch_page::macro_device_code_to_kind(12, new_fw), 18);
    EXPECT_EQ(switch_page::macro_device_code_to_kind(12, mid), 1);
    EXPECT_EQ(switch_page::macro_entry_to_kind(3, 10, true), 13);
    EXPECT_EQ(switch_page::macro_entry_to_kind(3, 7, false), 4);
    EXPECT_EQ(switch_page::macro_entry_to_kind(8, 7, false), -1);
    EXPECT_EQ(switch_page::macro_kind_to_entry(99, 12, true), 0);
    EXPECT_EQ(switch_page::variant_of(6, 1006), 3);
    EXPECT_EQ(switch_page::variant_of(10, 1099), 7);
    EXPECT_FALSE(switch_page::variant_of(3, 0));
}

namespace {

// The written list of table 0 (the last block write).
std::vector<uint8_t> written_list(const switch_bench& t)
{
    return t.bus->block_writes.empty() ? std::vector<uint8_t>{} : t.bus->block_writes.back().values;
}

}  // namespace

// A command the button's lists have no entry for (DALI command 9, and 13
// with its fade bit and fade index 5) shows no selection; a Write of another
// edit sends it back as the coupler held it, not as level 0 (off).
TEST(SwitchPage, ACommandTheListsLackGoesBackAsRead)
{
    switch_bench t;
    // BF2 to group 2; Cmd X command 9, Cmd Y command 13 with fade index 5.
    t.bus->korrel_tables[0] = {0x85, 0, 0, 0, 9, 13, 0x40, 0xC5, 2, 0x80, 0, 0};
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    DALISwitchButtonsPage* b = t.buttons();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->cmd_x->command->currentIndex(), -1);
    EXPECT_EQ(b->cmd_y->command->currentIndex(), -1);
    b->power_up->setCurrentIndex(1);  // "AUS"
    ASSERT_TRUE(t.page->is_modified());
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const std::vector<uint8_t> sent = written_list(t);
    ASSERT_GE(sent.size(), 11u);
    EXPECT_EQ(sent[4], 9);
    EXPECT_EQ(sent[5], 13);
    EXPECT_EQ(sent[6], 0x40);
    EXPECT_EQ(sent[7], 0xC5);
    EXPECT_EQ(sent[10], 0x10) << "the edit itself";
}

// The macro tab shows when a command of a function that sends one is a
// macro: with BF1 a Cmd Y macro shows it too (form 1 then without
// controls); BF0 hides it whatever the commands are.
TEST(SwitchPage, TheMacroTabShowsForEitherCommandsMacro)
{
    struct row {
        int function;
        bool shown;
        int form_1_kind;  // the kind whose controls form 1 shows, -1 none
    };
    for (const row& r : {row{1, true, -1}, row{2, true, 1}, row{0, false, -1}}) {
        SCOPED_TRACE(r.function);
        switch_bench t;
        // Cmd X RECALL MAX, Cmd Y macro M1 (Go Home) with its two words.
        std::vector<uint8_t> list{0xFF, 0, 0, 0, 5, 1, 0x40, 0x60, static_cast<uint8_t>(r.function), 0x80, 0, 0};
        list.resize(16, 0);
        list.push_back(3);
        list.push_back(5);
        t.bus->korrel_tables[0] = list;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        DALISwitchButtonsPage* b = t.buttons();
        ASSERT_TRUE(b);
        auto* tabs = b->findChild<QTabWidget*>("macro_tabs");
        ASSERT_TRUE(tabs);
        EXPECT_EQ(!tabs->isHidden(), r.shown);
        if (r.shown) EXPECT_EQ(b->macros.get_form(1)->shown_kind(), r.form_1_kind);
    }
}

TEST(SwitchPage, ZRPlusInputReadEditedToAnAnalogueInputAndWritten)
{
    switch_bench t(6);
    // Input 1: broadcast, BF1 with Cmd X RECALL MAX, digital and inverted,
    // trigger period "2sec".
    t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0, 0, 0, 0x03, 0, 0, 4};
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.page->tab_bar()->count(), 5);
    EXPECT_EQ(t.page->tab_bar()->tabText(1), "Eingang 1");
    t.page->tab_bar()->setCurrentIndex(1);
    auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->digital->isChecked());
    EXPECT_TRUE(z->inverted->isChecked());
    EXPECT_EQ(z->function->count(), 13) << "BF0 .. BF12; BF13 needs control 12";
    EXPECT_EQ(z->function->currentData().toInt(), 1);
    EXPECT_TRUE(z->trigger->isHidden()) << "a digital input has no trigger";
    EXPECT_EQ(z->trigger_period->currentIndex(), 3);
    EXPECT_FALSE(t.page->is_modified());

    // Analogue, OFF range "5%", triggered by the input voltage.
    z->analogue->click();
    EXPECT_TRUE(t.page->is_modified());
    EXPECT_FALSE(z->trigger->isHidden());
    EXPECT_TRUE(z->cmd_x->isHidden());
    EXPECT_FALSE(z->function->isEnabled());
    z->off_range->setCurrentIndex(2);
    z->by_voltage->click();
    EXPECT_TRUE(z->trigger_period->isHidden()) << "the period belongs to the periodic trigger";
    t.bus->wire.clear();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    // The inverted box keeps its state while an analogue input disables it.
    const std::vector<uint8_t> sent{0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 0, 0, 0, 0, 0x31, 0, 0, 4};
    EXPECT_EQ(written_list(t), sent);
    std::vector<int> expected{0x50, 0x51, 0xA500, 0x53};
    expected.insert(expected.end(), 16, 0xA3);
    expected.push_back(0x54);
    EXPECT_EQ(t.sequence(), expected);
}

// A digital input whose Cmd X is a macro shows the macro tab; switched to
// an analogue input it has no function (BF0) and so no macro tab.
TEST(SwitchPage, ZRPlusAnalogueInputHidesTheMacroTab)
{
    switch_bench t(6);
    std::vector<uint8_t> list{0xFF, 0, 0, 0, 1, 0, 0x60, 0x40, 1, 0, 0, 2, 0x03, 0, 0, 4};
    list.push_back(3);
    list.push_back(5);
    t.bus->korrel_tables[0] = list;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
    ASSERT_TRUE(z);
    ASSERT_FALSE(z->macro_group->isHidden()) << "Cmd X is a macro";
    z->analogue->click();
    EXPECT_EQ(z->function->currentData().toInt(), 0);
    EXPECT_TRUE(z->macro_group->isHidden());
}

// The caption "Funktion:" is usable exactly when its combo is: an analogue
// input has no function to pick, nor has a page whose controls are off.
TEST(SwitchPage, ZRPlusFunctionCaptionFollowsItsCombo)
{
    switch_bench t(6);
    t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0, 0, 0, 0x03, 0, 0, 4};
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
    ASSERT_TRUE(z);
    ASSERT_TRUE(z->function_label);
    EXPECT_EQ(z->function_label->text(), "Funktion:");
    const struct {
        const char* step;
        std::function<void()> act;
        bool usable;
    } steps[] = {
        {"read, digital", [] {}, true},
        {"analogue", [z] { z->analogue->click(); }, false},
        {"digital again", [z] { z->digital->click(); }, true},
        {"controls off", [z] { z->disable_controls(); }, false},
        {"controls on", [z] { z->enable_controls(); }, true},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(z->function->isEnabled(), s.usable) << s.step;
        EXPECT_EQ(z->function_label->isEnabled(), s.usable) << s.step;
    }
}

TEST(SwitchPage, ZRPlusStoreCases)
{
    {
        // BF6 with its dimming switches (control 10 from 1.14.3): both off give 3.
        switch_bench t(6);
        t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 6, 0, 0, 0, 0x02, 0, 0, 0};
        t.page->bus_command(156);
        t.page->tab_bar()->setCurrentIndex(1);
        auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
        ASSERT_TRUE(z);
        EXPECT_FALSE(z->dim_first->isHidden());
        EXPECT_EQ(z->dim_first->text(), "Dim Up");
        EXPECT_TRUE(z->dim_first->isChecked()) << "bit 1 clear";
        z->dim_first->setChecked(false);
        z->dim_second->setChecked(false);
        korrel_parameter_block b = korrel_parameter_block::for_store(0);
        ASSERT_TRUE(z->store_block(b));
        EXPECT_EQ(b.values[9], 3);
        EXPECT_FALSE(z->start_command->isChecked()) << "no Start-Cmd for BF6";
        EXPECT_EQ(b.values[15], 0) << "no period chosen";
        EXPECT_EQ(b.count, 16);
    }
    {
        // Firmware 1.3 lacks control 4: the Start-Cmd goes into word 12 bit 7.
        switch_bench t(6, 5, 0x13);
        t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0, 0, 0, 0x83, 0, 0, 15};
        t.page->bus_command(156);
        t.page->tab_bar()->setCurrentIndex(1);
        auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
        ASSERT_TRUE(z);
        EXPECT_TRUE(z->start_command->isChecked());
        EXPECT_EQ(z->trigger_period->currentText(), "60min");
        korrel_parameter_block b = korrel_parameter_block::for_store(0);
        ASSERT_TRUE(z->store_block(b));
        EXPECT_EQ(b.values[12] & 0x83, 0x83);
        EXPECT_EQ(b.values[9], 0);
        EXPECT_EQ(b.values[15], 15);
    }
    {
        // The fixed modules (id 10) have digital inputs only.
        switch_bench t(10);
        t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0, 0, 0, 0x02, 0, 0, 0};
        t.page->bus_command(156);
        t.page->tab_bar()->setCurrentIndex(1);
        auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
        ASSERT_TRUE(z);
        EXPECT_TRUE(z->input_mode->isHidden());
        EXPECT_FALSE(z->digital->isEnabled());
    }
}

TEST(SwitchPage, AnInputTurnedToADimmingFunctionDimsBothWays)
{
    // Input 1 holds BF6 with both dimming directions switched off (word 9
    // bits 0 and 1), input 2 holds BF1. The user opens input 2 and gives it
    // BF6: both directions dim until the user switches one off.
    switch_bench t(6);
    t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 6, 3, 0, 0, 0x02, 0, 0, 0};
    t.bus->korrel_tables[1] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0, 0, 0, 0x02, 0, 0, 0};
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
    ASSERT_TRUE(z);
    EXPECT_FALSE(z->dim_first->isChecked()) << "input 1 dims neither way";
    EXPECT_FALSE(z->dim_second->isChecked());
    t.page->tab_bar()->setCurrentIndex(2);
    ASSERT_EQ(t.page->current_list, 1);
    ASSERT_EQ(z->function->currentData().toInt(), 1);
    z->function->setCurrentIndex(z->function->findData(6));
    EXPECT_FALSE(z->dim_first->isHidden());
    EXPECT_TRUE(z->dim_first->isChecked());
    EXPECT_TRUE(z->dim_second->isChecked());
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    const std::vector<uint8_t> sent = written_list(t);
    ASSERT_GE(sent.size(), 16u);
    EXPECT_EQ(sent[8], 6);
    EXPECT_EQ(sent[9] & 0x03, 0) << "neither direction switched off";
}

// The trigger periods are the string table's texts 373..379, 396..399 and
// 402..405, here of a program in another language with two of them.
TEST(SwitchPage, TheTriggerPeriodsAreTheStringTablesTexts)
{
    string_table_services other;
    other.language_module = [](int id) -> std::optional<std::wstring> {
        if (id == 373) return L"0.7 s";
        if (id == 405) return L"60 min";
        return std::nullopt;
    };
    install_string_tables(std::move(other));
    {
        switch_bench t(6);
        t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 0, 0, 0, 0, 0x00, 0, 0, 15};
        t.page->bus_command(156);
        t.page->tab_bar()->setCurrentIndex(1);
        auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
        ASSERT_TRUE(z);
        ASSERT_EQ(z->trigger_period->count(), 15);
        EXPECT_EQ(z->trigger_period->itemText(0), "0.7 s");
        EXPECT_EQ(z->trigger_period->itemText(1), "1sec") << "the program's own text where the table has none";
        EXPECT_EQ(z->trigger_period->itemText(7), "10sec");
        EXPECT_EQ(z->trigger_period->currentText(), "60 min");
    }
    install_string_tables({});
}

TEST(SwitchPage, ZRPlusInputModeHeadsThePageExceptOnTheFixedModules)
{
    for (const int id : {6, 10}) {
        SCOPED_TRACE(id);
        switch_bench t(id);
        t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0, 0, 0, 0x02, 0, 0, 0};
        t.page->bus_command(156);
        t.page->tab_bar()->setCurrentIndex(1);
        auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
        ASSERT_TRUE(z);
        z->resize(900, 900);
        z->layout()->activate();
        const int top = z->layout()->contentsMargins().top();
        if (id == 10) {
            EXPECT_TRUE(z->input_mode->isHidden());
            EXPECT_LE(z->destinations->geometry().top(), top + z->layout()->spacing() + 1);
        } else {
            EXPECT_FALSE(z->input_mode->isHidden());
            EXPECT_EQ(z->input_mode->geometry().top(), top);
            EXPECT_LT(z->input_mode->geometry().bottom(), z->destinations->geometry().top());
            EXPECT_LT(z->input_mode->geometry().bottom(), z->function->geometry().top());
        }
    }
}

TEST(SwitchPage, SequenceAndHundredKInputBlocks)
{
    {
        switch_bench t(1, 6);
        // Sequence 0: group 1, macro number 3 (Dynamic Scenes) with its 33 words.
        std::vector<uint8_t> list{0x83, 0, 0, 0, 3, 0, 0x20, 0, 1, 0, 0, 0};
        list.resize(16, 0);
        for (int i = 0; i < 33; ++i) list.push_back(static_cast<uint8_t>(i + 1));
        t.bus->korrel_tables[0] = list;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_EQ(t.page->tab_bar()->tabText(1), "Sequenz 0");
        t.page->tab_bar()->setCurrentIndex(1);
        auto* q = dynamic_cast<DALISwitchSequencerPage*>(t.page->get_panel(switch_page::sequencer_panel_id));
        ASSERT_TRUE(q);
        EXPECT_EQ(q->command->currentIndex(), 1) << "device number 3 is Dynamic Scenes";
        EXPECT_EQ(q->destination.address, 0x83);
        korrel_parameter_block b = korrel_parameter_block::for_store(0);
        ASSERT_TRUE(q->store_block(b));
        EXPECT_EQ(b.values[4], 13);
        EXPECT_EQ(b.values[6], 0x20);
        EXPECT_EQ(b.count, 49);
        // The macro's 33 bytes come from its editor: stored again they stay.
        korrel_parameter_block again = korrel_parameter_block::for_store(0);
        ASSERT_TRUE(q->store_block(again));
        for (int i = 16; i < 49; ++i) EXPECT_EQ(again.values[size_t(i)], b.values[size_t(i)]) << i;

        // Written, the kind goes out as the device's number 3.
        q->command->setCurrentIndex(1);
        t.page->on_panel_modified();
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_FALSE(written_list(t).empty());
        EXPECT_EQ(written_list(t)[4], 3);

        // "keine Aktion".
        q->command->setCurrentIndex(0);
        korrel_parameter_block none = korrel_parameter_block::for_store(0);
        ASSERT_TRUE(q->store_block(none));
        EXPECT_EQ(none.values[4], 32);
        EXPECT_EQ(none.values[6], 0);
        EXPECT_EQ(none.values[8], 1);
        EXPECT_EQ(none.count, 12);
        // Word 10 is the power-up byte of the block's own sequence, once the
        // general page's power-up values are known; 0 before.
        auto* held = dynamic_cast<DALISwitch_DeviceSettings*>(q->get_device_settings());
        ASSERT_TRUE(held);
        held->general_flags = {0x81, 0x82, 0x83, 0x84};
        held->validity.set(DALISwitch_DeviceSettings::general_flags_bit);
        for (int table = 0; table < 4; ++table) {
            korrel_parameter_block own = korrel_parameter_block::for_store(table);
            ASSERT_TRUE(q->store_block(own));
            EXPECT_EQ(own.values[10], 0x81 + table) << "sequence " << table;
        }
        held->validity.reset(DALISwitch_DeviceSettings::general_flags_bit);
        korrel_parameter_block unread = korrel_parameter_block::for_store(1);
        ASSERT_TRUE(q->store_block(unread));
        EXPECT_EQ(unread.values[10], 0);
        EXPECT_EQ(DALISwitchSequencerPage::macro_index_to_kind(2), 12);
        EXPECT_EQ(DALISwitchSequencerPage::macro_kind_to_index(5), -1);
        // Both forms' command lists: 111 bytes, "wiederholen" shown and enabled.
        for (int form = 0; form < 2; ++form) {
            auto* commands = dynamic_cast<MacroCustomCommandsPage*>(q->macros.get_form(form)->page_for_kind(12));
            ASSERT_TRUE(commands) << form;
            EXPECT_EQ(commands->memory_size(), 111) << form;
            EXPECT_TRUE(commands->repeat_box()->isEnabled()) << form;
            EXPECT_FALSE(commands->repeat_box()->isHidden()) << form;
        }
    }
    {
        switch_bench t(8);
        t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 10};
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_EQ(t.page->tab_bar()->tabText(1), "100K Input");
        t.page->tab_bar()->setCurrentIndex(1);
        auto* k = dynamic_cast<DALISwitch100KPage*>(t.page->get_panel(switch_page::k100_panel_id));
        ASSERT_TRUE(k);
        EXPECT_EQ(k->off_range->currentIndex(), 1);
        EXPECT_TRUE(k->periodic->isChecked());
        EXPECT_EQ(k->trigger_period->currentText(), "1min");
        EXPECT_TRUE(k->use_fade->isChecked());
        EXPECT_FALSE(k->trigger_period->isHidden());
        k->off_range->setCurrentIndex(3);
        k->by_voltage->click();
        EXPECT_TRUE(t.page->is_modified());
        EXPECT_TRUE(k->trigger_period->isHidden());
        k->use_fade->click();
        korrel_parameter_block b = korrel_parameter_block::for_store(0);
        ASSERT_TRUE(k->store_block(b));
        EXPECT_EQ(b.values[12], 0x78);
        EXPECT_EQ(b.values[15], 10);
        EXPECT_EQ(b.count, 16);
    }
}

// Turning the sequencer's controls off greys the destination group with its
// row label and the command label with the combos, and selects "keine
// Aktion"; turning them on again gives all of them back.
TEST(SwitchPage, SequencerControlsOffGreyTheDestinationGroupAndLabels)
{
    switch_bench t(1, 6);
    std::vector<uint8_t> list{0x83, 0, 0, 0, 3, 0, 0x20, 0, 1, 0, 0, 0};
    list.resize(16, 0);
    for (int i = 0; i < 33; ++i) list.push_back(static_cast<uint8_t>(i + 1));
    t.bus->korrel_tables[0] = list;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    auto* q = dynamic_cast<DALISwitchSequencerPage*>(t.page->get_panel(switch_page::sequencer_panel_id));
    ASSERT_TRUE(q);
    const auto label = [q](const char* text) -> QWidget* {
        for (QLabel* l : q->findChildren<QLabel*>())
            if (l->text() == text) return l;
        return nullptr;
    };
    QWidget* group = nullptr;
    for (QGroupBox* b : q->findChildren<QGroupBox*>())
        if (b->title() == "Zieladresse") group = b;
    ASSERT_TRUE(group);
    ASSERT_TRUE(label("1:"));
    ASSERT_TRUE(label("Command:"));
    const struct {
        const char* step;
        std::function<void()> act;
        bool usable;
    } steps[] = {
        {"read", [] {}, true},
        {"controls off", [q] { q->disable_controls(); }, false},
        {"controls on", [q] { q->enable_controls(); }, true},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(group->isEnabled(), s.usable) << s.step;
        EXPECT_EQ(label("1:")->isEnabled(), s.usable) << s.step;
        EXPECT_EQ(label("Command:")->isEnabled(), s.usable) << s.step;
        EXPECT_EQ(q->destination_kind->isEnabled(), s.usable) << s.step;
        EXPECT_EQ(q->destination_number->isEnabled(), s.usable) << s.step;
        EXPECT_EQ(q->command->isEnabled(), s.usable) << s.step;
        if (!s.usable) EXPECT_EQ(q->command->currentText(), "keine Aktion") << s.step;
    }
}

// The built-in macro M5 is a command list of five bytes a command (type
// byte 3 for a 16-bit command, the three frame bytes, the delay in 100 ms)
// that ends with 0x80, or 0x81 on the sequencer when "wiederholen" is set;
// the buttons and the sequences may use 111 bytes for it.
TEST(SwitchPage, TheCommandListMacroTakes111BytesAndTheSequencerRepeats)
{
    const auto commands = [](int n) {
        std::vector<macro_command> list;
        for (int i = 0; i < n; ++i) list.push_back({macro_command_kind::dali16, 0xFE00u | uint32_t(i + 1), 200});
        return list;
    };
    const auto expect_entries = [](const std::vector<uint8_t>& v, int n, uint8_t end) {
        ASSERT_GE(v.size(), size_t(16 + 5 * n + 1));
        for (int i = 0; i < n; ++i) {
            const size_t at = size_t(16 + 5 * i);
            EXPECT_EQ(v[at], 3) << i;
            EXPECT_EQ(v[at + 1], 0) << i;
            EXPECT_EQ(v[at + 2], 0xFE) << i;
            EXPECT_EQ(v[at + 3], i + 1) << i;
            EXPECT_EQ(v[at + 4], 2) << i;
        }
        EXPECT_EQ(v[size_t(16 + 5 * n)], end);
    };
    {
        // A button: 18 commands (91 bytes behind word 16) fit in 111, not in 96.
        switch_bench t;
        t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0};
        t.page->bus_command(156);
        t.page->tab_bar()->setCurrentIndex(1);
        DALISwitchButtonsPage* b = t.buttons();
        ASSERT_TRUE(b);
        b->function->setCurrentIndex(1);
        b->cmd_x->command->setCurrentIndex(b->cmd_x->command->count() - 8);
        auto* list = dynamic_cast<MacroCustomCommandsPage*>(b->macros.get_form(0)->page_for_kind(12));
        ASSERT_TRUE(list);
        EXPECT_FALSE(list->repeat_box()->isEnabled()) << "a button's list runs once";
        list->commands()->set_commands(commands(18));
        auto* tabs = b->findChild<QTabWidget*>("macro_tabs");
        ASSERT_TRUE(tabs);
        EXPECT_FALSE(tabs->isHidden());
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), "CmdX Macro Settings");
        EXPECT_EQ(tabs->tabText(1), "CmdY Macro Settings");
        EXPECT_EQ(tabs->currentIndex(), 0);
        t.page->on_panel_modified();
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        const std::vector<uint8_t> sent = written_list(t);
        EXPECT_EQ(sent.size(), 107u);
        expect_entries(sent, 18, 0x80);
    }
    {
        // A ZR-plus input (digital, BF1, Cmd X macro M5): the same 111 bytes,
        // whatever the module's firmware offers otherwise.
        switch_bench t(6);
        t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0, 0x02, 0, 0, 0};
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
        ASSERT_TRUE(z);
        for (int form = 0; form < CMacroSettings::form_count; ++form) {
            auto* list = dynamic_cast<MacroCustomCommandsPage*>(z->macros.get_form(form)->page_for_kind(12));
            ASSERT_TRUE(list) << form;
            EXPECT_EQ(list->memory_size(), 111) << form;
        }
        z->function->setCurrentIndex(z->function->findData(1));
        const int m5 = z->cmd_x->command->findText("Macro M5: User Defined Command List");
        ASSERT_GE(m5, 0);
        z->cmd_x->command->setCurrentIndex(m5);
        auto* list = dynamic_cast<MacroCustomCommandsPage*>(z->macros.get_form(0)->page_for_kind(12));
        ASSERT_TRUE(list);
        list->commands()->set_commands(commands(18));
        t.page->on_panel_modified();
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        const std::vector<uint8_t> sent = written_list(t);
        EXPECT_EQ(sent.size(), 107u);
        expect_entries(sent, 18, 0x80);
    }
    {
        switch_bench t(1, 6);
        t.bus->korrel_tables[0] = {0x83, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0};
        t.page->bus_command(156);
        t.page->tab_bar()->setCurrentIndex(1);
        auto* q = dynamic_cast<DALISwitchSequencerPage*>(t.page->get_panel(switch_page::sequencer_panel_id));
        ASSERT_TRUE(q);
        q->command->setCurrentIndex(2);
        auto* list = dynamic_cast<MacroCustomCommandsPage*>(q->macros.get_form(0)->page_for_kind(12));
        ASSERT_TRUE(list);
        ASSERT_TRUE(list->repeat_box()->isEnabled());
        EXPECT_FALSE(list->repeat_box()->isHidden()) << "the sequence's list shows its box";
        list->commands()->set_commands(commands(3));
        list->repeat_box()->setChecked(true);
        auto* tabs = q->findChild<QTabWidget*>("macro_tabs");
        ASSERT_TRUE(tabs);
        ASSERT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabText(0), "Macro Settings");
        t.page->on_panel_modified();
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        const std::vector<uint8_t> sent = written_list(t);
        EXPECT_EQ(sent[4], 5) << "M5 is the sequencer's macro number 5";
        expect_entries(sent, 3, 0x81);
        list->repeat_box()->setChecked(false);
        t.page->on_panel_modified();
        t.page->bus_command(155);
        expect_entries(written_list(t), 3, 0x80);
    }
}

// A command list too long for the block of a button or a sequence is
// refused with its message, that text alone, and nothing is written: 30
// commands end past word 112, 48 would end past the block's last word.
TEST(SwitchPage, ACommandListTooLongForTheBlockIsRefused)
{
    struct row {
        bool sequence;
        int n;
    };
    for (const row r : {row{false, 30}, row{false, 48}, row{true, 30}, row{true, 48}}) {
        SCOPED_TRACE(std::string(r.sequence ? "sequence, " : "button, ") + std::to_string(r.n));
        const int n = r.n;
        switch_bench t(r.sequence ? 1 : 5, r.sequence ? 6 : 5);
        t.bus->korrel_tables[0] = {static_cast<uint8_t>(r.sequence ? 0x83 : 0xFF), 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0};
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        CMacroSettings* macros = nullptr;
        if (r.sequence) {
            auto* q = dynamic_cast<DALISwitchSequencerPage*>(t.page->get_panel(switch_page::sequencer_panel_id));
            ASSERT_TRUE(q);
            q->command->setCurrentIndex(q->command->findText("Macro M5: User Defined Command List"));
            macros = &q->macros;
        } else {
            DALISwitchButtonsPage* b = t.buttons();
            ASSERT_TRUE(b);
            b->cmd_x->command->setCurrentIndex(b->cmd_x->command->findText("Macro M5: User Defined Command List"));
            macros = &b->macros;
        }
        auto* list = dynamic_cast<MacroCustomCommandsPage*>(macros->get_form(0)->page_for_kind(12));
        ASSERT_TRUE(list);
        std::vector<macro_command> commands;
        for (int i = 0; i < n; ++i) commands.push_back({macro_command_kind::dali16, 0xFE00u | uint32_t(i + 1), 200});
        list->commands()->set_commands(commands);
        t.page->on_panel_modified();
        t.bus->block_writes.clear();
        t.page->operation_result = -1;
        t.page->bus_command(155);
        EXPECT_EQ(t.page->operation_result, -1) << "the store refused: no write";
        EXPECT_EQ(t.page->last_message(), L"Macro commands list is too big!");
        EXPECT_TRUE(t.bus->block_writes.empty());
    }
}

TEST(SwitchMacros, EveryVariantTranslatesItsKinds)
{
    const uint32_t old = 1 << 16 | 1 << 8, recent = 1 << 16 | 2 << 8;
    EXPECT_EQ(switch_page::variant_macro_kind_to_device_code(1, 13, old), 1) << "seven macros: no Dynamic Scenes";
    EXPECT_EQ(switch_page::variant_macro_kind_to_device_code(1, 4, old), 3);
    EXPECT_EQ(switch_page::variant_macro_kind_to_device_code(1, 13, recent), 3);
    EXPECT_EQ(switch_page::variant_macro_kind_to_device_code(6, 16, 0), 10);
    EXPECT_EQ(switch_page::variant_macro_device_code_to_kind(2, 8, recent), 14);
    EXPECT_EQ(switch_page::variant_macro_device_code_to_kind(2, 8, old), 1) << "unknown numbers give 1";
    EXPECT_EQ(switch_page::variant_macro_kind_to_device_code(4, 12, 0), 5);
    EXPECT_EQ(switch_page::variant_macro_kind_to_device_code(4, 7, 0), 1);
    EXPECT_EQ(switch_page::variant_macro_device_code_to_kind(4, 9, 0), 9) << "the sequencer keeps an unknown number";
    EXPECT_EQ(switch_page::trigger_period_texts().size(), 15u);
}

TEST(SwitchPage, AButtonMacroIsEditedInItsForm)
{
    switch_bench t;
    // Button 1: Cmd X macro number 1 (Go Home) with fade items 3 and 5.
    std::vector<uint8_t> list{0xFF, 0, 0, 0, 1, 0, 0x60, 0x40, 1, 0x80, 0, 2};
    list.resize(16, 0);
    list.push_back(3);
    list.push_back(5);
    t.bus->korrel_tables[0] = list;
    t.page->bus_command(156);
    t.page->tab_bar()->setCurrentIndex(1);
    DALISwitchButtonsPage* b = t.buttons();
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->macro_group->isHidden());
    EXPECT_EQ(b->macros.get_form(0)->shown_kind(), 1);
    korrel_parameter_block block = korrel_parameter_block::for_store(0);
    ASSERT_TRUE(b->store_block(block));
    EXPECT_EQ(block.values[4], 1);
    EXPECT_EQ(block.values[6], 0x60);
    EXPECT_EQ(block.values[16], 3);
    EXPECT_EQ(block.values[17], 5);
    EXPECT_EQ(block.values[11], 2);
    EXPECT_EQ(block.count, 18);
}

// The sequencer knows two macro numbers of command X (3 Dynamic Scenes with
// 33 words, 5 the command list); any other number is a command without
// macro data and stays as it is. Its command Y is never converted, neither
// read nor written: the number is taken as the kind (3: three words).
TEST(SwitchPage, TheSequencerConvertsOnlyTheTwoMacrosOfCommandX)
{
    struct read_case {
        const char* what;
        std::vector<uint8_t> table;
    };
    const std::vector<read_case> cases{
        {"command X number 1 with the macro flag: no data behind the list",
         {0x83, 0, 0, 0, 1, 0, 0x20, 0, 1, 0, 0, 0}},
        {"command Y number 3 with the macro flag: three words at 16",
         {0x83, 0, 0, 0, 32, 3, 0, 0x20, 1, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9}},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        switch_bench t(1, 6);
        for (uint8_t q = 0; q < 4; ++q) t.bus->korrel_tables[q] = {0x83, 0, 0, 0, 32, 0, 0x40, 0, 1, 0, 0, 0};
        t.bus->korrel_tables[0] = c.table;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);  // reads sequence 0
        EXPECT_EQ(t.held().lists[0], c.table) << "the list as the device holds it";
        EXPECT_TRUE(t.held().validity.test(S::list_bit(0)));
    }
    {
        SCOPED_TRACE("written: command Y goes out with its number");
        switch_bench t(1, 6);
        for (uint8_t q = 0; q < 4; ++q) t.bus->korrel_tables[q] = {0x83, 0, 0, 0, 32, 0, 0x40, 0, 1, 0, 0, 0};
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        auto* edit = dynamic_cast<S*>(t.device->settings_backup.get());
        ASSERT_TRUE(edit);
        edit->lists[1] = {0x83, 0, 0, 0, 32, 3, 0, 0x20, 1, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9};
        t.bus->block_writes.clear();
        EXPECT_EQ(t.page->do_write_all_device(), 1) << t.page->last_message();
        const auto sent = std::find_if(t.bus->block_writes.begin(), t.bus->block_writes.end(),
                                       [](const auto& w) { return w.values.size() == 19; });
        ASSERT_NE(sent, t.bus->block_writes.end());
        EXPECT_EQ(sent->values, edit->lists[1]);
    }
}

TEST(SwitchPage, SequencerGeneralTabGroupsReactionsAndPowerUp)
{
    switch_bench t(1, 6);
    // Reactions: OFF to its groups and ON to broadcast. Sequences 0 and 2
    // start after mains return, after 30 s and 10 s.
    t.answers[59] = 0x21;
    for (uint8_t q = 0; q < 4; ++q) {
        std::vector<uint8_t> list{0x83, 0, 0, 0, 32, 0, 0x40, 0, 1, 0, 0, 0};
        if (q == 0) list[10] = 0x80 | 30;
        if (q == 2) list[10] = 0x80 | 10;
        t.bus->korrel_tables[q] = list;
    }
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    DALISwitchGeneralPage* g = t.general();
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->mode_group->isHidden());
    EXPECT_FALSE(g->groups_group->isHidden());
    EXPECT_EQ(g->group_buttons[15]->text(), "15");
    EXPECT_TRUE(g->reactions[0]->isChecked());
    EXPECT_FALSE(g->reactions[1]->isChecked());
    EXPECT_FALSE(g->reactions[2]->isChecked());
    EXPECT_TRUE(g->reactions[3]->isChecked());
    EXPECT_EQ(g->power_up->currentText(), "Start Sequenz 2") << "the shortest delay";
    EXPECT_EQ(g->power_delay->text(), "10");
    EXPECT_TRUE(g->power_delay->isEnabled());
    EXPECT_FALSE(t.page->is_modified());

    // ON to its groups too; sequence 3 after 200 s (kept to seven bits).
    g->reactions[1]->click();
    EXPECT_TRUE(t.page->is_modified());
    g->power_up->setCurrentIndex(g->power_up->findData(3));
    g->power_delay->setText("200");
    t.bus->wire.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    bool reaction_sent = false;
    for (const wire_message& m : t.bus->wire)
        if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 37) reaction_sent = m.dtr_dt == 0x23;
    EXPECT_TRUE(reaction_sent);
    EXPECT_EQ(t.bus->korrel_tables[0][10], 0);
    EXPECT_EQ(t.bus->korrel_tables[2][10], 0);
    EXPECT_EQ(t.bus->korrel_tables[3][10], 0xC8);
    EXPECT_EQ(t.held().general_flags[3], 0xC8);

    // "keine Änderung" clears all four; a delay that is no number gives 1.
    S copy = t.held();
    g->power_up->setCurrentIndex(g->power_up->findData(1));
    g->power_delay->setText("abc");
    auto* edit = dynamic_cast<S*>(t.device->settings_backup.get());
    ASSERT_TRUE(edit);
    ASSERT_TRUE(g->store());
    EXPECT_EQ(edit->general_flags, (std::array<uint8_t, 4>{0, 0x81, 0, 0}));
    g->power_up->setCurrentIndex(0);
    ASSERT_TRUE(g->store());
    EXPECT_EQ(edit->general_flags, (std::array<uint8_t, 4>{}));

    // A group the module does not confirm is told and not kept.
    t.device->groups = 0;
    g->group_buttons[3]->click();
    EXPECT_EQ(t.device->groups, 0);
    EXPECT_FALSE(g->group_buttons[3]->isChecked());
}

// A general value whose Korrel frame the bus refuses is not written: the
// write fails and the device's settings keep what it held before. Each row:
// the module (Korrel id and class), whether "Disable" is chosen, and the
// command whose send fails (216 DALI address off, 225 access mode, 227
// event destination, 37 the sequencer's reactions).
TEST(SwitchPage, AGeneralFrameTheBusRefusesFailsTheWrite)
{
    struct refusal {
        int id;
        int device_class;
        bool disable_address;
        uint8_t command;
    };
    const refusal refusals[] = {{5, 5, false, 225}, {5, 5, false, 227}, {6, 5, true, 216}, {1, 6, false, 37}};
    for (const refusal& r : refusals) {
        SCOPED_TRACE(static_cast<int>(r.command));
        switch_bench t(r.id, r.device_class);
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        DALISwitchGeneralPage* g = t.general();
        ASSERT_TRUE(g);
        if (r.device_class == 5) {
            ASSERT_TRUE(g->master->isChecked());
            g->slave->click();
        } else {
            g->reactions[1]->click();
        }
        if (r.disable_address) g->address_disable->click();
        const S before = t.held();
        t.fail_on = r.command;
        t.bus->wire.clear();
        t.page->bus_command(155);
        EXPECT_EQ(t.page->operation_result, 0);
        bool refused_sent = false;
        for (const wire_message& m : t.bus->wire)
            if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == r.command) refused_sent = true;
        EXPECT_TRUE(refused_sent);
        EXPECT_EQ(t.held().access_mode, before.access_mode) << "the settings are not updated as if written";
        EXPECT_EQ(t.held().extra_parameter, before.extra_parameter);
        EXPECT_TRUE(t.page->is_modified());
    }
}

// "Disable" written to a sequencer without firmware that keeps its groups:
// the module leaves its groups once it says (query 217) that its address is
// off; no answer, an address still on or a command that never went out
// leave the groups as they are.
TEST(SwitchPage, ASequencerSwitchedOffLeavesItsGroupsOnceItSaysItsAddressIsOff)
{
    struct write_case {
        const char* name;
        int answer_217;  // -2: no answer
        bool refuse_216;
        uint16_t groups_after;
    };
    const write_case cases[] = {
        {"answered", 0, false, 0},
        {"no answer", -2, false, 0x0105},
        {"address still on", 1, false, 0x0105},
        {"command refused", 0, true, 0x0105}};
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.name);
        switch_bench t(1, 6);
        t.device->variant_word = 0x1;  // the option bit of a sequencer module
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        DALISwitchGeneralPage* g = t.general();
        ASSERT_TRUE(g);
        t.device->groups = 0x0105;
        t.held().set_groups(0x0105);
        g->address_disable->click();
        t.answers[217] = c.answer_217;
        if (c.refuse_216) t.fail_on = 216;
        t.page->bus_command(155);
        EXPECT_EQ(t.page->operation_result != 0, c.answer_217 >= 0 && !c.refuse_216);
        EXPECT_EQ(t.device->groups, c.groups_after);
    }
}

// The general tab stacks its groups from 10 at the top, each 10 below the
// one before; the sequencer module's mode group takes no room.
TEST(SwitchPage, TheGeneralTabStacksItsGroupsTenApart)
{
    for (const bool sequencer : {false, true}) {
        SCOPED_TRACE(sequencer ? "sequencer" : "push-button coupler");
        switch_bench t = sequencer ? switch_bench(1, 6) : switch_bench();
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        DALISwitchGeneralPage* g = t.general();
        ASSERT_TRUE(g);
        g->layout()->activate();
        std::vector<QWidget*> shown;
        for (QWidget* w : {static_cast<QWidget*>(g->mode_group), static_cast<QWidget*>(g->address_group),
                           static_cast<QWidget*>(g->groups_group), g->reactions_box,
                           static_cast<QWidget*>(g->power_group)})
            if (w->isVisibleTo(g)) shown.push_back(w);
        ASSERT_EQ(shown.size(), sequencer ? 4u : 2u);
        EXPECT_EQ(shown.front()->geometry().top(), 10);
        for (size_t i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i]->geometry().top(), shown[i - 1]->geometry().bottom() + 1 + 10) << i;
    }
}

// The event destination list names each address by its address text alone:
// the module's own address shows no device name.
TEST(SwitchPage, TheEventDestinationListShowsAddressesAlone)
{
    switch_bench t;
    t.device->name = L"Kopplung Flur";
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    DALISwitchGeneralPage* g = t.general();
    ASSERT_TRUE(g);
    ASSERT_EQ(g->destination->count(), 64);
    const QString own = g->destination->itemText(4);
    EXPECT_TRUE(own.startsWith("(eA4")) << own.toStdString();
    EXPECT_FALSE(own.contains("Kopplung")) << own.toStdString();
    EXPECT_EQ(g->destination->itemText(5), "(eA5)");
}

// A label goes with its control: "DALI-Adresse:" with the address combo and
// Search (by "Enable"/"Disable" and by what a read finds), "Verzögerung:"
// and "[0…120sec]" with the delay edit (a sequence chosen to start after
// mains return, or "keine Änderung").
TEST(SwitchPage, TheAddressAndDelayLabelsFollowTheirControls)
{
    const auto label = [](QWidget* page, const QString& text) -> QLabel* {
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->text() == text) return l;
        return nullptr;
    };
    {
        SCOPED_TRACE("the module's own address");
        switch_bench t;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        DALISwitchGeneralPage* g = t.general();
        ASSERT_TRUE(g);
        QLabel* address = label(g, "DALI-Adresse:");
        ASSERT_TRUE(address);
        ASSERT_TRUE(g->address_enable->isChecked());
        EXPECT_TRUE(address->isEnabled());
        g->address_disable->click();
        EXPECT_FALSE(address->isEnabled());
        EXPECT_FALSE(g->dali_address->isEnabled());
        EXPECT_FALSE(g->search->isEnabled());
        g->address_enable->click();
        EXPECT_TRUE(address->isEnabled());
        EXPECT_TRUE(g->dali_address->isEnabled());
        EXPECT_TRUE(g->search->isEnabled());

        // A module that reports its address switched off.
        t.answers[0xD9] = 0;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_TRUE(g->address_disable->isChecked());
        EXPECT_FALSE(address->isEnabled());
        EXPECT_FALSE(g->dali_address->isEnabled());
        EXPECT_TRUE(g->address_disable->isEnabled());
    }
    {
        SCOPED_TRACE("the event destination");
        switch_bench t;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        DALISwitchGeneralPage* g = t.general();
        ASSERT_TRUE(g);
        QLabel* caption = label(g, "Destination Address\n(default own address)");
        ASSERT_TRUE(caption);
        ASSERT_TRUE(g->master->isChecked());
        EXPECT_FALSE(caption->isEnabled()) << "master mode sends no event messages";
        EXPECT_FALSE(g->destination->isEnabled());
        g->event_message->click();
        EXPECT_TRUE(caption->isEnabled());
        EXPECT_TRUE(g->destination->isEnabled());
        g->slave->click();
        EXPECT_FALSE(caption->isEnabled());
        EXPECT_FALSE(g->destination->isEnabled());
    }
    {
        SCOPED_TRACE("the sequencer's power-up delay");
        switch_bench t(1, 6);
        // Sequence 1 starts 20 s after mains return.
        for (uint8_t q = 0; q < 4; ++q) {
            std::vector<uint8_t> list{0x83, 0, 0, 0, 32, 0, 0x40, 0, 1, 0, 0, 0};
            if (q == 1) list[10] = 0x80 | 20;
            t.bus->korrel_tables[q] = list;
        }
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        DALISwitchGeneralPage* g = t.general();
        ASSERT_TRUE(g);
        QLabel* caption = label(g, "Verzögerung:");
        QLabel* range = label(g, QString::fromUtf8("[0…120sec]"));
        ASSERT_TRUE(caption);
        ASSERT_TRUE(range);
        ASSERT_EQ(g->power_up->currentText(), "Start Sequenz 1");
        EXPECT_TRUE(caption->isEnabled());
        EXPECT_TRUE(range->isEnabled());
        const auto choose = [g](int data) {
            const int index = g->power_up->findData(data);
            g->power_up->setCurrentIndex(index);
            emit g->power_up->activated(index);
        };
        choose(-1);  // "keine Änderung"
        EXPECT_FALSE(caption->isEnabled());
        EXPECT_FALSE(g->power_delay->isEnabled());
        EXPECT_FALSE(range->isEnabled());
        choose(3);
        EXPECT_TRUE(caption->isEnabled());
        EXPECT_TRUE(g->power_delay->isEnabled());
        EXPECT_TRUE(range->isEnabled());

        // A module that starts no sequence shows "keine Änderung".
        t.bus->korrel_tables[1][10] = 0;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_EQ(g->power_up->currentText(), QString::fromUtf8("keine Änderung"));
        EXPECT_FALSE(caption->isEnabled());
        EXPECT_FALSE(range->isEnabled());
    }
}

// Read reloads the page: when the sequencer answers other groups than the
// tree knows (its enhanced group queries, Korrel commands 56 and 57) the
// device tree is rebuilt, once; a read that finds the same groups leaves
// the tree alone.
TEST(SwitchPage, AReadThatFindsOtherGroupsRebuildsTheTree)
{
    switch_bench t(1, 6);
    const dali_utilities::korrel_group_services saved_hooks = dali_utilities::korrel_group_hooks();
    dali_utilities::korrel_group_hooks().is_switch_device = [](const CDALIDevice&) { return true; };
    dali_utilities::korrel_group_hooks().has_enhanced_groups = [](const CDALIDevice&) { return true; };
    t.device->groups = 0x0001;
    t.answers[56] = 0x06;
    t.answers[57] = 0x00;
    int rebuilds = 0;
    page_services().rebuild_tree = [&rebuilds](int, uint32_t) { ++rebuilds; };
    t.page->bus_command(156);
    EXPECT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.device->groups, 0x0006);
    EXPECT_EQ(rebuilds, 1);
    t.page->bus_command(156);
    EXPECT_EQ(rebuilds, 1) << "the same groups again";
    t.answers[56] = 0x00;
    t.answers[57] = 0x80;
    t.page->bus_command(156);
    EXPECT_EQ(t.device->groups, 0x8000);
    EXPECT_EQ(rebuilds, 2);
    // The read when the page is shown, then its refresh, as the host runs them.
    t.answers[56] = 0x01;
    t.answers[57] = 0x00;
    t.page->read_device();
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->refresh_page();
    EXPECT_EQ(t.device->groups, 0x0001);
    EXPECT_EQ(rebuilds, 3);
    t.page->refresh_page();
    EXPECT_EQ(rebuilds, 3) << "one rebuild for one read";
    dali_utilities::korrel_group_hooks() = saved_hooks;
}

// After every read the module's item in the device tree is brought up to
// date (a read may find another short address or other groups): the
// general tab's read and a button's read alike.
TEST(SwitchPage, AReadRenewsTheModulesItemInTheTree)
{
    switch_bench t;
    int renewed = 0;
    page_services().refresh_tree_items = [&renewed] { ++renewed; };
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_GE(renewed, 1);
    renewed = 0;
    t.page->tab_bar()->setCurrentIndex(1);  // reads button 1
    ASSERT_EQ(t.page->current_list, 0);
    EXPECT_GE(renewed, 1);
}

// A group button of the sequencer goes to the module by its enhanced group
// commands (Korrel 34 STORE ENHANCED GROUPS 0-7 with the byte in DTR, read
// back by 56 and 57): a group the module then reports is kept without a
// word.
TEST(SwitchPage, ASequencerGroupButtonTakesOnTheBus)
{
    switch_bench t(1, 6);
    const dali_utilities::korrel_group_services saved_hooks = dali_utilities::korrel_group_hooks();
    dali_utilities::korrel_group_hooks().is_switch_device = [](const CDALIDevice&) { return true; };
    dali_utilities::korrel_group_hooks().has_enhanced_groups = [](const CDALIDevice&) { return true; };
    t.device->variant_word = 0x1;  // the option bit of a sequencer module
    t.answers[56] = 0x00;
    t.answers[57] = 0x00;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    DALISwitchGeneralPage* g = t.general();
    ASSERT_TRUE(g);
    ASSERT_EQ(t.device->groups, 0);
    // The module takes group 3: it reports it from now on.
    t.answers[56] = 0x08;
    std::vector<std::wstring> told;
    string_table_services s;
    s.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(s));
    batch_read_active = true;
    t.bus->wire.clear();
    g->group_buttons[3]->click();
    batch_read_active = false;
    install_string_tables({});
    bool stored = false;
    for (const wire_message& m : t.bus->wire)
        if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 34) stored = m.dtr_dt == 0x08;
    EXPECT_TRUE(stored);
    EXPECT_TRUE(told.empty()) << (told.empty() ? "" : std::string(told[0].begin(), told[0].end()));
    EXPECT_EQ(t.device->groups, 0x0008);
    EXPECT_TRUE(g->group_buttons[3]->isChecked());
    dali_utilities::korrel_group_hooks() = saved_hooks;
}

TEST(SwitchPage, FactoryPresetsAreOfferedActivatedAndReadBack)
{
    switch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.page->button_mask(), 7);
    std::vector<std::wstring> offered;
    t.page->choose_preset = [&](const FactoryConfig& presets) {
        for (size_t i = 0; i < presets.count(); ++i) offered.push_back(presets.name_at(i) + L" / " + presets.description_at(i));
        return 1;
    };
    t.answers[0xFB] = 0x02;
    t.bus->wire.clear();
    t.page->bus_command(226);
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"Preset 1: Factory Default / Switch/Dim", L"Preset 2 / Switch/Dim/Tc"}));
    // INITIALISE, the preset with DTR 2, its check, TERMINATE, then a read.
    ASSERT_GE(t.bus->wire.size(), 5u);
    EXPECT_EQ(t.bus->wire[0].message_type, protocol::bus_message::ready_16);
    EXPECT_EQ(t.bus->wire[0].data & 0xFFFF, 0xA500u);
    std::vector<int> order;
    for (const wire_message& m : t.bus->wire) {
        if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 0xFA) {
            EXPECT_EQ(m.dtr_dt, 2);
            order.push_back(0xFA);
        } else if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 0xFB) {
            order.push_back(0xFB);
        } else if (m.message_type == protocol::bus_message::ready_16 && (m.data & 0xFFFF) == 0xA100) {
            order.push_back(0xA100);
        } else if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == korrel::query_version) {
            order.push_back(korrel::query_version);
        }
    }
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], 0xFA);
    EXPECT_EQ(std::vector<int>(order.begin() + 1, order.begin() + 4),
              (std::vector<int>{0xFB, 0xA100, korrel::query_version}))
        << "the check, TERMINATE, then the device is read again";

    // The rebranded module and the sequencer get no presets.
    t.device->set_oem_code(0x0602, true);
    EXPECT_EQ(t.page->button_mask(), 3);
}

TEST(SwitchPage, TheSequencerHasNoPresets)
{
    switch_bench t(1, 6);
    t.page->bus_command(156);
    EXPECT_EQ(t.page->button_mask(), 3);
    bool asked = false;
    t.page->choose_preset = [&](const FactoryConfig&) {
        asked = true;
        return 0;
    };
    t.bus->wire.clear();
    t.page->bus_command(226);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(t.bus->wire.empty());
}

// The header is told the newest firmware of the module: 2.0 for the
// coupler, 1.14 for the ZR-plus, 0.4 for the sequencer, 1.0 for the 100K
// input, 0.2 for the fixed ZR-plus.
TEST(SwitchPage, TheHeaderKnowsTheNewestFirmwareOfTheModule)
{
    const struct {
        int id, device_class;
        uint32_t newest;
    } cases[] = {{5, 5, 0x0200}, {6, 5, 0x010E}, {1, 6, 0x0004}, {8, 5, 0x0100}, {10, 5, 0x0002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        switch_bench t(c.id, c.device_class);
        ASSERT_TRUE(t.page->info_header);
        EXPECT_EQ(t.page->info_header->latest_firmware_version(), c.newest);
    }
}

// The list tabs are named by the string table ("Taste %d", "Eingang %d",
// "Sequenz %d", "100K Input"), so a translated table names them too.
TEST(SwitchPage, TheListTabsAreNamedByTheStringTable)
{
    string_table_services s;
    s.language_module = [](int id) -> std::optional<std::wstring> {
        switch (id) {
        case 237: return L"Button %d";
        case 372: return L"Input %d";
        case 407: return L"Sequence %d";
        case 480: return L"100K input (en)";
        default: return std::nullopt;
        }
    };
    install_string_tables(std::move(s));
    const struct {
        int id, device_class;
        const char* first;
        const char* last;
    } cases[] = {{5, 5, "Button 1", "Button 4"}, {6, 5, "Input 1", "Input 4"}, {1, 6, "Sequence 0", "Sequence 3"},
                 {8, 5, "100K input (en)", "100K input (en)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        switch_bench t(c.id, c.device_class);
        const int n = t.page->tab_bar()->count();
        ASSERT_GE(n, 2);
        EXPECT_EQ(t.page->tab_bar()->tabText(1), QString::fromUtf8(c.first));
        EXPECT_EQ(t.page->tab_bar()->tabText(n - 1), QString::fromUtf8(c.last));
    }
    install_string_tables({});
}

// A click on a button of the coupler's front with unapplied changes asks
// "Do You want to apply your changes ?" once; No drops the changes and opens
// the button's tab without writing.
TEST(SwitchPage, AClickOnTheFrontAsksForTheChangesOnce)
{
    switch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    ASSERT_TRUE(t.buttons());
    t.buttons()->cmd_x->command->setCurrentIndex(1);
    ASSERT_TRUE(t.page->is_modified());
    std::vector<std::wstring> told;
    string_table_services s;
    s.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(s));
    t.bus->block_writes.clear();
    batch_read_active = true;  // boxes answer No and are logged
    emit t.page->device_picture()->notify(0, 2);
    batch_read_active = false;
    install_string_tables({});
    EXPECT_EQ(told, (std::vector<std::wstring>{L"Do You want to apply your changes ?"}));
    EXPECT_EQ(t.page->tab_bar()->currentIndex(), 3);
    EXPECT_EQ(t.page->current_list, 2);
    EXPECT_FALSE(t.page->is_modified());
    EXPECT_TRUE(t.bus->block_writes.empty());
}

// Leaving a changed page asks "Do you want to apply your changes ?" with
// Yes and No only; No leaves the page and drops the edits unwritten.
TEST(SwitchPage, LeavingAChangedPageAsksYesOrNo)
{
    switch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    ASSERT_TRUE(t.buttons());
    t.buttons()->cmd_x->command->setCurrentIndex(1);
    ASSERT_TRUE(t.page->is_modified());
    EXPECT_EQ(t.page->close_question_buttons(), unsigned(MB_YESNO));
    std::vector<std::wstring> told;
    string_table_services s;
    s.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(s));
    t.bus->block_writes.clear();
    batch_read_active = true;  // boxes answer No and are logged
    const bool left = t.page->query_close();
    batch_read_active = false;
    install_string_tables({});
    EXPECT_TRUE(left);
    EXPECT_EQ(told, (std::vector<std::wstring>{L"Do you want to apply your changes ?"}));
    EXPECT_FALSE(t.page->is_modified());
    EXPECT_TRUE(t.bus->block_writes.empty());
}

TEST(SwitchPage, AClickOnACouplerButtonOpensItsTab)
{
    switch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    CPictureCtrl* picture = t.page->device_picture();
    ASSERT_TRUE(picture);
    const std::vector<click_region> regions = switch_page::coupler_regions(0, 0);
    ASSERT_EQ(regions.size(), 4u);
    // Region n is button n, clockwise from the top.
    EXPECT_EQ(find_click_region(regions, 50, 20)->id, 0);
    EXPECT_EQ(find_click_region(regions, 60, 30)->id, 1);
    EXPECT_EQ(find_click_region(regions, 40, 80)->id, 2);
    EXPECT_EQ(find_click_region(regions, 10, 50)->id, 3);
    EXPECT_EQ(find_click_region(regions, 95, 50), nullptr);
    EXPECT_TRUE(switch_page::coupler_regions(5, 0).empty()) << "the 100K input has no areas";

    emit picture->notify(0, 2);
    EXPECT_EQ(t.page->tab_bar()->currentIndex(), 3);
    EXPECT_EQ(t.page->current_list, 2);
}

// Each sub-page stands 5 pixels in from the tabs' left edge and 1.8 times
// the height of "|Qjf|" in the page's font (cut to whole pixels) down from
// their top (or right under the headers, where these are taller), on the
// general tab and on a button's tab.
TEST(SwitchPage, TheSubPagesStandInTheirPlaceUnderTheTabs)
{
    switch_bench t;
    t.page->resize(1000, 700);
    t.page->show();
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    QApplication::processEvents();
    QTabBar* tabs = t.page->tab_bar();
    const int text_height = t.page->fontMetrics().size(Qt::TextSingleLine, QStringLiteral("|Qjf|")).height();
    const int headers = t.page->panel_area()->mapTo(t.page.get(), QPoint(0, 0)).y() - tabs->mapTo(t.page.get(), QPoint(0, 0)).y();
    const int down = std::max(static_cast<int>(1.8 * text_height), headers);
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        QWidget* shown = tab == 0 ? static_cast<QWidget*>(t.general()) : static_cast<QWidget*>(t.buttons());
        ASSERT_TRUE(shown);
        ASSERT_TRUE(shown->isVisible());
        const QPoint at = shown->mapTo(t.page.get(), QPoint(0, 0)) - tabs->mapTo(t.page.get(), QPoint(0, 0));
        EXPECT_EQ(at.x(), 5);
        EXPECT_EQ(at.y(), down);
        EXPECT_GE(t.page->panel_area()->width(), 5 + shown->width()) << "not cut at the right";
    }
    // In a larger font with headers that stay low, 1.8 text heights reach
    // below them.
    QFont small = tabs->font();
    QFont large = t.page->font();
    large.setPointSize(large.pointSize() + 10);
    t.page->setFont(large);
    tabs->setFont(small);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const int large_height = t.page->fontMetrics().size(Qt::TextSingleLine, QStringLiteral("|Qjf|")).height();
    const int low_headers = t.page->panel_area()->mapTo(t.page.get(), QPoint(0, 0)).y() - tabs->mapTo(t.page.get(), QPoint(0, 0)).y();
    ASSERT_GT(static_cast<int>(1.8 * large_height), low_headers);
    QWidget* shown = t.buttons();
    const QPoint at = shown->mapTo(t.page.get(), QPoint(0, 0)) - tabs->mapTo(t.page.get(), QPoint(0, 0));
    EXPECT_EQ(at, QPoint(5, static_cast<int>(1.8 * large_height)));
}

// The other modules' pictures: the 100K input shows picture 489; a ZR-plus
// input of a sub-id without button areas still shows its picture (509 when
// it has none of its own); the four-button module of sub-id 1006 shows
// picture 654, on a button's tab with that button marked; the push-button
// coupler shows picture 224, on a button's tab with marker 691 at that
// button's place.
TEST(SwitchPage, TheModulePicturesFollowTheVariantAndTheShownButton)
{
    picture_library_services services;
    services.load_pictdata = [](int id) { return catalogue_pictdata(id); };
    install_picture_library(services);
    const auto library_picture_of = [](int id) {
        shared_picture p;
        g_picture_registry->get_picture(p, id, false);
        return p;
    };
    const auto library_key = [](int id) {
        shared_picture p;
        g_picture_registry->get_picture(p, id, true);
        EXPECT_TRUE(p.key.present()) << id;
        return p.key;
    };
    {
        SCOPED_TRACE("push-button coupler");
        switch_bench t;
        t.page->bus_command(156);
        ASSERT_EQ(t.page->variant, 0);
        CPictureCtrl* picture = t.page->device_picture();
        const shared_picture* plain = picture->picture_at(0);
        ASSERT_TRUE(plain && plain->has_image());
        EXPECT_EQ(plain->key, library_key(224)) << "the general tab: the plain front";
        const QImage front = *plain->image;
        const sha1_digest plain_key = plain->key;
        const QImage marker = *library_picture_of(691).image;
        // The marker's corner for buttons 1..4.
        const QPoint corners[] = {{102, 31}, {173, 102}, {102, 174}, {34, 102}};
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE(n + 1);
            t.page->tab_bar()->setCurrentIndex(n + 1);
            const shared_picture* marked = picture->picture_at(0);
            ASSERT_TRUE(marked && marked->has_image());
            EXPECT_FALSE(marked->key == plain_key);
            const QRect at(corners[n], marker.size());
            const QPoint centre = at.center();
            EXPECT_NE(marked->image->pixel(centre), front.pixel(centre)) << "marker at its button";
            for (const QPoint& other : corners)
                if (other != corners[n]) {
                    const QPoint c = QRect(other, marker.size()).center();
                    EXPECT_EQ(marked->image->pixel(c), front.pixel(c)) << "no marker at the others";
                }
        }
    }
    {
        SCOPED_TRACE("100K input");
        switch_bench t(8);
        t.page->bus_command(156);
        ASSERT_EQ(t.page->variant, 5);
        const shared_picture* shown = t.page->device_picture()->picture_at(0);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->key, library_key(489));
    }
    {
        SCOPED_TRACE("ZR-plus input without button areas");
        switch_bench t(10);
        t.page->bus_command(156);
        ASSERT_EQ(t.page->variant, 6);
        const shared_picture* shown = t.page->device_picture()->picture_at(0);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->has_image());
        EXPECT_EQ(shown->key, library_key(509));
    }
    {
        SCOPED_TRACE("sub-id 1006");
        switch_bench t(6);
        t.device->set_extype(1006);
        t.page->bus_command(156);
        t.page->build_tabs();
        ASSERT_EQ(t.page->variant, 3);
        CPictureCtrl* picture = t.page->device_picture();
        const shared_picture* plain = picture->picture_at(0);
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->key, library_key(654)) << "the general tab: the plain front";
        const shared_picture before = *plain;
        t.page->tab_bar()->setCurrentIndex(2);
        ASSERT_EQ(t.page->current_list, 1);
        const shared_picture* marked = picture->picture_at(0);
        ASSERT_TRUE(marked);
        ASSERT_TRUE(marked->has_image());
        EXPECT_FALSE(marked->key == before.key) << "button 2 marked";
        EXPECT_NE(*marked->image, *before.image);
        const sha1_digest second = marked->key;
        t.page->tab_bar()->setCurrentIndex(3);
        const shared_picture* third = picture->picture_at(0);
        ASSERT_TRUE(third);
        EXPECT_FALSE(third->key == second) << "each button its own marker";
    }
    uninstall_picture_library();
}

namespace {

// The gateway's slot words (by unit and index) and trigger entries, as its
// registers answer them.
struct gateway_registers_map {
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> slot_words;
    std::map<uint32_t, zephal_receiver::trigger_entry> entries;
    int free_entry = 7;
    bool refuse = false;
    bool refuse_slot_writes = false;
    std::vector<std::string> log;

    void attach(DALISwitchProperties& page)
    {
        page.gateway_access = [this](CDALIDevice&) {
            zephal_receiver::gateway_registers g;
            g.read_slot = [this](uint16_t index, uint16_t& word, uint16_t unit) {
                log.push_back("read slot " + std::to_string(unit) + ":" + std::to_string(index));
                if (refuse) return false;
                const auto it = slot_words.find({unit, index});
                word = it == slot_words.end() ? zephal_receiver::free_slot : it->second;
                return true;
            };
            g.write_slot = [this](uint16_t index, uint16_t word, uint16_t unit) {
                log.push_back("write slot " + std::to_string(unit) + ":" + std::to_string(index) + "=" + std::to_string(word));
                if (refuse || refuse_slot_writes) return false;
                slot_words[{unit, index}] = word;
                return true;
            };
            g.write_entry = [this](uint32_t entry, const zephal_receiver::trigger_entry& bytes) {
                log.push_back("write entry " + std::to_string(entry));
                if (refuse) return false;
                entries[entry] = bytes;
                return true;
            };
            g.find_free_entry = [this](uint32_t) { return free_entry; };
            return g;
        };
        page.gateway_entry_read = [this](CDALIDevice&, uint32_t entry, zephal_receiver::trigger_entry& out) {
            log.push_back("read entry " + std::to_string(entry));
            const auto it = entries.find(entry);
            if (refuse || it == entries.end()) return false;
            out = it->second;
            return true;
        };
    }
    uint16_t word(uint16_t unit, uint16_t index) const
    {
        const auto it = slot_words.find({unit, index});
        return it == slot_words.end() ? zephal_receiver::free_slot : it->second;
    }
};

struct crossline_bench : switch_bench {
    crossline_bench() : switch_bench(5, 5, 0x20, true) { registers.attach(*page); }
    // Reads the module, then opens button 1 (list 0; slot 4 on unit 2).
    void open_button_1()
    {
        page->bus_command(156);
        page->tab_bar()->setCurrentIndex(1);
        ASSERT_NE(page->operation_result, 0) << page->last_message();
        ASSERT_TRUE(buttons());
    }
    DALIHollinSettings& cache() { return static_cast<DALIHollinSettings&>(*gateway->settings); }
    gateway_registers_map registers;
};

std::vector<uint8_t> trigger_form(const CDALIDevice& device, unsigned list, std::vector<uint8_t> head)
{
    const auto x = zephal_receiver::crossline_trigger_x(device, list), y = zephal_receiver::crossline_trigger_y(device, list);
    head.resize(16, 0);
    head.insert(head.end(), x.begin(), x.end());
    head.insert(head.end(), y.begin(), y.end());
    return head;
}

}  // namespace

TEST(SwitchCrossline, AButtonIsRegisteredInTheGatewayAndTriggersIt)
{
    crossline_bench t;
    t.open_button_1();
    DALISwitchButtonsPage* b = t.buttons();
    EXPECT_EQ(t.registers.log, (std::vector<std::string>{"read slot 2:4"})) << "the list read looks up its slot";
    ASSERT_TRUE(b->crossline_operation->isVisibleTo(b)) << "a line of a gateway without -B";
    EXPECT_TRUE(b->local_operation->isChecked());
    EXPECT_FALSE(b->gateway_destination->isVisibleTo(b));

    b->gateway_destination->set_destination(0x02, 0x8B);  // line 2, group 5
    b->crossline_operation->click();
    EXPECT_TRUE(t.page->is_modified());
    EXPECT_TRUE(b->gateway_destination->isVisibleTo(b));
    // The local rows give way; their group "Zieladresse" stays, and the
    // crossline panel stands 5 dialog units inside its left edge, level
    // with the first row's kind combo, at its own size.
    for (size_t row = 0; row < 4; ++row) {
        EXPECT_FALSE(b->destinations->labels[row]->isVisibleTo(b)) << row;
        EXPECT_FALSE(b->destinations->kinds[row]->isVisibleTo(b)) << row;
        EXPECT_FALSE(b->destinations->numbers[row]->isVisibleTo(b)) << row;
    }
    EXPECT_TRUE(b->destinations->isVisibleTo(b));
    QApplication::processEvents();
    QWidget* group = find_dlg_item(b, 1424);
    QWidget* first_kind = find_dlg_item(b, 1144);
    ASSERT_TRUE(group && first_kind);
    EXPECT_EQ(b->gateway_destination->parentWidget(), b);
    EXPECT_EQ(b->gateway_destination->pos(),
              QPoint(group->mapTo(b, QPoint(0, 0)).x() + dialog_units_to_pixels_x(b, 5), first_kind->mapTo(b, QPoint(0, 0)).y()));
    EXPECT_EQ(b->gateway_destination->size(), b->gateway_destination->sizeHint());
    const hollin_destination chosen = b->gateway_destination->get_destination();

    t.registers.log.clear();
    t.bus->wire.clear();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    // The slot is known free from the read: an entry is taken, the slot
    // written again, then the entry.
    EXPECT_EQ(t.registers.log, (std::vector<std::string>{"write slot 2:4=7", "write slot 2:4=7", "write entry 7"}));
    const zephal_receiver::trigger_entry entry{chosen.selector, chosen.address_byte, 1, 0x80, 5, 0x40, 0, 0x40, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(t.registers.entries[7], entry);
    EXPECT_EQ(t.cache().ctrl_device_slots.at(make_ctrl_slot_key(4, 0, 2)), 7);
    ASSERT_TRUE(t.cache().cross_line_table.is_valid(7));

    // The coupler sends the two trigger commands as its command-list macro.
    const std::vector<uint8_t> sent = trigger_form(*t.device, 0, {0x85, 0, 0, 0, 5, 5, 0x60, 0x60, 1, 0x80, 0x12, 6});
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    EXPECT_EQ(t.bus->block_writes[0].values, sent);
    std::vector<int> expected{0x50, 0x51, 0xA500, 0x53};
    expected.insert(expected.end(), 28, 0xA3);
    expected.push_back(0x54);
    EXPECT_EQ(t.sequence(), expected);
    EXPECT_EQ(t.held().lists[0], trigger_form(*t.device, 0, {0x85, 0, 0, 0, 12, 12, 0x60, 0x60, 1, 0x80, 0x12, 6}))
        << "the settings hold what the coupler holds, as macro kinds";

    // Read again: the button shows the gateway's destination and the
    // commands of its entry.
    t.cache().cross_line_table.valid.reset(7);
    t.registers.log.clear();
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.registers.log, (std::vector<std::string>{"read slot 2:4", "read entry 7"}));
    b = t.buttons();
    EXPECT_TRUE(b->crossline_operation->isChecked());
    EXPECT_EQ(b->gateway_destination->get_destination(), chosen);
    EXPECT_EQ(b->selected_function(), 1);
    EXPECT_EQ(b->cmd_x->selected_code(), 5);
    EXPECT_FALSE(t.page->is_modified());
}

TEST(SwitchCrossline, ALocalWriteFreesTheSlotAndKeepsTheEntry)
{
    crossline_bench t;
    t.registers.slot_words[{2, 4}] = 7;
    t.open_button_1();
    EXPECT_TRUE(t.buttons()->local_operation->isChecked()) << "the coupler's own list is no trigger";
    t.buttons()->power_up->setCurrentIndex(0);
    t.registers.log.clear();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(t.registers.log, (std::vector<std::string>{"read slot 2:4", "write slot 2:4=65535"}));
    EXPECT_EQ(t.registers.word(2, 4), zephal_receiver::free_slot);
    EXPECT_EQ(t.cache().ctrl_device_slots.count(make_ctrl_slot_key(4, 0, 2)), 0u);
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    EXPECT_EQ(t.bus->block_writes[0].values, (std::vector<uint8_t>{0x85, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0x80, 0x02, 0}));

    // A gateway that does not answer leaves the slot and still writes the
    // coupler's own list.
    t.registers.refuse = true;
    t.buttons()->power_up->setCurrentIndex(1);
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    EXPECT_NE(t.page->operation_result, 0);
    EXPECT_EQ(t.bus->block_writes.size(), 1u);
}

TEST(SwitchCrossline, MacrosAndAFailingGatewayWriteNothing)
{
    crossline_bench t;
    t.open_button_1();
    DALISwitchButtonsPage* b = t.buttons();
    b->crossline_operation->click();
    b->cmd_x->command->setCurrentIndex(b->cmd_x->command->count() - 1);  // a macro
    t.registers.log.clear();
    t.bus->wire.clear();
    t.page->operation_result = -1;
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, -1) << "the store refused: no write";
    EXPECT_NE(t.page->last_message().find(L"Macro commands are not yet supported!"), std::wstring::npos) << t.page->last_message();
    EXPECT_TRUE(t.page->is_modified());
    EXPECT_TRUE(t.registers.log.empty());
    EXPECT_TRUE(t.bus->wire.empty()) << "nothing is sent";

    b->cmd_x->command->setCurrentIndex(b->cmd_x->command->findData(5));
    t.registers.refuse = true;
    t.cache().ctrl_device_slots.clear();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_TRUE(t.bus->block_writes.empty()) << "a registration that failed leaves the coupler alone";
}

TEST(SwitchCrossline, OnlyLinesOfAGatewayWithoutBOfferIt)
{
    {
        crossline_bench t;
        t.gateway->set_article_text("DLG-4-B");
        t.open_button_1();
        EXPECT_FALSE(t.buttons()->crossline_operation->isVisibleTo(t.buttons()));
        EXPECT_TRUE(t.buttons()->destinations->isVisibleTo(t.buttons()));
    }
    // The separator line under the operation radios (dialog id 2126) goes
    // with every line of a multi-line gateway, "-B" or not.
    const auto separator = [](QWidget* page) -> QWidget* {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->property("dlg_item_id").toInt() == 2126) return w;
        return nullptr;
    };
    {
        crossline_bench t;
        t.open_button_1();
        QWidget* line = separator(t.buttons());
        ASSERT_TRUE(line) << "a line of a gateway without -B";
        EXPECT_TRUE(line->isVisibleTo(t.buttons()));
    }
    {
        crossline_bench t;
        t.gateway->set_article_text("DLG-4-B");
        t.open_button_1();
        QWidget* line = separator(t.buttons());
        ASSERT_TRUE(line) << "a line of a -B gateway";
        EXPECT_TRUE(line->isVisibleTo(t.buttons()));
    }
    switch_bench plain;
    plain.page->bus_command(156);
    plain.page->tab_bar()->setCurrentIndex(1);
    ASSERT_TRUE(plain.buttons());
    EXPECT_FALSE(plain.buttons()->crossline_operation->isVisibleTo(plain.buttons()));
    QWidget* line = separator(plain.buttons());
    EXPECT_TRUE(!line || !line->isVisibleTo(plain.buttons())) << "a plain line";
}

TEST(SwitchCrossline, TriggerBlockRecognitionAndItsIndexBound)
{
    crossline_bench t;
    t.open_button_1();
    korrel_parameter_block block;
    block.assign_bytes(trigger_form(*t.device, 0, {0, 0, 0, 0, 12, 12, 0x60, 0x60, 2, 0, 0, 6}));
    EXPECT_TRUE(t.page->is_crossline_trigger_block(block));
    block.values[17] ^= 1;
    EXPECT_FALSE(t.page->is_crossline_trigger_block(block)) << "another coupler's trigger";
    block.values[17] ^= 1;
    block.values[7] = 0x40;
    EXPECT_FALSE(t.page->is_crossline_trigger_block(block)) << "BF2 needs Cmd Y as the macro too";
    block.values[7] = 0x60;
    block.values[11] = 250;
    try {
        t.page->is_crossline_trigger_block(block);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Korrel_ParamTable: index bounds error");
    }
}

TEST(SwitchCrossline, PresetsFreeEverySlotOfTheModuleFirst)
{
    crossline_bench t;
    t.open_button_1();
    t.registers.slot_words[{2, 104}] = 9;
    t.cache().ctrl_device_slots[make_ctrl_slot_key(4, 1, 2)] = 9;
    t.page->choose_preset = [](const FactoryConfig&) { return 0; };
    t.answers[0xFB] = 0x01;
    t.registers.log.clear();
    t.page->bus_command(226);
    std::vector<std::string> cleared;
    for (int k = 0; k < 16; ++k) cleared.push_back("write slot 2:" + std::to_string(4 + 100 * k) + "=65535");
    ASSERT_GE(t.registers.log.size(), 16u);
    EXPECT_EQ(std::vector<std::string>(t.registers.log.begin(), t.registers.log.begin() + 16), cleared);
    EXPECT_EQ(t.registers.word(2, 104), zephal_receiver::free_slot);
}

TEST(SwitchCrossline, WriteAllKeepsTheSlotOfAButtonThatTriggersTheGateway)
{
    crossline_bench t;
    t.open_button_1();
    t.buttons()->crossline_operation->click();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(2);
    t.registers.log.clear();
    EXPECT_EQ(t.page->do_write_all_device(), 1);
    const auto has = [&](const std::string& line) {
        return std::find(t.registers.log.begin(), t.registers.log.end(), line) != t.registers.log.end();
    };
    EXPECT_FALSE(has("write slot 2:4=65535")) << "button 1 still triggers its entry";
    EXPECT_TRUE(has("write slot 2:104=65535"));
    EXPECT_EQ(t.registers.word(2, 4), 7);
}

// A slot that already names an entry is written again before the entry;
// when the gateway refuses that slot word, neither the entry (register
// 3000 + entry) nor the coupler is written, and the write fails.
TEST(SwitchCrossline, ARefusedSlotWordEndsTheWriteBeforeTheEntryAndTheCoupler)
{
    crossline_bench t;
    t.open_button_1();
    t.buttons()->crossline_operation->click();
    t.cache().ctrl_device_slots[make_ctrl_slot_key(4, 0, 2)] = 7;
    t.registers.refuse_slot_writes = true;
    t.registers.log.clear();
    t.bus->wire.clear();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    EXPECT_EQ(t.page->operation_result, 0);
    EXPECT_EQ(t.registers.log, (std::vector<std::string>{"write slot 2:4=7"})) << "no entry written after the refusal";
    EXPECT_TRUE(t.registers.entries.empty());
    EXPECT_TRUE(t.bus->block_writes.empty());
    const std::vector<int> sent = t.sequence();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x50), 0) << "no list frame reaches the coupler";
}

// A read of all lists behind a multi-line gateway, started from the
// general tab, looks up each list's own slot: short address 4 on the
// second line, slots 4, 104, 204 and 304, once each.
TEST(SwitchCrossline, AReadOfAllListsLooksUpEachListsOwnSlot)
{
    crossline_bench t;
    t.bus->korrel_tables[2] = {0xFF, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0x80, 0, 0};
    t.bus->korrel_tables[3] = {0xFF, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0x80, 0, 0};
    ASSERT_EQ(t.page->current_list, -1) << "the general tab is shown";
    t.registers.log.clear();
    batch_read_active = true;
    const int result = t.page->do_read_device();
    batch_read_active = false;
    EXPECT_EQ(result, 1) << t.page->last_message();
    std::vector<std::string> reads;
    for (const std::string& line : t.registers.log)
        if (line.rfind("read slot", 0) == 0) reads.push_back(line);
    EXPECT_EQ(reads, (std::vector<std::string>{"read slot 2:4", "read slot 2:104", "read slot 2:204", "read slot 2:304"}));
}

TEST(SwitchCrossline, AZRPlusInputKeepsItsInputWordsInTheTriggerForm)
{
    switch_bench t(6, 5, 0x20, true);
    gateway_registers_map registers;
    registers.attach(*t.page);
    t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0, 0, 0, 0x02, 0, 0, 3};
    t.page->bus_command(156);
    t.page->tab_bar()->setCurrentIndex(1);
    auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
    ASSERT_TRUE(z);
    ASSERT_TRUE(z->crossline_operation->isVisibleTo(z));
    z->gateway_destination->set_destination(0x01, 0x06);  // line 1, short address 3
    z->crossline_operation->click();
    t.bus->block_writes.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    ASSERT_EQ(t.bus->block_writes.size(), 1u);
    const std::vector<uint8_t>& sent = t.bus->block_writes[0].values;
    ASSERT_EQ(sent.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 4, sent.begin() + 12), (std::vector<uint8_t>{5, 5, 0x60, 0x60, 1, 0, 0, 6}));
    EXPECT_EQ(sent[12] & 0x02, 0x02) << "still a digital input";
    EXPECT_EQ(registers.entries[7][0], 0x01);
    EXPECT_EQ(registers.entries[7][1], 0x06);
}

// The colour-temperature macros M11 "Tc Warmer abs." and M12 "Tc Cooler
// abs." (device numbers 11 and 12) keep behind word 16 the speed index
// (0 "Slowest" .. 4 "Fastest") and, on a firmware with the limit, the limit
// as mirek, high byte first. The button's macro form shows what the coupler
// holds, sends what the user picked and shows it again after a read.
TEST(SwitchPage, TheColourTemperatureMacrosKeepSpeedAndLimit)
{
    struct row {
        const char* name;
        uint8_t version;  // 2.0 has the limit, 1.13 not
        uint8_t code;
        std::vector<uint8_t> held;
        int shown_speed;
        const char* shown_limit;  // null: the limit is hidden
        int new_speed;
        const char* new_limit;
        std::vector<uint8_t> sent;
    };
    const row rows[] = {
        // 400 mirek = 2500 K; 5000 K = 200 mirek.
        {"warmer with limit", 0x20, 11, {4, 0x01, 0x90}, 4, "2500", 1, "5000", {1, 0x00, 0xC8}},
        // 0x00A7 = 167 mirek: 1000000 / 167 = 5988 K; 8000 K = 125 mirek.
        {"cooler with limit", 0x20, 12, {0, 0x00, 0xA7}, 0, "5988", 3, "8000", {3, 0x00, 0x7D}},
        {"warmer, speed only", 0x1D, 11, {3}, 3, nullptr, 0, nullptr, {0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        switch_bench t(5, 5, r.version);
        std::vector<uint8_t> list{0xFF, 0, 0, 0, r.code, 0, 0x60, 0x40, 1, 0x80, 0, static_cast<uint8_t>(r.held.size())};
        list.resize(16, 0);
        list.insert(list.end(), r.held.begin(), r.held.end());
        t.bus->korrel_tables[0] = list;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        DALISwitchButtonsPage* b = t.buttons();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->macros.get_form(0)->shown_kind(), r.code == 11 ? 17 : 18);
        macro_step_page* form = b->macros.get_form(0)->page_for_kind(r.code == 11 ? 17 : 18);
        ASSERT_TRUE(form);
        auto* speed = form->control_as<QComboBox>(1561);
        auto* limit = form->control_as<QLineEdit>(1565);
        ASSERT_TRUE(speed && limit);
        EXPECT_EQ(speed->currentIndex(), r.shown_speed);
        // The limit follows the notice the form posts to the step page.
        QCoreApplication::sendPostedEvents(form);
        EXPECT_EQ(!limit->isHidden(), r.shown_limit != nullptr);
        if (r.shown_limit) EXPECT_EQ(limit->text().toStdString(), r.shown_limit);

        speed->setCurrentIndex(r.new_speed);
        if (r.new_limit) limit->setText(QString::fromLatin1(r.new_limit));
        t.page->on_panel_modified();
        t.bus->block_writes.clear();
        t.page->bus_command(155);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        const std::vector<uint8_t> sent = written_list(t);
        ASSERT_EQ(sent.size(), 16 + r.sent.size());
        EXPECT_EQ(sent[4], r.code);
        EXPECT_EQ(sent[11], r.sent.size()) << "Cmd X's macro length";
        EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 16, sent.end()), r.sent);

        // Read again: the form shows what the coupler now holds.
        speed->setCurrentIndex(2);
        limit->setText("1234");
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        EXPECT_EQ(speed->currentIndex(), r.new_speed);
        if (r.new_limit) EXPECT_EQ(limit->text().toStdString(), r.new_limit);
    }
}

// A command list (macro kind 12) without an end mark runs until a record
// would start at 107 or beyond; the list then ends behind the start of the
// last record read: from 16 (command X) the last record starts at 106 (107
// values); command Y's records from 20 end with the one at 105 (106), from
// 21 with the one at 106 (107), from 22 with the one at 102 (103).
TEST(SwitchPage, ACommandListWithoutItsEndMarkEndsBehindItsLastRecord)
{
    struct chain_case {
        const char* what;
        bool y;
        int start;
        size_t count;
    };
    const std::vector<chain_case> cases{
        {"command X from 16", false, 16, 107},
        {"command Y from 20", true, 20, 106},
        {"command Y from 21", true, 21, 107},
        {"command Y from 22", true, 22, 103},
    };
    for (const chain_case& c : cases) {
        SCOPED_TRACE(c.what);
        switch_bench t(1, 6);  // the sequencer: its command Y keeps its kind
        // Command X: sequencer macro number 5 (the command list) or no macro;
        // command Y kind 12 with its data at 16 + byte 11.
        std::vector<uint8_t> table{0x83, 0, 0, 0, uint8_t(c.y ? 32 : 5), uint8_t(c.y ? 12 : 0), uint8_t(c.y ? 0 : 0x20),
                                   uint8_t(c.y ? 0x20 : 0), 1, 0, 0, uint8_t(c.y ? c.start - 16 : 0)};
        table.resize(115, 0);
        for (int at = c.start; at < 115; at += 5) table[size_t(at)] = 3;  // a command record, no end mark
        for (uint8_t q = 0; q < 4; ++q) t.bus->korrel_tables[q] = {0x83, 0, 0, 0, 32, 0, 0x40, 0, 1, 0, 0, 0};
        t.bus->korrel_tables[0] = table;
        t.answers[0x44] = 12;  // the list itself; the macro data is read behind it
        t.page->tab_bar()->setCurrentIndex(1);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_TRUE(t.held().validity.test(S::list_bit(0)));
        EXPECT_EQ(t.held().lists[0].size(), c.count);
    }
}

// A write of all lists writes lists 0..3 of the edit copy, also on the 100K
// input, whose page shows one list tab.
TEST(SwitchPage, WriteAllWritesTheFourListsOfTheEditCopy)
{
    switch_bench t(8);
    t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 10};
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    auto* edit = dynamic_cast<S*>(t.device->settings_backup.get());
    ASSERT_TRUE(edit);
    edit->dali_address_enabled = 0;  // the general part: its address left off
    for (size_t q = 0; q < 4; ++q)
        edit->lists[q] = {uint8_t(0x81 + 2 * q), 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0x80, 0, 0};
    t.bus->block_writes.clear();
    EXPECT_EQ(t.page->do_write_all_device(), 1) << t.page->last_message();
    ASSERT_EQ(t.bus->block_writes.size(), 4u);
    for (uint8_t q = 0; q < 4; ++q) {
        EXPECT_EQ(t.bus->block_writes[q].table, q);
        EXPECT_EQ(t.bus->block_writes[q].values, edit->lists[q]) << int(q);
    }
}

// Reading and writing a list move the page's progress after every frame:
// a list of 24 values takes twelve steps more than one of 12, both read
// (twelve more value queries) and written (twelve more DTR0 frames).
TEST(SwitchPage, ListTransfersMoveTheProgressAfterEveryFrame)
{
    using step_counter = progress_step_counter;
    struct counted {
        int read = 0, write = 0;
    };
    const auto run = [](size_t values) {
        counted out;
        step_counter counter;
        switch_bench t;
        std::vector<uint8_t> table{0x85, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0x80, 0x12, 0};
        table.resize(values, 0);
        t.bus->korrel_tables[0] = table;
        t.page->bus_command(156);
        EXPECT_NE(t.page->operation_result, 0) << t.page->last_message();
        QApplication::processEvents();
        t.page->installEventFilter(&counter);
        t.page->tab_bar()->setCurrentIndex(1);  // reads button 1
        EXPECT_NE(t.page->operation_result, 0) << t.page->last_message();
        QApplication::processEvents();
        out.read = counter.steps.load();
        auto* edit = dynamic_cast<S*>(t.device->settings_backup.get());
        EXPECT_TRUE(edit);
        if (!edit) return out;
        edit->dali_address_enabled = 0;
        edit->lists[0] = table;
        for (size_t q = 1; q < 4; ++q) edit->lists[q].clear();
        counter.steps = 0;
        EXPECT_EQ(t.page->do_write_all_device(), 1) << t.page->last_message();
        QApplication::processEvents();
        out.write = counter.steps.load();
        t.page->removeEventFilter(&counter);
        return out;
    };
    const counted short_list = run(12), long_list = run(24);
    EXPECT_EQ(long_list.read - short_list.read, 12) << "one step for each value read";
    EXPECT_EQ(long_list.write - short_list.write, 12) << "one step for each value written";
    EXPECT_GE(short_list.write, 16) << "80, 81, the announcement, 83, twelve values, 84";
}

// A read of all lists reads the general parameters (query 228) even when
// the address query 0xD5 gets no answer, and then fails without reading
// the lists.
TEST(SwitchPage, AReadOfAllWhoseAddressQueryFailsStillReadsTheGeneralParameters)
{
    switch_bench t;
    t.fail_on = 0xD5;
    batch_read_active = true;
    const int result = t.page->do_read_device();
    batch_read_active = false;
    EXPECT_EQ(result, 0);
    const std::vector<int> sent = t.sequence();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xD5), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 228), 1) << "the general parameters are still read";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x50), 0) << "no list is read after the failure";
}

// The 100K input (variant 5) shows one list tab: a read of all lists reads
// list 0 and never list 1.
TEST(SwitchPage, TheHundredKInputReadsOnlyItsFirstListInAReadOfAll)
{
    switch_bench t(8);
    t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 10};
    t.bus->korrel_tables[1] = {0xFF, 0, 0, 0, 5, 1, 0x40, 0xC7, 1, 0x80, 0, 0};
    batch_read_active = true;
    const int result = t.page->do_read_device();
    batch_read_active = false;
    EXPECT_EQ(result, 1) << t.page->last_message();
    std::vector<int> lists;
    for (const wire_message& m : t.bus->wire)
        if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 0x50) lists.push_back(m.dtr_dt);
    ASSERT_FALSE(lists.empty());
    for (int l : lists) EXPECT_EQ(l, 0);
    EXPECT_TRUE(t.held().validity.test(S::list_bit(0)));
    EXPECT_FALSE(t.held().validity.test(S::list_bit(1)));
}

// Offline, a read is skipped: every list never read gets the variant's
// default bytes, its validity bit stays clear, nothing goes on the bus, and
// a later read of all lists still reads them.
TEST(SwitchPage, ASkippedReadFillsUnreadListsWithTheVariantsDefaults)
{
    struct row {
        const char* name;
        int id, device_class;
        std::vector<uint8_t> defaults;
    };
    const row rows[] = {
        {"coupler (variant 0)", 5, 5, {0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x40, 0xC7, 0x01, 0x80, 0x00, 0x00}},
        {"ZR-plus (variant 1)", 6, 5,
         {0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x40, 0xC7, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}},
        {"sequencer (variant 4)", 1, 6, {0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {"100K input (variant 5)", 8, 5, {0x00, 0x00, 0x00, 0x00, 0x05, 0x01, 0x40, 0xC7, 0x01, 0x80, 0x00, 0x00}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        switch_bench t(r.id, r.device_class);
        page_services().work_offline = [] { return true; };
        t.bus->wire.clear();
        t.page->bus_command(156);
        EXPECT_EQ(t.page->operation_result, 1) << t.page->last_message();
        EXPECT_TRUE(t.bus->wire.empty()) << "nothing is sent";
        for (size_t n = 0; n < 4; ++n) {
            EXPECT_EQ(t.held().lists[n], r.defaults) << "list " << n;
            EXPECT_FALSE(t.held().validity.test(S::list_bit(n))) << "list " << n;
        }
        page_services().work_offline = nullptr;
        batch_read_active = true;
        EXPECT_TRUE(t.page->is_device_read_required()) << "a read of all lists still reads them";
        batch_read_active = false;
    }
}

namespace {

// Each control is there and carries its dialog id.
void expect_item_ids(std::span<const std::pair<int, QWidget*>> controls)
{
    for (const auto& [id, w] : controls) {
        ASSERT_TRUE(w) << id;
        EXPECT_EQ(w->property("dlg_item_id").toInt(), id);
    }
}

// The label of each text under parent carries its dialog id.
void expect_label_ids(QWidget* parent, std::span<const std::pair<int, QString>> labels)
{
    for (const auto& [id, text] : labels) {
        QLabel* found = nullptr;
        for (QLabel* l : parent->findChildren<QLabel*>())
            if (l->text() == text) found = l;
        ASSERT_TRUE(found) << id;
        EXPECT_EQ(found->property("dlg_item_id").toInt(), id);
    }
}

}  // namespace

// The general tab's controls carry the ids of their dialog (227), the
// sixteen group buttons 2040 .. 2055.
TEST(SwitchPage, TheGeneralTabControlsCarryTheirDialogIds)
{
    switch_bench t(1, 6);
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    DALISwitchGeneralPage* g = t.general();
    ASSERT_TRUE(g);
    const std::pair<int, QWidget*> controls[] = {
        {1507, g->mode_group},      {1497, g->master},       {1498, g->event_message}, {1499, g->slave},
        {1502, g->destination_label}, {1500, g->destination}, {1506, g->address_group}, {1503, g->address_enable},
        {1504, g->address_disable}, {1218, g->dali_address_label}, {1496, g->dali_address}, {1501, g->search},
        {1000, g->groups_group},    {1580, g->reactions[0]}, {1581, g->reactions[1]},  {1579, g->reactions[2]},
        {1582, g->reactions[3]},    {2476, g->power_group},  {1146, g->power_up_label}, {1110, g->power_up},
        {1231, g->power_delay}};
    expect_item_ids(controls);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(g->group_buttons[size_t(n)]->property("dlg_item_id").toInt(), 2040 + n) << n;
    const std::pair<int, QString> labels[] = {
        {1401, QString::fromUtf8("* Der Sequencer kann durch OFF-Befehle an diese Gruppen gestoppt werden.")},
        {1126, QString::fromUtf8("Verzögerung:")},
        {1134, QString::fromUtf8("[0…120sec]")}};
    expect_label_ids(g, labels);
}

// The ZR-plus input tab's controls carry the ids of its dialog: those it
// shares with the push-button tab and its own input settings.
TEST(SwitchPage, TheZrPlusInputControlsCarryTheirDialogIds)
{
    switch_bench t(6);
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
    ASSERT_TRUE(z);
    const std::pair<int, QWidget*> controls[] = {
        {1133, z->function_label}, {1103, z->function},      {1371, z->start_command}, {1141, z->cmd_x},
        {1104, z->cmd_x->command}, {1106, z->cmd_x->level},   {1107, z->cmd_x->fade},   {1109, z->cmd_x->fade_rate},
        {1111, z->cmd_x->fade_time}, {1142, z->cmd_y},        {1105, z->cmd_y->command}, {1122, z->cmd_y->level},
        {1108, z->cmd_y->fade},    {1121, z->cmd_y->fade_rate}, {1124, z->cmd_y->fade_time}, {1232, z->stair_minutes},
        {1123, z->stair_seconds},  {1110, z->power_up},       {1231, z->power_up_delay}, {1193, z->macro_group},
        {2124, z->local_operation}, {2125, z->crossline_operation}, {1428, z->input_mode}, {1350, z->digital},
        {1351, z->analogue},       {1406, z->off_range},      {1352, z->trigger},       {1346, z->periodic},
        {1347, z->by_voltage},     {1348, z->trigger_period}, {1188, z->inverted},      {1580, z->dim_first},
        {1581, z->dim_second}};
    expect_item_ids(controls);
    // The captions of the OFF range and of the trigger period.
    const std::pair<int, QString> labels[] = {{1407, QString::fromUtf8("Eingangswertebereich\nfür OFF (0-10%)")},
                                              {1369, "Trigger-Periode:"}};
    expect_label_ids(z, labels);
}

// The sequence tab and the 100K input tab carry the dialog ids of their
// controls; the destination rows of the 100K and ZR-plus inputs are
// labelled 1147, 1153, 1154 and 1155.
TEST(SwitchPage, TheSequenceAnd100KControlsCarryTheirDialogIds)
{
    const auto id_of = [](QWidget* w) { return w ? w->property("dlg_item_id").toInt() : -1; };
    const auto row_label_ids = [](QWidget* rows) {
        std::vector<int> ids;
        for (QLabel* l : rows->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) ids.push_back(l->property("dlg_item_id").toInt());
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    {
        switch_bench t(1, 6);
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        auto* q = dynamic_cast<DALISwitchSequencerPage*>(t.page->get_panel(switch_page::sequencer_panel_id));
        ASSERT_TRUE(q);
        const std::pair<int, QWidget*> controls[] = {
            {1424, q->target},           {1147, q->row_label}, {1144, q->destination_kind}, {1357, q->destination_number},
            {1430, q->command_label},    {1104, q->command},
            {1193, q->findChild<QTabWidget*>("macro_tabs")}};
        for (const auto& [id, w] : controls) EXPECT_EQ(id_of(w), id);
        // The command list: code 32 "keine Aktion", then the two macros.
        ASSERT_EQ(q->command->count(), 3);
        EXPECT_EQ(q->command->itemText(0), "keine Aktion");
        EXPECT_EQ(q->command->itemData(0).toInt(), 32);
        EXPECT_EQ(q->command->itemText(1), "Macro M3: Dynamic Scenes");
        EXPECT_EQ(q->command->itemText(2), "Macro M5: User Defined Command List");
    }
    {
        switch_bench t(8);
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        auto* k = dynamic_cast<DALISwitch100KPage*>(t.page->get_panel(switch_page::k100_panel_id));
        ASSERT_TRUE(k);
        const std::pair<int, QWidget*> controls[] = {
            {1424, k->destinations}, {1428, k->input_group}, {1407, k->off_range_label}, {1406, k->off_range},
            {1352, k->trigger},      {1346, k->periodic},    {1347, k->by_voltage},      {1369, k->period_label},
            {1348, k->trigger_period}, {1528, k->use_fade}};
        for (const auto& [id, w] : controls) EXPECT_EQ(id_of(w), id);
        EXPECT_EQ(row_label_ids(k->destinations), (std::vector<int>{1147, 1153, 1154, 1155}));
    }
    {
        switch_bench t(6);
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
        ASSERT_TRUE(z);
        EXPECT_EQ(row_label_ids(z->destinations), (std::vector<int>{1147, 1153, 1154, 1155}));
    }
}

// The buttons page stands on dialog 226 and its power-up and staircase
// controls carry their dialog ids with their texts.
TEST(SwitchPage, TheButtonsPageIsDialog226WithItsPowerUpAndStaircaseIds)
{
    switch_bench t;
    t.page->bus_command(156);
    t.page->tab_bar()->setCurrentIndex(1);
    DALISwitchButtonsPage* b = t.buttons();
    ASSERT_TRUE(b);
    EXPECT_EQ(get_dialog_template_id(b), 226);
    EXPECT_EQ(get_dialog_template_id(t.general()), 227);
    const std::pair<int, QString> titled[] = {
        {1147, "1:"}, {1153, "2:"}, {1154, "3:"}, {1155, "4:"}, {1425, "Power up"}, {1146, QString::fromUtf8("Verhalten nach\nNetzwiederkehr:")}, {1126, QString::fromUtf8("Verzögerung:")}, {1134, QString::fromUtf8("[0…7sec]")},
        {1132, QString::fromUtf8("Treppenhausautomat Abschaltverzögerung:")}};
    for (const auto& [id, text] : titled) {
        QWidget* w = find_dlg_item(b, id);
        ASSERT_TRUE(w) << id;
        const QString shown = qobject_cast<QGroupBox*>(w) ? qobject_cast<QGroupBox*>(w)->title()
                              : qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                         : QString();
        EXPECT_EQ(shown, text) << id;
    }
}

// Each input tab's page stands on its own dialog: 228 the inputs of the
// ZR-plus modules, 229 the sequences, 255 the 100K input.
TEST(SwitchPage, EachInputPageStandsOnItsDialog)
{
    struct row {
        int id, device_class, panel, dialog;
    };
    for (const row& r : {row{6, 5, switch_page::zrplus_panel_id, 228}, row{1, 6, switch_page::sequencer_panel_id, 229},
                         row{8, 5, switch_page::k100_panel_id, 255}}) {
        SCOPED_TRACE(r.dialog);
        switch_bench t(r.id, r.device_class);
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        QWidget* panel = dynamic_cast<QWidget*>(t.page->get_panel(r.panel));
        ASSERT_TRUE(panel);
        EXPECT_EQ(get_dialog_template_id(panel), r.dialog);
    }
}

// A button shown while the module's settings are of another kind tells the
// user so instead of showing stale controls silently.
TEST(SwitchPage, AButtonShownWithoutItsSettingsReportsIt)
{
    switch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    t.page->tab_bar()->setCurrentIndex(1);
    DALISwitchButtonsPage* b = t.buttons();
    ASSERT_TRUE(b);
    t.device->settings = std::make_shared<DALIHollinSettings>();
    b->load_from_settings(0);
    EXPECT_NE(t.page->last_message().find(L"missing device settings"), std::wstring::npos) << t.page->last_message();
}

namespace {
// Message boxes of a step, caught as a batch run logs them.
std::vector<std::wstring> boxes_told(const std::function<void()>& step)
{
    std::vector<std::wstring> told;
    string_table_services s;
    s.log_suppressed = [&](const std::wstring& text) { told.push_back(text); };
    install_string_tables(std::move(s));
    batch_read_active = true;
    step();
    batch_read_active = false;
    install_string_tables({});
    return told;
}

// 25-bit frames of the wire by their command byte.
size_t korrel_frames(const switch_bench& t, uint8_t command)
{
    return static_cast<size_t>(std::count_if(t.bus->wire.begin(), t.bus->wire.end(), [&](const wire_message& m) {
        return m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == command;
    }));
}
}  // namespace

// "Search" probes each address the model leaves free with QUERY CONTROL
// GEAR PRESENT (0x91) to 2a + 1, from the address after the selected one
// (10 here): no answer (-2) is the address found; an answer or a framing
// error (several gear at once), "OK" or a status code (bus voltage OK,
// DALI or DSI mode) means taken; any other result is a fault of the bus,
// told as "DALI Bus Error!" (with the fault's name where it is not
// the generic error) without a further probe.
TEST(SwitchPage, TheFreeAddressSearchTellsABusFault)
{
    struct row {
        const char* name;
        std::map<int, int> results;  // by short address; others `rest`
        int rest;
        int selected;  // item data afterwards, -1 none
        size_t probes;
        const wchar_t* told;  // nullptr: no box
    };
    const row rows[] = {
        {"11 answers, 12 is free", {{11, 0x00}}, -2, 12, 2, nullptr},
        {"two gear answer at 11", {{11, -3}}, -2, 12, 2, nullptr},
        {"11 says only OK", {{11, -1}}, -2, 12, 2, nullptr},
        {"11 tells bus voltage OK", {{11, -6}}, -2, 12, 2, nullptr},
        {"11 tells DALI mode", {{11, -7}}, -2, 12, 2, nullptr},
        {"11 tells DSI mode", {{11, -8}}, -2, 12, 2, nullptr},
        {"line busy", {{11, -9}}, -2, 10, 1, L"DALI Bus Error!\nError line is busy"},
        {"packet destroyed", {{11, -10}}, -2, 10, 1, L"DALI Bus Error!\nError packet destroyed"},
        {"every address answers", {}, 0xFF, -1, 53, nullptr},
        {"generic error", {{11, -4}}, -2, 10, 1, L"DALI Bus Error!"},
        {"bus short", {{11, -5}}, -2, 10, 1, L"DALI Bus Error!\nError Bus short"},
        {"interface gone", {{11, -20}}, -2, 10, 1, L"DALI Bus Error!\nError not connected"},
        {"no bus voltage", {{12, -21}}, 0x00, 10, 2, L"DALI Bus Error!\nError Bus Voltage fail"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        switch_bench t;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        DALISwitchGeneralPage* g = t.general();
        ASSERT_TRUE(g);
        ASSERT_EQ(g->dali_address->currentData().toInt(), 10);
        size_t probes = 0;
        const auto korrel = t.bus->fault;
        t.bus->fault = [&](size_t i, const wire_message& m) -> std::optional<int> {
            if (m.message_type == protocol::bus_message::ready_16 && (m.data & 0xFF) == 0x91) {
                ++probes;
                const uint8_t address_byte = static_cast<uint8_t>(m.data >> 8);
                EXPECT_EQ(address_byte & 0x81, 0x01) << "a short address in command form";
                const auto it = r.results.find(address_byte >> 1);
                return it == r.results.end() ? r.rest : it->second;
            }
            return korrel(i, m);
        };
        const std::vector<std::wstring> told = boxes_told([&] { g->search->click(); });
        EXPECT_EQ(probes, r.probes);
        EXPECT_EQ(g->dali_address->currentIndex() >= 0 ? g->dali_address->currentData().toInt() : -1, r.selected);
        if (r.told) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], r.told);
        } else {
            EXPECT_TRUE(told.empty()) << (told.empty() ? "" : QString::fromStdWString(told[0]).toStdString());
        }
    }
}

// After the general tab was applied its address list is built again: an
// address that other gear of the network took meanwhile is not offered.
TEST(SwitchPage, AnAppliedGeneralTabOffersOnlyFreeAddresses)
{
    switch_bench t;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    DALISwitchGeneralPage* g = t.general();
    ASSERT_TRUE(g);
    ASSERT_GE(g->dali_address->findData(20), 0);
    t.network->get_or_add_sub_device(0, 20, 0);  // a gear at short address 20
    g->slave->click();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(g->dali_address->findData(20), -1);
    EXPECT_EQ(g->dali_address->currentData().toInt(), 10) << "the module's own address stays";
}

// The event destination combo shows the destination the settings hold even
// while the mode group is off (the destination query got no answer).
TEST(SwitchPage, TheEventDestinationShowsTheStoredAddressWhileTheModeIsOff)
{
    switch_bench t;
    t.answers.erase(228);
    t.held().destination_address = 7;
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    DALISwitchGeneralPage* g = t.general();
    ASSERT_TRUE(g);
    ASSERT_FALSE(t.held().validity.test(S::general_bit));
    EXPECT_FALSE(g->mode_group->isEnabled());
    EXPECT_EQ(g->destination->currentIndex(), 7);
}

// The sequencer module's reactions (Korrel command 37) and the power-up
// entries (entry 10 of tables 0..3) go to the module only when they were
// read from it or the user set them: a module that answered neither keeps
// its own through a Write of the general tab.
TEST(SwitchPage, SequencerReactionsAndPowerUpNeverReadAreNotWritten)
{
    switch_bench t(1, 6);
    t.bus->korrel_tables.clear();  // no entry 10 to read; query 59 unanswered
    t.page->bus_command(156);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    DALISwitchGeneralPage* g = t.general();
    ASSERT_TRUE(g);
    t.bus->wire.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    EXPECT_EQ(korrel_frames(t, 37), 0u) << "reactions never read";
    EXPECT_EQ(korrel_frames(t, 0x50), 0u) << "no table selected for a power-up entry";
    EXPECT_TRUE(t.bus->korrel_tables.empty() || t.bus->korrel_tables[1].size() <= 10);

    // Set by the user: ON to its groups, sequence 1 after 5 s.
    g->reactions[1]->click();
    const int start1 = g->power_up->findData(1);
    g->power_up->setCurrentIndex(start1);
    emit g->power_up->activated(start1);
    g->power_delay->setText("5");
    t.bus->wire.clear();
    t.page->bus_command(155);
    ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
    bool reaction_sent = false;
    for (const wire_message& m : t.bus->wire)
        if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 37) reaction_sent = m.dtr_dt == 0x02;
    EXPECT_TRUE(reaction_sent);
    for (uint8_t q = 0; q < 4; ++q) {
        ASSERT_GT(t.bus->korrel_tables[q].size(), 10u) << int(q);
        EXPECT_EQ(t.bus->korrel_tables[q][10], q == 1 ? 0x85 : 0) << int(q);
    }
}

// On a ZR-plus input the inversion and the two dimming switches mark the
// page like any other edit, so that leaving the tab asks for Write.
TEST(SwitchPage, ZRPlusInversionAndDimmingSwitchesMarkThePage)
{
    const std::function<QCheckBox*(DALISwitchZRPlusPage*)> boxes[] = {
        [](DALISwitchZRPlusPage* z) { return z->inverted; },
        [](DALISwitchZRPlusPage* z) { return z->dim_first; },
        [](DALISwitchZRPlusPage* z) { return z->dim_second; },
    };
    for (const auto& box : boxes) {
        switch_bench t(6);
        // Input 1: BF6 (dimming), digital.
        t.bus->korrel_tables[0] = {0xFF, 0, 0, 0, 5, 1, 0x40, 0x40, 6, 0, 0, 0, 0x02, 0, 0, 0};
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
        ASSERT_TRUE(z);
        QCheckBox* b = box(z);
        SCOPED_TRACE(b->text().toStdString());
        ASSERT_TRUE(b->isVisibleTo(z) && b->isEnabled());
        ASSERT_FALSE(t.page->is_modified());
        b->click();
        EXPECT_TRUE(t.page->is_modified());
    }
}

// An input of a ZR-plus module in slave mode is shown greyed with what it
// read; a store of the tab keeps its function and input words.
TEST(SwitchPage, ZRPlusInputOfASlaveModuleKeepsWhatItRead)
{
    const std::vector<uint8_t> lists[] = {
        // digital BF1, inverted
        {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 1, 0, 0, 0, 0x03, 0, 0, 0},
        // analogue, OFF range "5%", triggered by the input voltage
        {0xFF, 0, 0, 0, 5, 0, 0x40, 0x40, 0, 0, 0, 0, 0x30, 0, 0, 4},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(int(list[12]));
        switch_bench t(6);
        t.answers[0xE2] = 0;  // slave mode
        t.bus->korrel_tables[0] = list;
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        ASSERT_EQ(t.held().access_mode, 0);
        t.page->tab_bar()->setCurrentIndex(1);
        auto* z = dynamic_cast<DALISwitchZRPlusPage*>(t.page->get_panel(switch_page::zrplus_panel_id));
        ASSERT_TRUE(z);
        EXPECT_FALSE(z->function->isEnabled());
        EXPECT_FALSE(z->input_mode->isEnabled());
        // The power-up group and its delay labels grey as well.
        for (const int id : {1425, 1126, 1134}) {
            QWidget* w = nullptr;
            for (QWidget* c : z->findChildren<QWidget*>())
                if (c->property("dlg_item_id").toInt() == id) w = c;
            ASSERT_TRUE(w) << id;
            EXPECT_FALSE(w->isEnabled()) << id;
        }
        EXPECT_EQ(z->function->currentData().toInt(), list[8]);
        const std::vector<uint8_t> read = t.held().lists[0];
        ASSERT_EQ(read.size(), 16u);
        korrel_parameter_block block = korrel_parameter_block::for_store(0);
        ASSERT_TRUE(z->store_block(block));
        for (const size_t word : {size_t{8}, size_t{9}, size_t{12}, size_t{15}})
            EXPECT_EQ(block.values[word], read[word]) << "word " << word;
    }
}

// The sequence and 100K tabs tell a module whose settings went away, as
// the button tab does, instead of leaving the values shown before.
TEST(SwitchPage, TheSequenceAnd100KTabsReportLostSettings)
{
    struct row {
        int id, device_class, panel;
    };
    const row rows[] = {{1, 6, switch_page::sequencer_panel_id}, {8, 5, switch_page::k100_panel_id}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.id);
        switch_bench t(r.id, r.device_class);
        t.page->bus_command(156);
        ASSERT_NE(t.page->operation_result, 0) << t.page->last_message();
        t.page->tab_bar()->setCurrentIndex(1);
        DeviceSubpageInterface* panel = t.page->get_panel(r.panel);
        ASSERT_TRUE(panel);
        t.device->settings = std::make_shared<DALIHollinSettings>();
        panel->load_from_settings(0);
        EXPECT_NE(t.page->last_message().find(L"missing device settings"), std::wstring::npos) << t.page->last_message();
    }
}
