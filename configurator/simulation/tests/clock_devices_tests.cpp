// The maker's clock and sequencer devices: the schedule entries that follow
// GO TO SCENE frames on the bus, the banks each device is built with, and
// the records' version words.

#include <gtest/gtest.h>

#include <vector>

#include "configurator/simulation/sim_clock_devices.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// An absent cell reads as 0 here, so tests that must tell absent from 0 use has_value() instead.
uint8_t cell(SimDALI24BitDevice& d, uint8_t bank, size_t at) { return d.memory_banks.at(bank)[at].value_or(0); }

// Fills cells 9 to 14 of one schedule entry, with the masks low byte first. Bit n of a mask stands
// for scene n: 1 << 3 puts 0x08 into cell 10 and 0 into cell 11. In the flags, 0x40 makes the
// entry follow recalls and 0x80 is its on state.
void watch(SimDALI24BitDevice& d, uint8_t bank, uint8_t address_byte, uint16_t on, uint16_t off, uint8_t flags)
{
    DALI2MemoryBank& b = d.get_or_create_bank(bank);
    b[9] = address_byte;
    b[10] = static_cast<uint8_t>(on);
    b[11] = static_cast<uint8_t>(on >> 8);
    b[12] = static_cast<uint8_t>(off);
    b[13] = static_cast<uint8_t>(off >> 8);
    b[14] = flags;
}

TEST(ClockDevices, ScheduleEntriesFollowSceneRecalls)
{
    bus_fixture f;
    SimDALI2_PSRTC_Device& clock = f.add(std::make_unique<SimDALI2_PSRTC_Device>());
    clock.set_short_address(20);
    watch(clock, 6, 0x03, 1u << 3, 0, 0x40);              // short address 1, scene 3 on
    watch(clock, 7, 0x03, 1u << 5, 1u << 5 | 1u << 6, 0xC0);  // scene 5 in both masks; scene 6 off
    watch(clock, 8, 0x03, 1u << 3, 0, 0x00);              // does not follow recalls
    watch(clock, 9, 0xFF, 1u << 2, 0, 0x40);              // broadcast
    watch(clock, 10, 0x8B, 1u << 4, 0, 0x40);             // group 5

    struct row {
        uint16_t frame;
        uint8_t bank;
        uint8_t flags;
        const char* what;
    };
    // The rows share one clock and run in order, so state carries over: entry 7 starts on at 0xC0,
    // scene 6 takes it to 0x40, and scene 5 brings it back to 0xC0.
    const std::vector<row> rows = {
        {0x0513, 6, 0x40, "GO TO SCENE 3 to short address 2: not watched"},
        {0x0313, 6, 0xC0, "GO TO SCENE 3 to short address 1 switches it on"},
        {0x0313, 8, 0x00, "an entry that does not follow recalls"},
        {0x0316, 7, 0x40, "scene 6 switches entry 7 off"},
        {0x0315, 7, 0xC0, "scene 5 is in both masks: on"},
        {0x0312, 9, 0x40, "a short-address recall does not reach the broadcast entry"},
        {0xFF12, 9, 0xC0, "a broadcast recall does"},
        {0x8B14, 10, 0xC0, "GO TO SCENE 4 to group 5"},
        {0x0303, 6, 0xC0, "a level command changes nothing"},
    };
    for (const row& r : rows) {
        // In 0x0313 the first byte is short address 1 as a command (1 * 2 + 1) and the second is
        // 0x10 plus scene 3.
        f.send16(r.frame);
        EXPECT_EQ(cell(clock, r.bank, 14), r.flags) << r.what;
    }
}

TEST(ClockDevices, BanksOfTheClockWithSequencerAndThePlainSequencer)
{
    SimDALI2_RTC_Sequencer_Device seq(0, 0x1234, 0);
    // Only the first argument differs, so the two devices show what the variant changes.
    SimDALI2_RTC_Sequencer_Device other(1, 0x1234, 0);
    EXPECT_EQ(cell(seq, 0, 0x02), 0x28);
    EXPECT_EQ(cell(seq, 3, 3), 0x01) << "sequence block 0";
    EXPECT_EQ(cell(seq, 3, 4), 0x20);
    EXPECT_EQ(cell(seq, 3, 35), 0x02) << "its closing byte";
    // Blocks are 33 bytes long and start at cell 3, so block 0 ends at 35 and the fourth at 36 +
    // 99 - 1 = 134.
    EXPECT_EQ(cell(seq, 3, 36 + 33 * 3 - 1), 0x12) << "the last closing byte";
    EXPECT_EQ(cell(seq, 11, 7), 66) << "bank 11 (e = 2): 2 x 33";
    EXPECT_EQ(cell(seq, 11, 34), 0x84);
    EXPECT_EQ(cell(seq, 11, 35), 0x12);
    EXPECT_EQ(cell(seq, 40, 0), 0x2A);
    EXPECT_EQ(cell(seq, 40, 15), 0x7F);
    EXPECT_EQ(seq.instances.size(), 2u);
    EXPECT_NE(cell(seq, 0, 0x97), cell(other, 0, 0x97)) << "the variants differ in the suffix";
    EXPECT_EQ(cell(seq, 0, 0x8C), cell(other, 0, 0x8C));

    SimDALI2Sequencer_device plain;
    EXPECT_EQ(cell(plain, 0, 0x8C), 0x52);
    EXPECT_EQ(cell(plain, 0, 0xA3), 0x15);
    EXPECT_EQ(cell(plain, 7, 0), 0xFC);
    // cell() would give 0 for both banks, so presence is tested directly.
    EXPECT_TRUE(plain.memory_banks.at(7)[1].has_value()) << "cell 1 of a sequence bank holds 00";
    EXPECT_FALSE(plain.memory_banks.at(3)[1].has_value());
    EXPECT_TRUE(plain.instances.empty());
}

}  // namespace
