// A short mutation run of the network-file reader: seed files and bodies of
// every layout are damaged at random (bits, bytes, interesting words, cuts,
// repeats), wrapped plain, packed or left raw with a fresh or a stale
// checksum, and read. Anything but a refusal with a message id, a crash, or
// an input that takes longer than a few seconds fails the run.
// Usage: network_file_fuzz [seconds] [seed]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/compression/container.h"
#include "configurator/document/tests/fixture_writer.h"
#include "configurator/document/tests/sample_networks.h"

namespace {

using doc_test::fixture;

// Takes its own copy and applies one to four random edits in sequence, each working on the result
// of the one before, so the size can change between edits. The shared generator is advanced by a
// varying number of draws.
std::vector<uint8_t> mutate(std::vector<uint8_t> b, std::mt19937& rng)
{
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        // An earlier cut at position 0 or an erase can leave nothing, and the modulo below would
        // then divide by zero.
        if (b.empty()) b.push_back(0);
        const size_t at = rng() % b.size();
        switch (rng() % 6) {
        case 0: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: b[at] = static_cast<uint8_t>(rng()); break;
        case 2: {
            static const uint32_t words[] = {0, 1, 6, 16, 48, 49, 80, 96, 112, 255, 0xFFFE, 0xFFFF, 0x7FFFFFFF,
                                             0x80000000, 0xFFFFFFFF, 98765, 123456, 1379};
            const uint32_t w = words[rng() % std::size(words)];
            // Writes the word low byte first and stops at the end of the buffer: 98765 goes in as
            // CD 81 01 00, but only as CD 81 when two bytes remain.
            for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(w >> (8 * i));
            break;
        }
        case 3: b.resize(at); break;
        case 4: {
            const size_t n = std::min<size_t>(rng() % 64, b.size() - at);
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
            break;
        }
        // Removes 1 to 16 bytes, clipped at the end of the buffer.
        default: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                         b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + rng() % 16)));
        }
    }
    return b;
}

// The digest is taken over the bytes as passed in, before it is appended, so a body damaged
// beforehand still carries a matching checksum.
std::vector<uint8_t> with_trailer(std::vector<uint8_t> b)
{
    const auto digest = network_file_digest(b);
    b.insert(b.end(), digest.begin(), digest.end());
    return b;
}

// The size field and the compressed data both come from the same body, so they agree even when it
// is damaged; the digest covers the header and compressed bytes.
std::vector<uint8_t> packed(const std::vector<uint8_t>& body)
{
    fixture f;
    f.header(112).i32(6).i32(static_cast<int32_t>(body.size())).raw(compression::compress(compression::codec::zpaq, body));
    return with_trailer(f.bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    // Passing the printed seed back restarts the same random sequence, though the time limit
    // decides how far the run gets into it.
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : std::random_device{}();
    std::printf("seed %u, %d s\n", seed, seconds);
    doc_test::install_services();
    std::mt19937 rng(seed);

    // These stay without a checksum so the loop can damage them before or after adding one.
    const std::vector<std::vector<uint8_t>> bodies{
        write_network_body({}),
        write_network_body({doc_test::sim_network(L"Halle", 6), doc_test::server_network(3, 2)}),
        fixture{}.header(48).i32(0).i32(0).gear_table(16, true, "Flur").bytes,
        fixture{}.header(80).i32(1).i32(-1).i32(4).network_record(L"Sim", L"x").i32(0).gear_table(16, true, "F")
            .control_table(32, L"T").program_version().bytes,
    };
    const std::vector<uint8_t> packed_seed =
        write_network_file({doc_test::sim_network(L"Halle", 10)});

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    unsigned long runs = 0, accepted = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::vector<uint8_t> input;
        const auto& body = bodies[rng() % bodies.size()];
        // Cases 0 and 3 damage a finished file, leaving its checksum stale; 1 and 2 damage first
        // and sign afterwards. Packing happens in one of eight draws of case 2, about 1 in 32
        // inputs.
        switch (rng() % 4) {
        case 0: input = mutate(packed_seed, rng); break;
        case 1: input = with_trailer(mutate(body, rng)); break;
        case 2: input = rng() % 8 == 0 ? packed(mutate(body, rng)) : with_trailer(mutate(body, rng)); break;
        default: input = mutate(with_trailer(body), rng);
        }
        const auto start = std::chrono::steady_clock::now();
        // A read that succeeds also passes and is merely counted, since an edit may leave the
        // input acceptable.
        try {
            read_network_file(input, {}, doc_test::read_options());
            ++accepted;
        } catch (const network_file_error&) {
        } catch (const std::exception& e) {
            std::printf("run %lu: unexpected exception: %s\n", runs, e.what());
            return 1;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) {
            std::printf("run %lu: an input of %zu bytes took more than 5 s\n", runs, input.size());
            return 1;
        }
        ++runs;
    }
    std::printf("%lu inputs, %lu read without refusal\n", runs, accepted);
    // A duration of zero, which atoi also gives for non-numeric text, tries no input and so counts
    // as failure.
    return runs > 0 ? 0 : 1;
}
