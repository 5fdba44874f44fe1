/*
 * Runs the control gear I/O against a simulated gear, both through the named step lists and
 * through the older read_device and write_device. Reads go from the simulated gear into the
 * device's settings; writes go from settings_backup to the gear. The settings are reached through
 * an accessor that the fixture installs for its lifetime. Many tests compare exact frame texts,
 * since the order of commands and the number of attempts matter as much as the final values. In
 * those texts 0B is short address 5 as an address byte, and x2 marks a command sent twice.
 */
#include <gtest/gtest.h>

#include "configurator/io/gear_io.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

using texts = std::vector<std::string>;

class GearIO : public ::testing::Test {
protected:
    void SetUp() override
    {
        b.sim->device_types = {6};
        b.sim->physical_minimum = 2;
        b.sim->min_level = 10;
        b.sim->max_level = 200;
        b.sim->fade_time = 3;
        b.sim->fade_rate = 7;
        b.sim->power_on_level = 100;
        b.sim->system_failure_level = 90;
        // Groups 0 and 15: one bit in each half, so losing or swapping one of the two group
        // queries shows.
        b.sim->groups = 0x8001;
        for (unsigned n = 0; n < 16; ++n) b.sim->scenes[n] = static_cast<uint8_t>(20 + n);
        b.sim->make_bank(0, 0x1A);
    }
    // A step of the read list, run on its own.
    io_results_t read_step(const std::string& name)
    {
        // Running a step alone skips the steps before it, so a test has to supply what they would
        // have learned, such as the version or the device types.
        return run_named_step(io, io_read, *b.device, name);
    }
    io_results_t write_step(const std::string& name)
    {
        return run_named_step(io, io_write, *b.device, name);
    }
    // The accessor is returned by value but refers to settings_backup, so a copy kept in a test
    // still changes the settings that the write takes.
    dali2_cells_access working() { return dali2_cells_access(b.working()); }

    // Declared first, so the accessor is installed before the bench and the I/O exist and removed
    // after they are gone.
    gear_access_scope scope;
    io_bench b;
    BaseDALI_GearIO io;
};

TEST_F(GearIO, ReadListFillsTheSettingsAndTheDevice)
{
    const auto list = io.get_io_action_vector(io_read, *b.device);
    texts names;
    for (const auto& a : list) names.push_back(a.name);
    EXPECT_EQ(names, (texts{"Checking device", "Reading DALI Version", "Reading General DALI Banks",
                            "Reading supported device types", "Reading operating mode", "Reading DALI groups",
                            "Reading DALI parameters"}));
    EXPECT_EQ(io.get_io_action_vector(io_read_variant, *b.device).size(), list.size());
    EXPECT_TRUE(io.get_io_action_vector(io_read_extended, *b.device).empty());

    EXPECT_EQ(io.run_io_actions(io_read, *b.device), io_success);
    const dali2_cells_access s(b.settings());
    EXPECT_EQ(b.device->version_number, 0x08);
    EXPECT_TRUE(b.device->supports_device_type(6));
    EXPECT_EQ(s.get_groups(), 0x8001);
    EXPECT_EQ(s.get_parameter(gear_parameter::min_level), 10);
    EXPECT_EQ(s.get_parameter(gear_parameter::max_level), 200);
    EXPECT_EQ(s.get_parameter(gear_parameter::fade_time), 3);
    EXPECT_EQ(s.get_parameter(gear_parameter::fade_rate), 7);
    EXPECT_EQ(s.get_parameter(gear_parameter::system_failure_level), 90);
    EXPECT_EQ(s.get_scene_level(15), 35);
    EXPECT_TRUE(b.device->is_valid(device_valid::firmware | device_valid::ident | device_valid::gtin));
    // Cells 9..10 and 11..18 of the test bank hold 0x10 + cell.
    EXPECT_EQ(b.device->firmware, 0x191A);
    EXPECT_EQ(b.device->ident_high, 0x1B1C1D1Eu);
    EXPECT_EQ(b.device->ident_low, 0x1F202122u);
    // The GTIN comes from cells 3..8, which hold 0x13..0x18.
    EXPECT_EQ(b.device->gtin, 0x131415161718);
    EXPECT_FALSE(io.needs_read(*b.device));
    // The retry count is back as it was.
    EXPECT_EQ(b.device->bus_retries, 1);
}

TEST_F(GearIO, ParameterStepSendsTheQueriesInOrder)
{
    b.device->set_device_type_list({6});
    EXPECT_EQ(read_step("Reading DALI parameters"), io_success);
    texts expected;
    // One query per scene, 0xB0..0xBF. After them come physical minimum, MIN, MAX, the fades in a
    // single answer, power-on level and system failure level.
    for (unsigned n = 0; n < 16; ++n) {
        char t[16];
        std::snprintf(t, sizeof t, "D16 0B%02X", 0xB0 + n);
        expected.push_back(t);
    }
    expected = expected + texts{"D16 0B9A", "D16 0BA2", "D16 0BA1", "D16 0BA5", "D16 0BA3", "D16 0BA4"};
    EXPECT_EQ(b.texts(), expected);
}

TEST_F(GearIO, ColourGearGetsNoSceneNorPowerOnQueries)
{
    b.sim->device_types = {6, 8};
    b.device->set_device_type_list({6, 8});
    BaseDALI2DeviceSettings part;
    // A static pointer to a local object: it has to be cleared before the test ends, or later
    // tests would reach a destroyed object.
    dali2_cells_access::colour_part = &part;
    // Without the colour part's reader that part is reported as not supported.
    EXPECT_EQ(read_step("Reading DALI parameters"), io_partial);
    // The scene queries and those for power-on and system failure level (A3, A4) are missing,
    // because for type 8 these values belong to the colour part.
    EXPECT_EQ(b.texts(), (texts{"D16 0B9A", "D16 0BA2", "D16 0BA1", "D16 0BA5"}));

    gear_extension_io_service().read_dt8 = [](CDALIDevice&) { return io_success; };
    b.clear();
    EXPECT_EQ(read_step("Reading DALI parameters"), io_success);
    gear_extension_io_service() = {};
    dali2_cells_access::colour_part = nullptr;
}

TEST_F(GearIO, AnUnansweredSceneEndsTheScenePart)
{
    b.device->set_device_type_list({6});
    // 0xB5 is the query for scene 5. Its silence ends the scene queries but not the step: the
    // levels after it are still read, hence the partial result.
    b.sim->silent = {0xB5};
    EXPECT_EQ(read_step("Reading DALI parameters"), io_partial);
    const dali2_cells_access s(b.settings());
    EXPECT_TRUE(s.has_scene_level(4));
    EXPECT_FALSE(s.has_scene_level(5));
    for (const auto& t : b.texts()) EXPECT_NE(t, "D16 0BB6") << "no query after the unanswered scene";
    EXPECT_EQ(s.get_parameter(gear_parameter::min_level), 10);

    // Nothing answers after the scene either: not supported.
    b.sim->silent = {0xB5, 0x9A};
    EXPECT_EQ(read_step("Reading DALI parameters"), io_not_supported);
}

TEST_F(GearIO, OneUnansweredGroupQueryKeepsTheStoredGroups)
{
    dali2_cells_access(b.settings()).set_groups(0x0042);
    b.sim->silent = {0xC1};
    EXPECT_EQ(read_step("Reading DALI groups"), io_not_supported);
    // The low half did answer, but a mask is stored only when both halves are known; otherwise
    // half of the old groups would be mixed with new ones.
    EXPECT_EQ(dali2_cells_access(b.settings()).get_groups(), 0x0042);
    // Three attempts each of both queries, the retry count restored.
    EXPECT_EQ(b.texts(), (texts{"D16 0BC0", "D16 0BC1", "D16 0BC1", "D16 0BC1"}));
    EXPECT_EQ(b.device->bus_retries, 1);
}

TEST_F(GearIO, DaliOneGearReadsItsShorterBankWithoutOperatingMode)
{
    b.sim->version = 0x01;
    // Bank 0 of this gear ends at cell 14, so the identification number has four bytes, cells
    // 11..14. They go into the low half and the high half is 0.
    b.sim->make_bank(0, 0x0E);
    b.device->version_number = 0x01;
    b.device->set_valid(device_valid::version_number);
    EXPECT_EQ(read_step("Reading operating mode"), io_not_applicable);
    EXPECT_TRUE(b.texts().empty());
    EXPECT_EQ(read_step("Reading General DALI Banks"), io_success);
    // Cell 0 is read first, the pointer is checked after cell 14.
    EXPECT_EQ(b.texts().front(), "D16 C300");
    EXPECT_EQ(b.texts().back(), "D16 0B98");
    EXPECT_EQ(b.device->ident_high, 0u);
    EXPECT_EQ(b.device->ident_low, 0x1B1C1D1Eu);
    EXPECT_EQ(b.device->gtin, 0x131415161718);

    // Everything already there: nothing to do, nothing sent.
    b.clear();
    EXPECT_EQ(read_step("Reading General DALI Banks"), io_not_applicable);
    EXPECT_TRUE(b.texts().empty());
}

TEST_F(GearIO, BankReadOfAnUnaddressedGearSendsNothing)
{
    b.device->short_address = no_short_address;
    EXPECT_EQ(BaseDALI_GearIO::read_bank0_identification(*b.device, b.settings()), io_not_supported);
    EXPECT_TRUE(b.texts().empty());
    // Short addresses run from 0 to 63, so 64 is refused just like a missing address.
    b.device->short_address = 64;
    EXPECT_EQ(BaseDALI_GearIO::read_bank0_identification(*b.device, b.settings()), io_not_supported);
    EXPECT_TRUE(b.texts().empty());
}

TEST_F(GearIO, RaisingMinAboveTheOldMaxWritesMaxFirst)
{
    b.sim->min_level = 1;
    b.sim->max_level = 150;
    auto w = working();
    w.set_parameter(gear_parameter::min_level, 200);
    w.set_parameter(gear_parameter::max_level, 254);
    EXPECT_EQ(write_step("Writing DALI parameters"), io_success);
    EXPECT_EQ(b.sim->min_level, 200);
    EXPECT_EQ(b.sim->max_level, 254);
    // A gear limits MIN to its current MAX. The old MAX of 150 would cut MIN 200 down to 150, so
    // the step asks for MAX (A1) and, as 200 is above 150, sends MAX 254 (FE) before MIN 200 (C8).
    EXPECT_EQ(b.texts(), (texts{"D16 0BA1", "D16x2 DTR(FE) 0B2A", "D16x2 DTR(C8) 0B2B"}));

    // Lowering both below the old MIN: MIN goes first.
    b.clear();
    w.set_parameter(gear_parameter::min_level, 5);
    w.set_parameter(gear_parameter::max_level, 100);
    EXPECT_EQ(write_step("Writing DALI parameters"), io_success);
    EXPECT_EQ(b.sim->min_level, 5);
    EXPECT_EQ(b.sim->max_level, 100);
    // The gear now holds MIN 200 and MAX 254. Sending MAX 100 first would be limited by the old
    // MIN of 200, so MIN 5 goes out ahead of it.
    EXPECT_EQ(b.texts(), (texts{"D16 0BA1", "D16x2 DTR(05) 0B2B", "D16x2 DTR(64) 0B2A"}));

    // The legacy write too.
    b.sim->min_level = 1;
    b.sim->max_level = 150;
    EXPECT_EQ(io.write_device(*b.device, b.working()), io_success);
    EXPECT_EQ(b.sim->min_level, 5);
    w.set_parameter(gear_parameter::min_level, 200);
    w.set_parameter(gear_parameter::max_level, 254);
    EXPECT_EQ(io.write_device(*b.device, b.working()), io_success);
    EXPECT_EQ(b.sim->min_level, 200);
    EXPECT_EQ(b.sim->max_level, 254);

    // A gear that does not tell its MAX gets MAX, MIN, MAX.
    b.sim->silent = {0xA1};
    b.sim->min_level = 1;
    b.sim->max_level = 150;
    b.clear();
    EXPECT_EQ(write_step("Writing DALI parameters"), io_success);
    EXPECT_EQ(b.sim->min_level, 200);
    EXPECT_EQ(b.sim->max_level, 254);
    // After three unanswered queries neither order is known to fit. The first MAX makes room for a
    // higher MIN; the second repeats it in case the old MIN limited the first.
    EXPECT_EQ(b.texts(), (texts{"D16 0BA1", "D16 0BA1", "D16 0BA1", "D16x2 DTR(FE) 0B2A", "D16x2 DTR(C8) 0B2B",
                                "D16x2 DTR(FE) 0B2A"}));
}

TEST_F(GearIO, FadesAreLimitedOnlyByTheStepWrite)
{
    auto w = working();
    w.set_parameter(gear_parameter::fade_rate, 0);
    w.set_parameter(gear_parameter::fade_time, 15);
    EXPECT_EQ(write_step("Writing DALI parameters"), io_success);
    // The step raises fade rate 0 to 1 on its way out and sends the rate before the time. The
    // settings keep their 0, which is why the older write below still sends DTR(00).
    EXPECT_EQ(b.texts(), (texts{"D16x2 DTR(01) 0B2F", "D16x2 DTR(0F) 0B2E"}));
    b.clear();
    EXPECT_EQ(io.write_device(*b.device, b.working()), io_success);
    EXPECT_EQ(b.texts(), (texts{"D16x2 DTR(0F) 0B2E", "D16x2 DTR(00) 0B2F"}));
}

TEST_F(GearIO, SceneLevel255IsWrittenAsRemoveFromScene)
{
    auto w = working();
    w.set_scene_level(2, 255);
    w.set_scene_level(3, 77);
    b.sim->scenes[2] = 40;
    EXPECT_EQ(write_step("Writing DALI parameters"), io_success);
    // Removing is command 0x50 + scene and needs no DTR; storing is 0x40 + scene with the level in
    // the DTR, here 77 = 4D.
    EXPECT_EQ(b.texts(), (texts{"D16x2 0B52", "D16x2 DTR(4D) 0B43"}));
    EXPECT_EQ(b.sim->scenes[2], 255);
    EXPECT_EQ(b.sim->scenes[3], 77);
}

TEST_F(GearIO, GroupWriteWithoutGroupsStopsTheRun)
{
    // The group step looks at this flag and then finds no mask in settings_backup. It reports a
    // failure instead of treating the missing mask as no groups, which would remove the gear from
    // its groups.
    b.device->groups_changed = true;
    const auto list = io.get_io_action_vector(io_write, *b.device);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "writing DALI groups");
    EXPECT_EQ(io.run_io_actions(io_write, *b.device), io_command_failed);
    // Nothing after the presence check and the failed step.
    EXPECT_EQ(b.texts(), (texts{"D16 0B91"}));

    working().set_groups(0x0003);
    b.sim->groups = 0x0006;
    b.clear();
    EXPECT_EQ(io.run_io_actions(io_write, *b.device), io_success);
    EXPECT_EQ(b.sim->groups, 0x0003);
    // The gear is in groups 1 and 2 and should be in 0 and 1. Only the differences are sent, add
    // to 0 (60) and remove from 2 (72), and both halves are read back afterwards.
    EXPECT_EQ(b.texts(), (texts{"D16 0B91", "D16 0BC0", "D16 0BC1", "D16x2 0B60", "D16x2 0B72", "D16 0BC0",
                                "D16 0BC1"}));
}

TEST_F(GearIO, AFullWriteSendsTheGroupsTheSettingsKnow)
{
    b.device->full_write_pending = true;
    // Settings without a group mask: nothing to send, the write goes on.
    EXPECT_EQ(io.write_device(*b.device, b.working()), io_success);
    EXPECT_EQ(b.sim->groups, 0x8001);

    working().set_groups(0x0003);
    b.sim->groups = 0x0006;
    EXPECT_EQ(io.write_device(*b.device, b.working()), io_success);
    EXPECT_EQ(b.sim->groups, 0x0003);

    // Without the mark only a page's group change sends them.
    b.device->full_write_pending = false;
    b.sim->groups = 0x0006;
    EXPECT_EQ(io.write_device(*b.device, b.working()), io_success);
    EXPECT_EQ(b.sim->groups, 0x0006);
}

TEST_F(GearIO, CommandsConfirmedWithOkCountAsDelivered)
{
    b.bus->commands_confirmed_ok = true;
    // Picks out the frames whose -2 the bus turns into -1. Queries start at 0x90, so they keep
    // their real results; a write that took just -2 as delivered would fail here.
    b.bus->is_command = [](int type, uint32_t data) { return type == 951 && (data & 0xFF) < 0x90; };
    auto w = working();
    w.set_parameter(gear_parameter::max_level, 180);
    EXPECT_EQ(write_step("Writing DALI parameters"), io_success);
    EXPECT_EQ(b.sim->max_level, 180);
    EXPECT_EQ(io.write_device(*b.device, b.working()), io_success);
}

TEST_F(GearIO, AUserAbortEndsTheRunEvenInsideCatchingSteps)
{
    // The presence check, the group read and the parameter read catch every
    // other error of their sends; an abort must still reach the caller.
    for (const size_t at : {size_t{0}, size_t{34}, size_t{40}}) {
        b.clear();
        // The index counts from the last clear(). The frame at that index is still recorded before
        // the abort takes effect, hence at + 1 frames.
        b.bus->before = [&, at](size_t index) {
            if (index == at) b.bus->abort_flag = true;
        };
        EXPECT_THROW(io.run_io_actions(io_read, *b.device), DALIOperationAborted) << at;
        EXPECT_EQ(b.bus->sent.size(), at + 1) << "nothing sent after the aborted frame";
        // Forget what the aborted run has already stored; otherwise the next round would find
        // steps with nothing to do and its frame indexes would shift.
        b.device->validity.reset();
        b.settings() = BaseDALI2DeviceSettings();
    }
    b.bus->before = nullptr;
}

TEST_F(GearIO, LegacyReadFoldsItsPartsAndLeavesAMessagePerFailedPart)
{
    EXPECT_EQ(io.read_device(*b.device), io_success);
    EXPECT_TRUE(io.messages.empty());
    b.settings() = BaseDALI2DeviceSettings();
    // The first query of the groups and the first of the scenes stay silent. The other parts are
    // still read, so the result is partial, and -2 in the messages is the bus result for no
    // answer.
    b.sim->silent = {0xC0, 0xB0};
    EXPECT_EQ(io.read_device(*b.device), io_partial);
    ASSERT_EQ(io.messages.size(), 2u);
    EXPECT_EQ(io.messages[0], L"DALI Error -2 reading device groups!");
    EXPECT_EQ(io.messages[1], L"DALI Error -2 reading device scenes!");
}

TEST_F(GearIO, NeedsReadFollowsWhatIsMissing)
{
    EXPECT_TRUE(io.needs_read(*b.device));
    EXPECT_EQ(io.run_io_actions(io_read, *b.device), io_success);
    EXPECT_FALSE(io.needs_read(*b.device));
    // Scenes are kept in cells 30..45, so this drops scene 0; one missing cell is enough to ask
    // for a new read.
    b.settings().clear_parameter(30);
    EXPECT_TRUE(io.needs_read(*b.device)) << "a scene is missing";
}

}  // namespace
