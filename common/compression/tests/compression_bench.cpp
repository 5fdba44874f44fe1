// Compares our ZPAQ codec with the zpaq command (method 5, one thread) on a
// generated installation corpus and prints sizes and speeds.

#include "common/compression/tests/network_corpus.h"
#include "common/compression/tests/peer.h"
#include "common/compression/zpaq.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Bytes of the archive's data blocks alone (journal entries named "jDC<date>d..."),
// without the transaction, fragment-table and index blocks.
std::size_t data_block_bytes(const std::vector<std::uint8_t>& archive)
{
    static const std::uint8_t tag[13] = {0x37, 0x6B, 0x53, 0x74, 0xA0, 0x31, 0x83,
                                         0xD3, 0x8C, 0xB2, 0x28, 0xB0, 0xD3};
    std::vector<std::size_t> starts;
    // Every place where the 13 tag bytes occur counts as the start of a block, which then reaches
    // to the next such place.
    for (std::size_t i = 0; i + 13 <= archive.size(); ++i)
        if (std::equal(tag, tag + 13, archive.begin() + std::ptrdiff_t(i))) starts.push_back(i);
    // The archive's end serves as a last start, so that the final block has an end as well.
    starts.push_back(archive.size());
    std::size_t total = 0;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        // Only the first 400 bytes are searched for the name, and never past the next block, so
        // that a neighbour's name is not picked up.
        const std::string head(archive.begin() + std::ptrdiff_t(starts[k]),
                               archive.begin() + std::ptrdiff_t(std::min(starts[k + 1], starts[k] + 400)));
        const auto name = head.find("jDC");
        // "jDC" and 14 date characters take 17 places, so the type letter stands at name + 17. The
        // tag itself is not counted: starts at 100 and 600 add 487 bytes.
        if (name != std::string::npos && name + 17 < head.size() && head[name + 17] == 'd')
            total += starts[k + 1] - starts[k] - 13;
    }
    return total;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace compression;
    // The argument is in millions of bytes and may be a fraction: "0.5" gives 500000.
    const std::size_t size = argc > 1 ? std::size_t(std::atof(argv[1]) * 1e6) : 3000000;
    const auto corpus = test::network_corpus().make(size);
    std::printf("corpus: %zu bytes of generated installation data\n", corpus.size());

    auto start = std::chrono::steady_clock::now();
    const auto packed = zpaq_compress(corpus);
    const double our_c = seconds_since(start);
    start = std::chrono::steady_clock::now();
    const auto unpacked = zpaq_decompress(packed, corpus.size());
    const double our_d = seconds_since(start);
    // Sizes and speeds mean nothing if the content is not restored, so this is checked before they
    // are printed.
    if (unpacked != corpus) {
        std::printf("FAILED: our round trip differs\n");
        return 1;
    }
    // Megabytes are 10^6 bytes. The bpc figure is packed bits per content byte: 600000 bytes for
    // 3000000 give 1.6.
    const double mb = double(corpus.size()) / 1e6;
    std::printf("ours      : %9zu bytes (%.3f bpc)  compress %.2f s (%.3f MB/s)  decompress %.2f s (%.3f MB/s)\n",
                packed.size(), 8.0 * double(packed.size()) / double(corpus.size()), our_c, mb / our_c, our_d,
                mb / our_d);

    // A missing command is no failure: our own figures are already out and the exit status is 0.
    if (!test::have_zpaq_command()) {
        std::printf("zpaq command not installed: no comparison\n");
        return 0;
    }
    test::temp_folder folder;
    folder.write("corpus.bin", corpus);
    start = std::chrono::steady_clock::now();
    // This time includes starting the process and its file access, while our codec is timed in
    // memory.
    if (!folder.run("zpaq a ref.zpaq corpus.bin -m5 -t1")) return 1;
    const double ref_c = seconds_since(start);
    start = std::chrono::steady_clock::now();
    if (!folder.run("zpaq x ref.zpaq -t1 -to out")) return 1;
    const double ref_d = seconds_since(start);
    const auto ref = folder.read("ref.zpaq");
    if (folder.read("out/corpus.bin") != corpus) {
        std::printf("FAILED: zpaq round trip differs\n");
        return 1;
    }
    std::printf("zpaq -m5  : %9zu bytes (%.3f bpc)  compress %.2f s (%.3f MB/s)  decompress %.2f s (%.3f MB/s)\n",
                ref.size(), 8.0 * double(ref.size()) / double(corpus.size()), ref_c, mb / ref_c, ref_d,
                mb / ref_d);
    folder.write("ours.zpaq", packed);
    // The result is read only if the extraction succeeded; the peer names it after the archive
    // without ".zpaq".
    const bool peer_ok = folder.run("zpaq x ours.zpaq -t1 -force") && folder.read("ours") == corpus;
    const std::size_t ref_data = data_block_bytes(ref);
    std::printf("zpaq -m5 data blocks alone: %zu bytes (ours/that %.3f)\n", ref_data,
                double(packed.size()) / double(ref_data));
    // Both sides handle the same corpus, so dividing the peer's time by ours gives the speed
    // ratio; above 1 ours is faster. The goals are only printed: the exit status depends on the
    // peer's extraction alone.
    std::printf("size ours/zpaq %.3f (goal <= 1.10)   compression speed %.2fx   decompression speed %.2fx (goal >= 0.5x)\n",
                double(packed.size()) / double(ref.size()), ref_c / our_c, ref_d / our_d);
    std::printf("zpaq x extracts our stream: %s\n", peer_ok ? "yes" : "NO");
    return peer_ok ? 0 : 1;
}
