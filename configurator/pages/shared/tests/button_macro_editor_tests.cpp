// The push-button editors' macro bank: where a stored input's macros go,
// what happens to the other inputs' macros, and that a refused store leaves
// the settings alone.

#include <gtest/gtest.h>

#include <numeric>

#include "configurator/pages/shared/button_macro_editor.h"
#include "configurator/settings/dali2_control_settings.h"

using namespace button_editor;

namespace {

// The four-button coupler's cells: function 11, CmdX code 7 / flags 9 /
// start 14, CmdY code 8 / flags 10 / start 15.
const input_bank_layout layout{11, {7, 9, 14}, {8, 10, 15}};

// Code 1 keeps 2 bytes, 3 keeps 33, 5 a run of records, anything else 10.
bool read_by_code(const base_memory_bank& bank, unsigned first, uint8_t code, std::vector<uint8_t>& out)
{
    const int length = code == 1 ? 2 : code == 3 ? 33 : code == 5 ? -1 : 10;
    return read_macro_run(bank, first, length, out);
}

std::vector<uint8_t> bytes(size_t n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// An input using a CmdX macro of the code at cell (start + 3).
DALI2MemoryBank input_with_x_macro(int input, uint8_t code, uint8_t start, uint8_t function = 1)
{
    DALI2MemoryBank b(static_cast<unsigned>(first_input_bank + input));
    b[layout.function] = function;
    b[layout.x.code] = code;
    b[layout.x.flags] = command_data::parameters_follow;
    b[layout.x.macro_start] = start;
    return b;
}

void put(base_memory_bank& bank, unsigned first, const std::vector<uint8_t>& v)
{
    for (size_t i = 0; i < v.size(); ++i) bank[first + i] = v[i];
}

std::vector<uint8_t> cells(const base_memory_bank& bank, unsigned first, unsigned count)
{
    std::vector<uint8_t> v;
    for (unsigned c = first; c < first + count; ++c) v.push_back(bank[c].value_or(0xEE));
    return v;
}

class ButtonMacroStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Input 1: a 10-byte macro at 3..12; input 2: code 1 (2 bytes) at
        // 40..41; input 3 keeps no macro. Stale bytes at 100..109 belong to
        // nobody.
        s.get_memory_bank(5) = input_with_x_macro(1, 7, 0);
        s.get_memory_bank(6) = input_with_x_macro(2, 1, 37);
        DALI2MemoryBank plain(7);
        plain[layout.function] = 1;
        plain[layout.x.code] = 5;
        plain[layout.x.flags] = command_data::dali_command;
        s.get_memory_bank(7) = plain;
        DALI2MemoryBank& macros = s.get_memory_bank(3);
        put(macros, 3, bytes(10, 0x10));
        put(macros, 40, {0xA1, 0xA2});
        put(macros, 100, bytes(10, 0x60));
        DALI2MemoryBank own(4);
        own[layout.function] = 2;
        own[layout.x.code] = 9;
        own[layout.x.flags] = command_data::parameters_follow;
        own[layout.y.code] = 1;
        own[layout.y.flags] = command_data::parameters_follow;
        s.get_memory_bank(4) = own;
    }
    BaseDALI2ControlDeviceSettings s;
};

}  // namespace

TEST(ButtonMacroBank, FreeRangeIsTheLowestWindowThatFits)
{
    DALI2MemoryBank bank(3);
    put(bank, 3, bytes(5, 1));      // 3..7
    bank[20] = 0;                   // a lone cell
    put(bank, 240, bytes(10, 1));   // 240..249
    struct row {
        unsigned start, length;
        std::optional<unsigned> at;
    } rows[] = {
        {3, 0, 3},                 // nothing to place
        {3, 10, 8},                // 8..17 before the lone cell
        {3, 13, 21},               // 8..20 would cover it
        {3, 4, 8},
        {3, 219, 21},              // 21..239 exactly
        {3, 220, std::nullopt},    // past 253 nowhere
        {250, 4, 250},             // ends at 253
        {250, 5, std::nullopt},    // would end at 254
    };
    for (const row& r : rows)
        EXPECT_EQ(find_free_range(bank, r.start, r.length), r.at) << r.start << "+" << r.length;
}

TEST(ButtonMacroBank, MacroRunsAreReadWholeOrNotAtAll)
{
    DALI2MemoryBank bank(3);
    put(bank, 10, {1, 2, 3, 4, 5, 0x86, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    std::vector<uint8_t> out;
    EXPECT_TRUE(read_macro_run(bank, 10, -1, out));  // two records, the second marked last
    EXPECT_EQ(out.size(), 10u);
    EXPECT_TRUE(read_macro_run(bank, 10, 3, out));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(read_macro_run(bank, 20, 10, out));  // cells 25.. are absent
    EXPECT_TRUE(read_macro_run(bank, 200, 0, out));
    EXPECT_TRUE(out.empty());

    // Without an end mark the run stops at the last record that ends before
    // cell 254 (244..248 and 249..253).
    DALI2MemoryBank open(3);
    put(open, 244, bytes(11, 1));
    EXPECT_TRUE(read_macro_run(open, 244, -1, out));
    EXPECT_EQ(out.size(), 10u);
    EXPECT_FALSE(read_macro_run(open, 250, -1, out));  // no record starts past 249
}

TEST(ButtonMacroBank, CommandsBetweenCellsAndTheSelection)
{
    DALI2MemoryBank macros(3);
    put(macros, 8, {0x11, 0x22});
    DALI2MemoryBank input(4);
    EXPECT_EQ(load_command(input, macros, layout.x, true, read_by_code), make_empty_command());

    input[7] = 0x20;
    input[9] = command_data::dali_command;
    EXPECT_EQ(load_command(input, macros, layout.x, true, read_by_code).code, 0xFF);  // none
    EXPECT_EQ(stored_code(make_empty_command()), 0x20);
    EXPECT_EQ(stored_code(command_data{5, command_data::dali_command, {}, -1}), 5);
    EXPECT_EQ(stored_code(command_data{0xFF, 0, {}, -1}), 0xFF);  // direct arc power 255 stays

    input[7] = 1;
    input[9] = command_data::parameters_follow;
    input[14] = 5;
    const command_data with = load_command(input, macros, layout.x, true, read_by_code);
    EXPECT_EQ(with.parameters, (std::vector<uint8_t>{0x11, 0x22}));
    EXPECT_TRUE(load_command(input, macros, layout.x, false, read_by_code).parameters.empty());
}

TEST(ButtonMacroBank, ParameterBytesSplitByKind)
{
    const uint8_t p = command_data::parameters_follow;
    struct row {
        command_data c;
        size_t rest, head;
    } rows[] = {
        {{5, p, bytes(12, 1), 25}, 2, 10},  // whole records go to the macro bank
        {{4, p, bytes(5, 1), 4}, 0, 5},     // fewer than the kind keeps: all of them
        {{2, p, bytes(3, 1), 2}, 3, 0},     // a kind without macro bytes
        {{1, p, bytes(4, 1), 1}, 2, 2},
        {{1, 0, bytes(4, 1), 1}, 0, 0},     // no macro flag
    };
    for (const row& r : rows) {
        const auto [rest, head] = r.c.split_parameter_bytes();
        EXPECT_EQ(rest.size(), r.rest) << r.c.kind;
        EXPECT_EQ(head.size(), r.head) << r.c.kind;
    }
}

TEST_F(ButtonMacroStore, OtherInputsKeepTheirCellsAndTheNewMacrosTakeTheLowestRoom)
{
    // CmdX: 10 bytes, CmdY: 2 bytes.
    const DALI2MemoryBank own = s.find_bank(4);
    ASSERT_EQ(store_input(s, 0, 4, layout, read_by_code, own, bytes(10, 0x30), {0xC1, 0xC2}),
              macro_store_result::stored);
    const DALI2MemoryBank& macros = s.find_bank(3);
    EXPECT_EQ(cells(macros, 3, 10), bytes(10, 0x10));           // input 1 where it was
    EXPECT_EQ(cells(macros, 40, 2), (std::vector<uint8_t>{0xA1, 0xA2}));  // input 2 where it was
    EXPECT_EQ(cells(macros, 13, 10), bytes(10, 0x30));          // CmdX right after input 1
    EXPECT_EQ(cells(macros, 23, 2), (std::vector<uint8_t>{0xC1, 0xC2}));  // CmdY after it
    EXPECT_EQ(s.find_bank(4)[14].value_or(0), 10);
    EXPECT_EQ(s.find_bank(4)[15].value_or(0), 20);
    EXPECT_FALSE(macros[100]);  // the leftovers are gone: the bank is packed
    EXPECT_FALSE(macros[25]);
    EXPECT_EQ(s.find_bank(5)[14].value_or(0), 0);  // nobody else's start changed
    EXPECT_EQ(s.find_bank(6)[14].value_or(0), 37);
}

TEST_F(ButtonMacroStore, ATenByteMacroOnAnEmptyBankStartsAtCellThree)
{
    BaseDALI2ControlDeviceSettings fresh;
    fresh.get_memory_bank(4) = s.find_bank(4);
    ASSERT_EQ(store_input(fresh, 0, 1, layout, read_by_code, fresh.find_bank(4), bytes(10, 1), {}),
              macro_store_result::stored);
    EXPECT_EQ(cells(fresh.find_bank(3), 3, 10), bytes(10, 1));
    EXPECT_EQ(fresh.find_bank(4)[14].value_or(0xEE), 0);
    EXPECT_FALSE(fresh.find_bank(4)[15]);  // no CmdY macro: its start is left alone
}

TEST_F(ButtonMacroStore, ARefusedStoreChangesNothing)
{
    const BaseDALI2ControlDeviceSettings before = s;
    DALI2MemoryBank own = s.find_bank(4);
    own[layout.function] = 6;  // the edit that must not land

    // No room: the other inputs hold 12 cells, 240 more do not fit.
    EXPECT_EQ(store_input(s, 0, 4, layout, read_by_code, own, bytes(240, 0), {}), macro_store_result::too_big);
    EXPECT_TRUE(s == before);
    // CmdX fits, CmdY does not.
    EXPECT_EQ(store_input(s, 0, 4, layout, read_by_code, own, bytes(100, 0), bytes(140, 0)),
              macro_store_result::too_big);
    EXPECT_TRUE(s == before);

    // Input 2's macro is not wholly in the bank: the device must be read again.
    s.get_memory_bank(3)[41].reset();
    const BaseDALI2ControlDeviceSettings holed = s;
    EXPECT_EQ(store_input(s, 0, 4, layout, read_by_code, own, bytes(2, 0), {}), macro_store_result::incomplete);
    EXPECT_TRUE(s == holed);
}

TEST_F(ButtonMacroStore, AnInputWithoutItsFunctionOrFlagKeepsNoMacro)
{
    // Function 1 uses CmdX only: a CmdY macro flag of input 2 is not kept.
    DALI2MemoryBank& two = s.get_memory_bank(6);
    two[layout.y.code] = 7;
    two[layout.y.flags] = command_data::parameters_follow;
    two[layout.y.macro_start] = 200;  // would be 203..212, absent
    // Input 1 switched to function 0: its macro is dropped.
    s.get_memory_bank(5)[layout.function] = 0;
    ASSERT_EQ(store_input(s, 0, 4, layout, read_by_code, s.find_bank(4), bytes(3, 0x50), {}),
              macro_store_result::stored);
    const DALI2MemoryBank& macros = s.find_bank(3);
    EXPECT_EQ(cells(macros, 3, 3), bytes(3, 0x50));  // input 1's cells are free again
    EXPECT_FALSE(macros[6]);
    EXPECT_EQ(cells(macros, 40, 2), (std::vector<uint8_t>{0xA1, 0xA2}));
}
