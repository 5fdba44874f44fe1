// The bank tables of the gear families against the framework's small
// device with the family's bank: fields read into the settings, every
// known cell of them written, the bank relocked on every way out, and a retry
// that never writes the wrong cell. The reset-behaviour cell of the gear
// families goes the same way through the adapters' service.

#include <gtest/gtest.h>

#include <array>

#include "configurator/adapters/memory_bank_adapter.h"
#include "configurator/io/gear/gear_family_io.h"
#include "configurator/io/gear/tests/gear_test_bench.h"

namespace {

constexpr uint8_t sa = 5;  // address byte 0B

struct bank_bench {
    bank_bench()
    {
        auto owned = std::make_unique<test_dali_device>(sa);
        peer = owned.get();
        peer->make_bank(2, 12);
        bench = std::make_unique<gear_test_bench>(std::move(owned), sa, std::vector<uint8_t>{});
    }
    test_dali_device* peer;
    std::unique_ptr<gear_test_bench> bench;
};

bool has_feature(const CDALIDevice& d) { return d.features != 0; }

// A family's table: cells 3..7 always, 8..10 only with the feature.
const std::array<gear_family::bank_field, 2> fields{{{2, 3, 5, {}}, {2, 8, 3, has_feature}}};

TEST(GearBankFields, ReadTakesTheFieldsThatApplyAndKeepsTheRest)
{
    bank_bench b;
    base_memory_bank target(2);
    target.cells[9] = 0x77;
    EXPECT_EQ(gear_family::read_bank_fields(*b.bench->device, fields, target), io_success);
    EXPECT_EQ(target.cells[3], optional_byte(0x13));
    EXPECT_EQ(target.cells[7], optional_byte(0x17));
    EXPECT_FALSE(target.cells[8].has_value()) << "not this device's field";
    EXPECT_EQ(target.cells[9], optional_byte(0x77));

    b.bench->device->features = 1;
    EXPECT_EQ(gear_family::read_bank_fields(*b.bench->device, fields, target), io_success);
    EXPECT_EQ(target.cells[10], optional_byte(0x1A));
}

TEST(GearBankFields, WriteSendsEveryPresentCellOfItsFieldsAndRelocks)
{
    bank_bench b;
    base_memory_bank held(2);
    ASSERT_EQ(gear_family::read_bank_fields(*b.bench->device, fields, held), io_success);
    const texts unlock{"D16 C302", "D16 A302", "D16x2 0B81", "D16 C755"};
    const texts relock{"D16 A302", "D16x2 0B81", "D16 C7FF"};

    // Changed on the device since the read (another tool, a reset): the
    // unedited write brings it back, the pointer running on from the unlock.
    b.peer->banks[2].cells[5] = 0x99;
    base_memory_bank edited = held;
    b.bench->clear();
    EXPECT_EQ(gear_family::write_bank_fields(*b.bench->device, fields, held, edited), io_success);
    EXPECT_EQ(b.bench->sent(), (unlock + texts{"D16 C713", "D16 C714", "D16 C715", "D16 C716", "D16 C717"} + relock));
    EXPECT_EQ(b.peer->banks[2].cells[5], 0x15);

    edited.cells[4] = 0x44;
    edited.cells[6].reset();  // not known: not sent
    edited.cells[9] = 0x99;   // a field this device does not have
    b.bench->clear();
    EXPECT_EQ(gear_family::write_bank_fields(*b.bench->device, fields, held, edited), io_success);
    EXPECT_EQ(b.bench->sent(), (unlock + texts{"D16 C713", "D16 C744", "D16 C715",  // cells 3..5
                                               "D16 A307", "D16x2 0B81", "D16 C717"}  // cell 7
                                    + relock));
    EXPECT_EQ(b.peer->banks[2].cells[4], 0x44);
    EXPECT_EQ(b.peer->banks[2].cells[6], 0x16);
    EXPECT_EQ(b.peer->banks[2].cells[9], 0x19);
    EXPECT_TRUE(b.peer->is_locked(2));
    EXPECT_EQ(held.cells[4], optional_byte(0x44)) << "held says what the device holds";
    EXPECT_EQ(held.cells[6], optional_byte(0x16));

    b.bench->clear();
    EXPECT_EQ(gear_family::write_bank_fields(*b.bench->device, fields, held, base_memory_bank(2)), io_not_applicable);
    EXPECT_EQ(b.bench->sent(), texts{}) << "nothing known: no frame";
}

TEST(GearBankFields, AFailureMidWriteLeavesTheBankLockedAndReportsFailure)
{
    bank_bench b;
    base_memory_bank held(2);
    ASSERT_EQ(gear_family::read_bank_fields(*b.bench->device, fields, held), io_success);
    base_memory_bank edited = held;
    edited.cells[4] = 0x44;
    edited.cells[6] = 0x46;
    b.peer->write_faults[{2, 6}] = {-2, -2, -2};  // cell 6 never confirms
    EXPECT_EQ(gear_family::write_bank_fields(*b.bench->device, fields, held, edited), io_command_failed);
    EXPECT_TRUE(b.peer->is_locked(2));
    EXPECT_EQ(held.cells[4], optional_byte(0x44));
    EXPECT_EQ(held.cells[6], optional_byte(0x16)) << "the cell that failed keeps the device's value";
}

TEST(GearBankFields, ARetryAfterAGarbledAnswerSetsThePointerAgain)
{
    bank_bench b;
    base_memory_bank held(2);
    ASSERT_EQ(gear_family::read_bank_fields(*b.bench->device, fields, held), io_success);
    base_memory_bank edited = held;
    edited.cells[4] = 0x44;
    b.peer->write_faults[{2, 4}] = {-3};  // written, but the answer was garbled
    EXPECT_EQ(gear_family::write_bank_fields(*b.bench->device, fields, held, edited), io_success);
    EXPECT_EQ(b.peer->banks[2].cells[4], 0x44);
    EXPECT_EQ(b.peer->banks[2].cells[5], 0x15) << "the retry must not land in the next cell";
    EXPECT_TRUE(b.peer->is_locked(2));
}

TEST(GearBankFields, AGearWithoutShortAddressIsNeverWritten)
{
    bank_bench b;
    b.bench->device->short_address = 255;
    base_memory_bank held(2), edited(2);
    edited.cells[4] = 1;
    EXPECT_EQ(gear_family::write_bank_fields(*b.bench->device, fields, held, edited), io_not_supported);
    EXPECT_EQ(gear_family::read_bank_fields(*b.bench->device, fields, held), io_not_supported);
    EXPECT_EQ(b.bench->sent(), texts{});
}

TEST(GearResetBank, OneCellIsWrittenWithUnlockAndRelockAndReadBack)
{
    bank_bench b;
    CDALIDevice& d = *b.bench->device;
    ASSERT_TRUE(adapter_services().write_bank_cell);
    EXPECT_TRUE(adapter_services().write_bank_cell(d, 2, 7, 0x80));
    EXPECT_EQ(b.peer->banks[2].cells[7], 0x80);
    EXPECT_TRUE(b.peer->is_locked(2));
    const DALI2MemoryBank* held = memory_bank_adapter(2, d.settings.get()).get_existing_settings_bank();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->cells[7], optional_byte(0x80));

    b.peer->write_faults[{2, 7}] = {-2, -2, -2};
    EXPECT_FALSE(adapter_services().write_bank_cell(d, 2, 7, 0x40));
    EXPECT_TRUE(b.peer->is_locked(2));
    EXPECT_EQ(held->cells[7], optional_byte(0x80));

    b.peer->banks[2].cells[9] = 0x42;
    ASSERT_TRUE(adapter_services().read_reset_bank);
    EXPECT_TRUE(adapter_services().read_reset_bank(d, "DT6_Vor2Ezir_DeviceSettings"));
    EXPECT_EQ(held->cells[9], optional_byte(0x42));
}

}  // namespace
