// What the relay panels make of the module's values: the panel list by
// type and feature, the power-up delay both ways, the delay texts and the
// four time-delayed switching entries of a bank-4 image.

#include <gtest/gtest.h>

#include <set>

#include "configurator/model/memory_bank.h"
#include "configurator/pages/dali2_gear/relay/relay_values.h"

namespace {

std::vector<int> ids(const std::vector<panel_entry>& list)
{
    std::vector<int> out;
    for (const panel_entry& e : list) out.push_back(e.id);
    return out;
}

}  // namespace

TEST(RelayValues, PanelListFollowsTypeAndFeatures)
{
    const struct {
        int type;
        std::set<int> features;
        std::vector<int> panels;
    } cases[] = {
        {443, {}, {7, 87, 23, 9, 110}},
        {443, {133, 134, 135, 136}, {7, 87, 23, 9, 110, 137, 138, 187, 139}},
        {482, {148}, {7, 87, 23, 9, 110, 187}},
        {485, {151}, {7, 87, 23, 9, 110, 187}},
        // 475 and 486 have neither reset behaviour, broadcast switch nor power-up delay.
        {475, {133, 134, 135, 136}, {7, 87, 23, 138, 187, 139}},
        {486, {133}, {7, 87, 23}},
    };
    for (const auto& c : cases) {
        const std::vector<panel_entry> list =
            relay_parameter_panels(c.type, [&](int f) { return c.features.count(f) > 0; });
        EXPECT_EQ(ids(list), c.panels) << c.type;
    }
    // The layout keys the page orders them by.
    const std::vector<panel_entry> all = relay_parameter_panels(443, [](int) { return true; });
    const std::vector<uint32_t> keys{1, 2, 3, 6, 7, 8, 4, 6, 10};
    ASSERT_EQ(all.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(all[i].flags, keys[i]) << all[i].id;
}

TEST(RelayValues, PowerupDelayText)
{
    const std::wstring invalid = L"Invalid value for powerup delay!";
    const std::wstring range = L"The value for powerup delay must be between 0 and 10 sec!";
    const struct {
        std::wstring text;
        int cell;  // -1 refused
        std::wstring error;
    } cases[] = {
        {L"2.5", 25, {}},      {L"10", 100, {}},         {L"0", 0, {}},       {L"1e0", 10, {}},
        {L"0.7", 7, {}},       {L"2.3", 23, {}},          // to the nearest step, not 22
        {L"10.05", -1, range}, {L"-1", -1, range},       {L"10.0004", 100, {}}, {L"10.001", -1, range},       {L"abc", -1, invalid}, {L" 1", -1, invalid},
        {L"1s", -1, invalid},  {L"", -1, invalid},        {L"nan", -1, invalid}, {L"inf", -1, invalid},
        // A dotless i is no digit one, whatever its low byte.
        {L"\u0131", -1, invalid}, {L"\u0132.5", -1, invalid},
    };
    for (const auto& c : cases) {
        const powerup_delay_entry e = parse_powerup_delay(c.text);
        if (c.cell < 0) {
            EXPECT_FALSE(e.cell.has_value()) << std::string(c.text.begin(), c.text.end());
            EXPECT_EQ(e.error, c.error);
        } else {
            ASSERT_TRUE(e.cell.has_value()) << std::string(c.text.begin(), c.text.end());
            EXPECT_EQ(*e.cell, c.cell);
        }
    }
    EXPECT_EQ(powerup_delay_text(7), L"0.7");
    EXPECT_EQ(powerup_delay_text(100), L"10");
    EXPECT_EQ(powerup_delay_text(std::nullopt), L"0");
}

TEST(RelayValues, DelayTextsAndRowTexts)
{
    const std::pair<uint8_t, const wchar_t*> codes[] = {{0, L"00:00:00"},   {10, L"00:00:10"}, {11, L"00:00:15"},
                                                          {20, L"00:01:00"},  {21, L"00:01:10"}, {73, L"00:09:50"},
                                                          {74, L"00:10:00"},  {255, L"03:11:00"}};
    for (const auto& [code, text] : codes) EXPECT_EQ(relay_delay_text(code), text) << int(code);

    const auto row = delayed_switch_row({0x01 | 0x00, 74, 3});
    EXPECT_EQ(row[0], L"\u25CF");
    EXPECT_EQ(row[1], L"\u2191");
    EXPECT_EQ(row[2], L"\u2193");
    EXPECT_NE(row[3].find(L"3"), std::wstring::npos) << "GO TO SCENE 3";
    EXPECT_EQ(row[4], L"00:10:00");
    const auto inactive = delayed_switch_row({0x80 | 0x02 | 0x0C, 0, 0});
    EXPECT_EQ(inactive[0], L"");
    EXPECT_EQ(inactive[1], L"\u2014");
    EXPECT_EQ(inactive[2], L"?");
}

TEST(RelayValues, DelayedSwitchingEntriesOfTheBank)
{
    // No records: four active entries for scenes 0..3.
    DALI2MemoryBank empty(4);
    const delayed_switch_entries first = load_delayed_switching(empty);
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(first[i], (delayed_switch_entry{0, 0, i}));

    // Every record stored and inactive except scenes 5 and 9: those two,
    // then the first inactive ones, in scene order.
    DALI2MemoryBank bank(4);
    for (unsigned n = 0; n < 16; ++n) {
        bank.cells[3 + 5 * n] = uint8_t(0x80 | (n & 3));
        bank.cells[3 + 5 * n + 1] = uint8_t(0xA0 + n);
        bank.cells[3 + 5 * n + 2] = uint8_t(n * 10);
    }
    bank.cells[3 + 5 * 5] = uint8_t(0x01);
    bank.cells[3 + 5 * 9] = uint8_t(0x05);
    const delayed_switch_entries e = load_delayed_switching(bank);
    EXPECT_EQ(e[0], (delayed_switch_entry{0x80, 0, 0}));
    EXPECT_EQ(e[1], (delayed_switch_entry{0x81, 10, 1}));
    EXPECT_EQ(e[2], (delayed_switch_entry{0x01, 50, 5}));
    EXPECT_EQ(e[3], (delayed_switch_entry{0x05, 90, 9}));

    // Storing: every other scene inactive with its code kept; the bytes the
    // panel does not own stay as they were.
    bank.cells[0] = uint8_t(82);
    delayed_switch_entries edited = e;
    edited[2] = {0x02, 74, 5};
    store_delayed_switching(bank, edited);
    EXPECT_EQ(bank.cells[3 + 5 * 5].value_or(0), 0x02);
    EXPECT_EQ(bank.cells[3 + 5 * 5 + 2].value_or(0), 74);
    EXPECT_EQ(bank.cells[3 + 5 * 9].value_or(0), 0x05);
    EXPECT_EQ(bank.cells[3 + 5 * 12].value_or(0), 0x80);
    EXPECT_EQ(bank.cells[3 + 5 * 12 + 2].value_or(0), 120);
    EXPECT_EQ(bank.cells[3 + 5 * 12 + 1].value_or(0), 0xAC);
    EXPECT_EQ(bank.cells[0].value_or(0), 82);

    // An empty bank stores all sixteen records, the four entries active.
    DALI2MemoryBank fresh(4);
    store_delayed_switching(fresh, first);
    for (unsigned n = 0; n < 16; ++n) {
        ASSERT_TRUE(fresh.cells[3 + 5 * n].has_value());
        EXPECT_EQ(fresh.cells[3 + 5 * n].value_or(0), n < 4 ? 0x00 : 0x80) << n;
        EXPECT_EQ(fresh.cells[3 + 5 * n + 2].value_or(1), 0) << n;
        EXPECT_FALSE(fresh.cells[3 + 5 * n + 1].has_value());
    }
}
