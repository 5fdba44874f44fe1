/*
 * Gives tests a temporary folder bound to an object's lifetime, a way to run shell commands, and
 * helpers that move whole files to and from memory. A test makes one scratch_folder, builds paths
 * with its / operator and passes them to the helpers or into command strings. All file access is
 * binary, so line endings and byte counts survive a round trip.
 */
#pragma once
// Test support: a private scratch folder and a way to run the command-line
// peers (srec_cat, openssl, python3). A missing peer fails the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_peer {

class scratch_folder {
public:
    scratch_folder()
    {
        // mkdtemp overwrites the six X characters in place, so the name must end in them and sit
        // in a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "fwtest-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~scratch_folder()
    {
        // With an error_code, remove_all reports failure without throwing a filesystem_error out
        // of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline bool have_program(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its standard output, or a failed assertion.
inline std::string run(const std::string& command)
{
    std::string out;
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start: " << command;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int status = ::pclose(p);
    // A nonzero exit status fails the test but does not stop it, and the output is still returned
    // to the caller.
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace test_peer
