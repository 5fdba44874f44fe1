// The Korrel touch panels: 25-bit frames of class byte 5 in, answers and
// stored values out; the base's addressing still reaches them by 16-bit
// special commands.

#include <gtest/gtest.h>

#include <vector>

#include "configurator/simulation/sim_korrel_touch.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// Exercises two touch panel types with 25-bit frames and compares their answers with the values
// stored in the panel objects. Most writes take two frames: one loads DTR0, the next carries an
// opcode that stores it or uses it as a table number or index. DTR0, the selected table and the
// index persist between frames, so each list of steps must run in order. As an exception, list
// write mode turns every DTR0 frame into a stored byte until the table is full.
constexpr uint32_t korrel(uint8_t short_address, uint8_t opcode)
{
    return 0x050000u | uint32_t(short_address * 2 + 1) << 8 | opcode;
}
// Carries no short address: 0xA3 stands where the address byte would be, so korrel_dtr0(0x21) is
// 0x05A321.
constexpr uint32_t korrel_dtr0(uint8_t value) { return 0x05A300u | value; }

// An answer of -2 means silence, which is expected from stores as well as from frames the panel
// must ignore.
struct korrel_step {
    uint32_t frame;
    int answer;
    const char* what;
};

// Carries on after a mismatch, so one lost store can also show up as a failure in later reads.
void run(bus_fixture& f, const std::vector<korrel_step>& steps)
{
    for (const auto& s : steps) EXPECT_EQ(f.send25(s.frame), s.answer) << s.what;
}

}  // namespace

TEST(KorrelTouch, RecordsAreStoredAndQueriedByOpcode)
{
    bus_fixture f;
    auto& panel = f.add(std::make_unique<SimDALITouch>());
    panel.short_address = 3;
    // In these pairs the reading opcode is the storing one plus 64: 130 and 194, 143 and 207. DTR0
    // keeps 7 after a store, so one DTR0 frame serves opcodes 143, 166 and 168.
    run(f, {
               {korrel(3, 49), 2, "49"},
               {korrel(3, 50), 55, "50"},
               {korrel_dtr0(0x21), -2, "DTR0"},
               {korrel(3, 130), -2, "p0 of record 2"},
               {korrel(3, 194), 0x21, "read back"},
               {korrel_dtr0(0x07), -2, ""},
               {korrel(3, 143), -2, "p1 of record 6"},
               {korrel(3, 207), 7, ""},
               {korrel(3, 166), -2, "p5 of record 6"},
               {korrel(3, 230), 7, ""},
               {korrel(3, 168), -2, "byte b"},
               {korrel(3, 232), 7, ""},
               {korrel(3, 233), 0, "byte a untouched"},
               {korrel(3, 199), -2, "199 names no value"},
               {0x060000u | (3 * 2 + 1) << 8 | 49, -2, "another class byte"},
               {korrel(4, 49), -2, "another address"},
           });
    EXPECT_EQ(panel.touch_records[2][0], 0x21);
    EXPECT_EQ(panel.touch_records[6][1], 7);
    EXPECT_EQ(f.send16(addressed(3, 0x91)), 255) << "QUERY CONTROL GEAR PRESENT to its short address";
    // 145 is 0x91, the same query that was just answered as a 16-bit frame.
    EXPECT_EQ(f.bus.send_bus_data(145, 0, sim_address::short_address, 3, 0, 0), -2) << "a command number is not";
    // Opcode 33 with the DTR the frame carries moves and then deletes it.
    f.bus.send_bus_data(sim_message::frame25, korrel(3, 33), twice | sim_flags::dtr_supplied, 0, 2 * 9 + 1, 0);
    EXPECT_EQ(panel.short_address, 9);
    f.send25(korrel_dtr0(255));
    f.send25(korrel(9, 33));
    EXPECT_EQ(panel.short_address, 255);
}

TEST(KorrelTouch, TablesReadWriteAndKeepThePresenceMask)
{
    bus_fixture f;
    auto& panel = f.add(std::make_unique<SimDALITouchBT40New>());
    panel.short_address = 1;
    // Gives each byte a value that shows its index: reading from index 5 must return 0x35, 0x36
    // and 0x37 and leave the index at 8.
    for (int i = 0; i < 10; ++i) panel.table_byte(4, size_t(i)) = static_cast<uint8_t>(0x30 + i);
    // In table 9, DTR0 = 1 serves first as index and then as the byte written. The table counts as
    // present only once byte 1 is set, and bit 9 appears as 0x02 because opcode 193 returns the
    // second mask byte. The expected identification byte is read from the panel while the list is
    // built, before any frame is sent. Opcode 130 stores DTR1 and DTR0 as a pair, which 194
    // returns in turn.
    run(f, {
               {korrel(1, 49), 9, "not variant 3"},
               {korrel(1, 192), 32, ""},
               {korrel_dtr0(4), -2, ""},
               {korrel(1, 80), -2, "select table 4"},
               {korrel_dtr0(5), -2, ""},
               {korrel(1, 81), -2, "index 5"},
               {korrel(1, 67), 0x35, ""},
               {korrel(1, 67), 0x36, ""},
               {korrel(1, 67), 0x37, ""},
               {korrel(1, 66), 8, "the index moved on"},
               {korrel(1, 68), 0x30, "entry count"},
               // Table 9, bytes 0 and 1: the presence bit.
               {korrel_dtr0(9), -2, ""},
               {korrel(1, 80), -2, ""},
               {korrel_dtr0(0), -2, ""},
               {korrel(1, 81), -2, ""},
               {korrel_dtr0(3), -2, ""},
               {korrel(1, 82), -2, "byte 0"},
               {korrel(1, 193), 0, "byte 1 still 0: no bit"},
               {korrel_dtr0(1), -2, ""},
               {korrel(1, 81), -2, ""},
               {korrel(1, 82), -2, "byte 1"},
               {korrel(1, 193), 0x02, "bit 9"},
               // Table 255: the 20 identification bytes, then nothing.
               {korrel_dtr0(255), -2, ""},
               {korrel(1, 80), -2, ""},
               {korrel_dtr0(19), -2, ""},
               {korrel(1, 81), -2, ""},
               {korrel(1, 67), panel.table_store[SimDALITouchBT40New::identification_at + 19], "last byte"},
               {korrel(1, 67), -2, "no byte 20"},
               {korrel(1, 68), 0, "no entry count"},
               {korrel(1, 82), -2, "read only"},
               // Parameters and the two-part answer.
               {korrel_dtr0(0x44), -2, ""},
               {korrel(1, 169), -2, ""},
               {korrel(1, 233), 0x44, ""},
               {0x05C366, -2, "DTR1 0x66"},
               {korrel(1, 130), -2, ""},
               {korrel(1, 194), 0x66, "offset 10"},
               {korrel(1, 194), 0x44, "offset 11"},
               {korrel(1, 194), 0x66, "offset 10 again"},
               {korrel(1, 198), 18, "another opcode restarts the pair"},
               {korrel(1, 194), 0x66, ""},
           });
    EXPECT_EQ(panel.table_byte(9, 0), 3);
    EXPECT_EQ(panel.table_store[12], 0x44);
}

TEST(KorrelTouch, ListWriteFillsATableAndEndsByItself)
{
    bus_fixture f;
    auto& panel = f.add(std::make_unique<SimDALITouchBT40New>());
    panel.short_address = 1;
    f.send25(korrel_dtr0(2));
    f.send25(korrel(1, 80));
    f.send25(korrel_dtr0(0));
    f.send25(korrel(1, 81));
    f.send25(korrel(1, 83));
    // Stops here if the mode did not start, since the 240 frames below would then only load DTR0.
    ASSERT_TRUE(panel.list_write);
    // Writes 1 to 240 into bytes 0 to 239. Even steps use the 25-bit form, odd ones the 16-bit
    // form, so i = 1 sends 0xA302.
    for (int i = 0; i < 240; ++i) {
        // Both forms of DTR0 are taken.
        if (i % 2) f.send16(static_cast<uint16_t>(0xA300 | ((i + 1) & 0xFF)));
        else f.send25(korrel_dtr0(static_cast<uint8_t>(i + 1)));
    }
    EXPECT_FALSE(panel.list_write);
    EXPECT_EQ(panel.table_index, 240u);
    EXPECT_EQ(panel.table_byte(2, 0), 1);
    EXPECT_EQ(panel.table_byte(2, 239), 240);
    EXPECT_EQ(panel.table_byte(3, 0), 0) << "nothing beyond the table";
    // Table 2 is bit 2 of this mask byte, hence 0x04.
    EXPECT_EQ(panel.table_store[7], 0x04) << "table 2 present";
    // The mode has ended, so this frame loads DTR0 and must not spill into table 3.
    f.send25(korrel_dtr0(0x77));
    EXPECT_EQ(panel.table_byte(3, 0), 0);
    // Above the last table nothing is written.
    panel.last_table = 5;
    f.send25(korrel_dtr0(6));
    f.send25(korrel(1, 80));
    f.send25(korrel_dtr0(0));
    f.send25(korrel(1, 81));
    f.send25(korrel_dtr0(9));
    f.send25(korrel(1, 82));
    EXPECT_EQ(panel.table_byte(6, 0), 0);
    EXPECT_EQ(f.send25(korrel(1, 67)), -2);
}
