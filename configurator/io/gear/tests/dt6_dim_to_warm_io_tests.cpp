// DT6 dim-to-warm gear against the small device with its banks 2, 3 and 4.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/dt6_dim_to_warm_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/settings/class0_gear_settings.h"
#include "platform/logging/logger.h"

namespace {

// Runs the dim-to-warm reads and writes against a simulated device and compares the exact frames
// sent, the device's cells and the settings held afterwards. The usual path is a read into the
// held settings, a copy into the working settings, an edit of that copy and a write. Which cells
// and steps take part depends on the feature numbers given to the bench; they reach the IO code
// through a global hook, so two benches must not be alive at once.
constexpr uint8_t sa = 9;  // address byte 13
using settings_t = DT6_Vor2Ezir_DeviceSettings;

// The hook lambda captures nothing and looks the numbers up here. The set outlives a bench, so the
// constructor assigns it whole and no number carries over to the next test.
std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

// peer is a borrowed pointer to the device that bench owns, so it is valid only as long as bench
// lives.
struct dt6_bench {
    explicit dt6_bench(std::set<int> with = {})
    {
        features() = std::move(with);
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        auto owned = std::make_unique<test_dali_device>(sa);
        // Taken before the move below, which leaves owned empty.
        peer = owned.get();
        peer->make_bank(2, 12);
        // The table read goes up to cell 66, so the bank has to reach that far. The tests rely on
        // data cells starting as 0x10 plus their number: cell 4 as 0x14, cell 66 as 0x52.
        peer->make_bank(3, 66);
        peer->make_bank(4, 4);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{6});
        bench->device->version_number = 0x08;
        bench->device->settings = std::make_shared<settings_t>();
        bench->device->settings_backup = std::make_shared<settings_t>();
    }
    ~dt6_bench() { adapter_services().device_supports_feature = nullptr; }
    // An unchecked cast, valid only while the device holds settings_t. A test that puts another
    // class in must look at the result with dynamic_cast instead.
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    settings_t& working() { return static_cast<settings_t&>(*bench->device->settings_backup); }
    // A failed ASSERT leaves only this helper, and the calling test goes on. The log is cleared
    // last, so sent() then shows the frames of the write alone.
    void read_and_edit()
    {
        ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
    // Builds the step list without running it, so the names can be checked with no bus traffic.
    std::vector<std::string> step_names(io_actions kind)
    {
        std::vector<std::string> out;
        for (const io_action& a : io.get_io_action_vector(kind, *bench->device)) out.push_back(a.name);
        return out;
    }
    test_dali_device* peer;
    std::unique_ptr<gear_test_bench> bench;
    DT6Vor2EzirIO io;
};

// Address byte 13 is short address 9 as a command: 9 * 2 + 1 = 0x13. The queries are gear present
// (91), actual level (A0) and the two halves of the groups (C0, C1).
const texts framework_write{"D16 1391", "D16 13A0", "D16 13C0", "D16 13C1"};
const texts device_types{"D16 1399"};  // asked again after the settings went out

optional_byte cell(const settings_t& s, uint8_t bank, unsigned c) { return s.get_memory_bank(bank).cells[c]; }

// A run is a first cell with the values that follow it without a gap; cells further on need a run
// of their own.
texts bank_frames(uint8_t bank, const std::vector<bank_run>& runs) { return bank_write_frames(0x13, bank, runs); }

TEST(Dt6DimToWarm, WithoutTheFeaturesOnlyBank2Cells3To5AreReadAndWritten)
{
    dt6_bench b;
    const auto reads = b.step_names(io_read);
    EXPECT_EQ(reads.back(), "Reading settings") << "no table step without feature 96";
    EXPECT_EQ(b.step_names(io_write).back(), "Writing settings");

    b.read_and_edit();
    for (unsigned c = 3; c <= 5; ++c) EXPECT_EQ(cell(b.held(), 2, c), optional_byte(uint8_t(0x10 + c))) << c;
    EXPECT_FALSE(cell(b.held(), 2, 8).has_value());
    EXPECT_FALSE(b.held().has_bank(3));
    EXPECT_EQ(dali_parameters_adapter(&b.held()).get_power_on_level(), 254);

    // Changed behind the program's back: the unedited write brings it back.
    b.peer->scenes[3] = 9;
    b.peer->banks[2].cells[4] = 0x99;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_EQ(b.bench->sent(),
              framework_write + standard_gear_write{}.frames(0x13) + bank_frames(2, {{3, {0x13, 0x14, 0x15}}}) + device_types);
    // The read found 255, which means not in the scene, so the level 9 stored since then is taken
    // out again.
    EXPECT_EQ(b.peer->scenes[3], 255);
    EXPECT_EQ(b.peer->banks[2].cells[4], 0x14);

    b.bench->clear();
    dali_scenes_adapter(&b.working()).set_scene_level(3, 77);
    b.working().get_memory_bank(2).cells[4] = 0x01;
    b.working().get_memory_bank(2).cells[9] = 0x09;  // feature 97 missing: never written
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    standard_gear_write levels;
    levels.scenes[3] = 77;
    // Only cell 4 was edited, yet cells 3 and 5 go out with it: the write sends known values, not
    // differences.
    EXPECT_EQ(b.bench->sent(),
              framework_write + levels.frames(0x13) + bank_frames(2, {{3, {0x13, 0x01, 0x15}}}) + device_types);
    EXPECT_EQ(b.peer->scenes[3], 77);
    EXPECT_EQ(b.peer->banks[2].cells[4], 0x01);
    EXPECT_EQ(b.peer->banks[2].cells[9], 0x19);
    EXPECT_TRUE(b.peer->is_locked(2));
}

TEST(Dt6DimToWarm, TheFeaturesAddTheFurtherSettingsAndTheWholeTable)
{
    // Feature 96 brings the bank 3 table step, feature 97 the bank 2 cells from 8 on.
    dt6_bench b({96, 97});
    EXPECT_EQ(b.step_names(io_read).back(), "Reading Vor2Ezir table");
    b.read_and_edit();
    for (unsigned c = 8; c <= 11; ++c) EXPECT_EQ(cell(b.held(), 2, c), optional_byte(uint8_t(0x10 + c))) << c;
    EXPECT_EQ(cell(b.held(), 3, 3), optional_byte(uint8_t(0x13)));
    EXPECT_EQ(cell(b.held(), 3, 66), optional_byte(uint8_t(0x10 + 66)));

    b.working().get_memory_bank(2).cells[10] = 0x0A;
    b.working().get_memory_bank(2).cells[11] = 0x0B;  // read, never written
    b.working().get_memory_bank(3).cells[40] = 0x28;
    std::vector<uint8_t> table;
    // 64 values for cells 3 to 66. Cell 40 would be 0x38 as read and is 0x28 after the edit.
    for (unsigned c = 3; c <= 66; ++c) table.push_back(c == 40 ? 0x28 : static_cast<uint8_t>(0x10 + c));
    // Cells 6 and 7 are not part of the settings, so the write needs two runs, and the second
    // stops at cell 10.
    const texts settings = bank_frames(2, {{3, {0x13, 0x14, 0x15}}, {8, {0x18, 0x19, 0x0A}}});
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    // The table goes out last, after the device types were asked again.
    EXPECT_EQ(b.bench->sent(),
              framework_write + standard_gear_write{}.frames(0x13) + settings + device_types + bank_frames(3, {{3, table}}));
    EXPECT_EQ(b.peer->banks[2].cells[11], 0x1B);
    EXPECT_EQ(b.peer->banks[3].cells[40], 0x28);
    EXPECT_TRUE(b.peer->is_locked(2));
    EXPECT_TRUE(b.peer->is_locked(3));
}

TEST(Dt6DimToWarm, AFailedTableCellLeavesTheBankLockedAndTheWriteFailed)
{
    dt6_bench b({96});
    b.read_and_edit();
    b.working().get_memory_bank(3).cells[10] = 0x01;
    b.working().get_memory_bank(3).cells[11] = 0x02;
    // Three failures in a row for cell 11, so that repeated attempts do not save it. The write
    // must still close the bank afterwards.
    b.peer->write_faults[{3, 11}] = {-2, -2, -2};
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_TRUE(b.peer->is_locked(3));
    // The held settings follow the device cell by cell: cell 10 takes the new 0x01, cell 11 stays
    // at 0x1B.
    EXPECT_EQ(cell(b.held(), 3, 10), optional_byte(uint8_t(0x01))) << "the cell the device took";
    EXPECT_EQ(cell(b.held(), 3, 11), optional_byte(uint8_t(0x10 + 11))) << "the cell it did not";
}

TEST(Dt6DimToWarm, StepCountsStoreCommandAndTheTableReadOfAnotherClass)
{
    dt6_bench b;
    settings_t empty;
    EXPECT_EQ(b.io.get_write_step_count(*b.bench->device, empty), 10);
    settings_t full;
    full.set_parameter(9, 1);
    full.set_parameter(10, 2);
    for (unsigned c = 30; c < 46; ++c) full.set_parameter(c, 3);
    for (unsigned c = 3; c <= 5; ++c) full.get_memory_bank(2).cells[c] = 0;
    // 21 cells were filled but the count grows by 26, from 10 to 36, so it is not simply one step
    // per cell.
    EXPECT_EQ(b.io.get_write_step_count(*b.bench->device, full), 36);
    BaseDALI2Gear_DeviceSettings other;
    EXPECT_EQ(b.io.get_write_step_count(*b.bench->device, other), 0);
    // With the identification still to be read the count is 43 higher: 78 against 35.
    b.bench->device->ident_read = false;
    EXPECT_EQ(b.io.get_read_step_count(*b.bench->device), 78);
    b.bench->device->ident_read = true;
    EXPECT_EQ(b.io.get_read_step_count(*b.bench->device), 35);
    // The family's own step counts are the same numbers.
    EXPECT_EQ(b.io.get_read_specific_step_count(*b.bench->device), 35);
    EXPECT_EQ(b.io.get_write_specific_step_count(*b.bench->device, full), 36);
    EXPECT_EQ(b.io.get_write_specific_step_count(*b.bench->device, other), 0);

    b.peer->banks[4].writable[1] = true;  // the command cell
    EXPECT_TRUE(DT6Vor2EzirIO::store_parameters_as_defaults(*b.bench->device, std::chrono::milliseconds(0)));
    // Selects bank 4, writes 55 to lock cell 2, stores 01 in cell 1 and locks again with FF. The
    // log was not cleared before, so this also shows that counting steps sends nothing.
    EXPECT_EQ(b.bench->sent(), (texts{"D16 C304", "D16 A302", "D16x2 1381", "D16 C755", "D16 A301", "D16 C701",
                                      "D16 A302", "D16 C7FF"}));
    EXPECT_EQ(b.peer->banks[4].cells[1], 0x01);
    EXPECT_TRUE(b.peer->is_locked(4));

    // The store did not go out: the bank is closed again all the same.
    b.bench->clear();
    b.peer->write_faults[{4, 1}] = {-3, -3, -3};  // garbled every time
    EXPECT_FALSE(DT6Vor2EzirIO::store_parameters_as_defaults(*b.bench->device, std::chrono::milliseconds(0)));
    EXPECT_TRUE(b.peer->is_locked(4));

    // DALI-1 gear settings become dim-to-warm settings that keep their values.
    auto old = std::make_shared<BaseClass0_DeviceSettings>();
    old->max_level = 200;
    old->validity.set(BaseClass0_DeviceSettings::max_level_bit);
    b.bench->device->settings = old;
    // This bench has no feature 96, yet the table is read: the feature decides whether the step is
    // listed, not what the function does when called directly.
    EXPECT_EQ(DT6Vor2EzirIO::read_vor2ezir_table(*b.bench->device), io_success);
    auto* made = dynamic_cast<settings_t*>(b.bench->device->settings.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dali_parameters_adapter(made).get_max_level(), 200);
    EXPECT_EQ(cell(*made, 3, 3), optional_byte(uint8_t(0x13)));
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty text, so the search for a log line then fails the
// test.
std::string log_text(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Each of the four read queries that gets no answer writes an error line
// with the bus result code and fails its step; the scenes read before the
// silent one stay.
TEST(Dt6DimToWarm, AnUnansweredReadQueryIsLoggedWithItsCode)
{
    // The last opcode is B0 + 7, the query for the level of scene 7.
    struct silent_query {
        uint8_t opcode;
        const char* step;
        const char* line;
    } rows[] = {
        {0x90, "Reading Device Status", "Exception code -2 when reading device status"},
        {0xA3, "Reading Power On Level", "Exception code -2 when reading power on level"},
        {0xA4, "Reading System Failure Level", "Exception code -2 when reading system fail level"},
        {0xB7, "Reading Scenes", "Exception code -2 when reading scenes"},
    };
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dt6_read_log";
    std::filesystem::create_directories(dir);
    for (const silent_query& r : rows) {
        const std::filesystem::path log = dir / "presdan.log";
        ASSERT_TRUE(logging::add_log_file(log, false, logging::verbosity_max));
        dt6_bench b;
        b.peer->silent.insert(r.opcode);
        b.peer->scenes[6] = 66;
        // Starts as success so that a step name matching nothing fails the check below. Only the
        // matching step is run.
        io_results_t step = io_success;
        for (io_action& a : b.io.get_io_action_vector(io_read, *b.bench->device))
            if (a.name == r.step) step = a.action();
        // The log must be flushed and detached before it is read, and detached before the next
        // round adds the same path again.
        logging::flush();
        logging::remove_log_files();
        EXPECT_EQ(step, io_not_supported) << r.step;
        EXPECT_NE(log_text(log).find(r.line), std::string::npos) << r.line;
        if (r.opcode == 0xB7) {
            // Scenes are asked in ascending order, so scene 6 is already stored when scene 7 stays
            // silent, and cell 7 remains unknown.
            EXPECT_EQ(dali_scenes_adapter(&b.held()).get_scene_level(6), 66) << "read before";
            EXPECT_FALSE(b.held().has_parameters(BaseDALI2Gear_DeviceSettings::scenes_cell + 7, 1));
        }
        if (r.opcode == 0x90) EXPECT_FALSE(b.bench->device->is_valid(device_valid::status));
    }
    std::filesystem::remove_all(dir);
}
