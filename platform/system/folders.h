#pragma once
// Per-user folders.  Everything a program keeps lives in the user's XDG
// folders, created owner-only (0700) on first use; nothing goes into a
// folder shared by all users or under a fixed name in /tmp.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

namespace fs = std::filesystem;

// $XDG_CONFIG_HOME or ~/.config
fs::path config_home();
// $XDG_DATA_HOME or ~/.local/share
fs::path data_home();
// $XDG_CACHE_HOME or ~/.cache
fs::path cache_home();

// Where the programs keep their data ("common application data"):
// data_home()/tavrish.
fs::path app_data_folder();
// The user's temporary folder: cache_home()/tavrish/tmp.
fs::path temp_folder();

// Creates `folder` and its missing parents with mode 0700.  An existing final
// folder must belong to the user and must not be a symbolic link; it is then
// narrowed to 0700.  Returns false (errno set) otherwise.
bool ensure_private_folder(const fs::path& folder);

// Makes `folder` private (as above) and creates in it a new, empty file that
// only the user can read, named `prefix` and six random characters.  The file
// is made with its name, so no other process can place a file or a link
// under that name first.  With `open_fd` the file stays open for writing and
// its descriptor is returned there.  Returns an empty path on failure.
fs::path make_private_temp_file(const fs::path& folder, std::string_view prefix, int* open_fd = nullptr);

// The folder of the running executable, and its full path.
fs::path executable_path();
fs::path executable_folder();
// The folder of the shared object (or executable) that holds `address`.
fs::path module_folder(const void* address);

}  // namespace platform
