// Save and open of a document of 64 bus lines with 64 devices each, beside
// the ZPAQ codec's own time on the same body in the same run.
// Usage: network_file_bench [lines] [devices per line] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "common/compression/container.h"
#include "common/compression/zpaq.h"
#include "common/files/file_write.h"
#include "configurator/document/tests/sample_networks.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Times the saving and opening of a generated document and sets each against the bare codec
// working on the same body. Every round saves the file, opens it again, builds the body, packs it
// and unpacks it, so each step uses the result of an earlier one. The best time of the rounds
// counts for each step, which keeps passing load on the machine out of the figures.
double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int lines = argc > 1 ? std::atoi(argv[1]) : 64;
    const int devices = argc > 2 ? std::atoi(argv[2]) : 64;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    doc_test::install_services();
    network_list document;
    for (int i = 0; i < lines; ++i) document.push_back(doc_test::sim_network(L"Linie " + std::to_wstring(i + 1), devices));
    // The process id keeps runs at the same time from writing to one file.
    const auto path = std::filesystem::temp_directory_path() / ("network_file_bench_" + std::to_string(::getpid()) + ".dnc");

    // The start values are far above any real time, so the first round always replaces them.
    double best_save = 1e300, best_open = 1e300, best_pack = 1e300, best_unpack = 1e300, best_body = 1e300;
    size_t body_size = 0, file_size = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = clock_type::now();
        save_network_file(path, document);
        best_save = std::min(best_save, ms_since(start));

        start = clock_type::now();
        const auto opened = open_network_file(path, {}, doc_test::read_options());
        best_open = std::min(best_open, ms_since(start));
        // A wrong number of networks ends the run with 1, since the time of an incomplete open
        // would mean nothing.
        if (opened.size() != document.size()) return 1;

        start = clock_type::now();
        const auto body = write_network_body(document);
        best_body = std::min(best_body, ms_since(start));
        body_size = body.size();

        start = clock_type::now();
        const auto packed = compression::compress(compression::codec::zpaq, body);
        best_pack = std::min(best_pack, ms_since(start));

        start = clock_type::now();
        // The unpacker is given the expected size, known here from the body that was just packed.
        const auto unpacked = compression::zpaq_decompress(packed, body.size());
        best_unpack = std::min(best_unpack, ms_since(start));
        if (unpacked != body) return 1;
        // The size has to be read before the file is removed below.
        file_size = std::filesystem::file_size(path);
    }
    std::filesystem::remove(path);

    std::printf("document: %d lines x %d devices, body %zu bytes, file %zu bytes (%.1f%%)\n", lines, devices, body_size,
                file_size, 100.0 * double(file_size) / double(body_size));
    std::printf("best of %d rounds:\n", rounds);
    // The percentage is the extra time relative to the codec: a save of 120 ms with a pack of 100
    // ms shows +20.0%.
    std::printf("  save  %9.1f ms   codec pack   %9.1f ms   everything else %+6.1f%% (body %.1f ms)\n", best_save,
                best_pack, 100.0 * (best_save - best_pack) / best_pack, best_body);
    std::printf("  open  %9.1f ms   codec unpack %9.1f ms   everything else %+6.1f%%\n", best_open, best_unpack,
                100.0 * (best_open - best_unpack) / best_unpack);
    return 0;
}
