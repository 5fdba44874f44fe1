// The three-channel 0-10 V converter against a bus that answers like the
// Korrel device: its version, parameter byte and one table per channel.

#include <gtest/gtest.h>

#include <set>

#include "configurator/adapters/adapter_services.h"
#include "configurator/identification/tests/scripted_bus.h"
#include "configurator/io/control/korrel_io.h"
#include "configurator/io/gear/three_channel_0_10v_io.h"
#include "configurator/model/dali_network.h"
#include "configurator/settings/dali2_device_settings.h"
#include "platform/archive/archive.h"

namespace {

// Runs the converter's read and write against a scripted bus and checks the device's settings, the
// simulated tables and the frames sent. The fixture prepares a two-channel device and a bus hook
// that answers for the version and the parameter byte, while other messages fall through to the
// scripted bus. The write tests first read, then clone and edit the settings, so they start from
// known values. The wire log is cleared before a step whose frames are to be checked. The feature
// set is shared by the whole process and is filled anew for each test.
std::set<int>& features()
{
    // The hook installed in SetUp captures nothing and looks into this set at each call, so
    // assigning a new set changes the answers without installing the hook again.
    static std::set<int> f;
    return f;
}

// Gives n consecutive bytes, so a cell's value tells its table and place: run(11, 0x40) ends with
// 0x4A in cell 10.
std::vector<uint8_t> run(size_t n, uint8_t from)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
    return v;
}

class Converter0To10V : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Assigned for each test because the static set outlives the fixture and one test empties
        // it.
        features() = {84, 85};
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        bus->short_address = 3;
        bus->korrel_class = 5;
        bus->korrel_tables[0] = run(11, 0x10);
        bus->korrel_tables[1] = run(11, 0x40);
        device = network->get_or_add_sub_device(11, 3, 5);
        // The suffix makes this a two-channel device, which matches the two tables filled above.
        device->article_suffix = "X-2-HS";
        device->settings = std::make_shared<_3x0_10v_DALI_DeviceSettings>();
        answer(0x23, 17);
    }
    void TearDown() override { adapter_services().device_supports_feature = nullptr; }

    // The version and the parameter byte, which the scripted device has not of its own.
    void answer(int version, std::optional<int> parameter_byte, std::function<std::optional<int>(const wire_message&)> more = {})
    {
        // An empty optional leaves the message to the scripted bus, a value replaces its answer,
        // and -2 stands for no answer. The capture by copy keeps the values and the extra handler
        // alive after answer() has returned.
        bus->fault = [=](size_t, const wire_message& m) -> std::optional<int> {
            // The extra handler is asked first, so a test can override the fixed answers as well
            // as add new ones.
            if (more)
                if (const auto r = more(m)) return r;
            if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
            if ((m.data & 0xFF) == korrel::query_version) return version;
            if ((m.data & 0xFF) == 0xE2) return parameter_byte.value_or(-2);
            if ((m.data & 0xFF) == 0xE1) return -2;
            return std::nullopt;
        };
    }
    // The cast is unchecked, so this may be called only while the device holds the converter's
    // settings class.
    _3x0_10v_DALI_DeviceSettings& held() { return static_cast<_3x0_10v_DALI_DeviceSettings&>(*device->settings); }
    std::vector<uint8_t> opcodes() const
    {
        std::vector<uint8_t> out;
        for (const wire_message& m : bus->wire) out.push_back(static_cast<uint8_t>(m.data & 0xFF));
        return out;
    }

    std::shared_ptr<scripted_bus> bus = std::make_shared<scripted_bus>();
    // Built from the bus, so it has to be declared after it: members are initialised in the order
    // of declaration.
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>(bus);
    device_ptr device;
    _3x0_10VDALI_IO io;
};

TEST_F(Converter0To10V, AReadFillsBothTablesTheModeAndTheFirmware)
{
    EXPECT_EQ(io.read_device(*device), io_success);
    // The version byte 0x23 is split into its two digits: 2 goes to the high byte and 3 to the low
    // byte, which gives 0x203.
    EXPECT_EQ(device->firmware, 0x203);
    EXPECT_EQ(held().operating_mode, 17);
    // Bit 3 tells that the mode is known. Bits 0 and 1 stand for the tables of channels 0 and 1.
    EXPECT_TRUE(held().validity.test(3));
    EXPECT_TRUE(held().channels.at(1).has_values(0, 11));
    EXPECT_EQ(held().channels.at(1)[10], optional_byte(0x4A));
    EXPECT_TRUE(held().validity.test(0) && held().validity.test(1));

    // The second table does not answer: only its bit goes.
    auto selected = std::make_shared<int>(-1);
    // The read frame does not name its table, so the handler remembers the number that the last
    // 0x50 frame carried in its DTR. The number is held by a shared pointer because the handler is
    // copied into the bus hook and has to keep one common state.
    answer(0x23, 17, [selected](const wire_message& m) -> std::optional<int> {
        if (m.message_type != protocol::bus_message::ready_25) return std::nullopt;
        if ((m.data & 0xFF) == 0x50) *selected = m.dtr_dt & 0xFF;
        if ((m.data & 0xFF) == 0x44 && *selected == 1) return -2;
        return std::nullopt;
    });
    EXPECT_EQ(io.read_device(*device), io_partial);
    EXPECT_TRUE(held().validity.test(0));
    EXPECT_FALSE(held().validity.test(1));

    device->settings = std::make_shared<BaseDALI2DeviceSettings>();
    bus->wire.clear();
    // The class of the settings is checked before anything is sent, which the empty wire log
    // shows.
    EXPECT_EQ(io.read_device(*device), io_wrong_settings);
    EXPECT_TRUE(bus->wire.empty());
}

TEST_F(Converter0To10V, AWriteSendsEveryKnownEntryAndAKnownModeOnly)
{
    ASSERT_EQ(io.read_device(*device), io_success);
    auto edit = std::shared_ptr<BaseDeviceSettings>(device->settings->clone());
    auto& w = static_cast<_3x0_10v_DALI_DeviceSettings&>(*edit);
    // Changed on the converter since the read: the unedited write brings it back.
    bus->korrel_tables[0][3] = 0x00;
    bus->wire.clear();
    EXPECT_EQ(io.write_device(*device, w), io_success);
    // The read gave 0x10 + 3 = 0x13 here. The edited copy never changed the cell, so a write that
    // sent only differences would have left the 0x00 standing.
    EXPECT_EQ(bus->korrel_tables[0][3], 0x13);
    ASSERT_FALSE(bus->wire.empty());
    EXPECT_EQ(bus->wire.front().data & 0xFF, 0xE1u) << "the mode as read";
    EXPECT_EQ(bus->wire.front().dtr_dt & 0xFF, 17);
    std::set<int> selected;
    for (const wire_message& m : bus->wire)
        if ((m.data & 0xFF) == 0x50) selected.insert(m.dtr_dt & 0xFF);
    EXPECT_EQ(selected, (std::set<int>{0, 1})) << "both tables";

    // An entry not known is not sent.
    w.get_channel_table(0)[5].reset();
    // A marker that neither the read nor the edit contains. If it is still there after the write,
    // cell 5 was skipped, and 0x16 in cell 6 shows that the gap does not end the table.
    bus->korrel_tables[0][5] = 0x99;
    bus->wire.clear();
    w.get_channel_table(1)[4] = 0x02;
    w.operating_mode = 33;
    EXPECT_EQ(io.write_device(*device, w), io_success);
    ASSERT_FALSE(bus->wire.empty());
    EXPECT_EQ(bus->wire.front().data & 0xFF, 0xE1u);
    EXPECT_EQ(bus->wire.front().dtr_dt & 0xFF, 33);
    EXPECT_NE(bus->wire.front().flags & bus_send_flags::send_twice, 0) << "a configuration command";
    EXPECT_EQ(bus->korrel_tables[1][4], 0x02);
    EXPECT_EQ(held().channels.at(1)[4], optional_byte(0x02)) << "the device's settings follow";
    EXPECT_EQ(bus->korrel_tables[0][5], 0x99);
    EXPECT_EQ(bus->korrel_tables[0][6], 0x16);

    // A mode never read is never sent.
    w.validity.reset(3);
    // The value is set but its validity bit is cleared, and the bit decides whether the mode is
    // sent.
    w.operating_mode = 1;
    bus->wire.clear();
    EXPECT_EQ(io.write_device(*device, w), io_success);
    for (uint8_t op : opcodes()) EXPECT_NE(op, 0xE1);
}

TEST_F(Converter0To10V, AFailedFirstTableEndsTheWriteBeforeTheSecond)
{
    ASSERT_EQ(io.read_device(*device), io_success);
    auto edit = std::shared_ptr<BaseDeviceSettings>(device->settings->clone());
    auto& w = static_cast<_3x0_10v_DALI_DeviceSettings&>(*edit);
    // Both tables get a new value, so the simulated tables would show it if the write went on to
    // channel 1.
    w.get_channel_table(0)[2] = 0x77;
    w.get_channel_table(1)[2] = 0x78;
    // Only the 0x51 frames fail, with -5. Reading and selecting a table work as before, so the
    // write gets as far as the first table's data.
    answer(0x23, 17, [](const wire_message& m) -> std::optional<int> {
        if (m.message_type == protocol::bus_message::ready_25 && (m.data & 0xFF) == 0x51) return -5;
        return std::nullopt;
    });
    bus->wire.clear();
    EXPECT_EQ(io.write_device(*device, w), io_command_failed);
    EXPECT_NE(bus->korrel_tables[1][2], 0x78);
    for (const wire_message& m : bus->wire)
        EXPECT_FALSE((m.data & 0xFF) == 0x50 && (m.dtr_dt & 0xFF) == 1) << "channel 1 never selected";
}

TEST_F(Converter0To10V, FrameCountsAndTheRecord)
{
    features() = {};
    device->article_suffix = "";
    device->ident_read = true;
    // The small case: no features, one channel and an identification already read. The case below
    // has both features, three channels and the identification still to be read.
    EXPECT_EQ(_3x0_10VDALI_IO::get_read_frame_count(*device), 14);
    features() = {84, 85};
    device->article_suffix = "A-3-HS";
    device->ident_read = false;
    EXPECT_EQ(_3x0_10VDALI_IO::get_read_frame_count(*device), 68);

    _3x0_10v_DALI_DeviceSettings s;
    s.get_channel_table(2)[5] = 9;
    // The validity bit of the mode is not set here, yet the value has to come back from the
    // record.
    s.operating_mode = 33;
    platform::CArchive out;
    s.Serialize(out);
    platform::CArchive in(out.buffer());
    _3x0_10v_DALI_DeviceSettings back;
    back.Serialize(in);
    // Nothing may be left over, which shows that the reader takes exactly the bytes the writer put
    // out.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(back.operating_mode, 33);
    EXPECT_EQ(back.channels.at(2).table_number, 2);
    EXPECT_EQ(back.channels.at(2)[5], optional_byte(9));
}

}  // namespace
