// Second process for the registry tests.
//   registry_writer_helper write <key> <prefix> <count>
//       sets <prefix>0 .. <prefix><count-1> (REG_DWORD i) under <key>
//   registry_writer_helper churn <key>
//       rewrites a large value without end, until killed

#include "platform/registry/registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace platform;

namespace {

// Ends the process with status 1 on failure, so callers can use the handle without a check. The
// key is opened for setting values only, which is all that both modes do with it.
HKEY create(const char* path) {
    HKEY key = nullptr;
    const LSTATUS s = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                      nullptr, &key, nullptr);
    if (s != ERROR_SUCCESS) {
        std::fprintf(stderr, "create %s: %d\n", path, s);
        std::exit(1);
    }
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5) {
        HKEY key = create(argv[2]);
        // Text that isn't a number gives 0, and the run then succeeds without setting a value.
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            const std::string name = argv[3] + std::to_string(i);
            const DWORD n = static_cast<DWORD>(i);
            const LSTATUS s =
                RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
            // Stops at the first failure; values set before it stay in the store.
            if (s != ERROR_SUCCESS) {
                std::fprintf(stderr, "set %s: %d\n", name.c_str(), s);
                return 1;
            }
        }
        RegCloseKey(key);
        return 0;
    }
    if (mode == "churn" && argc == 3) {
        HKEY key = create(argv[2]);
        std::puts("ready");
        // Into a pipe, stdout is fully buffered, and the line would sit there while the loop below
        // runs on.
        std::fflush(stdout);
        for (unsigned round = 0;; ++round) {
            // Length and letter change with the round: round 27 gives 20027 times "b". Text mixed
            // from two neighbouring rounds would show two letters.
            const std::string text(20000 + round % 1000, static_cast<char>('a' + round % 26));
            RegSetValueExA(key, "big", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
            // Reuses the names n0 to n49, so the key stops growing after 50 rounds.
            const std::string name = "n" + std::to_string(round % 50);
            RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&round), sizeof round);
        }
    }
    std::fprintf(stderr, "usage: %s write <key> <prefix> <count> | churn <key>\n", argv[0]);
    // Status 2 marks wrong arguments, 1 a failed registry call.
    return 2;
}
