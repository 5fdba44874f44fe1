// The simulated ZRVL power supply's starting content, read over the virtual bus.

#include <gtest/gtest.h>

#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/sim_zrvl.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/model/dali_network.h"
#include "configurator/products/catalogue_data.h"

namespace {

using namespace catalogue_article;

// Sets up one simulated device on a virtual bus and checks what its memory banks 0, 2 and 3 hold
// at start, reading them through the same bank transactions used for a network node. The bus must
// be given to the network, and the device to the bus, before the first read.
TEST(SimulatedZrvl, StartingContent)
{
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    auto sim = std::make_unique<SimDALI_ZRVLDevice>();
    // Set before the move below, which leaves `sim` empty.
    sim->set_short_address(7);
    bus->add_device(std::move(sim));
    device_ptr node = network->get_or_add_sub_device(355, 7, 257);
    DALI2MemoryBank b0(0), b2(2), b3(3);
    ASSERT_EQ(bank_transaction(*node).read(b0, {{0, 0x09, 1}, {0, 0x8F, 4}}), io_success);
    EXPECT_EQ(b0[0x09].value(), 2);
    EXPECT_EQ(b0.get_value64({0, 0x8F, 4}, 0), static_cast<uint64_t>(zrvl)) << "big-endian where identification reads it";
    ASSERT_EQ(bank_transaction(*node).read(b2, {{2, 0x40, 1}}), io_success);
    EXPECT_EQ(b2[0x40].value(), 0x18);
    ASSERT_EQ(bank_transaction(*node).read(b3, {}), io_success);
    EXPECT_EQ(b3[0x00].value(), 0x0A);
    EXPECT_FALSE(b3[0x01].has_value());
    // Nine bytes from location 2 end at 2 + 8 = 10, the 0x0A that location 0 gives.
    const uint8_t expected[] = {0xFF, 0x00, 0x05, 0xFF, 0x05, 0x00, 0x05, 0xFF, 0x05};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(b3[2 + i].value(), expected[i]) << i;
}

}  // namespace
