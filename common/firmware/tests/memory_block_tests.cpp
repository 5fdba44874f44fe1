/*
 * Checks C_MemoryBlock first against srec_cat, then against hand-written files. Random sparse
 * images travel both ways: srec_cat writes a file that loadFile must turn back into the image, and
 * exportFile writes one that srec_cat and a second block must read back. A table of malformed
 * texts then ties single defects to error codes. The remaining tests pin exact bytes, sizes and
 * record text for small cases. Files live in a scratch_folder, and the peer tests need srec_cat
 * installed.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/firmware/memory_block.h"
#include "common/firmware/tests/file_peer.h"

namespace {

using namespace test_peer;

// A sparse image: runs of random bytes between erased gaps.
std::vector<uint8_t> sparse_image(size_t size, unsigned seed)
{
    // The standard fixes the mt19937 sequence, and plain % avoids library-specific distributions,
    // so a seed gives the same image on every platform.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size, 0xFF);
    size_t pos = rng() % 64;
    while (pos < size) {
        const size_t run = 1 + rng() % 300;
        for (size_t i = 0; i < run && pos < size; ++i, ++pos) out[pos] = static_cast<uint8_t>(rng());
        // The gap is 0 to 699 bytes, so two runs can touch, and a step past size just ends the
        // loop.
        pos += rng() % 700;
    }
    return out;
}

std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

struct peer_format {
    const char* name;
    const char* srec_cat_format;  // output (and input) option of srec_cat
    int our_format;
    int our_variant;
    uint32_t base;
    uint32_t size;
};

// The ranges fit their address lengths: S19 ends at 0x41FF, within 16 bits, and IntelSegment at
// 0x313FF, within 20. IntelLinear runs from 0x1F800 to 0x20FFF and crosses a 64 KiB boundary,
// where the upper address has to change mid-file. The S-record rows disable the data count because
// loadFile refuses an S5 record, as the S5Record row of bad_files shows.
const peer_format peer_formats[] = {
    {"IntelLinear", "-intel -address-length=4", memory_file_format::intel_hex, memory_export_variant::hex_linear,
     0x1F800, 0x1800},
    {"IntelLinearHigh", "-intel -address-length=4", memory_file_format::intel_hex, memory_export_variant::hex_linear,
     0x420000, 0x2200},
    {"IntelSegment", "-intel -address-length=3", memory_file_format::intel_hex, memory_export_variant::hex_segment,
     0x2F000, 0x2400},
    {"Intel16Bit", "-intel -address-length=2", memory_file_format::intel_hex, memory_export_variant::hex_linear,
     0x0100, 0x5000},
    {"S19", "-motorola -address-length=2 -disable=data-count", memory_file_format::s_record, memory_export_variant::s19, 0x0200, 0x4000},
    {"S28", "-motorola -address-length=3 -disable=data-count", memory_file_format::s_record, memory_export_variant::s28, 0x12000,
     0x3000},
    {"S37", "-motorola -address-length=4 -disable=data-count", memory_file_format::s_record, memory_export_variant::s37, 0x420000,
     0x2000},
    {"SAuto", "-motorola -disable=data-count", memory_file_format::s_record, memory_export_variant::s_auto, 0x1FF00, 0x400},
};

class MemoryBlockPeer : public ::testing::TestWithParam<peer_format> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a machine without srec_cat
    // reports a failure, not a skip.
    void SetUp() override { ASSERT_TRUE(have_program("srec_cat")) << "srec_cat (package srecord) is required"; }
    scratch_folder dir;
};

TEST_P(MemoryBlockPeer, ImportOfSrecCatOutputEqualsItsBinary)
{
    const peer_format& f = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::vector<uint8_t> image = sparse_image(f.size, seed);
        write_bytes(dir / "image.bin", image);
        // -unfill drops even single 0xFF bytes, so the records have holes that the load must leave
        // erased.
        run("srec_cat " + (dir / "image.bin").string() + " -binary -offset " + hex(f.base) +
            " -unfill 0xFF 1 -o " + (dir / "peer.txt").string() + " " + f.srec_cat_format);

        C_MemoryBlock block(0x10000);
        ASSERT_NE(block.loadFile(dir / "peer.txt", f.our_format), 0) << C_MemoryBlock::errorText(block.getLastError());
        // Has to be fatal: the next loop indexes up to base + size - 1, and the block began with
        // only 0x10000 bytes.
        ASSERT_GE(block.length(), static_cast<int>(f.base + f.size));
        for (uint32_t i = 0; i < f.size; ++i) ASSERT_EQ(block[f.base + i], image[i]) << f.name << " at " << i;
        // Catches data whose upper address was lost: a record meant for 0x420000 would then show
        // up at 0. Only the first 64 KiB are looked at.
        for (uint32_t i = 0; i < f.base && i < 0x10000; ++i) ASSERT_EQ(block[i], 0xFF) << i;
        EXPECT_EQ(block.getAddressUnit(), 0);
        if (f.our_format == memory_file_format::s_record) {
            EXPECT_EQ(block.header, "http://srecord.sourceforge.net/");
        }
    }
}

TEST_P(MemoryBlockPeer, OurExportIsReadBackBySrecCat)
{
    const peer_format& f = GetParam();
    const std::vector<uint8_t> image = sparse_image(f.size, 7);
    C_MemoryBlock block(static_cast<int>(f.base + f.size));
    ASSERT_TRUE(block.writeBytes(image.data(), static_cast<int>(image.size()), static_cast<int>(f.base), 0));
    // The last address is inclusive, hence the - 1: for IntelLinear 0x1F800 + 0x1800 - 1 =
    // 0x20FFF, the final byte of the block.
    ASSERT_TRUE(block.exportFile(dir / "ours.txt", 0, static_cast<int>(f.base), static_cast<int>(f.base + f.size - 1),
                                 f.our_variant))
        << C_MemoryBlock::errorText(block.getLastError());
    const std::string in_format = f.our_format == memory_file_format::intel_hex ? "-intel" : "-motorola";
    // The negative offset moves base to 0, and -fill restores 0xFF up to f.size, its end being
    // exclusive. Without the fill, a trailing gap in the records would shorten back.bin and the
    // comparison would fail.
    run("srec_cat " + (dir / "ours.txt").string() + " " + in_format + " -offset -" + hex(f.base) + " -fill 0xFF 0 " +
        hex(f.size) + " -o " + (dir / "back.bin").string() + " -binary");
    EXPECT_EQ(read_bytes(dir / "back.bin"), image) << f.name;

    // And by ourselves.
    C_MemoryBlock again(0x100);
    ASSERT_NE(again.loadFile(dir / "ours.txt", f.our_format), 0);
    for (uint32_t i = 0; i < f.size; ++i) ASSERT_EQ(again[f.base + i], image[i]) << i;
}

// The row names become part of the test names, so googletest needs them unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Formats, MemoryBlockPeer, ::testing::ValuesIn(peer_formats),
                         [](const auto& info) { return std::string(info.param.name); });

struct bad_file {
    const char* name;
    const char* text;
    int format;
    int error;
};

// Where a valid first record leads, the format is recognised and the defect sits on the second
// line. The syntax rows other than NonHexCharacter carry a correct checksum, so the checksum
// cannot be what fails them: in CountTooLarge 02+00+01+00+55 = 0x58 gives A8, but one data byte
// follows where the count says two. An empty line is file_empty at the start and line_empty
// further down.
const bad_file bad_files[] = {
    {"EmptyLineInside", ":0100000055AA\n\n:00000001FF\n", 1, memory_block_error::line_empty},
    {"ChecksumOffByOne", ":0100000055AA\n:0100010055AA\n", 1, memory_block_error::checksum},
    {"SRecordChecksum", "S104000055A6\nS104000155A4\n", 2, memory_block_error::checksum},
    {"S5Record", "S104000055A6\nS5030001FB\n", 2, memory_block_error::syntax},
    {"NonHexCharacter", ":0100000055AA\n:01000100G5AA\n", 1, memory_block_error::syntax},
    {"CountTooLarge", ":0100000055AA\n:0200010055A8\n", 1, memory_block_error::syntax},
    {"UnknownIntelType", ":0100000055AA\n:00000006FA\n", 1, memory_block_error::syntax},
    {"ExtendedAddressOfThreeBytes", ":0100000055AA\n:03000004000102F6\n", 1, memory_block_error::syntax},
    {"SRecordAsHex", "S104000055A6\n", 1, memory_block_error::wrong_format},
    {"HexAsSRecord", ":0100000055AA\n", 2, memory_block_error::wrong_format},
    {"EmptyFile", "", 1, memory_block_error::file_empty},
    {"FirstLineEmpty", "\n:0100000055AA\n", 1, memory_block_error::file_empty},
    {"SRecordCountBelowAddress", "S104000055A6\nS101FE\n", 2, memory_block_error::syntax},
};

class MemoryBlockBadInput : public ::testing::TestWithParam<bad_file> {};

TEST_P(MemoryBlockBadInput, GivesItsCode)
{
    scratch_folder dir;
    write_text(dir / "bad.txt", GetParam().text);
    C_MemoryBlock block(0x100);
    EXPECT_EQ(block.loadFile(dir / "bad.txt", GetParam().format), 0);
    EXPECT_EQ(block.getLastError(), GetParam().error) << C_MemoryBlock::errorText(block.getLastError());
}

INSTANTIATE_TEST_SUITE_P(Lines, MemoryBlockBadInput, ::testing::ValuesIn(bad_files),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryBlock, HostileFilesAreRefusedOrBounded)
{
    scratch_folder dir;
    C_MemoryBlock block(0x100);
    EXPECT_EQ(block.loadFile(dir / "missing.hex", 1), 0);
    EXPECT_EQ(block.getLastError(), memory_block_error::no_file);

    // A line longer than the line buffer is split and its rest refused.
    write_text(dir / "long.hex", ":0100000055AA\n:10000000" + std::string(1200, '0') + "\n");
    EXPECT_EQ(block.loadFile(dir / "long.hex", 1), 0);
    EXPECT_EQ(block.getLastError(), memory_block_error::syntax);

    // A record at 0x7FFF0000 neither grows a bounded image nor is stored.
    write_text(dir / "far.hex", ":020000047FFF7C\n:0100000055AA\n:0100100011DE\n:00000001FF\n");
    C_MemoryBlock bounded(0x10000);
    // Data beyond the limit is counted, not treated as an error: the load succeeds and the two
    // one-byte records give bytes_outside() == 2. isEmpty() then shows that neither was wrapped to
    // a low address.
    ASSERT_NE(bounded.loadFile(dir / "far.hex", 1, 0xFFFF), 0);
    EXPECT_EQ(bounded.length(), 0x10000);
    EXPECT_EQ(bounded.bytes_outside(), 2u);
    EXPECT_TRUE(bounded.isEmpty());
}

TEST(MemoryBlock, ExtendedAddressRecordsAndWordUnits)
{
    scratch_folder dir;
    write_text(dir / "linear.hex", ":020000040042B8\n:10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n");
    C_MemoryBlock a(0x10000);
    ASSERT_NE(a.loadFile(dir / "linear.hex", 1), 0);
    // The type 04 record supplies the upper half of the address: 0x0042 << 16 = 0x420000.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[0x420000 + i], i);

    write_text(dir / "segment.hex", ":020000021234B6\n:0100000055AA\n:00000001FF\n");
    C_MemoryBlock b(0x100);
    ASSERT_NE(b.loadFile(dir / "segment.hex", 1), 0);
    // The type 02 record supplies a segment in 16-byte steps: 0x1234 << 4 = 0x12340, so the block
    // also has to grow from 0x100 bytes.
    EXPECT_EQ(b[0x12340], 0x55);

    // Records of 16 bytes that advance by 8 addresses: 16-bit words.
    write_text(dir / "words.hex",
               ":10000000000102030405060708090A0B0C0D0E0F78\n"
               ":10000800101112131415161718191A1B1C1D1E1F70\n:00000001FF\n");
    C_MemoryBlock c(0x100);
    int unit = -1;
    // Read as byte addresses, the second record at 8 would overlap the first, which covers 0 to
    // 15. Read as word addresses, 8 means byte 16 and the data joins up. unit starts at -1 so that
    // a scan that leaves it unset is noticed.
    ASSERT_TRUE(c.scanHexFile(dir / "words.hex", unit));
    EXPECT_EQ(unit, 1);
    ASSERT_NE(c.loadFile(dir / "words.hex", 1), 0);
    EXPECT_EQ(c.getAddressUnit(), 1);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(c[i], i);
}

TEST(MemoryBlock, SizesFillsAndFirstLastUsed)
{
    C_MemoryBlock block(10);
    // Ten bytes are rounded up to 12, a whole number of 32-bit words.
    EXPECT_EQ(block.length(), 12);
    EXPECT_TRUE(block.isEmpty());
    EXPECT_FALSE(block.resize(0));
    EXPECT_EQ(block.getLastError(), memory_block_error::invalid_size);
    // An erased block gives crossed results, last 0 and first 11, so first > last means nothing is
    // used. The 11 also shows that the refused resize(0) left the size alone.
    EXPECT_EQ(block.lastUsed(0), 0);
    EXPECT_EQ(block.firstUsed(0), 11);
    ASSERT_TRUE(block.fillBytes(0x12, 3, 5));
    EXPECT_EQ(block.firstUsed(0), 3);
    EXPECT_EQ(block.lastUsed(0), 5);
    // The fill covered bytes 3 to 5, both ends included. Reversing each group of four moves byte 3
    // to 0, and bytes 4 and 5 to 7 and 6.
    block.swapBytes32();
    EXPECT_EQ(block[0], 0x12);
    EXPECT_EQ(block[1], 0xFF);
    EXPECT_EQ(block[6], 0x12);
    EXPECT_FALSE(block.fillWords(0, 0, 6));
    EXPECT_EQ(C_MemoryBlock::errorText(11), "MemoryBlock does'nt fit to selected FileFormat");
    int known = 1;
    // known starts at 1 so that the 0 written for an unknown code is visible.
    EXPECT_EQ(C_MemoryBlock::errorText(42, &known), "ERROR(42): UnknownError");
    EXPECT_EQ(known, 0);
}

TEST(MemoryBlock, ExportRecordsAndVariantLimits)
{
    scratch_folder dir;
    C_MemoryBlock block(0x420010);
    for (int i = 0; i < 16; ++i) block[0x420000 + i] = static_cast<uint8_t>(0xA0 + i);
    // The range 0 to -1 reaches the end of the block. The erased 0x420000 bytes before the data
    // yield no records, so the file opens directly with the extended address.
    ASSERT_TRUE(block.exportFile(dir / "x.hex", 0, 0, -1, 0));
    EXPECT_EQ(read_text(dir / "x.hex"),
              ":020000040042b8\n:10000000a0a1a2a3a4a5a6a7a8a9aaabacadaeaf78\n:00000001FF\n");

    C_MemoryBlock wide(0x10004);
    wide[0x10002] = 1;
    wide[5] = 0x33;
    wide[6] = 0xFF;
    wide[7] = 0x34;
    // The byte at 0x10002 needs more than 16 address bits, so S19 has to refuse the block, while
    // S28 with its 24 bits takes it.
    EXPECT_FALSE(wide.exportFile(dir / "y.s19", 0, 0, -1, -1));
    EXPECT_EQ(wide.getLastError(), memory_block_error::does_not_fit);
    wide.header = "made by a test";
    ASSERT_TRUE(wide.exportFile(dir / "y.s28", 0, 0, -1, -10));
    const std::string text = read_text(dir / "y.s28");
    // The terminator is 12 characters and a newline, so a match at size - 13 proves it is the last
    // line.
    EXPECT_EQ(text.rfind("S804000000FB\n"), text.size() - 13) << text;
    // The count 07 covers three address bytes, three data bytes and the checksum; the record
    // starts at address 5, the first used byte.
    EXPECT_NE(text.find("\nS207000005" "33ff34"), std::string::npos) << text;  // 0xFF inside a record is kept
    EXPECT_EQ(text.rfind("S0", 0), 0u);

    C_MemoryBlock header_back(0x10);
    ASSERT_NE(header_back.loadFile(dir / "y.s28", 2), 0);
    EXPECT_EQ(header_back.header, "made by a test");
    EXPECT_EQ(header_back[0x10002], 1);

    C_MemoryBlock empty(64);
    EXPECT_FALSE(empty.saveBinaryFile(dir / "z.bin", 10, 5));
    EXPECT_EQ(empty.getLastError(), memory_block_error::nothing_to_export);
}

}  // namespace
