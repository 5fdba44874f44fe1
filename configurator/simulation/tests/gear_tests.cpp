// Simulated control gear against IEC 62386-102: tables of frames in and
// answers or state changes out, the send-twice window, DTR use, memory-bank
// lock and write-enable, the bootloader protocol, and a commissioning run
// compared frame by frame with a second, independent gear model.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "configurator/simulation/sim_dali1_clock_gear.h"
#include "configurator/simulation/sim_dali1_gear.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// A frame with its expected answer; -2 is silence and -3 an overlap of answers. The text is
// printed when the row fails.
struct step {
    uint16_t word;
    int flags;
    int answer;
    const char* what;
};

// The frames share one bus and therefore one device state, so the order of the rows is part of the
// test.
void run_steps(bus_fixture& f, const std::vector<step>& steps)
{
    for (const step& s : steps) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << s.what;
}

class DALI2Gear : public ::testing::Test {
protected:
    // The member initialisers have run before this body, so the gear is already on the bus when it
    // gets its address.
    DALI2Gear() { gear.set_short_address(3); }
    manual_clock clock;
    bus_fixture f;
    // This initialiser uses f and so has to stay below it; members are set up in the order of
    // their declaration.
    SimDALI2Gear& gear = f.add(std::make_unique<SimDALI2Gear>());
};

TEST_F(DALI2Gear, AnswersTheQueriesOfAFreshGear)
{
    // Status 0xA0 is 0x80 for the power cycle plus 0x20 for the reset state. An address byte is 2a
    // + 1 for a command, and with its lowest bit clear it carries a level instead: 6 << 8 | 100
    // sets address 3 to level 100. A group uses 0x80 | 2g | 1, so group 3 is 0x87, and its
    // membership appears as bit 3, 0x08, in the group query.
    run_steps(f, {
        {addressed(3, 0x90), once, 0xA0, "QUERY STATUS: reset state, power cycle seen"},
        {addressed(3, 0x91), once, 255, "QUERY CONTROL GEAR PRESENT"},
        {addressed(3, 0x96), once, 0, "QUERY MISSING SHORT ADDRESS answers 0 when addressed"},
        {addressed(3, 0x97), once, 8, "QUERY VERSION NUMBER"},
        {addressed(3, 0x99), once, 254, "QUERY DEVICE TYPE"},
        {addressed(3, 0x9A), once, 1, "QUERY PHYSICAL MINIMUM"},
        {addressed(3, 0x95), once, 255, "QUERY RESET STATE"},
        {addressed(3, 0xA1), once, 254, "QUERY MAX LEVEL"},
        {addressed(3, 0xA2), once, 1, "QUERY MIN LEVEL"},
        {addressed(3, 0xA5), once, 0x07, "QUERY FADE TIME/FADE RATE"},
        {addressed(3, 0xB0), once, 255, "QUERY SCENE LEVEL 0"},
        {addressed(4, 0x91), once, -2, "another short address"},
        {0xFF91, once, 255, "broadcast"},
        {0x8791, once, -2, "group 3 before ADD TO GROUP"},
        {addressed(3, 0x63), twice, -2, "ADD TO GROUP 3"},
        {0x8791, once, 255, "group 3"},
        {addressed(3, 0xC0), once, 0x08, "QUERY GROUPS 0-7"},
        {addressed(3, 0xFE), once, -2, "DIRECT ARC POWER with the selector bit set is command 254: none"},
        {static_cast<uint16_t>(6 << 8 | 100), once, -2, "DIRECT ARC POWER 100"},
        {addressed(3, 0xA0), once, 100, "QUERY ACTUAL LEVEL"},
        {static_cast<uint16_t>(6 << 8 | 255), once, -2, "DIRECT ARC POWER MASK changes nothing"},
        {addressed(3, 0xA0), once, 100, "still 100"},
        {addressed(3, 0x00), once, -2, "OFF"},
        {addressed(3, 0xA0), once, 0, "off"},
    });
}

TEST_F(DALI2Gear, ConfigurationCommandsNeedTheRepeatWithin105ms)
{
    // The check is itself a frame to the gear. It ends any half-finished pair, so the sections
    // below start without a pending first frame.
    auto max_level = [&] { return f.send16(addressed(3, 0xA1)); };
    // The value stays in DTR0 through the single, ineffective command and is still there for the
    // repeated one. Each section uses a new value, so a stored one cannot be mistaken for the
    // last.
    f.send16(0xA300 | 200);
    f.send16(addressed(3, 0x2A), once);
    EXPECT_EQ(max_level(), 254) << "once, no repetition";
    f.send16(addressed(3, 0x2A), twice);
    EXPECT_EQ(max_level(), 200) << "send-twice flag";

    f.send16(0xA300 | 180);
    f.send16(addressed(3, 0x2A), once);
    // The manual clock sets the gap exactly, which allows a test of 104 ms and 106 ms on both
    // sides of the 105 ms limit without real waiting.
    clock.advance_ms(104);
    f.send16(addressed(3, 0x2A), once);
    EXPECT_EQ(max_level(), 180) << "two frames 104 ms apart";

    f.send16(0xA300 | 150);
    f.send16(addressed(3, 0x2A), once);
    clock.advance_ms(106);
    f.send16(addressed(3, 0x2A), once);
    // DTR0 holds 150, so reading 180 means that the late second frame was not taken as a
    // repetition.
    EXPECT_EQ(max_level(), 180) << "two frames 106 ms apart";

    // A frame in between breaks the pair even within the window.
    f.send16(addressed(3, 0x2A), once);
    // No time passes here, so the interrupting query is the one reason for the pair to fail. DTR0
    // still holds 150 and would show up if the command had been carried out.
    f.send16(addressed(3, 0xA0), once);
    f.send16(addressed(3, 0x2A), once);
    EXPECT_EQ(max_level(), 180);
}

TEST_F(DALI2Gear, DtrValuesArriveWithTheFrameOrAsTheirOwnCommand)
{
    // SET FADE TIME with DTR0 0x12 as the frame's DTR value: the low four bits.
    f.send16(addressed(3, 0x2E), sim_flags::send_twice | sim_flags::dtr_supplied, 0x12);
    // Of 0x12 the low four bits, 2, become the fade time in the upper half of the answer; the fade
    // rate 7 below it is unchanged. DTR0 itself keeps the full 0x12, as the next query shows.
    EXPECT_EQ(f.send16(addressed(3, 0xA5)), 0x27);
    EXPECT_EQ(f.send16(addressed(3, 0x98)), 0x12) << "QUERY CONTENT DTR0";
    // DTR1 and DTR2 have their own load frames and their own queries. Using two different values
    // would reveal a mix-up between them.
    f.send16(0xC3AB);
    f.send16(0xC5CD);
    EXPECT_EQ(f.send16(addressed(3, 0x9C)), 0xAB);
    EXPECT_EQ(f.send16(addressed(3, 0x9D)), 0xCD);
    // SET MIN LEVEL below the physical minimum gives the physical minimum;
    // SET SCENE stores DTR0.
    f.send16(addressed(3, 0x2B), sim_flags::send_twice | sim_flags::dtr_supplied, 0);
    EXPECT_EQ(f.send16(addressed(3, 0xA2)), 1);
    // The scene number is in the low four bits of the opcode: 0x45 stores scene 5, 0xB5 reads it
    // and 0x15 recalls it.
    f.send16(addressed(3, 0x45), sim_flags::send_twice | sim_flags::dtr_supplied, 77);
    EXPECT_EQ(f.send16(addressed(3, 0xB5)), 77);
    f.send16(addressed(3, 0x15));  // GO TO SCENE 5
    EXPECT_EQ(f.send16(addressed(3, 0xA0)), 77);
    // SET SHORT ADDRESS takes the DTR in its 2a + 1 form.
    f.send16(addressed(3, 0x80), sim_flags::send_twice | sim_flags::dtr_supplied, 2 * 9 + 1);
    // The gear answers at address 9 from the next frame on, so the following frames have to use
    // the new address.
    EXPECT_EQ(gear.get_short_address(), 9);
    EXPECT_EQ(f.send16(addressed(9, 0x90)), 0xA0);
    EXPECT_EQ(f.send16(addressed(9, 0x90), sim_flags::send_twice), 0xA0) << "a query sent twice answers once";
}

TEST_F(DALI2Gear, MemoryBanksReadAsTheStandardSays)
{
    // A read moves DTR0 on even where the location holds no value: two reads from location 0 leave
    // it at 2. Past the last location, 0x1A, it does not move, so a master that reads too far gets
    // silence again and again instead of wrapping round.
    run_steps(f, {
        {0xC300, once, -2, "DTR1 0"},
        {0xA300, once, -2, "DTR0 0"},
        {addressed(3, 0xC5), once, 0x1A, "bank 0 location 0"},
        {addressed(3, 0xC5), once, -2, "location 1 holds no value"},
        {addressed(3, 0x98), once, 2, "but DTR0 moved on"},
        {addressed(3, 0xC5), once, 0x01, "location 2: last bank"},
        {0xA315, once, -2, "DTR0 0x15"},
        {addressed(3, 0xC5), once, 0x08, "version of part 101"},
        {0xA31B, once, -2, "DTR0 beyond the last location"},
        {addressed(3, 0xC5), once, -2, "no answer"},
        {addressed(3, 0x98), once, 0x1B, "and DTR0 stays"},
        {0xC302, once, -2, "DTR1 2"},
        {0xA300, once, -2, ""},
        {addressed(3, 0xC5), once, -2, "bank 2 does not exist"},
    });
    // The lookup for a missing bank must not insert an empty one, or the gear would afterwards
    // claim to have it.
    EXPECT_FALSE(gear.has_bank(2)) << "a read creates no bank";
}

TEST_F(DALI2Gear, WritesNeedTheUnlockAndAnUnbrokenWriteEnable)
{
    const int enable = sim_flags::send_twice;
    // Two conditions apply: the write enable, which belongs to the frame sequence, and the lock
    // byte 0x55, which belongs to the bank. DTR frames and the query for DTR0 keep the enable,
    // while another query or a frame to a different address ends it. Writes advance DTR0, so 0x55,
    // 0x42 and 0x43 land in locations 2, 3 and 4.
    run_steps(f, {
        {0xC301, once, -2, "DTR1 1"},
        {0xA305, once, -2, "DTR0 5"},
        {addressed(3, 0x81), enable, -2, "ENABLE WRITE MEMORY"},
        {0xC742, once, -2, "locked: refused"},
        {0xA302, once, -2, "DTR0 2"},
        {addressed(3, 0x81), enable, -2, ""},
        {0xC755, once, 0x55, "the lock byte is always writable"},
        {0xC742, once, 0x42, "location 3 now"},
        {0xC301, once, -2, "DTR1 keeps the write enable"},
        {0xC743, once, 0x43, "location 4"},
        {addressed(3, 0x98), once, 5, "QUERY CONTENT DTR0 keeps it too"},
        {addressed(3, 0xA0), once, 0, "another query"},
        {0xC744, once, -2, "ends it"},
        {addressed(3, 0x81), enable, -2, ""},
        {addressed(4, 0xA0), once, -2, "even a frame for another device"},
        {0xC744, once, -2, "ends it"},
        {0xA311, once, -2, "DTR0 0x11"},
        {addressed(3, 0x81), enable, -2, ""},
        {0xC700, once, -2, "beyond the bank's last location"},
        {0xC300, once, -2, "DTR1 0"},
        {0xA303, once, -2, ""},
        {addressed(3, 0x81), enable, -2, ""},
        {0xC700, once, -2, "bank 0 is read-only"},
        {addressed(3, 0x81), sim_flags::send_once, -2, "ENABLE WRITE MEMORY once"},
        {0xC700, once, -2, "has no effect"},
    });
    // The answers alone do not show what was stored, so the cells are read directly. Location 5
    // was the target of refused writes and must still hold its 0xFF.
    const DALI2MemoryBank& b1 = gear.get_bank(1);
    EXPECT_EQ(b1[2].value(), 0x55);
    EXPECT_EQ(b1[3].value(), 0x42);
    EXPECT_EQ(b1[4].value(), 0x43);
    EXPECT_EQ(b1[5].value(), 0xFF);
}

TEST_F(DALI2Gear, ResetRestoresTheResetValuesAndKeepsTheAddress)
{
    // A maximum of 100 and membership in group 3 move the gear away from its reset state, so the
    // checks after RESET can tell restored values from untouched ones.
    f.send16(addressed(3, 0x2A), sim_flags::send_twice | sim_flags::dtr_supplied, 100);
    f.send16(addressed(3, 0x63), sim_flags::send_twice);
    f.send16(addressed(3, 0x20), sim_flags::send_twice);
    EXPECT_EQ(f.send16(addressed(3, 0xA1)), 254);
    EXPECT_EQ(f.send16(addressed(3, 0xA0)), 254);
    EXPECT_EQ(f.send16(addressed(3, 0xC0)), 0);
    // The status was 0xA0 on a fresh gear. RESET removes 0x80 and leaves 0x20.
    EXPECT_EQ(f.send16(addressed(3, 0x90)), 0x20) << "reset state; power cycle seen cleared";
    EXPECT_EQ(gear.get_short_address(), 3);
}

TEST(DALI1Ballast, BanksHaveTheirChecksumAndLock)
{
    bus_fixture f;
    auto& ballast = f.add(std::make_unique<SimDALIBallast>());
    ballast.short_address = 4;
    // The DALI-1 rules differ from the DALI-2 ones above. Location 1 carries a checksum instead of
    // being empty, writes are silent, and a DTR frame ends the write enable, so DTR0 has to be set
    // before ENABLE WRITE MEMORY. Location 3 refuses its value but is still stepped over, which
    // puts the next byte, 0x66, into location 4.
    const std::vector<step> steps = {
        {0xC300, once, -2, "DTR1 0"},
        {0xA300, once, -2, "DTR0 0"},
        {addressed(4, 0xC5), once, 0x0E, "last location"},
        {addressed(4, 0xC5), once, 0xF0, "checksum"},
        {addressed(4, 0x99), once, -2, "QUERY DEVICE TYPE: none"},
        {0xC301, once, -2, "DTR1 1"},
        {0xA30F, once, -2, ""},
        {addressed(4, 0xC5), once, 0, "bank 1 location 15"},
        {addressed(4, 0xC5), once, -2, "location 16"},
        {0xC302, once, -2, "DTR1 2"},
        {0xA300, once, -2, ""},
        {addressed(4, 0xC5), once, -2, "bank 2: bank 0 names bank 1 as the last"},
        {0xC301, once, -2, ""},
        {0xA302, once, -2, ""},
        {addressed(4, 0x81), twice, -2, "ENABLE WRITE MEMORY"},
        {0xC755, once, -2, "unlock (a DALI-1 write never answers)"},
        {0xC777, once, -2, "location 3: never stored"},
        {0xC766, once, -2, "location 4"},
        {0xA305, once, -2, "a DTR ends the write enable"},
        {0xC799, once, -2, "not stored"},
    };
    for (const step& s : steps) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << s.what;
    // Since no write answers, the bank contents are the evidence. Location 5 stays 0 because the
    // DTR frame before it had ended the write enable.
    EXPECT_EQ(ballast.banks[1].bytes[2], 0x55);
    EXPECT_EQ(ballast.banks[1].bytes[3], 0x00);
    EXPECT_EQ(ballast.banks[1].bytes[4], 0x66);
    EXPECT_EQ(ballast.banks[1].bytes[5], 0x00);
    EXPECT_EQ(ballast.banks[1].bytes[0], 0x0F) << "a data write leaves the last location";

    f.send16(addressed(4, 0x2E), twice | sim_flags::dtr_supplied, 0x12);
    // The fade time from the low half of 0x12 goes to the upper half of the answer. The rate below
    // it is 0 in this gear, where the DALI-2 gear has 7.
    EXPECT_EQ(f.send16(addressed(4, 0xA5)), 0x20) << "fade time 2";
}

TEST(DALI1Gear, SetShortAddressTakesDtr0)
{
    bus_fixture f;
    auto& ballast = f.add(std::make_unique<SimDALIBallast>());
    ballast.short_address = 5;
    // The cases are consecutive steps on one ballast: a row has to use the address the row before
    // it left behind. The address is checked after the frame, and the answers are not compared.
    struct {
        uint16_t word;
        int flags;
        int extra;
        int address_after;
        const char* what;
    } const cases[] = {
        {0xA30F, once, 0, 5, "DTR0 2 * 7 + 1"},
        {addressed(5, 0x80), once, 0, 7, "SET SHORT ADDRESS moves it to 7"},
        {addressed(7, 0x91), once, 0, 7, ""},
        {0xA310, once, 0, 7, "DTR0 0x10: no address form"},
        {addressed(7, 0x80), twice, 0, 7, "ignored"},
        {addressed(7, 0x80), twice | sim_flags::dtr_supplied, 0x83, 7, "0x83 has the top bit: ignored"},
        {addressed(7, 0x80), twice | sim_flags::dtr_supplied, 2 * 63 + 1, 63, "DTR0 with the frame"},
        {0xA3FF, once, 0, 63, "DTR0 0xFF"},
        {addressed(63, 0x80), twice, 0, 255, "deletes"},
    };
    for (const auto& c : cases) {
        f.send16(c.word, c.flags, c.extra);
        EXPECT_EQ(ballast.short_address, c.address_after) << c.what;
    }
    // Both former addresses are tried, 63 and 7, because the device must not keep listening at
    // either. The broadcast shows that it is silent there for lack of an address and not because
    // it has stopped.
    EXPECT_EQ(f.send16(addressed(63, 0x91)), -2) << "no longer at its old address";
    EXPECT_EQ(f.send16(addressed(7, 0x91)), -2);
    EXPECT_EQ(f.send16(0xFF91), 255) << "still on the bus";
    // The address deleted: INITIALISE 255 reaches it.
    f.send16(0xA5FF, twice);
    EXPECT_TRUE(ballast.initialise_enabled);
}

TEST(DALI1Gear, KorrelClassDevicesTakeOnlyTheirOwnInitialise)
{
    bus_fixture f;
    auto& korrel = f.add(std::make_unique<BaseSimulatedDevice>());
    // A class value set here makes the device ignore the plain 16-bit INITIALISE and wait for a
    // 25-bit one with this value in front.
    korrel.korrel_class = 5;
    korrel.short_address = 7;
    f.send16(0xA500, twice);
    EXPECT_FALSE(korrel.initialise_enabled);
    EXPECT_EQ(f.send16(addressed(7, 0x91)), 255) << "a 16-bit frame to its short address";
    // 145 is 0x91, the same query as in the line before. It is refused when it comes as a command
    // number instead of a 16-bit frame.
    EXPECT_EQ(f.bus.send_bus_data(145, 0, sim_address::short_address, 7, 0, 0), -2) << "a command number is not";
    // The leading byte is 0x06 and the device has 5, so the INITIALISE behind it does not count.
    f.send25(0x06A500);
    EXPECT_FALSE(korrel.initialise_enabled) << "another class byte";
    // With the matching byte 0x05 a single frame is enough, while the 16-bit form above failed
    // even when sent twice.
    f.send25(0x05A500);
    EXPECT_TRUE(korrel.initialise_enabled);
}

// ---- Circadian and clock gear ----

TEST(DALI1ClockGear, BanksReadAndWriteByTheirOwnRules)
{
    bus_fixture f;
    auto& gear = f.add(std::make_unique<SimDALICircadian>());
    gear.short_address = 2;
    // A mark at the checksum position of bank 3. It has to come back as stored, in contrast to
    // bank 1, whose location 1 is calculated.
    gear.fixed_banks[3][1] = 0x42;
    auto& b1 = gear.fixed_banks[1];
    b1[7] = 0x31;
    // The sum runs over all locations except 1, where the checksum itself is answered. It is the
    // value that brings the total to a multiple of 256: a sum of 0x150 gives 0xB0, and both add up
    // to 0x200. The unsigned type makes the subtraction from 0 wrap in a defined way.
    unsigned sum = b1[0];
    for (size_t i = 2; i < b1.size(); ++i) sum += b1[i];
    const int checksum = static_cast<uint8_t>(0u - sum);
    // Reads at the checksum, the last location and the one after it cover the edges of bank 1; the
    // second read at the edge relies on DTR0 having moved from 31 to 32. Scene queries return
    // parts of the time instead of levels, and from scene 6 on there is nothing to report in this
    // test.
    const std::vector<step> steps = {
        {addressed(2, 0x99), once, 0, "QUERY DEVICE TYPE"},
        {0xC301, once, -2, "DTR1 1"},
        {0xA301, once, -2, "DTR0 1"},
        {addressed(2, 0xC5), once, checksum, "bank 1 checksum"},
        {0xA31F, once, -2, ""},
        {addressed(2, 0xC5), once, 0, "bank 1 location 31"},
        {addressed(2, 0xC5), once, -2, "location 32 is beyond the bank"},
        {0xC303, once, -2, "DTR1 3"},
        {0xA301, once, -2, ""},
        {addressed(2, 0xC5), once, 0x42, "bank 3 location 1 as stored"},
        {addressed(2, 0xB0), once, 0, "QUERY SCENE LEVEL 0: second"},
        {addressed(2, 0xB5), once, 26, "QUERY SCENE LEVEL 5: year"},
        {addressed(2, 0xB6), once, -2, "scene 6: no answer"},
        {0xC306, once, -2, "DTR1 6"},
        {0xA300, once, -2, ""},
        {addressed(2, 0xC5), once, -2, "no bank 6"},
    };
    run_steps(f, steps);

    // ENABLE WRITE MEMORY, then 30 writes fill bank 1 locations 2..31; the
    // write enable ends with the last one.
    f.send16(0xC301);
    // The writes begin at the lock byte and put 0x10 there instead of 0x55. Bank 1 still takes the
    // values that follow, so it does not wait for an unlock.
    f.send16(0xA302);
    f.send16(addressed(2, 0x81), twice);
    for (int i = 0; i < 30; ++i) {
        // The enable is checked before each frame, so it must survive 29 writes and be gone after
        // the thirtieth, which reaches location 31.
        EXPECT_TRUE(gear.write_enabled) << i;
        f.send16(static_cast<uint16_t>(0xC700 | (0x10 + i)));
    }
    EXPECT_FALSE(gear.write_enabled);
    EXPECT_EQ(gear.fixed_banks[1][2], 0x10);
    // The first and the last cell are enough to show that DTR0 moved by exactly one per write: 30
    // values starting at 0x10 end with 0x2D.
    EXPECT_EQ(gear.fixed_banks[1][31], 0x10 + 29);

    // Bank 4: locked lists take nothing but DTR0 still moves on.
    auto& b4 = gear.fixed_banks[4];
    // The first byte is kept for comparison, since writing list data moves it and writing the lock
    // byte must not.
    const uint8_t last = b4[0];
    f.send16(0xC304);
    f.send16(0xA30A);
    f.send16(addressed(2, 0x81), twice);
    f.send16(0xC799);
    EXPECT_EQ(b4[10], 0);
    // DTR0 moved from 10 to 11 although nothing was stored, so the position has to be set again
    // before the retry.
    EXPECT_EQ(gear.dtr0, 11);
    f.send16(0xA302);
    // Every change of DTR0 is followed by a new ENABLE WRITE MEMORY, because the DTR frame has
    // just ended the previous one.
    f.send16(addressed(2, 0x81), twice);
    f.send16(0xC755);
    EXPECT_EQ(b4[2], 0x55);
    EXPECT_EQ(b4[0], last) << "the lock byte is no list location";
    f.send16(0xA30A);
    f.send16(addressed(2, 0x81), twice);
    f.send16(0xC799);
    EXPECT_EQ(b4[10], 0x99);
    // Writing location 10 makes it the new end of the list, so byte 0 holds 10. A master has to
    // write a list in ascending order for this byte to cover all of it.
    EXPECT_EQ(b4[0], 10) << "the list ends at the location written last";
    // The enable survives this write because the bank continues beyond location 10, unlike the
    // write to the end of bank 1.
    EXPECT_TRUE(gear.write_enabled);
    f.send16(0xC300);
    EXPECT_FALSE(gear.write_enabled) << "any other frame ends the write enable";
}

TEST(DALI1ClockGear, ClockGearHasTheLongerBanksAndNoDeviceType)
{
    bus_fixture f;
    auto& rtc = f.add(std::make_unique<SimDALIRTC>());
    rtc.short_address = 9;
    // The sizes give the last readable locations, 27 and 146. The frame 0xA392 below sets DTR0 to
    // 146 to test that edge.
    EXPECT_EQ(rtc.fixed_banks[3].size(), 28u);
    EXPECT_EQ(rtc.fixed_banks[5].size(), 147u);
    const std::vector<step> steps = {
        {addressed(9, 0x99), once, -2, "no device type"},
        {0xC305, once, -2, "DTR1 5"},
        {0xA392, once, -2, "DTR0 146"},
        {addressed(9, 0xC5), once, 0, "bank 5 location 146"},
        {addressed(9, 0xC5), once, -2, "147 is beyond"},
    };
    run_steps(f, steps);
    // Bank 5 of the clock gear lists from location 4: location 3 is never
    // written, even unlocked.
    f.send16(0xA302);
    // Three writes go to locations 2, 3 and 4 in turn: the unlock, 0x77 which is dropped, and 0x66
    // which is kept. The dropped one still moves DTR0, otherwise 0x66 would be lost as well.
    f.send16(addressed(9, 0x81), twice);
    f.send16(0xC755);
    f.send16(0xC777);
    f.send16(0xC766);
    EXPECT_EQ(rtc.fixed_banks[5][3], 0);
    EXPECT_EQ(rtc.fixed_banks[5][4], 0x66);
    // Bank 3 holds the time stamp: writing the minute changes the answer.
    f.send16(0xC303);
    // 0x13 is location 19, the minute within the time stamp. The scene query returns it directly,
    // so the new 0x2A is visible at once.
    f.send16(0xA313);
    f.send16(addressed(9, 0x81), twice);
    f.send16(0xC72A);
    EXPECT_EQ(f.send16(addressed(9, 0xB1)), 0x2A) << "QUERY SCENE LEVEL 1: minute";
}

// ---- Bootloader ----

class Bootloader : public ::testing::Test {
protected:
    Bootloader()
    {
        // Active puts the device into its bootloader, where it listens to 25-bit and 8-bit frames.
        // The image runs from 0x100 to 0x300; with blocks of 128 bytes it has room for blocks 0 to
        // 3.
        gear.active = true;
        gear.descriptor.frame_class = 0x10;
        gear.descriptor.presence_id = 0x33;
        gear.descriptor.image_start = 0x100;
        gear.descriptor.image_end = 0x300;
        gear.descriptor.block_size = 128;
    }
    // Puts the class byte 0x10 in front of the two bytes: a = 215 and d = 0x33 give 0x10D733. It
    // matches the frame class set in the constructor.
    int frame(uint8_t a, uint8_t d, int flags = once) { return f.send25(0x100000u | a << 8 | d, flags); }
    // The check byte is 0xA5 combined by XOR with the bytes in the ring. It is computed from what
    // the gear has really received, so it is right by construction, and flipping one bit gives a
    // wrong one.
    uint8_t check() const
    {
        uint8_t s = 0xA5;
        for (uint8_t b : gear.receive_ring) s ^= b;
        return s;
    }
    void packet(uint8_t command, uint8_t block, size_t data_bytes, uint8_t fill)
    {
        // Announces the number of bytes that follow, the command and the block number included:
        // 128 data bytes make 130. The data then arrive as single 8-bit frames, with values that
        // count up from fill and wrap at 256.
        frame(217, static_cast<uint8_t>(2 + data_bytes), twice);
        f.send8(command);
        f.send8(block);
        for (size_t i = 0; i < data_bytes; ++i) f.send8(static_cast<uint8_t>(fill + i));
    }
    bus_fixture f;
    BaseSimulatedDevice& gear = f.add(std::make_unique<BaseSimulatedDevice>());
};

TEST_F(Bootloader, ProgramsBlocksAndChecksThePacket)
{
    // The presence query needs the matching class byte, the matching identifier and the
    // repetition. The three silent cases each break one of them.
    EXPECT_EQ(frame(215, 0x33, twice), 255) << "presence";
    EXPECT_EQ(frame(215, 0x34, twice), -2);
    EXPECT_EQ(frame(215, 0x33), -2) << "presence sent once";
    EXPECT_EQ(f.send25(0x11D733, twice), -2) << "another class byte";

    // Block 1 starts at 0x100 + 128 = 0x180 and ends at 0x1FF. The counting pattern from 0x20
    // makes a shifted or shortened copy visible at either end.
    packet(3, 1, 128, 0x20);
    ASSERT_EQ(gear.receive_ring.size(), 130u);
    // Frame 219 compares the check byte and changes nothing, so it may be sent repeatedly. Frame
    // 221 carries the packet out and needs both the right check byte and the repetition; silence
    // means success and 255 an error.
    EXPECT_EQ(frame(219, check()), -2) << "check byte right";
    EXPECT_EQ(frame(219, static_cast<uint8_t>(check() ^ 1)), 255) << "check byte wrong";
    EXPECT_EQ(frame(221, check()), -2) << "execute sent once does nothing";
    EXPECT_EQ(gear.image[0x180], 0xFF);
    EXPECT_EQ(frame(221, static_cast<uint8_t>(check() ^ 1), twice), 255);
    EXPECT_EQ(gear.image[0x180], 0xFF);
    // The same packet is executed after two failed attempts without being sent again, so a refusal
    // must leave the ring as it was.
    EXPECT_EQ(frame(221, check(), twice), -2);
    EXPECT_EQ(gear.image[0x180], 0x20);
    EXPECT_EQ(gear.image[0x1FF], 0x20 + 127);
    // The cell just before the block is checked to catch a copy that starts too early; 0xFF is the
    // erased state.
    EXPECT_EQ(gear.image[0x17F], 0xFF);

    packet(3, 4, 128, 0);  // block 4 starts at 0x300: beyond the image end
    frame(221, check(), twice);
    EXPECT_EQ(gear.image[0x300], 0xFF);

    // 131 bytes are sent into room for 130. The command byte 3 falls out and the block number 0
    // becomes the first entry.
    packet(3, 0, 129, 0);
    EXPECT_EQ(gear.receive_ring.size(), 130u) << "the ring keeps the last 130 bytes";
    EXPECT_EQ(gear.receive_ring.front(), 0) << "the command byte was dropped";

    // A packet may consist of the command and block bytes alone. Its answer, 16, comes from
    // executing the command, in contrast to the silent programming command.
    packet(1, 0, 0, 0);
    EXPECT_EQ(frame(221, check(), twice), 16) << "status without a bootloader kind";
    // Frame 223 leaves the bootloader, and the broadcast query that follows confirms that normal
    // 16-bit frames are handled again.
    EXPECT_EQ(frame(223, 0), -2);
    EXPECT_FALSE(gear.active);
    EXPECT_EQ(f.send16(0xFF91), 255) << "answers frames again";
}

TEST_F(Bootloader, TwoHalfBlocksMakeOne256ByteBlock)
{
    // A packet holds at most 128 data bytes, so a 256-byte block needs two: command 35 brings the
    // first half and command 3 the second.
    gear.descriptor.block_size = 256;
    packet(35, 0, 128, 0x00);
    frame(221, check(), twice);
    // Starting the second half at 0x80 continues the count of the first, so after both packets
    // image cell 0x100 + i must simply hold i.
    packet(3, 0, 128, 0x80);
    frame(221, check(), twice);
    for (unsigned i = 0; i < 256; ++i) ASSERT_EQ(gear.image[0x100 + i], i) << i;
    // Two bytes plus 127 data bytes are 129, one short of a full half block. It is reported as an
    // error although the check byte is right.
    packet(35, 0, 127, 0);
    EXPECT_EQ(frame(221, check(), twice), 255) << "a block command with 129 bytes";
}

// ---- Commissioning against an independent model ----

// A DALI-2 gear as IEC 62386-102 describes its addressing, written apart
// from the simulated gear: configuration commands count only when sent
// twice; the search compares the random address with the search address.
struct reference_gear {
    // An unset random or search address is 0xFFFFFF and an unset short address is 255. Random is
    // the first member, so the test can create a gear from a single value.
    uint32_t random = 0xFFFFFF, search = 0xFFFFFF;
    int short_address = 255;
    // A withdrawn gear stops answering COMPARE but still counts as selected for the programming
    // and query commands until TERMINATE.
    enum { disabled, enabled, withdrawn } state = disabled;
    uint8_t dtr0 = 0;

    int frame(uint16_t word, bool twice)
    {
        const uint8_t a = word >> 8, d = word & 0xFF;
        const bool selected = state != disabled;
        switch (a) {
        case 0xA1: state = disabled; return -2;                          // TERMINATE
        case 0xA3: dtr0 = d; return -2;                                   // DTR0
        case 0xA5:                                                        // INITIALISE
            // The data byte chooses who takes part: 0 for all gears, 0xFF for those without a
            // short address, and 2a + 1 for a single address.
            if (twice && (d == 0 || (d == 0xFF && short_address == 255) || ((d & 1) && (d >> 1) == short_address)))
                state = enabled;
            return -2;
        // Gears at or below the search address answer, which is what lets the master halve the
        // range.
        case 0xA9: return state == enabled && random <= search ? 0xFF : -2;  // COMPARE
        case 0xAB:                                                           // WITHDRAW
            // Only an exact match withdraws, so the master must first bring the search address
            // down to the gear it has found.
            if (state == enabled && random == search) state = withdrawn;
            return -2;
        // The three search commands replace one byte and keep the other two: from 0xFFFFFF, 0xB112
        // gives 0x12FFFF.
        case 0xB1: if (selected) search = (search & 0x00FFFF) | d << 16; return -2;
        case 0xB3: if (selected) search = (search & 0xFF00FF) | d << 8; return -2;
        case 0xB5: if (selected) search = (search & 0xFFFF00) | d; return -2;
        case 0xB7:                                                           // PROGRAM SHORT ADDRESS
            // The address is in bits 1 to 6, so 0x0F programs 7, while 0xFF removes the address.
            if (selected && random == search) short_address = d == 0xFF ? 255 : (d >> 1) & 63;
            return -2;
        case 0xB9: return selected && short_address == ((d >> 1) & 63) ? 0xFF : -2;  // VERIFY SHORT ADDRESS
        case 0xBB:                                                                   // QUERY SHORT ADDRESS
            if (!selected || random != search) return -2;
            return short_address == 255 ? 0xFF : short_address * 2 + 1;
        default: break;
        }
        // Accepts a broadcast or the gear's own address. A gear without one holds 255, which a
        // 7-bit value cannot equal, so it hears broadcasts only; group addresses are not part of
        // this model.
        const bool to_me = a == 0xFF || (!(a & 0x80) && (a >> 1) == short_address);
        // A clear lowest bit means a level instead of a command, and the model has no lamp level
        // to set.
        if (!to_me || !(a & 1)) return -2;
        if (d == 0x91) return 0xFF;                            // QUERY CONTROL GEAR PRESENT
        if (d == 0x96) return short_address == 255 ? 0xFF : 0;  // QUERY MISSING SHORT ADDRESS
        return -2;
    }
};

struct reference_bus {
    std::vector<reference_gear> gears;
    int send(uint16_t word, bool twice)
    {
        int result = -2;
        for (auto& g : gears) {
            const int answer = g.frame(word, twice);
            if (answer == -2) continue;
            // The first answer is kept, and any further one turns the result into -3, even when
            // the values are equal. This matches how the simulated bus reports an overlap.
            result = result == -2 ? answer : -3;
        }
        return result;
    }
};

TEST(Commissioning, AddressesEveryGearAsAnIndependentModelDoes)
{
    manual_clock clock;
    bus_fixture f;
    reference_bus model;
    // Two of the values differ by one, so the search has to go down to the last bit to separate
    // them. The list is deliberately not in ascending order, which shows later that the addresses
    // follow the values and not the order on the bus.
    const uint32_t randoms[] = {0x123456, 0x123457, 0x00FF01, 0xFE0000};
    std::vector<SimDALI2Gear*> sims;
    for (uint32_t r : randoms) {
        auto& g = f.add(std::make_unique<SimDALI2Gear>());
        // The random addresses are set directly instead of by RANDOMISE, because both models have
        // to start from the same known numbers.
        g.set_cell(gear_cell::random_h, static_cast<uint8_t>(r >> 16));
        g.set_cell(gear_cell::random_m, static_cast<uint8_t>(r >> 8));
        g.set_cell(gear_cell::random_l, static_cast<uint8_t>(r));
        sims.push_back(&g);
        model.gears.push_back({r});
    }
    // Every frame goes to both; their answers must agree.
    auto send = [&](uint16_t word, bool twice) {
        // The parameter hides the flag of the same name, so the flag is written with its
        // namespace. The model takes a bool and the bus a flag value.
        const int sim = f.send16(word, twice ? sim_test::twice : once);
        EXPECT_EQ(sim, model.send(word, twice)) << std::hex << word;
        clock.advance_ms(twice ? 30 : 15);
        return sim;
    };
    auto set_search = [&](uint32_t s) {
        send(static_cast<uint16_t>(0xB100 | (s >> 16 & 0xFF)), false);
        send(static_cast<uint16_t>(0xB300 | (s >> 8 & 0xFF)), false);
        send(static_cast<uint16_t>(0xB500 | (s & 0xFF)), false);
    };

    // All four gears answer this broadcast, which gives -3 in both models. It shows that the
    // overlap is treated alike before the search relies on it.
    EXPECT_EQ(send(0xFF96, false), -3) << "several gears without an address";
    send(0xA500, true);  // INITIALISE all
    int next_address = 0;
    for (;;) {
        uint32_t low = 0, high = 0xFFFFFF;
        // At the highest search address any gear still taking part would answer COMPARE, so
        // silence here means that the search is finished.
        set_search(high);
        if (send(0xA900, false) == -2) break;  // COMPARE: nobody left
        // The smallest remaining random address always lies between low and high. An answer, a
        // clash of several included, moves high down to mid; silence moves low above it. Rounding
        // mid down makes the range shrink in each round, so at most 24 rounds are needed.
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            set_search(mid);
            if (send(0xA900, false) != -2) high = mid;
            else low = mid + 1;
        }
        // The last COMPARE may have used a value other than the result, for instance when silence
        // raised low to mid + 1. The commands that follow need an exact match, so the search
        // address is set once more.
        set_search(low);
        EXPECT_EQ(send(0xBB00, false), 0xFF) << "the found gear has no short address yet";
        // Programming, verifying and withdrawing keep this order, since the search address still
        // points at the found gear; the next round then starts without it.
        send(static_cast<uint16_t>(0xB700 | (next_address * 2 + 1)), false);
        EXPECT_EQ(send(static_cast<uint16_t>(0xB900 | (next_address * 2 + 1)), false), 0xFF);
        send(0xAB00, false);  // WITHDRAW
        ++next_address;
        // Stops an endless loop: if WITHDRAW had no effect, the same gear would be found again and
        // the count would pass 4.
        ASSERT_LE(next_address, 4);
    }
    send(0xA100, false);  // TERMINATE
    EXPECT_EQ(next_address, 4);
    // Addresses follow the random addresses in ascending order.
    EXPECT_EQ(sims[2]->get_short_address(), 0);
    // Sorted, the values are 0x00FF01, 0x123456, 0x123457 and 0xFE0000, so the third gear on the
    // bus gets address 0 and the first gets 1.
    EXPECT_EQ(sims[0]->get_short_address(), 1);
    EXPECT_EQ(sims[1]->get_short_address(), 2);
    EXPECT_EQ(sims[3]->get_short_address(), 3);
    for (int a = 0; a < 4; ++a) EXPECT_EQ(send(addressed(static_cast<uint8_t>(a), 0x91), false), 255);
    // TERMINATE has closed the earlier initialisation, so the short address query stays silent
    // unless this single INITIALISE had wrongly taken effect.
    EXPECT_EQ(send(0xA500, false), -2);
    EXPECT_EQ(send(0xBB00, false), -2) << "INITIALISE sent once selects nobody";
}

TEST(Commissioning, RandomiseAvoidsTheUnsetAddress)
{
    bus_fixture f;
    auto& g = f.add(std::make_unique<SimDALI2Gear>());
    // Outside initialisation the command must leave the unset value alone, even though it is sent
    // twice as required.
    f.send16(0xA700, sim_test::twice);
    EXPECT_EQ(g.random_address_value(), 0xFFFFFFu) << "RANDOMISE outside initialisation";
    // The data byte 0xFF reaches gears without a short address, and this new gear has none.
    f.send16(0xA5FF, sim_test::twice);
    for (int i = 0; i < 50; ++i) {
        f.send16(0xA700, sim_test::twice);
        // 0xFFFFFF marks a random address as unset, so a drawn address must not be equal to it.
        EXPECT_NE(g.random_address_value(), 0xFFFFFFu);
    }
}

}  // namespace

namespace {

// A failing device (here the bootloader handshake names a bank the gear
// cannot hold) stays silent on the bus and the bus goes on working.
TEST(FaultyDevice, AFailureInFrameHandlingIsNoAnswer)
{
    // The hook is shared by the whole program. It names bank 5, which this gear does not have, and
    // so makes the handshake fail inside the frame handling.
    simulation_hooks().handshake_bank = [](uint8_t) { return std::optional<uint8_t>(5); };
    bus_fixture f;
    auto& gear = f.add(std::make_unique<SimDALI2Gear>());
    gear.set_short_address(1);
    gear.descriptor.identification = 0x4242;
    gear.descriptor.kind = 1;
    // The frames select bank 5 and its lock byte, then enable writing; the 0x55 that follows sets
    // off the handshake.
    f.send16(0xC305);
    f.send16(0xA302);
    f.send16(addressed(1, 0x81), twice);
    EXPECT_EQ(f.send16(0xC755), -2);
    // The same gear answers the next frame, so the failure ended with the frame that caused it.
    EXPECT_EQ(f.send16(addressed(1, 0x91)), 255);
    // The hook is cleared because it would otherwise stay in force for later tests in the same
    // process.
    simulation_hooks().handshake_bank = nullptr;
}

}  // namespace

namespace {

// Every 16-bit frame word as the simulated devices read it: the special
// commands they know, and the frame code of the repeat comparison that
// gives the frame back.
TEST(SimFrames, EveryFrameWordDecodesAndEncodesBack)
{
    // The counter is wider than the frame word, since a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (uint32_t w = 0; w < 0x10000; ++w) {
        const auto d = sim_frames::decode_dali16_command(static_cast<uint16_t>(w));
        const uint8_t a = static_cast<uint8_t>(w >> 8);
        const bool special = a >= 0xA0 && a <= 0xFB;
        if (special) {
            ASSERT_EQ(d.kind, sim_address::special) << w;
            // Odd address bytes from 0xA1 to 0xCB are numbered from 256 upwards in steps of two:
            // 0xA1 gives 256, 0xA3 gives 257 and 0xC7 gives 275. Even ones and those above 0xCB
            // have no number and give -1.
            ASSERT_EQ(d.command, (a & 1) && a <= 0xCB ? 256 + (a - 0xA1) / 2 : -1) << w;
        } else {
            // Outside the special range the lowest bit of the address byte decides: set, the low
            // byte is the command; clear, the frame is a direct level.
            ASSERT_EQ(d.command, (a & 1) ? static_cast<int>(w & 0xFF) : sim_message::direct_arc_power) << w;
        }
        // A frame without a command number has nothing to encode, and the address bytes 0xFC and
        // 0xFD are left out of the way back.
        if (d.command < 0 || a == 0xFC || a == 0xFD) continue;
        // The low byte is passed along as data because for levels and special commands the command
        // number does not contain it.
        ASSERT_EQ(sim_frames::encode_dali16_command(d.command, d.kind, d.address, static_cast<uint8_t>(w)),
                  static_cast<int32_t>(w))
            << w;
    }
    EXPECT_EQ(sim_frames::encode_dali16_command(300, sim_address::short_address, 3, 0), -1) << "no frame";
    // An 8-bit frame gets the top bit as a mark, so 0x42 becomes 0x80000042. As int32_t that is
    // negative, but it differs from the -1 for no frame.
    EXPECT_EQ(sim_frames::encode_dali16_command(sim_message::frame8, 0, 0, 0x42), static_cast<int32_t>(0x80000042u));
}

}  // namespace

#include "configurator/simulation/sim_dali1_mc_dimmer.h"

namespace {

// A DALI-1 dimmer with two channels: one gear per channel on the bus over
// shared levels and banks.
TEST(MultiChannelDimmer, ChannelsAnswerAsGearOfTheirOwn)
{
    bus_fixture f;
    SimDALIMCDimmer& d = f.add(std::make_unique<SimDALIMCDimmer>());
    // 255 marks an entry without an address. The entries are indexed by channel, so channel 1
    // answers at address 5.
    d.channel_short_address = {4, 5, 255, 255};
    d.actual_level = 120;
    const std::vector<step> steps = {
        {addressed(5, 0xA0), once, 120, "QUERY ACTUAL LEVEL to channel 1: the shared level"},
        {addressed(4, 0xA0), once, 120, "channel 0"},
        {addressed(6, 0xA0), once, -2, "no such channel"},
        {0xFFA0, once, 120, "broadcast: one answer"},
    };
    for (const step& s : steps) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << s.what;
    // The query to channel 1 is repeated because the broadcast came last in the table, and
    // location 16 depends on the latest answer. It counts from 1, so channel 1 reads as 2.
    f.send16(addressed(5, 0xA0));
    EXPECT_EQ(d.bank0.bytes.at(16), 2) << "bank 0 location 16 names the answering channel";

    d.channel_short_address = {255, 255, 255, 255};
    f.send16(0xA500, twice);  // INITIALISE all
    f.send16(0xA700, twice);  // RANDOMISE
    // RANDOMISE draws the value, so the test has to read it from the device. Channel 0 uses r
    // itself.
    const uint32_t r = d.random_address;
    f.send16(static_cast<uint16_t>(0xB100 | (r >> 16)));
    f.send16(static_cast<uint16_t>(0xB300 | ((r >> 8) & 0xFF)));
    f.send16(static_cast<uint16_t>(0xB500 | (r & 0xFF)));
    EXPECT_EQ(f.send16(0xA900), 255) << "COMPARE at r: channel 0";
    f.send16(0xB70F);  // PROGRAM SHORT ADDRESS 7: channel 0 (random r)
    EXPECT_EQ(d.channel_short_address[0], 7);
    EXPECT_EQ(d.channel_short_address[1], 255) << "channel 1 has r + 1";
    // The sum is formed before it is split into bytes, so a carry is not lost: 0x1234FF becomes
    // 0x123500, which changes two of the three search frames.
    const uint32_t r1 = r + 1;
    f.send16(static_cast<uint16_t>(0xB100 | (r1 >> 16)));
    f.send16(static_cast<uint16_t>(0xB300 | ((r1 >> 8) & 0xFF)));
    f.send16(static_cast<uint16_t>(0xB500 | (r1 & 0xFF)));
    f.send16(0xB711);  // PROGRAM SHORT ADDRESS 8
    EXPECT_EQ(d.channel_short_address[1], 8);
    f.send16(0xA100);

    // The addresses are still set at this point, so the silence comes from the variant alone.
    d.variant = 0;
    EXPECT_EQ(f.send16(0xFFA0), -2) << "a variant without channels stays silent";
}

// Writing a bank of the two-channel dimmer: the write enable belongs to the
// device, so a table written through either channel's address arrives once,
// cell by cell, in the shared bank; a frame to another device still ends it.
TEST(MultiChannelDimmer, BankWritesThroughEitherChannelReachTheSharedBankOnce)
{
    constexpr uint8_t table_bank = 6;
    const int enable = sim_flags::send_twice;
    for (const uint8_t channel_address : {4, 5}) {
        // Adds the address to the failure messages; without it both passes of the loop would
        // report the same lines.
        SCOPED_TRACE(channel_address);
        // A new bus and device for each pass keep the second one from finding the bank already
        // written by the first.
        bus_fixture f;
        SimDALIMCDimmer& d = f.add(std::make_unique<SimDALIMCDimmer>());
        d.channel_short_address = {4, 5, 255, 255};
        // Bank 0 needs 17 bytes because location 16 names the answering channel. Location 0 gives
        // the last location, and location 2 has to name bank 6 as the last bank so that it can be
        // reached.
        d.bank0.bytes.assign(17, 0);
        d.bank0.bytes[0] = 16;
        d.bank0.bytes[2] = table_bank;
        d.banks[table_bank] = DeviceMemoryBank(std::vector<uint8_t>(16, 0));
        // The bank has 16 bytes, so its last location is 15. The writes below stay clear of this
        // end.
        d.banks[table_bank].bytes[0] = 15;
        run_steps(f, {
            {static_cast<uint16_t>(0xC300 | table_bank), once, -2, "DTR1: the table bank"},
            {0xA302, once, -2, "DTR0 2: the lock byte"},
            {addressed(channel_address, 0x81), enable, -2, "ENABLE WRITE MEMORY"},
            {0xC755, once, -2, "unlock"},
            {0xC700, once, -2, "location 3"},
            {0xC711, once, -2, "location 4"},
            {0xC722, once, -2, "location 5"},
        });
        // Four writes move DTR0 from 2 to 6. If both channels handled a write frame, it would move
        // further and the values would land in the wrong cells.
        EXPECT_EQ(d.dtr0, 6) << "DTR0 moved on once per write";
        run_steps(f, {
            {addressed(9, 0xA0), once, -2, "a frame for another device"},
            {0xC733, once, -2, "is not written"},
        });
        // DTR0 points at location 6 when the refused 0x33 arrives, so a 0 there shows that the
        // frame to address 9 had ended the write enable.
        const std::vector<uint8_t>& bank = d.banks.at(table_bank).bytes;
        EXPECT_EQ(bank[2], 0x55);
        EXPECT_EQ(bank[4], 0x11);
        EXPECT_EQ(bank[5], 0x22);
        EXPECT_EQ(bank[6], 0x00);
        EXPECT_FALSE(d.write_enabled);
    }
}

}  // namespace
