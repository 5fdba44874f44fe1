/*
 * Base fixture for tests that need registry values: it adds static helpers to temp_config_test
 * that write, delete and look for values and keys under HKEY_CURRENT_USER. Each helper opens the
 * key and closes it again, so no handle is shared between calls.
 */
#pragma once
// Gives each test a settings folder of its own, and ways to put values there.

#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class temp_settings_test : public temp_config_test {
protected:
    // Creates the key when it is missing. A failed ASSERT leaves only this helper, not the calling
    // test, which goes on.
    static void put(const wchar_t* path, const wchar_t* name, platform::DWORD type, const void* data,
                    platform::DWORD bytes) {
        using namespace platform;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void put_text(const wchar_t* path, const wchar_t* name, const std::wstring& text,
                         platform::DWORD type = platform::REG_SZ) {
        // The extra character stores the terminator with the text.
        put(path, name, type, text.c_str(), platform::reg_wide_bytes(text.size() + 1));
    }
    static void put_number(const wchar_t* path, const wchar_t* name, platform::DWORD n) {
        put(path, name, platform::REG_DWORD, &n, sizeof n);
    }
    // Unlike put, this needs an existing key and value; a missing one fails the test.
    static void remove(const wchar_t* path, const wchar_t* name) {
        using namespace platform;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValueW(key, name), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static bool key_exists(const wchar_t* path) {
        using namespace platform;
        HKEY key = nullptr;
        // Any error counts as a missing key, not only a key that was not found.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

};
