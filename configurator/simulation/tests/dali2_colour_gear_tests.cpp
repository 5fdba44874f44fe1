// The simulated DALI-2 colour gear (device type 8) against IEC 62386-209:
// frames in through the virtual bus, answers and colour image changes out:
// temporary values, ACTIVATE, the report registers behind QUERY COLOUR
// VALUE, Tc limits that need the repeat, and colours kept with scenes.

#include <gtest/gtest.h>

#include <vector>

#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

constexpr uint8_t sa = 3;
constexpr uint16_t enable_dt8 = 0xC108;
constexpr uint16_t dtr0(uint8_t v) { return static_cast<uint16_t>(0xA300 | v); }
constexpr uint16_t dtr1(uint8_t v) { return static_cast<uint16_t>(0xC300 | v); }
constexpr uint16_t dtr2(uint8_t v) { return static_cast<uint16_t>(0xC500 | v); }

struct step {
    uint16_t word;
    int flags;
    int answer;
    const char* what;
};

class DALI2ColourGear : public ::testing::Test {
protected:
    DALI2ColourGear() { gear.set_short_address(sa); }
    void run(const std::vector<step>& steps)
    {
        for (const step& s : steps) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << s.what;
    }
    // DTR1:DTR0 := v, then the device-type-8 command.
    void dt8_command(uint8_t opcode, uint16_t v, int flags = once)
    {
        // The DTRs come before the enable, because the enable lasts for one command and has to
        // stand directly before the opcode. A Tc of 400 is 0x0190, so DTR0 takes 0x90 and DTR1
        // takes 0x01. The flags apply to the opcode alone.
        f.send16(dtr0(static_cast<uint8_t>(v)));
        f.send16(dtr1(static_cast<uint8_t>(v >> 8)));
        f.send16(enable_dt8);
        f.send16(addressed(sa, opcode), flags);
    }
    int query_colour_value(uint8_t selector)
    {
        // For a 16-bit value the answer is the high byte, and the low byte is left in DTR0, where
        // 0x98 reads it. That overwrites the selector, so it is sent anew for each query.
        f.send16(dtr0(selector));
        f.send16(enable_dt8);
        return f.send16(addressed(sa, 0xFA));
    }
    // The cell at tc holds the temporary Tc; the one at tc + 4 holds the actual Tc, which ACTIVATE
    // fills from it.
    uint16_t actual_tc() const { return gear.colour_value(colour_cell::tc + 4); }

    manual_clock clock;
    bus_fixture f;
    SimMultiDT8Gear& gear = f.add(std::make_unique<SimMultiDT8Gear>());
};

TEST_F(DALI2ColourGear, ColourTemperatureIsActivatedAndReported)
{
    EXPECT_EQ(f.send16(addressed(sa, 0x99)), 8) << "QUERY DEVICE TYPE";
    dt8_command(0xE7, 400);  // SET TEMPORARY COLOUR TEMPERATURE
    EXPECT_EQ(actual_tc(), 0) << "not active before ACTIVATE";
    run({{enable_dt8, once, -2, ""}, {addressed(sa, 0xE2), once, -2, "ACTIVATE"}});
    EXPECT_EQ(actual_tc(), 400);
    EXPECT_EQ(gear.colour_byte(colour_cell::colour_status), 0x20) << "Tc active";
    EXPECT_EQ(gear.colour_byte(colour_cell::temporary_type), colour_type::none);

    // The level query copies the actual colour into the report registers, which selector 226 then
    // reads: 400 is 0x0190, answered as 1 with 0x90 left in DTR0.
    EXPECT_EQ(f.send16(addressed(sa, 0xA0)), 0) << "QUERY ACTUAL LEVEL loads the report Tc";
    EXPECT_EQ(query_colour_value(226), 1) << "report Tc, high byte";
    run({{addressed(sa, 0x98), once, 0x90, "DTR0: low byte"}, {addressed(sa, 0x9C), once, 0x01, "DTR1: high byte"}});
    EXPECT_EQ(query_colour_value(240), colour_type::tc) << "report colour type";

    dt8_command(0xE7, 50);
    run({{enable_dt8, once, -2, ""}, {addressed(sa, 0xE2), once, -2, "ACTIVATE below the coolest limit"}});
    EXPECT_EQ(actual_tc(), 50) << "this gear does not check the limits";

    // DTR1 is still 0 here, so an accepted command would have changed the temporary Tc to 0x77,
    // which is 119; it has to stay 50.
    f.send16(dtr0(0x77));
    EXPECT_EQ(f.send16(addressed(sa, 0xE7)), -2) << "without the enable";
    EXPECT_EQ(gear.colour_value(colour_cell::tc), 50);
}

TEST_F(DALI2ColourGear, XyAndRgbwafFollowTheTypeFeatures)
{
    dt8_command(0xE0, 0x1234);  // SET TEMPORARY X-COORDINATE
    dt8_command(0xE1, 0x5678);  // SET TEMPORARY Y-COORDINATE
    run({{enable_dt8, once, -2, ""}, {addressed(sa, 0xE2), once, -2, "ACTIVATE"}});
    EXPECT_EQ(gear.colour_byte(colour_cell::colour_status), 0x10);
    f.send16(addressed(sa, 0xA0));
    EXPECT_EQ(query_colour_value(224), 0x12) << "report x after QUERY ACTUAL LEVEL";
    EXPECT_EQ(query_colour_value(225), 0x56);
    EXPECT_EQ(query_colour_value(240), colour_type::xy);

    // Red, green and blue come from DTR0, DTR1 and DTR2. Activation moves the status from xy,
    // 0x10, to RGBWAF, 0x80, and the closing level query refreshes the report registers for the
    // reads below.
    run({{dtr0(10), once, -2, ""}, {dtr1(20), once, -2, ""}, {dtr2(30), once, -2, ""},
         {enable_dt8, once, -2, ""}, {addressed(sa, 0xEB), once, -2, "SET TEMPORARY RGB DIMLEVEL"},
         {enable_dt8, once, -2, ""}, {addressed(sa, 0xE2), once, -2, "ACTIVATE"},
         {addressed(sa, 0xA0), once, 0, "QUERY ACTUAL LEVEL"}});
    EXPECT_EQ(gear.colour_byte(colour_cell::colour_status), 0x80);
    EXPECT_EQ(query_colour_value(233), 10) << "report red";
    EXPECT_EQ(query_colour_value(235), 30) << "report blue";
    EXPECT_EQ(query_colour_value(240), colour_type::rgbwaf);
    EXPECT_EQ(query_colour_value(100), -2) << "an unknown selector";

    // Two RGBWAF channels, no xy: the other selectors stay silent.
    gear.colour_image[colour_cell::type_features] = 0x42;
    // In 0x42 the top three bits give the channel count, 2, and bit 1 stands for Tc, while bit 0
    // for xy is clear. Selector 234 is the second channel and is still served.
    EXPECT_EQ(query_colour_value(234), 20);
    EXPECT_EQ(query_colour_value(235), -2) << "third channel";
    EXPECT_EQ(query_colour_value(224), -2) << "x without xy";
    dt8_command(0xE0, 0x0101);
    EXPECT_EQ(gear.colour_value(colour_cell::x), 0x1234) << "SET TEMPORARY X-COORDINATE without xy";

    run({{dtr0(6), once, -2, ""}, {enable_dt8, once, -2, ""}, {addressed(sa, 0xFC), once, 255, "QUERY ASSIGNED COLOUR 6"},
         {enable_dt8, once, -2, ""}, {addressed(sa, 0xF9), once, 0x42, "QUERY COLOUR TYPE FEATURES"},
         {enable_dt8, once, -2, ""}, {addressed(sa, 0xF7), once, 1, "QUERY GEAR FEATURES/STATUS"}});
}

TEST_F(DALI2ColourGear, TcLimitsNeedTheRepeatAndStayInsideThePhysicalRange)
{
    struct limit {
        // This number goes into DTR2 and picks the limit to store. The selector names the value
        // read back, which can be a different limit that had to give way.
        uint8_t which;
        uint16_t value;
        int flags;
        uint8_t selector;
        uint16_t expected;
        const char* what;
    };
    // The rows run in order on one gear and build on each other. Coolest goes from 133 to 200; a
    // warmest of 100 reads back as 666; a warmest of 180 then pulls coolest from 200 to 180; a
    // physical coolest of 700 lifts warmest from 180 to 700.
    const std::vector<limit> cases = {
        {0, 200, once, 128, 133, "coolest once: not stored"},
        {0, 200, twice, 128, 200, "coolest"},
        {1, 100, twice, 130, 666, "warmest outside the physical range"},
        {1, 180, twice, 128, 180, "warmest below coolest pulls coolest down"},
        {2, 700, twice, 130, 700, "physical coolest above warmest raises it"},
        {3, 0xFFFF, twice, 131, 700, "physical warmest: the unset value is refused"},
    };
    for (const limit& c : cases) {
        f.send16(dtr2(c.which));
        dt8_command(0xF2, c.value, c.flags);
        // The high byte has to be read first, because this query puts the low byte into DTR0 for
        // 0x98. For 700, 0x02BC, the two checks see 2 and 0xBC.
        const int high = query_colour_value(c.selector);
        EXPECT_EQ(high, c.expected >> 8) << c.what;
        EXPECT_EQ(f.send16(addressed(sa, 0x98)), c.expected & 0xFF) << c.what;
    }
}

TEST_F(DALI2ColourGear, ScenesKeepTheirColourAndRecallIt)
{
    dt8_command(0xE7, 300);
    // The temporary Tc was already taken from the DTRs, so DTR0 is free to carry the level 100.
    // SET SCENE stores level and colour together and clears the temporary type.
    run({{dtr0(100), once, -2, ""}, {addressed(sa, 0x42), twice, -2, "SET SCENE 2 takes the temporary colour"}});
    EXPECT_EQ(gear.colour_byte(colour_cell::scene_type + 2), colour_type::tc);
    EXPECT_EQ(gear.colour_value(colour_cell::scene_values + 24), 300);
    EXPECT_EQ(gear.colour_byte(colour_cell::temporary_type), colour_type::none);

    // The scene query loads the report registers with the scene's colour, although nothing has
    // been activated yet: 300 is 0x012C, read as 1 and 0x2C.
    EXPECT_EQ(f.send16(addressed(sa, 0xB2)), 100) << "QUERY SCENE LEVEL 2";
    EXPECT_EQ(query_colour_value(226), 1) << "report Tc 300";
    EXPECT_EQ(f.send16(addressed(sa, 0x98)), 300 & 0xFF);

    f.send16(addressed(sa, 0x12));  // GO TO SCENE 2: automatic activation is on
    EXPECT_EQ(actual_tc(), 300);
    EXPECT_EQ(gear.colour_byte(colour_cell::colour_status), 0x20);

    f.send16(addressed(sa, 0x52), twice);  // REMOVE FROM SCENE 2
    EXPECT_EQ(gear.colour_byte(colour_cell::scene_type + 2), colour_type::none);
}

TEST_F(DALI2ColourGear, AnotherDeviceTypeIsNotColourAndLastsOneCommand)
{
    // Selector 240 is the report colour type, which type 8 would answer, so the silence below
    // comes from the device type and not from the selector.
    f.send16(dtr0(240));
    run({{0xC106, once, -2, "ENABLE DEVICE TYPE 6"},
         {addressed(sa, 0xFA), once, -2, "250 is no colour query for type 6"},
         {addressed(sa, 0x99), once, 8, "the next command has no device type"}});
    f.send16(enable_dt8);
    f.send16(addressed(sa, 0xA0));  // the enable is used up by this command
    EXPECT_EQ(f.send16(addressed(sa, 0xFA)), -2);
    EXPECT_EQ(gear.enabled_device_type, 255);
    // With device_type_supplied the type travels in the second byte of the extra argument, 8 << 8,
    // and no enable frame is needed. DTR0 still holds selector 240.
    EXPECT_EQ(f.send16(addressed(sa, 0xFA), once | sim_flags::device_type_supplied, 8 << 8), colour_type::none)
        << "the send path's device type prefix";
}

}  // namespace

namespace {

// The maker's tunable-white converter: the colour gear with Tc only, and the
// converter's banks.
class TunableWhiteConverter : public ::testing::Test {
protected:
    TunableWhiteConverter() { gear.set_short_address(sa); }
    int read_location(uint8_t bank, uint8_t offset)
    {
        f.send16(dtr1(bank));
        f.send16(dtr0(offset));
        return f.send16(addressed(sa, 0xC5));
    }
    void write_location(uint8_t bank, uint8_t offset, uint8_t value)
    {
        // The enable follows both DTRs and needs the repeat. The answer to the write is dropped,
        // so a refused write shows only when the location is read back.
        f.send16(dtr1(bank));
        f.send16(dtr0(offset));
        f.send16(addressed(sa, 0x81), twice);
        f.send16(static_cast<uint16_t>(0xC700 | value));
    }

    manual_clock clock;
    bus_fixture f;
    sim_dt8_to_dt6_device& gear = f.add(std::make_unique<sim_dt8_to_dt6_device>(0x0102030405ull));
};

TEST_F(TunableWhiteConverter, AnswersWithItsBanksAndTcOnly)
{
    // Reads move DTR0 on even from an absent location: in bank 1 the read at 1 gets no answer and
    // the next one returns 0xFF from the lock byte at 2. DTR1 keeps its bank until it is set
    // again.
    const std::vector<step> steps = {
        {addressed(sa, 0x99), once, 8, "QUERY DEVICE TYPE"},
        {dtr1(3), once, -2, ""},
        {dtr0(3), once, -2, ""},
        {addressed(sa, 0xC5), once, 0x18, "bank 3 location 3: the Tc table"},
        {addressed(sa, 0xC5), once, 0x04, "and on"},
        {dtr1(4), once, -2, ""},
        {dtr0(0), once, -2, ""},
        {addressed(sa, 0xC5), once, -2, "bank 4: beyond the last bank"},
        {dtr1(0), once, -2, ""},
        {dtr0(0x84), once, -2, ""},
        {addressed(sa, 0xC5), once, 'T', "maker name"},
        {dtr0(0x03), once, -2, ""},
        {addressed(sa, 0xC5), once, 0x11, "GTIN"},
        {dtr1(1), once, -2, ""},
        {dtr0(0x01), once, -2, ""},
        {addressed(sa, 0xC5), once, -2, "bank 1 location 1 is absent"},
        {addressed(sa, 0xC5), once, 0xFF, "bank 1 locked"},
        {dtr0(0x12), once, -2, ""},
        {addressed(sa, 0xC5), once, 0x03, ""},
        {dtr0(0x77), once, -2, ""},
        {addressed(sa, 0xC5), once, 0x00, "the last location of bank 1"},
        {addressed(sa, 0xC5), once, -2, "beyond it"},
    };
    for (const step& s : steps) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << s.what;

    // No xy on this gear: the coordinate is not taken and not reported.
    f.send16(dtr0(0x34));
    f.send16(dtr1(0x12));
    f.send16(enable_dt8);
    f.send16(addressed(sa, 0xE0));
    EXPECT_EQ(gear.colour_value(colour_cell::x), 0);
    EXPECT_EQ(gear.colour_byte(colour_cell::temporary_type), 0) << "the temporary type stays";
    f.send16(dtr0(224));
    f.send16(enable_dt8);
    EXPECT_EQ(f.send16(addressed(sa, 0xFA)), -2) << "QUERY COLOUR VALUE x";
    f.send16(dtr0(233));
    f.send16(enable_dt8);
    EXPECT_EQ(f.send16(addressed(sa, 0xFA)), -2) << "no RGBWAF channel";
    f.send16(enable_dt8);
    // Only bit 1 is set, so there is Tc but neither xy nor a channel count, which is why selectors
    // 224 and 233 got no answer.
    EXPECT_EQ(f.send16(addressed(sa, 0xF9)), 2) << "QUERY COLOUR TYPE FEATURES: Tc";
    f.send16(dtr0(128));
    f.send16(enable_dt8);
    EXPECT_EQ(f.send16(addressed(sa, 0xFA)), 0) << "coolest 133, high byte";
    EXPECT_EQ(f.send16(addressed(sa, 0x98)), 133);

    f.send16(dtr0(0x70));
    f.send16(dtr1(0x01));
    f.send16(enable_dt8);
    f.send16(addressed(sa, 0xE7));
    f.send16(enable_dt8);
    f.send16(addressed(sa, 0xE2));
    EXPECT_EQ(gear.colour_value(colour_cell::tc + 4), 368);
}

TEST_F(TunableWhiteConverter, ResetMemoryBankRestoresOnlyUnlockedBanks)
{
    // Location 2 is the lock byte, so 0x55 has to go in before location 3 accepts data.
    write_location(3, 2, 0x55);
    write_location(3, 3, 0x99);
    write_location(2, 3, 0x42);  // bank 2 stays locked
    // ASSERT ends the test if the set-up failed: without a changed value in bank 3 the checks
    // after the resets would prove nothing.
    ASSERT_EQ(read_location(3, 3), 0x99);
    ASSERT_EQ(read_location(2, 3), 0x00);

    // Bank 3 is unlocked and changed but not named here, so it must keep 0x99. The later call with
    // 0 reaches it and puts back 0x18 and the lock value 0xFF.
    gear.reset_memory_bank(2);
    EXPECT_EQ(read_location(3, 3), 0x99) << "bank 2 only";
    gear.reset_memory_bank(0);
    EXPECT_EQ(read_location(3, 3), 0x18) << "all banks: bank 3 was unlocked";
    EXPECT_EQ(read_location(3, 2), 0xFF) << "and is locked again";
    EXPECT_EQ(read_location(3, 1), -2) << "location 1 stays absent";
}

}  // namespace
