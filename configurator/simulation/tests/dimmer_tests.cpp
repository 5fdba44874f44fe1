// The simulated multi-channel DALI-2 LED dimmers against IEC 62386-102,
// -207, -208 and -209: a channel's LED, switching and colour answers, the
// operating modes that change the number of logical units, the level steps
// behind bank 2, and the composite that hands frames to its enabled
// channels and keeps their banks as one memory.

#include <gtest/gtest.h>

#include <vector>

#include "configurator/simulation/sim_dali2_dimmer.h"
#include "configurator/simulation/sim_zera_socket.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// The high byte selects the special command and the low byte carries its data, so dtr0(0x93) is
// 0xA393. The uint8_t parameter keeps a value out of the command byte; a 16-bit number has to be
// split by the caller between DTR0 and DTR1.
constexpr uint16_t dtr0(uint8_t v) { return static_cast<uint16_t>(0xA300 | v); }
constexpr uint16_t dtr1(uint8_t v) { return static_cast<uint16_t>(0xC300 | v); }
constexpr uint16_t dtr2(uint8_t v) { return static_cast<uint16_t>(0xC500 | v); }
// The enabled device type holds for one following command, so the tables below send this frame
// again between application-extended commands.
constexpr uint16_t enable(uint8_t type) { return static_cast<uint16_t>(0xC100 | type); }
// The write goes to the bank in DTR1 at the location in DTR0. An accepted write answers with the
// value written, a refused one gives -2.
constexpr uint16_t write_location(uint8_t v) { return static_cast<uint16_t>(0xC700 | v); }

// One frame and the answer it must give, where -2 stands for silence and -3 for several devices
// answering at once. Rows depend on the ones before them, because DTRs, enabled device types and
// stored values carry over.
struct step {
    uint16_t word;
    int flags;
    int answer;
    const char* what;
};

class Dimmer : public ::testing::Test {
protected:
    // article 7403 "2CH": two tunable-white channels, both enabled;
    // 7402 "COL": four colour channels, one enabled; 7402 "RGBW": four enabled.
    SimCompositeDALI2Dimmer& build(int32_t article, const char* suffix)
    {
        // The reference is taken before the pointer moves into the bus. Moving a unique_ptr does
        // not move the object, so the reference stays good for as long as the bus holds the
        // device.
        auto d = std::make_unique<SimCompositeDALI2Dimmer>(article, suffix);
        SimCompositeDALI2Dimmer& ref = *d;
        f.bus.add_device(std::move(d));
        // The table takes plain addresses, and channel key k gets entry k, so key 0 answers at
        // address 1. The entries take effect when the next frame passes, hence the harmless DTR0
        // frame that follows.
        ref.set_address_table(1, 2, 3, 4);
        f.send16(dtr0(0));  // the channels take their addresses
        return ref;
    }
    void run(const std::vector<step>& steps)
    {
        // EXPECT rather than ASSERT lets the rest of the table run after a mismatch. One wrong
        // state change can therefore show up as several failing rows, and the first one is the
        // place to look.
        for (const step& s : steps) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << s.what;
    }
    // Unlocks bank 2 through the channel at address a and writes one cell.
    int write_bank2(uint8_t a, uint8_t offset, uint8_t value)
    {
        // DTR1 selects bank 2 and DTR0 its lock byte at location 2; 0x55 written there opens the
        // bank. Setting DTR0 again for the target cell does not end the write enable, so one
        // ENABLE WRITE MEMORY covers both writes. The result is the value on success and -2 when
        // the cell refuses it.
        f.send16(dtr1(2));
        f.send16(dtr0(2));
        f.send16(addressed(a, 0x81), twice);
        f.send16(write_location(0x55));
        f.send16(dtr0(offset));
        return f.send16(write_location(value));
    }
    // The key counts from 0 while the addresses given by build count from 1, so channel(d, 1) is
    // the unit at address 2. A key without a channel throws from at() and fails the test.
    SimDALI2Dimmer& channel(SimCompositeDALI2Dimmer& d, uint8_t key) { return *d.parts.at(key); }

    // Members are constructed in this order and destroyed in reverse, so the clock exists before
    // the bus fixture and outlives it.
    manual_clock clock;
    bus_fixture f;
};

TEST_F(Dimmer, ChannelAnswersForDeviceTypesSixAndSeven)
{
    SimCompositeDALI2Dimmer& d = build(7403, "2CH");
    ASSERT_EQ(d.parts.size(), 2u);
    EXPECT_EQ(channel(d, 1).get_short_address(), 2);
    // The same opcode 0xFF is sent twice, with an enable before the first one only, to show that
    // the first command used the device type up. Later, enable(7) silences 242 because this
    // article is not in the switching mode, yet it is consumed all the same and QUERY DEVICE TYPE
    // gives the normal 6.
    run({
        {addressed(1, 0x99), once, 6, "QUERY DEVICE TYPE: LED gear in channel mode"},
        {enable(6), once, -2, ""},
        {addressed(1, 0xED), once, 8, "QUERY GEAR TYPE"},
        {enable(6), once, -2, ""},
        {addressed(1, 0xEF), once, 0x11, "QUERY POSSIBLE OPERATING MODES"},
        {enable(6), once, -2, ""},
        {addressed(1, 0xF4), once, -2, "244: no answer"},
        {enable(6), once, -2, ""},
        {addressed(1, 0xFC), once, 1, "252"},
        {enable(6), once, -2, ""},
        {addressed(1, 0xFE), once, 0x27, "QUERY MIN FAST FADE TIME"},
        {enable(6), once, -2, ""},
        {addressed(1, 0xFF), once, 1, "QUERY EXTENDED VERSION NUMBER"},
        {addressed(1, 0xFF), once, -2, "the enable held for one command"},
        {enable(7), once, -2, "device type 7 without the switching mode"},
        {addressed(1, 0xF2), once, -2, "242 is not answered"},
        {addressed(1, 0x99), once, 6, "and the next command has no device type"},
        {addressed(2, 0xA0), once, 0, "channel 2 answers its own address"},
    });
}

TEST_F(Dimmer, ColourTemperatureInsideTheLimits)
{
    SimCompositeDALI2Dimmer& d = build(7403, "2CH");
    SimDALI2Dimmer& ch = channel(d, 0);
    // A colour temperature is set in two stages: the DTR pair is copied to the temporary colour,
    // then ACTIVATE makes it the actual one. Both commands need their own enable for device type
    // 8. For 0x0170 the frames carry 0x70 in DTR0 and 0x01 in DTR1.
    const auto set_tc = [&](uint16_t tc) {
        run({{dtr0(static_cast<uint8_t>(tc)), once, -2, ""}, {dtr1(static_cast<uint8_t>(tc >> 8)), once, -2, ""},
             {enable(8), once, -2, ""}, {addressed(1, 0xE7), once, -2, "SET TEMPORARY COLOUR TEMPERATURE"},
             {enable(8), once, -2, ""}, {addressed(1, 0xE2), once, -2, "ACTIVATE"}});
    };
    // 0x0170 is 368, which lies inside the limits, so it arrives unchanged and the colour status
    // reports the colour temperature type as active.
    set_tc(0x0170);
    EXPECT_EQ(sim_colour::value(ch.colour_image, colour_cell::tc + 4), 368);
    EXPECT_EQ(sim_colour::byte(ch.colour_image, colour_cell::colour_status), 0x20);
    // 700 is 0x02BC and too warm for this channel. The expected result is a refusal rather than a
    // clamp: 368 stays, and after ACTIVATE no temporary colour is left waiting.
    set_tc(700);
    EXPECT_EQ(sim_colour::value(ch.colour_image, colour_cell::tc + 4), 368) << "beyond the warmest limit";
    EXPECT_EQ(sim_colour::byte(ch.colour_image, colour_cell::temporary_type), colour_type::none);

    // The 16-bit answer comes in three parts: the high byte as the answer itself, then the low
    // byte from DTR0 and the high byte again from DTR1, so 0x01 and 0x70 give 368. DTR0 is
    // overwritten on the way, which is why it is loaded afresh before the next query. The enable
    // frames reach both channels, but the commands go to address 1, so channel 2 still has its
    // last enable pending and answers 254 once before returning to 6.
    run({
        {addressed(1, 0xA0), once, 0, "QUERY ACTUAL LEVEL loads the report Tc"},
        {dtr0(226), once, -2, ""},
        {enable(8), once, -2, ""},
        {addressed(1, 0xFA), once, 0x01, "QUERY COLOUR VALUE Tc: high byte"},
        {addressed(1, 0x98), once, 0x70, "DTR0 holds the low byte"},
        {addressed(1, 0x9C), once, 0x01, "DTR1 the high byte"},
        {dtr0(6), once, -2, ""},
        {enable(8), once, -2, ""},
        {addressed(1, 0xFC), once, 255, "QUERY ASSIGNED COLOUR 6"},
        {enable(8), once, -2, ""},
        {addressed(1, 0xF7), once, 1, "automatic activation"},
        {dtr0(0), once, -2, ""},
        {enable(8), once, -2, ""},
        {addressed(1, 0xF3), twice, -2, "STORE GEAR FEATURES/STATUS"},
        {enable(8), once, -2, ""},
        {addressed(1, 0xF7), once, 0, "automatic activation off"},
        {addressed(2, 0x99), once, 254, "the other channel still holds the enable"},
        {addressed(2, 0x99), once, 6, "used up"},
    });
}

TEST_F(Dimmer, OperatingModeSetsTheNumberOfLogicalUnits)
{
    SimCompositeDALI2Dimmer& d = build(7402, "RGBW");
    ASSERT_EQ(d.parts.size(), 4u);
    EXPECT_EQ(d.enabled_channel_count(), 4u);
    // SET OPERATING MODE takes the mode from DTR0 and counts only when sent twice. Mode 0x93
    // leaves two logical units, so the number of enabled channels falls from four to two.
    run({{dtr0(0x93), once, -2, ""}, {addressed(1, 0x23), twice, -2, "SET OPERATING MODE 0x93"}});
    EXPECT_EQ(d.enabled_channel_count(), 2u);
    // The channels beyond the count are checked as well, because the banks must read the same
    // through all four. Mask 0x03 has bits 0 and 1 set for the two units, and bank 0 location 0x19
    // gives their number.
    for (uint8_t k = 0; k < 4; ++k) {
        const SimDALI2Dimmer& ch = channel(d, k);
        EXPECT_EQ(ch.bank_byte(2, 5), 0x03) << int{k};
        EXPECT_EQ(ch.bank_byte(2, 4), 0x93) << int{k};
        EXPECT_EQ(ch.bank_byte(0, 0x19), 2) << int{k};
        // The address table starts at location 0x21, so channel 2 owns 0x23. The entries from
        // there on are unset with 0xFF.
        for (size_t at = 0x23; at <= 0x28; ++at) EXPECT_EQ(ch.bank_byte(2, at), 0xFF) << int{k} << " " << at;
    }
    EXPECT_EQ(channel(d, 2).get_short_address(), 255) << "a unit beyond the count loses its address";
    // The mode change must already hold for these frames: address 3 is silent although it answered
    // in the earlier layout, while address 2 still works. Mode 0 is accepted, but 0x12 leaves the
    // mode at 0.
    run({
        {addressed(1, 0x9E), once, 0x93, "QUERY OPERATING MODE"},
        {addressed(3, 0xA0), once, -2, "the third channel is no unit now"},
        {addressed(2, 0xA0), once, 0, "the second one is"},
        {dtr0(0), once, -2, ""},
        {addressed(1, 0x23), twice, -2, "SET OPERATING MODE 0: the factory mode"},
        {addressed(1, 0x9E), once, 0, ""},
        {addressed(1, 0x99), once, 6, "QUERY DEVICE TYPE after mode 0"},
        {dtr0(0x12), once, -2, ""},
        {addressed(1, 0x23), twice, -2, "a standard mode below 0x80: ignored"},
        {addressed(1, 0x9E), once, 0, ""},
    });
    // The mode commands went to address 1, so reading 0 through channel 1 shows that the mode cell
    // is shared.
    EXPECT_EQ(channel(d, 1).bank_byte(2, 4), 0);
}

TEST_F(Dimmer, SwitchingModeAnswersDeviceTypeSeven)
{
    SimCompositeDALI2Dimmer& d = build(7407, "");
    ASSERT_EQ(d.parts.size(), 4u);
    // Storing the threshold needs both the enable and the repetition. Sent once, the command uses
    // up the enable and leaves 0x01; sent twice, it stores the 0x40 that DTR0 has held since
    // before the first attempt.
    run({
        {addressed(3, 0x99), once, 7, "QUERY DEVICE TYPE"},
        {enable(7), once, -2, ""},
        {addressed(3, 0xF2), once, 0x01, "QUERY UP SWITCH-ON THRESHOLD"},
        {dtr0(0x40), once, -2, ""},
        {enable(7), once, -2, ""},
        {addressed(3, 0xE1), once, -2, "STORE DTR AS UP SWITCH-ON THRESHOLD once"},
        {enable(7), once, -2, ""},
        {addressed(3, 0xF2), once, 0x01, "not stored"},
        {enable(7), once, -2, ""},
        {addressed(3, 0xE1), twice, -2, "twice"},
        {enable(7), once, -2, ""},
        {addressed(3, 0xF2), once, 0x40, "stored"},
        {enable(7), once, -2, ""},
        {addressed(3, 0xF0), once, 0x08, "QUERY FEATURES"},
        {enable(7), once, -2, ""},
        {addressed(3, 0xF9), once, 0, "249"},
        {enable(7), once, -2, ""},
        {addressed(3, 0xE0), once, -2, "an unknown command"},
    });
    // Address 3 is key 2. Its neighbour keeps the default 0x01, so the device type 7 parameters
    // are not shared in the way bank 2 is.
    EXPECT_EQ(channel(d, 2).dt7_parameters[dt7_cell::up_on].value(), 0x40);
    EXPECT_EQ(channel(d, 1).dt7_parameters[dt7_cell::up_on].value(), 0x01) << "per channel";
}

TEST_F(Dimmer, OnlyEnabledChannelsTakeFramesAndBankTwoIsShared)
{
    SimCompositeDALI2Dimmer& d = build(7402, "COL");
    EXPECT_EQ(d.enabled_channel_count(), 1u);
    // Channel 1 has address 2 in the table but is not enabled, and that alone keeps it silent. The
    // broadcast gives one plain answer.
    run({
        {addressed(1, 0x99), once, 8, "QUERY DEVICE TYPE: one colour unit"},
        {addressed(2, 0xA0), once, -2, "channel 1 is not enabled"},
        {0xFFA0, once, 0, "broadcast: channel 0 answers"},
    });
    // Location 5 holds one bit per channel, so 0x0F enables keys 0 to 3. The value is written
    // through channel 0 and must then be seen in the banks of the others.
    EXPECT_EQ(write_bank2(1, 5, 0x0F), 0x0F) << "channel mask through channel 0";
    for (uint8_t k = 0; k < 4; ++k) EXPECT_EQ(channel(d, k).bank_byte(2, 5), 0x0F) << int{k};
    run({{addressed(2, 0xA0), once, 0, "enabled from the next frame on"}, {addressed(4, 0x99), once, 8, ""}});

    // Table entries are stored as 2a + 1, so 0x09 means address 4. Location 0x22 belongs to
    // channel 1, although the write was addressed to channel 0.
    EXPECT_EQ(write_bank2(1, 0x22, 0x09), 0x09) << "the second entry of the address table";
    EXPECT_EQ(channel(d, 1).get_short_address(), 4) << "taken when the same frame passed";
    EXPECT_EQ(channel(d, 0).get_short_address(), 1);
    EXPECT_EQ(channel(d, 3).bank_byte(2, 0x22), 0x09);

    // Two channels at one address: the lower key answers.
    d.set_address_table(7, 7, 8, 9);
    // Changing the table from code sends no frame, so channel 1 still has address 4 until the DTR0
    // frame below makes it take the new entry.
    EXPECT_EQ(channel(d, 1).get_short_address(), 4) << "not before the next frame";
    f.send16(dtr0(0));
    EXPECT_EQ(channel(d, 1).get_short_address(), 7);
    // Different levels show which channel answered. A result of 10 also shows that the composite
    // picks one answer instead of reporting -3 as separate devices on the bus would.
    channel(d, 0).set_cell(gear_cell::actual, 10);
    channel(d, 1).set_cell(gear_cell::actual, 20);
    EXPECT_EQ(f.send16(addressed(7, 0xA0)), 10);
}

TEST_F(Dimmer, LevelStepsOfBankTwoMoveThePhysicalMinimum)
{
    SimCompositeDALI2Dimmer& d = build(7404, "");
    // The steps depend on the firmware version: 4.2.0 has them and 4.1.0, set further down, does
    // not.
    d.set_firmware_version(4, 2, 0);
    SimDALI2Dimmer& ch = channel(d, 0);
    // The refused write still advances DTR0 from 0x0C to 0x0D, so a master that writes cell after
    // cell does not lose its place.
    EXPECT_EQ(write_bank2(1, 0x0C, 6), -2) << "step 6 lies beyond the table (0..5)";
    EXPECT_EQ(f.send16(addressed(1, 0x98)), 0x0D) << "DTR0 moved on";
    // A valid step changes more than its own cell: step 3 also lifts the minimum level to 0x6F.
    EXPECT_EQ(write_bank2(1, 0x0C, 3), 3);
    EXPECT_EQ(f.send16(addressed(1, 0xA2)), 0x6F) << "QUERY MIN LEVEL: raised to step 3";
    EXPECT_EQ(write_bank2(1, 0x10, 0), -2) << "physical minimum 0";
    // The link works in the other direction too. Setting the physical minimum at location 0x10 to
    // 0x60 makes the step cell at 0x0C read 2, below the 3 written before.
    EXPECT_EQ(write_bank2(1, 0x10, 0x60), 0x60);
    EXPECT_EQ(f.send16(addressed(1, 0x9A)), 0x60) << "QUERY PHYSICAL MINIMUM";
    EXPECT_EQ(ch.bank_byte(2, 0x0C), 2) << "the step it falls on";

    d.set_firmware_version(4, 1, 0);
    // The value 7 lies outside 0 to 5 and would be refused under 4.2.0. Here the cell is plain
    // storage and echoes it.
    EXPECT_EQ(write_bank2(1, 0x0C, 7), 7) << "an older firmware has no steps";
}

TEST_F(Dimmer, UnknownArticlesAndTheSharedBus)
{
    // An article without a variant gives a composite with no channels. It can still be put on the
    // bus and receive frames; it is simply never addressed, not even by a broadcast.
    SimCompositeDALI2Dimmer& none = build(9999, "");
    EXPECT_TRUE(none.parts.empty());
    EXPECT_FALSE(none.is_addressed(sim_message::frame16, 0xFFA0, once, 0));
    // The article is known but the suffix is not, which has the same result. The returned
    // reference is not needed, and the device stays on the bus beside the first one.
    build(7403, "XX");
    EXPECT_EQ(f.bus.devices.size(), 2u);
    EXPECT_EQ(f.send16(0xFFA0), -2) << "neither answers";

    SimCompositeDALI2Dimmer& d = build(7403, "TW");
    ASSERT_EQ(d.parts.size(), 2u);
    EXPECT_EQ(f.send16(addressed(1, 0x99)), 8);
    // A composite resolves clashes among its own channels, but the bus does not do so between
    // devices. A separate gear at address 1 therefore turns the answer into -3.
    auto gear = std::make_unique<SimDALI2Gear>();
    gear->set_short_address(1);
    f.bus.add_device(std::move(gear));
    EXPECT_EQ(f.send16(addressed(1, 0xA0)), -3) << "two devices answer at once";
}

TEST(DimmerVariants, ArticlesAndMarkers)
{
    // The expected variant for one article, suffix and flag. A kind of 0 with 0 channels marks a
    // combination that does not exist.
    struct row {
        int32_t article;
        const char* suffix;
        bool flag;
        uint8_t kind, channels, default_type, enabled;
    };
    // The suffix decides for some articles, as 7401 is known with RGB or COL but not with an empty
    // one, while 7408 needs none. The flag changes the kind of 7408 from 14 to 129 and leaves its
    // channels alone. The number of enabled channels can be below the number of channels, as in
    // the two rows with type 0x92.
    const row rows[] = {
        {7401, "-RGB", false, 13, 3, 0x90, 3}, {7401, "-COL", false, 13, 3, 0x92, 1},
        {7401, "", false, 0, 0, 0, 0},         {7403, "TW", false, 12, 2, 0x92, 1},
        {7408, "", false, 14, 4, 0x91, 4},     {7408, "", true, 129, 4, 0x91, 4},
        {1234, "", false, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        // The suffixes in the rows may carry a leading dash; the composites built below pass "RGB"
        // without one.
        const dimmer_variant v = get_dimmer_variant(r.article, r.suffix, r.flag);
        EXPECT_EQ(v.kind, r.kind) << r.article << r.suffix;
        EXPECT_EQ(v.channels, r.channels) << r.article << r.suffix;
        EXPECT_EQ(v.default_type, r.default_type) << r.article << r.suffix;
        EXPECT_EQ(v.enabled_channels, r.enabled) << r.article << r.suffix;
    }
    SimCompositeDALI2Dimmer marked(7408, "");
    EXPECT_EQ(marked.parts.at(3)->bank_byte(0, 0xA9), 3);
    SimCompositeDALI2Dimmer rgb(7401, "RGB");
    EXPECT_EQ(rgb.parts.at(2)->bank_byte(3, 3), 0xD3) << "the colour wheel bank";
    EXPECT_EQ(sim_colour::byte(rgb.parts.at(0)->colour_image, colour_cell::type_features), 0x60);
    // A scene takes 12 bytes, so scene 5 starts 60 bytes into the scene values and offset 2 is its
    // third byte.
    EXPECT_EQ(sim_colour::byte(rgb.parts.at(0)->colour_image, colour_cell::scene_values + 12 * 5 + 2), 254)
        << "scene 5 is blue";
    // The version is changed on a finished composite, so the banks of its existing channels have
    // to be rewritten in place.
    rgb.set_firmware_version(5, 3, 1);
    EXPECT_EQ(rgb.parts.at(1)->bank_byte(0, 0x8C), 36) << "a new firmware renames the kind";
    EXPECT_EQ(rgb.parts.at(1)->bank_byte(10, 0), 0x52) << "and brings bank 10";
    SimCompositeDALI2Dimmer two(7405, "");
    EXPECT_EQ(two.parts.at(1)->bank_byte(11, 0), 0x22) << "two channels in bank 11";
    EXPECT_EQ(two.parts.at(1)->bank_byte(11, 0x13), 0x0A);
    // A new firmware brings bank 10 but keeps bank 11 within the banks the
    // channels name, so frames still pass and read it.
    two.set_firmware_version(5, 3, 0);
    // Bank 0 location 2 names the last bank. It must stay at 0x0B although bank 10 was added,
    // because a bank beyond that number is not readable.
    EXPECT_EQ(two.parts.at(0)->bank_byte(0, 2), 0x0B);
    // This composite is on no bus, so the test gives channel 0 an address directly and passes the
    // frames to process_frame itself: DTR1 becomes 11, DTR0 becomes 3, and 0xC5 reads that cell.
    two.set_part_short_address(0, 2);
    EXPECT_EQ(two.process_frame(sim_message::frame16, 0xC30B, once, 0, 0), -2);
    EXPECT_EQ(two.process_frame(sim_message::frame16, 0xA303, once, 0, 0), -2);
    EXPECT_EQ(two.process_frame(sim_message::frame16, addressed(2, 0xC5), once, 0, 0), 0x0A) << "bank 11 location 3";
}

// ZERA luminaires: every socket takes every frame; socket 0's answer wins.
TEST(ZeraSocket, SocketsShareTheBusAndKeepTheirOwnAddressEntry)
{
    manual_clock clock;
    bus_fixture f;
    const zera_luminaire& two = zera_luminaires()[0];
    ASSERT_EQ(two.sockets, 2);
    // As in the dimmer fixture, the reference is taken before ownership passes to the bus.
    auto owned = std::make_unique<SimCompositeZeraDALISocket>(two.gtin);
    SimCompositeZeraDALISocket& lum = *owned;
    f.bus.add_device(std::move(owned));
    ASSERT_EQ(lum.parts.size(), 2u);
    SimZeraDALISocket& s0 = *lum.parts.at(0);
    SimZeraDALISocket& s1 = *lum.parts.at(1);
    // Location 0x1A is the index of the logical unit, counted from 0, so the second socket reads
    // 1.
    EXPECT_EQ(s1.get_bank(0)[0x1A].value(), 1);
    // The GTIN takes six bytes from location 3. Bank 0 identifies the socket and bank 1 the
    // luminaire around it, so the two numbers come from different fields of the table.
    EXPECT_EQ(s1.get_bank(0).get_value64({0, 3, 6}, 0), two.socket_gtin);
    EXPECT_EQ(s1.get_bank(1).get_value64({1, 3, 6}, 0), two.gtin) << "the luminaire's GTIN as OEM GTIN";

    // The levels differ so that the answer tells which socket spoke: 30 means socket 0, and -3
    // would mean that both answers reached the bus.
    s0.set_cell(gear_cell::actual, 30);
    s1.set_cell(gear_cell::actual, 40);
    EXPECT_EQ(f.send16(0xFFA0), 30) << "broadcast QUERY ACTUAL LEVEL";

    // PROGRAM SHORT ADDRESS reaches socket 1 only: its random address is searched.
    s1.set_cell(gear_cell::random_h, 0x12);
    s1.set_cell(gear_cell::random_m, 0x34);
    s1.set_cell(gear_cell::random_l, 0x56);
    // The three search frames build 0x123456, equal to the random address just given to socket 1.
    // In the program frame, 0x0B is 2 * 5 + 1. The search address is ignored outside
    // initialisation, so INITIALISE has to come first.
    const std::vector<step> search = {
        {0xA500, twice, -2, "INITIALISE all"},
        {0xB112, once, -2, "SEARCHADDRH"},
        {0xB334, once, -2, "SEARCHADDRM"},
        {0xB556, once, -2, "SEARCHADDRL"},
        {0xB70B, once, -2, "PROGRAM SHORT ADDRESS 5"},
        {0xA100, once, -2, "TERMINATE"},
    };
    for (const step& st : search) EXPECT_EQ(f.send16(st.word, st.flags), st.answer) << st.what;
    EXPECT_EQ(s1.get_short_address(), 5);
    EXPECT_EQ(s0.get_short_address(), 255);
    // The new address is written back to the socket's own table cell as 2 * 5 + 1.
    EXPECT_EQ(s1.get_bank(2)[0x22].value(), 0x0B);
    EXPECT_FALSE(s1.get_bank(2)[0x21].has_value()) << "socket 0's entry is not socket 1's to write";
    f.send16(0xC302);
    f.send16(0xA322);
    EXPECT_EQ(f.send16(addressed(5, 0xC5)), -2) << "bank 2 has no last location: not readable";

    // Giving socket 0 the same address creates the shared case for the frames below. The call for
    // socket 7 must neither throw nor touch the other two.
    lum.set_part_short_address(0, 5);
    lum.set_part_short_address(7, 9);  // no such socket
    f.send16(0xA3C8);
    // DTR0 holds 0xC8, which is 200. Unlike a query, where one answer wins, a configuration
    // command has to take effect in both sockets, and both maxima are checked.
    EXPECT_EQ(f.send16(addressed(5, 0x2A), twice), -2) << "SET MAX LEVEL 200 at an address both hold";
    EXPECT_EQ(s0.cell(gear_cell::maximum), 200);
    EXPECT_EQ(s1.cell(gear_cell::maximum), 200);
    EXPECT_EQ(f.send16(addressed(5, 0xA0)), 30) << "socket 0 answers first";

    f.send16(0xA393);
    f.send16(0xFF23, twice);  // SET OPERATING MODE 0x93
    // The broadcast reaches both sockets with 0x93 in DTR0, but unlike the dimmers they do not
    // change mode.
    EXPECT_EQ(f.send16(addressed(5, 0x9E)), 0) << "the operating mode stays";

    SimCompositeZeraDALISocket unknown(1234567890123ull);
    EXPECT_TRUE(unknown.parts.empty());
    // Without sockets the frame loop has nothing to ask, and the result is the ordinary silence.
    EXPECT_EQ(unknown.process_frame(sim_message::frame16, 0xFFA0, once, 0, 0), -2);
    EXPECT_EQ(SimCompositeZeraDALISocket(zera_luminaires()[6].gtin).parts.size(), 3u);
}

}  // namespace
