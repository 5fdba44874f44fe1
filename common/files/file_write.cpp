/*
 * Replaces a file in one step and reads a file up to a size limit, reporting errors as
 * std::system_error. The write goes to a temporary file in the target's folder, which is synced,
 * closed and then renamed over the target, so a reader finds either the old content or the
 * complete new one. Failures before the rename takes effect remove the temporary file and leave
 * the target alone.
 */
#include "common/files/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace {

[[noreturn]] void fail(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Syncing the folder puts the rename itself on disk; the file's own fsync covers just its content.
// Errors are ignored because the new file is already in place.
void sync_folder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename stands; only its durability is left to the system
    ::fsync(fd);
    ::close(fd);
}

// A new file ".<name>.XXXXXX" in the folder, made with mode 0666 so that
// the umask (and a default ACL of the folder) applies as to any new file.
int create_temporary(const std::filesystem::path& folder, const std::string& name, std::filesystem::path& created)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 pick{std::random_device{}()};
    // sizeof counts the terminating zero and the upper bound is inclusive: 63 - 2 = 61 is the
    // index of the last of 62 letters.
    std::uniform_int_distribution<size_t> letter(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, ' ');
        for (char& c : suffix) c = letters[letter(pick)];
        created = folder / ("." + name + "." + suffix);
        // O_EXCL makes the open fail if the name exists, so a file of someone else's is not
        // overwritten.
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        // A taken name is worth another try; other errors, such as a missing folder, would come
        // back with any name.
        if (errno != EEXIST) break;
    }
    fail(errno, "cannot create a file in " + folder.string());
}

}  // namespace

void write_file_atomically(const std::filesystem::path& target, std::span<const uint8_t> bytes)
{
    std::filesystem::path folder = target.parent_path();
    // A bare file name has no parent path. The folder matters because rename works within one file
    // system.
    if (folder.empty()) folder = ".";
    std::filesystem::path temporary;
    const int fd = create_temporary(folder, target.filename().string(), temporary);
    const auto abandon = [&](int error, const std::string& what) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(error, what);
    };
    // A file saved over keeps who may read it; a new one gets what the
    // user's umask gives a new file.
    struct stat old_file{};
    // fchmod is not subject to the umask, so the old mode carries over in full, including the
    // set-id and sticky bits in 07777.
    if (::stat(target.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode) &&
        ::fchmod(fd, old_file.st_mode & 07777) != 0)
        abandon(errno, "cannot set the permissions of " + temporary.string());
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno, "cannot write " + temporary.string());
        }
        done += static_cast<size_t>(n);
    }
    // Must come before the rename: otherwise a crash could leave the target's name on a file whose
    // data had not reached the disk.
    if (::fsync(fd) != 0) abandon(errno, "cannot sync " + temporary.string());
    // abandon is not used from here on, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        // Saved first because unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error, "cannot close " + temporary.string());
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error, "cannot replace " + target.string());
    }
    sync_folder(folder);
}

std::vector<uint8_t> read_whole_file(const std::filesystem::path& path, size_t max_size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(errno, "cannot open " + path.string());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno ? errno : EINVAL;
        ::close(fd);
        fail(error, path.string() + " is not a readable file");
    }
    // Refuses a large file before memory is reserved for it; a file of exactly max_size is
    // accepted.
    if (static_cast<uint64_t>(st.st_size) > max_size) {
        ::close(fd);
        fail(EFBIG, path.string() + " is too large");
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            fail(error, "cannot read " + path.string());
        }
        if (n == 0) break;
        // Checked again because the file can grow after fstat, and the reads go on to its end and
        // not to the size reported then.
        if (bytes.size() + static_cast<size_t>(n) > max_size) {
            ::close(fd);
            fail(EFBIG, path.string() + " is too large");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}
