// The DALI-2 0-10 V gear against the small device with a DT5 part and bank 2.

#include <gtest/gtest.h>

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/dali2_0_10v_io.h"
#include "configurator/io/gear/tests/dt_part_peer.h"
#include "configurator/io/gear/tests/gear_test_bench.h"

namespace {

// Runs the read and write steps of the 0-10 V gear against a simulated peer, then checks the
// frames sent, the peer's state and the settings kept on the device. A read fills the held
// settings, and the working copy is prepared from them. The tests edit that working copy, and a
// write sends it and carries the cells the gear took back into the held settings. Each test calls
// read_and_edit() first, because the expected frames are built from values the read brought in.
constexpr uint8_t sa = 9;  // address byte 13
using settings_t = DALI2_0_10V_DeviceSettings;

struct converter_bench {
    converter_bench()
    {
        auto owned = std::make_unique<dt_part_peer>(sa, 5);
        // Taken before the move below: ownership passes to the bench, but the object itself stays
        // where it is, so this pointer remains usable.
        peer = owned.get();
        peer->answers = {{240, 1}, {238, 0}, {242, 0}, {239, 0x80}};
        // Command 229 (E5) stores the dimming curve and 238 is its query, so DTR 01 followed by
        // 13E5 makes the peer answer 1 to 238.
        peer->stores[229] = [](dt_part_peer& d, uint8_t v) { d.answers[238] = v; };
        peer->gear.make_bank(2, 12);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{5});
        bench->device->version_number = 0x08;
        // Settings and backup must be separate objects of this class: held() and working() cast to
        // it unchecked, and an edit of one must not show in the other.
        bench->device->settings = std::make_shared<settings_t>();
        bench->device->settings_backup = std::make_shared<settings_t>();
    }
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    settings_t& working() { return static_cast<settings_t&>(*bench->device->settings_backup); }
    // Clearing last drops the read's frames, so sent() then holds only what the test itself
    // causes. The ASSERT needs a void function and leaves only this helper when it fails.
    void read_and_edit()
    {
        ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
    dt_part_peer* peer;
    std::unique_ptr<gear_test_bench> bench;
    dali2_0_10v_io io;
};

// Byte 13 is short address 9 * 2 + 1. 91 asks for presence, A0 for the actual level, C0 and C1 for
// the groups.
const texts framework_write{"D16 1391", "D16 13A0", "D16 13C0", "D16 13C1"};

TEST(Dali2ZeroTenVolt, ReadFillsBank2AndTheDt5PartAndAnUneditedWriteSendsEveryKnownValue)
{
    converter_bench b;
    b.read_and_edit();
    // The peer's bank holds 0x10 plus the cell number, so cell 3 reads 0x13 and cell 9 reads 0x19.
    for (unsigned c = 3; c <= 9; ++c)
        EXPECT_EQ(b.held().get_memory_bank(2).cells[c], optional_byte(uint8_t(0x10 + c))) << c;
    ASSERT_NE(get_dt5_settings(b.held()), nullptr);
    EXPECT_EQ(get_dt5_settings(b.held())->get_cell(DT5_DeviceSettings::output_level), optional_byte(uint8_t(0x80)));
    EXPECT_FALSE(b.io.needs_read(*b.bench->device));

    // Everything goes out as it stands, so a converter reset or changed
    // since the read gets it back: the levels without the failure level,
    // cells 3 and 6..9, the DT5 part (dimming curve, output range, physical
    // minimum checked).
    b.peer->gear.power_on_level = 7;
    b.peer->gear.banks[2].cells[7] = 0x99;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    standard_gear_write levels;
    levels.failure.reset();
    // Leaving out cells 4 and 5 splits the bank write into two runs, one starting at cell 3 and
    // one at cell 6.
    EXPECT_EQ(b.bench->sent(), (framework_write + levels.frames(0x13) +
                                bank_write_frames(0x13, 2, {{3, {0x13}}, {6, {0x16, 0x17, 0x18, 0x19}}}) +
                                texts{"D16x2 DT5 DTR(00) 13E5", "D16x2 DT5 13E0", "D16x2 DT5 DTR(01) 13E4", "D16 139A"}));
    EXPECT_EQ(b.peer->gear.power_on_level, 254);
    EXPECT_EQ(b.peer->gear.banks[2].cells[7], 0x17);
}

TEST(Dali2ZeroTenVolt, AWriteSendsTheKnownValuesButNeitherTheFailureLevelNorCells4And5)
{
    converter_bench b;
    b.read_and_edit();
    dali_parameters_adapter p(&b.working());
    p.set_fade_rate(0);
    p.set_extended_fade_time(100);
    p.set_power_on_level(100);
    p.set_system_failure_level(50);
    DALI2MemoryBank& bank = b.working().get_memory_bank(2);
    // Cells 4 and 5 are edited only to show that the edits stay off the bus: the peer's cell 4
    // must still be 0x14 afterwards.
    bank.cells[4] = 0x04;
    bank.cells[5] = 0x05;
    bank.cells[8] = 0x08;
    get_dt5_settings(b.working())->set_cell(DT5_DeviceSettings::dimming_curve, 1);
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    standard_gear_write levels;
    levels.fade_rate = 1;        // 0 as 1
    levels.extended_fade = 0x4F;  // 100 as 79
    levels.power_on = 100;
    levels.failure.reset();  // never written here
    EXPECT_EQ(b.bench->sent(), (framework_write + levels.frames(0x13) +
                                bank_write_frames(0x13, 2, {{3, {0x13}}, {6, {0x16, 0x17, 0x08, 0x19}}}) +
                                texts{"D16x2 DT5 DTR(01) 13E5",                    // dimming curve
                                      "D16x2 DT5 13E0",                            // output range
                                      "D16x2 DT5 DTR(01) 13E4", "D16 139A"}));  // physical minimum
    EXPECT_EQ(b.peer->gear.system_failure_level, 254);
    EXPECT_EQ(b.peer->gear.banks[2].cells[4], 0x14);
    EXPECT_EQ(b.peer->gear.banks[2].cells[8], 0x08);
    EXPECT_EQ(b.peer->answers[238], 1);
    EXPECT_TRUE(b.peer->gear.is_locked(2));
}

TEST(Dali2ZeroTenVolt, AFailedCellLeavesTheBankLockedAndAnIncompleteSetSendsNothing)
{
    converter_bench b;
    b.read_and_edit();
    b.working().get_memory_bank(2).cells[7] = 0x01;
    b.working().get_memory_bank(2).cells[9] = 0x02;
    // Only cell 9, the last of the run 6..9, fails, so cell 7 has already been taken when the
    // write gives up.
    b.peer->gear.write_faults[{2, 9}] = {-2, -2, -2};
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_TRUE(b.peer->gear.is_locked(2));
    EXPECT_EQ(b.held().get_memory_bank(2).cells[7], optional_byte(uint8_t(0x01)));
    // A refused cell keeps its read value, 0x10 + 9, while cell 7 above follows the gear.
    EXPECT_EQ(b.held().get_memory_bank(2).cells[9], optional_byte(uint8_t(0x19)));

    b.bench->clear();
    b.working().get_memory_bank(2).cells[6].reset();
    const auto steps = b.io.get_io_action_vector(io_write, *b.bench->device);
    // The step is picked by its place, second from the end, so its name is checked before it is
    // run alone, without the framework's frames.
    EXPECT_EQ(steps[steps.size() - 2].name, "Writing Tavrish Specific settings");
    EXPECT_EQ(steps[steps.size() - 2].run(), io_nothing_done);
    EXPECT_EQ(b.bench->sent(), texts{});

    // A bank that answers no cell leaves the settings' bank as it was.
    b.peer->gear.banks.erase(2);
    const auto reads = b.io.get_io_action_vector(io_read, *b.bench->device);
    EXPECT_EQ(reads[reads.size() - 2].run(), io_not_supported);
    EXPECT_EQ(b.held().get_memory_bank(2).cells[3], optional_byte(uint8_t(0x13)));
}

}  // namespace
