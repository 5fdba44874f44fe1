// Cells, validity bit sets, data arrays and memory banks with their records.

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>

#include <stdexcept>
#include <vector>

#include "configurator/model/data_array.h"
#include "configurator/model/memory_bank.h"
#include "platform/archive/tests/hex.h"

using archive_test::hex;
using archive_test::to_hex;
using platform::CArchive;

namespace {

// Works for memory banks, data arrays and validity flags alike, since it needs nothing but a
// Serialize method. The object is not const because the same method also reads.
template <class T>
std::vector<uint8_t> stored(T& object)
{
    CArchive ar;
    object.Serialize(ar);
    return ar.buffer();
}

// Gives 0 when f throws nothing. Exceptions of other types pass through and fail the test, so a
// matching id also proves the exception type.
template <class F>
unsigned user_exception_id(F&& f)
{
    try {
        f();
    } catch (const platform::CUserException& e) {
        return e.string_id();
    }
    return 0;
}

TEST(OptionalByte, WordForm)
{
    optional_byte empty;
    EXPECT_FALSE(empty.has_value());
    EXPECT_EQ(empty.word(), 0);
    EXPECT_THROW(empty.value(), std::bad_optional_access);
    EXPECT_EQ(empty.value_or(9), 9);
    const optional_byte zero(uint8_t{0});
    EXPECT_TRUE(zero.has_value());  // a present 0 is not an empty cell
    // Bit 8 of the word marks presence and the low byte holds the value: a present 0xAB gives
    // 0x100 + 0xAB = 0x1AB. In 0x0CD that bit is clear, so the cell is empty whatever the low byte
    // says.
    EXPECT_EQ(zero.word(), 0x100);
    EXPECT_EQ(optional_byte(uint8_t{0xAB}).word(), 0x1AB);
    EXPECT_EQ(optional_byte::from_word(0x1CD).value(), 0xCD);
    EXPECT_FALSE(optional_byte::from_word(0x0CD).has_value());
}

// Known records of 255-cell images: (present cells with values) -> bytes.
struct image_case {
    const char* what;
    std::vector<std::pair<size_t, uint8_t>> cells;
    std::string bytes;
};

TEST(DataArrayRecords, KnownBytesAndRoundTrip)
{
    // Four little-endian 32-bit numbers come first: array version, id, validity version and count
    // of validity bytes. The validity bytes follow, then one value per set bit. Trailing zero
    // validity bytes are left out. Cell 254 is byte 31, bit 6, hence 32 bytes ending in 40; cells
    // 1, 8 and 9 need two bytes, 02 and 03.
    const image_case cases[] = {
        {"no cell present: 16 bytes", {}, "01000000 07000000 02000000 00000000"},
        {"cell 0 only", {{0, 0x2A}}, "01000000 07000000 02000000 01000000 01 2A"},
        {"cell 254 only",
         {{254, 0x99}},
         "01000000 07000000 02000000 20000000" + std::string(31 * 2, '0') + "40 99"},
        {"cells 1, 8, 9 in ascending order",
         {{9, 0x03}, {1, 0x01}, {8, 0x02}},
         "01000000 07000000 02000000 02000000 02 03 01 02 03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DALI2MemoryBank bank(7);
        // Cells are filled in the order listed, which for the last case is 9, 1, 8. The record
        // must still come out in ascending order.
        for (auto [i, v] : c.cells) bank[i] = v;
        const auto bytes = stored(bank);
        EXPECT_EQ(to_hex(bytes), to_hex(hex(c.bytes)));

        // Starts with another id and an extra cell, so the equality at the end cannot be left over
        // from the starting state.
        DALI2MemoryBank back(3);
        back[100] = 1;  // not in the record: emptied by the read
        CArchive in(bytes);
        back.Serialize(in);
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(back, bank);
    }
}

TEST(DataArrayRecords, SmallImagesUseTheirOwnByteCount)
{
    DALIDataArray<11> image(2);
    image[10] = 0x77;
    // Eleven cells need two validity bytes, and cell 10 is byte 1, bit 2, which is 04.
    EXPECT_EQ(to_hex(stored(image)), to_hex(hex("01000000 02000000 02000000 02000000 00 04 77")));

    // Two bytes at most for 11 cells; bit 11 (byte 1, bit 3) is outside.
    CArchive too_many(hex("01000000 02000000 02000000 03000000 00 00 00"));
    EXPECT_EQ(user_exception_id([&] { image.Serialize(too_many); }), platform::file_newer_version_text_id);
    CArchive bad_bit(hex("01000000 02000000 02000000 02000000 00 08"));
    // The byte count is allowed here but the bit is not, so this fails with another exception than
    // the count of 3 above.
    EXPECT_THROW(image.Serialize(bad_bit), std::out_of_range);
    // Cell 10 was set before both refused reads and must have survived them.
    EXPECT_EQ(image[10].value(), 0x77);

    // An instance image of 150 cells: 19 bytes at most; bit 150 (byte 18,
    // bit 6) is outside and named so.
    DALIDataArray<150> instance(7);
    CArchive bit150(hex("01000000 07000000 02000000 13000000" + std::string(18 * 2, '0') + "40"));
    try {
        instance.Serialize(bit150);
        ADD_FAILURE() << "bit 150 taken";
    } catch (const std::out_of_range& e) {
        // Compares the text as well, because out_of_range alone is also what a bad cell index
        // throws.
        EXPECT_STREQ(e.what(), "invalid bitset position");
    }
}

TEST(DataArrayRecords, RefusedRecordsLeaveTheImageAlone)
{
    // The last validity byte is 80, which is bit 31 * 8 + 7 = 255. The 32 bytes are a legal count,
    // but the image ends at cell 254.
    const std::string count32_bit255 = "01000000 05000000 02000000 20000000" + std::string(31 * 2, '0') + "80";
    struct refused {
        const char* what;
        std::string bytes;
        unsigned user_id;  // 0: another exception
    };
    // In "values missing", 03 announces two cells and a single value follows. In "validity cut
    // short", 32 bytes are announced and one is there. Both fail only after the header has been
    // read, when a careless reader would already have changed the image.
    const refused cases[] = {
        {"array version 2", "02000000 05000000 02000000 00000000", platform::file_newer_version_text_id},
        {"validity version 3", "01000000 05000000 03000000 00000000", platform::file_newer_version_text_id},
        {"byte count 33", "01000000 05000000 02000000 21000000", platform::file_newer_version_text_id},
        {"bit 255", count32_bit255, 0},
        {"values missing", "01000000 05000000 02000000 01000000 03 11", 0},
        {"validity cut short", "01000000 05000000 02000000 20000000 FF", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DALI2MemoryBank bank(1);
        bank[0] = 0x10;
        // The records carry id 5 and the bank has id 1 and a value in cell 0, so a partly applied
        // read has something to disturb.
        const DALI2MemoryBank before = bank;
        CArchive in(hex(c.bytes));
        if (c.user_id) {
            EXPECT_EQ(user_exception_id([&] { bank.Serialize(in); }), c.user_id);
        } else {
            EXPECT_ANY_THROW(bank.Serialize(in));
        }
        EXPECT_EQ(bank, before);
    }
    DALI2MemoryBank bank;
    CArchive bit255(hex(count32_bit255));
    // The loop accepts any exception for the rows without an id. These two reads pin down the
    // types: a bad bit is out_of_range, missing data is an archive exception.
    EXPECT_THROW(bank.Serialize(bit255), std::out_of_range);
    CArchive truncated(hex("01000000 05000000 02000000 01000000 03 11"));
    EXPECT_THROW(bank.Serialize(truncated), platform::CArchiveException);
}

TEST(DataArrayRecords, VersionZeroReadsAsOne)
{
    DALIDataArray<4> image;
    // Array version 0 and validity version 1 are both accepted. The mask 05 names cells 0 and 2,
    // so AA goes to the first and BB to the second, with cell 1 left empty.
    CArchive in(hex("00000000 09000000 01000000 01000000 05 AA BB"));
    image.Serialize(in);
    EXPECT_EQ(image.id, 9u);
    EXPECT_EQ(image[0].value(), 0xAA);
    EXPECT_FALSE(image[1]);
    EXPECT_EQ(image[2].value(), 0xBB);
}

TEST(DataArrays, CellAccessAndRanges)
{
    DALI2MemoryBank bank(0x105);
    // Only the low byte of the number given is kept: 0x105 becomes 5.
    EXPECT_EQ(bank.id, 5u);
    EXPECT_EQ(bank.bank_number(), 5);
    EXPECT_FALSE(bank.has_values(0, 1));
    EXPECT_THROW(bank[255], std::out_of_range);
    // Fills 248 to 254, the end of the image, so the ranges below can be tried against both the
    // first filled cell and the image's end.
    for (size_t i = 248; i < 255; ++i) bank[i] = static_cast<uint8_t>(i);

    struct range {
        size_t first, count;
        bool present;
    };
    // An empty range is present as long as it starts no later than the end: 255 with count 0
    // passes, 256 does not. 250 with count 6 fails because it reaches cell 255, and 247 with count
    // 2 because cell 247 is empty.
    const range ranges[] = {
        {250, 5, true}, {250, 6, false}, {254, 1, true}, {255, 1, false}, {255, 0, true},
        {256, 0, false}, {247, 2, false}, {248, 0, true}, {249, 3, true},
    };
    for (const auto& r : ranges) EXPECT_EQ(bank.has_values(r.first, r.count), r.present) << r.first << "+" << r.count;

    // Returns the index after the last cell cleared, 248 + 2 = 250.
    EXPECT_EQ(bank.invalidate_range(248, 2), 250u);
    EXPECT_FALSE(bank[249]);
    EXPECT_THROW(bank.invalidate_range(250, 10), std::out_of_range);
    // The refused call still cleared the cells up to the image's end before it threw, so a caller
    // must not expect the range to be unchanged.
    for (size_t i = 250; i < 255; ++i) EXPECT_FALSE(bank[i]) << i;
}

// set_bytes stores from its start, marks the cells present and stops before
// cell 255 of a bank image, giving the index after the last cell written;
// cell_or gives a present cell inside the image, else the fallback.
TEST(DataArrays, SetBytesAndCellOr)
{
    const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
    struct row {
        size_t start, count;
        size_t next;
        std::vector<int> cells;  // cells start .. start + 3, -1 absent
    };
    // From 252, four bytes would reach 255; three are stored and the answer is 255, so the return
    // value also tells how many fitted. The cell lists stop at 254 because there is no cell beyond
    // it to look at.
    const row rows[] = {
        {10, 4, 14, {0x11, 0x22, 0x33, 0x44}},
        {10, 2, 12, {0x11, 0x22, -1, -1}},
        {252, 4, 255, {0x11, 0x22, 0x33}},
        {254, 4, 255, {0x11}},
        {255, 4, 255, {}},
        {20, 0, 20, {-1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.start);
        DALIDataArray<255> image;
        EXPECT_EQ(image.set_bytes(bytes, r.count, r.start), r.next);
        for (size_t i = 0; i < r.cells.size(); ++i) {
            const optional_byte c = image[r.start + i];
            EXPECT_EQ(c.has_value() ? int(c.value()) : -1, r.cells[i]) << r.start + i;
        }
        size_t present = 0;
        for (const optional_byte& c : image.cells) present += c.has_value();
        // Counts the whole image, so a byte written outside the expected run is noticed. For start
        // 252 that is 255 - 252 = 3.
        EXPECT_EQ(present, r.next - std::min<size_t>(r.start, 255));
    }

    DALIDataArray<255> image;
    image[254] = uint8_t{9};
    image[3] = uint8_t{0};
    EXPECT_EQ(image.cell_or(254, 7), 9);
    EXPECT_EQ(image.cell_or(3, 7), 0) << "a present 0 is a value";
    EXPECT_EQ(image.cell_or(4, 7), 7) << "absent";
    EXPECT_EQ(image.cell_or(255, 7), 7) << "past the image";
    EXPECT_EQ(image.cell_or(100000, 7), 7);
}

// A polar-period record of 13 bytes stored from cell 80 fills 80..92 and
// answers 93; from cell 250 only 250..254 are stored and the answer is 255.
TEST(DataArrays, SetBytesSpanStopsBeforeCell255)
{
    std::vector<uint8_t> record(13);
    // Rising values from A0 let a cell reveal which byte of the record it received.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(0xA0 + i);
    struct row {
        unsigned start, next;
        std::vector<int> cells;  // cells start - 1 .. next, -1 absent
    };
    const row rows[] = {
        {80, 93, {-1, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, -1}},
        {250, 255, {-1, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.start);
        DALIDataArray<255> image;
        EXPECT_EQ(image.set_bytes_span(std::span<const uint8_t>(record), r.start), r.next);
        for (size_t i = 0; i < r.cells.size(); ++i) {
            // Begins one cell before the run to catch a write that starts too early. The first row
            // also checks cell 93 behind it; the second cannot, since its run ends with the image.
            const optional_byte c = image[r.start - 1 + i];
            EXPECT_EQ(c.has_value() ? int(c.value()) : -1, r.cells[i]) << r.start - 1 + i;
        }
    }
}

// A run of cells set to one value, cut at the image's end: from 250 with a
// count of 10 only 250..254 are set; from 255 on, or with no count, nothing.
TEST(DataArrays, FillCellsStopsAtTheImagesEnd)
{
    // Equal bounds of 0 and 0 mean that no cell is set. The row with SIZE_MAX guards the end
    // calculation: 5 + SIZE_MAX wraps round to 4, so a plain sum would set nothing instead of 5 to
    // 254.
    const struct {
        size_t first, count;
        size_t set_from, set_to;  // cells set: set_from .. set_to - 1
    } cases[] = {{250, 10, 250, 255}, {0, 3, 0, 3}, {254, 1, 254, 255}, {255, 4, 0, 0},
                 {300, 1, 0, 0},      {10, 0, 0, 0}, {0, 255, 0, 255},  {5, SIZE_MAX, 5, 255}};
    for (const auto& c : cases) {
        DALIDataArray<255> image;
        // A cell set beforehand shows that cells outside the run are kept. Filling 0 to 2 must
        // stop just short of it, while filling 0 to 254 replaces it.
        image[3] = 0x11;
        image.fill_cells(c.first, 0xA5, c.count);
        for (size_t i = 0; i < 255; ++i) {
            const bool set = i >= c.set_from && i < c.set_to;
            const optional_byte expected = set ? optional_byte(0xA5) : i == 3 ? optional_byte(0x11) : optional_byte();
            // Stops at the first wrong cell; otherwise one faulty run could report hundreds of
            // them.
            ASSERT_EQ(image[i], expected) << "first " << c.first << " count " << c.count << " cell " << i;
        }
    }
}

TEST(ValidityFlags, RecordsAndMasks)
{
    validity_flags<2048> flags;
    // With no bit set, the record is just the version and a byte count of 0.
    EXPECT_EQ(to_hex(stored(flags)), "02 00 00 00 00 00 00 00");
    flags.set_bits_from_mask(0x80000005);
    EXPECT_TRUE(flags.test(0) && flags.test(2) && flags.test(31));
    EXPECT_EQ(flags.count(), 3u);
    // All bits of the mask must be set: 0x3 fails because bit 1 is clear, and a mask of 0 asks for
    // nothing and passes.
    EXPECT_TRUE(check_validity_mask(flags, 0x80000001));
    EXPECT_FALSE(check_validity_mask(flags, 0x00000003));
    EXPECT_TRUE(check_validity_mask(flags, 0));
    // Clearing by mask touches only the bits it names, and only 0..31.
    flags.set(40);
    flags.clear_bits_from_mask(0x80000004);
    EXPECT_TRUE(flags.test(0) && flags.test(40));
    EXPECT_FALSE(flags.test(2) || flags.test(31));
    flags.reset(40);
    // Brings the flags back to bits 0, 2 and 31, which the expected record bytes below depend on.
    flags.set_bits_from_mask(0x80000004);
    // A set too narrow for a mask bit refuses it with out_of_range, after
    // the lower bits of the mask, taken lowest first.
    validity_flags<8> narrow;
    narrow.set(1);
    // The mask 0x101 names bits 0 and 8. Bit 0 is set before bit 8 throws, so 0x02 becomes 0x03: a
    // refused mask is partly applied, and the same holds for clearing.
    EXPECT_THROW(narrow.set_bits_from_mask(0x101), std::out_of_range);
    EXPECT_EQ(narrow.to_ulong(), 0x03u);
    EXPECT_THROW(narrow.clear_bits_from_mask(0x102), std::out_of_range);
    EXPECT_EQ(narrow.to_ulong(), 0x01u);
    flags.set(1000);
    const auto bytes = stored(flags);
    // Bit 1000 is in byte 125, so 126 validity bytes follow the 8 of the header. An ASSERT,
    // because the checks below read from these bytes.
    ASSERT_EQ(bytes.size(), 8u + 126);
    // 7E is the byte count 126, and 05 00 00 80 are bits 0, 2 and 31 with the lowest byte first.
    EXPECT_EQ(to_hex(bytes, 0, 12), "02 00 00 00 7E 00 00 00 05 00 00 80");
    EXPECT_EQ(bytes.back(), 0x01);  // bit 1000 = byte 125, bit 0

    validity_flags<2048> back;
    CArchive in(bytes);
    back.Serialize(in);
    EXPECT_EQ(back, flags);
    CArchive too_many(hex("02000000 01010000"));  // 257 bytes for 2048 bits
    EXPECT_EQ(user_exception_id([&] { back.Serialize(too_many); }), platform::file_newer_version_text_id);

    validity_flags<32> small;
    small.set(3);
    small.set(0);
    small.set(31);
    // The indices come back in ascending order, not in the order 3, 0, 31 in which they were set.
    EXPECT_EQ(small.get_set_bit_indices(), (std::vector<unsigned>{0, 3, 31}));
    EXPECT_THROW(small.test(32), std::out_of_range);
}

}  // namespace

TEST(BitSets, FromBitNumbers)
{
    // Numbers outside 0 to 63 are skipped without an error and duplicates count once: 63, 5, 5
    // gives the top bit plus 0x20, and 64, 100, -1, 3 leaves only bit 3.
    const struct {
        std::vector<int> numbers;
        unsigned long long bits;
    } cases[] = {
        {{}, 0},
        {{0}, 0x1},
        {{1}, 0x2},
        {{0, 1, 2}, 0x7},
        {{63, 5, 5}, 0x8000000000000020ull},
        {{64, 100, -1, 3}, 0x8},
    };
    for (const auto& c : cases) EXPECT_EQ(bitset64_from_indexes(c.numbers).to_ullong(), c.bits) << c.numbers.size();
    EXPECT_EQ(bitset64_from_indexes({1, 2}).to_ullong(), 0x6u);
}

// The byte accessors of a 255-cell image: little-endian 16-bit and
// big-endian 32-bit reads (absent cells and cells past 254 read as 0), the
// big-endian 16-bit write, the vector store and the first free run.
TEST(DALIDataArray, ByteAccessorsOfTheCellImage)
{
    DALIDataArray<255> a;
    a[10] = 0x34;
    a[11] = 0x12;
    a[254] = 0x7F;
    // The lower cell holds the low byte: 0x12 * 256 + 0x34 = 0x1234.
    EXPECT_EQ(a.read_uint16_le(10), 0x1234);
    EXPECT_EQ(a.read_uint16_le(254), 0x007F) << "cell 254 low, nothing beyond";
    EXPECT_EQ(a.read_uint16_le(11), 0x0012) << "absent high cell reads 0";
    a[20] = 0x01;
    a[21] = 0x02;
    a[22] = 0x03;
    a[23] = 0x04;
    EXPECT_EQ(a.read_uint32(20), 0x01020304u);
    EXPECT_EQ(a.read_uint32(253), 0x007F0000u) << "cells 253 absent, 254, then past the end";

    // 65280 is 0xFF00, and the high byte goes to the lower cell. read_uint16_le uses the opposite
    // order, so reading cell 3 with it would give 0x00FF rather than the number written.
    a.write_uint16(3, 65280);
    EXPECT_EQ(a[3], 0xFF);
    EXPECT_EQ(a[4], 0x00);
    a.write_uint16(254, 0xABCD);
    EXPECT_EQ(a[254], 0xAB) << "the low byte would land past the image";

    DALIDataArray<255> b;
    // Ten bytes from 250 do not fit; five are stored and the answer is 255, the index after the
    // last one.
    EXPECT_EQ(b.set_bytes_from_vector(std::vector<uint8_t>(10, 9), 250), 255u);
    EXPECT_EQ(b[250], 9);
    EXPECT_EQ(b[254], 9);
    EXPECT_EQ(b.set_bytes_from_vector({1, 2}, 255), 255u);
    EXPECT_EQ(b.set_bytes_from_vector({1, 2}, 5), 7u);

    DALIDataArray<255> c;
    c[3] = 1;
    c[6] = 1;
    // start is both input and result: the search begins there and leaves the first cell of the run
    // in it. With cells 3 and 6 taken, two free cells are found at 4, but ten only from 7 on,
    // since 4 and 5 are cut off by cell 6.
    unsigned start = 3;
    EXPECT_TRUE(c.find_free_run(start, 2));
    EXPECT_EQ(start, 4u);
    start = 3;
    EXPECT_TRUE(c.find_free_run(start, 10));
    EXPECT_EQ(start, 7u);
    start = 9;
    EXPECT_TRUE(c.find_free_run(start, 0));
    EXPECT_EQ(start, 9u) << "a count of 0 fits where it starts";
    start = 250;
    EXPECT_TRUE(c.find_free_run(start, 4));
    EXPECT_EQ(start, 250u) << "ends at cell 253";
    start = 250;
    // A run of five from 250 would need cell 254, which is empty here and still not offered. Four
    // cells, 250 to 253, are the most that fit from there.
    EXPECT_FALSE(c.find_free_run(start, 5)) << "cell 254 is never part of a run";
}

TEST(ValidityFlags, SetBitRangeSkipsBitsPastTheEnd)
{
    validity_flags<2048> f;
    // The arguments are first bit and count, not first and last: 2 and 8 set bits 2 to 9, and 13
    // and 11 set bits 13 to 23.
    f.set_bit_range(2, 8);
    f.set_bit_range(13, 11);
    for (size_t i = 0; i < 30; ++i) EXPECT_EQ(f.test(i), (i >= 2 && i <= 9) || (i >= 13 && i <= 23)) << i;
    // Only 2045, 2046 and 2047 exist, so three of the ten bits are set and nothing is thrown,
    // unlike set_bits_from_mask, which refuses a bit outside the set.
    f.set_bit_range(2045, 10);
    EXPECT_TRUE(f.test(2047));
    EXPECT_EQ(f.count(), 8u + 11u + 3u);
}
