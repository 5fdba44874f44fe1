// The BT40 page's bus traffic against the simulated panel: a read fills the
// header, the general parameters and a layout; the writes put the working
// values into the panel; a panel that does not answer makes the read false.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/protocol/frames.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/model/bus_message.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/bt40_touch/bt40_bus.h"
#include "configurator/simulation/sim_korrel_touch.h"

namespace {

using S = DALITouchBT40DeviceSettings;
constexpr uint8_t panel_class = 5;
constexpr uint8_t address = 3;

// The simulated bus as an interface puts frames on the wire: a message
// marked send-twice goes out as two frames. Every frame is recorded; a
// frame listed as silent gets no answer (the panel missed it).
class wire_bus : public DALISimBus {
public:
    struct frame {
        int type;
        uint32_t data;
    };
    int send_bus_data(int type, uint32_t data, int flags, int address, int dtr_dt, int extra) override
    {
        {
            std::lock_guard guard(lock_);
            const int copies = flags & bus_send_flags::send_twice ? 2 : 1;
            for (int i = 0; i < copies; ++i) wire_.push_back({type, data});
            if (silent.count(data)) return -2;
        }
        return DALISimBus::send_bus_data(type, data, flags, address, dtr_dt, extra);
    }
    std::vector<frame> wire() const
    {
        std::lock_guard guard(lock_);
        return wire_;
    }
    void clear()
    {
        std::lock_guard guard(lock_);
        wire_.clear();
    }
    std::set<uint32_t> silent;

private:
    mutable std::mutex lock_;
    std::vector<frame> wire_;
};

class Bt40Bus : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus->slow_mode = false;
        auto owned = std::make_unique<SimDALITouchBT40New>();
        panel = owned.get();
        panel->short_address = address;
        bus->add_device(std::move(owned));
        // The panel answers type 9; two layouts in slots 0 and 2.
        device = network->get_or_add_sub_device(9, address, panel_class);
        device->type = 9;
        device->short_address = address;
        panel->table_store[7] = 0b101;
        panel->table_store[9] = 2;     // start layout
        panel->table_store[12] = S::pin_enabled;
        panel->table_store[10] = 0x12;
        panel->table_store[11] = 0x34;
        panel->table_store[13] = 0xFE;
        panel->table_store[14] = 7;
        const uint8_t first[] = {6, 11, 1, 0, 0xAA, 0xBB};
        const uint8_t second[] = {5, 12, 0, 0, 0xCC};
        for (size_t i = 0; i < sizeof first; ++i) panel->table_byte(0, i) = first[i];
        for (size_t i = 0; i < sizeof second; ++i) panel->table_byte(2, i) = second[i];
    }

    std::shared_ptr<wire_bus> bus = std::make_shared<wire_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>(bus);
    SimDALITouchBT40New* panel = nullptr;
    device_ptr device;
    bt40_features features{true, true, false, true};
};

}  // namespace

TEST_F(Bt40Bus, AReadFillsHeaderGeneralAndLayout)
{
    S s;
    bool wrong_type = true;
    ASSERT_TRUE(bt40_bus::read_header(*device, s, features, wrong_type));
    EXPECT_FALSE(wrong_type);
    EXPECT_EQ(s.layout_slot_count, 32);
    EXPECT_EQ(s.layout_slot_mask, 0b101u);
    EXPECT_EQ(s.startup_layout, 2);
    EXPECT_EQ(s.layouts[0].image[1], 11);
    EXPECT_EQ(s.layouts[2].image[1], 12);
    EXPECT_EQ(s.layouts[0].image[4], 0) << "a header read stops at byte 3";
    EXPECT_TRUE(s.validity.test(S::layout_headers_read));
    EXPECT_TRUE(device->is_valid(device_valid::firmware));

    ASSERT_TRUE(bt40_bus::read_general_parameters(*device, s, features));
    EXPECT_EQ(s.pin_code, 0x1234);
    EXPECT_EQ(s.power_up, 0xFE);
    EXPECT_EQ(s.power_up_destination, 7);
    EXPECT_EQ(s.bt_version, 18);
    EXPECT_TRUE(s.validity.test(S::pin_read));

    ASSERT_TRUE(bt40_bus::read_layout(*device, s, features, 0));
    EXPECT_TRUE(s.layouts[0].loaded);
    EXPECT_EQ(s.layouts[0].image[5], 0xBB);
    EXPECT_THROW(bt40_bus::read_layout(*device, s, features, 33), std::runtime_error);
}

TEST_F(Bt40Bus, WritesPutTheWorkingValuesIntoThePanel)
{
    S stored;
    bool wrong_type = false;
    ASSERT_TRUE(bt40_bus::read_header(*device, stored, features, wrong_type));
    S working = stored;
    working.feature_flags = S::pin_enabled | S::beep_on;
    working.pin_code = 0x0408;
    working.validity.set(S::pin_read);  // typed, as the page's store marks it
    working.power_up = 3;
    working.power_up_destination = 9;
    ASSERT_TRUE(bt40_bus::write_general(*device, working));
    EXPECT_EQ(panel->table_store[12], S::pin_enabled | S::beep_on);
    EXPECT_EQ(panel->table_store[10], 0x04);
    EXPECT_EQ(panel->table_store[11], 0x08);
    EXPECT_EQ(panel->table_store[13], 3);
    EXPECT_EQ(panel->table_store[14], 9);

    layout_record& layout = working.layouts[2];
    layout.image = {};
    const uint8_t content[] = {6, 12, 1, 0, 0x11, 0x22};
    std::copy(std::begin(content), std::end(content), layout.image.begin());
    layout.loaded = true;
    working.startup_layout = 0;
    ASSERT_TRUE(bt40_bus::write_layout(*device, working, stored, features, 2));
    EXPECT_EQ(panel->table_byte(2, 5), 0x22);
    EXPECT_EQ(panel->table_store[9], 0) << "the changed start layout";
    EXPECT_THROW(bt40_bus::write_layout(*device, working, stored, features, 32), std::runtime_error);

    // The whole panel: a slot without content goes as an empty layout.
    working.layouts[0].loaded = false;
    ASSERT_TRUE(bt40_bus::write_all(*device, working));
    EXPECT_EQ(panel->table_byte(0, 0), 0);
    EXPECT_EQ(panel->table_byte(2, 4), 0x11);
}

TEST_F(Bt40Bus, APanelThatDoesNotAnswerReadsFalseAndKeepsNothing)
{
    device->short_address = 9;  // nothing there
    S s;
    bool wrong_type = false;
    EXPECT_FALSE(bt40_bus::read_header(*device, s, features, wrong_type));
    EXPECT_FALSE(s.validity.test(S::slot_count_read));
    EXPECT_FALSE(s.validity.test(S::slot_mask_read));
    EXPECT_FALSE(bt40_bus::read_general_parameters(*device, s, features));
    EXPECT_FALSE(s.validity.test(S::features_read));
    EXPECT_FALSE(bt40_bus::read_layout(*device, s, features, 0));
    EXPECT_FALSE(s.layouts[0].loaded);

    // Another type id is told as such.
    device->short_address = address;
    device->type = 77;
    EXPECT_FALSE(bt40_bus::read_header(*device, s, features, wrong_type));
    EXPECT_TRUE(wrong_type);
}

// The panel's writes store settings and go out twice, as configuration
// commands do; its queries, and the DTR frames that carry the PIN, go once.
TEST_F(Bt40Bus, EveryWriteGoesOutTwiceEveryQueryOnce)
{
    S stored;
    bool wrong_type = false;
    ASSERT_TRUE(bt40_bus::read_header(*device, stored, features, wrong_type));
    ASSERT_TRUE(bt40_bus::read_general_parameters(*device, stored, features));
    S working = stored;
    working.feature_flags = S::pin_enabled;
    working.pin_code = 0x0102;
    working.power_up = 4;
    working.power_up_destination = 5;
    working.startup_layout = 0;
    working.layouts[0].loaded = true;

    bus->clear();
    ASSERT_TRUE(bt40_bus::write_general(*device, working));
    ASSERT_TRUE(bt40_bus::write_layout(*device, working, stored, features, 0));
    bt40_bus::set_active_layout(*device, 2);

    // 25-bit frames: class byte 5, address byte 2 x 3 + 1, opcode; 16-bit
    // frames: DTR1 0xC3 and DTR0 0xA3 with the PIN's bytes.
    std::map<uint32_t, int> copies;
    for (const wire_bus::frame& f : bus->wire()) ++copies[f.type == protocol::bus_message::ready_16 ? f.data & 0xFFFF : f.data];
    const struct {
        uint32_t frame;
        int copies;
        const char* what;
    } cases[] = {
        {0x0507A9, 2, "feature flags"},
        {0x050784, 2, "power-up behaviour"},
        {0x050785, 2, "power-up destination"},
        {0xC301, 1, "DTR1, PIN high byte"},
        {0xA302, 1, "DTR0, PIN low byte"},
        {0x050782, 2, "store the PIN"},
        {0x0507E9, 0, "no feature-flags query in a write"},
        {0x0507C4, 0, "no power-up query in a write"},
        {0x0507C5, 0, "no destination query in a write"},
        {0x050783, 2, "start layout"},
        {0x050786, 2, "show layout"},
        {0x0507C7, 1, "query active layout"},
    };
    for (const auto& c : cases) EXPECT_EQ(copies[c.frame], c.copies) << c.what;
    EXPECT_EQ(panel->table_store[9], 0) << "the start layout arrived";
}

// The General tab's write sends 0xA9, 0x84, 0x85 (and the PIN and the
// proximity list while they are enabled) and asks nothing back: a panel
// that does not answer its feature-flag query still gets list 32.
TEST_F(Bt40Bus, TheGeneralWriteAsksNothingBackAndStillWritesTheProximityList)
{
    S working;
    working.feature_flags = S::proximity_enabled;
    working.power_up = 0x18;
    working.power_up_destination = 0x21;
    layout_record& proximity = working.proximity_record();
    const uint8_t content[] = {7, 0, 1, 0, 0x60, 0x44, 0x55};
    std::copy(std::begin(content), std::end(content), proximity.image.begin());
    proximity.loaded = true;
    bus->silent = {0x0507E9, 0x0507C4, 0x0507C5};
    bus->clear();
    ASSERT_TRUE(bt40_bus::write_general(*device, working));
    std::vector<uint32_t> opcodes;
    for (const wire_bus::frame& f : bus->wire())
        if (f.type != protocol::bus_message::ready_16 && (f.data >> 8) == 0x0507) opcodes.push_back(f.data & 0xFF);
    ASSERT_GE(opcodes.size(), 6u);
    const std::vector<uint32_t> first(opcodes.begin(), opcodes.begin() + 6);
    EXPECT_EQ(first, (std::vector<uint32_t>{0xA9, 0xA9, 0x84, 0x84, 0x85, 0x85}));
    for (const uint32_t o : {0xE9u, 0xC4u, 0xC5u})
        EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), o), 0) << "query " << o;
    EXPECT_EQ(panel->table_store[12], S::proximity_enabled);
    EXPECT_EQ(panel->table_byte(32, 0), 7) << "list 32 was written";
    EXPECT_EQ(panel->table_byte(32, 6), 0x55);
}

// 0xC4 answered and 0xC5 silent: the power-up byte is kept, the
// power-up bit stays clear and the read is false.
TEST_F(Bt40Bus, AnAnsweredPowerUpIsKeptWhenItsDestinationIsSilent)
{
    panel->table_store[13] = 0x18;
    bus->silent = {0x0507C5};
    S s;
    bool wrong_type = false;
    ASSERT_TRUE(bt40_bus::read_header(*device, s, features, wrong_type));
    EXPECT_FALSE(bt40_bus::read_general_parameters(*device, s, features));
    EXPECT_EQ(s.power_up, 0x18);
    EXPECT_FALSE(s.validity.test(S::power_up_read));
}

// A record of more than 240 entries ends the full write with "invalid
// layout channel index"; its slot gets no list.
TEST_F(Bt40Bus, AFullWriteOfARecordLongerThan240Raises)
{
    S working;
    bool wrong_type = false;
    ASSERT_TRUE(bt40_bus::read_header(*device, working, features, wrong_type));
    layout_record& record = working.layouts[0];
    record.image.fill(0x33);
    record.image[0] = 241;
    record.loaded = true;
    try {
        bt40_bus::write_all(*device, working);
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "invalid layout channel index");
    }
    EXPECT_EQ(panel->table_byte(0, 0), 6) << "slot 0 keeps its layout";
    EXPECT_EQ(panel->table_byte(0, 5), 0xBB);
}
