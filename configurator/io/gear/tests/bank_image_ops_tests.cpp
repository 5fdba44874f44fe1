// Bank-image operations: address modes, text and location cells, and the
// location reader and enabling write against the small device's bank.

#include <gtest/gtest.h>

#include "configurator/io/gear/bank_image_ops.h"
#include "configurator/io/gear/tests/gear_test_bench.h"

namespace {

using namespace bank_image;

// Checks the bank-image helpers, first on plain in-memory images and then with the location reader
// and the enabling write talking to a simulated device. A location is written as bank, first cell
// and count. The first tests need no bus; the later ones build a bench_with_bank, whose device
// keeps a 40-cell bank 3, and compare the exact frames sent as well as the cells left behind. In
// the listed rows up to 9F only the command column depends on the low bit, while from FC on the
// low bit decides which column gets a value other than 8.
TEST(BankImageOps, AddressModesOfBothForms)
{
    struct row {
        uint8_t byte;
        int direct, command;
    };
    for (const row& r : {row{0x00, 4, 8}, row{0x01, 4, 4}, row{0x80, 2, 8}, row{0x81, 2, 2}, row{0x9E, 2, 8},
                         row{0x9F, 2, 2}, row{0xA0, 8, 8}, row{0xA1, 8, 8}, row{0xFC, 3, 8}, row{0xFD, 8, 3},
                         row{0xFE, 1, 8}, row{0xFF, 8, 1}}) {
        EXPECT_EQ(get_dali16_address_mode(r.byte), r.direct) << int(r.byte);
        EXPECT_EQ(get_dali16_command_address_mode(r.byte), r.command) << int(r.byte);
    }
}

TEST(BankImageOps, TextsAndLocations)
{
    base_memory_bank image(6);
    image.cells[6] = 0x66;
    // The two characters and the end mark fill cells 3..5; the 32 cells of the location are a
    // limit, not a length to fill.
    write_string(image, {6, 3, 32}, "AB", false);
    EXPECT_EQ(image.cells[3], optional_byte(0x41));
    EXPECT_EQ(image.cells[4], optional_byte(0x42));
    EXPECT_EQ(image.cells[5], optional_byte(0));
    EXPECT_EQ(image.cells[6], optional_byte(0x66)) << "after the end mark nothing changes";
    // With the last argument true, the whole location, cells 3..6, is zeroed before the text goes
    // in, so the old 0x66 disappears.
    write_string(image, {6, 3, 4}, "AB", true);
    EXPECT_EQ(image.cells[6], optional_byte(0)) << "cleared first";
    EXPECT_THROW(write_string(image, {6, 3, 2}, "ABC", false), std::out_of_range);
    // Nine characters from cell 250 would reach cell 258, beyond the end of a bank, even though
    // the location claims room for ten.
    EXPECT_THROW(write_string(image, {6, 250, 10}, "ABCDEFGHI", false), std::out_of_range);

    EXPECT_FALSE(has_value_at(image, {2, 255, 1}));
    // The image is bank 6 and the location says bank 2, yet the value is found: the lookup goes by
    // cell number only.
    EXPECT_TRUE(has_value_at(image, {2, 3, 1}));
    set_byte(image, 255, 1);  // nothing
    set_byte(image, 200, 7);
    EXPECT_EQ(image.cells[200], optional_byte(7));

    base_memory_bank target(6);
    target.cells[4] = 9;
    base_memory_bank source(6);
    source.cells[3] = 1;
    copy_location_cells(target, source, {6, 3, 2});
    EXPECT_EQ(target.cells[3], optional_byte(1));
    EXPECT_EQ(target.cells[4], optional_byte(9)) << "an absent source cell leaves the target's";
    EXPECT_THROW(copy_location_cells(target, source, {6, 250, 6}), std::out_of_range);
    // A location at cell 255 expands to 255 entries, not to the one its count gives.
    EXPECT_EQ(location_cells(target, {6, 255, 1}).size(), 255u);
}

TEST(BankImageOps, TheSensorControlSettingsCells)
{
    const auto cells = qv_sensor_control_settings_cells(5);
    // Cells 3..98 are 96; without the six cells 19..24 that leaves 90. The rising order checked
    // below rules out duplicates, so size, ends and gap together fix the whole list.
    ASSERT_EQ(cells.size(), 90u);
    EXPECT_EQ(cells.front(), (bank_location{5, 3, 1}));
    EXPECT_EQ(cells.back(), (bank_location{5, 98, 1}));
    for (size_t i = 1; i < cells.size(); ++i) {
        EXPECT_LT(cells[i - 1].cell, cells[i].cell);
        EXPECT_FALSE(cells[i].cell >= 19 && cells[i].cell <= 24);
    }
}

struct bench_with_bank {
    bench_with_bank()
    {
        auto owned = std::make_unique<test_dali_device>(9);
        // The raw pointer is taken before ownership moves to the bench, and is valid as long as
        // the bench lives.
        peer = owned.get();
        peer->make_bank(3, 40);
        bench = std::make_unique<gear_test_bench>(std::move(owned), 9, std::vector<uint8_t>{});
    }
    test_dali_device* peer;
    std::unique_ptr<gear_test_bench> bench;
};

TEST(BankImageOps, AReaderKeepsThePointerBetweenConsecutiveLocations)
{
    bench_with_bank b;
    base_memory_bank image(3);
    bank_location_reader reader(*b.bench->device, image);
    ASSERT_TRUE(reader.read({3, 10, 2}));
    b.bench->clear();
    ASSERT_TRUE(reader.read({3, 12, 2}));
    EXPECT_EQ(b.bench->sent(), (texts{"D16 13C5", "D16 13C5", "D16 1398"}))
        << "no DTR1, no DTR0: the pointer stands at cell 12; then the pointer check";
    EXPECT_EQ(image.cells[13], optional_byte(0x10 + 13));
    // A location of no cells and one at cell 255 both count as read.
    EXPECT_TRUE(reader.read({3, 0, 0}));
    EXPECT_TRUE(reader.read({3, 255, 3}));

    b.peer->banks[3].cells[30].reset();  // a cell that does not answer fails the read
    base_memory_bank untouched(3);
    bank_location_reader second(*b.bench->device, untouched);
    // Cell 29 answers and cell 30 does not. The location is all or nothing, so even the byte that
    // was received stays out of the image.
    EXPECT_FALSE(second.read({3, 29, 3}));
    EXPECT_FALSE(untouched.cells[29].has_value());
}

TEST(BankImageOps, TheEnablingWriteEnablesAfterEveryPointerAndRelocks)
{
    bench_with_bank b;
    base_memory_bank image(3);
    image.cells[5] = 0x55;
    image.cells[9] = 0x99;
    EXPECT_TRUE(write_bank_cells_dali16_enabling(*b.bench->device, image, {{3, 5, 1}, {3, 9, 1}}));
    // C3 loads DTR1 with the bank, A3 loads DTR0 with the cell, 1381 sent twice enables writing
    // and C7 writes one byte. Cell 2 is the lock byte: 55 opens the bank and FF closes it.
    EXPECT_EQ(b.bench->sent(), (texts{"D16 C303", "D16 A302", "D16x2 1381", "D16 C755",  // unlock
                                      "D16 A305", "D16x2 1381", "D16 C755",              // cell 5
                                      "D16 A309", "D16x2 1381", "D16 C799",              // cell 9
                                      "D16 A302", "D16x2 1381", "D16 C7FF"}));           // relock
    EXPECT_EQ(b.peer->banks[3].cells[9], 0x99);
    EXPECT_TRUE(b.peer->is_locked(3));

    // Cell 9 keeps failing after cell 5 went through; the call reports false but must still close
    // the bank.
    b.peer->write_faults[{3, 9}] = {-2, -2, -2};
    image.cells[9] = 0x98;
    EXPECT_FALSE(write_bank_cells_dali16_enabling(*b.bench->device, image, {{3, 5, 1}, {3, 9, 1}}));
    EXPECT_TRUE(b.peer->is_locked(3));
    // An empty list has nothing that can fail, so it is a success.
    EXPECT_TRUE(write_bank_cells_dali16_enabling(*b.bench->device, image, {}));
}

}  // namespace
