/*
 * Exercises the monitor launcher against a private settings tree and real files on disk. Each test
 * starts with a new temporary folder that XDG_CONFIG_HOME points into, so a recorded path exists
 * just where a test writes one. The refusal cases pass a stub as the launching step, while one
 * test records a script's path in the registry and lets the launcher run it for real.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/registry/registry.h"
#include "server/window/monitor_launcher.h"

namespace {

namespace fs = std::filesystem;

// A private settings tree and a folder for programs, removed afterwards.
struct MonitorLauncher : ::testing::Test {
    // Holds the settings tree as well as the programs, so removing this one folder clears up after
    // a test.
    fs::path root;

    // mkdtemp writes the unique name over the X characters, so it needs a writable array and not a
    // string literal. The config folder below it is not created here, which leaves every test
    // starting without a recorded path.
    void SetUp() override {
        char name[] = "/tmp/monitor_launcher_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }

    // The stored size includes the terminating null, so an empty path is recorded as one byte and
    // not as a missing value. A failed ASSERT here leaves just this helper; the calling test goes
    // on.
    void record_path(const std::string& path) {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, server::monitor_registry_key, 0, nullptr, 0,
                                            platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(platform::RegSetValueExA(key, server::monitor_path_value, 0, platform::REG_SZ,
                                           reinterpret_cast<const platform::BYTE*>(path.c_str()),
                                           static_cast<platform::DWORD>(path.size() + 1)),
                  platform::ERROR_SUCCESS);
        platform::RegCloseKey(key);
    }

    // The temporary stream is closed at the end of its statement. The text is therefore on disk
    // before the permissions change, and Linux refuses to execute a file that is still open for
    // writing.
    fs::path write_file(const std::string& name, const std::string& text, fs::perms perms) {
        const fs::path file = root / name;
        std::ofstream(file) << text;
        fs::permissions(file, perms);
        return file;
    }
};

TEST_F(MonitorLauncher, MissingKeyMeansNotInstalled) {
    EXPECT_FALSE(server::read_monitor_path());
    const auto result = server::start_monitor();
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.message, "DALI-Pelnaro is not installed!");
}

TEST_F(MonitorLauncher, OnlyAnAbsolutePathToAnExecutableFileIsStarted) {
    const fs::path plain = write_file("plain", "x", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path program = write_file("program", "#!/bin/sh\n", fs::perms::owner_all);
    // In order: empty, relative, a name a PATH search would find, missing, a folder, a file
    // without execute permission, a quoted path, and a path with an argument. The last two show
    // that the text is taken whole as a file name, with no command line parsing.
    for (const std::string& path : {std::string(), std::string("program"), std::string("sh"),
                                   (root / "missing").string(), root.string(), plain.string(),
                                   "\"" + program.string() + "\"", program.string() + " --flag"}) {
        // The stub reports success, so a path that slipped through the checks would show in both
        // the flag and the result.
        bool started = false;
        const auto result = server::start_monitor(path, [&](const fs::path&) {
            started = true;
            return std::optional<pid_t>(1);
        });
        EXPECT_FALSE(started) << path;
        EXPECT_FALSE(result.started) << path;
        EXPECT_EQ(result.message, "Could not find DALI-Pelnaro: " + path);
    }

    // Here the path passes the checks and the launch itself fails, which gives the same message as
    // a missing file.
    const auto failed = server::start_monitor(program.string(), [](const fs::path&) { return std::nullopt; });
    EXPECT_EQ(failed.message, "Could not find DALI-Pelnaro: " + program.string());
}

TEST_F(MonitorLauncher, RecordedPathRunsAsOneProgramWithoutAShell) {
    // A name a shell would split into two commands.
    const fs::path marker = root / "marker";
    // The script writes its argument count to a side file and then renames it, so the marker
    // appears complete and the waiting loop can't read it half written.
    const fs::path program =
        write_file("monitor; touch pwned", "#!/bin/sh\necho \"$#\" > '" + marker.string() + ".tmp'\nmv '" +
                                               marker.string() + ".tmp' '" + marker.string() + "'\n",
                   fs::perms::owner_all);
    record_path(program.string());
    EXPECT_EQ(server::read_monitor_path().value(), program.string());

    const auto result = server::start_monitor();
    ASSERT_TRUE(result.started) << result.message;
    EXPECT_TRUE(result.message.empty());

    // The script is a process of its own and may finish after start_monitor has returned, so its
    // marker is awaited with a time limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string arguments;
    std::ifstream(marker) >> arguments;
    EXPECT_EQ(arguments, "0");
    // A shell would create the file in its working directory, so both the test's folder and the
    // current one are checked.
    EXPECT_FALSE(fs::exists(root / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

// An empty value differs from a missing key: the optional holds an empty string, and the message
// is the one for a path that can't be found, here ending after the colon.
TEST_F(MonitorLauncher, EmptyValueIsNotAProgram) {
    record_path("");
    EXPECT_EQ(server::read_monitor_path().value(), "");
    EXPECT_EQ(server::start_monitor().message, "Could not find DALI-Pelnaro: ");
}

}  // namespace
