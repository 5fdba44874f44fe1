/*
 * Checks the layers below the gear I/O steps: building 16-bit frames from command numbers,
 * handling bank images in memory, and reading bank cells over the simulated bus. The frame tests
 * compare words bit for bit. The read tests compare the recorded frame sequence, because a bank
 * read depends on the device's own cell pointer: it is set once, moves on with each cell read, and
 * is queried at the end of a longer range.
 */
#include <gtest/gtest.h>

#include "configurator/io/gear_bank_transfer.h"
#include "configurator/io/tests/io_test_bus.h"

namespace {

using texts = std::vector<std::string>;

TEST(GearFrames, CommandNumbersBecomeFrames)
{
    // The address byte goes high and the command low: 0xFB and 45 (0x2D) give 0xFB2D. The value
    // 200 travels separately, as the DTR content to send first.
    const dali16_bit_frame scene = make_dali16_frame(45, 0xFB, 200);
    EXPECT_TRUE(scene.valid);
    EXPECT_EQ(scene.frame_word, 0xFB2D);
    EXPECT_EQ(scene.dtr, std::optional<uint8_t>(200));
    EXPECT_FALSE(make_dali16_frame(235, 0xFB, 1).valid) << "an extended command needs its device type";
    const dali16_bit_frame extended = make_dali16_frame(235, 0xFB, 1, {8, true});
    EXPECT_TRUE(extended.valid);
    EXPECT_EQ(extended.device_type, std::optional<uint8_t>(8));
    // 999 carries the level itself in the low byte, so the address byte loses its lowest bit (0x05
    // becomes 0x04) and no DTR is needed.
    EXPECT_EQ(make_dali16_frame(999, 0x05, 128).frame_word, 0x0480);
    EXPECT_FALSE(make_dali16_frame(999, 0x05, 128).dtr.has_value());
    struct special {
        int n;
        uint16_t word;
    };
    // The high byte is 0xA1 + 2 * (n - 256), so 272 gives 0xA1 + 32 = 0xC1. The value fills the
    // low byte and the address 0xFB does not appear.
    for (const special s : {special{256, 0xA100}, special{257, 0xA37F}, special{258, 0xA57F}, special{259, 0xA77F},
                            special{272, 0xC17F}, special{273, 0xC37F}, special{274, 0xC57F}, special{275, 0xC77F}}) {
        const dali16_bit_frame f = make_dali16_frame(s.n, 0xFB, s.n == 256 ? 0 : 0x7F);
        EXPECT_EQ(f.frame_word, s.word) << s.n;
    }
    EXPECT_FALSE(make_dali16_frame(950, 0xFB, 0).valid);
    EXPECT_FALSE(make_dali16_frame(5, 0xA3, 0).valid) << "a special-command byte is no address";

    // Here the even address byte 0x0A is accepted and gets its lowest bit set, giving 0x0B.
    EXPECT_EQ(make_dali16_frame_from_command_number(160, 0x0A, 1).frame_word, 0x0BA0);
    EXPECT_TRUE(make_dali16_frame_from_command_number(160, 0x0A, 1).answer_required);
    for (int n : {224, 256, 287, 900, 999}) EXPECT_FALSE(make_dali16_frame_from_command_number(n, 0x0A, 0).valid) << n;
    EXPECT_EQ(make_query_groups_0_7_frame(0xFB).frame_word, 0xFBC0);
    EXPECT_EQ(make_query_groups_8_15_frame(0x81).frame_word, 0x81C1);
    EXPECT_EQ(make_query_power_on_level_frame(0xFF).frame_word, 0xFFA3);
    EXPECT_FALSE(make_query_system_failure_level_frame(0xC1).valid);
}

TEST(GearBankImages, LocationsGettersAndCommit)
{
    DALI2MemoryBank image(4);
    // Cell 254 is the last one usable: 200..254 leaves 55 of the 100 cells asked for.
    EXPECT_EQ(make_bank_location(image, 200, 100).size, 55);
    EXPECT_EQ(make_bank_location(image, 200, 100).bank, 4);
    EXPECT_EQ(make_bank_location(image, 10, 5).size, 5);

    std::vector<bank_location> cells;
    append_bank_locations({4, 250, 1}, {4, 254, 1}, cells);
    EXPECT_EQ(cells.size(), 5u);
    EXPECT_THROW(append_bank_locations({4, 250, 1}, {4, 255, 1}, cells), std::out_of_range);

    for (unsigned c = 11; c <= 14; ++c) image[c] = static_cast<uint8_t>(c - 10);
    // The lowest cell is the most significant byte. One missing cell makes the whole value
    // unknown, and the default 7 is returned.
    EXPECT_EQ(image.get_value32({4, 11, 4}, 7), 0x01020304u);
    image[13].reset();
    EXPECT_EQ(image.get_value32({4, 11, 4}, 7), 7u);

    // Loaded, cell 7 dropped and cell 9 changed in the edit image; the
    // settings' cell 20 changed meanwhile and keeps its new value.
    DALI2MemoryBank settings_bank(4);
    settings_bank[7] = 1;
    settings_bank[9] = 2;
    settings_bank[20] = 3;
    {
        // The edit writes back when it goes out of scope, and just the cells that differ from what
        // it loaded; copying the whole image would undo the change to cell 20.
        memory_bank_edit<> edit([&](bool) -> base_memory_bank* { return &settings_bank; });
        base_memory_bank& e = edit.edit_bank();
        e[7].reset();
        e[9] = 0x99;
        settings_bank[20] = 4;
    }
    EXPECT_FALSE(settings_bank[7].has_value());
    EXPECT_EQ(settings_bank[9], 0x99);
    EXPECT_EQ(settings_bank[20], 4);

    memory_bank_edit<> none([](bool) -> base_memory_bank* { return nullptr; });
    EXPECT_EQ(none.get_edit_bank(true), nullptr);
    // edit_bank returns a reference and cannot report a missing bank as null, so it throws.
    EXPECT_THROW(none.edit_bank(), std::runtime_error);
}

TEST(GearBankReads, RangeLearnsCellZeroFirstAndSetsThePointerOnce)
{
    io_bench b;
    b.sim->make_bank(0, 0x1A);
    DALI2MemoryBank image(0);
    const bank_read_status status = read_memory_bank_ranges(*b.device, image, 0x0A, {0, 2, 25}, false);
    EXPECT_EQ(status.ok, 1);
    EXPECT_EQ(status.offset, 26);
    EXPECT_EQ(status.value, 0x10 + 26);
    // Reading cell 0 moves the pointer to 1, so it is set again to 2 for the range. After 25 reads
    // it must stand at 27, which the closing query checks.
    texts expected{"D16 C300", "D16 A300", "D16 0BC5", "D16 A302"};
    for (int i = 0; i < 25; ++i) expected.push_back("D16 0BC5");
    expected.push_back("D16 0B98");
    EXPECT_EQ(b.texts(), expected);
    EXPECT_EQ(image[0], 0x1A);
    EXPECT_EQ(image[26], 0x10 + 26);

    // A single cell: no pointer check.
    b.clear();
    DALI2MemoryBank one(0);
    // With cell 0 already known, the read that learns it is skipped.
    one[0] = 0x1A;
    EXPECT_EQ(read_memory_bank_ranges(*b.device, one, 0x0A, {0, 5, 1}, false).ok, 1);
    EXPECT_EQ(b.texts(), (texts{"D16 C300", "D16 A305", "D16 0BC5"}));

    // A whole bank whose cell 0 answers 0x20 reads 0..32 and expects DTR0 33.
    b.sim->make_bank(1, 0x20);
    b.clear();
    DALI2MemoryBank whole(1);
    EXPECT_EQ(read_memory_bank_ranges(*b.device, whole, 0x0A, {1, 0, 0}, false).ok, 1);
    EXPECT_EQ(whole[32], 0x30);
    EXPECT_EQ(b.sim->dtr0, 33);

    // A pointer that went astray (the device read one cell twice) fails the
    // whole read at the pointer check; nothing reaches the image.
    DALI2MemoryBank astray(1);
    b.clear();
    // Frames 0..2 read cell 0, frame 3 sets the pointer and frame 4 reads cell 3. Turning the
    // pointer back before frame 5 leaves it at 7 after five reads instead of 8.
    b.bus->before = [&](size_t i) {
        if (i == 5) b.sim->dtr0 = 3;
    };
    EXPECT_EQ(read_memory_bank_ranges(*b.device, astray, 0x0A, {1, 3, 5}, false).ok, 0);
    b.bus->before = nullptr;
    for (size_t c = 0; c < memory_bank_cells; ++c) EXPECT_FALSE(astray[c].has_value()) << c;
}

TEST(GearBankReads, UnaddressedDevicesAreNeverRead)
{
    io_bench b;
    b.sim->make_bank(0, 0x1A);
    DALI2MemoryBank image(0);
    // 0xFE and 0xFF are broadcast bytes, which several devices could answer at once.
    EXPECT_EQ(read_memory_bank_ranges(*b.device, image, 0xFE, {0, 2, 25}, false).ok, 0);
    EXPECT_EQ(read_memory_bank_ranges(*b.device, image, 0xFF, {0, 2, 25}, true).ok, 0);
    b.device->short_address = no_short_address;
    EXPECT_FALSE(read_device_memory_bank_ranges(*b.device, image, {0, 2, 25}));
    EXPECT_EQ(read_device_memory_bank_ranges_clipped_status(*b.device, image, {0, 2, 25}).ok, 0);
    EXPECT_TRUE(b.texts().empty());
}

TEST(GearBankReads, RetryCountGuardRestoresAtLeastOne)
{
    io_bench b;
    b.device->bus_retries = 0;
    {
        const bus_retries_guard g(*b.device, 3);
        EXPECT_EQ(b.device->bus_retries, 3);
    }
    // The count found was 0, yet the guard restores 1.
    EXPECT_EQ(b.device->bus_retries, 1);
}

}  // namespace
