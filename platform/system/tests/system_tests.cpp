/*
 * Tests process starting, library loading, private folders and crash reports against the real
 * system. A helper program and a module, both found relative to the test executable, act as the
 * other side: run_capture starts the helper with its output sent to a file, then returns the text
 * and the exit status. Files go under names from scratch(), and the folder tests remove theirs at
 * the end.
 */
#include <gtest/gtest.h>

#include "platform/system/folders.h"
#include "platform/system/process.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

fs::path test_folder() { return executable_folder(); }

// Returns a path that does not exist yet: leftovers are removed and nothing is created. The pid
// keeps parallel runs apart.
fs::path scratch(const std::string& name)
{
    fs::path p = fs::temp_directory_path() / ("system_tests_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(p);
    return p;
}

// Points the test's own standard output at a file just long enough for the child to inherit it,
// then restores it and waits. The options must leave null_stdio off, or the child's output would
// go to /dev/null.
std::string run_capture(const fs::path& program, const std::vector<std::string>& args, spawn_options options, int& status)
{
    fs::path out = scratch("out.txt");
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int saved = dup(1);
    // dup2 clears close-on-exec on the copy, so descriptor 1 reaches the child although `fd`
    // itself does not.
    dup2(fd, 1);
    auto pid = spawn_process(program, args, options);
    dup2(saved, 1);
    close(saved);
    close(fd);
    EXPECT_TRUE(pid.has_value());
    // -1 stands for both a failed start and a time-out, and no exit status can equal it.
    status = pid ? wait_process(*pid, 10000).value_or(-1) : -1;
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    fs::remove(out);
    return ss.str();
}

}  // namespace

TEST(Spawn, ArgumentsTravelUnchangedWithoutAShell)
{
    int status = 0;
    spawn_options options;
    options.extra_environment = {"SYSTEM_TEST_VALUE=a b;c"};
    const std::string out = run_capture(test_folder() / "system_test_child",
                                        {"one two", "$HOME", "'quoted' \"x\"", ";ls", ""}, options, status);
    // The helper returns its argc: the program path plus five arguments.
    EXPECT_EQ(status, 6);
    // One bracketed line per argument shows that spaces, quotes, '$' and ';' were neither split
    // nor expanded.
    EXPECT_NE(out.find("[one two]\n[$HOME]\n['quoted' \"x\"]\n[;ls]\n[]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("env=a b;c"), std::string::npos) << out;
}

TEST(Spawn, RefusesRelativeProgramsAndReportsMissingOnes)
{
    errno = 0;
    EXPECT_FALSE(spawn_process("system_test_child", {}).has_value());
    EXPECT_EQ(errno, EINVAL);
    // An absolute path passes the first check, so here the failure comes from posix_spawn.
    EXPECT_FALSE(spawn_process(test_folder() / "no_such_program", {}).has_value());
}

TEST(Spawn, WaitTimesOut)
{
    auto pid = spawn_process("/bin/sleep", {"5"});
    ASSERT_TRUE(pid);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait_process(*pid, 100).has_value());
    // Well below the five seconds of the sleep, so the wait cannot have lasted until the child
    // ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    kill(*pid, SIGKILL);
    // The timed-out wait did not collect the child, so this second one still can: 128 + 9 = 137.
    EXPECT_EQ(wait_process(*pid, 5000), 128 + SIGKILL);
}

TEST(DynamicLibrary, LoadsByFileNameFromTheGivenFoldersOnly)
{
    const fs::path modules = test_folder() / "modules";
    dynamic_library lib;
    EXPECT_FALSE(lib.load("system_test_module.so", {}));
    EXPECT_FALSE(lib.load("modules/system_test_module.so", {test_folder()}));  // no paths in the name
    EXPECT_FALSE(lib.load("system_test_module.so", {"modules"}));             // relative folders are skipped
    // The first folder lacks the file and is passed over, so this also covers the search order.
    ASSERT_TRUE(lib.load("system_test_module.so", {test_folder(), modules})) << lib.error();
    EXPECT_EQ(lib.path(), modules / "system_test_module.so");
    auto answer = lib.function<int (*)(int)>("test_module_answer");
    ASSERT_NE(answer, nullptr);
    // The module computes 20 * 2 + 1.
    EXPECT_EQ(answer(20), 41);
    EXPECT_EQ(lib.symbol("no_such_symbol"), nullptr);
}

TEST(Folders, PrivateFolderIsOwnerOnlyAndRefusesLinks)
{
    const fs::path base = scratch("folders");
    const fs::path nested = base / "a" / "b";
    // Neither `base` nor "a" exists yet, so the missing parents have to be created too.
    ASSERT_TRUE(ensure_private_folder(nested));
    struct stat st {};
    ASSERT_EQ(stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directories(base / "target");
    fs::create_directory_symlink(base / "target", base / "link");
    // Refused even though the link leads to a directory of the same user.
    EXPECT_FALSE(ensure_private_folder(base / "link"));
    fs::remove_all(base);
}

TEST(Folders, PrivateTempFilesAreNewOwnerOnlyFiles)
{
    const fs::path base = scratch("tempfiles");
    const fs::path folder = base / "tmp";
    int fd = -1;
    const fs::path first = make_private_temp_file(folder, "pre_", &fd);
    ASSERT_FALSE(first.empty());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "ab", 2), 2);
    close(fd);
    // Same prefix and no descriptor argument: the name must still differ, and the function closes
    // the file itself.
    const fs::path second = make_private_temp_file(folder, "pre_");
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // Uses lstat below, so that a link would not pass for a regular file.
    for (const fs::path& p : {first, second}) {
        EXPECT_EQ(p.parent_path(), folder);
        EXPECT_TRUE(p.filename().string().starts_with("pre_"));
        struct stat st {};
        ASSERT_EQ(lstat(p.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Two bytes went in through the returned descriptor, which shows that it belongs to the file
    // named by `first`.
    EXPECT_EQ(fs::file_size(first), 2u);
    EXPECT_EQ(fs::file_size(second), 0u);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder that is a link to somewhere else gets no file.
    fs::create_directories(base / "target");
    fs::create_directory_symlink(base / "target", base / "link");
    EXPECT_TRUE(make_private_temp_file(base / "link", "pre_", &fd).empty());
    // `fd` still held the old number from the first file, so -1 proves that it is reset on failure
    // too.
    EXPECT_EQ(fd, -1);
    EXPECT_TRUE(fs::is_empty(base / "target"));
    fs::remove_all(base);
}

TEST(Folders, FollowXdgVariables)
{
    const char* saved = getenv("XDG_CACHE_HOME");
    setenv("XDG_CACHE_HOME", "/some/cache", 1);
    EXPECT_EQ(temp_folder(), fs::path("/some/cache/tavrish/tmp"));
    setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    // A relative value is ignored and the folder under the home folder is used instead.
    EXPECT_NE(cache_home(), fs::path("relative/ignored"));
    if (saved) setenv("XDG_CACHE_HOME", saved, 1);
    else unsetenv("XDG_CACHE_HOME");
}

// The helper installs the handler and writes through a null pointer, so the whole path from signal
// to finished file runs in a separate process.
TEST(CrashHandler, WritesAReportWithABacktrace)
{
    const fs::path folder = scratch("crash");
    int status = 0;
    run_capture(test_folder() / "system_test_child", {"crash", folder.string()}, {}, status);
    // The handler must pass the signal on: 128 + 11 = 139, not a normal exit.
    EXPECT_EQ(status, 128 + SIGSEGV);
    std::vector<fs::path> reports;
    for (const auto& e : fs::directory_iterator(folder)) reports.push_back(e.path());
    // The folder was absent before the run, so exactly one file means that the handler ran once.
    ASSERT_EQ(reports.size(), 1u);
    const std::string name = reports[0].filename().string();
    // v4.7.2.2820-YYYYMMDD-HHMMSS-pid-tid.dmp
    EXPECT_EQ(name.rfind("v4.7.2.2820-", 0), 0u) << name;
    EXPECT_EQ(reports[0].extension(), ".dmp");
    std::ifstream in(reports[0]);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("signal: 11 (SEGV)"), std::string::npos) << ss.str();
    EXPECT_NE(ss.str().find("backtrace:"), std::string::npos);
    struct stat st {};
    stat(reports[0].c_str(), &st);
    // The report is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fs::remove_all(folder);
}
