// The simulated DALI-1 colour gear (device type 8) against IEC 62386-209:
// frames in through the virtual bus, answers and register changes out. The
// colour commands hold only in the frame after ENABLE DEVICE TYPE 8.

#include <gtest/gtest.h>

#include <vector>

#include "configurator/simulation/sim_dali1_colour_gear.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

constexpr uint8_t sa = 5;
constexpr uint16_t enable_dt8 = 0xC108;
// The command byte goes in the high half and the value in the low half: dtr0(0x90) is 0xA390.
constexpr uint16_t dtr0(uint8_t v) { return static_cast<uint16_t>(0xA300 | v); }
constexpr uint16_t dtr1(uint8_t v) { return static_cast<uint16_t>(0xC300 | v); }
constexpr uint16_t dtr2(uint8_t v) { return static_cast<uint16_t>(0xC500 | v); }

struct step {
    uint16_t word;
    int flags;
    int answer;
    const char* what;
};

// The rows go to one fixture in order. DTR contents and the device type enable carry over from row
// to row, so rows cannot be reordered or dropped freely.
void run_steps(bus_fixture& f, const std::vector<step>& steps)
{
    for (const step& s : steps) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << s.what;
}

template <class Gear>
class ColourGear : public ::testing::Test {
protected:
    ColourGear() { gear.short_address = sa; }
    bus_fixture f;
    // Must be declared after f: its initialiser hands the new gear to the bus fixture, which has
    // to exist by then.
    Gear& gear = f.add(std::make_unique<Gear>());
};

using TunableWhite = ColourGear<SimDALICWWW>;
using Rgbwaf = ColourGear<SimDALIRGB>;

TEST_F(TunableWhite, ColourTemperatureNeedsDeviceType8InTheFrameBefore)
{
    run_steps(f, {
        {dtr0(0x90), once, -2, "DTR0 0x90"},
        {dtr1(0x01), once, -2, "DTR1 1"},
        {addressed(sa, 0xE7), once, -2, "SET TEMPORARY COLOUR TEMPERATURE without the enable"},
    });
    // 0xFFFF marks a register without a colour temperature.
    EXPECT_EQ(gear.temporary_colour_temperature, 0xFFFF) << "nothing changes";

    // The refused try left the DTRs alone, so DTR1:DTR0 still hold 0x0190, which is 400.
    run_steps(f, {
        {enable_dt8, once, -2, "ENABLE DEVICE TYPE 8"},
        {addressed(sa, 0xE7), once, -2, "SET TEMPORARY COLOUR TEMPERATURE 400 mirek"},
    });
    EXPECT_EQ(gear.temporary_colour_temperature, 400);

    // QUERY COLOUR VALUE returns the high byte and also overwrites DTR0 and DTR1 with the value.
    // The selector 226 is therefore loaded again before the second query, which otherwise would
    // use 0x90 as its selector.
    run_steps(f, {
        {dtr0(226), once, -2, "selector: temporary colour temperature"},
        {enable_dt8, once, -2, ""},
        {addressed(sa, 0xFA), once, 1, "QUERY COLOUR VALUE: the high byte"},
        {addressed(sa, 0x98), once, 0x90, "DTR0 holds the low byte"},
        {addressed(sa, 0x9C), once, 0x01, "DTR1 holds the high byte"},
        {dtr0(226), once, -2, ""},
        {enable_dt8, once, -2, ""},
        {dtr1(0), once, -2, "a frame between ends the enable"},
        {addressed(sa, 0xFA), once, -2, "QUERY COLOUR VALUE: not enabled"},
    });
}

TEST_F(TunableWhite, QueriesAndLimitsByTheirSelectors)
{
    struct limit {
        uint8_t dtr2;
        uint8_t selector;
        uint16_t value;
    };
    // The numbers in DTR2 and the selectors do not run in parallel: limit 1 (warmest) is read with
    // 130 and limit 2 (physical coolest) with 129. The physical range of 120 to 500 encloses 140
    // to 450.
    for (const limit& l : std::vector<limit>{{0, 128, 140}, {1, 130, 450}, {2, 129, 120}, {3, 131, 500}}) {
        // The list ends with the enable so that the query sent next is the one frame it covers.
        run_steps(f, {
            {dtr0(l.value & 0xFF), once, -2, ""},
            {dtr1(static_cast<uint8_t>(l.value >> 8)), once, -2, ""},
            {dtr2(l.dtr2), once, -2, "DTR2 names the limit"},
            {enable_dt8, once, -2, ""},
            {addressed(sa, 0xF2), once, -2, "STORE COLOUR TEMPERATURE Tc LIMIT"},
            {dtr0(l.selector), once, -2, ""},
            {enable_dt8, once, -2, ""},
        });
        // For 450, which is 0x01C2, the answer is 1, and DTR0 then holds 0xC2.
        EXPECT_EQ(f.send16(addressed(sa, 0xFA)), l.value >> 8) << "selector " << int(l.selector);
        EXPECT_EQ(f.send16(addressed(sa, 0x98)), l.value & 0xFF) << "selector " << int(l.selector);
    }
    EXPECT_EQ(gear.tc_coolest, 140);
    EXPECT_EQ(gear.tc_warmest, 450);
    EXPECT_EQ(gear.tc_physical_coolest, 120);
    EXPECT_EQ(gear.tc_physical_warmest, 500);

    // DTR1:DTR0 still hold 500 from the last query, so a wrongly accepted store into the coolest
    // limit would show in the check for 140 below.
    run_steps(f, {
        {dtr2(4), once, -2, "no limit has number 4"},
        {enable_dt8, once, -2, ""},
        {addressed(sa, 0xF2), once, -2, ""},
        {addressed(sa, 0x99), once, 8, "QUERY DEVICE TYPE"},
        {dtr0(240), once, -2, ""},
        {enable_dt8, once, -2, ""},
        {addressed(sa, 0xFA), once, 32, "colour type features: colour temperature"},
        {dtr0(9), once, -2, ""},
        {enable_dt8, once, -2, ""},
        {addressed(sa, 0xFA), once, -2, "an RGBWAF selector: no answer"},
        {addressed(6, 0x99), once, -2, "another address"},
    });
    EXPECT_EQ(gear.tc_coolest, 140);
}

TEST_F(TunableWhite, ScenesAndPowerOnCarryTheTemporaryColourTemperature)
{
    // Splits the value over DTR1 and DTR0 and sends the enable directly before the command, as
    // another frame between them would end it.
    const auto set_temporary = [&](uint16_t mirek) {
        run_steps(f, {
            {dtr0(mirek & 0xFF), once, -2, ""},
            {dtr1(static_cast<uint8_t>(mirek >> 8)), once, -2, ""},
            {enable_dt8, once, -2, ""},
            {addressed(sa, 0xE7), once, -2, "SET TEMPORARY COLOUR TEMPERATURE"},
        });
    };
    set_temporary(400);
    // The level comes from DTR0, the colour from the temporary register. The first store leaves
    // that register in place, so scene 3 also gets 400.
    run_steps(f, {
        {dtr0(200), once, -2, ""},
        {addressed(sa, 0x2D), twice, -2, "STORE DTR AS POWER ON LEVEL"},
        {dtr0(120), once, -2, ""},
        {addressed(sa, 0x43), twice, -2, "STORE DTR AS SCENE 3"},
    });
    EXPECT_EQ(gear.power_on_colour_temperature, 400);
    EXPECT_EQ(gear.scene_colour_temperature[3], 400);
    EXPECT_EQ(gear.scene_level_copy[3], 120);

    // 256 differs from the stored 400, so the reload caused by the query becomes visible. It is
    // set again before each further query for the same reason.
    set_temporary(256);
    EXPECT_EQ(f.send16(addressed(sa, 0xA3)), 200) << "QUERY POWER ON LEVEL as a frame";
    EXPECT_EQ(gear.temporary_colour_temperature, 400) << "the power-on colour in the report register";
    set_temporary(256);
    // 163 is 0xA3, the same query with the address passed separately; both ways in must have the
    // same side effect.
    EXPECT_EQ(f.bus.send_bus_data(163, 0, once | sim_address::short_address, sa, 0, 0), 200)
        << "QUERY POWER ON LEVEL as a command number";
    EXPECT_EQ(gear.temporary_colour_temperature, 400);

    set_temporary(256);
    EXPECT_EQ(f.send16(addressed(sa, 0xB3)), 120) << "QUERY SCENE LEVEL 3";
    EXPECT_EQ(gear.temporary_colour_temperature, 400);

    EXPECT_EQ(f.send16(addressed(sa, 0x53), twice), -2) << "REMOVE FROM SCENE 3";
    // Removal puts back the unset values, 0xFFFF for the colour and 255 for the level.
    EXPECT_EQ(gear.scene_colour_temperature[3], 0xFFFF);
    EXPECT_EQ(gear.scene_level_copy[3], 255);
}

TEST_F(TunableWhite, ADeviceTypePrefixKeepsDeviceType8ForTheNextFrame)
{
    // DTR1:DTR0 become 0x012C, which is 300.
    f.send16(dtr0(0x2C));
    f.send16(dtr1(0x01));
    // The send path puts ENABLE DEVICE TYPE 8 before the frame itself.
    EXPECT_EQ(f.send16(addressed(sa, 0xE7), once | sim_flags::device_type_supplied, 8 << 8), -2);
    EXPECT_EQ(gear.temporary_colour_temperature, 300);
    // The enable outlives the prefixed frame on this gear; the next frame without a prefix clears
    // it.
    EXPECT_TRUE(gear.dt8_enabled);
    f.send16(dtr0(226), once | sim_flags::no_dtr);
    EXPECT_FALSE(gear.dt8_enabled);
}

TEST_F(Rgbwaf, ChannelLevelsActivateAndReport)
{
    // DTR0 to DTR2 carry three channels at a time, so six levels take two commands, each with its
    // own enable. ACTIVATE comes right after the second command, whose enable is already spent.
    run_steps(f, {
        {dtr0(10), once, -2, ""},
        {dtr1(20), once, -2, ""},
        {dtr2(30), once, -2, ""},
        {enable_dt8, once, -2, ""},
        {addressed(sa, 0xEB), once, -2, "SET TEMPORARY RGB DIMLEVEL"},
        {dtr0(40), once, -2, ""},
        {dtr1(50), once, -2, ""},
        {dtr2(60), once, -2, ""},
        {enable_dt8, once, -2, ""},
        {addressed(sa, 0xEC), once, -2, "SET TEMPORARY WAF DIMLEVEL"},
        {addressed(sa, 0xE2), once, -2, "ACTIVATE without the enable"},
    });
    EXPECT_EQ(gear.actual_colour[0], 0) << "nothing activated";
    f.send16(enable_dt8);
    f.send16(addressed(sa, 0xE2));
    const std::vector<uint8_t> levels = {10, 20, 30, 40, 50, 60};
    for (uint8_t i = 0; i < 6; ++i) {
        // Selectors 9 to 14 name the six channels: 9 answers 10 and 14 answers 60. The selector
        // has to be loaded in each round because the answer replaces it in DTR0.
        f.send16(dtr0(static_cast<uint8_t>(9 + i)));
        f.send16(enable_dt8);
        EXPECT_EQ(f.send16(addressed(sa, 0xFA)), levels[i]) << "actual level of channel " << int(i);
        EXPECT_EQ(gear.dtr0, levels[i]) << "DTR0 takes the answer";
    }

    // The scene query has to come before selector 235, as it fills the report colour that this
    // selector reads; the third channel then gives 30.
    run_steps(f, {
        {dtr0(99), once, -2, ""},
        {addressed(sa, 0x47), twice, -2, "STORE DTR AS SCENE 7"},
        {addressed(sa, 0xB7), once, 99, "QUERY SCENE LEVEL 7 loads the report colour"},
        {dtr0(235), once, -2, ""},
        {enable_dt8, once, -2, ""},
        {addressed(sa, 0xFA), once, 30, "reported blue"},
        {dtr0(240), once, -2, ""},
        {enable_dt8, once, -2, ""},
        {addressed(sa, 0xFA), once, 128, "colour type features: six channels"},
        {dtr0(226), once, -2, ""},
        {enable_dt8, once, -2, ""},
        {addressed(sa, 0xFA), once, -2, "a colour temperature selector: no answer"},
        {addressed(sa, 0x99), once, 8, "QUERY DEVICE TYPE"},
        {addressed(sa, 0x57), twice, -2, "REMOVE FROM SCENE 7"},
    });
    EXPECT_EQ(gear.scene_level_copy[7], 255);
    // Removing the scene resets every channel byte, not just the level.
    for (uint8_t b : gear.scene_colour[7]) EXPECT_EQ(b, 0xFF);

    // The RGBWAF gear keeps device type 8 only for the frame of the prefix.
    f.send16(dtr0(1), once | sim_flags::device_type_supplied, 8 << 8);
    EXPECT_FALSE(gear.dt8_enabled);
}

TEST(ColourGearPair, TwoGearAnsweringTheSameQueryCollide)
{
    bus_fixture f;
    f.add(std::make_unique<SimDALICWWW>());
    f.add(std::make_unique<SimDALIRGB>());
    // Both kinds of gear answer selector 240, the tunable white one with 32 and the RGBWAF one
    // with 128, so a broadcast brings two answers.
    f.send16(dtr0(240));
    f.send16(enable_dt8);
    EXPECT_EQ(f.send16(0xFFFA), -3) << "broadcast QUERY COLOUR VALUE";
    f.send16(enable_dt8);
    // Both gear answer 8 to QUERY DEVICE TYPE, yet equal answers still count as a collision.
    EXPECT_EQ(f.send16(0xFF99), -3);
}

}  // namespace
