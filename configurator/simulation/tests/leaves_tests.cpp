// The maker's DALI-2 gear leaves against IEC 62386-102, -205 (phase
// dimmer), -206 (0-10 V) and -208 (switching function): device type
// answers, the extended commands with their repeat, identity and banks, and
// the four-channel relay and analogue modules with their shared banks.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "configurator/simulation/sim_catalogue.h"
#include "configurator/simulation/sim_dali2_leaves.h"
#include "configurator/simulation/tests/sim_test_bus.h"

using namespace sim_test;

namespace {

// Puts the value in the low byte of a forward frame whose high byte is the special command, so
// dtr0(2) is 0xA302. The cast is needed because the OR is computed as int. Such a frame carries no
// short address: gear on the bus takes the value without being addressed.
constexpr uint16_t dtr0(uint8_t v) { return static_cast<uint16_t>(0xA300 | v); }
constexpr uint16_t dtr1(uint8_t v) { return static_cast<uint16_t>(0xC300 | v); }
// ENABLE DEVICE TYPE: it holds for the next command only, so the case lists send it again before
// each application extended command (opcode 0xE0 and up). Without it the gear has no device type
// to read the opcode by.
constexpr uint16_t enable(uint8_t type) { return static_cast<uint16_t>(0xC100 | type); }
constexpr uint8_t sa = 6;

// One frame and the reply it must bring. Steps share one device, so a step may rest on DTR values
// and cells left by the steps before it; reordering or removing one can change later answers.
struct step {
    uint16_t word;
    // Either once or twice. Configuration commands such as 229 act only when sent twice, and the
    // list for the 0-10 V output tries both forms.
    int flags;
    // The backward frame as 0 to 255, or -2 for no answer. The two must not be mixed up: 0 is a
    // real reply, as from QUERY OUTPUT LEVEL on the new 0-10 V output.
    int answer;
    const char* what;
};

struct leaf_case {
    const char* name;
    // A factory, not a device, because the vector is copied out of a braced list and a unique_ptr
    // cannot be copied. It also gives the test a newly built device for the case.
    std::function<std::unique_ptr<SimDALI2Gear>()> make;
    std::vector<step> steps;
};

// Most lists set a state, then read it back through another command. For the 0-10 V output, 229
// with DTR0 2 leaves cell 0 at 0, 229 sent once with DTR0 1 leaves it at 0 too, and only the
// repeated 229 makes 238 answer 1. A refused command therefore shows as an unchanged cell, not
// merely as silence.
std::vector<leaf_case> leaf_cases()
{
    // Memory reads (0xC5) take the bank from DTR1 and the location from DTR0, which moves on by
    // one with the read. It moves on even where nothing is answered: in bank 2 of the 0-10 V
    // output location 0 gives 22, location 1 gives -2 and the third read lands on location 2, the
    // lock byte.
    return {
        {"0-10 V output",
         [] { return std::make_unique<SimDALI2_0_10V>(0, 0x42); },
         {
             {addressed(sa, 0x99), once, 5, "QUERY DEVICE TYPE"},
             {addressed(sa, 0xA7), once, -2, "QUERY NEXT DEVICE TYPE: no answer"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xF0), once, 0, "QUERY OUTPUT LEVEL (cell 1)"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xF1), once, 33, "cell 2"},
             {dtr0(2), once, -2, ""},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xE5), twice, -2, "229 with DTR0 2: nothing"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xEE), once, 0, "cell 0 unchanged"},
             {dtr0(1), once, -2, ""},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xE5), once, -2, "229 once: nothing"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xEE), once, 0, ""},
             {dtr0(1), once, -2, ""},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xE5), twice, -2, "229 twice with DTR0 1"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xEE), once, 1, "cell 0"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xF2), once, 4, "bit 2 of cell 3"},
             {dtr0(40), once, -2, ""},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xE4), twice, -2, "228: physical minimum 40"},
             {addressed(sa, 0x9A), once, 40, "QUERY PHYSICAL MINIMUM"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xE6), twice, -2, "230 clears cells 0, 2, 3"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xF2), once, 0, ""},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xEF), once, 255, "239"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xF5), once, -2, "an unknown command"},
             {dtr1(0), once, -2, ""},
             {dtr0(140), once, -2, ""},
             {addressed(sa, 0xC5), once, 0x5F, "kind code in bank 0"},
             {dtr1(2), once, -2, ""},
             {dtr0(0), once, -2, ""},
             {addressed(sa, 0xC5), once, 22, "bank 2's last location"},
             {addressed(sa, 0xC5), once, -2, "location 1 is not answered"},
             {addressed(sa, 0xC5), once, 255, "lock byte"},
         }},
        {"phase dimmer",
         [] {
             auto d = std::make_unique<SimDALI_PD2>(7);
             // The values all differ, so an answer tells which cell it came from: from cell 1 on,
             // cell n holds n + 10. Command 247 answering 21 has read cell 11, and 239 answers 1 *
             // 16 + (13 & 3) = 17 from cells 0 and 3.
             const uint8_t cells[] = {1, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
             // The bound 14 is the length of the array above; both have to change together.
             for (size_t i = 0; i < 14; ++i) d->dt4_parameters[i] = cells[i];
             return d;
         },
         {
             {addressed(sa, 0x99), once, 4, "QUERY DEVICE TYPE"},
             {enable(4), once, -2, ""},
             {addressed(sa, 0xF0), once, 11, "240 answers cell 1"},
             {addressed(sa, 0x98), once, 12, "and leaves cell 2 in DTR0"},
             {addressed(sa, 0x9C), once, 13, "cell 3 in DTR1"},
             {enable(4), once, -2, ""},
             {addressed(sa, 0xEF), once, 1 * 16 + (13 & 3), "239"},
             {enable(4), once, -2, ""},
             {addressed(sa, 0xF7), once, 21, "247 answers cell 11"},
             {addressed(sa, 0x98), once, 22, "and leaves cell 12 in DTR0"},
             {dtr0(0), once, -2, ""},
             {enable(4), once, -2, ""},
             {addressed(sa, 0xE1), twice, -2, "225 with DTR0 0"},
             {enable(4), once, -2, ""},
             {addressed(sa, 0xEE), once, 0, "cell 0"},
             {addressed(sa, 0x97), once, 8, "QUERY VERSION NUMBER"},
             {enable(253), once, -2, ""},
             {addressed(sa, 0x97), once, 8, "after ENABLE DEVICE TYPE 253"},
             {dtr1(0), once, -2, ""},
             {dtr0(2), once, -2, ""},
             {addressed(sa, 0xC5), once, 6, "last bank"},
         }},
        {"blinds controller",
         [] { return std::make_unique<SimDALI_Jalousie_NVT>(1, 3); },
         {
             {addressed(sa, 0x97), once, 1, "QUERY VERSION NUMBER"},
             {enable(253), once, -2, ""},
             {addressed(sa, 0x97), once, 8, "after ENABLE DEVICE TYPE 253"},
             {addressed(sa, 0x97), once, 1, "for one command"},
             {addressed(sa, 0x99), once, 254, "QUERY DEVICE TYPE: the gear's"},
             {dtr1(0), once, -2, ""},
             {dtr0(147), once, -2, ""},
             {addressed(sa, 0xC5), once, 'R', "variant 1's suffix"},
         }},
        {"radio",
         [] { return std::make_unique<sim_dali2_radio>(5); },
         {
             {addressed(sa, 0x99), once, 254, "bank 2 location 4 is 0: the gear's answer"},
             {dtr1(11), once, -2, ""},
             {dtr0(3), once, -2, ""},
             {addressed(sa, 0xC5), once, 3, "source 6: a bell"},
             {addressed(sa, 0xC5), once, '/', "its file"},
             {dtr1(6), once, -2, ""},
             {dtr0(3), once, -2, ""},
             {addressed(sa, 0xC5), once, 1, "source 1: a stream"},
         }},
        {"dim to warm",
         [] { return std::make_unique<SimDT6Vor2Ezir>(); },
         {
             {addressed(sa, 0x99), once, 254, "bank 2 location 10 absent"},
             {dtr1(3), once, -2, ""},
             {dtr0(5), once, -2, ""},
             {addressed(sa, 0xC5), once, 204, "the dim-to-warm curve"},
             {dtr1(0), once, -2, ""},
             {dtr0(0), once, -2, ""},
             {addressed(sa, 0xC5), once, 164, "bank 0 ends at 164"},
         }},
        {"horticulture",
         [] { return std::make_unique<SimVavezeZazo>(); },
         {
             {addressed(sa, 0x9A), once, 210, "QUERY PHYSICAL MINIMUM"},
             {addressed(sa, 0xA2), once, 210, "QUERY MIN LEVEL"},
             {dtr1(2), once, -2, ""},
             {dtr0(15), once, -2, ""},
             {addressed(sa, 0xC5), once, 90, ""},
             {addressed(sa, 0xC5), once, 165, ""},
             {dtr0(11), once, -2, ""},
             {addressed(sa, 0xC5), once, -2, "an unlisted location"},
         }},
        {"small expander",
         [] { return std::make_unique<SimDALIExpanderMini>(1, 9); },
         {
             {dtr1(0), once, -2, ""},
             {dtr0(140), once, -2, ""},
             {addressed(sa, 0xC5), once, 0x70, "variant 1's kind code"},
             {dtr0(147), once, -2, ""},
             {addressed(sa, 0xC5), once, 'I', "suffix"},
             {dtr1(2), once, -2, ""},
             {dtr0(3), once, -2, ""},
             {addressed(sa, 0xC5), once, 255, ""},
             {addressed(sa, 0xC5), once, 1, ""},
         }},
        {"relay unit",
         [] { return std::make_unique<SimDALI_RM8_NVT>(0, 1); },
         {
             {addressed(sa, 0x99), once, 7, "QUERY DEVICE TYPE"},
             {enable(7), once, -2, ""},
             {addressed(sa, 0xF2), once, 1, "QUERY UP SWITCH-ON THRESHOLD"},
             {enable(5), once, -2, "no device type 5"},
             {addressed(sa, 0xEE), once, -2, "238 keeps the gear's answer"},
             {dtr1(0), once, -2, ""},
             {dtr0(140), once, -2, ""},
             {addressed(sa, 0xC5), once, 0x62, "kind code of variant 0"},
             {dtr0(9), once, -2, ""},
             {addressed(sa, 0xC5), once, 5, "firmware 5.0.13"},
             {addressed(sa, 0xC5), once, 0, ""},
             {dtr0(195), once, -2, ""},
             {addressed(sa, 0xC5), once, 170, "the block runs to 195"},
         }},
        {"analogue unit",
         [] { return std::make_unique<SimDALI_RM8_NVT>(30, 1); },
         {
             {addressed(sa, 0x99), once, 5, "QUERY DEVICE TYPE"},
             {enable(5), once, -2, ""},
             {addressed(sa, 0xF1), once, 40, "dt5 cell 2 of variant 30"},
             {enable(7), once, -2, "no device type 7"},
             {addressed(sa, 0xF2), once, -2, ""},
             {dtr1(2), once, -2, ""},
             {dtr0(0x12), once, -2, ""},
             {addressed(sa, 0xC5), once, 60, "bank 2 of list 1"},
             {dtr1(0), once, -2, ""},
             {dtr0(9), once, -2, ""},
             {addressed(sa, 0xC5), once, 5, "firmware 5.0.31"},
             {addressed(sa, 0xC5), once, 0, ""},
             {dtr0(141), once, -2, ""},
             {addressed(sa, 0xC5), once, 31, ""},
         }},
    };
}

TEST(DALI2GearLeaves, AnswerTheirFrames)
{
    // The vector is a temporary, but the range-for keeps it alive until the loop ends, so the
    // references to its cases stay valid.
    for (const leaf_case& c : leaf_cases()) {
        // Declared before the bus, so it is built first and destroyed last, and outlives the
        // devices on that bus.
        manual_clock clock;
        // A new bus for each case, so no DTR value, enabled type or address is carried from one
        // device to the next.
        bus_fixture f;
        auto device = c.make();
        // The address has to be set here, because after the move below the local pointer is empty
        // and the bus owns the device.
        device->set_short_address(sa);
        f.bus.add_device(std::move(device));
        // EXPECT, not ASSERT: the remaining steps still run after a mismatch. As they share state,
        // the first failure reported for a case is the one to look at.
        for (const step& s : c.steps) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << c.name << ": " << s.what;
    }
}

// Edits bank cells directly and asks QUERY DEVICE TYPE again, with no reset or reload between, so
// the answer must be worked out from the present bank content and not fixed at construction.
TEST(DALI2GearLeaves, DeviceTypeAnswersFollowTheBanks)
{
    manual_clock clock;
    bus_fixture f;
    // The bus takes ownership and hands back a typed reference, which is needed to reach the banks
    // later. The three devices get different short addresses so that only one of them answers a
    // query.
    SimDALI_PD2& pd = f.add(std::make_unique<SimDALI_PD2>());
    pd.set_short_address(1);
    sim_dali2_radio& radio = f.add(std::make_unique<sim_dali2_radio>());
    radio.set_short_address(2);
    SimDT6Vor2Ezir& warm = f.add(std::make_unique<SimDT6Vor2Ezir>());
    warm.set_short_address(3);

    pd.get_bank(2)[3] = 0x80;
    EXPECT_EQ(f.send16(addressed(1, 0x99)), 7) << "the phase dimmer switched to device type 7";
    // Needed because 0xF0 is an extended command: with type 7 enabled it is QUERY FEATURES, while
    // the leaf case of the same dimmer gets a dt4 cell from it with type 4 enabled.
    f.send16(enable(7));
    EXPECT_EQ(f.send16(addressed(1, 0xF0)), 8) << "QUERY FEATURES of device type 7";
    // 255 counts as no stated type, just as the 0 in the radio's leaf case does; both give 254.
    // Another value such as 12 is passed on unchanged.
    radio.get_bank(2)[4] = 255;
    EXPECT_EQ(f.send16(addressed(2, 0x99)), 254);
    radio.get_bank(2)[4] = 12;
    EXPECT_EQ(f.send16(addressed(2, 0x99)), 12);
    // Here 0 and 255 do not fall back to 254: 0 gives type 6 and 255 gives type 0, while 8 is
    // answered as it stands. Only the absent location, checked in the leaf case, gives 254.
    for (const auto& [cell, answer] : std::vector<std::pair<uint8_t, int>>{{0, 6}, {255, 0}, {8, 8}}) {
        warm.get_bank(2)[10] = cell;
        EXPECT_EQ(f.send16(addressed(3, 0x99)), answer) << int{cell};
    }
}

// Checks both sides of a module: its units answer at their own addresses with their own levels,
// yet a write accepted by one unit is seen by all four.
TEST(FourChannelModules, ShareBanksOneAndTwoAndAnswerInOrder)
{
    manual_clock clock;
    bus_fixture f;
    auto owned = std::make_unique<SimDALI2_4vOV16_U_ZI>();
    // Taken before the pointer is moved into the bus. The module itself stays where it is on the
    // heap, so the reference remains valid while the bus lives.
    SimDALI2_4xRMx& m = *owned;
    f.bus.add_device(std::move(owned));
    for (uint8_t i = 0; i < 4; ++i) {
        m.parts[i]->set_short_address(static_cast<uint8_t>(10 + i));
        // Units get addresses 10 to 13 and levels 100 to 103, so a level names the unit that sent
        // it: 102 can only come from unit 2 at address 12.
        m.parts[i]->set_cell(gear_cell::actual, static_cast<uint8_t>(100 + i));
        EXPECT_EQ(m.parts[i]->bank_byte(0, 26), i);
        EXPECT_EQ(m.parts[i]->bank_byte(0, 25), 4);
    }
    EXPECT_EQ(f.send16(0xFFA0), 100) << "broadcast: unit 0's answer";
    EXPECT_EQ(f.send16(addressed(12, 0xA0)), 102) << "unit 2 at its own address";
    EXPECT_EQ(f.send16(addressed(12, 0x99)), 7);

    // The lock byte must be opened before location 3 takes a value. DTR0 starts at 2, the write of
    // 0x55 moves it to 3, and so 0x42 lands in location 3. Write access is enabled on unit 1
    // alone, which makes the result in the other units proof of the shared bank.
    const std::vector<step> write = {
        {dtr1(1), once, -2, ""},
        {dtr0(2), once, -2, ""},
        {addressed(11, 0x81), twice, -2, "ENABLE WRITE MEMORY on unit 1"},
        {0xC755, once, 0x55, "unlock bank 1"},
        {0xC742, once, 0x42, "location 3"},
    };
    for (const step& s : write) EXPECT_EQ(f.send16(s.word, s.flags), s.answer) << s.what;
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(m.parts[i]->bank_byte(1, 3), 0x42) << "unit " << int{i};
    // The module object takes no frames for itself, not even a broadcast; its units do the
    // answering.
    EXPECT_FALSE(m.is_addressed(sim_message::frame16, 0xFFA0, once, 0));
    EXPECT_EQ(m.process_bootloader_frame(sim_message::frame16, 0xFFA0, once, 0, 0), -2);
    // The temporary module lives until the end of the full expression, long enough for its last
    // unit to be read.
    EXPECT_EQ(SimDALI2_4dAZ2_UD().parts[3]->bank_byte(0, 140), 0xA9);
}

}  // namespace
