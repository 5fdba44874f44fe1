// The BT40 page's bus traffic against the simulated panel: a read fills the
// header, the general parameters and a layout; the writes put the working
// values into the panel; a panel that does not answer makes the read false.

#include <gtest/gtest.h>

#include <memory>

#include "configurator/bus/sim_bus.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/bt40_touch/bt40_bus.h"
#include "configurator/simulation/sim_korrel_touch.h"

namespace {

using S = DALITouchBT40DeviceSettings;
constexpr uint8_t panel_class = 5;
constexpr uint8_t address = 3;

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

    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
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
