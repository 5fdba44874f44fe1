/*
 * Derives the per-user folders from the environment, creates private folders and files, and finds
 * where the running code lives. The XDG functions only compose paths; ensure_private_folder
 * creates and checks a folder, and make_private_temp_file runs it before it creates a file.
 */
#include "platform/system/folders.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// An unset or empty HOME falls back to the password database, then to "/".
fs::path home_folder()
{
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

fs::path xdg(const char* variable, const char* fallback)
{
    // The XDG rules ignore relative paths in these variables.
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    return home_folder() / fallback;
}

}  // namespace

fs::path config_home() { return xdg("XDG_CONFIG_HOME", ".config"); }
fs::path data_home() { return xdg("XDG_DATA_HOME", ".local/share"); }
fs::path cache_home() { return xdg("XDG_CACHE_HOME", ".cache"); }
fs::path app_data_folder() { return data_home() / "tavrish"; }
fs::path temp_folder() { return cache_home() / "tavrish" / "tmp"; }

bool ensure_private_folder(const fs::path& folder)
{
    std::error_code ec;
    fs::path parent = folder.parent_path();
    // Recurses up to the nearest existing ancestor, which is accepted as it is. The root is its
    // own parent, hence the comparison.
    if (!parent.empty() && parent != folder && !fs::exists(parent, ec)) {
        if (!ensure_private_folder(parent)) return false;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat does not follow a link, so a link to a directory fails the S_ISDIR test below.
    if (lstat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        errno = EACCES;
        return false;
    }
    if ((st.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

fs::path make_private_temp_file(const fs::path& folder, std::string_view prefix, int* open_fd)
{
    if (open_fd) *open_fd = -1;
    if (folder.empty() || !ensure_private_folder(folder)) return {};
    std::string pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    // Replaces the X's inside `pattern`, which then holds the real name. A caller that passes
    // open_fd must close the descriptor.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    fchmod(fd, 0600);
    if (open_fd) *open_fd = fd;
    else close(fd);
    return pattern;
}

fs::path executable_path()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec);
}

fs::path executable_folder() { return executable_path().parent_path(); }

fs::path module_folder(const void* address)
{
    Dl_info info{};
    // For the main executable dli_fname may be a relative name, so only an absolute one is used.
    if (dladdr(address, &info) && info.dli_fname && *info.dli_fname == '/')
        return fs::path(info.dli_fname).parent_path();
    return executable_folder();
}

}  // namespace platform
