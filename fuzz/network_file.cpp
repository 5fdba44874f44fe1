// A network file (".dnc") as the program opens it, or the same bytes as the
// document's auto-recovery backup: read into an empty document, refused
// only with a network_file_error.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <unistd.h>

#include "configurator/document/network_backups.h"
#include "configurator/document/tests/sample_networks.h"
#include "fuzz/quiet_log.h"

namespace {

const std::filesystem::path& backup_folder()
{
    static const std::filesystem::path folder = [] {
        auto f = std::filesystem::temp_directory_path() / ("dali-fuzz-backups-" + std::to_string(getpid()));
        std::filesystem::create_directories(f);
        std::atexit([] { std::filesystem::remove_all(backup_folder()); });
        return f;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    doc_test::install_services();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::span<const uint8_t> file(data + 1, size - 1);
    std::optional<std::vector<uint8_t>> backup;
    if (data[0] & 1) {
        // Through the backups: written as the auto-recovery file, loaded back.
        {
            std::ofstream out(backup_folder() / network_backups::auto_recovery_name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        backup = network_backups(backup_folder()).load(true);
        if (!backup) return 0;
        file = *backup;
    }
    try {
        read_network_file(file, {}, doc_test::read_options());
    } catch (const network_file_error&) {
    }
    return 0;
}
