/*
 * Checks the container layer from the inside out: first the LEB128 numbers, then the header built
 * from them, then whole containers and slices. Fixed byte strings pin the format itself, since
 * round trips alone would also pass if writer and reader shared a mistake. The remaining tests
 * damage good data or misstate its sizes and expect compression::error.
 */
#include "common/compression/container.h"
#include "common/compression/tests/test_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace compression {
namespace {

using bytes = std::vector<std::uint8_t>;

TEST(leb128, known_answers_both_ways)
{
    const struct {
        std::uint64_t value;
        bytes encoded;
    } cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {624485, {0xE5, 0x8E, 0x26}},
        {35067, {0xFB, 0x91, 0x02}},
        {2588, {0x9C, 0x14}},
        {std::numeric_limits<std::uint64_t>::max(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    };
    // The largest value needs ten bytes: nine carry 63 bits and the tenth only the top one.
    for (const auto& c : cases) {
        bytes out;
        leb128_write(out, c.value);
        EXPECT_EQ(out, c.encoded) << c.value;
        std::size_t pos = 0;
        EXPECT_EQ(leb128_read(c.encoded, pos), c.value);
        // The position must end just past the number, because callers go on reading from there.
        EXPECT_EQ(pos, c.encoded.size());
    }
}

TEST(leb128, malformed_numbers_are_refused)
{
    // In order: empty input, two numbers that end while the high bit still promises more, a tenth
    // byte that would set bit 64, and an eleven-byte number.
    for (const bytes& bad : {bytes{}, bytes{0x80}, bytes{0xFF, 0xFF},
                             bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
                             bytes{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}}) {
        std::size_t pos = 0;
        EXPECT_THROW(leb128_read(bad, pos), compression::error) << bad.size();
    }
}

TEST(container, schema_header_known_answer)
{
    // 0xFB 0x91 0x02 is 123 + 17 * 128 + 2 * 16384 = 35067, and 0x9C 0x14 is 28 + 20 * 128 = 2588.
    // Zeros can fill the stream because the header is read without unpacking it.
    bytes packed = {0x70, 0x06, 0xFB, 0x91, 0x02, 0x9C, 0x14};
    packed.resize(7 + 2588);
    const auto h = read_container_header(packed);
    EXPECT_EQ(h.id, codec::zpaq);
    EXPECT_EQ(h.unpacked_size, 35067u);
    EXPECT_EQ(h.packed_size, 2588u);
    EXPECT_EQ(h.header_size, 7u);

    const auto content = test::sample_data(35067);
    const auto ours = pack_container(codec::zpaq, content);
    // The comparison stops after the unpacked size: the packed size that follows depends on how
    // well our encoder does.
    EXPECT_EQ(bytes(ours.begin(), ours.begin() + 5), (bytes{0x70, 0x06, 0xFB, 0x91, 0x02}));
    const auto ours_header = read_container_header(ours);
    EXPECT_EQ(ours_header.packed_size, ours.size() - ours_header.header_size);
}

TEST(container, round_trips_per_codec)
{
    for (const auto& content : {bytes{}, bytes{'x'}, test::sample_data(20000, 4)}) {
        for (codec id : {codec::zpaq, codec::brotli}) {
            const auto packed = pack_container(id, content);
            EXPECT_EQ(packed[1], std::uint8_t(id));
            // The limit equals the content's size, which shows that it is inclusive, also at 0 for
            // the empty content.
            EXPECT_EQ(unpack_container(packed, content.size()), content);
            const auto slice = pack_length_prefixed(id, content);
            EXPECT_EQ(unpack_length_prefixed(id, slice, content.size()), content);
        }
    }
}

TEST(container, pictures_are_stored_plain)
{
    const bytes svg = {'<', 's', 'v', 'g', '/', '>'};
    const auto slice = pack_length_prefixed(codec::mcm, svg);
    // The prefix 6 equals the payload's length, which is what marks the payload as plain when it
    // is read back.
    EXPECT_EQ(slice, (bytes{6, '<', 's', 'v', 'g', '/', '>'}));
    EXPECT_EQ(unpack_length_prefixed(codec::mcm, slice, 100), svg);
    // A packed picture cannot be read here: refused, not mistaken for content.
    EXPECT_THROW(unpack_length_prefixed(codec::mcm, bytes{9, 'M', 'C', 'M'}, 100), compression::error);
    // A container has no plain form to fall back on, so a codec without a compressor is refused
    // here.
    EXPECT_THROW(pack_container(codec::mcm, svg), compression::error);
}

TEST(container, damaged_containers_are_refused)
{
    const auto content = test::sample_data(3000, 2);
    const auto good = pack_container(codec::brotli, content);
    auto bad_magic = good;
    bad_magic[0] = 0x71;
    auto bad_codec = good;
    bad_codec[1] = 7;
    // The header states the packed size, so one byte too few or too many after it contradicts the
    // header.
    const bytes short_stream(good.begin(), good.end() - 1);
    auto long_stream = good;
    long_stream.push_back(0);
    for (const auto& bad : {bad_magic, bad_codec, short_stream, long_stream})
        EXPECT_THROW(unpack_container(bad, 1 << 20), compression::error);
    EXPECT_THROW(unpack_container(good, content.size() - 1), compression::error);
    // A stream whose stated size is wrong.
    auto stream = compress(codec::brotli, content);
    // The stated size must match exactly: both one byte more and one byte less are refused.
    EXPECT_THROW(decompress(codec::brotli, stream, content.size() + 1), compression::error);
    EXPECT_THROW(decompress(codec::brotli, stream, content.size() - 1), compression::error);
    // A stated size far beyond what the stream holds costs neither time nor memory.
    for (codec id : {codec::brotli, codec::zpaq}) {
        bytes inflated = {container_magic, std::uint8_t(id)};
        leb128_write(inflated, std::uint64_t(1) << 40);
        const auto small = compress(id, bytes(100, 'a'));
        leb128_write(inflated, small.size());
        inflated.insert(inflated.end(), small.begin(), small.end());
        // SIZE_MAX takes the limit out of play, so the refusal has to come from the stream, which
        // yields 100 bytes and not the 2^40 stated.
        EXPECT_THROW(unpack_container(inflated, SIZE_MAX), compression::error);
    }
    auto zstream = compress(codec::zpaq, content);
    EXPECT_THROW(decompress(codec::zpaq, zstream, content.size() + 1), compression::error);
}

}  // namespace
}  // namespace compression
