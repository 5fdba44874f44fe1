// Numbers and strings in the archive: known bytes, round trips, hostile input.

#include <gtest/gtest.h>

#include <limits>

#include "platform/archive/archive.h"
#include "platform/archive/tests/hex.h"

using archive_test::hex;
using archive_test::to_hex;
using platform::CArchive;
using platform::CArchiveException;

namespace {

// Runs f and returns the cause of the CArchiveException it throws, or none when it returns
// normally. A call that wrongly succeeds therefore shows up as a mismatch in the EXPECT_EQ around
// it. Exceptions of other types are not caught here and reach the test framework.
template <class F>
CArchiveException::cause_code cause_of(F&& f)
{
    try {
        f();
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

TEST(ArchiveNumbers, WidthsAndByteOrder)
{
    CArchive ar;
    // Multi-byte values go out low byte first: -1000 is 0xFFFFFC18 and becomes 18 FC FF FF, and
    // 1.5f is 0x3FC00000 and becomes 00 00 C0 3F.
    ar << uint8_t{0x81} << int8_t{-2} << uint16_t{0x1234} << int16_t{-2} << uint32_t{0x89ABCDEF} << int32_t{-1000}
       << 0x0102030405060708LL << 1.5f << -2.0;
    ar.write_u64(0xF0E0D0C0B0A09080ULL);
    EXPECT_EQ(to_hex(ar.buffer()),
              "81 FE 34 12 FE FF EF CD AB 89 18 FC FF FF 08 07 06 05 04 03 02 01 00 00 C0 3F "
              "00 00 00 00 00 00 00 C0 80 90 A0 B0 C0 D0 E0 F0");

    // The 42 bytes carry no type tags, so the reads below must use the same types in the same
    // order as the writes.
    CArchive in(ar.buffer());
    uint8_t u8;
    int8_t i8;
    uint16_t u16;
    int16_t i16;
    uint32_t u32;
    int32_t i32;
    long long i64;
    float f;
    double d;
    in >> u8 >> i8 >> u16 >> i16 >> u32 >> i32 >> i64 >> f >> d;
    EXPECT_EQ(u8, 0x81);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x89ABCDEFu);
    EXPECT_EQ(i32, -1000);
    EXPECT_EQ(i64, 0x0102030405060708LL);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.0);
    EXPECT_EQ(in.read_u64(), 0xF0E0D0C0B0A09080ULL);
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(ArchiveNumbers, TruncationAndModeErrors)
{
    // Three bytes are one short of a uint32_t, yet enough for the uint16_t read that follows and
    // gets 01 02 as 0x0201.
    CArchive in(hex("01 02 03"));
    EXPECT_EQ(cause_of([&] { in.read_u32(); }), CArchiveException::endOfFile);
    EXPECT_EQ(in.read_u16(), 0x0201);  // a failed read consumes nothing
    EXPECT_EQ(cause_of([&] { in.write_u8(1); }), CArchiveException::readOnly);

    CArchive out;
    // An archive built without input is in writing mode, so reading reports writeOnly rather than
    // endOfFile, although its buffer is empty too.
    EXPECT_EQ(cause_of([&] { out.read_u8(); }), CArchiveException::writeOnly);
    EXPECT_EQ(cause_of([&] { out.read_string(); }), CArchiveException::writeOnly);
}

TEST(ArchiveNumbers, CountsBoundedByTheRestOfTheInput)
{
    CArchive in(hex("03 00 00 00 AA BB CC DD EE FF"));
    // The argument is the least size of one element in bytes. The count itself takes the first
    // four bytes, so 3 * 2 is compared with the 6 that remain.
    EXPECT_EQ(in.read_count(2), 3u);  // three 2-byte elements fit in the six bytes left

    // A count the rest cannot hold is the input ending early.
    CArchive huge(hex("FF FF FF FF 00 00 00 00"));
    EXPECT_EQ(cause_of([&] { huge.read_count(1); }), CArchiveException::endOfFile);
    // Four 2-byte elements need eight bytes and six are left, which puts this case just past the
    // limit that the first one meets exactly.
    CArchive one_short(hex("04 00 00 00 AA BB CC DD EE FF"));
    EXPECT_EQ(cause_of([&] { one_short.read_count(2); }), CArchiveException::endOfFile);
}

// The header bytes of the wide string form for every length escape.
struct string_length_case {
    size_t length;
    const char* prefix;
};

class ArchiveStringLengths : public testing::TestWithParam<string_length_case> {};

// Checks the length prefix against the table, then the total size, the tail of the text and the
// way back through read_string.
TEST_P(ArchiveStringLengths, EscapesAndRoundTrip)
{
    const auto [length, prefix] = GetParam();
    std::wstring text(length, L'x');
    // A different last character shows that the text is written to its end and that its high bytes
    // are kept. The guard is needed because length - 1 would wrap for the empty string.
    if (length) text[length - 1] = L'\u00E4';
    CArchive ar;
    ar.write_string(text);
    const auto expected = hex(prefix);
    // Both characters used take one UTF-16 unit, hence two bytes per character. This has to be an
    // ASSERT, as the range taken from the end of the buffer below relies on the size.
    ASSERT_EQ(ar.buffer().size(), expected.size() + 2 * length);
    EXPECT_EQ(to_hex(ar.buffer(), 0, expected.size()), to_hex(expected));
    // Below two characters the last four bytes would reach back into the prefix.
    if (length >= 2) {
        EXPECT_EQ(to_hex(ar.buffer(), ar.buffer().size() - 4), "78 00 E4 00");
    }

    CArchive in(ar.buffer());
    EXPECT_EQ(in.read_string(), text);
    EXPECT_EQ(in.remaining(), 0u);
}

// The lengths sit on both sides of each change of form. 254 is the last to fit the single byte, as
// FF there announces a word. 0xFFFD is the last to fit the word: 0xFFFE would fit by size, but
// that word after an FF is the wide marker itself, so it moves on to the dword form.
INSTANTIATE_TEST_SUITE_P(Escapes, ArchiveStringLengths,
                         testing::Values(string_length_case{0, "FF FE FF 00"}, string_length_case{1, "FF FE FF 01"},
                                         string_length_case{254, "FF FE FF FE"},
                                         string_length_case{255, "FF FE FF FF FF 00"},
                                         string_length_case{0xFFFD, "FF FE FF FF FD FF"},
                                         string_length_case{0xFFFE, "FF FE FF FF FF FF FE FF 00 00"},
                                         string_length_case{0x12345, "FF FE FF FF FF FF 45 23 01 00"}),
                         [](const auto& info) { return "length_" + std::to_string(info.param.length); });

TEST(ArchiveStrings, KnownTextBytes)
{
    CArchive ar;
    // The first text has 31 characters, 0x1F, and takes 4 + 62 = 66 bytes, which is where the
    // second one starts. The second has three characters but a stored length of 4, because the
    // length counts UTF-16 units.
    ar << L"DALI Network Configuration File" << std::wstring(L"\u00DCb\U0001F4A1");
    const auto& b = ar.buffer();
    ASSERT_EQ(b.size(), 66u + 4 + 8);
    EXPECT_EQ(to_hex(b, 0, 8), "FF FE FF 1F 44 00 41 00");
    // U+1F4A1 is one character here and two UTF-16 code units in the file.
    EXPECT_EQ(to_hex(b, 66), "FF FE FF 04 DC 00 62 00 3D D8 A1 DC");
}

// Forms the writer never produces but files from other writers contain.
struct string_read_case {
    const char* bytes;
    std::wstring text;
};

class ArchiveStringReads : public testing::TestWithParam<string_read_case> {};

// Checking the remaining bytes as well catches a reader that gets the text right but takes the
// wrong number of length bytes, which would shift whatever follows in a real file.
TEST_P(ArchiveStringReads, Decodes)
{
    CArchive in(hex(GetParam().bytes));
    EXPECT_EQ(in.read_string(), GetParam().text);
    EXPECT_EQ(in.remaining(), 0u);
}

// The lengths here are often stored in a wider form than they need, so the reader must follow the
// escapes and not insist on the shortest one. In the surrogate case D800 has no partner and turns
// into U+FFFD, while the A after it survives.
INSTANTIATE_TEST_SUITE_P(
    OtherForms, ArchiveStringReads,
    testing::Values(string_read_case{"03 41 42 43", L"ABC"},                             // narrow
                    string_read_case{"02 80 E4", L"\u20AC\u00E4"},                       // narrow, Windows-1252
                    string_read_case{"FF 02 00 41 42", L"AB"},                           // narrow, word length
                    string_read_case{"FF FF FF 01 00 00 00 5A", L"Z"},                   // narrow, dword length
                    string_read_case{"FF FE FF FF 01 00 41 00", L"A"},                   // wide, word length
                    string_read_case{"FF FE FF FF FF FF 01 00 00 00 41 00", L"A"},       // wide, dword length
                    string_read_case{"FF FE FF FF FF FF FF FF FF FF 01 00 00 00 00 00 00 00 42 00", L"B"},  // qword
                    string_read_case{"FF FE FF 02 00 D8 41 00", L"\uFFFDA"},             // unpaired surrogate
                    string_read_case{"FF FE FF 00", L""}),
    [](const auto& info) { return "form_" + std::to_string(info.index); });

TEST(ArchiveStrings, HostileLengthsAreRefusedWithoutAllocating)
{
    // The first entry promises five characters, ten bytes, and supplies eight. The entries cut
    // short end inside the length itself, before there is any text to measure.
    const char* cases[] = {
        "FF FE FF 05 41 00 42 00 43 00 44 00",                       // truncated text
        "FF FE FF FF FF FF F0 FF FF FF",                             // 4 G characters promised
        "FF FE FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 7F",     // qword length
        "FF FE FF FF",                                               // length escape cut short
        "FF",                                                        // marker cut short
        "FF FF FF FF FF FF FF 0F",                                   // narrow, 268 M bytes promised
    };
    for (const char* bytes : cases) {
        CArchive in(hex(bytes));
        // The bytes are added to the failure message because all cases share this one line.
        EXPECT_EQ(cause_of([&] { in.read_string(); }), CArchiveException::endOfFile) << bytes;
    }
}

}  // namespace
