// Crossline operation of a receiver channel below a multi-line gateway: the
// receiver page against the scripted receiver on a gateway line, the
// gateway's slot words and trigger entries answered by a register map.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QRadioButton>

#include <chrono>
#include <map>

#include "common/text/text.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/hollin_settings.h"
#include "configurator/gateways/pages/hollin_commands_panel.h"
#include "configurator/pages/zephal/tests/zephal_receiver_twin.h"
#include "configurator/pages/zephal/tests/zephal_test_bench.h"
#include "configurator/pages/zephal/zephal_receiver_crossline.h"
#include "configurator/pages/zephal/zephal_receiver_page.h"
#include "configurator/pages/zephal/zephal_receiver_settings.h"

using namespace zephal_receiver;

namespace {

// The gateway's slot words (by unit and index) and trigger entries.
struct gateway_map {
    // The key is unit first, then index, while the callbacks take the index first and the unit
    // last. A slot with no word here reads as free.
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> slot_words;
    // Unlike a slot, an entry that is missing here makes its read fail.
    std::map<uint32_t, trigger_entry> entries;
    int free_entry = 7;
    // Makes the slot and entry reads and writes fail. The call is logged before it is refused, so
    // a test still sees the attempt; find_free_entry neither heeds this flag nor logs.
    bool refuse = false;
    std::vector<std::string> log;

    // The functions hold a pointer to this map, so it must outlive them and stay where it is.
    // Assigning a fresh gateway_map to the same object is fine: functions handed out earlier then
    // work on the new contents.
    gateway_registers registers()
    {
        gateway_registers g;
        g.read_slot = [this](uint16_t index, uint16_t& word, uint16_t unit) {
            log.push_back("read slot " + std::to_string(unit) + ":" + std::to_string(index));
            if (refuse) return false;
            const auto it = slot_words.find({unit, index});
            word = it == slot_words.end() ? free_slot : it->second;
            return true;
        };
        g.write_slot = [this](uint16_t index, uint16_t word, uint16_t unit) {
            log.push_back("write slot " + std::to_string(unit) + ":" + std::to_string(index) + "=" + std::to_string(word));
            if (refuse) return false;
            slot_words[{unit, index}] = word;
            return true;
        };
        g.write_entry = [this](uint32_t entry, const trigger_entry& bytes) {
            log.push_back("write entry " + std::to_string(entry));
            if (refuse) return false;
            entries[entry] = bytes;
            return true;
        };
        g.read_entry = [this](uint32_t entry, trigger_entry& bytes) {
            log.push_back("read entry " + std::to_string(entry));
            const auto it = entries.find(entry);
            if (refuse || it == entries.end()) return false;
            bytes = it->second;
            return true;
        };
        g.find_free_entry = [this](uint32_t) { return free_entry; };
        return g;
    }
};

// Joins two scripted ends: the receiver is a twin on the virtual bus whose tables can be read
// back, and the gateway is a real settings object whose register traffic goes to gateway_map. A
// test opens channel 1, acts on the page like a user, and compares the twin's tables, the gateway
// log and the gateway's cache.
class ZephalCrossline : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_zephal_pages_once();
        // The hook lives outside the fixture, so TearDown() takes it away again for the tests that
        // follow.
        page_services().read_devices_on_select = [] { return true; };
        auto made = std::make_unique<zephal_receiver_twin>();
        // The bus takes ownership below; this plain pointer is kept to script the twin and is good
        // as long as the bus holds it.
        twin = made.get();
        twin->tables[254] = {7, 0x12, 0x34, 4, 0x01, 0x02, 4};
        // Channel 1 in local operation: command 5 in entry 4 with flags 0x40 in entry 6, flags
        // 0xC7 for CmdY in entry 7, function 2 in entry 8. Tests compare against these twelve
        // bytes to show that the receiver was left as it was.
        twin->tables[1] = {0x03, 0x8B, 0, 0, 5, 0, 0x40, 0xC7, 2, 0, 0x3D, 0};
        b.bus->add_device(std::move(made));
        gateway = std::make_shared<DALIHollin>();
        line = std::make_shared<DALIHollinLine>(b.bus, 1);  // the second line: bit 2
        gateway->get_lines()[1] = line;
        // Runs after the line has taken its place in the array, so that the line is there to be
        // linked.
        gateway->link_lines();
        b.list.networks.push_back(gateway);
        device = line->get_or_add_sub_device(7, 9, 5);
        device->short_address = 9;
        device->build = 0;
        device->name = L"Zephal Receiver";
        device->settings = std::make_shared<ZephalReceiver_DeviceSettings>();
        page = std::make_unique<ZephalReceiverProperties>();
        page->ask = [](const std::wstring&, unsigned) { return IDNO; };
        // The functions are made anew on each request but work on the same map, so state and log
        // carry over between page commands.
        page->gateway_access = [this](CDALIDevice&) { return registers.registers(); };
        page->resize(900, 600);
    }
    void TearDown() override
    {
        // The page goes first: its hook points into the fixture, where the register map, declared
        // last, would otherwise be destroyed before the page.
        page.reset();
        page_services().read_devices_on_select = nullptr;
    }
    // Two reads are needed: the first is made on the page as activated, the second, after the
    // selection, reads the channel and with it the gateway slot. A failed ASSERT in here leaves
    // this helper, not the calling test.
    void open_channel_1()
    {
        page->activate(device->id, line);
        page->bus_command(page_command::read);
        page->select_channel(1);
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    }
    ZephalReceiverPage* panel() { return dynamic_cast<ZephalReceiverPage*>(page->get_current_panel()); }
    ZephalReceiver_DeviceSettings& held() { return static_cast<ZephalReceiver_DeviceSettings&>(*device->settings); }
    DALIHollinSettings& cache() { return static_cast<DALIHollinSettings&>(*gateway->settings); }
    // The value is looked up as item data, not as an index. setCurrentIndex() does not send
    // activated, so the signal is emitted by hand to make it a user's choice.
    void choose(const char* name, int value)
    {
        auto* combo = page->get_current_panel()->widget()->findChild<QComboBox*>(name);
        ASSERT_TRUE(combo) << name;
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << name << " " << value;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The destination is set before the click, so it is already in place when the page switches to
    // crossline.
    void go_crossline(uint8_t selector, uint8_t address_byte)
    {
        panel()->gateway_destination()->set_destination(selector, address_byte);
        panel()->crossline_button()->click();
    }

    // Declared first and so destroyed last: the line uses its bus and the gateway stands in its
    // network list.
    page_bench b{false};
    zephal_receiver_twin* twin = nullptr;
    std::shared_ptr<DALIHollin> gateway;
    std::shared_ptr<DALIHollinLine> line;
    device_ptr device;
    std::unique_ptr<ZephalReceiverProperties> page;
    gateway_map registers;
};

}  // namespace

TEST_F(ZephalCrossline, AChannelIsRegisteredInTheGatewayAndSendsItsTriggerCommands)
{
    open_channel_1();
    // The page is not shown, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the control would appear along with the panel.
    ASSERT_TRUE(panel()->crossline_button()->isVisibleTo(panel())) << "a line of a gateway without -B";
    EXPECT_TRUE(panel()->local_button()->isChecked());
    EXPECT_FALSE(panel()->gateway_destination()->isVisibleTo(panel()));
    go_crossline(0x02, 0x8B);  // line 2, group 5
    EXPECT_TRUE(page->is_modified());
    EXPECT_TRUE(panel()->gateway_destination()->isVisibleTo(panel()));
    EXPECT_FALSE(page->get_current_panel()->widget()->findChild<QComboBox*>("destination_1")->isVisibleTo(panel()));
    EXPECT_FALSE(page->get_current_panel()->widget()->findChild<QComboBox*>("destination_1_number")->isVisibleTo(panel()));
    const hollin_destination chosen = panel()->gateway_destination()->get_destination();

    // Slot of channel 1 at address 9 on the line of bit 2: index 109, unit 2;
    // the channel's read found it free.
    EXPECT_EQ(registers.log.back(), "read slot 2:109");
    // A free slot is cached as the free word, not left out: at() would throw for a missing key.
    // That cached word is why the apply below logs no slot read.
    EXPECT_EQ(cache().ctrl_device_slots.at(make_ctrl_slot_key(9, 1, 2)), free_slot);
    registers.log.clear();
    page->bus_command(page_command::apply);
    ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
    // Free, so an entry is taken and written.
    EXPECT_EQ(registers.log, (std::vector<std::string>{"write slot 2:109=7", "write slot 2:109=7", "write entry 7"}));
    // The destination comes from the control's own answer, so the test does not fix how it codes
    // the group set as 0x8B. The rest is the channel's former table: function 2 and entry 9, then
    // CmdX 5 with 0x40, then CmdY 0 with 0xC7.
    const trigger_entry expected_entry{chosen.selector, chosen.address_byte, 2, 0, 5, 0x40, 0, 0xC7, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(registers.entries[7], expected_entry);
    EXPECT_EQ(cache().ctrl_device_slots.at(make_ctrl_slot_key(9, 1, 2)), 7);
    ASSERT_TRUE(cache().cross_line_table.is_valid(7));

    // The receiver runs the trigger commands: CmdX and CmdY as command lists,
    // entry 11 their length, the two commands from entry 16.
    const std::vector<uint8_t> table{0x03, 0x8B, 0,    0,    5,    5,    0x60, 0x60, 2,    0,    0x3D, 6,    0, 0,
                                     0,    0,    0x43, 0x25, 0x12, 0x41, 0x00, 0x80, 0x43, 0x25, 0x12, 0x81, 0x00, 0x80};
    // Twelve entries have grown to 28: CmdX lies in 16 to 21 and CmdY in 22 to 27, each five
    // command bytes and the end byte 0x80, which is the 6 in entry 11. Entries 0 to 3 and 8 to 10
    // are kept.
    EXPECT_EQ(twin->tables[1], table);
    EXPECT_TRUE(is_crossline_channel(held(), *device, 1));

    // Read again: the page shows the gateway's destination and the commands
    // its entry holds, not the trigger commands.
    page->bus_command(page_command::read);
    ASSERT_EQ(page->operation_result, 1);
    EXPECT_TRUE(panel()->crossline_button()->isChecked());
    EXPECT_EQ(panel()->gateway_destination()->get_destination(), chosen);
    // The receiver's table has a 5 here too, but with flags 0x60 that is the code of a command
    // list; this 5 is the command kept in the gateway entry.
    EXPECT_EQ(panel()->control_value("cmdx"), 5);
    EXPECT_EQ(panel()->control_value("function"), 2);
    EXPECT_FALSE(page->is_modified());
}

TEST_F(ZephalCrossline, BackToLocalOperationFreesTheSlot)
{
    // The gateway still names entry 7 for a channel whose own table is local, the state that the
    // apply has to clear up.
    registers.slot_words[std::pair<uint16_t, uint16_t>(2, 109)] = 7;
    open_channel_1();
    registers.log.clear();
    page->bus_command(page_command::apply);  // still local
    ASSERT_EQ(page->operation_result, 1);
    // The slot holds an entry, so the apply asks it again and then writes 65535, the free word.
    EXPECT_EQ(registers.log, (std::vector<std::string>{"read slot 2:109", "write slot 2:109=65535"}))
        << "a channel of its own table keeps the entry";
    EXPECT_EQ((registers.slot_words[std::pair<uint16_t, uint16_t>(2, 109)]), free_slot);
    EXPECT_EQ(twin->tables[1], (std::vector<uint8_t>{0x03, 0x8B, 0, 0, 5, 0, 0x40, 0xC7, 2, 0, 0x3D, 0}));
}

TEST_F(ZephalCrossline, MacrosAndARefusingGatewayWriteNothing)
{
    open_channel_1();
    go_crossline(0x01, 0xFE);
    choose("cmdy", 1000 + 1);  // the first macro on CmdY of function 2
    twin->log.clear();
    registers.log.clear();
    // The reads left a 1 here. With -1 set beforehand, an unchanged value shows that the apply
    // ended before any operation ran.
    page->operation_result = -1;
    page->bus_command(page_command::apply);
    EXPECT_EQ(page->operation_result, -1) << "the store refused: no write";
    EXPECT_TRUE(page->is_modified());
    EXPECT_TRUE(registers.log.empty());
    EXPECT_TRUE(twin->log.empty()) << "nothing is sent";

    choose("cmdy", 0);
    // Set only now, with the macro gone, so the apply gets past the store and fails at the
    // gateway. The registration comes before the receiver's write, which is why the twin's table
    // stays as it was.
    registers.refuse = true;
    page->bus_command(page_command::apply);
    EXPECT_NE(page->operation_result, 1);
    EXPECT_EQ(twin->tables[1], (std::vector<uint8_t>{0x03, 0x8B, 0, 0, 5, 0, 0x40, 0xC7, 2, 0, 0x3D, 0}))
        << "a registration that failed leaves the receiver alone";
}

TEST_F(ZephalCrossline, OnlyLinesOfAGatewayWithoutBOfferIt)
{
    // The article text is set before the channel is opened, as it decides whether the page offers
    // crossline.
    gateway->set_article_text("-B");
    open_channel_1();
    EXPECT_FALSE(panel()->crossline_button()->isVisibleTo(panel()));
    EXPECT_TRUE(page->get_current_panel()->widget()->findChild<QComboBox*>("destination_1")->isVisibleTo(panel()));
    auto* separator = page->get_current_panel()->widget()->findChild<QFrame*>("operation_separator");
    ASSERT_TRUE(separator);
    EXPECT_FALSE(separator->isVisibleTo(panel())) << "a line of a gateway, but no crossline channel";
}

// Reading a channel below a gateway without "-B" reads the channel's slot
// into the gateway's cache and, when the slot names an entry, that trigger
// entry: a channel in crossline operation then shows the destination and
// the commands of its gateway entry. Below a "-B" gateway nothing is asked.
TEST_F(ZephalCrossline, ReadingAChannelMirrorsItsGatewaySlotAndEntry)
{
    // Channel 1 in crossline form: CmdX and CmdY command lists (device code
    // 5, flags 0x60),
    // entry 11 = 6, the two trigger commands of address 9, channel 1.
    const std::vector<uint8_t> crossline_table{0x03, 0x8B, 0,    0,    5,    5,    0x60, 0x60, 2,    0,
                                               0x3D, 6,    0,    0,    0,    0,    0x43, 0x25, 0x12, 0x41,
                                               0x00, 0x80, 0x43, 0x25, 0x12, 0x81, 0x00, 0x80};
    // The gateway's entry: line 2, group 5; function 2, entry 9 = 0; CmdX 5
    // flags 0x40; CmdY 0 flags 0xC7.
    const trigger_entry entry{0x02, 0x8A, 2, 0, 5, 0x40, 0, 0xC7, 0, 0, 0, 0, 0, 0};
    struct case_t {
        const char* name;
        const char* article;
        // Without a value no word is put into the map, and read_slot() then answers the free word.
        std::optional<uint16_t> slot;  // the slot word the gateway holds (none: 0xFFFF)
        std::vector<std::string> asked;
        bool shown_crossline;
    };
    // The receiver's table has the crossline form in each case, so what the page shows is decided
    // by the gateway: a free slot gives local operation although the trigger commands are in the
    // channel.
    const case_t cases[] = {
        {"slot names entry 7", "", 7, {"read slot 2:109", "read entry 7"}, true},
        {"slot free", "", std::nullopt, {"read slot 2:109"}, false},
        {"a -B gateway", "-B", 7, {}, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        gateway->set_article_text(c.article);
        twin->tables[1] = crossline_table;
        registers = gateway_map{};
        if (c.slot) registers.slot_words[std::pair<uint16_t, uint16_t>(2, 109)] = *c.slot;
        registers.entries[7] = entry;
        // Drops what the case before cached, so a slot or entry found later comes from this case.
        cache().ctrl_device_slots.clear();
        cache().cross_line_table.valid.reset();
        open_channel_1();
        // The last read of the channel alone.
        registers.log.clear();
        // Opening the channel filled the cache as well; it is emptied again so that the checks see
        // the work of the single read below.
        cache().ctrl_device_slots.clear();
        cache().cross_line_table.valid.reset();
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        EXPECT_EQ(registers.log, c.asked);
        const uint32_t code = make_ctrl_slot_key(9, 1, 2);
        if (!c.asked.empty()) {
            ASSERT_TRUE(cache().ctrl_device_slots.count(code));
            EXPECT_EQ(cache().ctrl_device_slots.at(code), c.slot.value_or(0xFFFF));
        } else {
            // Below a "-B" gateway the slot must be missing from the cache, not merely cached as
            // free.
            EXPECT_FALSE(cache().ctrl_device_slots.count(code));
        }
        EXPECT_EQ(cache().cross_line_table.is_valid(7), c.shown_crossline);
        // The button's state is compared only for an empty article text, since a "-B" gateway does
        // not show the button.
        if (!c.article[0]) EXPECT_EQ(panel()->crossline_button()->isChecked(), c.shown_crossline);
        auto* separator = page->get_current_panel()->widget()->findChild<QFrame*>("operation_separator");
        ASSERT_TRUE(separator);
        EXPECT_EQ(separator->isVisibleTo(panel()), c.shown_crossline) << "the separator goes with crossline";
        if (c.shown_crossline) {
            const hollin_destination shown = panel()->gateway_destination()->get_destination();
            EXPECT_EQ(shown.selector, 0x02);
            EXPECT_EQ(shown.address_byte, 0x8A);
            EXPECT_EQ(panel()->control_value("function"), 2);
            EXPECT_EQ(panel()->control_value("cmdx"), 5);
        }
    }
}


// A preset ends the receiver's crossline operation: before the receiver is
// initialised, its sixteen slots in the gateway (line 2, short address 9 +
// 100 per channel) are set free, and each slot the gateway took leaves the
// gateway's cache; a slot the gateway refuses stays cached.
TEST_F(ZephalCrossline, APresetFreesTheReceiversSixteenGatewaySlots)
{
    struct case_t {
        const char* name;
        bool refuse;
        bool cached_after;
    };
    for (const case_t& c : {case_t{"gateway takes them", false, false}, case_t{"gateway refuses", true, true}}) {
        SCOPED_TRACE(c.name);
        registers = gateway_map{};
        // The device is read while the gateway still answers; the refusal is switched on after the
        // cache is prepared, so it meets the preset alone.
        page->activate(device->id, line);
        page->bus_command(page_command::read);
        ASSERT_EQ(page->operation_result, 1) << wstring_to_utf8(page->last_message());
        ASSERT_FALSE(page->preset_names().empty());
        // Replaces the waiting time of the preset, so the test does not sleep.
        page->settle = [](std::chrono::milliseconds) {};
        // The cache key is the line bit in the upper half and address + 100 * channel in the
        // lower: 9 for channel 0, 1509 for channel 15. Checking the first and the last channel
        // catches a loop that stops short at either end.
        const uint32_t channel_0 = 2u << 16 | 9u, channel_15 = 2u << 16 | (9u + 1500u);
        cache().ctrl_device_slots[channel_0] = 7;
        cache().ctrl_device_slots[channel_15] = 8;
        registers.log.clear();
        registers.refuse = c.refuse;
        twin->log.clear();
        page->activate_preset(0);
        std::vector<std::string> expected;
        // Slots 9, 109 and so on up to 1509, in channel order. The list is the same for both
        // cases: a refused write is logged too and must not end the loop.
        for (int k = 0; k < 16; ++k) expected.push_back("write slot 2:" + std::to_string(9 + 100 * k) + "=65535");
        std::vector<std::string> writes;
        // Only the writes are compared, so slot reads made along the way do not disturb the
        // result.
        for (const std::string& line : registers.log)
            if (line.rfind("write", 0) == 0) writes.push_back(line);
        EXPECT_EQ(writes, expected);
        EXPECT_EQ(cache().ctrl_device_slots.count(channel_0) == 1, c.cached_after);
        EXPECT_EQ(cache().ctrl_device_slots.count(channel_15) == 1, c.cached_after);
        bool preset_sent = false;
        // Looks for 0xFA among the receiver's frames, in the refused case as well: a gateway that
        // does not answer must not hold up the preset.
        for (const auto& f : twin->own_frames()) preset_sent = preset_sent || f.first == 0xFA;
        EXPECT_TRUE(preset_sent) << "the preset is chosen all the same";
    }
}
