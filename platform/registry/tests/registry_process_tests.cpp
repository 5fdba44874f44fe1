// The store shared by several processes: writers at the same time, and
// writers killed in the middle of a change.

#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/tests/temp_config.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Looks beside the running test binary, so the working directory does not matter.
std::string helper_path() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "registry_writer_helper").string();
}

// Returns the child's process id, or -1 on failure. With stdout_fd the caller gets the read end of
// a pipe on the helper's output and has to close it.
pid_t start_helper(const std::vector<std::string>& args, int* stdout_fd = nullptr) {
    int pipe_fds[2] = {-1, -1};
    if (stdout_fd && pipe(pipe_fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdout_fd) {
            dup2(pipe_fds[1], 1);
            close(pipe_fds[0]);
            close(pipe_fds[1]);
        }
        const std::string path = helper_path();
        // The pointers refer to `path` and `args`, which live until execv replaces the process.
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only if execv fails. _exit keeps the child from running the test program's exit
        // handlers or flushing its copied output buffers; wait_exit then reports 127.
        _exit(127);
    }
    if (stdout_fd) {
        // With this write end left open, a read would never see the end of the pipe if the helper
        // died without output, and the test would hang.
        close(pipe_fds[1]);
        *stdout_fd = pipe_fds[0];
    }
    return pid;
}

// A signal is reported as 128 plus its number, as shells do, so SIGKILL gives 128 + 9 = 137.
int wait_exit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A missing key gives an empty set, so a comparison with the expected names fails.
std::set<std::wstring> value_names(const wchar_t* path) {
    std::set<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        // The call uses this as input and output, so it is set back to the buffer size each time.
        DWORD chars = 64;
        if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.insert(name);
    }
    RegCloseKey(key);
    return names;
}

class RegistryProcesses : public temp_config_test {};

// Every change rewrites the whole file, so a writer that loaded the tree outside the lock would
// wipe out values set by the others. Sharing a key and using separate keys are both covered.
TEST_F(RegistryProcesses, ConcurrentWritersLoseNothing) {
    constexpr int count = 150;
    // Two helpers into the same key, one into another key, and this process
    // into a third, all at once.
    const pid_t a = start_helper({"write", "Software\\Shared", "a", std::to_string(count)});
    const pid_t b = start_helper({"write", "Software\\Shared", "b", std::to_string(count)});
    const pid_t c = start_helper({"write", "Software\\Other", "c", std::to_string(count)});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    HKEY own = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Own", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &own,
                              nullptr),
              ERROR_SUCCESS);
    for (int i = 0; i < count; ++i) {
        const DWORD n = static_cast<DWORD>(i);
        ASSERT_EQ(RegSetValueExW(own, (L"d" + std::to_wstring(i)).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&n), sizeof n),
                  ERROR_SUCCESS);
    }
    RegCloseKey(own);
    // All helpers must have finished before the values are counted.
    EXPECT_EQ(wait_exit(a), 0);
    EXPECT_EQ(wait_exit(b), 0);
    EXPECT_EQ(wait_exit(c), 0);

    // The shared key should end up with 2 * 150 = 300 names, the other two with 150 each.
    std::set<std::wstring> shared_expected, other_expected, own_expected;
    for (int i = 0; i < count; ++i) {
        shared_expected.insert(L"a" + std::to_wstring(i));
        shared_expected.insert(L"b" + std::to_wstring(i));
        other_expected.insert(L"c" + std::to_wstring(i));
        own_expected.insert(L"d" + std::to_wstring(i));
    }
    // Comparing whole sets catches lost values as well as unexpected ones.
    EXPECT_EQ(value_names(L"Software\\Shared"), shared_expected);
    EXPECT_EQ(value_names(L"Software\\Other"), other_expected);
    EXPECT_EQ(value_names(L"Software\\Own"), own_expected);
}

TEST_F(RegistryProcesses, WriterKilledAtAnyPointLeavesALoadableFile) {
    // A fixed seed repeats the same delays in each run, though where a kill lands still depends on
    // timing.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    for (int round = 0; round < 15; ++round) {
        int out = -1;
        const pid_t pid = start_helper({"churn", "Software\\Churn"}, &out);
        ASSERT_GT(pid, 0);
        char ready[8] = {};
        // Blocks until the helper reports. Without this, an early kill could come before the key
        // exists and the lookup below would fail.
        ASSERT_GT(read(out, ready, sizeof ready), 0);  // key created, churning
        close(out);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        // SIGKILL cannot be caught, so the helper gets no chance to clean up; the system releases
        // its lock.
        kill(pid, SIGKILL);
        EXPECT_EQ(wait_exit(pid), 128 + SIGKILL);

        registry_detail::tree t;
        // Success means the file parsed up to its end line, so no kill left a partial one.
        ASSERT_EQ(registry_detail::read_tree(t), ERROR_SUCCESS) << "round " << round;
        // find expects a folded path.
        EXPECT_NE(t.find(registry_detail::fold(L"Software\\Churn")), nullptr);
    }
    // Leftover temporary files of the killed writers go with the next write.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // A copy set aside as damaged would also fail this check, not just a leftover temporary.
    for (const auto& e : std::filesystem::directory_iterator(store_folder())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "current_user.reg" || name == "lock") << name;
    }
}

}  // namespace
