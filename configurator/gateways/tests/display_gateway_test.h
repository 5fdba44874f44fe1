#pragma once
// What the tests that play a display gateway share: the info message the
// websocket gateway script answers with, and the bus server's build values
// in the registry (the accepted gateway GTINs and their firmware).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/registry/registry.h"

namespace display_gateway_test {

inline std::string info_message(uint64_t serial, int lines, uint64_t gtin, const std::string& version = "1.13.0/r")
{
    return R"({"type":"info","data":{"name":"display","version":")" + version + R"(","tier":"pro",)"
           R"("device":{"serial":)" + std::to_string(serial) + R"(,"gtin":)" + std::to_string(gtin) +
           R"(,"articleNumber":1234,"articleInfo":"art","productionYear":2024,"productionWeek":7,"pcb":"p1"},)"
           R"("descriptor":{"lines":)" + std::to_string(lines) + R"(,"bufferSize":16,"tickResolution":100}}})";
}

inline void set_build_value(const wchar_t* name, const std::wstring& value)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, L"Software\\Tavrish\\Braxmoor\\Build", 0, nullptr,
                                        0, platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    ASSERT_EQ(platform::RegSetValueExW(key, name, 0, platform::REG_SZ,
                                       reinterpret_cast<const platform::BYTE*>(value.c_str()),
                                       static_cast<platform::DWORD>((value.size() + 1) * sizeof(wchar_t))),
              platform::ERROR_SUCCESS);
    platform::RegCloseKey(key);
}

}  // namespace display_gateway_test
