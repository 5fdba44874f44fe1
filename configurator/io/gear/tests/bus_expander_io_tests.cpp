// The bus expander against the small device with its bank 3.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "configurator/io/gear/bus_expander_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"
#include "configurator/settings/expander_settings.h"

namespace {

// Runs the expander's read and write steps against a simulated device with an eight-cell bank 3
// and compares results, device state and exact frames. Each test builds an expander_bench with two
// settings objects: the held ones, which reads fill and confirmed writes update, and the working
// ones, which a test edits and writes. Most writes therefore follow a read and a clone of the held
// settings. The feature hook belongs to the whole program, so a test sets it after building its
// bench and the bench's destructor removes it.
constexpr uint8_t sa = 7;  // address byte 0F
using es = Expander_DeviceSettings;

struct expander_bench {
    expander_bench()
    {
        // The device is owned by the bench after the move below; peer only looks at it, so a test
        // can change or inspect the gear without sending frames.
        auto owned = std::make_unique<test_dali_device>(sa);
        peer = owned.get();
        peer->make_bank(3, 8);
        peer->scenes[1] = 33;
        peer->max_level = 100;
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{});
        bench->device->ident_read = true;
        bench->device->settings = std::make_shared<es>();
        bench->device->settings_backup = std::make_shared<es>();
    }
    // Without this reset, the features one test pretends to have would still be there in the next.
    ~expander_bench() { adapter_services().device_supports_feature = nullptr; }
    // The unchecked cast holds only while the settings are of the expander's type, so a test that
    // swaps in another type must not call it afterwards.
    es& held() { return static_cast<es&>(*bench->device->settings); }
    es& working() { return static_cast<es&>(*bench->device->settings_backup); }
    test_dali_device* peer;
    std::unique_ptr<gear_test_bench> bench;
};

TEST(BusExpander, ReadFillsLevelsScenesAndTheBankCells)
{
    expander_bench b;
    EXPECT_EQ(DALIExpanderIO().read_device_specific(*b.bench->device), io_success);
    const es& s = b.held();
    EXPECT_EQ(s.max_level, 100);
    EXPECT_EQ(s.scene_levels[1], 33);
    // The bank's cells start as 0x10 plus their number, so 0x14 shows that the value came from
    // cell 4, and 0x17 below from cell 7.
    EXPECT_EQ(s.bank_byte(es::primary_failure_mode_index), 0x14);
    EXPECT_EQ(s.bank_byte(es::disable_broadcast_arc_index), 0x17);
    for (unsigned bit = 1; bit <= 12; ++bit) EXPECT_TRUE(s.validity.test(bit)) << bit;

    // The first read marked the bank values as known. With the bank gone, the second must take
    // that mark away again, not merely fail to set it.
    b.peer->banks.erase(3);
    EXPECT_EQ(DALIExpanderIO().read_device_specific(*b.bench->device), io_partial) << "levels answered, bank not";
    EXPECT_FALSE(b.held().validity.test(es::primary_failure_mode_bit));
}

// The scene frames of a write: scene 1 at `one`, the others removed.
texts scene_frames(std::optional<uint8_t> one)
{
    // The command byte is 0x40 plus the scene number to store the level in DTR and 0x50 plus the
    // number to remove it: scene 1 gives 0F41 or 0F51.
    texts out;
    for (int n = 0; n < 16; ++n)
        out.push_back(n == 1 && one ? fmt::format("D16x2 DTR({:02X}) 0F41", *one) : fmt::format("D16x2 0F{:02X}", 0x50 + n));
    return out;
}

TEST(BusExpander, WriteSendsEveryKnownValueAndOnlyTheBankCellsTheDeviceHas)
{
    expander_bench b;
    ASSERT_EQ(DALIExpanderIO().read_device_specific(*b.bench->device), io_success);
    // A clone, not a shared pointer, so edits to the working settings leave the held ones as the
    // read found them.
    b.bench->device->settings_backup = std::shared_ptr<BaseDeviceSettings>(b.held().clone());

    // Changed behind the program's back: an unedited write brings it back.
    b.peer->scenes[1] = 255;
    b.peer->power_on_level = 10;
    b.peer->fade_rate = 2;
    b.bench->clear();
    EXPECT_EQ(DALIExpanderIO().write_device_specific(*b.bench->device, b.working()), io_success);
    // 0FA1 asks the gear for its MAX level, and the answer decides the order of the next two
    // frames. MAX is 100 and the new MIN 1 lies below it, so MIN can go first.
    EXPECT_EQ(b.bench->sent(), (scene_frames(0x21) +
                                texts{"D16 0FA1", "D16x2 DTR(01) 0F2B", "D16x2 DTR(64) 0F2A",  // MIN, then MAX
                                      "D16x2 DTR(FE) 0F2D", "D16x2 DTR(FE) 0F2C",              // power-on, failure
                                      "D16x2 DTR(00) 0F2E", "D16x2 DTR(07) 0F2F"}));           // fade time, rate
    EXPECT_EQ(b.peer->scenes[1], 33);
    EXPECT_EQ(b.peer->power_on_level, 254);
    EXPECT_EQ(b.peer->fade_rate, 7);

    // With feature 93 alone, cell 4 is the one bank cell that may be written; the edit meant for
    // feature 94 must leave cell 6 at its 0x16.
    adapter_services().device_supports_feature = [](const CDALIDevice&, int f) { return f == 93; };
    es& w = b.working();
    // A level of 255 means the gear is not in the scene, so it goes out as a removal, not as a
    // stored level.
    w.scene_levels[1] = 255;
    w.min_level = 150;
    w.max_level = 200;
    w.fade_rate = 3;
    w.validity.reset(es::power_on_level_bit);  // not known: not sent
    w.set_bank_byte(es::primary_failure_mode_index, 0x02);
    w.set_bank_byte(es::last_dap_repeat_index, 0x09);  // feature 94 missing: never written
    b.bench->clear();
    EXPECT_EQ(DALIExpanderIO().write_device_specific(*b.bench->device, w), io_success);
    // The gear's MAX is still 100, below the new MIN of 150. MAX therefore goes up to 200 (C8)
    // before MIN is set to 150 (96), as the gear would otherwise limit MIN to its old MAX.
    EXPECT_EQ(b.bench->sent(), (scene_frames(std::nullopt) +                                      // scene 1 removed
                                texts{"D16 0FA1", "D16x2 DTR(C8) 0F2A", "D16x2 DTR(96) 0F2B",  // MAX first
                                      "D16x2 DTR(FE) 0F2C",                                    // failure level
                                      "D16x2 DTR(00) 0F2E", "D16x2 DTR(03) 0F2F",              // fade time, then rate
                                      "D16 C303", "D16 A302", "D16x2 0F81", "D16 C755",
                                      "D16 A304", "D16x2 0F81", "D16 C702",
                                      "D16 A302", "D16x2 0F81", "D16 C7FF"}));
    EXPECT_EQ(b.peer->scenes[1], 255);
    EXPECT_EQ(b.peer->min_level, 150);
    EXPECT_EQ(b.peer->max_level, 200);
    EXPECT_EQ(b.peer->banks[3].cells[4], 0x02);
    EXPECT_EQ(b.peer->banks[3].cells[6], 0x16);
    EXPECT_TRUE(b.peer->is_locked(3));
}

TEST(BusExpander, AFailedBankWriteRelocksAndFails)
{
    expander_bench b;
    ASSERT_EQ(DALIExpanderIO().read_device_specific(*b.bench->device), io_success);
    b.bench->device->settings_backup = std::shared_ptr<BaseDeviceSettings>(b.held().clone());
    adapter_services().device_supports_feature = [](const CDALIDevice&, int) { return true; };
    b.working().set_bank_byte(es::primary_failure_mode_index, 0x02);
    b.working().set_bank_byte(es::disable_broadcast_arc_index, 0x01);
    // Cell 4 is written before cell 7, so the fault strikes after one cell has been taken, which
    // is what the two held values below tell apart.
    b.peer->write_faults[{3, 7}] = {-2, -2, -2};
    EXPECT_EQ(DALIExpanderIO().write_device_specific(*b.bench->device, b.working()), io_command_failed);
    EXPECT_TRUE(b.peer->is_locked(3));
    EXPECT_EQ(b.held().bank_byte(es::primary_failure_mode_index), 0x02) << "the cell the device took";
    EXPECT_EQ(b.held().bank_byte(es::disable_broadcast_arc_index), 0x17) << "the cell it did not";
}

TEST(BusExpander, OtherSettingsAreRefused)
{
    expander_bench b;
    BaseDALI2Gear_DeviceSettings other;
    EXPECT_EQ(DALIExpanderIO().write_device_specific(*b.bench->device, other), io_wrong_settings);
    b.bench->device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_EQ(DALIExpanderIO().read_device_specific(*b.bench->device), io_wrong_settings);
    // Both refusals come before any frame, so a wrong settings type costs no bus traffic.
    EXPECT_EQ(b.bench->sent(), texts{});
}

}  // namespace
