#pragma once
// Starting programs and loading libraries by explicit path only: never a
// shell command line, never a search of PATH, the library path or the
// current folder.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct spawn_options {
    // Run in a session of its own, so that the child outlives the caller's
    // terminal and process group (a server started on demand by a client).
    bool detach = false;
    // Replace standard input/output/error by /dev/null.
    bool null_stdio = false;
    // Extra environment entries "NAME=value" added to (or replacing in) ours.
    std::vector<std::string> extra_environment;
};

// Starts `program` (an absolute path to an executable file) with `args` as
// argv[1..]; argv[0] is the program path.  Returns the child's pid, or
// nullopt with errno set (EINVAL for a relative path).
std::optional<pid_t> spawn_process(const std::filesystem::path& program,
                                   const std::vector<std::string>& args,
                                   const spawn_options& options = {});

// Waits for a child; returns its exit status (or 128 + signal), nullopt on
// time-out (timeout_ms < 0 waits without limit).
std::optional<int> wait_process(pid_t pid, int timeout_ms = -1);

class dynamic_library {
public:
    dynamic_library() = default;
    ~dynamic_library();
    dynamic_library(dynamic_library&&) noexcept;
    dynamic_library& operator=(dynamic_library&&) noexcept;
    dynamic_library(const dynamic_library&) = delete;
    dynamic_library& operator=(const dynamic_library&) = delete;

    // Loads `file_name` from the first of `folders` that holds it; every
    // candidate is an absolute path.  Returns false when none loads; error()
    // then tells why.
    bool load(const std::string& file_name, const std::vector<std::filesystem::path>& folders);
    void unload();
    bool is_loaded() const { return handle_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }
    const std::string& error() const { return error_; }

    // The address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;
    template <class F>
    F function(const char* name) const { return reinterpret_cast<F>(symbol(name)); }

private:
    void* handle_ = nullptr;
    std::filesystem::path path_;
    std::string error_;
};

}  // namespace platform
