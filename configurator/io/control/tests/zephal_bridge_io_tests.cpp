// The wireless bridge on its simulated twin: steps, the pages' operations,
// and the master's filter banks computed from the tree behind its slaves.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <functional>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/input_family_settings.h"
#include "configurator/io/control/tests/input_sim_access.h"
#include "configurator/io/control/tests/sim24_access.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/settings/cell_image_xml.h"

namespace {

using texts = std::vector<std::string>;
using cells = std::vector<int>;
using Bridge = Zephal2Bridge_DeviceSettings;

// Smallest content for which bridge_read_required answers false: bank 7 cell 3, a pairing count of
// 0 in bank 5 cell 3, and bank 6 cells 3 to 7. The count of 0 matters because a higher one would
// also demand the cells of the entries it names. The read-required cases start from this and break
// one thing each.
Bridge complete_bridge_settings()
{
    Bridge s;
    s.get_memory_bank(7)[3] = 1;
    s.get_memory_bank(5)[3] = 0;
    DALI2MemoryBank& info = s.get_memory_bank(6);
    info[3] = 0;
    for (int c = 4; c <= 7; ++c) info[c] = 0;
    return s;
}

// Ties one simulated bridge at short address 5 to a device node with the same address, on a bus
// that records its frames. The node carries two separate settings objects: settings() holds what
// was read from the device, page() what the user edited, and write steps compare the two. The
// constructor also fills process-wide hooks, so a later bench replaces those of an earlier one.
struct bridge_bench {
    explicit bridge_bench(int type = 441)
    {
        bus->slow_mode = false;
        auto owned = make_sim_zephal_bridge(5);
        sim = owned.get();
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(type, 5, device_class::dali2_control_device);
        device->type = type;
        device->settings = std::make_shared<Bridge>();
        device->settings_backup = std::make_shared<Bridge>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
        tree_services().bridge_mode = zephal_bridge_mode;
        // Tests lower this cell to put higher banks out of reach: with 5 the bridge still gives
        // bank 5 but no longer bank 6.
        register_adapter_families(settings_families());
        // The bank layout of a bridge with a work frequency, and filter banks.
        twin(0)[2] = 29;  // the last bank: the filter banks' end
        DALI2MemoryBank& mode = twin(7);
        mode[0] = 0x0A;
        for (int c = 4; c <= 10; ++c) mode[c] = 0;
        // Cell 0 names the last cell of a bank: 0x50 gives bank 8 cells up to 80, 0x19 gives a
        // filter bank cells up to 25. The cells are set to 0 because a cell without a value makes
        // a write to it fail, which other tests use on purpose.
        for (uint8_t bank = 8; bank <= 29; ++bank) {
            DALI2MemoryBank& f = twin(bank);
            f[0] = bank == 8 ? 0x50 : 0x19;
            f[2] = 0xFF;
            for (int c = 3; c <= f[0].value(); ++c) f[c] = 0;
        }
        // Short times, so that the tests in which the bridge never finishes its collection end
        // quickly. The destructor puts the default-constructed timing back.
        bridge_collect_timing_of_tests() = {std::chrono::milliseconds(1), std::chrono::milliseconds(60)};
    }
    // The document hook holds the address of this bench's own list, so it must be cleared before
    // the member dies. The feature, mode and timing hooks go as well, or they would carry over
    // into the next test.
    ~bridge_bench()
    {
        set_io_document_networks(nullptr);
        adapter_services().device_supports_feature = nullptr;
        tree_services().bridge_mode = nullptr;
        bridge_collect_timing_of_tests() = {};
    }
    texts step_names(io_actions kind)
    {
        texts out;
        for (const io_action& a : io.get_io_action_vector(kind, *device)) out.push_back(a.name);
        return out;
    }
    io_results_t run(io_actions kind, const std::string& name)
    {
        return run_named_step(io, kind, *device, name);
    }
    // DIRECT WRITE MEMORY data cells as bank:cell, in order.
    cells written() const
    {
        // The write frame itself carries cell and value but no bank, so the bank is tracked from
        // the frames before it: 0xC1 0x31 has it in the last byte, 0xC7 in the middle one. It
        // stays in force until the next such frame, and -1 stands for none seen yet.
        cells out;
        int bank = -1;
        for (const auto& f : bus->sent) {
            const uint32_t b1 = f.data >> 16, b2 = (f.data >> 8) & 0xFF, b3 = f.data & 0xFF;
            if (b1 == 0xC1 && b2 == 0x31) bank = static_cast<int>(b3);
            if (b1 == 0xC7) bank = static_cast<int>(b2);
            // Cell 2 is left out because it is the lock cell, written around the data. The bank
            // times 1000 plus the cell stays unambiguous as a cell is at most 255: bank 11 cell 8
            // gives 11008.
            if (b1 == 0xC5 && b2 != 2) out.push_back(bank * 1000 + static_cast<int>(b2));
        }
        return out;
    }
    void with_features(std::vector<int> features)
    {
        // The list is captured by value because the hook outlives this call. It ignores the device
        // asked about, so the answer is the same for the whole tree.
        adapter_services().device_supports_feature = [features](const CDALIDevice&, int f) {
            return std::find(features.begin(), features.end(), f) != features.end();
        };
    }
    // Reaches straight into the simulated memory without a frame, so preparing or checking the
    // twin does not disturb what the bus has recorded.
    DALI2MemoryBank& twin(uint8_t bank) { return sim24_bank(*sim, bank); }
    Bridge& settings() { return static_cast<Bridge&>(*device->settings); }
    Bridge& page() { return static_cast<Bridge&>(*device->settings_backup); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
    SimDeviceInterface* sim = nullptr;
    Zephal2BridgeIO io;
};

bool has(const texts& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// An empty optional clears the cell, which means the mode is not known; that is a different case
// from a mode of 0.
void set_mode(BaseDALI2ControlDeviceSettings& s, std::optional<uint8_t> mode)
{
    auto& cell = s.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell];
    if (mode) cell = *mode;
    else cell.reset();
}

}  // namespace

TEST(ZephalBridge, StepListsFollowTypeFeaturesAndModes)
{
    // The type alone decides here: 453 offers the step for the slaves' parameters, 441 does not,
    // although both benches use the same settings class and the same twin.
    bridge_bench b441(441);
    EXPECT_FALSE(has(b441.step_names(io_read), "Reading slave devices parameters"));
    EXPECT_TRUE(has(b441.step_names(io_read), "Reading paired devices"));
    bridge_bench b453(453);
    EXPECT_TRUE(has(b453.step_names(io_read), "Reading slave devices parameters"));

    bridge_bench b;
    EXPECT_FALSE(has(b.step_names(io_write), "Writing work frequency"));
    EXPECT_FALSE(has(b.step_names(io_write), "Writing range setting"));
    // Both features are switched on together, so this shows that the two steps depend on them but
    // not which number opens which step.
    b.with_features({155, 156});
    EXPECT_TRUE(has(b.step_names(io_write), "Writing work frequency"));
    EXPECT_TRUE(has(b.step_names(io_write), "Writing range setting"));

    // The mode step: both hold the same mode, or the page none: left out.
    set_mode(b.settings(), 0x80);
    set_mode(b.page(), 0x80);
    EXPECT_FALSE(has(b.step_names(io_write), "Writing Operating Mode"));
    set_mode(b.page(), std::nullopt);
    EXPECT_FALSE(has(b.step_names(io_write), "Writing Operating Mode"));
    set_mode(b.page(), 0x81);
    EXPECT_TRUE(has(b.step_names(io_write), "Writing Operating Mode"));
}

// Checks what each read puts into the stored settings, how far it reads into a list, and how a
// list that cannot be read in full is reported.
TEST(ZephalBridge, ReadsFillModePairingListAndFoundDevices)
{
    bridge_bench b;
    ASSERT_EQ(b.run(io_read, "Reading mode"), io_success);
    EXPECT_EQ(b.settings().get_memory_bank(7)[3], 1);
    EXPECT_EQ(zephal_bridge_mode(*b.device), 1);

    // Two paired devices on the twin, little-endian ids.
    DALI2MemoryBank& pairing = b.twin(5);
    pairing[3] = 2;
    // An entry takes six cells from cell 4 on: four for the id, lowest byte first, then two single
    // bytes. Entry 0 fills cells 4 to 9 and entry 1 cells 10 to 15, so cell 4 is 0x44 and cell 16
    // is the first that a count of 2 leaves unread.
    set_radio_entry(pairing, 0, {0x11223344, 0x5A, 7});
    set_radio_entry(pairing, 1, {0xA1B2C3D4, 0x72, 9});
    ASSERT_EQ(b.run(io_read, "Reading paired devices"), io_success);
    const DALI2MemoryBank& paired = b.settings().get_memory_bank(5);
    EXPECT_EQ(paired[4], 0x44);
    EXPECT_EQ(radio_entry_at(paired, 1), (radio_device_entry{0xA1B2C3D4, 0x72, 9}));
    EXPECT_FALSE(paired[16].has_value());  // only the two entries are read
    // The pairing step also reads the slave information of bank 6, which is why it can end as
    // partial further down.
    EXPECT_EQ(b.settings().get_memory_bank(6)[3], 0);

    // Found devices: the count, then the entries.
    DALI2MemoryBank& found = b.twin(4);
    found[3] = 1;
    set_radio_entry(found, 0, {0xCAFE0001, 0x93, 1});
    b.settings().get_memory_bank(4)[40] = 0x99;  // a stale entry byte is forgotten
    const std::vector<radio_device_entry> list = Zephal2BridgeIO::read_found_devices(*b.device);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, 0xCAFE0001u);
    // The last byte of a found entry is not handed on: the twin holds 1 there, yet the result
    // carries INT32_MIN as the mark for no value.
    EXPECT_EQ(list[0].extra, INT32_MIN);
    EXPECT_FALSE(b.settings().get_memory_bank(4)[40].has_value());

    // A count the bank cannot hold is read no further than cell 254.
    found[3] = 60;
    // Sixty entries of six cells from cell 4 would run to cell 363. The count comes from the
    // device, so it cannot be used as a loop limit without a bound.
    EXPECT_NO_THROW(Zephal2BridgeIO::read_found_devices(*b.device));
    // A slave-info bank out of reach: the pairing list is in, the step says
    // a part is missing rather than success.
    b.twin(0)[2] = 5;
    EXPECT_EQ(b.run(io_read, "Reading paired devices"), io_partial);
    // The static call returns a plain bool, so a partly read list counts as false here, while the
    // step can tell it apart as io_partial.
    EXPECT_FALSE(Zephal2BridgeIO::read_paired_devices(*b.device));
}

TEST(ZephalBridge, SlaveParametersStepOnTheSecondBridgeType)
{
    bridge_bench b(453);
    // The pairing count is taken from the stored settings, so it has to be there before the step
    // runs; no read of bank 5 comes first in this test.
    b.settings().get_memory_bank(5)[3] = 1;
    DALI2MemoryBank& list = b.twin(9);
    list[3] = 2;
    // Two entries of six cells start at 4 and 10. The step takes the first three of each, 4 to 6
    // and 10 to 12, which is why cell 7 stays empty although the twin has a value for it.
    for (int c = 4; c <= 15; ++c) list[c] = static_cast<uint8_t>(c);
    for (int c = 13; c <= 30; ++c) b.twin(8)[c] = static_cast<uint8_t>(c);
    // Plays the bridge finishing its work. The step writes 2 into cell 5 of bank 3 and waits for
    // it to become 0. Asking for the lock cell to be 0xFF as well holds the answer back until the
    // bank is locked again, so the cell does not change in the middle of the write.
    b.bus->before = [&](size_t) {
        if (b.twin(3)[5].value_or(0) == 2 && b.twin(3)[2] == 0xFF) b.twin(3)[5] = 0;
    };
    ASSERT_EQ(b.run(io_read, "Reading slave devices parameters"), io_success);
    b.bus->before = {};
    const DALI2MemoryBank& entries = b.settings().get_memory_bank(9);
    EXPECT_EQ(entries[6], 6);
    EXPECT_EQ(entries[10], 10);
    EXPECT_FALSE(entries[7].has_value());  // three cells of each entry
    EXPECT_EQ(b.settings().get_memory_bank(8)[26], 26);

    // A bridge that never finishes: 6, nothing stored.
    b.settings().get_memory_bank(8) = DALI2MemoryBank(8);
    EXPECT_EQ(b.run(io_read, "Reading slave devices parameters"), io_not_supported);
    EXPECT_FALSE(b.settings().get_memory_bank(8)[13].has_value());
}

TEST(ZephalBridge, PagesOperationsWriteExactlyTheirCellsAndRelock)
{
    bridge_bench b;
    std::vector<radio_device_entry> entries;
    // Five more than a pairing list takes: 20 entries are written and the rest is dropped without
    // an error. The last one kept is index 19, with id 0x1000 + 19 = 0x1013.
    for (uint32_t i = 0; i < 25; ++i) entries.push_back({0x1000 + i, static_cast<uint8_t>(i), 0});
    ASSERT_TRUE(Zephal2BridgeIO::write_paired_devices(*b.device, entries));
    EXPECT_EQ(b.twin(5)[3], 20);
    EXPECT_EQ(radio_entry_at(b.twin(5), 19).id, 0x1013u);
    EXPECT_EQ(b.twin(5)[2], 0xFF);
    const cells w = b.written();
    // Twenty entries of six cells and one count make 121 writes. Because the count goes last, the
    // bridge keeps its old count while the entries are being replaced.
    EXPECT_EQ(w.size(), 20u * 6 + 1);
    EXPECT_EQ(w.back(), 5003);  // the count after the entries
    EXPECT_EQ(radio_entry_at(b.settings().get_memory_bank(5), 19).id, 0x1013u);

    b.bus->sent.clear();
    ASSERT_TRUE(Zephal2BridgeIO::start_search(*b.device));
    ASSERT_TRUE(Zephal2BridgeIO::stop_search(*b.device));
    // Starting and stopping write the same cell and differ only in the value, so the 0 left on the
    // twin is the proof that the stop came last.
    EXPECT_EQ(b.written(), (cells{3003, 3003}));
    EXPECT_EQ(b.twin(3)[3], 0);
    EXPECT_EQ(b.twin(3)[2], 0xFF);

    b.bus->sent.clear();
    // Set to 1 first, so that the 0 afterwards must come from the operation and not from the
    // twin's initial state.
    b.twin(6)[3] = 1;
    ASSERT_TRUE(Zephal2BridgeIO::unbind_from_master(*b.device));
    EXPECT_EQ(b.written(), (cells{6003}));
    EXPECT_EQ(b.twin(6)[3], 0);

    // A write that fails leaves the stored list as it was.
    const DALI2MemoryBank before = b.settings().get_memory_bank(5);
    // Without a value the count cell refuses the write. Since it is the last one, the entry's six
    // cells go out before the failure, and still neither the stored list may change nor the bank
    // stay unlocked.
    b.twin(5)[3].reset();
    EXPECT_FALSE(Zephal2BridgeIO::write_paired_devices(*b.device, {entries[0]}));
    EXPECT_EQ(b.settings().get_memory_bank(5).cells, before.cells);
    EXPECT_EQ(b.twin(5)[2], 0xFF);

    // No short address: no frame.
    b.device->short_address = 255;
    b.bus->sent.clear();
    EXPECT_FALSE(Zephal2BridgeIO::start_search(*b.device));
    EXPECT_FALSE(Zephal2BridgeIO::write_paired_devices(*b.device, entries));
    EXPECT_TRUE(Zephal2BridgeIO::read_found_devices(*b.device).empty());
    EXPECT_EQ(b.run(io_read, "Reading mode"), io_not_supported);
    EXPECT_TRUE(b.bus->sent.empty());
}

TEST(ZephalBridge, WorkFrequencyAndRange)
{
    bridge_bench b;
    b.with_features({155, 156});
    DALI2MemoryBank& stored = b.settings().get_memory_bank(7);
    DALI2MemoryBank& page = b.page().get_memory_bank(7);
    // Stored and edited cells start out equal, so the first run counts as unchanged. Cell 23 of
    // the page's bank 8 stands for an earlier collected parameter and shows whether the step
    // throws such values away.
    for (int c = 7; c <= 10; ++c) stored[c] = page[c] = static_cast<uint8_t>(c);
    b.page().get_memory_bank(8)[23] = 5;

    // Unchanged: cells 7..10 only.
    ASSERT_EQ(b.run(io_write, "Writing work frequency"), io_success);
    EXPECT_EQ(b.written(), (cells{7007, 7008, 7009, 7010}));
    EXPECT_TRUE(b.page().get_memory_bank(8)[23].has_value());

    // Changed: the command cell follows and the collected parameters go.
    page[9] = 0x42;
    b.bus->sent.clear();
    ASSERT_EQ(b.run(io_write, "Writing work frequency"), io_success);
    EXPECT_EQ(b.written(), (cells{7007, 7008, 7009, 7010, 3005}));
    EXPECT_EQ(b.twin(3)[5], 1);
    EXPECT_EQ(b.twin(7)[9], 0x42);
    EXPECT_FALSE(b.page().get_memory_bank(8)[23].has_value());

    // Range: one cell, and none without a value.
    b.bus->sent.clear();
    // An empty cell 5 on the page means there is nothing to write, which counts as success and not
    // as a failure.
    ASSERT_EQ(b.run(io_write, "Writing range setting"), io_success);
    EXPECT_TRUE(b.bus->sent.empty());
    page[5] = 3;
    ASSERT_EQ(b.run(io_write, "Writing range setting"), io_success);
    EXPECT_EQ(b.written(), (cells{7005}));

    // A failing cell: 5, bank locked again; an abort passes out after the relock.
    b.twin(7)[8].reset();
    EXPECT_EQ(b.run(io_write, "Writing work frequency"), io_command_failed);
    EXPECT_EQ(b.twin(7)[2], 0xFF);
    b.twin(7)[8] = 0;
    b.bus->sent.clear();
    b.bus->before = [&](size_t index) {
        if (index == 5) b.bus->abort_flag = true;
    };
    // An abort leaves the step as an exception, so the caller gets no result code, and the
    // relocking has to work on that path too.
    EXPECT_THROW(b.run(io_write, "Writing work frequency"), DALIOperationAborted);
    b.bus->before = {};
    EXPECT_EQ(b.twin(7)[2], 0xFF);
}

TEST(ZephalBridge, SlaveParameterCollectionWaitsForTheBridge)
{
    bridge_bench b(453);
    b.settings().get_memory_bank(5)[3] = 2;
    // The twin has values up to cell 60, well past the two records. An empty cell in the result
    // therefore means it was not asked for, not that the bridge lacked it.
    for (int c = 13; c <= 60; ++c) b.twin(8)[c] = static_cast<uint8_t>(c);

    // A bridge that never clears the command cell: nothing after the wait.
    EXPECT_FALSE(Zephal2BridgeIO::measure_signal(*b.device, false).has_value());
    EXPECT_EQ(b.twin(3)[5], 2);
    EXPECT_EQ(b.twin(3)[2], 0xFF);

    // One that clears it: the header and the two records.
    b.bus->before = [&](size_t) {
        if (b.twin(3)[5].value_or(0) == 2 && b.twin(3)[2] == 0xFF) b.twin(3)[5] = 0;
    };
    b.bus->sent.clear();
    const auto records = Zephal2BridgeIO::measure_signal(*b.device, false);
    ASSERT_TRUE(records.has_value()) << ::testing::PrintToString(b.bus->texts());
    // Reading starts at cell 13 and, for two paired devices, ends at 36. Cell 21 lies in a gap
    // between the parts that are read, so the result must not be taken as one unbroken range.
    EXPECT_EQ((*records)[13], 13);
    EXPECT_EQ((*records)[36], 36);
    EXPECT_FALSE((*records)[37].has_value());
    EXPECT_FALSE((*records)[21].has_value());

    // A record that does not read fails the collection; nothing is stored.
    b.bus->before = [&](size_t) {
        if (b.twin(3)[5].value_or(0) == 2 && b.twin(3)[2] == 0xFF) b.twin(3)[5] = 0;
        // Bank 8 goes out of reach once the second record is located.
        if (!b.bus->sent.empty() && b.bus->sent.back().data == 0xC70821) b.twin(0)[2] = 7;
    };
    EXPECT_FALSE(Zephal2BridgeIO::read_signal_statistics(*b.device, false));
    EXPECT_FALSE(b.settings().get_memory_bank(8)[13].has_value());
    b.bus->before = {};
}

namespace {

// A master at 5 with two paired slaves; slave B behind it carries a control
// device at 40 and gear at 2.
struct filter_bench : bridge_bench {
    // The first paired id has no node in the tree and the second is the slave built here, so its
    // pairing index is 1. The master has mode 1 and the slave mode 0. The identification must be
    // marked valid, since the slave is matched to its entry by it.
    filter_bench()
    {
        DALI2MemoryBank& pairing = settings().get_memory_bank(5);
        pairing[3] = 2;
        set_radio_entry(pairing, 0, {0xAAAA0001, 0x5A, 0});
        set_radio_entry(pairing, 1, {0xBBBB0002, 0x5A, 0});
        settings().get_memory_bank(7)[3] = 1;
        slave = device->get_or_add_sub_device(441, 240, device_class::dali2_control_device);
        slave->type = 441;
        slave->ident_low = 0xBBBB0002;
        slave->set_valid(device_valid::ident);
        auto s = std::make_shared<Bridge>();
        s->get_memory_bank(7)[3] = 0;
        slave->settings = s;
        auto control = slave->get_or_add_sub_device(1, 40, device_class::dali2_control_device);
        control->groups = 0x0003;
        auto gear = slave->get_or_add_sub_device(2, 2, device_class::control_gear);
        gear->groups = 0x0010;
        // Without a short address this gear adds no address bit, but its groups must still get
        // through the filter.
        auto unaddressed = slave->get_or_add_sub_device(3, 255, device_class::control_gear);
        unaddressed->groups = 0x8000;
    }
    device_ptr slave;
};

}  // namespace

TEST(ZephalBridge, FilterBanksFollowTheTreeBehindEachSlave)
{
    filter_bench b;
    const auto filter = Zephal2BridgeIO::compute_slave_filter(*b.slave);
    ASSERT_TRUE(filter.has_value());
    // The bank is 10 plus the pairing index, here 10 + 1. Control device addresses start at cell 3
    // with eight to a cell, so 40 lands in cell 3 + 5, bit 0. Gear addresses start at cell 11 in
    // the same way, so gear 2 is bit 2, or 0x04.
    EXPECT_EQ(filter->bank_number(), 11);
    EXPECT_EQ((*filter)[8], 0x01);   // control device 40: cell 8 bit 0
    EXPECT_EQ((*filter)[11], 0x04);  // gear 2
    // Group masks are stored low byte first: the control device's from cell 19, the gear's in
    // cells 23 and 24. The masks 0x0010 and 0x8000 of the two gear together give 0x10 and 0x80.
    EXPECT_EQ((*filter)[19], 0x03);
    EXPECT_EQ((*filter)[23], 0x10);
    EXPECT_EQ((*filter)[24], 0x80);  // the unaddressed gear's groups count too
    EXPECT_EQ((*filter)[25], 0xFF);
    EXPECT_FALSE((*filter)[26].has_value());

    // A master that never stored the filter gets all of it, even incrementally.
    ASSERT_TRUE(Zephal2BridgeIO::update_slave_filter(*b.slave, false));
    // A full filter is cells 3 to 25, which makes 23 writes.
    EXPECT_EQ(b.written().size(), 23u);
    EXPECT_EQ(b.twin(11)[8], 0x01);
    EXPECT_EQ(b.twin(11)[2], 0xFF);
    b.bus->sent.clear();
    // With false only differences are sent, and the master now holds the same filter, so nothing
    // goes out. With true the whole bank is sent again. It is 23 cells and not 46 because the
    // first paired id has no node to compute from.
    ASSERT_TRUE(Zephal2BridgeIO::update_all_master_bridge_filters(*b.device, false));
    EXPECT_TRUE(b.bus->sent.empty());
    ASSERT_TRUE(Zephal2BridgeIO::update_all_master_bridge_filters(*b.device, true));
    EXPECT_EQ(b.written().size(), 23u);

    // One address added behind the slave: one cell.
    b.bus->sent.clear();
    ASSERT_TRUE(Zephal2BridgeIO::add_to_slave_filter(*b.slave, 41, true));
    // Address 41 is bit 1 of cell 3 + 41 / 8 = 8, so 0x01 becomes 0x03. Adding it again succeeds
    // without a frame because the bit is already set; 64 is refused, as short addresses end at 63.
    EXPECT_EQ(b.written(), (cells{11008}));
    EXPECT_EQ(b.twin(11)[8], 0x03);
    b.bus->sent.clear();
    EXPECT_TRUE(Zephal2BridgeIO::add_to_slave_filter(*b.slave, 41, true));
    EXPECT_TRUE(b.bus->sent.empty());
    EXPECT_FALSE(Zephal2BridgeIO::add_to_slave_filter(*b.slave, 64, true));

    // A slave without a valid identification, or a child in master mode.
    b.slave->validity = {};
    EXPECT_FALSE(Zephal2BridgeIO::update_slave_filter(*b.slave, true));
    b.slave->set_valid(device_valid::ident);
    static_cast<Bridge&>(*b.slave->settings).get_memory_bank(7)[3] = 1;
    EXPECT_FALSE(Zephal2BridgeIO::update_all_master_bridge_filters(*b.device, true));

    // Pairing index 20 has no filter bank.
    static_cast<Bridge&>(*b.slave->settings).get_memory_bank(7)[3] = 0;
    DALI2MemoryBank& pairing = b.settings().get_memory_bank(5);
    // The count is raised to 21 and entry 1 blanked, so that the slave's id is found at index 20
    // alone. That would need bank 30, past the last filter bank; index 19 gives bank 29 and is the
    // highest that works.
    pairing[3] = 21;
    set_radio_entry(pairing, 1, {0, 0, 0});
    set_radio_entry(pairing, 20, {0xBBBB0002, 0x5A, 0});
    EXPECT_THROW(Zephal2BridgeIO::compute_slave_filter(*b.slave), std::runtime_error);
    set_radio_entry(pairing, 20, {0, 0, 0});
    set_radio_entry(pairing, 19, {0xBBBB0002, 0x5A, 0});
    EXPECT_EQ(Zephal2BridgeIO::compute_slave_filter(*b.slave)->bank_number(), 29);
}

TEST(ZephalBridge, SlaveChildrenFollowThePairingList)
{
    filter_bench b;
    // A child whose id is not in the pairing list. The sync has to drop it, add the missing
    // 0xAAAA0001 and keep 0xBBBB0002.
    auto stale = b.device->get_or_add_sub_device(441, 241, device_class::dali2_control_device);
    stale->type = 441;
    stale->ident_low = 0xDEAD0000;
    stale->set_valid(device_valid::ident);
    Zephal2BridgeIO::sync_slave_bridges(*b.device);
    std::vector<uint32_t> ids;
    for (const device_ptr& c : b.device->get_children())
        if (c->type == 441) ids.push_back(c->ident_low);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{0xAAAA0001, 0xBBBB0002}));
    for (const device_ptr& c : b.device->get_children())
        if (c->ident_low == 0xAAAA0001) {
            // The first entry of the list takes 240, although slave B was created with that
            // address. Do not keep a short address of a slave node across a sync; the id is what
            // identifies it.
            EXPECT_EQ(c->short_address, 240);
            EXPECT_EQ(c->image_index, 40);
            EXPECT_EQ(c->product_code, 0x5A);
        }
    // The sync works from the stored pairing list alone and does not ask the bridge.
    EXPECT_TRUE(b.bus->sent.empty());

    // A slave bridge, or a bridge of type 453, changes nothing.
    const size_t before = b.slave->get_children().size();
    Zephal2BridgeIO::sync_slave_bridges(*b.slave);
    EXPECT_EQ(b.slave->get_children().size(), before);
}

TEST(ZephalBridgeSettings, ReadRequiredRules)
{
    EXPECT_FALSE(bridge_read_required(complete_bridge_settings())) << "banks 8 and 9 are not needed";
    EXPECT_FALSE(complete_bridge_settings().is_read_required());
    EXPECT_TRUE(Bridge().is_read_required()) << "fresh settings hold no bank";
    EXPECT_TRUE(bridge_read_required(BaseDALI2ControlDeviceSettings())) << "not bridge settings";
    // Each case spoils one thing in otherwise complete settings, so a failure points at a single
    // rule. Both the free function and the settings' own method are asked, since they must agree.
    const std::function<void(Bridge&)> cases[] = {
        [](auto& s) { s.read_required = true; },
        [](auto& s) { s.banks.erase(7); },
        [](auto& s) { s.banks.erase(5); },
        [](auto& s) { s.banks.erase(6); },
        [](auto& s) { s.get_memory_bank(7)[3].reset(); },
        [](auto& s) { s.get_memory_bank(5)[3].reset(); },
        [](auto& s) { s.get_memory_bank(5)[3] = 1; },  // one entry, none of its cells
        [](auto& s) {  // 20 entries there, a count of 21 names one more
            auto& pairing = s.get_memory_bank(5);
            // Twenty entries fill cells 4 to 123. A count of 21 also needs cells 124 to 129, which
            // are empty, so the list counts as unread.
            for (int c = 4; c < 4 + 6 * 20; ++c) pairing[c] = 0;
            pairing[3] = 21;
        },
        [](auto& s) { s.get_memory_bank(6)[3].reset(); },
        [](auto& s) { s.get_memory_bank(6)[7].reset(); },
    };
    int n = 0;
    for (const auto& change : cases) {
        Bridge s = complete_bridge_settings();
        change(s);
        EXPECT_TRUE(bridge_read_required(s)) << "case " << n;
        EXPECT_TRUE(s.is_read_required()) << "case " << n;
        ++n;
    }
    // The counterpart to the case with a count of 1: with cells 4 to 9 present the list is
    // complete. A value of 0 is enough, as it is presence that counts.
    Bridge paired = complete_bridge_settings();
    paired.get_memory_bank(5)[3] = 1;
    for (int c = 4; c < 10; ++c) paired.get_memory_bank(5)[c] = 0;
    EXPECT_FALSE(bridge_read_required(paired));
    EXPECT_FALSE(paired.is_read_required());
}

namespace {

std::vector<int32_t> section_ids(const std::vector<parameter_section>& sections)
{
    std::vector<int32_t> ids;
    for (const parameter_section& s : sections) ids.push_back(s.get_id());
    return ids;
}

// A settings file of a bridge whose description bank holds "Hall" and whose
// bank 7 says master.
void bridge_file(pugi::xml_document& file)
{
    Bridge source = complete_bridge_settings();
    DALI2MemoryBank& text = source.get_memory_bank(2);
    text[0] = 0x1F;
    text[2] = 0xFF;
    const char* hall = "Hall";
    // Five steps for four letters: the closing zero is copied too and lands in cell 7, where the
    // import test looks for it.
    for (int c = 0; c < 5; ++c) text[3 + c] = static_cast<uint8_t>(hall[c]);
    source.export_xml(file.append_child("device-settings"));
}

}  // namespace

TEST(ZephalBridgeSettings, TheImportOffersTheDescriptionAndNoApplicationController)
{
    const std::vector<parameter_section> sections = Bridge().get_parameter_sections();
    EXPECT_EQ(section_ids(sections), (std::vector<int32_t>{0, 1, 3, 4, Bridge::description_section}));
    EXPECT_EQ(sections.back().get_caption(), L"Description");
    EXPECT_FALSE(sections.back().get_default_state()) << "the description is taken only when chosen";
}

TEST(ZephalBridgeSettings, TheDescriptionBankIsImportedOnlyWhenItsSectionIsChosen)
{
    pugi::xml_document file;
    bridge_file(file);
    const pugi::xml_node node = file.child("device-settings");
    // Makes sure the file really has bank 2; without it the row that leaves the section unchosen
    // would pass for the wrong reason.
    ASSERT_TRUE(find_bank_element(node.child("dali-memory-banks"), 2));

    const auto chosen = [](bool description) {
        std::vector<parameter_section> sections = Bridge().get_parameter_sections();
        // The other sections stay selected in both variants, so the rows differ in the description
        // alone.
        for (parameter_section& s : sections) s.set_selected(s.get_id() != Bridge::description_section || description);
        return sections;
    };
    struct row {
        const char* name;
        bool description_chosen;
        bool bank_in_file;
        bool bank_taken;
    } rows[] = {
        {"chosen", true, true, true},
        {"not chosen", false, true, false},
        {"no bank 2 in the file", true, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pugi::xml_document copy;
        copy.append_copy(node);
        pugi::xml_node banks = copy.child("device-settings").child("dali-memory-banks");
        if (!r.bank_in_file) banks.remove_child(find_bank_element(banks, 2));
        Bridge target = complete_bridge_settings();
        // Marks the target's own text. Cell 0 is left empty on purpose: after an import it must
        // hold the file's 0x1F, and otherwise still be empty, which shows that no part of the bank
        // was taken.
        target.get_memory_bank(2)[3] = 'x';
        target.set_parameter_sections(chosen(r.description_chosen));
        EXPECT_TRUE(target.import_xml(copy.child("device-settings")));
        const DALI2MemoryBank& text = target.find_bank(2);
        if (r.bank_taken) {
            EXPECT_EQ(text[3], 'H');
            EXPECT_EQ(text[7], 0);
            EXPECT_EQ(text[0], 0x1F);
        } else {
            EXPECT_EQ(text[3], 'x') << "bank 2 stays as it was";
            EXPECT_FALSE(text[0].has_value());
        }
    }

    // A file without any bank list imports as well.
    pugi::xml_document bare;
    bare.append_copy(node).remove_child("dali-memory-banks");
    Bridge target = complete_bridge_settings();
    target.set_parameter_sections(chosen(true));
    EXPECT_TRUE(target.import_xml(bare.child("device-settings")));
    // Choosing the description must not create an empty bank 2 when the file has none to give.
    EXPECT_FALSE(target.has_memory_bank(2));
}

// Quiet mode around a bridge operation nests: an inner session on the same
// network sends nothing, so the devices are not released (TERMINATE) before
// the outer one ends; the outer then ends quiet mode once.
TEST(ZephalBridge, QuietSessionsNestWithoutReleasingTheDevices)
{
    bridge_bench b;
    b.bus->sent.clear();
    // Counts TERMINATE frames, 0xA100, which release the devices from quiet mode.
    const auto terminates = [&] {
        return std::count_if(b.bus->sent.begin(), b.bus->sent.end(), [](const auto& f) { return f.data == 0xA100; });
    };
    {
        bridge_quiet_session outer(*b.device);
        EXPECT_FALSE(outer.nested());
        const size_t opened = b.bus->sent.size();
        EXPECT_GT(opened, 0u) << "quiet mode entered";
        {
            bridge_quiet_session inner(*b.device);
            EXPECT_TRUE(inner.nested());
        }
        EXPECT_EQ(b.bus->sent.size(), opened) << "the inner one sends nothing";
        // A real operation inside the outer session, to show that it does not end quiet mode for
        // its caller when it finishes.
        EXPECT_TRUE(Zephal2BridgeIO::unbind_from_master(*b.device));
        EXPECT_EQ(terminates(), 0);
    }
    EXPECT_GE(terminates(), 1) << "released when the outer ends";
    b.bus->sent.clear();
    {
        // Opened after the outer session is gone, this one must count as outermost again and send
        // its own TERMINATE; a nesting state left behind would keep it silent.
        bridge_quiet_session again(*b.device);
        EXPECT_FALSE(again.nested()) << "the outer one has ended";
    }
    EXPECT_GE(terminates(), 1);
}
