/*
 * Checks the table of 24-bit DALI instructions through each way into it: by joint index, by class
 * and instance type, by instruction number and by the bytes of a frame. One index space runs over
 * two tables, rows 0 to 87 without an instance type and rows 88 to 134 with one, and the lookups
 * by class and by frame return indexes of that space. An instruction number is not such an index:
 * the same number can mean one instruction for a device and another for an instance, so the caller
 * has to say which is meant.
 */
#include "configurator/model/dali24_instructions.h"

#include <gtest/gtest.h>

#include <set>

#include "configurator/model/frames.h"

namespace {

TEST(Dali24Instructions, JointIndexSpaceEndsAtTheLastInstanceTypeRow)
{
    int32_t number = -1;
    std::string name;
    bool answer = true, twice = true;
    uint8_t word = 0;
    // Index 88 is the first row past the device table. Its number is 0 but its word is 0x18, so
    // the one cannot stand in for the other.
    ASSERT_TRUE(get_dali24_command_info(88, number, name, answer, twice, word));
    EXPECT_EQ(number, 0);
    EXPECT_EQ(name, "SET SHORT TIMER (Pushbutton)");
    EXPECT_EQ(word, 0x18);
    EXPECT_FALSE(answer);
    EXPECT_TRUE(twice);
    EXPECT_TRUE(get_dali24_command_info(134, number, name, answer, twice, word));
    EXPECT_FALSE(get_dali24_command_info(135, number, name, answer, twice, word));
    EXPECT_FALSE(get_dali24_command_info(-1, number, name, answer, twice, word));
    // This lookup covers the device table alone, so 88, valid in the joint space above, is out of
    // range here.
    EXPECT_TRUE(get_device_instruction(87, number, name, answer, twice));
    EXPECT_EQ(number, 2304);
    EXPECT_FALSE(get_device_instruction(88, number, name, answer, twice));
}

// The flags must follow the class for every row, special commands aside.
TEST(Dali24Instructions, FlagsFollowTheClass)
{
    for (int i = 0; i < dali24_instruction_count; ++i) {
        const dali24_instruction* r = dali24_instruction_at(i);
        ASSERT_NE(r, nullptr);
        if (r->instruction_class == dali24_instruction_class::special) continue;
        // Classes 2, 5 and 9 are the queries: they expect an answer and are sent once. Rows of the
        // other classes checked here are sent twice and expect none.
        const bool query = r->instruction_class == 2 || r->instruction_class == 5 || r->instruction_class == 9;
        EXPECT_EQ(r->answer, query) << i;
        EXPECT_EQ(r->send_twice, !query) << i;
        EXPECT_EQ(r->instance_type == 0, i < dali24_device_table_size) << i;
    }
}

TEST(Dali24Instructions, ListsByClassAndInstanceType)
{
    const auto range = [](int first, int last) {
        std::vector<int> v;
        for (int i = first; i <= last; ++i) v.push_back(i);
        return v;
    };
    struct Case {
        // Bit n of classes selects class n, so 0x200 is class 9, and bit n of types selects
        // instance type n, so 0x08 is type 3. A types mask of 0 sets no limit, while a classes
        // mask of 0 selects nothing.
        uint32_t classes, types;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0x004, 0, range(18, 42)},
        {0x200, 0x08, range(108, 111)},
        {0x080, 0, {103, 107}},
        {0x001, 0x02, {}},  // device rows have type 0, not push button
        {0x001, 0x01, {0, 1}},
        {0x000, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(list_instructions(c.classes, c.types), c.expected) << c.classes;
    // 0x3FF sets bits 0 to 9, so a row with a class above 9 would be missing from the count.
    EXPECT_EQ(list_instructions(0x3FF, 0).size(), static_cast<size_t>(dali24_instruction_count));
}

TEST(Dali24Instructions, FindsByNumber)
{
    struct Case {
        // Chooses the lookup. Number 33 is found by both, as SET HOLD TIMER for an instance and as
        // SAVE PERSISTENT VARIABLES for a device.
        bool instance;
        int32_t number;
        bool found;
        const char* name;
    };
    const Case cases[] = {
        {true, 98, true, "ENABLE INSTANCE"},
        {true, 33, true, "SET HOLD TIMER (Occupancy Sensor)"},
        {true, 0, true, "SET SHORT TIMER (Pushbutton)"},  // number 0 is a device instruction: skipped
        {true, 200, false, ""},
        {false, 0, true, "IDENTIFY DEVICE"},
        {false, 33, true, "SAVE PERSISTENT VARIABLES"},
        {false, 1792, true, "DTR1:DTR0"},
        {false, 47, false, ""},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a name left over from the case before cannot pass the check.
        std::string name;
        bool answer = false, twice = false;
        const bool found = c.instance ? find_instance_instruction(c.number, name, answer, twice)
                                      : find_device_instruction(c.number, name, answer, twice);
        EXPECT_EQ(found, c.found) << c.number;
        if (c.found) {
            EXPECT_EQ(name, c.name);
        }
    }
}

TEST(Dali24Instructions, SpecialCommandFlagsAndDataBytes)
{
    struct Case {
        int32_t number;
        int data_bytes;
        bool twice;
    };
    const Case cases[] = {{256, 0, false}, {257, 1, true}, {258, 0, true}, {264, 1, false},
                          {289, 1, false}, {307, 1, false}, {1280, 2, false}, {1792, 2, false},
                          {2304, 2, false}, {16, 0, true}, {999, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(special_command_data_bytes(c.number), c.data_bytes) << c.number;
        EXPECT_EQ(instruction_sends_twice(c.number, false), c.twice) << c.number;
    }
    EXPECT_TRUE(instruction_sends_twice(0, true));     // SET SHORT TIMER
    EXPECT_FALSE(instruction_sends_twice(95, true));   // a query
    EXPECT_TRUE(instruction_sends_twice(0, false));    // IDENTIFY DEVICE
}

TEST(Dali24Instructions, FrameFindsItsRow)
{
    struct Case {
        uint8_t address, instance, opcode;
        int row;
    };
    // With 0xC1 the second byte names the command and the third is only data, so DTR0 is found
    // with 0x05 in the opcode place. For ordinary commands the instance byte picks the rows in
    // which the opcode is looked up: 0x30 gives row 18 with 0xFE but row 112 with 0x00.
    const Case cases[] = {
        {0x03, 0x01, 0x8C, 61},   // instance 1, QUERY INPUT VALUE
        {0x03, 0xFE, 0x8C, -1},   // the same opcode sent to the device
        {0x03, 0xFE, 0x30, 18},   // QUERY DEVICE STATUS
        {0x03, 0x00, 0x30, 112},  // sent to an instance: the instance-type row, not the device query
        {0xFF, 0xC3, 0x21, 104},  // instance type 3: SET HOLD TIMER (Occupancy Sensor)
        {0xFF, 0xFD, 0x62, 44},   // instance broadcast: ENABLE INSTANCE
        {0xC1, 0x01, 0x00, 69},   // INITIALISE
        {0xC1, 0x30, 0x05, 81},   // DTR0
        {0xC7, 0x01, 0x02, 86},   // DTR1:DTR0
        {0xC1, 0x7F, 0x00, -1},   // special number with no row
        {0x02, 0xFE, 0x30, -1},   // an event message
        {0x03, 0x45, 0x8C, -1},   // reserved instance byte
    };
    for (const Case& c : cases) {
        const dali24_bit_frame frame(c.address, c.instance, c.opcode, false, false);
        // The casts make the bytes print as hex numbers; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(find_instruction_row(frame), c.row)
            << std::hex << int(c.address) << ' ' << int(c.instance) << ' ' << int(c.opcode);
    }
}

}  // namespace
