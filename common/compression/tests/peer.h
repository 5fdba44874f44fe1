/*
 * Lets tests and the benchmark run shell commands in a folder of their own. Files are written into
 * it, a command works on them there, and its results are read back; the destructor removes
 * everything.
 */
#pragma once

// The Debian zpaq command as a peer: runs it in a private temporary folder.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace compression::test {

inline bool have_zpaq_command()
{
    // The shell only looks the name up, without starting the program.
    return std::system("command -v zpaq >/dev/null 2>&1") == 0;
}

class temp_folder {
public:
    temp_folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zpaq_peer_XXXXXX").string();
        // mkdtemp replaces the X characters in place by a unique ending, hence the writable
        // string.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~temp_folder()
    {
        // With an error code remove_all reports failure without throwing, as a destructor must
        // not.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        // The stream closes on return, so a command run next finds the complete file.
        std::ofstream f(path_ / name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<std::uint8_t> read(const std::string& name) const
    {
        // A file that cannot be opened reads as empty; use exists() to tell the two apart.
        std::ifstream f(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
    // Runs a shell command inside the folder; true on exit status 0.
    bool run(const std::string& command) const
    {
        // The cd affects only the child shell, so the test's own working directory stays.
        const std::string line = "cd '" + path_.string() + "' && " + command + " >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }

private:
    std::filesystem::path path_;
};

}  // namespace compression::test
