// The real I/O path against simulated devices: the memory-bank transaction
// layer and the device send path of the network model, on a network whose
// interface is the virtual bus.

#include <gtest/gtest.h>

#include "configurator/io/bank_transfer.h"
#include "configurator/model/frames.h"
#include "configurator/model/dali_network.h"
#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/simulation/sim_dali24_device.h"
#include "configurator/simulation/sim_dali2_gear.h"

namespace {

// Runs its tests twice, against 16-bit gear (false) and a 24-bit control device (true), both at
// short address 5. `device` is the network's node, while `banks` looks straight into the simulated
// device, so a test can compare what travelled over the bus with what the device holds.
class BankIO : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        if (control()) {
            auto d = std::make_unique<SimDALI24BitDevice>();
            d->set_short_address(5);
            // The raw pointer is taken before the unique_ptr is moved into the bus, since d is
            // empty afterwards.
            banks = [p = d.get()](uint8_t b) -> base_memory_bank& { return p->memory_banks.at(b); };
            bus->add_device(std::move(d));
        } else {
            auto g = std::make_unique<SimDALI2Gear>();
            g->set_short_address(5);
            g->set_gtin(4260000071010ull);
            banks = [p = g.get()](uint8_t b) -> base_memory_bank& { return p->get_bank(b); };
            bus->add_device(std::move(g));
        }
        // The device class has to match the kind of device just put on the bus.
        device = network->get_or_add_sub_device(control() ? 1 : 0, 5,
                                                control() ? device_class::dali2_control_device : device_class::control_gear);
    }
    bool control() const { return GetParam(); }

    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    device_ptr device;
    std::function<base_memory_bank&(uint8_t)> banks;
};

TEST_P(BankIO, ReadsBankZeroAsTheDeviceHoldsIt)
{
    bank_transaction t(*device);
    ASSERT_TRUE(t.addressable());
    DALI2MemoryBank image(0);
    ASSERT_EQ(t.read(image, {}), io_success);
    // The cells are optionals, so an absent cell matches only an absent cell.
    for (unsigned c = 0; c <= 0x1A; ++c) EXPECT_EQ(image[c], banks(0)[c]) << c;
    EXPECT_FALSE(image[1].has_value()) << "the cell the device does not implement stays absent";
    EXPECT_FALSE(image[0x1B].has_value());
}

TEST_P(BankIO, WritesBankOneThroughTheLockAndLocksItAgain)
{
    bank_transaction t(*device);
    DALI2MemoryBank stored(1);
    ASSERT_EQ(t.read(stored, {}), io_success);
    // write_changes gets both the bank as read and the edited copy, which differ here in cells 3,
    // 4 and 0x10. After success `stored` has caught up with `edited`.
    DALI2MemoryBank edited = stored;
    edited[3] = 0xA3;
    edited[4] = 0xA4;
    edited[0x10] = 0xB0;
    ASSERT_EQ(t.write_changes(stored, edited), io_success);
    EXPECT_EQ(banks(1)[3].value(), 0xA3);
    EXPECT_EQ(banks(1)[4].value(), 0xA4);
    EXPECT_EQ(banks(1)[0x10].value(), 0xB0);
    EXPECT_EQ(banks(1)[2].value(), 0xFF) << "locked again";
    EXPECT_EQ(stored, edited);

    DALI2MemoryBank reread(1);
    // A fresh transaction reads the cells from the device again, so the comparison does not rest
    // on the local copies.
    ASSERT_EQ(bank_transaction(*device).read(reread, {}), io_success);
    EXPECT_EQ(reread, edited);
}

TEST_P(BankIO, BankZeroCannotBeWritten)
{
    bank_transaction t(*device);
    DALI2MemoryBank stored(0);
    ASSERT_EQ(t.read(stored, {}), io_success);
    DALI2MemoryBank edited = stored;
    const uint8_t before = banks(0)[5].value();
    // XOR with a non-zero value ensures that the cell differs from the stored one, whatever the
    // device holds.
    edited[5] = static_cast<uint8_t>(before ^ 0x77);
    EXPECT_NE(t.write_changes(stored, edited), io_success);
    EXPECT_EQ(banks(0)[5].value(), before);
}

TEST_P(BankIO, TwoDevicesAtOneAddressMakeTheReadFail)
{
    if (control()) {
        // The twin is set up just like the first device, so the read has to fail because two
        // devices answer, not because of a different address.
        auto twin = std::make_unique<SimDALI24BitDevice>();
        twin->set_short_address(5);
        bus->add_device(std::move(twin));
    } else {
        auto twin = std::make_unique<SimDALI2Gear>();
        twin->set_short_address(5);
        twin->set_gtin(1);
        bus->add_device(std::move(twin));
    }
    DALI2MemoryBank image(0);
    EXPECT_NE(bank_transaction(*device).read(image, {}, {true, true}), io_success);
    EXPECT_FALSE(image[0].has_value()) << "nothing taken from a failed read";
}

TEST_P(BankIO, QueriesThroughTheDeviceSendPath)
{
    if (control()) {
        EXPECT_EQ(device->send_frame(dali24_bit_frame(0x0B, 0xFE, 0x30, false, true)), 0x60);
        // Address byte 0x0D is short address 6, where no device sits, hence -2 for no answer.
        EXPECT_EQ(device->send_frame(dali24_bit_frame(0x0D, 0xFE, 0x30, false, true)), -2);
    } else {
        EXPECT_EQ(device->send_frame(dali16_bit_frame(0x0B, 0x90, true)), 0xA0);
        // Command 0x2A stores the DTR as the maximum level and counts only when received twice.
        // The test fills in dtr and calls send_frame once; query 0xA1 then reads the level back.
        dali16_bit_frame max_level(0x0B, 0x2A, false);
        max_level.dtr = 99;
        device->send_frame(max_level);
        EXPECT_EQ(device->send_frame(dali16_bit_frame(0x0B, 0xA1, true)), 99) << "DTR preset and send-twice";
    }
}

// Bool() supplies false and true, so both branches of SetUp are covered.
INSTANTIATE_TEST_SUITE_P(GearAndControlDevice, BankIO, ::testing::Bool());

TEST(BallastIO, BankZeroReadsWithItsChecksum)
{
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    auto ballast = std::make_unique<SimDALIBallast>();
    ballast->short_address = 2;
    bus->add_device(std::move(ballast));
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    device_ptr device = network->get_or_add_sub_device(0, 2, device_class::control_gear);
    DALIMemoryBank image(0);
    ASSERT_EQ(bank_transaction(*device).read(image, {}), io_success);
    EXPECT_EQ(image[0].value(), 0x0E);
    // Unlike the DALI-2 bank 0 above, cell 1 holds a value here.
    EXPECT_EQ(image[1].value(), 0xF0);
    EXPECT_EQ(image[2].value(), 0x01);
    // Cell 0 names 14 as the last location, so this shows that the read went to the end.
    EXPECT_EQ(image[14].value(), 0x01);
}

TEST(Catalogue, DevicesOnTheVirtualBusAnswerWithTheirProductData)
{
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    // Addresses are given out from 10 in catalogue order; the loop below counts along, so the
    // first article is looked for at 10 and the second at 11.
    add_catalogue_devices(*network, 10);
    ASSERT_EQ(bus->devices.size(), sim_catalogue().size());
    size_t i = 0;
    for (const sim_article& a : sim_catalogue()) {
        const uint8_t address = static_cast<uint8_t>(10 + i++);
        device_ptr node = network->get_immediate_sub_device_at_address(
            address, a.kind != sim_article::control_device ? device_class::control_gear : device_class::dali2_control_device);
        ASSERT_TRUE(node) << a.article_number;
        EXPECT_EQ(node->article_number, a.article_number);
        DALI2MemoryBank bank0(0);
        // Only two ranges are read, given as bank, first cell and length: cells 3 to 8 with the
        // GTIN, and cells 9 and 10 from the firmware version on.
        ASSERT_EQ(bank_transaction(*node).read(bank0, {{0, 3, 6}, {0, 9, 2}}), io_success) << a.article_number;
        EXPECT_EQ(bank0.get_value64({0, 3, 6}, 0), a.gtin) << a.article_number;
        EXPECT_EQ(bank0[9].value(), a.firmware_major);
    }
}

}  // namespace
