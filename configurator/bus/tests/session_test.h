#pragma once
// What the tests of the bus interfaces share: each test gets a settings tree,
// data folders and a kernel-object namespace of its own, so a bus server or
// library it starts is its own; and the settings value that names the
// library's folder.

#include <gtest/gtest.h>

#include <unistd.h>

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

class session_test : public ::testing::Test {
protected:
    explicit session_test(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        namespace fs = std::filesystem;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string name = prefix_ + "_" + std::to_string(getpid()) + "_" + test;
        home_ = fs::temp_directory_path() / name;
        fs::remove_all(home_);
        fs::create_directories(home_);
        setenv("TAVRISH_NAMESPACE", name.c_str(), 1);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            fs::create_directories(home_ / v);
            setenv(v, (home_ / v).c_str(), 1);
        }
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
