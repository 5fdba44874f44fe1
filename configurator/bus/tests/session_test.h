#pragma once
// What the tests of the bus interfaces share: each test gets a settings tree,
// data folders and a kernel-object namespace of its own, so a bus server or
// library it starts is its own; and the settings value that names the
// library's folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"

inline void set_library_folder(const std::string& folder)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, "Software\\Tavrish\\Braxmoor", 0, nullptr, 0,
                                        platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::RegSetValueExA(key, "OstrevanDLLPath", 0, platform::REG_SZ,
                                       reinterpret_cast<const platform::BYTE*>(folder.c_str()),
                                       static_cast<platform::DWORD>(folder.size() + 1)),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
}

// A folder of its own for the running test, with the program's namespace
// and the XDG folders inside it: "<prefix>_<pid>_<test>" below the temporary
// folder, emptied first.
inline std::filesystem::path prepare_test_home(const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A parametrised test's name holds its instance after a '/': one folder
    // of its own, not a subfolder that leaves its parent behind.
    std::replace(test.begin(), test.end(), '/', '_');
    const std::string name = prefix + "_" + std::to_string(getpid()) + "_" + test;
    const fs::path home = fs::temp_directory_path() / name;
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("TAVRISH_NAMESPACE", name.c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        fs::create_directories(home / v);
        setenv(v, (home / v).c_str(), 1);
    }
    return home;
}

class session_test : public ::testing::Test {
protected:
    explicit session_test(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        home_ = prepare_test_home(prefix_);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

    std::filesystem::path home_;

private:
    std::string prefix_;
};
