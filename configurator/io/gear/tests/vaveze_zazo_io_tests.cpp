// The horticulture luminaire against its simulated twin: the read of the
// levels, the 57 engine cells and the indicators; the PSU test; a changed
// write's frames; a failed cell; and the indicator panel's operations.

#include <gtest/gtest.h>

#include <set>

#include "platform/archive/archive.h"

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/io/gear/vaveze_zazo_io.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/simulation/sim_dali2_leaves.h"

namespace {

// An empty cell comes back as 0xEE, so a cell the twin lacks shows up as a mismatch instead of an
// exception.
uint8_t bank_byte(SimDALI2Gear& gear, uint8_t bank, unsigned cell)
{
    return gear.get_bank(bank)[cell].value_or(0xEE);
}

constexpr uint8_t sa = 7;  // address byte 0F
using settings_t = VavezeZazoDeviceSettings;

// One set shared by the benches of these tests. The hook in vz_bench looks it up at each call, so
// a test can change the features after its bench is built.
std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

// Puts one simulated luminaire on a bench and installs the feature hook globally; the destructor
// takes the hook out again so that later tests do not inherit it. Two benches must not overlap:
// the first to go would remove the hook the other still needs.
struct vz_bench {
    explicit vz_bench(std::set<int> with = {DALIVavezeZazoIO::psu_test_feature})
    {
        features() = std::move(with);
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        auto owned = std::make_unique<SimVavezeZazo>();
        // Taken before the move, which empties owned; the object itself stays where it is and
        // belongs to the bench from then on.
        sim = owned.get();
        sim->set_short_address(sa);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{});
        // DALI-1 settings, as a device found before its family was known.
        auto old = std::make_shared<BaseClass0_DeviceSettings>();
        old->power_on_level = 200;
        old->validity.set(BaseClass0_DeviceSettings::power_on_level_bit);
        bench->device->settings = old;
    }
    ~vz_bench() { adapter_services().device_supports_feature = nullptr; }
    // Valid only after read_device: until then the device holds the DALI-1 settings from the
    // constructor, which are not a settings_t.
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    settings_t& working() { return static_cast<settings_t&>(*bench->device->settings_backup); }
    // A failed ASSERT leaves only this helper, not the test that called it. The clear at the end
    // makes sent() start with the first frame after the read.
    void read_and_edit()
    {
        ASSERT_EQ(io.read_device(*bench->device), io_success);
        bench->edit_from_held();
        bench->clear();
    }
    SimVavezeZazo* sim;
    std::unique_ptr<gear_test_bench> bench;
    DALIVavezeZazoIO io;
};

size_t count_of(const texts& frames, const std::string& frame)
{
    return static_cast<size_t>(std::count(frames.begin(), frames.end(), frame));
}

TEST(Horticulture, AReadFillsLevelsEngineCellsAndIndicators)
{
    vz_bench b;
    EXPECT_FALSE(b.io.supports_io_action(io_read));
    // A value other than the twin's default of 255 shows that the scene really was read.
    b.sim->set_cell(gear_cell::scene0 + 3, 77);
    b.read_and_edit();
    const settings_t& s = b.held();
    EXPECT_EQ(s.get_parameter(settings_t::scenes_cell + 3), 77);
    EXPECT_TRUE(s.has_parameters(settings_t::power_on_level_cell, 2));
    for (uint8_t c : vaveze_zazo::read_cells())
        EXPECT_EQ(s.bank2[c], optional_byte(bank_byte(*b.sim, 2, c))) << int(c);
    EXPECT_FALSE(s.bank2[11].has_value()) << "not in the read list";
    for (uint8_t c : vaveze_zazo::indicator_cells())
        EXPECT_EQ(s.bank3[c], optional_byte(bank_byte(*b.sim, 3, c))) << int(c);
    EXPECT_FALSE(s.validity.test(0));
    EXPECT_TRUE(s.validity.test(10));
    EXPECT_TRUE(b.io.messages.empty());

    // Without feature 91 the PSU is never tested.
    features().clear();
    b.bench->clear();
    EXPECT_TRUE(DALIVavezeZazoIO::is_psu_connected(*b.bench->device));
    EXPECT_TRUE(b.bench->sent().empty());
}

TEST(Horticulture, WithoutThePsuTheEngineCellsAreClearedAndTheIndicatorsStillRead)
{
    vz_bench b;
    b.read_and_edit();
    // The PSU test reads cell 2 of bank 2, so that cell carries the answer. The first read had
    // filled the engine cells, so finding them empty after the second proves that they are cleared
    // and not merely skipped.
    b.sim->get_bank(2)[2] = DALIVavezeZazoIO::psu_missing_answer;
    // Changed after the first read, so a held 99 can only come from the second.
    b.sim->get_bank(3)[40] = 99;
    EXPECT_EQ(b.io.read_device(*b.bench->device), io_partial);
    ASSERT_EQ(b.io.messages.size(), 1u);
    EXPECT_EQ(b.io.messages[0], L"No connection to PSU unit!");
    for (uint8_t c : {4, 12, 13, 34, 41, 60, 65, 95}) EXPECT_FALSE(b.held().bank2[c].has_value()) << int(c);
    EXPECT_TRUE(b.held().bank2[3].has_value()) << "not among the cleared cells";
    EXPECT_EQ(b.held().bank3[40], optional_byte(99));

    // A write needs the PSU: nothing of the engine goes out.
    b.io.messages.clear();
    b.bench->clear();
    // The working copy was made while the PSU still answered and holds engine values, so it is the
    // PSU test that stops this write, not a lack of data.
    EXPECT_EQ(b.io.write_device(*b.bench->device, b.working()), io_command_failed);
    EXPECT_EQ(b.io.messages, std::vector<std::wstring>{L"No connection to PSU unit!"});
    // C755 writes the unlock value 55 to a bank's lock byte. With none sent, neither bank 2 nor
    // bank 3 was opened for writing.
    EXPECT_EQ(count_of(b.bench->sent(), "D16 C755"), 0u);
}

// The frames of the engine write: the cells of the write list that the
// settings hold, in runs of neighbouring cells, with unlock and relock.
texts engine_write(const settings_t& s)
{
    std::vector<uint8_t> cells = vaveze_zazo::write_cells();
    std::sort(cells.begin(), cells.end());
    std::vector<bank_run> runs;
    // Starting at -2 keeps cell 0 from passing as a neighbour: with -1 it would equal previous +
    // 1, and runs.back() would be called on an empty vector.
    int previous = -2;
    for (uint8_t c : cells) {
        // An empty cell leaves previous alone and so ends the run. With 20, 21 and 23 held and 22
        // empty, the runs are 20 with two values and 23 with one.
        if (!s.bank2[c].has_value()) continue;
        if (c != previous + 1) runs.push_back({c, {}});
        runs.back().values.push_back(s.bank2[c].value());
        previous = c;
    }
    return bank_write_frames(0x0F, 2, runs);
}
// The indicator cell 40 of bank 3, which the write gives back as well.
texts indicator_write(const settings_t& s)
{
    // value() throws on an empty cell, so the settings passed in must hold cell 40.
    return bank_write_frames(0x0F, 3, {{40, {s.bank3[40].value()}}});
}

TEST(Horticulture, AWriteSendsEveryKnownValueExactlyAndAFailedCellLocksTheBank)
{
    vz_bench b;
    b.read_and_edit();
    // C302 puts bank 2 into DTR1, A302 puts cell 2 into DTR0, and 0FC5 is READ MEMORY LOCATION to
    // short address 7.
    const texts psu_test{"D16 C302", "D16 A302", "D16 0FC5"};
    standard_gear_write levels;
    levels.min = b.working().get_parameter(6);
    // Changed on the luminaire since the read: the unedited write brings it back.
    b.sim->get_bank(2)[20] = static_cast<uint8_t>(b.working().bank2[20].value() ^ 0xFF);
    b.sim->set_cell(gear_cell::scene0 + 3, 10);
    b.sim->set_cell(gear_cell::power_on, 1);
    EXPECT_EQ(b.io.write_device(*b.bench->device, b.working()), io_success);
    // The whole sequence is compared, so the order counts too: levels, PSU test, engine cells,
    // indicator. An extra frame would fail the test as well.
    EXPECT_EQ(b.bench->sent(),
              (levels.frames(0x0F) + psu_test + engine_write(b.working()) + indicator_write(b.working())));
    EXPECT_EQ(bank_byte(*b.sim, 2, 20), b.working().bank2[20].value());
    EXPECT_EQ(b.sim->cell(gear_cell::scene0 + 3), 255);
    EXPECT_EQ(b.sim->cell(gear_cell::power_on), 254);

    b.bench->clear();
    dali_scenes_adapter(&b.working()).set_scene_level(3, 90);
    b.working().bank2[20] = 0x33;
    b.working().bank2[21] = 0x34;
    b.working().bank2[26] = 0x01;  // the alarm byte: not in the write list
    b.working().bank3[40] = 0x41;
    EXPECT_EQ(b.io.write_device(*b.bench->device, b.working()), io_success);
    levels.scenes[3] = 90;
    // The last write is spelled out: bank 3 in DTR1, cell 2 in DTR0, ENABLE WRITE MEMORY twice,
    // then 55 to unlock; cell 0x28 (40) gets 41; cell 2 gets FF to lock the bank again.
    EXPECT_EQ(b.bench->sent(), (levels.frames(0x0F) + psu_test + engine_write(b.working()) +
                                texts{"D16 C303", "D16 A302", "D16x2 0F81", "D16 C755", "D16 A328", "D16x2 0F81",
                                      "D16 C741", "D16 A302", "D16x2 0F81", "D16 C7FF"}));  // bank 3 cell 40
    EXPECT_EQ(bank_byte(*b.sim, 2, 21), 0x34);
    EXPECT_EQ(bank_byte(*b.sim, 2, 26), 0);
    EXPECT_EQ(bank_byte(*b.sim, 3, 40), 0x41);

    // A scene set with one level unknown sends no scene at all.
    b.bench->clear();
    dali_scenes_adapter(&b.working()).set_scene_level(4, 91);
    b.working().clear_parameter(settings_t::scenes_cell + 7);
    EXPECT_EQ(b.io.write_device(*b.bench->device, b.working()), io_success);
    const texts sent = b.bench->sent();
    // The range taken below would run past the end of a shorter list, so the test has to stop
    // here.
    ASSERT_GE(sent.size(), 11u);
    // 5B is the 91 just set, and 44 is SET SCENE for scene 4 (40 + 4).
    EXPECT_EQ(count_of(sent, "D16x2 DTR(5B) 0F44"), 0u);
    // The PSU test follows directly on the parameters, which leaves no room for a frame of any
    // other scene either.
    EXPECT_EQ(texts(sent.begin(), sent.begin() + 11), (levels.parameters(0x0F) + psu_test));

    // The gear does not take cell 45: the write fails, bank 2 is locked again.
    b.bench->clear();
    // Cells 44 and 45 are neighbours and go out in one run: 44 is taken before 45 fails, so the
    // bank is already unlocked at that moment.
    b.sim->get_bank(2).cells[45].reset();
    b.working().bank2[44] = 0x01;
    b.working().bank2[45] = 0x02;
    EXPECT_EQ(b.io.write_device(*b.bench->device, b.working()), io_command_failed);
    EXPECT_EQ(bank_byte(*b.sim, 2, 2), 0xFF);
    // The held copy takes over a cell the gear accepted even though the write as a whole fails.
    EXPECT_EQ(b.held().bank2[44], optional_byte(0x01));
    EXPECT_EQ(b.io.messages, std::vector<std::wstring>{L"There were some problems writing device parameters!"});
}

TEST(Horticulture, TheUnitAlarmAndCounterOperations)
{
    vz_bench b;
    b.read_and_edit();
    // Set on the twin after the read, so the held values checked below must come from the poll.
    b.sim->get_bank(2)[27] = 0x05;
    b.sim->get_bank(2)[26] = 0x09;
    b.sim->get_bank(2)[30] = 0x07;

    EXPECT_TRUE(b.io.poll_alarm_state(*b.bench->device));
    EXPECT_EQ(b.held().bank2[26], optional_byte(0x09));
    EXPECT_EQ(b.held().bank2[27], optional_byte(0x05));

    EXPECT_TRUE(b.io.disable_unit(*b.bench->device));
    // 05 becomes 85: disabling sets bit 7 and keeps the low bits. Clearing the alarms later drops
    // those low bits (80), and enabling drops bit 7 (00).
    EXPECT_EQ(bank_byte(*b.sim, 2, 27), 0x85);
    EXPECT_EQ(b.held().bank2[27], optional_byte(0x85));
    b.bench->clear();
    EXPECT_FALSE(b.io.disable_unit(*b.bench->device)) << "already disabled";
    EXPECT_EQ(count_of(b.bench->sent(), "D16 C755"), 0u) << "nothing written";

    EXPECT_TRUE(b.io.clear_alarms(*b.bench->device));
    EXPECT_EQ(bank_byte(*b.sim, 2, 26), 0);
    EXPECT_EQ(bank_byte(*b.sim, 2, 27), 0x80) << "the disabled bit stays";

    EXPECT_TRUE(b.io.enable_unit(*b.bench->device));
    EXPECT_EQ(bank_byte(*b.sim, 2, 27), 0x00);
    EXPECT_EQ(bank_byte(*b.sim, 2, 30), 0x00);
    EXPECT_EQ(b.held().bank2[30], optional_byte(0));

    b.sim->get_bank(2)[78] = 5;
    b.sim->get_bank(2)[94] = 6;
    b.sim->get_bank(2)[28] = 7;
    b.bench->clear();
    EXPECT_TRUE(b.io.clear_counters(*b.bench->device, 0x08));
    EXPECT_EQ(count_of(b.bench->sent(), "D16 C755"), 0u) << "mask 8 clears nothing";
    EXPECT_EQ(b.held().bank2[78], optional_byte(5)) << "but reads the bank back";
    // 0x11 sets bits 0 and 4, which between them cover all three cells changed above.
    EXPECT_TRUE(b.io.clear_counters(*b.bench->device, 0x11));
    for (uint8_t c : {78, 94, 28}) EXPECT_EQ(bank_byte(*b.sim, 2, c), 0) << int(c);
    EXPECT_EQ(b.held().bank2[94], optional_byte(0));
    // Here c is the bank and 2 the cell: the lock bytes of both banks must read FF once the
    // operations are done.
    for (uint8_t c : {2, 3}) EXPECT_EQ(bank_byte(*b.sim, c, 2), 0xFF);
}

TEST(Horticulture, OptionalEngineCellsMayBeMissingWithoutAMessage)
{
    vz_bench b;
    // The gear may lack these cells: they stay empty in the settings and the read still counts as
    // a full success.
    for (uint8_t c : {13, 15, 16}) b.sim->get_bank(2).cells[c].reset();
    EXPECT_EQ(b.io.read_device(*b.bench->device), io_success);
    EXPECT_TRUE(b.io.messages.empty());
    EXPECT_FALSE(b.held().bank2[13].has_value());

    // Cell 4 is not optional, so the same kind of gap now makes the read partial and adds a
    // message.
    b.sim->get_bank(2).cells[4].reset();
    EXPECT_EQ(b.io.read_device(*b.bench->device), io_partial);
    EXPECT_EQ(b.io.messages, std::vector<std::wstring>{L"There were some problems reading device parameters!"});
}

TEST(Horticulture, SettingsRecordRoundTripAndConversion)
{
    settings_t s;
    s.set_parameter(settings_t::power_on_level_cell, 180);
    s.bank2[27] = 0x81;
    s.bank3[88] = 23;
    platform::CArchive out;
    s.Serialize(out);
    platform::CArchive in(out.buffer());
    settings_t loaded;
    loaded.Serialize(in);
    // Nothing left over means that loading consumed exactly the bytes that saving produced.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(loaded.get_parameter(settings_t::power_on_level_cell), 180);
    EXPECT_EQ(loaded.bank2[27], optional_byte(0x81));
    EXPECT_EQ(loaded.bank3[88], optional_byte(23));
    EXPECT_EQ(loaded.bank2.bank_number(), 2);
    EXPECT_EQ(loaded.bank3.bank_number(), 3);
    EXPECT_FALSE(loaded.has_groups());

    // A newer record is refused and leaves the object as it was.
    std::vector<uint8_t> bytes = out.buffer();
    platform::CArchive probe;
    // The qualified call bypasses the override and writes only the DALI-2 part, so the probe's
    // length is the offset of the byte that follows it. An ordinary virtual call would write the
    // full record and the index would land past its end.
    static_cast<BaseDALI2DeviceSettings&>(s).BaseDALI2DeviceSettings::Serialize(probe);
    bytes[probe.buffer().size()] = 2;  // the version after the DALI-2 part
    platform::CArchive newer(bytes);
    EXPECT_ANY_THROW(loaded.Serialize(newer));
    EXPECT_EQ(loaded.bank2[27], optional_byte(0x81));

    BaseClass0_DeviceSettings old;
    old.scene_levels.fill(0);
    old.scene_levels[5] = 66;
    old.system_failure_level = 12;
    // One bit vouches for the whole scene array, which is why the array is filled before a single
    // scene is set.
    old.validity.set(BaseClass0_DeviceSettings::scenes_bit);
    old.validity.set(BaseClass0_DeviceSettings::system_failure_level_bit);
    const settings_t made(old);
    EXPECT_EQ(made.get_parameter(settings_t::scenes_cell + 5), 66);
    EXPECT_EQ(made.get_parameter(settings_t::system_failure_level_cell), 12);
    // The power-on bit was never set in the old record, so the conversion leaves that cell empty
    // instead of taking over the member's value.
    EXPECT_FALSE(made.has_parameters(settings_t::power_on_level_cell, 1));
}

}  // namespace
