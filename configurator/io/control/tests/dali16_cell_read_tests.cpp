// One gear bank cell, DTR1:DTR0 set again on each attempt.

#include <gtest/gtest.h>

#include "configurator/io/control/dali16_cell_read.h"
#include "configurator/io/tests/io_test_bus.h"

TEST(Dali16CellRead, AnswerLandsInTheRecordAndMissesAreRetried)
{
    io_bench b(false, 5);
    b.sim->make_bank(2, 0x10);
    std::array<uint8_t, 3> record{2, 5, 0};
    ASSERT_TRUE(read_bank_cell_dali16(*b.device, 0x0A, record));
    EXPECT_EQ(record[2], 0x15);
    EXPECT_EQ(b.texts().size(), 3u);

    // A cell past the bank's end answers nothing: three attempts, then false.
    b.clear();
    record = {2, 0x40, 0x77};
    EXPECT_FALSE(read_bank_cell_dali16(*b.device, 0x0A, record));
    EXPECT_EQ(record[2], 0x77);
    EXPECT_EQ(b.texts().size(), 9u);

    // Groups, broadcast, another gear's address, no short address: no frame.
    b.clear();
    record = {2, 5, 0};
    for (uint8_t address : {uint8_t{0x80}, uint8_t{0xFE}, uint8_t{0xFF}, uint8_t{0x0C}})
        EXPECT_FALSE(read_bank_cell_dali16(*b.device, address, record)) << int(address);
    b.device->short_address = 255;
    EXPECT_FALSE(read_bank_cell_dali16(*b.device, 0xFB, record));
    EXPECT_TRUE(b.texts().empty());
}
