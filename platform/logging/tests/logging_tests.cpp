/*
 * Checks the logger through real files: a test opens a file sink in its own temporary folder, logs
 * some lines and reads the text back. The fixture silences the console first and afterwards closes
 * the sinks before it deletes the folder. Sinks and the console level belong to the whole process,
 * so a test that leaves either changed would affect the next one.
 */
#include <gtest/gtest.h>

#include "platform/logging/logger.h"

#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps simultaneous runs apart, the test name keeps the tests of one run
        // apart.
        folder_ = fs::temp_directory_path() / ("logging_tests_" + std::to_string(getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        logging::enable_console(false);
    }
    void TearDown() override
    {
        logging::remove_log_files();
        fs::remove_all(folder_);
    }
    fs::path folder_;
};

}  // namespace

TEST_F(LoggingTest, LinesCarryThreadNameAndVerbosityAndRespectTheFileLevel)
{
    // Neither folder_ nor "logs" exists yet, so add_log_file has to create both levels.
    const fs::path log = folder_ / "logs" / "braxmoor.log";
    ASSERT_TRUE(logging::add_log_file(log, true, logging::verbosity_info));
    logging::set_thread_name("main");
    logging::info("hello {}", 42);
    logging::warning("careful");
    // Verbosity 3 is above the file's level 0, so this line must be absent from the text.
    logging::log(3, "too detailed");
    std::thread([] {
        logging::set_thread_name("COM 3");
        logging::error("from a worker");
    }).join();
    logging::flush();
    const std::string text = read_file(log);
    EXPECT_NE(text.find("File verbosity level: 0\n"), std::string::npos);
    EXPECT_NE(text.find("[main            ] INFO| hello 42\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[main            ] WARN| careful\n"), std::string::npos);
    EXPECT_NE(text.find("[COM 3           ]  ERR| from a worker\n"), std::string::npos);
    EXPECT_EQ(text.find("too detailed"), std::string::npos);
}

TEST_F(LoggingTest, AppendingSeparatesRunsWithBlankLines)
{
    const fs::path log = folder_ / "a.log";
    ASSERT_TRUE(logging::add_log_file(log, true, 0));
    logging::info("first run");
    logging::remove_log_files();
    ASSERT_TRUE(logging::add_log_file(log, true, 0));
    logging::info("second run");
    logging::remove_log_files();
    const std::string text = read_file(log);
    const auto first = text.find("first run\n");
    ASSERT_NE(first, std::string::npos);
    // "first run\n" is 10 characters long, so first + 10 is just past that line's own newline;
    // three more newlines mean three blank lines.
    EXPECT_EQ(text.compare(first + 10, 3, "\n\n\n"), 0);
    EXPECT_NE(text.find("second run"), std::string::npos);
}

TEST_F(LoggingTest, RotationKeepsTenNumberedFiles)
{
    const fs::path log = folder_ / "r.log";
    ASSERT_TRUE(logging::add_log_file(log, false, 0, 2000));
    const std::string filler(100, 'x');
    // 400 lines of over 100 bytes make more than 40000 bytes against a limit of 2000, enough to
    // rotate more than ten times and push out the oldest copies.
    for (int i = 0; i < 400; ++i) logging::info("line {} {}", i, filler);
    logging::flush();
    for (int n = 1; n <= 10; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "r_%03d.log", n);
        EXPECT_TRUE(fs::exists(folder_ / name)) << name;
    }
    EXPECT_FALSE(fs::exists(folder_ / "r_011.log"));
    // The note is the last line of the rotated contents; the new file starts with the header.
    const std::string newest = read_file(folder_ / "r_001.log");
    EXPECT_TRUE(newest.ends_with("max filesize 2000 reached. Performing logfile rotation.\n")) << newest.substr(newest.size() - 200);
    const std::string current = read_file(log);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(current.rfind("Current dir: ", 0), 0u) << current.substr(0, 100);
    EXPECT_LE(fs::file_size(log), 2000u + 300u);
    // The newest rotated file holds later lines than the oldest.
    EXPECT_EQ(read_file(folder_ / "r_010.log").find("line 399 "), std::string::npos);
    EXPECT_NE(read_file(log).find("line 399 "), std::string::npos);
}

TEST_F(LoggingTest, VerbosityOptionIsTakenFromTheArguments)
{
    // Covers both spellings, "-v 9" and "-v2"; the later one wins, so the level ends at 2.
    std::vector<std::string> args{"Braxmoor", "-v", "9", "l", "x.log", "-v2"};
    logging::init(args, "main");
    EXPECT_EQ(args, (std::vector<std::string>{"Braxmoor", "l", "x.log"}));
    EXPECT_EQ(logging::console_level(), 2);
    logging::set_console_level(logging::verbosity_info);
}

TEST_F(LoggingTest, UnwritableFolderFailsCleanly)
{
    fs::create_directories(folder_);
    // A regular file stands where a folder is needed, so creating "sub" below it fails whatever
    // the user's permissions.
    std::ofstream(folder_ / "file") << "x";
    EXPECT_FALSE(logging::add_log_file(folder_ / "file" / "sub" / "x.log", true, 0));
}
