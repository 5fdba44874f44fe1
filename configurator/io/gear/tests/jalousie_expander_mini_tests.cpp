// The blinds controller and the expander mini against their simulated
// twins: a read fills bank 2 with the family's cells, a write sends every
// cell it knows, exactly in its frames, a failed cell leaves the bank locked, and the cells a
// write needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "configurator/io/gear/expander_mini_io.h"
#include "configurator/io/gear/jalousie_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/simulation/sim_dali2_leaves.h"

namespace {

// An absent cell comes back as 0xEE rather than throwing, so a comparison with a lock byte of 0xFF
// or a test value such as 0x4D fails as an ordinary mismatch.
uint8_t bank_byte(SimDALI2Gear& gear, uint8_t bank, unsigned cell)
{
    return gear.get_bank(bank)[cell].value_or(0xEE);
}

constexpr uint8_t sa = 6;  // address byte 0D

// Frames that both families put ahead of their own in every write checked here. They go out even
// when the family part then fails or sends nothing, so those cases compare with this prefix, not
// with an empty list.
const texts framework_write{"D16 0D91", "D16 0DA0", "D16 0DC0", "D16 0DC1"};

template <class Sim, class Settings, class IO>
struct family_bench {
    // The raw pointer is taken before ownership moves into the bench, because the unique_ptr is
    // null afterwards. The gear bench fills in base settings of its own, so both must be replaced
    // by the family's type before held() or working() does its static_cast.
    explicit family_bench(std::unique_ptr<Sim> owned)
    {
        sim = owned.get();
        sim->set_short_address(sa);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{});
        bench->device->settings = std::make_shared<Settings>();
        bench->device->settings_backup = std::make_shared<Settings>();
    }
    Settings& held() { return static_cast<Settings&>(*bench->device->settings); }
    Settings& working() { return static_cast<Settings&>(*bench->device->settings_backup); }
    // Clearing the log last means a following sent() holds the write's frames alone. The ASSERT
    // returns only from this helper: after a failed read the test goes on, with the working
    // settings not yet copied.
    void read_and_edit()
    {
        ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
    // Writes the working settings as they stand and empties the log, so calls can be chained.
    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
    texts unchanged_write()
    {
        EXPECT_EQ(io.run_io_actions(io_write, *bench->device), io_success);
        texts out = bench->sent();
        bench->clear();
        return out;
    }
    // Lists the steps without running them, so no write or read results are needed first.
    std::vector<std::string> step_names(io_actions kind)
    {
        std::vector<std::string> out;
        for (const io_action& a : io.get_io_action_vector(kind, *bench->device)) out.push_back(a.name);
        return out;
    }
    Sim* sim;
    std::unique_ptr<gear_test_bench> bench;
    IO io;
};

using jalousie_bench = family_bench<SimDALI_Jalousie_NVT, DALI2_Jalousie_DeviceSettings, dali2_jalousie_io>;

// The frames of a sequence write: cells 3..5 and the read-and-written cells
// of the four records, at 0x40 + cell unless edited.
texts sequence_write(const std::map<unsigned, uint8_t>& edited)
{
    const auto v = [&](unsigned c) {
        const auto it = edited.find(c);
        return it != edited.end() ? it->second : static_cast<uint8_t>(0x40 + c);
    };
    std::vector<bank_run> runs{{3, {v(3), v(4), v(5)}}};
    // Cell r + 1 of a record is not written, so each record needs two runs and the pointer is set
    // anew for both. For r = 10 that is A30A with the value 4A, then A30C with 4C, 4D, 4E.
    for (unsigned r : {10u, 17u, 24u, 31u}) {
        // The cast is required: r is unsigned, and narrowing it inside braces would not compile.
        runs.push_back({static_cast<uint8_t>(r), {v(r)}});
        runs.push_back({static_cast<uint8_t>(r + 2), {v(r + 2), v(r + 3), v(r + 4)}});
    }
    return bank_write_frames(0x0D, 2, runs);
}

TEST(BlindsController, TheSequenceCellsAreReadAndEveryKnownOneWritten)
{
    std::vector<unsigned> cells;
    for (const bank_location& c : jalousie_sequence_cells()) {
        EXPECT_EQ(c.bank, 2);
        cells.push_back(c.cell);
    }
    // Records are seven cells long, starting at 10, 17, 24 and 31; of each, offsets 0, 2, 3 and 4
    // belong to the sequence.
    EXPECT_EQ(cells, (std::vector<unsigned>{3, 4, 5, 10, 12, 13, 14, 17, 19, 20, 21, 24, 26, 27, 28, 31, 33, 34, 35}));

    jalousie_bench b(std::make_unique<SimDALI_Jalousie_NVT>(1, 3));
    // Every cell gets its own value up to 37, the last cell of the last record (31 + 6), so a read
    // or write that lands one cell off shows up.
    for (unsigned c = 3; c <= 37; ++c) b.sim->get_bank(2)[c] = static_cast<uint8_t>(0x40 + c);
    EXPECT_TRUE(b.io.needs_read(*b.bench->device));
    EXPECT_EQ(b.step_names(io_read).back(), "Reading Sequences");
    b.read_and_edit();
    const DALI2MemoryBank& bank = b.held().get_memory_bank(2);
    for (unsigned c : cells) EXPECT_EQ(bank[c], optional_byte(uint8_t(0x40 + c))) << c;
    // The gear does answer for these cells, so an empty value here proves the read skips them and
    // not that they were unavailable.
    for (unsigned r : {10u, 17u, 24u, 31u})
        for (unsigned c : {r + 1, r + 5, r + 6}) EXPECT_FALSE(bank[c].has_value()) << "record cell " << c;

    // Changed on the controller since the read: the unedited write brings it back.
    b.sim->get_bank(2)[13] = 0x00;
    EXPECT_EQ(b.unchanged_write(), framework_write + sequence_write({}));
    EXPECT_EQ(bank_byte(*b.sim, 2, 13), 0x40 + 13);

    // Cell 4 lies in the leading run; 20 and 21 are offsets 3 and 4 of the record at 17. Only
    // values change in the expected frames, not their number or order.
    b.working().get_memory_bank(2)[4] = 0x01;
    b.working().get_memory_bank(2)[20] = 0x02;
    b.working().get_memory_bank(2)[21] = 0x03;
    b.working().get_memory_bank(2)[22] = 0x04;  // record cell 5: never written
    const texts edited = framework_write + sequence_write({{4, 0x01}, {20, 0x02}, {21, 0x03}});
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_EQ(b.bench->sent(), edited);
    EXPECT_EQ(bank_byte(*b.sim, 2, 21), 0x03);
    EXPECT_EQ(bank_byte(*b.sim, 2, 22), 0x40 + 22);
    b.bench->clear();
    // A second write repeats all the frames although the gear already holds these values: what is
    // sent does not depend on a difference from the held settings.
    EXPECT_EQ(b.unchanged_write(), edited);

    // Write settings without bank 2: failure, no frame of the family's own.
    b.working().banks.erase(2);
    b.bench->clear();
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_EQ(b.bench->sent(), framework_write);
}

TEST(BlindsController, AFailedCellLeavesTheBankLockedAndTheDefaultsStore)
{
    jalousie_bench b(std::make_unique<SimDALI_Jalousie_NVT>(1, 3));
    b.read_and_edit();
    // With the cell gone from the twin its write cannot succeed. Cell 26 comes just before it in
    // the same run (24 + 2, 24 + 3), so one run has both a stored and a failed cell.
    b.sim->get_bank(2).cells[27].reset();
    b.working().get_memory_bank(2)[26] = 0x07;
    b.working().get_memory_bank(2)[27] = 0x08;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_EQ(bank_byte(*b.sim, 2, 2), 0xFF);
    // Held settings follow the gear cell by cell: 26 was taken before the failure and is updated,
    // while 27 must not claim the value that never arrived.
    EXPECT_EQ(b.held().get_memory_bank(2)[26], optional_byte(0x07));
    EXPECT_NE(b.held().get_memory_bank(2)[27], optional_byte(0x08));

    b.bench->clear();
    EXPECT_TRUE(store_jalousie_parameters_as_defaults(*b.bench->device, std::chrono::milliseconds(0)));
    // Here the bank is 3 and the trigger is a 1 in cell 1. Unlike the bank 2 writes, the enable
    // frame goes out once, and moving the pointer to cell 1 and back to the lock byte does not
    // repeat it.
    EXPECT_EQ(b.bench->sent(), (texts{"D16 C303", "D16 A302", "D16x2 0D81", "D16 C755", "D16 A301", "D16 C701",
                                      "D16 A302", "D16 C7FF"}));
}

// The service hook captures nothing and looks the set up here on each call, so the set is shared
// by all benches and two expander benches must not be alive at once.
std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

struct expander_bench : family_bench<SimDALIExpanderMini, DALIExpanderMini_DeviceSettings, dali_expander_mini_io> {
    explicit expander_bench(std::set<int> with) : family_bench(std::make_unique<SimDALIExpanderMini>(1, 9))
    {
        features() = std::move(with);
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        for (unsigned c = 3; c <= 10; ++c) sim->get_bank(2)[c] = static_cast<uint8_t>(0x20 + c);
    }
    // The hook is global and would outlast the bench, answering later tests from this one's
    // feature set.
    ~expander_bench() { adapter_services().device_supports_feature = nullptr; }
};

TEST(ExpanderMini, TheFeaturesDecideWhichCellsAreReadAndWritten)
{
    struct feature_case {
        std::set<int> features;
        std::vector<unsigned> read;     // bank 2 cells the settings hold after the read
        std::vector<unsigned> written;  // cells a write of all-changed settings sends
    };
    // Feature 137 adds cell 8 to the read, while 138 and 139 add cells 9 and 10 to both read and
    // write.
    const feature_case cases[] = {
        {{}, {0, 1, 2, 3, 4, 5, 6, 7}, {3, 5, 6, 7, 8}},  // 8 goes out when the settings hold it
        {{137}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {3, 5, 6, 7, 8}},
        {{137, 138, 139}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {3, 5, 6, 7, 8, 9, 10}},
    };
    for (const feature_case& c : cases) {
        expander_bench b(c.features);
        b.sim->get_bank(2)[1] = 0;  // the twin leaves location 1 out; here it answers
        b.read_and_edit();
        std::vector<unsigned> read;
        for (unsigned cell = 0; cell <= 12; ++cell)
            if (b.held().get_memory_bank(2)[cell].has_value()) read.push_back(cell);
        EXPECT_EQ(read, c.read);
        // The values of the cells a write sent, in order.
        const auto written_values = [](const texts& frames) {
            // Keeps the data of the plain C7 frames: "D16 C723" gives 0x23. Unlock and relock are
            // dropped by value, so test data must not be 0x55 or 0xFF; the values used stay at or
            // below 0x2A.
            std::vector<unsigned> out;
            for (const std::string& f : frames)
                if (f.rfind("D16 C7", 0) == 0 && f != "D16 C755" && f != "D16 C7FF")
                    out.push_back(std::stoul(f.substr(6), nullptr, 16));
            return out;
        };
        // Unedited: every cell it writes and read goes out as it was read.
        std::vector<unsigned> as_read;
        // Without feature 137, cell 8 is in the written list but was never read, so the unedited
        // write gives 23, 25, 26, 27 only.
        for (unsigned cell : c.written)
            if (std::count(c.read.begin(), c.read.end(), cell)) as_read.push_back(0x20 + cell);
        EXPECT_EQ(written_values(b.unchanged_write()), as_read);
        // Each cell is given its own number, so the values sent can be compared directly with the
        // list of cells. Cells 4, 9 and 10 are filled even where they must not go out, which shows
        // that a held value alone is not enough.
        for (unsigned cell = 3; cell <= 10; ++cell) b.working().get_memory_bank(2)[cell] = static_cast<uint8_t>(cell);
        EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
        EXPECT_EQ(written_values(b.bench->sent()), c.written);
        EXPECT_EQ(bank_byte(*b.sim, 2, 4), 0x24) << "cell 4 is only read";
        EXPECT_EQ(bank_byte(*b.sim, 2, 2), 0xFF);
    }
}

TEST(ExpanderMini, AWriteItsFramesAMissingCellAndAFailedCell)
{
    expander_bench b({138});
    b.read_and_edit();
    EXPECT_FALSE(b.io.needs_read(*b.bench->device));
    // Unlike the blinds controller, this family also sends the standard level, fade and scene
    // frames before its bank cells.
    const texts levels = framework_write + standard_gear_write{}.frames(0x0D);
    b.working().get_memory_bank(2)[6] = 0x16;
    b.working().get_memory_bank(2)[7] = 0x17;
    b.working().get_memory_bank(2)[9] = 0x19;
    b.working().get_memory_bank(2)[4].reset();  // only read: not needed
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    // The gap at cell 4 splits the first cells into two runs. Cell 8 is absent because, without
    // feature 137, the read left it empty, and that does not stop the write.
    EXPECT_EQ(b.bench->sent(),
              levels + bank_write_frames(0x0D, 2, {{3, {0x23}}, {5, {0x25, 0x16, 0x17}}, {9, {0x19}}}));
    const texts base = levels;

    b.bench->clear();
    // Cell 5 is required, unlike 4 and 8: with it empty the whole bank write is dropped, including
    // the edited cell 3, and the bank is not even unlocked.
    b.working().get_memory_bank(2)[5].reset();
    b.working().get_memory_bank(2)[3] = 0x03;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_nothing_done);
    EXPECT_EQ(b.bench->sent(), base) << "a cell the write needs is missing: nothing of its own";

    b.bench->clear();
    b.working().get_memory_bank(2)[5] = 0x25;
    // Cell 9 is the last run, so cell 3 has already been written when the failure comes; its value
    // 0x03 stays in the held settings and the bank is still relocked.
    b.sim->get_bank(2).cells[9].reset();
    b.working().get_memory_bank(2)[9] = 0x29;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_EQ(bank_byte(*b.sim, 2, 2), 0xFF);
    EXPECT_EQ(b.held().get_memory_bank(2)[3], optional_byte(0x03));
}

}  // namespace
