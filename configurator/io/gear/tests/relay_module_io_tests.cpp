// The relay modules against the small device with a device-type part and
// the module's banks: cell lists by model and feature, the part steps, the
// application settings and the store of the reset values.

#include <gtest/gtest.h>

#include <set>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/dali1_0_10v_io.h"
#include "configurator/io/gear/phase_dimmer_io.h"
#include "configurator/io/gear/relay_module_io.h"
#include "configurator/io/gear/tests/dt_part_peer.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/io/io_factory.h"
#include "configurator/simulation/sim_dali2_leaves.h"

namespace {

// As a frame's address byte this is (9 << 1) | 1 = 0x13.
constexpr uint8_t sa = 9;  // address byte 13
using settings_t = DALI2_RM_DeviceSettings;

// Read by the captureless feature hook. The benches share it, so in tests with several benches the
// one made last sets the features, and an earlier one must not be asked for its steps any more.
std::set<int>& features()
{
    static std::set<int> f;
    return f;
}

// A type number and a feature set choose the module's cell lists and steps, and part chooses which
// device type the peer plays, 5 or 7. held() and working() are the known and the edited settings,
// while peer->gear gives direct access to the cells on the simulated module.
struct relay_bench {
    relay_bench(int type, std::set<int> with, uint8_t part = 5)
    {
        features() = std::move(with);
        adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
        auto owned = std::make_unique<dt_part_peer>(sa, part);
        // Taken before the bench becomes the owner; valid as long as the bench is.
        peer = owned.get();
        if (part == 5) {
            // Maps the opcode of a part query to the byte the peer answers, so that the part's
            // read step finds its values.
            peer->answers = {{240, 1}, {238, 0}, {242, 0}, {239, 0x80}};
        } else {
            peer->answers = {{240, 8}, {247, 2}, {246, 9}, {241, 0}, {242, 10}, {243, 20}, {244, 30}, {245, 40}};
        }
        peer->gear.make_bank(2, 40);
        peer->gear.make_bank(3, 8);
        // The second argument is the last location, so bank 4 offers cells 3 to 90. Each cell
        // starts as 0x10 plus its location, and the expected values below are built on that.
        peer->gear.make_bank(4, 90);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{part});
        bench->device->type = type;
        bench->device->version_number = 0x08;
        bench->device->settings = std::make_shared<settings_t>();
        bench->device->settings_backup = std::make_shared<settings_t>();
    }
    // Takes the global hook back, so that no later test runs with this feature set.
    ~relay_bench() { adapter_services().device_supports_feature = nullptr; }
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
    // Reads the module, copies the result to the working settings and clears the log. A failed
    // ASSERT ends this helper, not the calling test.
    void read_and_edit()
    {
        ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
    // Lists the locations that have a value, from 3 on; the three cells before that, with the lock
    // byte at 2, are left out.
    std::vector<unsigned> present(const settings_t& s, uint8_t bank) const
    {
        std::vector<unsigned> out;
        // A bank that was never read counts as having no cells, so the const settings are not
        // asked for a bank they lack.
        if (!s.has_bank(bank)) return out;
        for (unsigned c = 3; c < 255; ++c)
            if (s.get_memory_bank(bank).cells[c]) out.push_back(c);
        return out;
    }
    dt_part_peer* peer;
    std::unique_ptr<gear_test_bench> bench;
    dali2_rm_io io;
};

const texts unlock2{"D16 C302", "D16 A302", "D16x2 1381", "D16 C755"};
const texts relock{"D16 A302", "D16x2 1381", "D16 C7FF"};
// Takes the left side by value and extends that copy, so the shared constants stay as they are.
texts operator+(texts a, const texts& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Which bank-2 cells a model reads, and which of them a write sends when
// every readable cell was changed.
struct cell_case {
    int type;
    std::set<int> features;
    std::vector<unsigned> read, written;
};

TEST(RelayModule, EachModelReadsAndWritesItsOwnBank2Cells)
{
    // Features switch cells in and out for the same type: with 152, type 485 has 17, 18 and 32 in
    // place of 11, 12 and 20. Type 443 gains cells 6 and 22 with 133 and 136, or 7 and 20 with 135
    // and 148.
    const std::vector<cell_case> cases{
        {485, {152}, {3, 4, 5, 7, 8, 9, 10, 17, 18, 32}, {3, 5, 7, 8, 9, 10, 17, 18, 32}},
        {485, {}, {3, 4, 5, 7, 8, 9, 10, 11, 12, 20}, {3, 5, 7, 8, 9, 10, 11, 12, 20}},
        {443, {133, 136}, {3, 4, 5, 6, 22}, {3, 5, 6, 22}},
        {443, {135, 148}, {3, 4, 5, 7, 20}, {3, 5, 7, 20}},
        {443, {150}, {3, 4, 5, 7}, {3, 5, 7}},
        {455, {}, {3, 4, 5, 8, 9, 10, 11, 12}, {3, 5}},  // 8..12 only with the application settings
    };
    for (const cell_case& c : cases) {
        relay_bench b(c.type, c.features, c.type == 443 ? 7 : 5);
        b.read_and_edit();
        EXPECT_EQ(b.present(b.held(), 2), c.read) << c.type;
        EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
        // 0xA0 cannot be a starting value, as the bank ends at 0x10 + 40 = 0x38. Cell 4 is set
        // too, to show that the write leaves it out.
        for (unsigned cell : c.read) b.working().get_memory_bank(2).cells[cell] = 0xA0;
        b.bench->clear();
        EXPECT_EQ(b.step(io_write, "Writing Tavrish Specific settings"), io_success) << c.type;
        std::vector<unsigned> written;
        // Looks at the module's own cells and not at the settings, so only values that really
        // arrived are counted.
        for (unsigned cell = 3; cell < 41; ++cell)
            if (b.peer->gear.banks[2].cells[cell] == 0xA0) written.push_back(cell);
        EXPECT_EQ(written, c.written) << c.type;
        EXPECT_TRUE(b.peer->gear.is_locked(2));
    }
}

TEST(RelayModule, AWriteSendsEveryKnownValueAndTheDt5Part)
{
    relay_bench b(485, {152});
    b.read_and_edit();
    DALI2MemoryBank& bank = b.working().get_memory_bank(2);
    bank.cells[4] = 0x44;   // the module's own: never written
    bank.cells[8] = 0x01;
    bank.cells[9] = 0x02;   // follows 8: no new pointer
    bank.cells[32] = 0x03;
    dali_scenes_adapter(&b.working()).set_scene_level(3, 100);
    get_dt5_settings(b.working())->set_cell(DT5_DeviceSettings::dimming_curve, 1);
    // Lets the peer behave like a real part: the value stored by opcode 229 becomes the answer to
    // query 238, so reading it back gives the new curve.
    b.peer->stores[229] = [](dt_part_peer& d, uint8_t v) { d.answers[238] = v; };
    const auto steps = b.io.get_io_action_vector(io_write, *b.bench->device);
    b.bench->clear();
    io_results_t r = io_fold_start;
    // Runs the last four steps of the list without the queries that open a full write, so that the
    // frames can be compared as a whole.
    for (size_t i = steps.size() - 4; i < steps.size(); ++i) r = fold_io_result(r, steps[i].run());
    EXPECT_EQ(finish_io_fold(r), io_success);
    standard_gear_write levels;
    levels.scenes[3] = 100;
    // Cells 3, 5, 7..10, 17..18 and 32 of the model with feature 152.
    const texts cells = bank_write_frames(
        0x13, 2, {{3, {0x13}}, {5, {0x15}}, {7, {0x17, 0x01, 0x02, 0x1A}}, {17, {0x21, 0x22}}, {32, {0x03}}});
    // The order is levels, module cells, then the DT5 part, whose store commands are sent twice
    // each.
    EXPECT_EQ(b.bench->sent(),
              (levels.frames(0x13) + cells +
               texts{"D16x2 DT5 DTR(01) 13E5", "D16x2 DT5 13E0", "D16x2 DT5 DTR(01) 13E4", "D16 139A"}));
    // The module still has 0x10 + 4, although the working settings said 0x44.
    EXPECT_EQ(b.peer->gear.banks[2].cells[4], 0x14);
    EXPECT_EQ(b.held().get_memory_bank(2).cells[32], optional_byte(uint8_t(0x03)));

    // Written once, and a module changed since is brought back by the next write.
    b.peer->gear.banks[2].cells[8] = 0x77;
    b.bench->clear();
    EXPECT_EQ(b.step(io_write, "Writing Tavrish Specific settings"), io_success);
    // The same cells go out again in full, since the write does not compare with held(), which
    // knows nothing of the change on the module.
    EXPECT_EQ(b.bench->sent(), cells);
    EXPECT_EQ(b.peer->gear.banks[2].cells[8], 0x01);
}

TEST(RelayModule, AFailedCellLeavesBank2LockedAndFailsTheWrite)
{
    relay_bench b(485, {152});
    b.read_and_edit();
    b.working().get_memory_bank(2).cells[7] = 0x01;
    b.working().get_memory_bank(2).cells[17] = 0x02;
    // Cell 17 comes after 7 in the write, so the step fails with cell 7 already on the module.
    b.peer->gear.write_faults[{2, 17}] = {-2, -2, -2};
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_TRUE(b.peer->gear.is_locked(2));
    EXPECT_EQ(b.peer->gear.banks[2].cells[7], 0x01);
    EXPECT_EQ(b.held().get_memory_bank(2).cells[7], optional_byte(uint8_t(0x01)));
    // The refused cell keeps the value of the read, 0x10 + 17 = 0x21, so held() does not claim
    // something the module never took.
    EXPECT_EQ(b.held().get_memory_bank(2).cells[17], optional_byte(uint8_t(0x10 + 17)));

    // Bank 4 of a feature-134 model: written with the cells of bank 2.
    relay_bench w(443, {134}, 7);
    w.read_and_edit();
    // Cells 3 to 90 are 90 - 3 + 1 = 88 cells; all of them are read, though not all are written.
    EXPECT_EQ(w.present(w.held(), 4).size(), 88u);  // cells 3..90
    w.working().get_memory_bank(4).cells[82] = 0x55;
    w.working().get_memory_bank(4).cells[83] = 0x66;  // beyond the cells this model writes
    // Bank 2 goes through in this step, so the failure comes from bank 4 alone and bank 4 has to
    // be locked again by itself.
    w.peer->gear.write_faults[{4, 82}] = {-2, -2, -2};
    EXPECT_EQ(w.step(io_write, "Writing Tavrish Specific settings"), io_command_failed);
    EXPECT_TRUE(w.peer->gear.is_locked(4));
    EXPECT_EQ(w.peer->gear.banks[4].cells[83], 0x10 + 83);
}

// The device page writes through write_device with its edit copy: that
// goes through the module's own write list, banks included, not only the
// standard gear parameters.
TEST(RelayModule, ThePageWriteSendsTheModuleBanks)
{
    // Feature 133 brings cell 6 of bank 2 and feature 134 brings bank 4, so the write has cells to
    // send in both banks.
    relay_bench b(443, {133, 134}, 7);
    b.read_and_edit();
    b.working().get_memory_bank(2).cells[6] = 0x28;
    b.working().get_memory_bank(4).cells[8] = 0x01;
    b.working().get_memory_bank(4).cells[10] = 0x0B;
    EXPECT_EQ(b.io.write_device(*b.bench->device, b.working()), io_success);
    EXPECT_EQ(b.peer->gear.banks[2].cells[6], 0x28);
    EXPECT_EQ(b.peer->gear.banks[4].cells[8], 0x01);
    EXPECT_EQ(b.peer->gear.banks[4].cells[10], 0x0B);
    EXPECT_TRUE(b.peer->gear.is_locked(2));
    EXPECT_TRUE(b.peer->gear.is_locked(4));

    // A failing cell fails the write and leaves the bank locked.
    b.working().get_memory_bank(4).cells[10] = 0x0C;
    b.peer->gear.write_faults[{4, 10}] = {-2, -2, -2};
    // Bank 4 is locked again even though its write broke off.
    EXPECT_EQ(b.io.write_device(*b.bench->device, b.working()), io_command_failed);
    EXPECT_TRUE(b.peer->gear.is_locked(4));
    BaseDALI2Gear_DeviceSettings other;
    // Settings that are not of the relay class are refused with their own result, so the caller
    // can tell a wrong object from a failing bus.
    EXPECT_EQ(b.io.write_device(*b.bench->device, other), io_wrong_settings);
}

TEST(RelayModule, PartStepsFollowTheModelAndADeclaredDeviceType)
{
    relay_bench dt7(443, {}, 7);
    auto names = dt7.step_names(io_read);
    EXPECT_EQ(names.back(), "Reading DT7 settings");
    EXPECT_EQ(dt7.step_names(io_write).back(), "Writing DT7 settings");
    // The step stays in the list, because the list follows the model. Whether the gear declares
    // type 7 is checked when the step runs, and it then ends before the first frame.
    dt7.bench->device->set_device_type_list({6});
    dt7.bench->clear();
    EXPECT_EQ(dt7.step(io_read, "Reading DT7 settings"), io_not_applicable);
    EXPECT_EQ(dt7.bench->sent(), texts{});

    // For type 483, feature 149 decides where the cells are: with it bank 4 is read and bank 3 is
    // not, without it cells 3 to 5 come from bank 3.
    relay_bench dt5(483, {149});
    names = dt5.step_names(io_read);
    EXPECT_EQ(names.back(), "Reading DT5 settings");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Reading DT7 settings"), 0);
    dt5.read_and_edit();
    EXPECT_EQ(dt5.present(dt5.held(), 4), (std::vector<unsigned>{3, 4, 5}));
    EXPECT_TRUE(dt5.present(dt5.held(), 3).empty());

    relay_bench bank3(483, {});
    bank3.read_and_edit();
    EXPECT_EQ(bank3.present(bank3.held(), 3), (std::vector<unsigned>{3, 4, 5}));

    // The peer still plays a type-5 part, but type 470 has no part step: the model decides, not
    // what the gear could answer.
    relay_bench plain(470, {});
    EXPECT_EQ(plain.step_names(io_read).back(), "Reading Tavrish Specific settings");
    EXPECT_EQ(plain.step_names(io_write).back(), "Writing Tavrish Specific settings");
}

TEST(RelayModule, ApplicationSettingsAndTheUnitNumbersOfBank0)
{
    relay_bench b(455, {133});
    // Bank 0 is not among the bench's banks and has to reach location 26 for the two unit numbers.
    b.peer->gear.make_bank(0, 30);
    EXPECT_TRUE(b.io.needs_extended_read(*b.bench->device)) << "no bank 0 cells yet";
    EXPECT_EQ(b.step_names(io_read_extended).back(), "Reading Application settings");
    b.bench->clear();
    EXPECT_EQ(b.step(io_read_extended, "Reading Application settings"), io_success);
    // Feature 133 adds cell 6. Cells 8 to 12 are not in this read list, although the write below
    // sends them.
    EXPECT_EQ(b.present(b.held(), 2), (std::vector<unsigned>{3, 4, 5, 6}));
    EXPECT_EQ(b.held().get_memory_bank(0).cells[25], optional_byte(uint8_t(0x10 + 25)));
    EXPECT_EQ(b.held().get_memory_bank(0).cells[26], optional_byte(uint8_t(0x10 + 26)));
    EXPECT_FALSE(b.io.needs_extended_read(*b.bench->device));

    // The kind-6 write sends 3, 5, 6 and the type-455 cells 8..12.
    for (unsigned c : {3u, 5u, 6u, 8u, 9u, 10u, 11u, 12u}) b.working().get_memory_bank(2).cells[c] = 0xB0;
    b.working().get_memory_bank(2).cells[7] = 0xB0;  // not in this list
    EXPECT_EQ(b.step(io_write_extended, "Writing Application settings"), io_success);
    for (unsigned c : {3u, 5u, 6u, 8u, 9u, 10u, 11u, 12u}) EXPECT_EQ(b.peer->gear.banks[2].cells[c], 0xB0) << c;
    EXPECT_EQ(b.peer->gear.banks[2].cells[7], 0x17);
    EXPECT_TRUE(b.peer->gear.is_locked(2));

    // Settings of another class: no read needed is never claimed, and the
    // binder refuses the steps.
    b.bench->device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    // Settings of the wrong class hold none of the module's values, so a read is asked for; a step
    // run on them stops with io_wrong_settings before using them.
    EXPECT_TRUE(b.io.needs_read(*b.bench->device));
    EXPECT_EQ(b.step(io_read, "Reading Tavrish Specific settings"), io_wrong_settings);
}

TEST(RelayModule, StoringTheResetValuesGoesToBank3AndRelocksIt)
{
    relay_bench b(443, {}, 7);
    // The store command is a write of 01 to location 1, which the peer refuses unless it is
    // opened.
    b.peer->gear.banks[3].writable[1] = true;
    EXPECT_TRUE(dali2_rm_io::store_rm_parameters_as_defaults(*b.bench->device, std::chrono::milliseconds(0)));
    // The bank is opened through its lock byte, 01 goes to location 1, and FF closes it again.
    // C303 selects bank 3.
    EXPECT_EQ(b.bench->sent(), (texts{"D16 C303", "D16 A302", "D16x2 1381", "D16 C755", "D16 A301", "D16 C701",
                                      "D16 A302", "D16 C7FF"}));
    EXPECT_EQ(b.peer->gear.banks[3].cells[1], 0x01);
    EXPECT_TRUE(b.peer->gear.is_locked(3));
}

TEST(RelayModule, ReadAndWriteAgainstTheSimulatedRelayUnit)
{
    features() = {};
    // No relay_bench is made here, so the test installs the feature hook itself and has to remove
    // it at the end.
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return features().count(f) > 0; };
    auto owned = std::make_unique<SimDALI_RM8_NVT>(0);
    owned->set_short_address(sa);
    SimDALI_RM8_NVT* twin = owned.get();
    // The twin says which part it has; the declared device type and the settings checked further
    // down must agree with it.
    const uint8_t part = twin->has_dt7 ? 7 : 5;
    // Set before the read, so that the comparison below does not pass on starting values alone.
    twin->get_bank(2)[3] = 0x03;
    twin->get_bank(2)[5] = 0x05;
    gear_test_bench bench(std::move(owned), sa, {part});
    bench.device->type = twin->type_id;
    bench.device->version_number = 0x08;
    bench.device->settings = std::make_shared<settings_t>();
    dali2_rm_io io;
    ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *bench.device)));
    auto& held = static_cast<settings_t&>(*bench.device->settings);
    for (unsigned c = 3; c <= 5; ++c)
        EXPECT_EQ(held.get_memory_bank(2).cells[c], optional_byte(twin->get_bank(2)[c])) << c;
    EXPECT_TRUE(dali_scenes_adapter(&held).has_all_scene_levels());
    if (part == 7)
        EXPECT_NE(get_dt7_settings(held), nullptr);
    else
        EXPECT_NE(get_dt5_settings(held), nullptr);

    // The working settings do not exist before this call, so the reference below can only be taken
    // after it.
    bench.edit_from_held();
    auto& working = static_cast<settings_t&>(*bench.device->settings_backup);
    working.get_memory_bank(2).cells[3] = 0x13;
    working.get_memory_bank(2).cells[4] = 0x14;  // the unit's own: never written
    bench.clear();
    EXPECT_EQ(io.run_io_actions(io_write, *bench.device), io_success);
    EXPECT_EQ(twin->get_bank(2)[3], 0x13);
    // The edit of cell 4 must not reach the unit, while cell 3 from the same write does.
    EXPECT_NE(twin->get_bank(2)[4], 0x14);
    EXPECT_NE(twin->get_bank(2)[2], 0x55) << "bank 2 locked again";
    adapter_services().device_supports_feature = nullptr;
}

TEST(GearFamilies, TheCatalogueMakesTheRelayZeroTenVoltAndPhaseDimmerClasses)
{
    // Constructed for its side effect: create_device_io below relies on the installed services. It
    // must stay alive until the loop has ended.
    relay_bench installed(443, {});  // the gear I/O services are installed
    struct type_case {
        int type;
        // A dynamic_cast per row, so a type number mapped to another I/O class gives null and
        // fails the test.
        bool (*is)(BaseDeviceIO*);
    };
    const std::vector<type_case> cases{
        {443, [](BaseDeviceIO* io) { return dynamic_cast<dali2_rm_io*>(io) != nullptr; }},
        {455, [](BaseDeviceIO* io) { return dynamic_cast<dali2_rm_io*>(io) != nullptr; }},
        {475, [](BaseDeviceIO* io) { return dynamic_cast<dali2_rm_io*>(io) != nullptr; }},
        {266, [](BaseDeviceIO* io) { return dynamic_cast<DALI_0_10V_IO*>(io) != nullptr; }},
        {403, [](BaseDeviceIO* io) { return dynamic_cast<DALI_0_10V_IO*>(io) != nullptr; }},
        {438, [](BaseDeviceIO* io) { return dynamic_cast<dali_pd2_io*>(io) != nullptr; }},
    };
    for (const type_case& c : cases) {
        const std::shared_ptr<BaseDeviceIO> io =
            create_device_io(std::make_shared<CDALIDevice>(c.type, 1, device_class::control_gear));
        // The pointer is tested first, so a type that yields no object is reported with its number
        // and does not crash the test.
        EXPECT_TRUE(io && c.is(io.get())) << c.type;
    }
}

}  // namespace
