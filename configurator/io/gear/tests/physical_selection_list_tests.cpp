// The physical-selection list: entries from bus events and from values,
// what add refuses, deleting selected lines, copies, and the worker adding
// while the window deletes and copies.

#include <gtest/gtest.h>

#include <thread>

#include "configurator/addressing/physical_selection_list.h"

namespace {

// A bus word and the fields expected from it; -1 in all three stands for a word that gives no
// entry.
struct event_case {
    uint32_t word;
    int32_t device_class, short_address, button;
};

TEST(PhysicalSelectionEntry, BusEventFormsGiveClassAddressAndButton)
{
    // In the class-5 form the short address is in bits 9 to 14 and the button is the opcode less
    // 186, so 189 gives 3. In the 24-bit form the address starts at bit 17 and the instance at bit
    // 10: 0x06008200 with 5 << 17 and 9 << 10 is 0x060AA600, address 5, button 9. With bits 0 to
    // 15 all set the button is 0.
    const std::vector<event_case> cases{
        {0x030500BA | (7u << 9), 5, 7, 0},       // class-5 button event, opcode 186
        {0x030500BD | (63u << 9), 5, 63, 3},     // opcode 189
        {0x030500BE, -1, -1, -1},                // opcode 190: not a button
        {0x030400BA, -1, -1, -1},                // class byte 4
        {0x0600FFFF | (12u << 17), 257, 12, 0},  // 24-bit event, bits 0..15 all set
        {0x06008200 | (5u << 17) | (9u << 10), 257, 5, 9},  // instance 9
        {0x06008201, -1, -1, -1},
        {0x040500BA, -1, -1, -1},                // another kind
    };
    for (const event_case& c : cases) {
        const physical_selection_entry e({c.word, 0, 1234}, L"Gear");
        EXPECT_EQ(e.device_class, c.device_class) << std::hex << c.word;
        EXPECT_EQ(e.short_address, c.short_address) << std::hex << c.word;
        EXPECT_EQ(e.button, c.button) << std::hex << c.word;
        if (c.device_class < 0) {
            EXPECT_EQ(e, physical_selection_entry()) << "an unrecognised word leaves the entry empty";
        } else {
            EXPECT_EQ(e.name, L"Gear");
            EXPECT_EQ(e.time_stamp, 1234);
        }
    }
}

TEST(PhysicalSelectionList, AddRefusesEmptyUnlistedAndEarlierEntries)
{
    physical_selection_list list;
    list.add(physical_selection_entry({0x030500BE, 0, 10}, L"x"));  // empty
    list.add(physical_selection_entry(5, 64, 0, {0, 10}, L"x"));     // no short address
    list.add(physical_selection_entry(5, 3, 0, {1, 10}, L"x"));      // status not 0
    list.add(physical_selection_entry(5, 3, 1, {0, 20}, L"a"));
    list.add(physical_selection_entry(5, 4, 1, {0, 19}, L"b"));      // earlier than the last
    // An entry must be strictly later than the last accepted one. Refused entries do not move that
    // time: after 20, both 19 and 20 are dropped and 21 is taken.
    list.add(physical_selection_entry(257, 5, 2, {0, 20}, L"c"));    // the last one's time: not later
    list.add(physical_selection_entry(257, 5, 2, {0, 21}, L"d"));
    std::vector<physical_selection_entry> out;
    list.copy_entries(out);
    ASSERT_EQ(out.size(), 2u) << "one row for one time stamp";
    EXPECT_EQ(out[0].name, L"a");
    EXPECT_EQ(out[1].name, L"d");
}

TEST(PhysicalSelectionList, RemovingSelectedLinesKeepsTheOthersInOrder)
{
    physical_selection_list list;
    for (int i = 0; i < 5; ++i) list.add(physical_selection_entry(5, i, 0, {0, i}, std::to_wstring(i)));
    list.remove_entries({0, 2, 9});  // 9: no such line
    // The old element shows that copy_entries replaces the contents of the vector and does not
    // append.
    std::vector<physical_selection_entry> out{physical_selection_entry(5, 1, 1, {0, 0}, L"old")};
    list.copy_entries(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].name, L"1");
    EXPECT_EQ(out[1].name, L"3");
    EXPECT_EQ(out[2].name, L"4");
    list.clear();
    list.copy_entries(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(&physical_selection_list::instance(), &physical_selection_list::instance());
}

TEST(PhysicalSelectionList, TheWorkerAddsWhileTheWindowDeletesAndCopies)
{
    physical_selection_list list;
    constexpr int n = 2000;
    std::thread worker([&] {
        // The time rises with i and i % 64 stays a short address, so add has no reason to refuse
        // any of these entries.
        for (int i = 0; i < n; ++i) list.add(physical_selection_entry(257, i % 64, 0, {0, i}, L"d"));
    });
    std::vector<physical_selection_entry> copy;
    for (int i = 0; i < 200; ++i) {
        list.copy_entries(copy);
        for (size_t k = 1; k < copy.size(); ++k) ASSERT_LE(copy[k - 1].time_stamp, copy[k].time_stamp);
        // Only this thread deletes, so a list seen with more than two lines keeps at least one.
        // The newest entry therefore survives and back() is valid after the join.
        if (copy.size() > 2) list.remove_entries({0, 1});
    }
    worker.join();
    list.copy_entries(copy);
    EXPECT_LE(copy.size(), size_t(n));
    EXPECT_EQ(copy.back().time_stamp, n - 1);
}

}  // namespace
