// Interchange with Debian's zpaq command: its archives decode here, our
// streams extract there byte for byte.

#include "common/compression/tests/peer.h"
#include "common/compression/tests/test_data.h"
#include "common/compression/zpaq.h"
#include "common/compression/zpaq_encoder.h"

#include <gtest/gtest.h>

namespace compression {
namespace {

using test::sample_data;
using test::temp_folder;

class zpaq_peer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::have_zpaq_command()) GTEST_SKIP() << "zpaq command not installed";
    }

    std::vector<std::uint8_t> archive_of(const std::vector<std::uint8_t>& content, const std::string& method)
    {
        folder_.write("in.bin", content);
        std::filesystem::remove(folder_.path() / "a.zpaq");
        EXPECT_TRUE(folder_.run("zpaq a a.zpaq in.bin -t1 -method " + method)) << method;
        return folder_.read("a.zpaq");
    }

    // Extracts an unnamed-segment stream with zpaq x; it writes the archive name minus ".zpaq".
    std::vector<std::uint8_t> extracted_by_peer(const std::vector<std::uint8_t>& stream)
    {
        folder_.write("ours.zpaq", stream);
        std::filesystem::remove(folder_.path() / "ours");
        EXPECT_TRUE(folder_.run("zpaq x ours.zpaq -t1 -force"));
        EXPECT_TRUE(folder_.exists("ours"));
        return folder_.read("ours");
    }

    temp_folder folder_;
};

TEST_F(zpaq_peer, journaling_archives_of_every_level_decode)
{
    const std::vector<std::vector<std::uint8_t>> contents = {{}, {0x41}, sample_data(60000, 3)};
    for (const char* level : {"1", "2", "3", "4", "5"}) {
        for (const auto& content : contents) {
            const auto archive = archive_of(content, level);
            std::vector<zpaq_segment> segments;
            ASSERT_NO_THROW(segments = zpaq_decompress_segments(archive)) << "level " << level;
            // Data blocks ("d" in the journal name) hold the file's bytes first,
            // then the fragment table.
            std::vector<std::uint8_t> data;
            for (const auto& s : segments) {
                EXPECT_TRUE(s.checked) << s.name;
                if (s.name.size() > 17 && s.name[17] == 'd') data.insert(data.end(), s.data.begin(), s.data.end());
            }
            ASSERT_GE(data.size(), content.size()) << "level " << level;
            EXPECT_TRUE(std::equal(content.begin(), content.end(), data.begin())) << "level " << level;
        }
    }
}

TEST_F(zpaq_peer, streaming_archives_decode_exactly)
{
    const auto content = sample_data(30000, 5);
    // Methods that exercise every component kind the command can write and
    // both post-processing forms (none, BWT inverse, LZ77).
    for (const char* method : {"s4.0c1.1", "s4.0ci1", "s4.3ci1", "s4.0c0c0mt", "s6.0ci1.1.1.1.2amst",
                               "s6.0ci1.1.1.1.2awmst", "s4.0c0s"}) {
        const auto archive = archive_of(content, method);
        std::vector<std::uint8_t> decoded;
        ASSERT_NO_THROW(decoded = zpaq_decompress(archive, content.size())) << method;
        EXPECT_EQ(decoded, content) << method;
    }
}

TEST_F(zpaq_peer, our_streams_extract_byte_for_byte)
{
    for (const auto& content : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x00},
                                sample_data(100000, 7)}) {
        const auto stream = zpaq_compress(content);
        EXPECT_EQ(extracted_by_peer(stream), content) << content.size() << " bytes";
    }
}

TEST_F(zpaq_peer, our_multi_block_streams_extract_as_one_file)
{
    const auto content = sample_data(30000, 9);
    const auto stream = detail::compress_blocks(content, 7000);
    EXPECT_EQ(zpaq_decompress_segments(stream).size(), 5u);
    EXPECT_EQ(extracted_by_peer(stream), content);
}

// Each component kind alone (or with what it needs as input), written by
// our coder and read by the peer: pins down the arithmetic of every kind.
TEST_F(zpaq_peer, every_component_kind_agrees_with_peer)
{
    const auto content = sample_data(20000, 11);
    // Context program: H[0..7] = the last byte.
    std::vector<std::uint8_t> program;
    for (std::uint8_t i = 0; i < 8; ++i) program.insert(program.end(), {95, i, 112});
    program.push_back(56);
    const std::vector<std::vector<std::uint8_t>> models = {
        {1, 1, 150},                                   // CONST
        {1, 2, 12, 20},                                // CM
        {1, 3, 10},                                    // ICM
        {2, 3, 10, 8, 10, 0},                          // ICM, ISSE
        {3, 4, 12, 16, 3, 10, 6, 8, 0, 1, 24, 255},    // MATCH, ICM, MIX2
        {3, 2, 12, 5, 3, 10, 5, 0, 1, 100},            // CM, ICM, AVG
        {3, 2, 12, 5, 3, 10, 6, 8, 0, 1, 24, 255},     // CM, ICM, MIX2
        {3, 2, 12, 5, 3, 10, 7, 8, 0, 2, 24, 255},     // CM, ICM, MIX
        {2, 3, 10, 9, 12, 0, 32, 255},                 // ICM, SSE
    };
    for (const auto& components : models) {
        detail::block_model model;
        model.hbits = 3;
        model.components = components;
        model.context_program = program;
        std::vector<std::uint8_t> stream;
        detail::write_block(model, content, stream);
        EXPECT_EQ(zpaq_decompress(stream, content.size()), content);
        EXPECT_EQ(extracted_by_peer(stream), content) << "model with first component " << int(components[1]);
    }
}

}  // namespace
}  // namespace compression
