// The DT8-to-DT6 converter against the small device with its bank 2.

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/io/gear/dt8_to_dt6_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"

namespace {

constexpr uint8_t sa = 9;  // address byte 13
using settings_t = DT8_to_DT6_DeviceSettings;

struct converter_bench {
    explicit converter_bench(std::vector<uint8_t> types = {6})
    {
        auto owned = std::make_unique<test_dali_device>(sa);
        peer = owned.get();
        peer->make_bank(2, 12);
        peer->power_on_level = 200;
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::move(types));
        bench->device->version_number = 0x08;
        bench->device->settings = std::make_shared<settings_t>();
        bench->device->settings_backup = std::make_shared<settings_t>();
    }
    settings_t& held() { return static_cast<settings_t&>(*bench->device->settings); }
    settings_t& working() { return static_cast<settings_t&>(*bench->device->settings_backup); }
    // Reads, then edits a copy of what was read, from a clean frame log.
    void read_and_edit()
    {
        ASSERT_TRUE(is_io_success(io.run_io_actions(io_read, *bench->device)));
        bench->edit_from_held();
        bench->clear();
    }
    test_dali_device* peer;
    std::unique_ptr<gear_test_bench> bench;
    dali2_dt8_to_dt6_io io;
};

// Presence check, and the groups asked before and after their write.
const texts framework_write{"D16 1391", "D16 13A0", "D16 13C0", "D16 13C1"};

std::vector<std::string> names(const std::vector<io_action>& list)
{
    std::vector<std::string> out;
    for (const io_action& a : list) out.push_back(a.name);
    return out;
}

// The converter's own frames of a write: MIN and MAX after the present MAX
// was asked, the fades, then its bank-2 cells 4..8 in one run.
texts family_write(uint8_t fade_rate, const texts& cells)
{
    return texts{"D16 13A1", "D16x2 DTR(01) 132B", "D16x2 DTR(FE) 132A", fmt::format("D16x2 DTR({:02X}) 132F", fade_rate),
                 "D16x2 DTR(00) 132E", "D16x2 DTR(00) 1330",
                 "D16 C302", "D16 A302", "D16x2 1381", "D16 C755", "D16 A304", "D16x2 1381"} +  // unlock
           cells + texts{"D16 A302", "D16x2 1381", "D16 C7FF"};                                // relock
}

TEST(Dt8ToDt6Converter, ReadFillsTheOwnCellsAndAnUneditedWriteBringsBackWhatTheGearLost)
{
    converter_bench b;
    const auto reads = names(b.io.get_io_action_vector(io_read, *b.bench->device));
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(texts(reads.end() - 3, reads.end()),
              (texts{"Reading Device Status", "Reading Tavrish Specific settings", "Reading DT8 settings"}));
    EXPECT_TRUE(b.io.needs_read(*b.bench->device));

    b.read_and_edit();
    const DALI2MemoryBank& bank = b.held().get_memory_bank(2);
    for (unsigned c = 4; c <= 8; ++c) EXPECT_EQ(bank.cells[c], optional_byte(uint8_t(0x10 + c))) << c;
    EXPECT_FALSE(bank.cells[9].has_value()) << "only the converter's five cells";
    EXPECT_TRUE(b.bench->device->is_valid(device_valid::status));
    EXPECT_TRUE(b.peer->is_locked(2));

    // Changed behind the program's back since the read.
    b.peer->fade_rate = 2;
    b.peer->banks[2].cells[6] = 0x99;
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_EQ(b.bench->sent(),
              framework_write + family_write(0x07, {"D16 C714", "D16 C715", "D16 C716", "D16 C717", "D16 C718"}));
    EXPECT_EQ(b.peer->fade_rate, 7);
    EXPECT_EQ(b.peer->banks[2].cells[6], 0x16);
    EXPECT_TRUE(b.peer->is_locked(2));
}

TEST(Dt8ToDt6Converter, AWriteSendsTheKnownFadesAndCellsButNeverTheTwoLevels)
{
    converter_bench b;
    b.read_and_edit();
    dali_parameters_adapter p(&b.working());
    p.set_fade_rate(3);
    p.set_power_on_level(100);
    p.set_system_failure_level(50);
    DALI2MemoryBank& bank = b.working().get_memory_bank(2);
    bank.cells[5] = 0x01;
    bank.cells[7] = 0x02;
    const texts written = framework_write + family_write(0x03, {"D16 C714", "D16 C701", "D16 C716", "D16 C702", "D16 C718"});
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_EQ(b.bench->sent(), written);
    EXPECT_EQ(b.peer->fade_rate, 3);
    EXPECT_EQ(b.peer->power_on_level, 200);
    EXPECT_EQ(b.peer->banks[2].cells[5], 0x01);
    EXPECT_EQ(b.peer->banks[2].cells[7], 0x02);
    EXPECT_TRUE(b.peer->is_locked(2));
    EXPECT_EQ(b.held().get_memory_bank(2).cells[7], optional_byte(uint8_t(0x02))) << "the device's settings follow";

    // A cell not known is not sent: the run goes round it.
    bank.cells[6].reset();
    b.bench->clear();
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_success);
    EXPECT_EQ(b.bench->sent(), framework_write + family_write(0x03, {"D16 C714", "D16 C701", "D16 A307", "D16x2 1381",
                                                                     "D16 C702", "D16 C718"}));
}

TEST(Dt8ToDt6Converter, AFailedCellLeavesTheBankLockedAndTheWriteFailed)
{
    converter_bench b;
    b.read_and_edit();
    DALI2MemoryBank& bank = b.working().get_memory_bank(2);
    bank.cells[5] = 0x01;
    bank.cells[7] = 0x02;
    b.peer->write_faults[{2, 7}] = {-2, -2, -2};
    EXPECT_EQ(b.io.run_io_actions(io_write, *b.bench->device), io_command_failed);
    EXPECT_TRUE(b.peer->is_locked(2));
    EXPECT_EQ(b.held().get_memory_bank(2).cells[5], optional_byte(uint8_t(0x01))) << "the cell the device took";
    EXPECT_EQ(b.held().get_memory_bank(2).cells[7], optional_byte(uint8_t(0x17))) << "the cell it did not";
}

TEST(Dt8ToDt6Converter, EdgesOfTheOwnSteps)
{
    converter_bench b;
    // Write settings that never held bank 2: refused without a frame.
    const auto writes = b.io.get_io_action_vector(io_write, *b.bench->device);
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(writes[writes.size() - 2].name, "Writing Tavrish Specific settings");
    EXPECT_EQ(writes[writes.size() - 2].run(), io_command_failed);
    // No device type 8 in the list: both colour steps do not apply.
    EXPECT_EQ(writes.back().run(), io_not_applicable);
    const auto reads = b.io.get_io_action_vector(io_read, *b.bench->device);
    EXPECT_EQ(reads.back().run(), io_not_applicable);
    EXPECT_EQ(b.bench->sent(), texts{});

    // A bank that does not answer: the read step reports it, the cells stay unknown.
    b.peer->banks.erase(2);
    EXPECT_EQ(reads[reads.size() - 2].run(), io_not_supported);
    EXPECT_TRUE(b.io.needs_read(*b.bench->device));

    // Settings of another class are refused.
    b.bench->device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
    EXPECT_EQ(b.io.get_io_action_vector(io_read, *b.bench->device).back().run(), io_wrong_settings);
    EXPECT_TRUE(b.io.needs_read(*b.bench->device));
}

}  // namespace
