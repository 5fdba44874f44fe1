/*
 * Checks the rules of the backup folder on real files: ten numbered backups with the newest as
 * number 1, a separate auto-recovery file, and no half-written state after a save that fails or is
 * killed. Each test works in a directory of its own, made before it and removed after it.
 * Documents differ by the number in their network's name and are compared as whole files, so
 * writing the same document twice has to give the same bytes.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "common/files/file_write.h"
#include "configurator/document/network_backups.h"
#include "configurator/document/network_file.h"
#include "configurator/document/tests/sample_networks.h"

namespace fs = std::filesystem;
using save_result = network_backups::save_result;

namespace {

class Backups : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_test::install_services();
        // The process id and the test name keep runs side by side apart.
        root = fs::temp_directory_path() / ("dnc_backup_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    static std::vector<uint8_t> document(int n) { return write_network_file({doc_test::sim_network(L"Stand " + std::to_wstring(n), 1)}); }
    static std::vector<uint8_t> bytes_of(const fs::path& p) { return read_whole_file(p, 1 << 24); }

    fs::path root;
};

TEST_F(Backups, ElevenSavesKeepTheTenNewestInOrder)
{
    // The folder does not exist yet, so the first save has to make it.
    network_backups backups(root / "backup");
    for (int n = 1; n <= 11; ++n) ASSERT_EQ(backups.save(document(n), false), save_result::written) << n;
    // Backup k holds document 12 - k: number 1 is document 11, number 10 is document 2, and
    // document 1 has dropped out.
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(bytes_of(backups.numbered(k)), document(12 - k)) << k;
    EXPECT_FALSE(fs::exists(backups.numbered(11)));
    EXPECT_FALSE(fs::exists(backups.auto_recovery()));
    // Only the backups are in the folder: no temporaries are left.
    EXPECT_EQ(std::distance(fs::directory_iterator(backups.folder()), fs::directory_iterator()), 10);
    EXPECT_EQ((fs::status(backups.folder()).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_EQ(*backups.load(false), document(11));
}

TEST_F(Backups, AnUnchangedDocumentPushesNoBackup)
{
    network_backups backups(root);
    ASSERT_EQ(backups.save(document(1), false), save_result::written);
    ASSERT_EQ(backups.save(document(2), false), save_result::written);
    // Equal to backup 1, so nothing moves down and number 3 is never made.
    EXPECT_EQ(backups.save(document(2), false), save_result::unchanged);
    EXPECT_EQ(bytes_of(backups.numbered(1)), document(2));
    EXPECT_EQ(bytes_of(backups.numbered(2)), document(1));
    EXPECT_FALSE(fs::exists(backups.numbered(3)));
}

TEST_F(Backups, AutoRecoveryTouchesOnlyItsOwnFile)
{
    network_backups backups(root);
    ASSERT_EQ(backups.save(document(1), false), save_result::written);
    ASSERT_EQ(backups.save(document(2), true), save_result::written);
    // The second recovery save replaces the first, while numbered backup 1 keeps document 1.
    ASSERT_EQ(backups.save(document(3), true), save_result::written);
    EXPECT_EQ(*backups.load(true), document(3));
    EXPECT_EQ(*backups.load(false), document(1));
    EXPECT_FALSE(fs::exists(backups.numbered(2)));
    // The recovered file is a document again.
    const auto loaded = read_network_file(*backups.load(true), {}, doc_test::read_options());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->name, L"Stand 3");
}

TEST_F(Backups, MissingOrEmptyBackupsAreNotLoaded)
{
    network_backups backups(root);
    EXPECT_FALSE(backups.load(false));
    EXPECT_FALSE(backups.load(true));
    // The files now exist with no bytes in them, so existence alone must not make a backup
    // loadable.
    write_file_atomically(backups.numbered(1), {});
    write_file_atomically(backups.auto_recovery(), {});
    EXPECT_FALSE(backups.load(false));
    EXPECT_FALSE(backups.load(true));
}

TEST_F(Backups, AFailedWriteRotatesNothing)
{
    network_backups backups(root);
    for (int n = 1; n <= 3; ++n) ASSERT_EQ(backups.save(document(n), false), save_result::written);
    // The new state cannot be put down: a folder stands where it would go.
    fs::create_directories(root / "saved_network_new.dnc" / "x");
    std::string reason;
    EXPECT_EQ(backups.save(document(4), false, &reason), save_result::failed);
    EXPECT_FALSE(reason.empty());
    // Still the order from before the failure: number 1 is document 3 and number 3 is document 1.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(bytes_of(backups.numbered(k)), document(4 - k)) << k;
    EXPECT_FALSE(fs::exists(backups.numbered(4)));

    // A folder that cannot be made.
    write_file_atomically(root / "plain", document(1));
    // The parent is a plain file, so the folder cannot be made whatever rights the user has.
    network_backups nowhere(root / "plain" / "backup");
    EXPECT_EQ(nowhere.save(document(1), false), save_result::failed);
}

TEST_F(Backups, ASaveKilledAtAnyPointLeavesTheOldOrTheNewFile)
{
    const fs::path target = root / "anlage.dnc";
    const auto a = write_network_file({doc_test::sim_network(L"A", 40)});
    const auto b = write_network_file({doc_test::sim_network(L"B", 41)});
    // A fixed seed gives the same series of delays in every run.
    std::mt19937 random(12345);
    for (int round = 0; round < 25; ++round) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(out[1], 1);
            ::execl(DOCUMENT_SAVE_HELPER, DOCUMENT_SAVE_HELPER, target.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // Waits for the helper's first output, so the kill comes after its start. If it could not
        // be started, the pipe closes and the read returns 0.
        char line[16] = {};
        ASSERT_GT(::read(out[0], line, sizeof line), 0) << "the save helper did not start";
        ::close(out[0]);
        // A delay of 0 to 19999 microseconds moves the kill to different points of the helper's
        // work.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A helper that ended before the kill would prove nothing about an interrupted save.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself";
        // The target stays from round to round, so later kills can hit the replacement of an
        // existing file.
        const auto on_disk = bytes_of(target);
        EXPECT_TRUE(on_disk == a || on_disk == b) << "round " << round << ": " << on_disk.size() << " bytes";
    }
}

}  // namespace
