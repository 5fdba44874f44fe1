// The buses behind a wireless master bridge on the virtual bus: the master
// is put into its forwarding mode, each paired slave is selected in turn and
// the gear the pass finds then is recorded under that slave, whose filter on
// the master is brought up to date; the master ends in operating mode 0.
//
// The bridge twin forwards nothing over radio: the test plays the radio
// link by putting the devices behind the selected slave on the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "configurator/addressing/addressing_engine.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/model/dali_network.h"
#include "bridge_stage_twins.h"

namespace {

using namespace zephal_bridge;

constexpr uint8_t master_address = 3;

class BridgeStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_hooks = addressing_hooks();
        saved_bridge_mode = tree_services().bridge_mode;
        tree_services().bridge_mode = [](const CDALIDevice& d) { return zephal_bridge_mode(d); };
        addressing_services& hooks = addressing_hooks();
        hooks.bridge_pairing_ids = [](const CDALIDevice& master) {
            std::vector<uint32_t> ids;
            for (const radio_device_entry& e : get_bridge_pairing_entries(master)) ids.push_back(e.id);
            return ids;
        };
        hooks.read_bridge_pairing_cell = [](CDALIDevice& m, unsigned i) { return Zephal2BridgeIO::read_pairing_cell(m, i); };
        hooks.select_bridge_slave = [this](CDALIDevice& m, unsigned i) {
            if (!Zephal2BridgeIO::select_slave(m, i)) return false;
            put_behind_slave_on_the_wire(i);
            selected.push_back(i);
            return true;
        };
        hooks.update_slave_bridge = [this](CDALIDevice& slave, int full) {
            if (const auto filter = Zephal2BridgeIO::compute_slave_filter(slave)) {
                uint64_t mask = 0;
                for (unsigned c = 0; c < 8; ++c) mask |= uint64_t{(*filter)[11 + c].value_or(0)} << (8 * c);
                gear_masks[slave.ident_low] = mask;
            }
            return Zephal2BridgeIO::update_slave_bridge(slave, full);
        };

        bus->slow_mode = false;
        auto twin = bridge_stage_twins::make_bridge(master_address);
        bridge_twin = twin.get();
        bus->add_device(std::move(twin));
        network->set_bus_interface(bus);

        master = network->get_or_add_sub_device(type_441, master_address, device_class::dali2_control_device);
        master->short_address = master_address;
        auto settings = std::make_shared<Zephal2Bridge_DeviceSettings>();
        settings->get_memory_bank(mode_bank)[3] = 1;
        DALI2MemoryBank& pairing = settings->get_memory_bank(pairing_bank);
        pairing[3] = static_cast<uint8_t>(std::size(radio_ids));
        for (unsigned i = 0; i < std::size(radio_ids); ++i) set_radio_entry(pairing, i, {radio_ids[i], 0x5A, 0});
        // The operating mode the master was found in comes back at the end.
        settings->set_parameter(6, 0);
        master->settings = settings;

        engine.pause_percent = 0;
        engine.options.invisible_search = true;
        engine.options.input_devices = false;
        engine.options.control_devices = false;
        engine.options.dali24_devices = false;
    }
    void TearDown() override
    {
        addressing_hooks() = saved_hooks;
        tree_services().bridge_mode = saved_bridge_mode;
    }

    device_ptr add_slave(uint32_t radio_id)
    {
        device_ptr s = master->get_or_add_sub_device(type_441, slave_child_address, device_class::dali2_control_device);
        s->ident_low = radio_id;
        s->ident_high = 0;
        s->set_valid(device_valid::ident);
        auto settings = std::make_shared<Zephal2Bridge_DeviceSettings>();
        settings->get_memory_bank(mode_bank)[3] = 0;
        s->settings = settings;
        return s;
    }

    // One gear waits behind every slave; the radio brings only the selected
    // slave's bus onto the wire.
    void put_behind_slave_on_the_wire(unsigned index)
    {
        auto& wire = bus->devices;
        for (auto& [i, held] : behind)
            for (SimDeviceInterface* d : on_wire[i]) {
                auto it = std::find_if(wire.begin(), wire.end(), [&](const auto& p) { return p.get() == d; });
                if (it != wire.end()) {
                    held.push_back(std::move(*it));
                    wire.erase(it);
                }
            }
        on_wire.clear();
        if (behind[index].empty()) behind[index].push_back(bridge_stage_twins::make_gear());
        for (auto& d : behind[index]) {
            on_wire[index].push_back(d.get());
            bus->add_device(std::move(d));
        }
        behind[index].clear();
    }

    std::vector<device_ptr> gear_under(const device_ptr& parent) const
    {
        std::vector<device_ptr> out;
        for (const device_ptr& c : parent->get_children())
            if (c->device_class == device_class::control_gear) out.push_back(c);
        return out;
    }

    static constexpr uint32_t radio_ids[2] = {0x11223344, 0x55667788};
    addressing_services saved_hooks;
    std::function<int(const CDALIDevice&)> saved_bridge_mode;
    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    SimDeviceInterface* bridge_twin = nullptr;
    device_ptr master;
    CDALIAddressing engine;
    std::vector<unsigned> selected;
    std::map<unsigned, std::vector<std::unique_ptr<SimDeviceInterface>>> behind;
    std::map<unsigned, std::vector<SimDeviceInterface*>> on_wire;
    std::map<uint32_t, uint64_t> gear_masks;
};

TEST_F(BridgeStage, TheGearBehindEachSlaveIsAddressedAndRecordedUnderIt)
{
    const device_ptr first = add_slave(radio_ids[0]);
    const device_ptr second = add_slave(radio_ids[1]);
    engine.options.mode = addressing_mode::system_extension;
    engine.run_on_network(network);

    EXPECT_EQ(selected, (std::vector<unsigned>{0, 1}));
    for (const device_ptr& slave : {first, second}) {
        const std::vector<device_ptr> gear = gear_under(slave);
        ASSERT_EQ(gear.size(), 1u) << std::hex << slave->ident_low;
        ASSERT_LT(gear[0]->short_address, 64);
        EXPECT_EQ(gear_masks[slave->ident_low], uint64_t{1} << gear[0]->short_address)
            << "the slave's filter names the address behind it";
    }
    EXPECT_TRUE(gear_under(network).empty()) << "nothing behind a slave lands on the master's own bus";
    // The selection cell holds the last slave; the master forwards no more.
    EXPECT_EQ(bridge_stage_twins::bank_cell(*bridge_twin, command_bank, 5), 1);
    EXPECT_EQ(bridge_stage_twins::operating_mode(*bridge_twin), 0);
    EXPECT_FALSE(engine.bridge_master);
    EXPECT_FALSE(engine.bridge_slave);
}

// Slaves the tree does not know yet are looked for on the master's own bus
// (the pass in single-device mode); none is selected, and the master is back
// in operating mode 0 afterwards.
TEST_F(BridgeStage, WithoutItsSlavesInTheTreeNoSlaveIsSelected)
{
    add_slave(radio_ids[0]);  // one of the two paired slaves
    engine.options.mode = addressing_mode::system_extension;
    engine.run_on_network(network);
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(gear_masks.empty()) << "no filter is written";
    EXPECT_EQ(bridge_stage_twins::operating_mode(*bridge_twin), 0);
}

// A slave whose pairing cell stays empty is asked about; without a Yes the
// stage goes on with the next slave.
TEST_F(BridgeStage, ASlaveThatDoesNotReportIsSkipped)
{
    add_slave(radio_ids[0]);
    const device_ptr second = add_slave(radio_ids[1]);
    std::vector<unsigned> read;
    addressing_hooks().read_bridge_pairing_cell = [&](CDALIDevice& m, unsigned i) {
        read.push_back(i);
        return i == 0 ? 0 : Zephal2BridgeIO::read_pairing_cell(m, i);
    };
    // The view answers the question: Yes once (read again), then No.
    std::vector<int32_t> asked;
    engine.events.notify = [&] {
        engine.events.drain([&](addressing_event& e) {
            if (!is_question_event(e.kind)) return;
            if (e.kind == addressing_event_kind::slave_missing) asked.push_back(e.value);
            engine.answer.answer(e.kind == addressing_event_kind::slave_missing && asked.size() >= 2 ? 0 : 1);
        });
    };
    engine.options.mode = addressing_mode::system_extension;
    engine.run_on_network(network);
    EXPECT_EQ(asked, (std::vector<int32_t>{int32_t(radio_ids[0]), int32_t(radio_ids[0])}));
    EXPECT_EQ(read, (std::vector<unsigned>{0, 0, 1})) << "read again after Yes, not after No";
    EXPECT_EQ(selected, (std::vector<unsigned>{1}));
    EXPECT_EQ(gear_under(second).size(), 1u);
}

TEST_F(BridgeStage, WithoutTheBridgeIoTheBusesBehindAreLeftAlone)
{
    add_slave(radio_ids[0]);
    add_slave(radio_ids[1]);
    addressing_hooks().select_bridge_slave = nullptr;
    engine.options.mode = addressing_mode::system_extension;
    engine.run_on_network(network);
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(bridge_stage_twins::operating_mode(*bridge_twin), 0);
}

}  // namespace
