// The meaning the LED drivers' pages give the cells of bank 2 and bank 0.

#include <gtest/gtest.h>

#include <optional>

#include "configurator/settings/dali2_dimmer_settings.h"

TEST(LedDriverBank, ChannelAddressesAndMasks)
{
    DALI2LedDevsetBank b;
    EXPECT_EQ(b.maker_mode(), 144) << "an absent mode counts as 144";
    EXPECT_EQ(b.get_channel_address(0), 0) << "an absent address cell reads as address 0";
    struct row {
        unsigned channel;
        uint8_t address;
        std::optional<uint8_t> cell;  // what cell 33 + channel holds then
        uint8_t read_back, frame_address;
    };
    const row rows[] = {
        {0, 5, 0x0B, 5, 10},
        {3, 63, 0x7F, 63, 126},
        {2, 255, 0xFF, 255, 254},  // no address of its own: the frame goes to broadcast
        {1, 70, 13, 6, 12},        // only six bits count
    };
    for (const row& r : rows) {
        b.set_channel_address(r.channel, r.address);
        EXPECT_EQ(b.cells[33 + r.channel], optional_byte(*r.cell)) << r.channel;
        EXPECT_EQ(b.get_channel_address(r.channel), r.read_back) << r.channel;
        EXPECT_EQ(b.channel_frame_address(r.channel), r.frame_address) << r.channel;
    }
    b.set_channel_address(8, 5);
    EXPECT_FALSE(b.cells[41].has_value()) << "there is no channel 8";
    EXPECT_EQ(b.get_channel_address(8), 255);

    // Cell 5 absent: no channel is enabled and none is found, even where an
    // address cell matches.
    EXPECT_FALSE(b.is_channel_enabled(0));
    EXPECT_EQ(b.find_channel_by_address(0x0B), -1);
    b.set_channel_mask(0x0A);  // channels 1 and 3
    EXPECT_FALSE(b.is_channel_enabled(0));
    EXPECT_TRUE(b.is_channel_enabled(1));
    EXPECT_TRUE(b.is_channel_enabled(3));
    EXPECT_FALSE(b.is_channel_enabled(9));
    EXPECT_EQ(b.find_channel_by_address(0x0B), -1) << "channel 0 holds it but is not enabled";
    EXPECT_EQ(b.find_channel_by_address(0x7F), 3);
    b.cells[34] = uint8_t{0x7F};
    EXPECT_EQ(b.find_channel_by_address(0x7F), 1) << "the lowest channel";
    EXPECT_EQ(b.enabled_output_count(), 2u);
}

TEST(LedDriverBank, MakerModesTheDriverOffers)
{
    DALI2LedDimmerBank0 b0;
    EXPECT_FALSE(DALI2LedDevsetBank::supports_maker_mode(b0, 144)) << "cell 166 not read";
    b0.cells[166] = uint8_t{0x45};  // 144, 146, 150
    for (int mode = 140; mode <= 152; ++mode)
        EXPECT_EQ(DALI2LedDevsetBank::supports_maker_mode(b0, static_cast<uint8_t>(mode)),
                  mode == 144 || mode == 146 || mode == 150)
            << mode;
}
