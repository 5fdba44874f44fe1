// The memory-bank writers and the bank-0 opening on the test device, checked
// frame by frame.

#include <gtest/gtest.h>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/tests/io_test_bus.h"

using dali_utilities::DALI;

namespace {

std::vector<std::string> tail(const std::vector<std::string>& v, size_t from)
{
    return {v.begin() + static_cast<long>(std::min(from, v.size())), v.end()};
}

TEST(BankWriters, GapsStartANewRunAndTheLockCellsAreNeverData)
{
    io_bench b(false, 5);
    b.sim->make_bank(1, 20);
    DALI2MemoryBank image(1);
    for (uint8_t c : {0, 1, 2, 3, 4, 5, 9}) image[c] = static_cast<uint8_t>(0x40 + c);
    // Opened by hand: the writer without unlock must not touch the lock byte.
    b.sim->banks[1].cells[2] = 0x55;
    EXPECT_TRUE(DALI::write_memory_bank_image(*b.device, image, false, true));
    const auto wire = b.texts();
    // The image sets cells 0 to 5 and 9. Cells 3, 4 and 5 follow each other, so one DTR0 frame
    // (A303) and one enable sent twice serve all three, because the device moves on by itself
    // after each write. Cell 9 lies past a gap and needs its own A309 and a new enable. C301 puts
    // the bank number in DTR1, and 0B is address 5 as a command byte, 5 * 2 + 1.
    const std::vector<std::string> expected{"D16 C301",   "D16 A303",   "D16x2 0B81", "D16 C743",
                                            "D16 C744",   "D16 C745",   "D16 A309",   "D16x2 0B81",
                                            "D16 C749"};
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(b.sim->banks[1].cells[3], 0x43);
    EXPECT_EQ(b.sim->banks[1].cells[9], 0x49);
    EXPECT_EQ(b.sim->banks[1].cells[2], 0x55);
    // The image held 0x41 for cell 1 and 0x42 for cell 2. Finding 0x11 and the hand-set 0x55 shows
    // that neither was sent.
    EXPECT_EQ(b.sim->banks[1].cells[1], 0x11);
}

TEST(BankWriters, UnlockedWriteRelocksAndAFailedUnlockSendsNothingMore)
{
    io_bench b(false, 5);
    b.sim->make_bank(1, 20);
    DALI2MemoryBank image(1);
    image[7] = 0x77;
    // The arguments 3 and 10 are first cell and count, so the range covers cells 3 to 12. Cell 7
    // is the one cell in it that the image holds.
    EXPECT_TRUE(DALI::write_memory_bank_cells(*b.device, image, 3, 10, true, true));
    EXPECT_EQ(b.sim->banks[1].cells[7], 0x77);
    EXPECT_TRUE(b.sim->is_locked(1));

    // A bank whose lock byte does not take the unlock value.
    b.clear();
    b.sim->banks[1].writable[2] = false;
    image[7] = 0x78;
    EXPECT_FALSE(DALI::write_memory_bank_image(*b.device, image, true, true));
    EXPECT_EQ(b.sim->banks[1].cells[7], 0x77);
    // A307 would load DTR0 with cell 7. Its absence proves that the writer stopped at the lock
    // byte, which the unchanged 0x77 alone would not show.
    for (const std::string& f : b.texts()) EXPECT_NE(f, "D16 A307") << "a data cell was selected";
}

TEST(BankWriters, VerifyStopsAtTheRefusingCellAndTheBankIsRelocked)
{
    io_bench b(false, 5);
    b.sim->make_bank(1, 20);
    b.sim->write_faults[{1, 4}] = {0x13, 0x13, 0x13};  // cell 4 answers another value
    DALI2MemoryBank image(1);
    for (uint8_t c : {3, 4, 5}) image[c] = static_cast<uint8_t>(0x60 + c);
    // Cell 3 is stored before the refusal at cell 4, so a failed write can leave part of the image
    // in the device. Cell 5 is not reached, yet the relock still has to follow.
    EXPECT_FALSE(DALI::write_memory_bank_image(*b.device, image, true, true));
    EXPECT_EQ(b.sim->banks[1].cells[3], 0x63);
    EXPECT_NE(b.sim->banks[1].cells[5], 0x65);
    EXPECT_TRUE(b.sim->is_locked(1));
    EXPECT_EQ(b.device->bus_retries, 1);
}

TEST(BankWriters, ControlDeviceWriteAndLockByteThroughTheOneLayer)
{
    io_bench b(true, 6);
    b.sim->make_bank(3, 30);
    DALI2MemoryBank image(3);
    image[10] = 0xA0;
    image[11] = 0xA1;
    EXPECT_TRUE(DALI::write_dali24_memory_bank_image(*b.device, image, true, false));
    EXPECT_EQ(b.sim->banks[3].cells[10], 0xA0);
    EXPECT_EQ(b.sim->banks[3].cells[11], 0xA1);
    EXPECT_TRUE(b.sim->is_locked(3));

    b.clear();
    // Kind 4 with address 6 names the device itself. 0x55 opens the bank and the 0xFF below closes
    // it again.
    EXPECT_TRUE(DALI::write_dali24_bank_lock_byte_checked(*b.device, 4, 6, 3, 0x55));
    EXPECT_FALSE(b.sim->is_locked(3));
    EXPECT_TRUE(DALI::relock_memory_bank(*b.device, 4, 6, 3, 0xFF));
    EXPECT_TRUE(b.sim->is_locked(3));
    // Gear writers refuse a control device's 24-bit-only forms the other way round.
    EXPECT_FALSE(DALI::write_dali24_memory_bank_image(*io_bench(false, 7).device, image, true, false));
}

TEST(BankWriters, OtherTargetsAndUnaddressedDevicesAreRefusedWithoutAFrame)
{
    io_bench b(false, 5);
    b.sim->make_bank(1, 20);
    DALI2MemoryBank image(1);
    image[3] = 1;
    struct row {
        int kind;
        int address;
    };
    // The bench device has short address 5. The first three rows use another kind of target, and
    // the last has the right kind but address 6.
    for (const row& r : {row{1, 0}, row{2, 3}, row{3, 0}, row{4, 6}}) {
        EXPECT_FALSE(DALI::write_memory_bank_image_at(*b.device, r.kind, r.address, image, 3, 10, true, true))
            << r.kind << " " << r.address;
        EXPECT_FALSE(DALI::unlock_memory_bank(*b.device, r.kind, r.address, 1, 0x55));
    }
    EXPECT_TRUE(b.texts().empty());
    EXPECT_TRUE(DALI::write_memory_bank_image_at(*b.device, 4, 5, image, 3, 0, true, true));  // count 0
    EXPECT_TRUE(DALI::write_memory_bank_image_to(*b.device, 11, 0, image, true, true));  // its command byte
    // The count of 0 succeeds with nothing to store, so this 1 comes from the call with kind 11,
    // where 11 is the command byte of address 5.
    EXPECT_EQ(b.sim->banks[1].cells[3], 1);
    b.device->short_address = 255;
    b.clear();
    EXPECT_FALSE(DALI::write_memory_bank_image(*b.device, image, true, true));
    EXPECT_TRUE(b.texts().empty());
}

TEST(BankWriters, Bank0OpensOnlyWithTheFamilyValuesAndOnlyOneDevice)
{
    io_bench b(false, 3);
    b.sim->make_bank(0, 0x90);
    install_addressing_services();
    dali_utilities::install_bank_writer_services();
    dali_utilities::set_bank0_write_mode_values(std::nullopt);
    EXPECT_FALSE(send_hooks().unlock_bank0_manufacturer_area(*b.network, false, address_mode::short_address, 3));
    // Kind and address both match the device here, so the refusal comes from the absent values
    // alone.
    EXPECT_FALSE(DALI::enter_bank0_write_mode(*b.device, 4, 3));
    EXPECT_TRUE(b.texts().empty());

    dali_utilities::set_bank0_write_mode_values(bank0_write_mode_values{0x05, 0x80, 0xAA});
    EXPECT_FALSE(send_hooks().unlock_bank0_manufacturer_area(*b.network, false, address_mode::broadcast, 0));
    EXPECT_TRUE(b.texts().empty());
    EXPECT_TRUE(send_hooks().unlock_bank0_manufacturer_area(*b.network, false, address_mode::short_address, 3));
    // Each family value has its place: 0x05 selects the bank 0 cell that is read, 0x80 goes out
    // twice as the operating mode, and 0xAA is written to cell 2 after the enable.
    const std::vector<std::string> expected{"D16 C300",          "D16 DTR(05) 07C5", "D16x2 DTR(80) 0723",
                                            "D16 C300",          "D16x2 DTR(02) 0781", "D16 C7AA",
                                            "D16 C515"};
    EXPECT_EQ(b.texts(), expected);
    EXPECT_EQ(b.sim->operating_mode, 0x80);
    // The values outlive this bench, so they are taken back to keep later tests from finding bank
    // 0 open to writing.
    dali_utilities::set_bank0_write_mode_values(std::nullopt);
}

}  // namespace
