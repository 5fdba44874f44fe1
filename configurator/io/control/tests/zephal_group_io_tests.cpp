// The BT5 group transmitter and receiver on their simulated twins.

#include <gtest/gtest.h>

#include <functional>

#include "configurator/io/control/tests/input_sim_access.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/zephal_group_io.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/model/dali_device.h"

namespace {

using cells = std::vector<int>;

// Wires one twin, a recording bus and a one-network document around the IO under test. A test
// changes the twin's banks or a settings object, calls read_device or write_device, and then
// compares the result, the frames the bus recorded, and the cells now in the twin or in the
// device's settings.
template <class Settings, class IO>
struct group_bench {
    explicit group_bench(bool receiver)
    {
        bus->slow_mode = false;
        auto twin = make_sim_zephal_group(5, receiver);
        sim = twin.get();
        // The twins start without a text: give them one.
        DALI2MemoryBank& text = sim24_bank(*sim, 2);
        // Cell 0 names the bank's last cell, 0x22 = 34, so the text has the 32 cells 3 to 34. Cell
        // 2 is the lock byte, and 0xFF means locked.
        text[0] = 0x22;
        text[2] = 0xFF;
        for (int c = 3; c <= 0x22; ++c) text[c] = 0;
        text[3] = 'G';
        text[4] = 'T';
        bus->add_device(std::move(twin));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, 5, device_class::dali2_control_device);
        device->settings = std::make_shared<Settings>();
        device->settings_backup = std::make_shared<Settings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    // The constructor registered the address of the member list. It is withdrawn here, while list
    // still exists, so that no pointer to a dead bench stays behind.
    ~group_bench() { set_io_document_networks(nullptr); }
    // Lists the cells of the write frames in sending order: frame 0xC50458 has 0xC5 on top and
    // gives cell 4. Cell 2 is left out because it holds the lock, not data. The frame does not
    // carry the bank, so writes to banks 2 and 3 run together in one list.
    cells written() const
    {
        cells out;
        for (const auto& f : bus->sent)
            if ((f.data >> 16) == 0xC5 && ((f.data >> 8) & 0xFF) != 2) out.push_back(static_cast<int>((f.data >> 8) & 0xFF));
        return out;
    }
    // The cast is unchecked. It holds only while the device carries this bench's Settings class,
    // so it must not be used after a test has put in another class.
    Settings& settings() { return static_cast<Settings&>(*device->settings); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    IO io;
};

using transmitter_bench = group_bench<ZephalBT5_Grp_Trm_DeviceSettings, Zephal_BT5_Group_Tr_IO>;
using receiver_bench = group_bench<ZephalBT5_Grp_Rcv_DeviceSettings, Zephal_BT5_Group_Rcv_IO>;

void text_cells(BaseDALI2ControlDeviceSettings& s, std::initializer_list<int> values)
{
    DALI2MemoryBank& b = s.get_memory_bank(2);
    int c = 3;
    for (int v : values) b[c++] = static_cast<uint8_t>(v);
}

}  // namespace

TEST(ZephalGroup, ReadFillsTheTextAndTheSettingsBlock)
{
    receiver_bench b(true);
    EXPECT_FALSE(b.io.supports_io_action(io_read));
    EXPECT_EQ(b.io.get_read_step_count(*b.device), 28);
    EXPECT_EQ(transmitter_bench(false).io.get_read_step_count(*b.device), 27);

    const io_results_t r = b.io.read_device(*b.device);
    EXPECT_TRUE(r == io_success || r == io_partial) << r;
    // The bench put zeros in the twin up to cell 34, so an absent cell 6 shows that the read
    // stopped, not that the twin had nothing there.
    const DALI2MemoryBank& text = b.settings().get_memory_bank(2);
    EXPECT_EQ(text[3], 'G');
    EXPECT_EQ(text[5], 0);
    EXPECT_FALSE(text[6].has_value());  // the text ends at its zero byte
    const DALI2MemoryBank& block = b.settings().get_memory_bank(3);
    EXPECT_EQ(block[3], 0xFF);
    EXPECT_EQ(block[5], 0x81);

    // Another settings class: 4, no bank frame.
    b.device->settings = std::make_shared<ZephalBT5_Grp_Trm_DeviceSettings>();
    EXPECT_EQ(b.io.read_device(*b.device), io_wrong_settings);
}

TEST(ZephalGroup, TextLengthsAndStepCounts)
{
    struct row {
        std::vector<int> values;  // cells from 3; -1 leaves the rest absent
        unsigned length;
        int steps;
    };
    std::vector<int> long_text(29, 'x');
    // Steps are 15 plus the text length. The zero byte counts, so A, B, 0 gives 3 and 18; 29 cells
    // without one count as the full 32 and give 47.
    const row rows[] = {
        {{'A', 'B', 0}, 3, 18},
        {{'A', 'B'}, 2, 17},
        {{}, 0, 15},
        {long_text, 32, 47},
    };
    for (const row& r : rows) {
        ZephalBT5_Grp_Trm_DeviceSettings s;
        DALI2MemoryBank& b = s.get_memory_bank(2);
        // A list that ends early leaves the following cells without a value: {'A', 'B'} sets 3 and
        // 4, and the length stops at the absent cell 5.
        for (size_t i = 0; i < r.values.size(); ++i) b[3 + i] = static_cast<uint8_t>(r.values[i]);
        EXPECT_EQ(zephal_group_text_length(b), r.length);
        transmitter_bench t(false);
        EXPECT_EQ(t.io.get_write_step_count(*t.device, s), r.steps);
        // Cells 3 and 4 make a whole block for the transmitter, which adds 10 steps: the first row
        // goes from 18 to 28.
        s.get_memory_bank(3)[3] = 1;
        s.get_memory_bank(3)[4] = 2;
        EXPECT_EQ(t.io.get_write_step_count(*t.device, s), r.steps + 10);
    }
    ZephalBT5_Grp_Rcv_DeviceSettings other;
    transmitter_bench t(false);
    EXPECT_EQ(t.io.get_write_step_count(*t.device, other), -1);
}

TEST(ZephalGroup, WriteSendsTheTextAndOnlyAWholeBlock)
{
    receiver_bench b(true);
    ZephalBT5_Grp_Rcv_DeviceSettings page;
    text_cells(page, {'R', 'X', 0});
    page.get_memory_bank(3)[3] = 0x11;
    page.get_memory_bank(3)[4] = 0x22;
    ASSERT_EQ(b.io.write_device(*b.device, page), io_success);
    EXPECT_EQ(b.written(), (cells{3, 4, 5}));  // the block lacks cell 5: not written
    EXPECT_EQ(sim24_bank(*b.sim, 2)[4], 'X');
    EXPECT_EQ(sim24_bank(*b.sim, 2)[2], 0xFF);

    page.get_memory_bank(3)[5] = 0x33;
    b.bus->sent.clear();
    ASSERT_EQ(b.io.write_device(*b.device, page), io_success);
    // One run of 3, 4, 5 belongs to the text, which is sent again in full although it did not
    // change. The other belongs to the block, complete now that cell 5 is set.
    EXPECT_EQ(b.written(), (cells{3, 4, 5, 3, 4, 5}));
    EXPECT_EQ(sim24_bank(*b.sim, 3)[5], 0x33);

    // A text of 29 cells writes cells up to 34, only those holding a value.
    ZephalBT5_Grp_Rcv_DeviceSettings full;
    for (int c = 3; c <= 31; ++c) full.get_memory_bank(2)[c] = 'a';
    // Cells 32 and 34 stay absent and are skipped, while the zero in 33 lies beyond the gap and is
    // still sent. The list is therefore 3 to 31 and then 33; these settings have no bank 3, so
    // nothing follows.
    full.get_memory_bank(2)[33] = 0;
    b.bus->sent.clear();
    ASSERT_EQ(b.io.write_device(*b.device, full), io_success);
    cells expected;
    for (int c = 3; c <= 31; ++c) expected.push_back(c);
    expected.push_back(33);
    EXPECT_EQ(b.written(), expected);

    // A cell the twin refuses fails the write with 5; the bank is locked again.
    sim24_bank(*b.sim, 3)[4].reset();
    EXPECT_EQ(b.io.write_device(*b.device, page), io_command_failed);
    EXPECT_EQ(sim24_bank(*b.sim, 3)[2], 0xFF);

    // An abort mid-write passes out after the relock.
    sim24_bank(*b.sim, 3)[4] = 0;
    // The hook below looks at the last recorded frame, so the log must start empty. A 0xC5 frame
    // left from the failed write would start the count too early.
    b.bus->sent.clear();
    size_t first_text_write = 0;
    // Zero in first_text_write means that no write frame has been seen yet. If the hook first
    // finds a 0xC5 frame behind it at index 4, it stores 4, and the call for index 5 raises the
    // abort flag. Lock byte writes count here too, since cell 2 is not filtered out.
    b.bus->before = [&](size_t index) {
        if (first_text_write == 0 && !b.bus->sent.empty() && (b.bus->sent.back().data >> 16) == 0xC5)
            first_text_write = index;
        if (first_text_write && index == first_text_write + 1) b.bus->abort_flag = true;
    };
    EXPECT_THROW(b.io.write_device(*b.device, page), DALIOperationAborted);
    b.bus->before = {};
    EXPECT_EQ(sim24_bank(*b.sim, 2)[2], 0xFF);

    // Wrong class: 4; no short address: no frame.
    ZephalBT5_Grp_Trm_DeviceSettings other;
    EXPECT_EQ(b.io.write_device(*b.device, other), io_wrong_settings);
    b.device->short_address = 255;
    b.bus->sent.clear();
    b.io.write_device(*b.device, page);
    b.io.read_device(*b.device);
    // The log holds the frames of both calls above, as it was cleared only once. An empty log
    // passes as well.
    for (const auto& f : b.bus->sent) EXPECT_NE(f.data >> 16, 0xC5u);
    for (const auto& f : b.bus->sent) EXPECT_NE(f.data >> 16, 0xC1u);
}

namespace {

// Settings of a BT5 device as a read of its twin leaves them.
template <class Bench>
std::shared_ptr<BaseDeviceSettings> read_from_twin(bool receiver)
{
    Bench b(receiver);
    const io_results_t r = b.io.read_device(*b.device);
    EXPECT_TRUE(r == io_success || r == io_partial) << r;
    // The bench with its bus, twin and network ends here; the shared pointer keeps the settings
    // alive for the caller.
    return b.device->settings;
}

}  // namespace

TEST(ZephalGroupSettings, AReadIsNeededUntilPairingNumberGroupAndDeviceCellsAreKnown)
{
    const auto transmitter = read_from_twin<transmitter_bench>(false);
    const auto receiver = read_from_twin<receiver_bench>(true);
    EXPECT_FALSE(transmitter->is_read_required()) << "the twin's read fills everything";
    EXPECT_FALSE(receiver->is_read_required());
    EXPECT_TRUE(ZephalBT5_Grp_Trm_DeviceSettings().is_read_required()) << "no bank 3";
    EXPECT_TRUE(ZephalBT5_Grp_Rcv_DeviceSettings().is_read_required());

    using change = std::function<void(BaseDALI2ControlDeviceSettings&)>;
    // The two expectations differ only for the group: the receiver needs bank 3 cell 5, while the
    // transmitter gets by without it. Missing capabilities force a read for neither.
    struct row {
        const char* name;
        change apply;
        bool transmitter_needs, receiver_needs;
    } rows[] = {
        {"the flag", [](auto& s) { s.set_read_required(); }, true, true},
        {"no bank 3", [](auto& s) { s.banks.erase(3); }, true, true},
        {"pairing high byte", [](auto& s) { s.get_memory_bank(3)[3].reset(); }, true, true},
        {"pairing low byte", [](auto& s) { s.get_memory_bank(3)[4].reset(); }, true, true},
        {"group", [](auto& s) { s.get_memory_bank(3)[5].reset(); }, false, true},
        {"power cycle notification", [](auto& s) { s.parameters.cells[4].reset(); }, true, true},
        {"application controller", [](auto& s) { s.parameters.cells[5].reset(); }, true, true},
        {"operating mode", [](auto& s) { s.parameters.cells[6].reset(); }, true, true},
        {"capabilities", [](auto& s) { s.parameters.cells[7].reset(); }, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clones keep the rows independent. Without them the bank erased in one row would still be
        // missing in the next.
        auto t = transmitter->clone();
        auto v = receiver->clone();
        r.apply(static_cast<BaseDALI2ControlDeviceSettings&>(*t));
        r.apply(static_cast<BaseDALI2ControlDeviceSettings&>(*v));
        EXPECT_EQ(t->is_read_required(), r.transmitter_needs);
        EXPECT_EQ(v->is_read_required(), r.receiver_needs);
    }
}

TEST(ZephalGroupSettings, AnOfflineDeviceStartsWithPairingNumberFF00AndGroupZero)
{
    auto transmitter = std::make_shared<CDALIDevice>(428, 5, device_class::dali2_control_device);
    auto receiver = std::make_shared<CDALIDevice>(429, 6, device_class::dali2_control_device);
    transmitter->settings = std::make_shared<ZephalBT5_Grp_Trm_DeviceSettings>();
    receiver->settings = std::make_shared<ZephalBT5_Grp_Rcv_DeviceSettings>();
    ZephalBT5_Grp_Trm_DeviceSettings::init_offline_defaults(*transmitter);
    ZephalBT5_Grp_Rcv_DeviceSettings::init_offline_defaults(*receiver);

    for (const auto& device : {transmitter, receiver}) {
        const auto& s = static_cast<const BaseDALI2ControlDeviceSettings&>(*device->settings);
        SCOPED_TRACE(device->type);
        EXPECT_EQ(s.parameters.get_cells(0, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 255, 0, 3}));
        const DALI2MemoryBank& text = s.find_bank(2);
        // 0x1F = 31 is the last cell, so the default text has the 29 cells 3 to 31, not the 32 of
        // the bench's twin.
        EXPECT_EQ(text[0], 0x1F);
        EXPECT_FALSE(text[1].has_value());
        EXPECT_EQ(text[2], 0xFF);
        EXPECT_TRUE(text.has_values(3, 29));
        EXPECT_EQ(text.get_cells(3, 29), std::vector<uint8_t>(29, 0));
        EXPECT_FALSE(text[32].has_value());
        const DALI2MemoryBank& block = s.find_bank(3);
        EXPECT_EQ(block.get_u16_be(3), 0xFF00);
        EXPECT_FALSE(s.is_read_required()) << "the defaults are a complete set";
    }
    EXPECT_FALSE(static_cast<const BaseDALI2ControlDeviceSettings&>(*transmitter->settings).find_bank(3)[5].has_value());
    EXPECT_EQ(static_cast<const BaseDALI2ControlDeviceSettings&>(*receiver->settings).find_bank(3)[5], 0x81);

    // Each class gives its defaults to its own settings only.
    auto other = std::make_shared<CDALIDevice>(429, 7, device_class::dali2_control_device);
    other->settings = std::make_shared<ZephalBT5_Grp_Rcv_DeviceSettings>();
    ZephalBT5_Grp_Trm_DeviceSettings::init_offline_defaults(*other);
    EXPECT_FALSE(static_cast<const BaseDALI2ControlDeviceSettings&>(*other->settings).has_memory_bank(3));
}

namespace {

// Made from a DALI-2 device's settings, the pair takes that object's DALI-2
// data with empty instance and bank maps; made from control-device settings
// it takes the maps too.
template <class Settings>
void check_made_from_base()
{
    BaseDALI2ControlDeviceSettings control;
    control.parameters.cells[6] = uint8_t{2};  // operating mode
    control.get_memory_bank(3)[3] = uint8_t{0x12};
    // Called for its side effect: asking for instance 0 creates its entry, which makes the
    // instance map one entry long.
    control.get_instance_parameters(0);
    // The same object seen as its base class. The static type picks the constructor, so the bank
    // and the instance are left behind although the object has them.
    const BaseDALI2DeviceSettings& dali2 = control;

    const Settings from_dali2(dali2);
    EXPECT_EQ(from_dali2.parameters.cells[6], optional_byte(2));
    EXPECT_TRUE(from_dali2.banks.empty());
    EXPECT_TRUE(from_dali2.instances.empty());

    const Settings from_control(control);
    EXPECT_EQ(from_control.parameters.cells[6], optional_byte(2));
    ASSERT_TRUE(from_control.has_memory_bank(3));
    EXPECT_EQ(from_control.find_bank(3)[3], optional_byte(0x12));
    EXPECT_EQ(from_control.instances.size(), 1u);
}

TEST(ZephalGroupSettings, MadeFromADali2OrAControlDevicesSettings)
{
    check_made_from_base<ZephalBT5_Grp_Trm_DeviceSettings>();
    check_made_from_base<ZephalBT5_Grp_Rcv_DeviceSettings>();
}

TEST(ZephalGroupSettings, CopiesAreEqualAndAnotherGroupMakesThemDiffer)
{
    ZephalBT5_Grp_Rcv_DeviceSettings a;
    a.get_memory_bank(3)[3] = uint8_t{0xFF};
    a.get_memory_bank(3)[4] = uint8_t{0x00};
    a.get_memory_bank(3)[5] = uint8_t{0x81};  // group 0
    // The copy must own its banks. If it shared them with a, the change to b's cell 5 would reach
    // a as well and the two would stay equal.
    ZephalBT5_Grp_Rcv_DeviceSettings b = a;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.get_memory_bank(3)[5] = uint8_t{0x83};  // group 1
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    ZephalBT5_Grp_Trm_DeviceSettings t;
    ZephalBT5_Grp_Trm_DeviceSettings u = t;
    EXPECT_TRUE(t == u);
    u.get_memory_bank(3)[3] = uint8_t{0x12};
    EXPECT_TRUE(t != u);
}

}  // namespace
