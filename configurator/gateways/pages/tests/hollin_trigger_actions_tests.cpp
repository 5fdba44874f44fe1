// The trigger/action working copy: groups are listed, numbered and
// replaced; a group that does not fit leaves the table as it was.

#include <gtest/gtest.h>

#include "configurator/gateways/pages/hollin_trigger_actions.h"

namespace {

hollin_trigger_action entry(uint8_t group, uint8_t trigger)
{
    hollin_trigger_action e;
    e.bytes = {group, 1, trigger, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
    return e;
}

// `used` slots from 0 filled with groups 0, 1, 2, ... two entries each;
// every slot read from the gateway.
hollin_trigger_table table_with(size_t used)
{
    hollin_trigger_table t;
    for (size_t i = 0; i < t.size; ++i)
        t.set(i, i < used ? entry(uint8_t(i / 2), uint8_t(i % 200)) : hollin_trigger_action{});
    return t;
}

}  // namespace

TEST(HollinTriggerActions, GroupsAreListedAndNumbered)
{
    hollin_trigger_actions_model model;
    model.load_table(hollin_trigger_table{});
    EXPECT_FALSE(model.is_loaded());
    EXPECT_EQ(model.lowest_free_group(), 0);

    auto t = table_with(6);  // groups 0, 1, 2
    t.records[2].bytes[9] = 0xFF;  // group 1's first entry has no action: not in use
    model.load_table(t);
    EXPECT_TRUE(model.is_loaded());
    EXPECT_EQ(model.groups(), (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_EQ(model.collect_group(1).size(), 1u);
    // A valid entry carries its number even when not in use.
    EXPECT_EQ(model.lowest_free_group(), 3);
    model.clear_group(0);
    EXPECT_EQ(model.groups(), (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(model.table().records[0], hollin_trigger_action{});
    EXPECT_TRUE(model.table().is_valid(0));  // a cleared slot is still written
}

TEST(HollinTriggerActions, AGroupIsReplacedOnlyWhenAllItsEntriesFit)
{
    struct write_case {
        const char* name;
        size_t used;     // slots in use before (two per group)
        uint8_t group;   // the group written
        size_t entries;  // how many new entries
        bool fits;
    };
    const write_case cases[] = {
        {"a new group in an empty table", 0, 0, 3, true},
        {"a group grows into the slots it frees", 256, 5, 2, true},
        {"a full table takes no new group", 256, 200, 1, false},
        {"a group that outgrows the free slots", 250, 3, 9, false},
        {"exactly the free slots plus its own", 250, 3, 8, true},
        {"an emptied group", 10, 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hollin_trigger_actions_model model;
        const auto before = table_with(c.used);
        model.load_table(before);
        const auto old_group = model.collect_group(c.group);
        std::vector<hollin_trigger_action> next;
        for (size_t i = 0; i < c.entries; ++i) next.push_back(entry(99, uint8_t(100 + i)));
        EXPECT_EQ(model.write_group(c.group, next), c.fits);
        if (!c.fits) {
            // The old group is neither lost nor half written.
            EXPECT_EQ(model.table(), before);
            EXPECT_EQ(model.collect_group(c.group), old_group);
            continue;
        }
        const auto written = model.collect_group(c.group);
        ASSERT_EQ(written.size(), c.entries);
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(written[i].bytes[0], c.group);  // byte 0 takes the group number
            EXPECT_EQ(written[i].bytes[2], 100 + i);  // in the order given
        }
        // Other groups are untouched.
        for (uint8_t g : model.groups())
            if (g != c.group) EXPECT_EQ(model.collect_group(g).size(), 2u) << int(g);
    }
}

TEST(HollinTriggerActions, TheEditDialogsStoreOnlyNumbersTheBytesHold)
{
    using r = hollin_edit_result;
    struct store_case {
        const char* name;
        bool action;
        hollin_trigger_edit edit;
        r result;
        std::vector<std::pair<size_t, uint8_t>> bytes;  // expected bytes when stored
    };
    const store_case cases[] = {
        {"a DALI trigger to group 3", false, {2, 0, 0x05, 0x86, L""}, r::stored, {{2, 0x40}, {3, 5}, {4, 0x87}}},
        {"a Korrel trigger", false, {7, 5, 1, 0x10, L"44"}, r::stored, {{2, 0xE5}, {4, 44}, {5, 0x11}}},
        {"Korrel class 255", false, {7, 0, 1, 0x10, L"255"}, r::stored, {{4, 255}}},
        {"Korrel class 300 is refused, not stored as 44", false, {7, 0, 1, 0x10, L"300"}, r::invalid_korrel_class, {}},
        {"a negative Korrel class", false, {7, 0, 1, 0x10, L"-1"}, r::invalid_korrel_class, {}},
        {"an empty Korrel class", true, {7, 0, 1, 0x10, L""}, r::invalid_korrel_class, {}},
        {"an action's Korrel class 256", true, {7, 0, 1, 0x10, L"256"}, r::invalid_korrel_class, {}},
        {"a class beyond three bits", false, {9, 0, 1, 0x10, L""}, r::invalid_class, {}},
        {"a mode beyond five bits", false, {2, 40, 1, 0x10, L""}, r::invalid_class, {}},
        {"a Korrel action", true, {7, 0, 2, 0x20, L"12"}, r::stored, {{2, 0xE0 | 0x04}, {9, 0}, {10, 2}, {11, 12}, {12, 0x21}}},
        {"an action without a mode", true, {6, -1, 0, 0, L""}, r::stored, {{2, 0xC4}, {9, 0xFF}}},
        {"Korrel class text only matters with an address", false, {7, 3, 0, 0, L"x"}, r::stored, {{2, 0xE3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hollin_trigger_action entry = hollin_trigger_action{};
        entry.bytes[2] = 0x44;  // class 2, mode 4
        const auto before = entry;
        EXPECT_EQ(c.action ? store_action(entry, c.edit) : store_trigger(entry, c.edit), c.result);
        if (c.result != r::stored) {
            EXPECT_EQ(entry, before);
            EXPECT_FALSE(hollin_edit_message(c.result).empty());
            continue;
        }
        for (const auto& [at, value] : c.bytes) EXPECT_EQ(int(entry.bytes[at]), int(value)) << "byte " << at;
    }
    EXPECT_EQ(hollin_edit_message(r::invalid_korrel_class), L"Invalid Korrel class entered!");
}
