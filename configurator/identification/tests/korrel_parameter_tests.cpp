/*
 * Checks the table reads and writes of Korrel devices frame by frame against a scripted bus that
 * holds the tables as byte vectors. The fixture gives bus and device the same class and address,
 * and korrel_frames() turns the recorded messages into comparable tuples. Faults are injected by
 * message index or by content. The index counts from the last clearing of the wire, so tests that
 * run several operations clear it in between. Progress is counted through a real window message
 * queue, which has to be emptied before the count is read.
 */
#include <gtest/gtest.h>

#include "configurator/identification/identification.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/progress_tracker.h"

namespace {

// A page with a window on the test thread: counts the step messages that
// reach the window and keeps a step total like a device page.
class counting_page : public progress_page {
public:
    counting_page()
    {
        // The callback runs only when a message is dispatched, so steps_seen stays behind the
        // posted steps until steps() is called.
        window_ = platform::CreateWindow([this](platform::HWND, platform::UINT message, platform::WPARAM,
                                                platform::LPARAM) -> platform::LRESULT {
            if (message == progress_page::step_message) ++steps_seen;
            return 0;
        });
    }
    ~counting_page() override { platform::DestroyWindow(window_); }
    platform::HWND progress_window() const override { return window_; }
    int progress_steps() const override { return total; }
    void set_progress_steps(int steps) override { total = steps; }

    // Delivers what was posted so far.
    int steps()
    {
        platform::MSG msg;
        while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
        return steps_seen;
    }

    int total = 0;

private:
    platform::HWND window_ = 0;
    int steps_seen = 0;
};

// A 25-bit frame on the wire as (class, address, opcode, extra or -1).
struct korrel_wire {
    int cls, address, opcode, extra;
    bool operator==(const korrel_wire&) const = default;
};

class KorrelParameters : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus->short_address = 3;
        bus->korrel_class = 5;
        device = network->get_or_add_sub_device(6, 3, 5);
    }

    // Splits a 25-bit frame into its bytes: data 0x050750 becomes class 5, address 0x07 and opcode
    // 0x50. A 16-bit message has no class byte and gets 16 in its place, which keeps both kinds
    // apart in one list.
    std::vector<korrel_wire> korrel_frames() const
    {
        std::vector<korrel_wire> out;
        for (const wire_message& m : bus->wire) {
            if (m.message_type == protocol::bus_message::ready_16) {
                out.push_back({16, static_cast<int>(m.data >> 8), static_cast<int>(m.data & 0xFF), -1});
                continue;
            }
            // The flag tells whether an extra byte was sent at all. Without it the field is
            // reported as -1, so that a missing byte differs from an extra byte of 0.
            const bool extra = m.flags & bus_send_flags::dtr_supplied;
            out.push_back({static_cast<int>(m.data >> 16), static_cast<int>(m.data >> 8 & 0xFF),
                           static_cast<int>(m.data & 0xFF), extra ? (m.dtr_dt & 0xFF) : -1});
        }
        return out;
    }

    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>(bus);
    device_ptr device;
};

TEST_F(KorrelParameters, ReadAsksTheEntryCountAndReadsThatManyEntries)
{
    std::vector<uint8_t> table(14);
    // The values begin at 100, so an entry number stored by mistake in place of a value would
    // show.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(100 + i);
    bus->korrel_tables[4] = table;
    korrel_parameter_list list{4, 2, -1, {}};
    counting_page progress;
    // A total below the reported 14 entries, so the read has to raise it.
    progress.total = 5;
    const int result = device->read_korrel_parameters(5, list, address_mode::short_address, 3, &progress);
    // The device counts its whole table (14); the read starts at entry 2.
    EXPECT_EQ(list.count, 14);
    EXPECT_EQ(result, -2);  // entries run out after entry 13
    for (int n = 2; n < 14; ++n) EXPECT_EQ(list.values[n], table[n]) << n;
    EXPECT_EQ(list.values[14], -2);
    EXPECT_EQ(progress.total, 14);
    EXPECT_EQ(progress.steps(), static_cast<int>(bus->wire.size()));  // one message per frame
    const auto frames = korrel_frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0], (korrel_wire{5, 0x07, 0x50, 4}));
    EXPECT_EQ(frames[1], (korrel_wire{5, 0x07, 0x51, 2}));
    EXPECT_EQ(frames[2], (korrel_wire{5, 0x07, 0x44, -1}));
    // Two selections and the count query, then 13 entry reads: 12 answered ones for entries 2 to
    // 13 and the unanswered one for entry 14 that ends the read.
    EXPECT_EQ(frames.size(), 3u + 13u);

    // A device that answers 12 to the count query: entries first..first+11.
    bus->korrel_tables[4].resize(12);
    bus->wire.clear();
    // From entry 0 the reported count matches the table exactly. The last read is entry 11, it is
    // answered, and the result is a success.
    korrel_parameter_list own{4, 0, -1, {}};
    EXPECT_TRUE(device->read_korrel_parameters_own(own, nullptr));
    EXPECT_EQ(own.count, 12);
    EXPECT_EQ(own.values[11], table[11]);
    EXPECT_EQ(bus->wire.size(), 3u + 12u);
}

TEST_F(KorrelParameters, FailedSetUpOrCountEndsTheRead)
{
    bus->korrel_tables[1] = {1, 2, 3};
    struct Case {
        size_t failing_message;
        int code;
        int expected;
        size_t messages;
    };
    // Message 0 selects the table, 1 selects the entry, 2 asks the count and 3 reads the first
    // entry. The message count shows that nothing follows the failed frame.
    const Case cases[] = {
        {0, -3, -3, 1},   // the table selection collided: nothing read from a wrong table
        {2, -10, -10, 3}, // the count query failed
        {3, -3, -3, 4},   // the first entry read failed: the read ends there
    };
    for (const Case& c : cases) {
        bus->wire.clear();
        bus->fault = [&](size_t i, const wire_message&) -> std::optional<int> {
            if (i == c.failing_message) return c.code;
            return std::nullopt;
        };
        korrel_parameter_list list{1, 0, -1, {}};
        EXPECT_EQ(device->read_korrel_parameters(5, list, address_mode::short_address, 3, nullptr), c.expected);
        EXPECT_EQ(bus->wire.size(), c.messages);
    }
    // The retrying read runs the whole sequence a second time.
    size_t faults = 0;
    // The count is given in the list below, so no count query is sent and message 3 is the read of
    // the second entry. The wire is not cleared between the attempts, so the second one starts at
    // message 4 and meets no fault.
    bus->fault = [&](size_t i, const wire_message&) -> std::optional<int> {
        if (i == 3 && faults++ == 0) return -3;
        return std::nullopt;
    };
    bus->wire.clear();
    korrel_parameter_list list{1, 0, 3, {}};
    bus->korrel_tables[1].push_back(4);
    EXPECT_TRUE(device->read_korrel_parameters_retry(5, list, address_mode::short_address, 3, nullptr));
    EXPECT_EQ(list.values[2], 3);
}

TEST_F(KorrelParameters, CountedTableStoresItsCountFirst)
{
    bus->korrel_tables[2] = {3, 40, 41};
    korrel_parameter_list list{2, 0, -1, {}};
    EXPECT_TRUE(device->read_korrel_table_counted(list, nullptr));
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.values[0], 3);
    EXPECT_EQ(list.values[2], 41);
    // Two selections, the entry that holds the count, and two more entries.
    EXPECT_EQ(bus->wire.size(), 5u);
    bus->korrel_tables[2] = {5, 40};  // claims more entries than it has
    // The count of 5 asks for entries 1 to 4, but entry 2 is already missing, so the read fails
    // there.
    EXPECT_FALSE(device->read_korrel_table_counted(list, nullptr));

    // Without a short address the own-address forms would be broadcasts.
    const device_ptr unaddressed = network->get_or_add_sub_device(6, 255, 5);
    bus->wire.clear();
    EXPECT_FALSE(unaddressed->read_korrel_table_counted(list, nullptr));
    EXPECT_FALSE(unaddressed->read_korrel_parameters_own(list, nullptr));
    EXPECT_TRUE(bus->wire.empty());
}

TEST_F(KorrelParameters, WriteUsesSingleEntriesBelowTwoAndTheBlockFormAbove)
{
    // The value sits at index 4, its entry number, and not at the start of values.
    korrel_parameter_list one{7, 4, 1, {}};
    one.values[4] = 0x42;
    ASSERT_TRUE(device->write_korrel_parameters(5, one, address_mode::short_address, 3, nullptr, false));
    EXPECT_EQ(korrel_frames(), (std::vector<korrel_wire>{{5, 0x07, 0x50, 7}, {5, 0x07, 0x51, 4}, {5, 0x07, 0x52, 0x42}}));
    EXPECT_EQ(bus->korrel_tables[7].at(4), 0x42);

    bus->wire.clear();
    korrel_parameter_list three{7, 1, 3, {}};
    three.values[1] = 10;
    three.values[2] = 11;
    three.values[3] = 12;
    counting_page progress;
    // The finish flag is set here, so the closing 0xA1 frame is expected after the end of the
    // block.
    ASSERT_TRUE(device->write_korrel_parameters(5, three, address_mode::short_address, 3, &progress, true));
    EXPECT_EQ(korrel_frames(), (std::vector<korrel_wire>{{5, 0x07, 0x50, 7},
                                                         {5, 0x07, 0x51, 1},
                                                         {5, 0xA5, 0x00, -1},
                                                         {5, 0x07, 0x53, -1},
                                                         {16, 0xA3, 10, -1},
                                                         {16, 0xA3, 11, -1},
                                                         {16, 0xA3, 12, -1},
                                                         {5, 0x07, 0x54, -1},
                                                         {16, 0xA1, 0x00, -1}}));
    // The total covers three values and the four frames around them. The two further steps counted
    // next are the table selection before and the closing frame after.
    EXPECT_EQ(progress.total, 7);
    EXPECT_EQ(progress.steps(), 9);
    // Entries 1 to 3 are replaced, entry 0 stays 0, and entry 4 keeps the 0x42 of the single
    // write, so the block touched nothing outside its range.
    EXPECT_EQ(bus->korrel_tables[7], (std::vector<uint8_t>{0, 10, 11, 12, 0x42}));
}

TEST_F(KorrelParameters, WriteRefusesBadListsAndReportsBusFailures)
{
    korrel_parameter_list failed_read{7, 0, 2, {}};
    failed_read.values[0] = 5;
    failed_read.values[1] = -2;  // a read that got no answer
    EXPECT_FALSE(device->write_korrel_parameters(5, failed_read, address_mode::short_address, 3, nullptr, false));
    // The list is checked as a whole before the first frame. Otherwise the good value in entry 0
    // could be written before the bad one is met.
    EXPECT_TRUE(bus->wire.empty());

    korrel_parameter_list ok{7, 0, 2, {}};
    EXPECT_FALSE(device->write_korrel_parameters(5, ok, address_mode::short_address, 64, nullptr, false));
    EXPECT_TRUE(bus->wire.empty());  // short address 64 is no address

    // After the two selections, message 2 is the 0xA5 frame that precedes the block. The wire is
    // still empty at this point, so the index fits without clearing.
    bus->fault = [](size_t i, const wire_message&) -> std::optional<int> {
        if (i == 2) return -3;
        return std::nullopt;
    };
    EXPECT_FALSE(device->write_korrel_parameters(5, ok, address_mode::short_address, 3, nullptr, false));
    // The wire now holds messages of the write before, so this fault picks the closing frame by
    // its content. The block itself goes through, and still the write has to report false.
    bus->fault = [](size_t, const wire_message& m) -> std::optional<int> {
        if (m.message_type == protocol::bus_message::ready_16 && m.data == 0xA100) return -10;
        return std::nullopt;
    };
    EXPECT_FALSE(device->write_korrel_parameters(5, ok, address_mode::short_address, 3, nullptr, true));
}

TEST(KorrelAddress, AddressBytesOfTheModes)
{
    struct Case {
        int mode, address;
        std::optional<uint8_t> byte;
    };
    // The limits of each range with their neighbours: short 63 gives 63 * 2 + 1 = 0x7F, group 15
    // gives 0x81 + 30 = 0x9F. In mode 0 the byte is taken as given with its lowest bit set, and
    // 0xA5 is refused because it has none of the accepted forms.
    const Case cases[] = {
        {address_mode::short_address, 0, 0x01}, {address_mode::short_address, 63, 0x7F},
        {address_mode::short_address, 64, std::nullopt}, {address_mode::short_address, 255, std::nullopt},
        {address_mode::group, 0, 0x81},         {address_mode::group, 15, 0x9F},
        {address_mode::group, 16, std::nullopt}, {address_mode::broadcast, 0, 0xFF},
        {address_mode::broadcast_unaddressed, 0, 0xFD}, {0, 0xFB, 0xFB},
        {0, 0x0A, 0x0B},                        {0, 0xA5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(korrel_address_byte(c.mode, c.address), c.byte) << c.mode << "/" << c.address;
}

}  // namespace
