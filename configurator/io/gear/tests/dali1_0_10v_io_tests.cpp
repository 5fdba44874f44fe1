// The DALI-1 0-10 V gear against the small device with a DT5 part and the
// maker's banks 3 (feature word, capability byte) and 4 (output settings).

#include <gtest/gtest.h>

#include <set>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/dali1_0_10v_io.h"
#include "configurator/io/gear/tests/dt_part_peer.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/texts/localized_texts.h"

namespace {

// Exercises the 0-10 V gear's step lists against a simulated DALI-1 device with a type-5 part, a
// bank 3 that declares its extensions and a bank 4 with the output settings. A converter_bench
// installs the feature and text hooks, fills the device with known values and gives it separate
// held and working settings. Tests mostly read everything, copy the held settings for editing,
// then write and compare the frames in order. Features and language live in static storage because
// the hooks are shared by the whole program; each bench sets the features anew, but the language
// carries over between tests.
constexpr uint8_t sa = 9;  // address byte 13
using settings_t = DALI2_0_10V_DeviceSettings;

std::set<int>& features()
{
    static std::set<int> f;
    return f;
}
// Not reset by the bench: a test that selects 0 has to put 1 back itself, or the step names in
// later tests change.
int& language()
{
    static int l = 1;
    return l;
}

// Feature word: custom range (bit 5 of cell 7) and the capability byte (bit 1 of cell 8).
uint8_t with_custom_range(unsigned c) { return c == 7 ? 0x20 : c == 8 ? 0x02 : static_cast<uint8_t>(0x10 + c); }
// Both feature cells are zero, so the gear declares neither the custom range nor the capability
// byte.
uint8_t without_extensions(unsigned c) { return c == 7 || c == 8 ? 0 : static_cast<uint8_t>(0x10 + c); }

struct converter_bench {
    explicit converter_bench(std::set<int> with = {146, 147}, uint8_t (*bank3)(unsigned) = with_custom_range)
    {
        // The hook below reads this set on each call, so a test can change the features in mid-run
        // and the next step list follows.
        features() = std::move(with);
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        io_texts().localized_text = [](uint32_t i) { return std::string(localized_text_utf8(uint16_t(i), language())); };
        auto owned = std::make_unique<dt_part_peer>(sa, 5);
        peer = owned.get();
        peer->answers = {{240, 1}, {238, 0}, {242, 0}, {239, 0x80}};
        // Command 229 (E5) stores a value that query 238 then returns, so a dimming curve written
        // by a test can be read back.
        peer->stores[229] = [](dt_part_peer& d, uint8_t v) { d.answers[238] = v; };
        peer->gear.version = 0x01;  // DALI-1
        peer->gear.make_bank(3, 12, bank3);
        peer->gear.make_bank(4, 12);
        // The levels differ from one another, so a value that lands in the wrong field shows up in
        // the comparisons.
        peer->gear.physical_minimum = 40;
        peer->gear.min_level = 60;
        peer->gear.max_level = 200;
        peer->gear.fade_time = 3;
        peer->gear.fade_rate = 9;
        peer->gear.power_on_level = 180;
        peer->gear.system_failure_level = 100;
        // Bits 2 and 8 are set: the gear belongs to groups 2 and 8.
        peer->gear.groups = 0x0104;
        // Scene n holds n times 10, up to 150 for scene 15, so each level tells which scene it
        // came from.
        for (unsigned n = 0; n < 16; ++n) peer->gear.scenes[n] = static_cast<uint8_t>(n * 10);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{5});
        bench->device->type = 275;
        bench->device->version_number = 0x01;
        bench->device->ident_read = true;
        bench->device->settings = std::make_shared<settings_t>();
        bench->device->settings_backup = std::make_shared<settings_t>();
    }
    // Both hooks are program-wide and are cleared here, so nothing of this bench is called once
    // the test is over.
    ~converter_bench()
    {
        adapter_services().device_supports_feature = nullptr;
        io_texts().localized_text = nullptr;
    }
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    settings_t& working() { return static_cast<settings_t&>(*bench->device->settings_backup); }
    // The list is built anew for each call, so the index counts within the steps that the present
    // features and device state allow, and can shift when a feature is taken away.
    io_results_t step(io_actions kind, size_t index) { return io.get_io_action_vector(kind, *bench->device)[index].run(); }
    std::vector<std::string> step_names(io_actions kind)
    {
        std::vector<std::string> out;
        for (const io_action& a : io.get_io_action_vector(kind, *bench->device)) out.push_back(a.name);
        return out;
    }
    void read_and_edit()
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the copy and
        // the clear below are skipped while the test goes on.
        ASSERT_EQ(io.run_io_actions(io_read, *bench->device), io_success);
        bench->edit_from_held();
        // Drops the frames of the read, so that sent() later shows the write alone.
        bench->clear();
    }
    dt_part_peer* peer;
    std::unique_ptr<gear_test_bench> bench;
    DALI_0_10V_IO io;
};

// The left side is taken by value and extended, so a chain of sums lists the expected frames in
// order without changing its parts.
texts operator+(texts a, const texts& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Dali1ZeroTenVolt, StepTextsFollowTheLanguageAndTheFailureLevelFeature)
{
    converter_bench b;
    language() = 0;
    auto reads = b.step_names(io_read);
    EXPECT_EQ(reads.front(), "Gerät prüfen");
    EXPECT_EQ(reads.back(), "Lesen DT5 Einstellungen");
    EXPECT_EQ(b.step_names(io_write), (texts{"Gerät prüfen", "Writing dali parameters", "Writing dali scenes",
                                            "Writing DT5 settings", "Writing Extended settings"}));
    language() = 1;
    reads = b.step_names(io_read);
    EXPECT_EQ(reads.size(), 13u) << "identification already read";
    EXPECT_EQ(reads.front(), "Checking device");
    EXPECT_EQ(reads[9], "Reading device system failure level");
    EXPECT_EQ(b.step_names(io_write).front(), "Checking device");

    // Without feature 146 the step for the system failure level drops out, and 13 read steps
    // become 12.
    features() = {147};
    EXPECT_EQ(b.step_names(io_read).size(), 12u);
    EXPECT_TRUE(b.step_names(io_read_extended).empty());
}

TEST(Dali1ZeroTenVolt, ReadFillsLevelsScenesGroupsBanksAndTheDt5Part)
{
    converter_bench b;
    b.read_and_edit();
    const dali_parameters_adapter p(&b.held());
    EXPECT_EQ(p.get_physical_minimum(), 40);
    EXPECT_EQ(p.get_min_level(), 60);
    EXPECT_EQ(p.get_max_level(), 200);
    EXPECT_EQ(p.get_fade_time(), 3);
    EXPECT_EQ(p.get_fade_rate(), 9);
    EXPECT_EQ(p.get_power_on_level(), 180);
    EXPECT_EQ(p.get_system_failure_level(), 100);
    EXPECT_EQ(dali_groups_adapter(&b.held()).get_groups(), 0x0104);
    EXPECT_EQ(dali_scenes_adapter(&b.held()).get_scene_level(15), 150);
    const DALI2MemoryBank& bank3 = b.held().get_memory_bank(3);
    EXPECT_EQ(bank3.cells[7], optional_byte(uint8_t(0x20)));
    EXPECT_EQ(bank3.cells[11], optional_byte(uint8_t(0x1B)));
    // Cell 9 of bank 3 exists on the device but is not asked for, so it stays absent instead of
    // holding a guess.
    EXPECT_FALSE(bank3.cells[9].has_value());
    const DALI2MemoryBank& bank4 = b.held().get_memory_bank(4);
    // Bank 4 is read in two runs, cells 3..4 and the custom range 9..12; the cells between them
    // are left out.
    for (unsigned c : {3u, 4u, 9u, 10u, 11u, 12u}) EXPECT_EQ(bank4.cells[c], optional_byte(uint8_t(0x10 + c))) << c;
    EXPECT_FALSE(bank4.cells[5].has_value());
    EXPECT_EQ(b.bench->device->actual_level, 254);
    ASSERT_NE(get_dt5_settings(b.held()), nullptr);
    // The 0x80 is the peer's answer to query 239.
    EXPECT_EQ(get_dt5_settings(b.held())->get_cell(DT5_DeviceSettings::output_level), optional_byte(uint8_t(0x80)));

    // The feature word is the gear's: asked once. Only the capability byte again.
    b.bench->clear();
    // Step 1 uses the feature word already held in cells 7 and 8 and sends three frames: bank 3,
    // cell 0B (11), read.
    EXPECT_EQ(b.step(io_read, 1), io_success);
    EXPECT_EQ(b.bench->sent(), (texts{"D16 C303", "D16 A30B", "D16 13C5"}));
    // Clearing the held cell 8 takes away the bit that announces the capability byte, so the step
    // has nothing to ask and sends nothing.
    b.held().get_memory_bank(3).cells[8] = 0;
    b.bench->clear();
    EXPECT_EQ(b.step(io_read, 1), io_not_applicable);
    EXPECT_EQ(b.bench->sent(), texts{});
}

TEST(Dali1ZeroTenVolt, AGearWithoutExtensionsStillReadsItsDt5Part)
{
    converter_bench b({146, 147}, without_extensions);
    // Missing extensions are no failure: the bank-4 part is left out, and the run still succeeds
    // and reaches the DT5 step at its end.
    EXPECT_EQ(b.io.run_io_actions(io_read, *b.bench->device), io_success);
    EXPECT_FALSE(b.held().get_memory_bank(4).cells[3].has_value());
    ASSERT_NE(get_dt5_settings(b.held()), nullptr);
    EXPECT_TRUE(get_dt5_settings(b.held())->get_cell(DT5_DeviceSettings::output_level).has_value());
}

TEST(Dali1ZeroTenVolt, AWriteSendsEveryKnownValueExactly)
{
    converter_bench b;
    b.read_and_edit();
    dali_parameters_adapter p(&b.working());
    p.set_min_level(70);
    p.set_fade_rate(0);    // sent as 1
    p.set_fade_time(12);
    p.set_system_failure_level(50);
    // From 0x0104 to 0x0105 only bit 0 changes, so a single group command is expected: add to
    // group 0.
    dali_groups_adapter(&b.working()).set_groups(0x0105);
    dali_scenes_adapter s(&b.working());
    s.set_scene_level(1, 255);  // out of the scene
    s.set_scene_level(2, 21);
    b.working().get_memory_bank(4).cells[4] = 0x44;
    b.working().get_memory_bank(4).cells[10] = 0x0A;
    get_dt5_settings(b.working())->set_cell(DT5_DeviceSettings::dimming_curve, 1);
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    // 1391 asks whether the gear is present and 13A0 asks for its actual level.
    const texts check{"D16 1391", "D16 13A0"};
    // The two group bytes are queried, the one difference is sent (1360, add to group 0), and both
    // bytes are queried again to confirm it.
    const texts groups{"D16 13C0", "D16 13C1", "D16x2 1360", "D16 13C0", "D16 13C1"};
    // No extended fade time here; the failure level with feature 146.
    standard_gear_write levels{.min = 70, .max = 200, .fade_rate = 1, .fade_time = 12, .extended_fade = {},
                               .power_on = 180, .failure = 50};
    for (unsigned n = 0; n < 16; ++n) levels.scenes[n] = static_cast<uint8_t>(n * 10);
    levels.scenes[1] = 255;
    levels.scenes[2] = 21;
    const texts dt5{"D16x2 DT5 DTR(01) 13E5", "D16x2 DT5 13E0", "D16x2 DT5 DTR(28) 13E4", "D16 139A"};
    // Cells 3, 4 and the custom range 9..12, an ENABLE WRITE MEMORY after each pointer set.
    const texts bank4 = bank_write_frames(0x13, 4, {{3, {0x13, 0x44}}, {9, {0x19, 0x0A, 0x1B, 0x1C}}});
    EXPECT_EQ(b.bench->sent(), (check + groups + levels.frames(0x13) + dt5 + bank4));
    EXPECT_EQ(b.peer->gear.min_level, 70);
    EXPECT_EQ(b.peer->gear.fade_rate, 1);
    EXPECT_EQ(b.peer->gear.groups, 0x0105);
    EXPECT_EQ(b.peer->gear.scenes[1], 255);
    EXPECT_EQ(b.peer->gear.banks[4].cells[10], 0x0A);
    EXPECT_TRUE(b.peer->gear.is_locked(4));

    // Changed by another tool since: the next write brings back the levels,
    // the scenes and the output cells; the groups, which still say what the
    // gear was written, only on a full write.
    b.peer->gear.scenes[5] = 0;
    b.peer->gear.power_on_level = 254;
    b.peer->gear.banks[4].cells[3] = 0x99;
    b.peer->gear.groups = 0;
    b.bench->clear();
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_EQ(b.bench->sent(), (check + levels.frames(0x13) + dt5 + bank4));
    EXPECT_EQ(b.peer->gear.scenes[5], 50);
    EXPECT_EQ(b.peer->gear.power_on_level, 180);
    EXPECT_EQ(b.peer->gear.banks[4].cells[3], 0x13);
    // The gear lost its groups, but held and working settings still agree on 0x0105, so an
    // ordinary write sees no difference and leaves the 0 in place.
    EXPECT_EQ(b.peer->gear.groups, 0);

    // The flag makes the group step ask the gear instead of relying on the held value; it finds 0
    // and restores 0x0105.
    b.bench->device->full_write_pending = true;
    b.bench->clear();
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_EQ(b.peer->gear.groups, 0x0105);
    const texts sent = b.bench->sent();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(texts(sent.begin() + 2, sent.begin() + 4), (texts{"D16 13C0", "D16 13C1"})) << "asked first";
}

TEST(Dali1ZeroTenVolt, TheFailureLevelNeedsItsFeatureAndAnIncompleteBankSendsNothing)
{
    converter_bench b({147});
    b.read_and_edit();
    EXPECT_FALSE(dali_parameters_adapter(&b.held()).has_system_failure_level());
    // The working settings know a failure level, but without feature 146 it must not reach the
    // bus.
    dali_parameters_adapter(&b.working()).set_system_failure_level(50);
    // Cell 9 belongs to the custom range 9..12. With it unknown the bank-4 step sends nothing at
    // all, not even the edited cell 3.
    b.working().get_memory_bank(4).cells[9].reset();
    b.working().get_memory_bank(4).cells[3] = 0x01;
    const auto steps = b.io.get_io_action_vector(io_write, *b.bench->device);
    EXPECT_EQ(steps[1].run(), io_success);
    // Every known value but the failure level, which this gear lacks.
    EXPECT_EQ(b.bench->sent(), (texts{"D16 13A1", "D16x2 DTR(3C) 132B", "D16x2 DTR(C8) 132A", "D16x2 DTR(09) 132F",
                                      "D16x2 DTR(03) 132E", "D16x2 DTR(B4) 132D"}));
    b.bench->clear();
    EXPECT_EQ(steps[4].run(), io_nothing_done);
    EXPECT_EQ(b.bench->sent(), texts{});
}

TEST(Dali1ZeroTenVolt, AFailedCellLeavesBank4LockedAndFailsTheWrite)
{
    converter_bench b;
    b.read_and_edit();
    b.working().get_memory_bank(4).cells[3] = 0x01;
    b.working().get_memory_bank(4).cells[12] = 0x02;
    // Cell 12 is the last one written, so cell 3 has already reached the gear when the write
    // fails; it keeps its new value, and the bank must still be locked again.
    b.peer->gear.write_faults[{4, 12}] = {-2, -2, -2};
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_TRUE(b.peer->gear.is_locked(4));
    EXPECT_EQ(b.peer->gear.banks[4].cells[3], 0x01);

    // A gear that does not answer the presence check is missing.
    b.peer->gear.silent.insert(145);
    // Step 0 is the device check; 145 is 0x91, the query it sends first.
    EXPECT_EQ(b.step(io_read, 0), io_device_missing);
}

TEST(Dali1ZeroTenVolt, NeedsReadUntilEverythingIsKnown)
{
    converter_bench b;
    // The identification is marked as known while the settings are still empty, so the answer here
    // depends on the settings alone.
    b.bench->device->set_valid(device_valid::gtin | device_valid::firmware | device_valid::ident);
    EXPECT_TRUE(b.io.needs_read(*b.bench->device));
    b.read_and_edit();
    ASSERT_TRUE(b.bench->device->is_identification_complete());
    EXPECT_FALSE(b.io.needs_read(*b.bench->device));
    // One unknown scene level out of sixteen is enough to ask for a new read.
    dali_scenes_adapter(&b.held()).clear_scene_level(4);
    EXPECT_TRUE(b.io.needs_read(*b.bench->device));
}

}  // namespace
