// The device-type parts against their peers: the colour part (DT8) against
// the simulated DALI-2 colour gear, DT5 and DT7 against the framework's
// small device with the part's variables. A read fills the settings, a
// write sends every value the write settings hold, each with exactly the
// frames of its table.

#include <gtest/gtest.h>

#include <algorithm>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/tests/dt_part_peer.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"

namespace {

// Runs the device-type parts directly, without the framework's steps around them, and checks
// result codes, frames and the state on both sides. The colour tests share a fixture around a
// simulated colour gear, while the DT5 and DT7 tests use a small device whose query answers and
// store effects are set up in tables. A read fills the device's settings, the bench copies them
// for editing, and a write sends that copy while the device's own settings take over what the gear
// accepted. A write therefore has to follow a read and edit_from_held.
constexpr uint8_t sa = 3;  // address byte 07

using dt8 = DALIDT8_DeviceSettings;

// Whether the frames hold run as consecutive frames.
bool contains_run(const texts& sent, const texts& run)
{
    // The frames must follow each other directly and in this order. An empty run counts as found
    // unless sent is empty as well.
    return std::search(sent.begin(), sent.end(), run.begin(), run.end()) != sent.end();
}

// Holds a simulated DT8 gear behind a bench. sim is borrowed from the bench, which owns the gear,
// and must not be used once bench is gone.
class ColourPart : public ::testing::Test {
protected:
    ColourPart()
    {
        auto owned = std::make_unique<SimMultiDT8Gear>();
        // Taken before the move, which empties owned.
        sim = owned.get();
        sim->set_short_address(sa);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{8});
    }
    // Dereferences the result without a check, so it may only be called with settings that can
    // hold a colour part.
    DALIDT8_DeviceSettings& part(BaseDALI2Gear_DeviceSettings& s) { return *get_dt8_settings(s); }
    // A failed ASSERT ends this helper but not the test that called it. Clearing the log last
    // leaves only the frames of the write in it.
    void read_all()
    {
        ASSERT_TRUE(is_io_success(DT8DeviceIO().read_device_specific(*bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
    // Each call uses a new DT8DeviceIO, so what a read learned reaches the write through the
    // device's settings and not through the IO object.
    io_results_t write() { return DT8DeviceIO().write_device_specific(*bench->device, *bench->device->settings_backup); }

    SimMultiDT8Gear* sim = nullptr;
    std::unique_ptr<gear_test_bench> bench;
};

TEST_F(ColourPart, ReadFillsFeaturesLimitsScenesAndLevels)
{
    sim->set_cell(gear_cell::scene0 + 4, 120);
    sim->set_cell(gear_cell::power_on, 200);
    EXPECT_EQ(DT8DeviceIO().read_device_specific(*bench->device), io_success);
    DALIDT8_DeviceSettings& p = part(bench->held());
    // C3 is 1100 0011: bits 0 and 1 stand for xy and colour temperature, the top three bits give 6
    // RGBWAF channels, which fits the six assignments checked below.
    EXPECT_EQ(p.get_cell(dt8::colour_type_features), optional_byte(0xC3));
    EXPECT_EQ(p.get_cell(dt8::gear_features), optional_byte(1));
    // Limits are in mirek, a million divided by kelvin, so the coolest is the smallest number: 133
    // is about 7500 K, 666 about 1500 K.
    EXPECT_EQ(p.get_tc_physical_coolest(), 133);
    EXPECT_EQ(p.get_tc_warmest(), 666);
    for (size_t n = 0; n < 6; ++n) EXPECT_EQ(p.get_cell(dt8::channel_assignment + n), optional_byte(uint8_t(n + 1)));
    EXPECT_EQ(p.get_cell(dt8::scene_colour_types + 4), optional_byte(0x80)) << "RGBWAF scene colour";
    dali_scenes_adapter scenes(&bench->held());
    EXPECT_EQ(scenes.get_scene_level(4), 120);
    EXPECT_EQ(dali_parameters_adapter(&bench->held()).get_power_on_level(), 200);
    EXPECT_FALSE(DT8DeviceIO().needs_read(*bench->device));
}

TEST_F(ColourPart, AWriteBringsBackWhatTheGearLostSinceTheRead)
{
    sim->set_cell(gear_cell::scene0 + 3, 77);
    sim->set_cell(gear_cell::power_on, 200);
    read_all();
    // 255 is MASK, which for a scene means that the gear does not take part in it.
    sim->set_cell(gear_cell::scene0 + 3, 255);  // another tool removed it from scene 3
    sim->set_cell(gear_cell::power_on, 1);
    EXPECT_EQ(write(), io_success);
    EXPECT_EQ(sim->cell(gear_cell::scene0 + 3), 77);
    EXPECT_EQ(sim->cell(gear_cell::power_on), 200);
    const texts sent = bench->sent();
    // 4D is 77 and 43 is the store command for scene 3. A pair sent twice is one entry in the log,
    // so a count of 1 means one store.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "D16x2 DTR(4D) 0743"), 1) << "STORE DTR AS SCENE 3, once";
}

TEST_F(ColourPart, WriteSendsTheEditedColoursAndTheGearKeepsThem)
{
    read_all();

    // Scene 2 becomes 100 at 250 mirek; the coolest limit 150 mirek.
    DALIDT8_DeviceSettings& p = part(bench->working());
    p.set_cell(dt8::scene_colour_types + 2, 0x20);
    // Each scene has 12 value bytes, so scene 2 starts 24 bytes in. The bytes are filled with FF
    // first, so nothing of the old RGBWAF colour remains, and 250 then takes the first two as FA
    // 00.
    const size_t v = dt8::scene_colour_values + 2 * 12;
    for (size_t i = 0; i < 12; ++i) p.set_cell(v + i, 0xFF);
    p.parameters.set_u16_le(v, 250);
    dali_scenes_adapter(&bench->working()).set_scene_level(2, 100);
    // Lies between the physical coolest of 133 and the warmest of 666, and the gear is expected to
    // keep it unchanged.
    p.set_tc_coolest(150);

    EXPECT_EQ(write(), io_success);
    const texts sent = bench->sent();
    // The colour must be in the temporary registers before the store, because storing a scene
    // takes the colour from there together with the level in DTR0.
    const texts scene_2{
        "D16 DTR(FA) C300",    // DTR1 = 0x00, DTR0 = 0xFA (250)
        "D16 DT8 07E7",        // SET TEMPORARY COLOUR TEMPERATURE
        "D16x2 DTR(64) 0742",  // STORE DTR AS SCENE 2 = 100
    };
    const texts coolest{
        "D16 C500",                // DTR2 = 0: the coolest limit
        "D16 C300",                // DTR1 = 0x00
        "D16x2 DT8 DTR(96) 07F2",  // STORE TC LIMIT, DTR0 = 150
    };
    EXPECT_TRUE(contains_run(sent, scene_2));
    EXPECT_TRUE(contains_run(sent, coolest));
    EXPECT_EQ(sim->cell(gear_cell::scene0 + 2), 100);
    EXPECT_EQ(sim->colour_byte(colour_cell::scene_type + 2), 0x20);
    EXPECT_EQ(sim->colour_value(colour_cell::tc_coolest), 150);
    EXPECT_EQ(get_dt8_settings(bench->held())->get_tc_coolest(), 150) << "the device's settings took what was written";
}

TEST_F(ColourPart, AnUnknownLevelIsNeverSentAsMask)
{
    read_all();
    // The write settings lose scene 5's level and the power-on level, and
    // give both a new colour: nothing may go out for them.
    BaseDALI2Gear_DeviceSettings& w = bench->working();
    // Level and colour go out with one store command, so a colour without a known level cannot be
    // sent without making a level up. The write skips both places and reports io_partial.
    w.parameters.cells[gear_cells::scenes + 5].reset();
    w.parameters.cells[gear_cells::power_on_level].reset();
    DALIDT8_DeviceSettings& p = part(w);
    p.set_cell(dt8::scene_colour_types + 5, 0x20);
    p.set_cell(dt8::power_on_colour_type, 0x20);
    const uint8_t level_before = sim->cell(gear_cell::scene0 + 5);
    EXPECT_EQ(write(), io_partial);
    for (const std::string& frame : bench->sent()) {
        // 45 would store scene 5 and 55 would remove it. Comparing only the end of the frame
        // catches a store whatever DTR value comes with it.
        EXPECT_FALSE(frame.ends_with("0745") || frame.ends_with("0755")) << "scene 5: " << frame;
        EXPECT_FALSE(frame.ends_with("072D")) << "power-on level: " << frame;
    }
    EXPECT_EQ(sim->cell(gear_cell::scene0 + 5), level_before);
    EXPECT_EQ(sim->colour_byte(colour_cell::scene_type + 5), 0x80);
}

TEST_F(ColourPart, ALevelWhoseColourIsUnknownKeepsTheGearsColour)
{
    read_all();
    BaseDALI2Gear_DeviceSettings& w = bench->working();
    DALIDT8_DeviceSettings& p = part(w);
    // A known level with an unknown colour is the reverse case. The store would overwrite the
    // scene's colour with whatever is in the temporary registers, so the gear's own colour has to
    // be loaded there first.
    p.clear_cell(dt8::scene_colour_types + 7);  // the colour was never read
    dali_scenes_adapter(&w).set_scene_level(7, 42);
    EXPECT_EQ(write(), io_success);
    EXPECT_TRUE(contains_run(bench->sent(), {"D16 07B7", "D16 DT8 07EE", "D16x2 DTR(2A) 0747"}))
        << "QUERY SCENE LEVEL 7 loads the report colour, COPY REPORT TO TEMPORARY, STORE DTR AS SCENE 7";
    EXPECT_EQ(sim->cell(gear_cell::scene0 + 7), 42);
    EXPECT_EQ(sim->colour_byte(colour_cell::scene_type + 7), 0x80) << "the scene keeps its RGBWAF colour";
}

TEST_F(ColourPart, ASceneWithoutColourIsRemovedThenStored)
{
    read_all();
    BaseDALI2Gear_DeviceSettings& w = bench->working();
    DALIDT8_DeviceSettings& p = part(w);
    // FF as colour type means the scene has no colour, unlike a cleared cell, which means the
    // colour is not known.
    p.set_cell(dt8::scene_colour_types + 1, 0xFF);
    for (size_t i = 0; i < 12; ++i) p.set_cell(dt8::scene_colour_values + 12 + i, 0xFF);
    dali_scenes_adapter(&w).set_scene_level(1, 50);
    EXPECT_EQ(write(), io_success);
    // The store of level 50 (32) follows the removal directly, with no temporary colour set in
    // between.
    EXPECT_TRUE(contains_run(bench->sent(), {"D16x2 0751", "D16x2 DTR(32) 0741"}));
}

TEST_F(ColourPart, AFailedStoreEndsTheWriteWithFailure)
{
    read_all();
    dali_scenes_adapter(&bench->working()).set_scene_level(0, 10);
    dali_scenes_adapter(&bench->working()).set_scene_level(1, 11);
    // Takes the interface away once the first frame is out, so the write breaks off in the middle
    // instead of failing at its start. read_all has emptied the log, so the condition does not
    // hold before that frame.
    bench->bus->before = [&](size_t) {
        if (!bench->bus->sent.empty()) bench->network->set_bus_interface(nullptr);
    };
    EXPECT_EQ(write(), io_command_failed);
}

// ---- DT5 and DT7 on the small device (no simulated twin of these parts) ----

struct dt5_peer_values {
    uint8_t physical_minimum = 0x55;
};

// Answers are keyed by query opcode and stores by command opcode, in decimal: 238 is EE and 229 is
// E5 in the frame texts. The stores change the answers, so a later query sees what was written.
std::unique_ptr<dt_part_peer> dt5_peer()
{
    auto p = std::make_unique<dt_part_peer>(sa, 5);
    p->answers = {{240, 0x01}, {238, 0}, {242, 0x00}, {239, 0x80}};
    p->gear.physical_minimum = 20;
    p->stores[229] = [](dt_part_peer& d, uint8_t v) { d.answers[238] = v; };
    // Commands 224 and 225 carry no value of their own; they clear and set bit 0 of the status
    // that query 242 returns.
    p->stores[224] = [](dt_part_peer& d, uint8_t) { d.answers[242] &= 0xFE; };
    p->stores[225] = [](dt_part_peer& d, uint8_t) { d.answers[242] |= 0x01; };
    p->stores[228] = [](dt_part_peer& d, uint8_t v) { d.gear.physical_minimum = v; };
    return p;
}

TEST(ConverterPart, ReadFillsTheCellsAndAKnownPhysicalMinimumIsNotAsked)
{
    auto owned = dt5_peer();
    dt_part_peer& peer = *owned;
    gear_test_bench bench(std::move(owned), sa, {5});
    EXPECT_EQ(DT5DeviceIO().read_device_specific(*bench.device), io_success);
    const DT5_DeviceSettings* p = find_dt5_settings(bench.held());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->get_cell(DT5_DeviceSettings::converter_features), optional_byte(1));
    EXPECT_EQ(p->get_cell(DT5_DeviceSettings::output_level), optional_byte(0x80));
    EXPECT_EQ(p->get_cell(DT5_DeviceSettings::physical_minimum), optional_byte(20));
    EXPECT_FALSE(DT5DeviceIO().needs_read(*bench.device));

    bench.clear();
    // A new answer in the gear shows that the output level is asked again on a second read, while
    // the features and the physical minimum stay as first read.
    peer.answers[239] = 0x81;
    EXPECT_EQ(DT5DeviceIO().read_device_specific(*bench.device), io_success);
    EXPECT_EQ(bench.sent(), (texts{"D16 DT5 07EE", "D16 DT5 07F2", "D16 DT5 07EF"}))
        << "features and physical minimum are known: not asked again";
    EXPECT_EQ(find_dt5_settings(bench.held())->get_cell(DT5_DeviceSettings::output_level), optional_byte(0x81));
}

TEST(ConverterPart, WriteSendsTheKnownCellsTwiceAndChecksThePhysicalMinimum)
{
    auto owned = dt5_peer();
    dt_part_peer& peer = *owned;
    gear_test_bench bench(std::move(owned), sa, {5});
    ASSERT_EQ(DT5DeviceIO().read_device_specific(*bench.device), io_success);
    bench.edit_from_held();
    bench.clear();
    // Every known value goes out, also when the settings still say what was read.
    EXPECT_EQ(DT5DeviceIO().write_device_specific(*bench.device, *bench.device->settings_backup), io_success);
    // The status bit 0 was read as 0, so E0 is sent and not E1. 14 is the physical minimum of 20,
    // and query 9A then reads it back.
    EXPECT_EQ(bench.sent(), (texts{"D16x2 DT5 DTR(00) 07E5", "D16x2 DT5 07E0", "D16x2 DT5 DTR(14) 07E4", "D16 079A"}));

    bench.clear();
    DT5_DeviceSettings* p = get_dt5_settings(bench.working());
    p->set_cell(DT5_DeviceSettings::dimming_curve, 1);
    p->set_cell(DT5_DeviceSettings::converter_status, 1);
    p->set_cell(DT5_DeviceSettings::physical_minimum, 30);
    EXPECT_EQ(DT5DeviceIO().write_device_specific(*bench.device, *bench.device->settings_backup), io_success);
    // Status 1 now selects E1, and 1E is 30. Features and output level have no frame, as they are
    // only read.
    EXPECT_EQ(bench.sent(), (texts{"D16x2 DT5 DTR(01) 07E5", "D16x2 DT5 07E1", "D16x2 DT5 DTR(1E) 07E4", "D16 079A"}));
    EXPECT_EQ(peer.answers[238], 1);
    EXPECT_EQ(peer.answers[242] & 1, 1);
    EXPECT_EQ(peer.gear.physical_minimum, 30);
}

TEST(ConverterPart, APhysicalMinimumTheGearDoesNotTakeFailsTheWrite)
{
    auto owned = dt5_peer();
    dt_part_peer& peer = *owned;
    // The command is received but changes nothing, so only the query after it can reveal that the
    // gear still has 20 and not 30.
    peer.stores[228] = [](dt_part_peer&, uint8_t) {};  // ignores it
    gear_test_bench bench(std::move(owned), sa, {5});
    ASSERT_EQ(DT5DeviceIO().read_device_specific(*bench.device), io_success);
    bench.edit_from_held();
    get_dt5_settings(bench.working())->set_cell(DT5_DeviceSettings::physical_minimum, 30);
    EXPECT_EQ(DT5DeviceIO().write_device_specific(*bench.device, *bench.device->settings_backup), io_command_failed);
    EXPECT_EQ(find_dt5_settings(bench.held())->get_cell(DT5_DeviceSettings::physical_minimum), optional_byte(20))
        << "the device's settings keep what the gear holds";
}

std::unique_ptr<dt_part_peer> dt7_peer(uint8_t features)
{
    auto p = std::make_unique<dt_part_peer>(sa, 7);
    p->answers = {{240, features}, {247, 2}, {246, 9}, {241, 0}, {242, 10}, {243, 20}, {244, 30}, {245, 40}};
    // Commands 225 to 228 store the four thresholds that queries 242 to 245 return, hence the 17
    // added. op is captured by value because each handler outlives the loop.
    for (uint8_t op = 225; op <= 228; ++op)
        p->stores[op] = [op](dt_part_peer& d, uint8_t v) { d.answers[static_cast<uint8_t>(op + 17)] = v; };
    return p;
}

TEST(SwitchingPart, ReadThenWriteOfTheThresholds)
{
    // Bit 3 of the features decides whether the thresholds can be written; the test with features
    // 0 shows the other case.
    auto owned = dt7_peer(0x08);
    dt_part_peer& peer = *owned;
    gear_test_bench bench(std::move(owned), sa, {7});
    EXPECT_EQ(DT7DeviceIO().read_device_specific(*bench.device), io_success);
    const DT7_DeviceSettings* held = find_dt7_settings(bench.held());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->get_cell(DT7_DeviceSettings::dnswoff), optional_byte(40));
    EXPECT_EQ(held->get_cell(DT7_DeviceSettings::hold_off_time), optional_byte(9));
    EXPECT_FALSE(DT7DeviceIO().needs_read(*bench.device));

    bench.edit_from_held();
    bench.clear();
    DT7_DeviceSettings* w = get_dt7_settings(bench.working());
    w->set_cell(DT7_DeviceSettings::upswoff, 21);
    w->set_cell(DT7_DeviceSettings::dnswoff, 41);
    w->set_cell(DT7_DeviceSettings::hold_off_time, 1);  // read only: never written
    EXPECT_EQ(DT7DeviceIO().write_device_specific(*bench.device, *bench.device->settings_backup), io_success);
    // The four thresholds go out in command order, edited or not: 10 and 30 as read, 21 and 41 as
    // edited. The hold-off time of 1 does not appear.
    EXPECT_EQ(bench.sent(), (texts{"D16x2 DT7 DTR(0A) 07E1", "D16x2 DT7 DTR(15) 07E2", "D16x2 DT7 DTR(1E) 07E3",
                                   "D16x2 DT7 DTR(29) 07E4"}));
    EXPECT_EQ(peer.answers[243], 21);
    EXPECT_EQ(peer.answers[245], 41);
}

TEST(DevicePartWrites, AWriteWithoutBusFailsAndTheHeldCopyKeepsWhatTheGearHolds)
{
    // Nothing edited since the read, and the network's interface is gone.
    {
        gear_test_bench bench(dt7_peer(0x08), sa, {7});
        ASSERT_EQ(DT7DeviceIO().read_device_specific(*bench.device), io_success);
        bench.edit_from_held();
        get_dt7_settings(bench.working())->set_cell(DT7_DeviceSettings::upswoff, 21);
        // Removed only after the read, so that the settings are filled and the write has something
        // to send.
        bench.network->set_bus_interface(nullptr);
        EXPECT_EQ(DT7DeviceIO().write_device_specific(*bench.device, *bench.device->settings_backup),
                  io_command_failed);
        // The held settings take a value only once it was written, so the 21 from the working copy
        // must not show up here.
        EXPECT_EQ(find_dt7_settings(bench.held())->get_cell(DT7_DeviceSettings::upswoff), optional_byte(20));
        // Copies the held settings again, which drops the edit and leaves a write without any
        // change.
        bench.edit_from_held();
        EXPECT_EQ(DT7DeviceIO().write_device_specific(*bench.device, *bench.device->settings_backup),
                  io_command_failed)
            << "an unedited write reaches no gear either";
    }
    {
        gear_test_bench bench(dt5_peer(), sa, {5});
        ASSERT_EQ(DT5DeviceIO().read_device_specific(*bench.device), io_success);
        bench.edit_from_held();
        get_dt5_settings(bench.working())->set_cell(DT5_DeviceSettings::dimming_curve, 1);
        bench.network->set_bus_interface(nullptr);
        EXPECT_EQ(DT5DeviceIO().write_device_specific(*bench.device, *bench.device->settings_backup),
                  io_command_failed);
        EXPECT_EQ(find_dt5_settings(bench.held())->get_cell(DT5_DeviceSettings::dimming_curve), optional_byte(0));
    }
}

TEST(SwitchingPart, GearWithoutAdjustableThresholdsGetsNothing)
{
    gear_test_bench bench(dt7_peer(0x00), sa, {7});
    ASSERT_EQ(DT7DeviceIO().read_device_specific(*bench.device), io_success);
    bench.edit_from_held();
    bench.clear();
    get_dt7_settings(bench.working())->set_cell(DT7_DeviceSettings::upswon, 1);
    // Having nothing to send is a success, although upswon was edited: the features read before
    // the write say that the gear does not take thresholds.
    EXPECT_EQ(DT7DeviceIO().write_device_specific(*bench.device, *bench.device->settings_backup), io_success);
    EXPECT_EQ(bench.sent(), texts{});
}

TEST(SwitchingPart, SettingsThatCannotHoldThePartAreRefused)
{
    gear_test_bench bench(dt7_peer(0x08), sa, {7});
    // These settings have no place for a device-type part, so the read must stop before its first
    // query.
    bench.device->settings = std::make_shared<BaseDALI2DeviceSettings>();
    EXPECT_EQ(DT7DeviceIO().read_device_specific(*bench.device), io_wrong_settings);
    EXPECT_EQ(bench.sent(), texts{});
}

}  // namespace
