/*
 * Starts child processes, waits for them and loads shared libraries, in each case from explicit
 * absolute paths. spawn_process builds the argument and environment arrays, describes the child's
 * signals and descriptors to posix_spawn and returns a pid, which the caller hands to wait_process
 * to collect the exit status. dynamic_library owns one dlopen handle, which moves with the object
 * and is closed on unload, reload or destruction.
 */
#include "platform/system/process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace fs = std::filesystem;

std::optional<pid_t> spawn_process(const fs::path& program, const std::vector<std::string>& args,
                                   const spawn_options& options)
{
    if (!program.is_absolute()) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::vector<std::string> argv_text;
    argv_text.push_back(program.string());
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once argv_text is complete, because growing the vector would move
    // the strings. The same order is kept for the environment below.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& extra : options.extra_environment) {
            auto eq = extra.find('=');
            // The comparison includes the '=', so "A=1" replaces "A=0" but leaves "AB=0" alone. An
            // extra entry without '=' replaces nothing.
            if (eq != std::string::npos && entry.compare(0, eq + 1, extra, 0, eq + 1) == 0) replaced = true;
        }
        if (!replaced) env_text.push_back(std::move(entry));
    }
    env_text.insert(env_text.end(), options.extra_environment.begin(), options.extra_environment.end());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals survive an exec, so the child is given an empty mask and default
    // actions whatever the caller has set.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    if (options.detach) flags |= POSIX_SPAWN_SETSID;
    // The mask, the defaults and the new session take effect only through these flags.
    posix_spawnattr_setflags(&attributes, flags);
    if (options.null_stdio) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Descriptors we hold are close-on-exec; this catches any that a library
    // opened without the flag.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        // posix_spawn returns its error code and need not set errno. It is stored after the
        // destroy calls, so they cannot overwrite it.
        errno = rc;
        return std::nullopt;
    }
    return pid;
}

std::optional<int> wait_process(pid_t pid, int timeout_ms)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int status = 0;
        // With a limit, WNOHANG returns 0 while the child still runs and the loop goes on to
        // sleep; without one, waitpid itself blocks.
        pid_t r = waitpid(pid, &status, timeout_ms < 0 ? 0 : WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A child killed by SIGKILL (9) gives 137.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            continue;
        }
        // Also taken when `pid` is not a child or was already collected.
        if (r < 0 && errno != EINTR) return std::nullopt;
        // A time-out leaves the child running and uncollected, so the caller can wait again.
        if (timeout_ms >= 0 && clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(pause);
        // Sleeps grow from 200 microseconds by doubling to 12.8 ms and then stay at 20 ms: short
        // children are noticed quickly and long ones cost little polling.
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

dynamic_library::~dynamic_library() { unload(); }

dynamic_library::dynamic_library(dynamic_library&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), error_(std::move(other.error_))
{
    // Without this both objects would close the same handle.
    other.handle_ = nullptr;
}

dynamic_library& dynamic_library::operator=(dynamic_library&& other) noexcept
{
    if (this != &other) {
        unload();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        other.handle_ = nullptr;
    }
    return *this;
}

bool dynamic_library::load(const std::string& file_name, const std::vector<fs::path>& folders)
{
    // The old library goes first, so a failed load leaves nothing loaded.
    unload();
    error_.clear();
    if (file_name.empty() || file_name.find('/') != std::string::npos) {
        error_ = "a library is loaded by its file name alone";
        return false;
    }
    for (const auto& folder : folders) {
        if (!folder.is_absolute()) continue;
        fs::path candidate = folder / file_name;
        std::error_code ec;
        if (!fs::is_regular_file(candidate, ec)) continue;
        // Clears any earlier error, so that the message read below belongs to this dlopen.
        dlerror();
        // RTLD_NOW makes an unresolved symbol fail here rather than at its first call; RTLD_LOCAL
        // keeps the library's symbols from resolving references in others.
        if (void* h = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            handle_ = h;
            path_ = candidate;
            return true;
        }
        const char* why = dlerror();
        // The search goes on after a failure, so when no folder works the last failed candidate
        // supplies the message.
        error_ = candidate.string() + ": " + (why ? why : "cannot be loaded");
    }
    if (error_.empty()) error_ = file_name + ": not found in any of the given folders";
    return false;
}

void dynamic_library::unload()
{
    // Addresses obtained from symbol() must not be used after this.
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* dynamic_library::symbol(const char* name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace platform
