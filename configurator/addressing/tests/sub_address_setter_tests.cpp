// The gear sub-address of the Korrel sensors, switch couplers and wireless
// receivers, set through the 16-bit short-address setter on the simulated bus.

#include <gtest/gtest.h>

#include <map>

#include "configurator/dali/dali_utilities.h"
#include "configurator/sending/device_send.h"
#include "test_population.h"

using namespace test_population;
using dali_utilities::DALI;

namespace {

// The least a Korrel device's gear part does: 216 sets the sub-address mode
// from the DTR, 217 answers it; in mode 1, 212 stores the DTR as the
// sub-address byte, 213 answers it.
class sim_sub_address_device : public SimDeviceInterface {
public:
    sim_sub_address_device(uint8_t cls, uint8_t address) : cls_(cls), address_(address) {}
    int process_frame(int type, uint32_t data, int flags, int, int dtr_dt) override
    {
        if (type != korrel_type || mute) return -2;
        // A frame is class, address byte 2A + 1, then opcode, so class 4 at address 3 listens to
        // 0x0407xx. A mute device drops the frame before this point and so neither stores nor
        // answers.
        if ((data >> 16 & 0xFF) != cls_ || (data >> 8 & 0xFF) != 2u * address_ + 1) return -2;
        const uint8_t dtr = static_cast<uint8_t>(dtr_dt & 0xFF);
        switch (data & 0xFF) {
        case 216:
            // The value travels inside the message, not in a frame of its own; without dtr_flag
            // the mode stays as it is.
            if (flags & dtr_flag) mode = dtr;
            return -2;
        case 217: return mode;
        case 212:
            if (mode == 1 && (flags & dtr_flag) && !refuses_store) sub_address_byte = dtr;
            return -2;
        case 213: return sub_address_byte;
        default: return -2;
        }
    }
    int mode = 0;
    uint8_t sub_address_byte = 0xFF;
    bool mute = false;
    bool refuses_store = false;

private:
    uint8_t cls_, address_;
};

// Stands in for a node's settings. An address of 0xFF means no sub-address; valid turns true when
// the setter stores through the hook, which tells a stored 255 from an untouched record.
struct sub_record {
    sub_address_record kind;
    uint8_t address = 0xFF;
    bool valid = false;
};

class SubAddressSetter : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus->dali25 = true;
        network->set_bus_interface(bus);
        // The hooks are global and the lambdas below capture this fixture. TearDown has to put the
        // old ones back, or later tests could call into a destroyed object.
        saved_hooks = short_address_hooks();
        saved_gear_address = tree_services().settings_gear_address;
        short_address_services& hooks = short_address_hooks();
        hooks.has_dali16_short_address = [this](const CDALIDevice& d) {
            // Control gear have a 16-bit address by their class. Other devices count as having one
            // as soon as they have an entry in records, even an entry of kind none.
            return d.device_class == device_class::control_gear || records.contains(d.id);
        };
        hooks.device_uses_dali16_short_address = [this](const CDALIDevice& d, uint8_t a) {
            if (d.device_class == device_class::control_gear) return d.short_address == a;
            return gear_address(d) == a;
        };
        hooks.sub_address_record_of = [this](const CDALIDevice& d) {
            const auto it = records.find(d.id);
            return it == records.end() ? sub_address_record::none : it->second.kind;
        };
        hooks.store_sub_address = [this](CDALIDevice& d, uint8_t a) {
            // at throws for a node without an entry, so a store for a device that should have been
            // refused cannot pass unnoticed.
            sub_record& r = records.at(d.id);
            r.address = a;
            r.valid = true;
        };
        tree_services().settings_gear_address = [this](const CDALIDevice& d) { return gear_address(d); };
    }
    void TearDown() override
    {
        short_address_hooks() = saved_hooks;
        tree_services().settings_gear_address = saved_gear_address;
    }
    int gear_address(const CDALIDevice& d) const
    {
        const auto it = records.find(d.id);
        // Values above 63 are no address. Returning -1 keeps a deleted 255 from matching an
        // address asked for, which is at most 255 and not negative.
        return it != records.end() && it->second.address <= 63 ? it->second.address : -1;
    }
    std::pair<sim_sub_address_device*, device_ptr> device(uint8_t cls, int type, uint8_t address, sub_address_record kind)
    {
        auto& sim = bus->add(std::make_unique<sim_sub_address_device>(cls, address));
        device_ptr node = network->get_or_add_sub_device(type, address, cls);
        records[node->id] = {kind};
        return {&sim, node};
    }
    std::shared_ptr<counting_bus> bus = std::make_shared<counting_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    std::map<uint32_t, sub_record> records;
    short_address_services saved_hooks;
    std::function<int(const CDALIDevice&)> saved_gear_address;
};

std::vector<int> opcodes(const counting_bus& bus)
{
    std::vector<int> out;
    for (const sent_frame& f : bus.sent)
        if (f.type == korrel_type) out.push_back(static_cast<int>(f.data & 0xFF));
    return out;
}

TEST_F(SubAddressSetter, EachRecordKindGetsTheSequenceAndKeepsTheAnswer)
{
    const struct {
        uint8_t cls;
        int type;
        sub_address_record kind;
    } kinds[] = {{4, 5, sub_address_record::qv_sensor},
                 {5, 6, sub_address_record::switch_device},
                 {5, 7, sub_address_record::wireless_receiver}};
    uint8_t korrel_address = 3;
    for (const auto& k : kinds) {
        SCOPED_TRACE(int(k.kind));
        auto [sim, node] = device(k.cls, k.type, korrel_address++, k.kind);
        bus->sent.clear();
        EXPECT_TRUE(DALI::set_dali16_short_address(*node, 9));
        // The order matters: 216 sets mode 1 and 217 reads it back, then 212 stores the byte and
        // 213 reads that back. The device drops 212 in a mode other than 1.
        EXPECT_EQ(opcodes(*bus), (std::vector<int>{216, 217, 212, 213}));
        ASSERT_EQ(bus->sent.size(), 4u);
        // The frames go to the device's own class and Korrel address.
        for (const sent_frame& f : bus->sent) EXPECT_EQ(f.data >> 8, uint32_t{k.cls} << 8 | (2u * node->short_address + 1));
        EXPECT_EQ(sim->mode, 1);
        EXPECT_EQ(sim->sub_address_byte, 19) << "the address byte 2A + 1";
        EXPECT_EQ(records[node->id].address, 9);
        EXPECT_TRUE(records[node->id].valid);
        // device() was called with korrel_address++, so the address of this pass is one less than
        // the counter.
        EXPECT_EQ(node->short_address, korrel_address - 1) << "the Korrel address stays";

        // Deleting stores 255.
        EXPECT_TRUE(DALI::set_dali16_short_address(*node, 255));
        EXPECT_EQ(sim->sub_address_byte, 0xFF);
        EXPECT_EQ(records[node->id].address, 255);
    }
}

TEST_F(SubAddressSetter, FailuresLeaveTheRecordOrShowWhatTheDeviceHolds)
{
    auto [mute, mute_node] = device(4, 5, 2, sub_address_record::qv_sensor);
    mute->mute = true;
    EXPECT_FALSE(DALI::set_dali16_short_address(*mute_node, 12));
    EXPECT_FALSE(records[mute_node->id].valid);
    EXPECT_EQ(records[mute_node->id].address, 0xFF);
    EXPECT_EQ(opcodes(*bus), (std::vector<int>{216, 217})) << "no store without the mode read back";

    // The device keeps its old sub-address: the record says so, the step fails.
    auto [stubborn, stubborn_node] = device(5, 8, 4, sub_address_record::switch_device);
    stubborn->sub_address_byte = 2 * 5 + 1;
    stubborn->refuses_store = true;
    // A store of 12 would leave 25 in the device, but 213 still answers 11 = 2 * 5 + 1. The record
    // takes address 5 from that answer, although the call returns false.
    EXPECT_FALSE(DALI::set_dali16_short_address(*stubborn_node, 12));
    EXPECT_EQ(records[stubborn_node->id].address, 5);
    EXPECT_TRUE(records[stubborn_node->id].valid);

    // A Korrel device without a sub-address record, and one without a
    // 16-bit address at all, are refused without a frame.
    auto [other, other_node] = device(5, 6, 6, sub_address_record::none);
    // This node has no entry in records and is not control gear, while the one above has an entry
    // of kind none; they cover two separate reasons to refuse.
    const auto plain = network->get_or_add_sub_device(9, 7, 5);
    bus->sent.clear();
    EXPECT_FALSE(DALI::set_dali16_short_address(*other_node, 13));
    EXPECT_FALSE(DALI::set_dali16_short_address(*plain, 13));
    EXPECT_TRUE(bus->sent.empty());
    (void)other;
}

TEST_F(SubAddressSetter, BlockedSendingOnlyStoresTheRecord)
{
    auto [sim, node] = device(4, 6, 3, sub_address_record::qv_sensor);
    auto& blocked = tree_services().sending_blocked;
    const auto saved = blocked;
    // The hook is replaced only for the one call and put back before the checks, so the blocked
    // state does not reach other tests.
    blocked = [] { return true; };
    const bool stored = DALI::set_dali16_short_address(*node, 21);
    blocked = saved;
    EXPECT_TRUE(stored);
    EXPECT_EQ(records[node->id].address, 21);
    EXPECT_TRUE(records[node->id].valid);
    EXPECT_TRUE(bus->sent.empty());
    EXPECT_EQ(sim->sub_address_byte, 0xFF);
}

// A gear that holds the wanted address moves to a free one and back to the
// sensor's old sub-address.
TEST_F(SubAddressSetter, GearAtTheAddressSwapsWithTheSensor)
{
    auto& gear_sim = bus->add(std::make_unique<sim_gear>(0x100009, 9, 10));
    const device_ptr gear = network->get_or_add_sub_device(248, 9, device_class::control_gear);
    auto [sim, node] = device(4, 5, 3, sub_address_record::qv_sensor);
    sim->mode = 1;
    // The byte 9 is address 4 in the form 2A + 1, not the wanted address 9. Device and record
    // start out in agreement, so 4 is the address the gear can take over.
    sim->sub_address_byte = 2 * 4 + 1;
    records[node->id].address = 4;
    EXPECT_TRUE(DALI::set_dali16_short_address(*node, 9));
    EXPECT_EQ(records[node->id].address, 9);
    EXPECT_EQ(gear_sim.short_address, 4);
    EXPECT_EQ(gear->short_address, 4);
}

}  // namespace
