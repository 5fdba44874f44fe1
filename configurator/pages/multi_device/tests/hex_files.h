#pragma once
// Firmware images for the tests: Intel HEX files written by python3-intelhex
// into a temporary folder of the test's own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <stdlib.h>

struct temp_folder {
    temp_folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vz_firmware_XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~temp_folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// Writes an Intel HEX file of the words (index -> value, little-endian in
// the image) with python3-intelhex.
inline std::filesystem::path write_hex(const temp_folder& dir, const std::string& name,
                                       const std::map<int, uint16_t>& words)
{
    const std::filesystem::path out = dir.path / name;
    std::ostringstream script;
    script << "from intelhex import IntelHex\nih = IntelHex()\n";
    for (const auto& [w, v] : words)
        script << "ih[" << 2 * w << "] = " << (v & 0xFF) << "\nih[" << 2 * w + 1 << "] = " << (v >> 8) << "\n";
    script << "ih.write_hex_file(r'" << out.string() << "')\n";
    const std::filesystem::path py = dir.path / (name + ".py");
    std::ofstream(py) << script.str();
    const std::string command = std::string(MULTI_DEVICE_TEST_PYTHON) + " " + py.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << "python3-intelhex could not write " << name;
    return out;
}

