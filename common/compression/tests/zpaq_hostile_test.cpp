// Streams from outside carry their own programs and sizes: every kind of
// damage or hostility ends quickly in compression::error.

#include "common/compression/tests/test_data.h"
#include "common/compression/zpaq.h"
#include "common/compression/zpaq_encoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace compression {
namespace {

using test::sample_data;

// A block with the given header fields and segment payload, closed without SHA-1.
std::vector<std::uint8_t> raw_block(std::vector<std::uint8_t> sizes_and_components,
                                    std::vector<std::uint8_t> context_program,
                                    std::vector<std::uint8_t> payload)
{
    std::vector<std::uint8_t> header = std::move(sizes_and_components);
    // This zero ends the component list; the one after the program ends that.
    header.push_back(0);
    header.insert(header.end(), context_program.begin(), context_program.end());
    header.push_back(0);
    // The size field, low byte first, counts what follows it: seven bytes of sizes and components
    // and a one-byte program make 7 + 1 + 1 + 1 = 10.
    std::vector<std::uint8_t> out = {'z', 'P', 'Q', 2, 1, std::uint8_t(header.size()),
                                     std::uint8_t(header.size() >> 8)};
    out.insert(out.end(), header.begin(), header.end());
    // Starts a segment with an empty name, an empty comment and the reserved zero.
    out.insert(out.end(), {1, 0, 0, 0});
    out.insert(out.end(), payload.begin(), payload.end());
    // 0xFE ends the segment without a checksum, so a refusal cannot come from a SHA-1 mismatch;
    // 0xFF ends the block.
    out.insert(out.end(), {0xFE, 0xFF});
    return out;
}

void expect_refused_quickly(const std::vector<std::uint8_t>& stream, const std::string& what)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(zpaq_decompress(stream, 1 << 20), compression::error) << what;
    // The time bound matters as much as the exception: a program that is stopped only after
    // minutes would pass the first check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << what;
}

TEST(zpaq_hostile, endless_programs_are_stopped)
{
    // The operand is a signed distance from the next instruction: 254 means -2, the length of the
    // jump itself.
    const std::vector<std::uint8_t> loop = {63, 254};  // JMP to itself
    // Context program looping after the first byte (CONST model, any data).
    expect_refused_quickly(raw_block({0, 0, 0, 0, 1, 1, 128}, loop, std::vector<std::uint8_t>(64, 0x55)),
                           "context program loop");
    // Post-processing program looping on the first byte of a stored block.
    const std::vector<std::uint8_t> stored = {0, 0, 0, 7, 1, 2, 0, 63, 254, 'x', 'y', 0, 0, 0, 0};
    // With no components the payload is stored in chunks. The length 7 covers the 1 that announces
    // a program, its size 2 in two bytes, the loop, and "xy", whose first byte sets it running.
    expect_refused_quickly(raw_block({0, 0, 0, 0, 0}, {56}, stored), "post-processor loop");
}

TEST(zpaq_hostile, memory_sizes_are_capped)
{
    const std::vector<std::uint8_t> data(16, 0x55);
    // The first two sizes are powers of two: 32 and 32 ask for 2^32 four-byte words and 2^32
    // bytes.
    expect_refused_quickly(raw_block({32, 32, 0, 0, 1, 1, 128}, {56}, data), "context program memory");
    // The next two sizes belong to the post-processor, which the payload's single stored byte 1
    // asks for.
    expect_refused_quickly(raw_block({0, 0, 32, 32, 0}, {56}, {0, 0, 0, 1, 1, 0, 0, 0, 0}),
                           "post-processor memory");
    expect_refused_quickly(raw_block({0, 0, 0, 0, 1, 2, 32, 255}, {56}, data), "CM table");
    // An exponent of 200 does not even fit a 64-bit shift, so it has to be checked before a size
    // is computed from it.
    expect_refused_quickly(raw_block({0, 0, 0, 0, 1, 3, 200}, {56}, data), "ICM table");
    expect_refused_quickly(raw_block({0, 0, 0, 0, 2, 1, 128, 7, 32, 0, 1, 24, 255}, {56}, data), "MIX table");
    zpaq_limits tight;
    // 1 MiB is less than the model of our own encoder needs, so even a well-formed stream is
    // refused under this limit.
    tight.max_memory = 1 << 20;
    const auto ours = zpaq_compress(sample_data(1000));
    EXPECT_THROW(zpaq_decompress(ours, tight), compression::error);
}

TEST(zpaq_hostile, malformed_models_are_refused)
{
    const std::vector<std::uint8_t> data(16, 0x55);
    // Component types run from 1 to 9.
    expect_refused_quickly(raw_block({0, 0, 0, 0, 1, 10, 1}, {56}, data), "unknown component");
    // Inputs must come from earlier components; here component 0 names itself twice.
    expect_refused_quickly(raw_block({0, 0, 0, 0, 1, 5, 0, 0, 128}, {56}, data), "AVG of itself");
    // Component 0 asks for three inputs starting at 0, though none precedes it.
    expect_refused_quickly(raw_block({0, 0, 0, 0, 1, 7, 4, 0, 3, 24, 255}, {56}, data), "MIX of later inputs");
    // 255 is the long jump with a 16-bit target, here 200 in a program of three bytes.
    expect_refused_quickly(raw_block({0, 0, 0, 0, 1, 1, 128}, {255, 200, 0}, data), "jump outside");
    expect_refused_quickly(raw_block({0, 0, 0, 0, 1, 1, 128}, {5}, data), "invalid instruction");
    // Header that ends with the component list: no context program at all.
    const std::vector<std::uint8_t> no_program = {'z', 'P', 'Q', 2, 1, 8, 0, 0, 0, 0, 0, 1, 1, 128, 0,
                                                  1, 0, 0, 0, 0x55, 0, 0, 0, 0, 0xFE, 0xFF};
    // Written out by hand because raw_block always adds a program end. The header size 8 covers
    // four sizes, the count, CONST with its value and the list's closing zero.
    expect_refused_quickly(no_program, "missing context program");
}

TEST(zpaq_hostile, truncated_and_garbage_streams_are_refused)
{
    const auto stream = zpaq_compress(sample_data(3000));
    // Starts at 0, so the empty stream is among the refused ones, and stops short of the complete
    // stream.
    for (std::size_t n = 0; n < stream.size(); n += 13) {
        EXPECT_THROW(zpaq_decompress({stream.data(), n}, 1 << 20), compression::error) << n << " bytes";
    }
    // The fixed seed makes a failing round repeatable. The top byte is used because the low bits
    // of such a generator repeat after short periods.
    std::uint32_t x = 12345;
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> garbage(64 + round * 7);
        for (auto& b : garbage) {
            x = x * 1664525u + 1013904223u;
            b = std::uint8_t(x >> 24);
        }
        // Random bodies behind a valid block start, so that the model code runs.
        if (round % 2) garbage.insert(garbage.begin(), stream.begin(), stream.begin() + 60);
        expect_refused_quickly(garbage, "garbage round " + std::to_string(round));
    }
}

TEST(zpaq_hostile, tampered_bytes_are_detected)
{
    const auto content = sample_data(5000);
    auto stream = zpaq_compress(content);
    ASSERT_EQ(zpaq_decompress(stream, content.size()), content);
    auto in_data = stream;
    // A flipped bit can change the length of the output, so the doubled limit leaves room for the
    // damage to be found by other checks.
    in_data[in_data.size() / 2] ^= 0x10;
    EXPECT_THROW(zpaq_decompress(in_data, content.size() * 2), compression::error);
    auto in_digest = stream;
    in_digest[in_digest.size() - 5] ^= 0x01;  // inside the stored SHA-1
    try {
        zpaq_decompress(in_digest, content.size());
        ADD_FAILURE() << "tampered digest accepted";
    } catch (const compression::error& e) {
        // The data before the digest is intact, so only the comparison can fail; the message must
        // show that it was this check.
        EXPECT_NE(std::string(e.what()).find("SHA-1"), std::string::npos) << e.what();
    }
}

TEST(zpaq_hostile, output_is_bounded_by_the_limit)
{
    const auto content = sample_data(5000);
    const auto stream = zpaq_compress(content);
    // One byte below the content's size is refused and the exact size accepted, so the limit is
    // inclusive.
    EXPECT_THROW(zpaq_decompress(stream, content.size() - 1), compression::error);
    EXPECT_EQ(zpaq_decompress(stream, content.size()), content);
    zpaq_limits limits;
    limits.max_output = 4000;
    // Each block holds only 1000 bytes, well under 4000, so the limit has to apply to the sum over
    // all segments.
    EXPECT_THROW(zpaq_decompress_segments(detail::compress_blocks(content, 1000), limits), compression::error);
}

}  // namespace
}  // namespace compression
