/*
 * Checks the Base64 functions against known pairs, exact sizes for line layouts, and decoding with
 * stray characters and a byte limit. Inputs of any length come from a counting pattern, so a lost
 * or swapped byte shows in the round trip.
 */
#include "common/text/base64.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// The values wrap to 0 after 255, so longer inputs repeat the pattern.
std::vector<uint8_t> counting(std::size_t n)
{
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, KnownAnswersOfTheStandardAlphabet)
{
    struct row { const char* in; const char* out; };
    // The lengths cover no, one and two fill characters; the last row has bytes above 127, which a
    // signed index would get wrong.
    const row rows[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (const auto& r : rows) {
        EXPECT_EQ(base64_encode(bytes_of(r.in)), r.out) << r.in;
        EXPECT_EQ(base64_decode(r.out), bytes_of(r.in)) << r.out;
    }
}

TEST(Base64, LinesOf76WithCrLf)
{
    // 12 bytes: one short line; 57 bytes: exactly one full line.
    EXPECT_EQ(base64_encode(counting(12)).size(), 16u);
    EXPECT_EQ(base64_encode(counting(57)).size(), 76u);
    const std::string full = base64_encode(counting(57), {.break_after_full_last_line = true});
    EXPECT_EQ(full.size(), 78u);
    EXPECT_EQ(full.substr(76), "\r\n");

    // 729 bytes: 972 characters on 13 lines, 12 breaks between them.
    const std::string long_text = base64_encode(counting(729), {.break_after_full_last_line = true});
    // 972 characters, and 12 breaks of two make 996. The last line holds 60, so the option adds
    // nothing.
    EXPECT_EQ(long_text.size(), 996u);
    EXPECT_EQ(long_text.substr(76, 2), "\r\n");
    // The second break follows another 76 characters after the first one, which ends at 78.
    EXPECT_EQ(long_text.find("\r\n", 78), 78u + 76u);
    EXPECT_EQ(base64_encoded_length(729, {.break_after_full_last_line = true}), 996u);
    EXPECT_EQ(base64_encoded_length(57, {.break_after_full_last_line = true}), 78u);
    EXPECT_EQ(base64_encoded_length(57), 76u);
    EXPECT_EQ(base64_encode(counting(100), {.line_length = 0}).find('\r'), std::string::npos);
}

TEST(Base64, DecodingSkipsWhatIsNotOfTheAlphabetAndIsBounded)
{
    const auto bytes = counting(300);
    const std::string text = base64_encode(bytes, {.break_after_full_last_line = true});
    EXPECT_EQ(base64_decode(text), bytes);
    EXPECT_EQ(base64_decode(" Zm9v\r\nYmFy ==\t"), bytes_of("foobar"));
    // The limit is inclusive: 300 bytes pass at 300 and give nothing at 299.
    EXPECT_EQ(base64_decode(text, 300), bytes);
    EXPECT_FALSE(base64_decode(text, 299).has_value());
}

}  // namespace
