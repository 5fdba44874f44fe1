// The simulated DALI-2 0-10 V control device: its default banks, the
// initialisation words its banks are made from, and its saved state
// through the network-file record.

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include <array>

#include "configurator/simulation/sim_0_10v_control_device.h"
#include "platform/archive/archive.h"

namespace {

TEST(Sim0_10VDevice, InitialisationWordsExpandToCellsAndRuns)
{
    const uint16_t words[] = {0x013E, 0x0000, 0x3300};
    const DALI2MemoryBank bank(3, words);
    EXPECT_EQ(bank.bank_number(), 3);
    EXPECT_EQ(bank[0], 0x3E);
    EXPECT_FALSE(bank[1].has_value());
    for (size_t c = 2; c < 14; ++c) EXPECT_EQ(bank[c], 0x00) << c;
    EXPECT_FALSE(bank[14].has_value());
    // A run with bit 8 clear: 24 empty cells.
    const uint16_t more[] = {0x013E, 0x0000, 0x3300, 0x6200, 0x0101};
    const DALI2MemoryBank longer(3, more);
    EXPECT_FALSE(longer[14].has_value());
    EXPECT_FALSE(longer[37].has_value());
    EXPECT_EQ(longer[38], 0x01);
    // Five runs of 63 present cells do not fit a bank of 255.
    const uint16_t too_many[] = {0xFF00, 0xFF00, 0xFF00, 0xFF00, 0xFF00};
    EXPECT_THROW(DALI2MemoryBank(3, too_many), std::runtime_error);
    const uint16_t four_runs[] = {0xFF00, 0xFF00, 0xFF00, 0xFF00, 0x0107, 0x0108, 0x0109};
    EXPECT_EQ(DALI2MemoryBank(3, four_runs)[254], 0x09) << "255 cells fit";
}

// An instance image takes 81 bytes from a start cell; what would lie past
// its 150 cells is left out.
TEST(Sim0_10VDevice, InstanceImagesTakeEightyOneCellsFromTheirStart)
{
    std::array<uint8_t, 81> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    DALIDataArray<150> image;
    image.set_cells(bytes, 10);
    EXPECT_FALSE(image[9].has_value());
    EXPECT_EQ(image[10], 1);
    EXPECT_EQ(image[90], 81);
    EXPECT_FALSE(image[91].has_value());
    DALIDataArray<150> tail;
    tail.set_cells(bytes, 100);
    EXPECT_EQ(tail[100], 1);
    EXPECT_EQ(tail[149], 50);
}

TEST(Sim0_10VDevice, ANewDeviceHoldsItsDefaultBanks)
{
    Sim0_10V_DALI2_Device d;
    const DALI2MemoryBank& b0 = d.get_or_create_bank(0);
    EXPECT_EQ(b0[0x00], 0xA6);
    EXPECT_EQ(b0[0x02], 0x03);
    EXPECT_EQ(b0[0x8C], 0xAB);
    EXPECT_EQ(b0[0x8D], 0x06);
    EXPECT_EQ(b0[0x09], 0x03);
    EXPECT_EQ(b0[0x13], 0x06);
    const DALI2MemoryBank& b3 = d.get_or_create_bank(3);
    EXPECT_EQ(b3[0x00], 0x3E);
    EXPECT_FALSE(b3[0x01].has_value());
    EXPECT_EQ(b3[0x04], 0xFE) << "commands to broadcast";
    EXPECT_EQ(b3[0x06], 0x85);
    EXPECT_EQ(b3[0x31], 0x6A) << "106 mV";
    EXPECT_EQ(b3[0x3E], 0x00);
    EXPECT_FALSE(b3[0x3F].has_value());
}

// The product's article code (8061) in cells 0x8F..0x92 and its GTIN
// (4260000080617) in cells 0x03..0x08, most significant byte first.
TEST(Sim0_10VDevice, ANewDeviceTellsItsArticleAndGtin)
{
    Sim0_10V_DALI2_Device d;
    const DALI2MemoryBank& b0 = d.get_or_create_bank(0);
    const std::vector<std::pair<size_t, uint8_t>> cells{
        {0x8F, 0x00}, {0x90, 0x00}, {0x91, 0x1F}, {0x92, 0x7D},
        {0x03, 0x03}, {0x04, 0xDF}, {0x05, 0xDB}, {0x06, 0xCA}, {0x07, 0xA2}, {0x08, 0xE9}};
    for (const auto& [cell, value] : cells) EXPECT_EQ(b0[cell], value) << std::hex << cell;
}

TEST(Sim0_10VDevice, TheRecordKeepsTheCellsAndDefaultBanksStayWhereTheFileHasNone)
{
    Sim0_10V_DALI2_Device d;
    d.get_or_create_bank(3)[0x04] = 0x10;
    platform::CArchive store;
    d.Serialize(store);
    std::vector<uint8_t> bytes = store.buffer();
    platform::CArchive load(bytes);
    Sim0_10V_DALI2_Device back;
    back.Serialize(load);
    EXPECT_EQ(back.get_or_create_bank(3)[0x04], 0x10);
    EXPECT_EQ(load.remaining(), 0u);

    // Saved through its bootloader side, the device gives the same record:
    // the 24-bit device's, then the words 1 and 1 of the two classes above it.
    platform::CArchive via_bootloader;
    static_cast<dali_bootloader_interface&>(d).serialize_bootloader_state(via_bootloader);
    const std::vector<uint8_t> record = via_bootloader.buffer();
    EXPECT_EQ(record, store.buffer());
    ASSERT_GE(record.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(record.end() - 8, record.end()), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));

    // The class's own word of a newer version refuses the record.
    bytes.back() = 2;
    platform::CArchive newer(bytes);
    Sim0_10V_DALI2_Device refused;
    EXPECT_THROW(refused.Serialize(newer), platform::CUserException);
}

}  // namespace
