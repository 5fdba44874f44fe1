/*
 * Points XDG_CONFIG_HOME at a new folder under /tmp before the test body and deletes the folder
 * afterwards.
 */
#pragma once
// Gives each test a settings folder of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class temp_config_test : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the chosen name in place of the X's.
        char pattern[] = "/tmp/settings-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        // Taking an error_code keeps a failed removal from throwing.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string store_folder() const { return folder_ + "/tavrish/registry"; }
    std::string store_file() const { return store_folder() + "/current_user.reg"; }

    std::string folder_;
};
