// The DALI-2 phase dimmer: the read against its simulated twin, writes,
// faults and the page operations against the small device with the
// dimmer's banks.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/phase_dimmer_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/simulation/sim_dali2_leaves.h"

namespace {

// The address byte is (9 << 1) | 1 = 0x13, so frames addressed to this gear read 13xx in the
// expected texts, while A3, C3 and C7 frames carry no address.
constexpr uint8_t sa = 9;  // address byte 13
using settings_t = DALI2_PD_DeviceSettings;

// The feature hook captures nothing and looks the numbers up here. All benches alive at one time
// share this set, so constructing a second bench replaces the features of the first.
std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

// Joins a simulated peer, a type-438 device and the dimmer's I/O object. held() is what is known
// to stand on the dimmer, working() the edited copy a write takes its values from. The tests
// compare both with the peer's own cells, which tells a value that was sent from one that was
// merely remembered.
struct pd2_bench {
    pd2_bench(std::unique_ptr<SimDeviceInterface> peer, std::set<int> with, std::vector<uint8_t> types)
    {
        features() = std::move(with);
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        bench = std::make_unique<gear_test_bench>(std::move(peer), sa, std::move(types));
        bench->device->type = 438;
        bench->device->version_number = 0x08;
        bench->device->settings = std::make_shared<settings_t>();
        bench->device->settings_backup = std::make_shared<settings_t>();
    }
    // The hook is global; left in place it would answer for devices of later tests with this
    // bench's features.
    ~pd2_bench() { adapter_services().device_supports_feature = nullptr; }
    // The cast is unchecked, so it holds only while the device has dimmer settings. The test that
    // puts base-class settings in does not call this until they are replaced.
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    settings_t& working() { return static_cast<settings_t&>(*bench->device->settings_backup); }
    io_results_t step(io_actions kind, const std::string& name)
    {
        return run_named_step(io, kind, *bench->device, name);
    }
    std::vector<std::string> step_names(io_actions kind)
    {
        std::vector<std::string> out;
        for (const io_action& a : io.get_io_action_vector(kind, *bench->device)) out.push_back(a.name);
        return out;
    }
    std::unique_ptr<gear_test_bench> bench;
    dali_pd2_io io;
};

struct small_pd2 : pd2_bench {
    // make() runs before the base class exists, which is why it is static.
    small_pd2(std::set<int> with = {}) : pd2_bench(make(), std::move(with), {4}) {}
    static std::unique_ptr<SimDeviceInterface> make()
    {
        auto d = std::make_unique<test_dali_device>(sa);
        d->device_types = {4};
        // An untouched cell holds 0x10 plus its location: cell 5 of bank 2 starts as 0x15. The
        // tests use this to see which cells a write left alone.
        d->make_bank(2, 12);
        d->make_bank(3, 12);
        // Storing the defaults writes to location 1 of this bank, so the location has to be opened
        // here.
        d->make_bank(5, 4).writable[1] = true;
        // The bank reaches past the name field, so that location 35 exists and can show where the
        // erasing stops.
        d->make_bank(6, 40);
        return d;
    }
    test_dali_device& peer() { return static_cast<test_dali_device&>(*bench->bus->devices.front()); }
    // Fills held() by a full read, copies it to working() and empties the frame log, so that a
    // following sent() shows the write alone. A failing ASSERT leaves this helper but not the test
    // that called it.
    void read_and_edit()
    {
        ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
};

texts operator+(texts a, const texts& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// C3 sets DTR1 to the bank, A3 sets DTR0 to location 2, the pair 1381 enables memory writing, and
// C7 writes 55 into the lock byte. The write moves DTR0 on to location 3.
const texts unlock2{"D16 C302", "D16 A302", "D16x2 1381", "D16 C755"};
const texts relock{"D16 A302", "D16x2 1381", "D16 C7FF"};
// The other devices are held quiet around the mode change.
const texts quiet{"D16x2 A500", "D24x2 FFFE1D"}, loud{"D16 A100", "D24x2 FFFE1E"};

TEST(PhaseDimmer, ReadAgainstTheTwinFillsItsBanksAndAnErasedNameIsEmpty)
{
    auto owned = std::make_unique<SimDALI_PD2>();
    owned->set_short_address(sa);
    SimDALI_PD2* twin = owned.get();
    // The bench takes ownership of the twin; the raw pointer stays usable as long as b lives.
    pd2_bench b(std::move(owned), {154}, {4});
    twin->get_bank(2)[3] = 0x21;
    twin->get_bank(2)[7] = 0x07;
    // With feature 154 the lamp step stands fourth from the end, with three more steps behind it.
    EXPECT_EQ(b.step_names(io_read)[b.step_names(io_read).size() - 4], "Reading Lamp Type");
    ASSERT_TRUE(is_io_success(b.io.run_io_actions(io_read, *b.bench->device)));
    const DALI2MemoryBank& bank2 = b.held().get_memory_bank(2);
    EXPECT_EQ(bank2.cells[3], optional_byte(uint8_t(0x21)));
    EXPECT_EQ(bank2.cells[7], optional_byte(uint8_t(0x07)));
    for (unsigned c = 4; c <= 6; ++c) EXPECT_TRUE(bank2.cells[c].has_value()) << c;
    // The name starts with its terminator, so the read stores that 0 and stops. A cell holding 0
    // is known; a cell without a value was not read.
    EXPECT_EQ(b.held().get_memory_bank(6).cells[3], optional_byte(uint8_t(0)));
    EXPECT_FALSE(b.held().get_memory_bank(6).cells[4].has_value()) << "one cell read";
    EXPECT_TRUE(dali_scenes_adapter(&b.held()).has_all_scene_levels());
    EXPECT_TRUE(dali_parameters_adapter(&b.held()).has_power_on_level());

    // The calibration bank of the twin.
    EXPECT_TRUE(dali_pd2_io::read_calibration_settings(*b.bench->device));
    EXPECT_EQ(b.held().get_memory_bank(3).cells[3], optional_byte(uint8_t(9)));
    EXPECT_EQ(b.held().get_memory_bank(3).cells[10], optional_byte(uint8_t(85)));
}

TEST(PhaseDimmer, TheLampNameIsReadUpToItsEnd)
{
    small_pd2 b({154});
    const char name[] = "LED-R01";
    // Eight bytes, the seven letters and the 0 of the literal, go to locations 3 to 10.
    for (unsigned i = 0; i < 8; ++i) b.peer().banks[6].cells[3 + i] = static_cast<uint8_t>(name[i]);
    b.bench->clear();
    EXPECT_EQ(b.step(io_read, "Reading Lamp Type"), io_success);
    // The pointer is set once for the name (after the bank's last cell is
    // learned): then bare reads up to the 0.
    const texts sent = b.bench->sent();
    // 13C5 reads the cell DTR0 points at and moves the pointer on. One such read fetches the
    // bank's last cell, eight fetch the name with its 0.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "D16 13C5"), 1 + 8) << ::testing::PrintToString(sent);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "D16 A303"), 1);
    EXPECT_EQ(b.held().get_memory_bank(6).cells[10], optional_byte(uint8_t(0)));
    EXPECT_FALSE(b.held().get_memory_bank(6).cells[11].has_value());

    // This constructor empties the shared feature set, so b has lost feature 154 as well from here
    // on.
    small_pd2 without;
    const auto names = without.step_names(io_read);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Reading Lamp Type"), 0);
}

TEST(PhaseDimmer, AWriteSendsEveryKnownValueAndNoDt7PartWithoutTheType)
{
    small_pd2 b;
    b.read_and_edit();
    // Edits go to working() alone; the frames below must then hold these values and, for cells not
    // edited, the ones that were read.
    dali_parameters_adapter(&b.working()).set_system_failure_level(20);
    dali_scenes_adapter(&b.working()).set_scene_level(0, 100);
    DALI2MemoryBank& bank = b.working().get_memory_bank(2);
    bank.cells[3] = 0x03;  // the mode: write_operating_mode's
    bank.cells[5] = 0x05;  // never written
    bank.cells[6] = 0x06;
    bank.cells[7] = 0x07;
    const auto steps = b.io.get_io_action_vector(io_write, *b.bench->device);
    ASSERT_EQ(steps.back().name, "Writing DT7 settings");
    io_results_t r = io_fold_start;
    // The last four steps cover the levels, the scenes, bank 2 and the DT7 part. The peer declares
    // type 4 only, so the DT7 step adds no frame and does not spoil the folded result.
    for (size_t i = steps.size() - 4; i < steps.size(); ++i) r = fold_io_result(r, steps[i].run());
    EXPECT_EQ(finish_io_fold(r), io_success);
    standard_gear_write levels;
    levels.failure = 20;
    levels.scenes[0] = 100;
    // Cell 4 was not edited and goes out as read, 0x10 + 4 = 0x14. Cells 6 and 7 share one pointer
    // setting, and the gap at cell 5 is what separates the two runs.
    const texts written = levels.frames(0x13) + bank_write_frames(0x13, 2, {{4, {0x14}}, {6, {0x06, 0x07}}});
    EXPECT_EQ(b.bench->sent(), written);
    EXPECT_EQ(b.peer().banks[2].cells[3], 0x13);
    EXPECT_EQ(b.peer().banks[2].cells[5], 0x15);
    EXPECT_TRUE(b.peer().is_locked(2));

    // Changed on the dimmer since: the next write brings it back.
    b.peer().banks[2].cells[6] = 0x99;
    // 255 takes the gear out of scene 0, so the write has a level to restore here.
    b.peer().scenes[0] = 255;
    b.bench->clear();
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    // A complete write starts with four queries of the gear; the step-by-step run above left them
    // out.
    EXPECT_EQ(b.bench->sent(), (texts{"D16 1391", "D16 13A0", "D16 13C0", "D16 13C1"} + written));
    EXPECT_EQ(b.peer().banks[2].cells[6], 0x06);
    EXPECT_EQ(b.peer().scenes[0], 100);
}

TEST(PhaseDimmer, AnIncompleteSetSendsNothingAndAFailedCellLeavesTheBankLocked)
{
    small_pd2 b;
    b.read_and_edit();
    // One missing cell stops the whole bank step before its unlock, so no half-known set reaches
    // the dimmer.
    b.working().get_memory_bank(2).cells[6].reset();
    EXPECT_EQ(b.step(io_write, "Writing Tavrish Specific settings"), io_nothing_done);
    EXPECT_EQ(b.bench->sent(), texts{});

    b.working().get_memory_bank(2).cells[6] = 0x01;
    b.working().get_memory_bank(2).cells[7] = 0x02;
    // The queued faults keep location 7 from being written during the whole step, while location 6
    // before it is accepted.
    b.peer().write_faults[{2, 7}] = {-2, -2, -2};
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_TRUE(b.peer().is_locked(2));
    // held() follows the dimmer cell by cell: 6 was taken and is updated, 7 was refused and keeps
    // the 0x10 + 7 = 0x17 of the read.
    EXPECT_EQ(b.held().get_memory_bank(2).cells[6], optional_byte(uint8_t(0x01)));
    EXPECT_EQ(b.held().get_memory_bank(2).cells[7], optional_byte(uint8_t(0x17)));
}

TEST(PhaseDimmer, TheModeChangeIsActivatedAndTheBankLockedAgain)
{
    small_pd2 b;
    b.peer().banks[2].writable[1] = true;  // the activation cell
    settings_t s;
    EXPECT_FALSE(dali_pd2_io::write_operating_mode(*b.bench->device, s, {{}, {}})) << "no mode known";
    EXPECT_EQ(b.bench->sent(), texts{});
    s.get_memory_bank(2).cells[3] = 0x81;
    EXPECT_TRUE(dali_pd2_io::write_operating_mode(*b.bench->device, s, {{}, {}}));
    // After the lock byte at location 2 the device's pointer stands at 3:
    // the mode byte follows at once, then the apply code at location 1.
    EXPECT_EQ(b.bench->sent(), (quiet + unlock2 + texts{"D16 C781", "D16 A301", "D16 C769"} +
                                texts{"D16 A302", "D16 C7FF"} + loud));
    EXPECT_EQ(b.peer().banks[2].cells[3], 0x81);
    EXPECT_EQ(b.peer().banks[2].cells[1], 0x69);
    EXPECT_TRUE(b.peer().is_locked(2));

    // The mode not taken: no activation, the bank locked all the same.
    b.bench->clear();
    // A single fault is enough here, as the mode byte is sent once and not repeated. The loud
    // frames must still follow, or the other devices would stay quiet.
    b.peer().write_faults[{2, 3}] = {-2};
    EXPECT_FALSE(dali_pd2_io::write_operating_mode(*b.bench->device, s, {{}, {}}));
    EXPECT_EQ(b.bench->sent(), (quiet + unlock2 + texts{"D16 C781", "D16 A302", "D16 C7FF"} + loud));
    EXPECT_TRUE(b.peer().is_locked(2));

    // Without a short address the frames would reach every gear: nothing goes out.
    b.bench->clear();
    b.bench->device->short_address = no_short_address;
    EXPECT_FALSE(dali_pd2_io::write_operating_mode(*b.bench->device, s, {{}, {}}));
    EXPECT_EQ(b.bench->sent(), texts{});
}

TEST(PhaseDimmer, ALampTypeFromTheTableGoesToTheDeviceAndBothSettings)
{
    small_pd2 b;
    ASSERT_EQ(pd2_lamp_types().size(), 15u);
    EXPECT_FALSE(dali_pd2_io::set_lamp_type(*b.bench->device, "led-r01")) << "names are case-sensitive";
    EXPECT_EQ(b.bench->sent(), texts{});

    const pd2_lamp_type* t = find_pd2_lamp_type("LED-R03");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mode, 145);
    EXPECT_TRUE(dali_pd2_io::set_lamp_type(*b.bench->device, "LED-R03"));
    // Calibration byte i belongs at location 3 + i of bank 3, so the eight bytes fill locations 3
    // to 10.
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(b.peer().banks[3].cells[3 + i], t->calibration[i]);
        EXPECT_EQ(b.held().get_memory_bank(3).cells[3 + i], optional_byte(t->calibration[i]));
        EXPECT_EQ(b.working().get_memory_bank(3).cells[3 + i], optional_byte(t->calibration[i]));
    }
    // The lamp's mode goes to cell 8 of bank 2, not to cell 3, which write_operating_mode uses.
    EXPECT_EQ(b.peer().banks[2].cells[8], 145);
    EXPECT_EQ(b.working().get_memory_bank(2).cells[8], optional_byte(uint8_t(145)));
    EXPECT_EQ(b.peer().banks[6].cells[3], 'L');
    // The seventh letter of LED-R03 stands at 3 + 6 = 9.
    EXPECT_EQ(b.peer().banks[6].cells[9], '3');
    // The name field is locations 3..34: after the name every cell is 0, on
    // the device and in both settings; location 35 is not part of it.
    for (unsigned c = 10; c <= 34; ++c) {
        EXPECT_EQ(b.peer().banks[6].cells[c], 0) << c;
        EXPECT_EQ(b.held().get_memory_bank(6).cells[c], optional_byte(uint8_t(0))) << c;
        EXPECT_EQ(b.working().get_memory_bank(6).cells[c], optional_byte(uint8_t(0))) << c;
    }
    EXPECT_EQ(b.peer().banks[6].cells[35], 0x10 + 35);
    for (uint8_t bank : {2, 3, 6}) EXPECT_TRUE(b.peer().is_locked(bank));

    // Bank 2 refuses: bank 3 stays applied, the working settings untouched.
    small_pd2 f;
    // Bank 3 is written before bank 2, so this fault strikes when the calibration is already on
    // the dimmer; held() has to show that, while working() changes only when the whole lamp type
    // went through.
    f.peer().write_faults[{2, 8}] = {-2, -2, -2};
    EXPECT_FALSE(dali_pd2_io::set_lamp_type(*f.bench->device, "HAL-230"));
    EXPECT_EQ(f.held().get_memory_bank(3).cells[3], optional_byte(uint8_t(52)));
    EXPECT_FALSE(f.held().get_memory_bank(2).cells[8].has_value());
    EXPECT_FALSE(f.working().has_bank(3));
    EXPECT_TRUE(f.peer().is_locked(2));
}

TEST(PhaseDimmer, CalibrationReadNeedsDimmerSettingsAndTheStoreGoesToBank5)
{
    small_pd2 b;
    // Settings of another class have no place for calibration cells: the read throws instead of
    // returning false, and needs_read asks for a new read.
    b.bench->device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_THROW(dali_pd2_io::read_calibration_settings(*b.bench->device), std::runtime_error);
    EXPECT_TRUE(b.io.needs_read(*b.bench->device));
    b.bench->device->settings = std::make_shared<settings_t>();

    EXPECT_TRUE(dali_pd2_io::store_parameters_as_defaults(*b.bench->device, std::chrono::milliseconds(0)));
    // Bank 5 is unlocked, the pointer goes back to location 1, 01 is written there, and the lock
    // byte gets FF.
    EXPECT_EQ(b.bench->sent(), (texts{"D16 C305", "D16 A302", "D16x2 1381", "D16 C755", "D16 A301", "D16 C701",
                                      "D16 A302", "D16 C7FF"}));
    EXPECT_EQ(b.peer().banks[5].cells[1], 0x01);
    EXPECT_TRUE(b.peer().is_locked(5));
}

}  // namespace
