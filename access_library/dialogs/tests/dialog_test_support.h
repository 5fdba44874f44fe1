/*
 * Gives the dialog tests an in-memory bus server, a USB list and registry helpers, so that no
 * hardware is needed. Calls enter through the functions that access() builds: an open either
 * probes a port or registers a handle, the feature query looks that handle up, and a close removes
 * it. The fields are read at call time, so a test may change them between calls. The lists and
 * counters these calls leave behind are what the tests assert on.
 */
#pragma once
// A settings folder per test and a simulated bus server behind the dialogs'
// port functions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "access_library/dialogs/port_access.h"
#include "common/usb/usb_build_settings.h"
#include "common/usb/usb_enumeration.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_config.h"

namespace ostrevan::test {

class settings_folder_test : public temp_config_test {
protected:
    // A failed step comes back as a marker text, so a plain comparison with the expected value
    // also shows whether the key or the value was absent.
    static std::wstring read_text(const std::wstring& path, const wchar_t* name) {
        using namespace platform;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<no key>";
        wchar_t buffer[600] = {};
        // One character less than the buffer holds is offered, so the zero-filled last element
        // still ends the text if the stored data has no terminator.
        DWORD bytes = reg_wide_bytes(599);
        DWORD type = 0;
        const LSTATUS rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS) return L"<no value>";
        // The size counts two bytes per character. Going through c_str() drops the stored
        // terminator, which would otherwise count as part of the string and break comparisons.
        return std::wstring(buffer, bytes / 2).c_str();
    }

    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    static void put_text(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
        using namespace platform;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                 reg_wide_bytes(text.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

// What the simulated server knows: the ports it lists, what a type-0 query
// finds on a COM or USB port, and each listed port's feature answer.
struct fake_server {
    std::vector<uint32_t> listed;
    int32_t enum_result = 0;  // a negative value makes EnumPorts fail so
    struct probe_answer {
        uint32_t reported_port;
        int32_t type;
    };
    // Keyed by the port that is asked for. The reported port may differ from it and is written
    // back over the caller's port number.
    std::map<uint32_t, probe_answer> attached;
    std::map<uint32_t, std::vector<uint8_t>> features;  // bytes from 16 on
    int32_t library_version = 421;
    int32_t server_version = 472;

    int32_t next_handle = 100;
    // Filled by opens of listed ports only. A type-0 probe hands out a handle without entering it
    // here, so all_closed() says nothing about probes.
    std::map<int32_t, uint32_t> open_handles;
    std::vector<int32_t> closed;
    std::vector<uint32_t> probed;
    int enum_calls = 0;

    // The functions capture this object by pointer, so it must outlive each port_access made here
    // and stay where it is.
    port_access access() {
        port_access a;
        a.open_port = [this](uint32_t* port, void* setup, uint32_t) -> int32_t {
            // Without setup data the word is 1, so a null pointer leads to an ordinary open and
            // never to the probe branch, which writes through it.
            uint32_t word = 1;
            if (setup) std::memcpy(&word, setup, 4);
            // Bit 23 and those above it are masked off before the type is read: 0x800000 | 8 gives
            // type 8.
            const uint32_t type = word & 0x7FFFFF;
            if (type == 0) {
                // Recorded before the lookup, so that attempts on ports with nothing attached show
                // up too.
                probed.push_back(*port);
                const auto found = attached.find(*port);
                if (found == attached.end()) return -3;
                *port = found->second.reported_port;
                const uint32_t reported = static_cast<uint32_t>(found->second.type);
                std::memcpy(setup, &reported, 4);
                return next_handle++;
            }
            if (std::find(listed.begin(), listed.end(), *port) == listed.end()) return -1;
            open_handles[next_handle] = *port;
            return next_handle++;
        };
        a.close_port = [this](int32_t handle) {
            closed.push_back(handle);
            open_handles.erase(handle);
            return 1;
        };
        a.enum_ports = [this](uint8_t* buffer, uint32_t* length) -> int32_t {
            ++enum_calls;
            if (enum_result < 0) return enum_result;
            const uint32_t needed = static_cast<uint32_t>(listed.size() * 4);
            // Too small a buffer is cleared and the needed size reported, so the caller can ask
            // again. 100 ports need 400 bytes, for example, and do not fit into 256.
            if (needed > *length) {
                std::memset(buffer, 0, *length);
                *length = needed;
                return -11;
            }
            for (size_t i = 0; i < listed.size(); ++i) std::memcpy(buffer + 4 * i, &listed[i], 4);
            *length = needed;
            return 0;
        };
        a.get_device_features = [this](int32_t handle, void* block, uint32_t size) -> int32_t {
            const auto port = open_handles.find(handle);
            if (port == open_handles.end()) return -4;
            auto* bytes = static_cast<uint8_t*>(block);
            // Checks the request as well: its first two bytes, low byte first, must make 16, and
            // byte 12 must be 1.
            EXPECT_EQ(bytes[0] | bytes[1] << 8, 16);
            EXPECT_EQ(bytes[12], 1);
            const auto answer = features.find(port->second);
            if (answer == features.end()) return 0;
            // The answer starts after the 16 header bytes and is cut to what remains. A long
            // answer therefore fills the block to its end without a terminating zero.
            const size_t count = std::min<size_t>(answer->second.size(), size - 16);
            std::memcpy(bytes + 16, answer->second.data(), count);
            return static_cast<int32_t>(count);
        };
        a.dll_version = [this](int32_t what) { return what == 1 ? library_version : server_version; };
        return a;
    }

    // Every handle that a search opened was closed again.
    bool all_closed() const { return open_handles.empty(); }
};

// The USB devices a test plugs in, in place of udev's list.
struct listed_usb : usb_enumeration {
    std::vector<usb_device_record> usb;
    std::vector<usb_device_record> usb_devices() override { return usb; }
    std::vector<hid_device_record> hid_devices() override { return {}; }
};

inline constexpr uint16_t test_vendor = 0x1209;
inline constexpr uint16_t test_cdc_product = 0x00b2;

// The USB build settings with the test's vendor and virtual-COM-port ids.
inline void write_usb_build_settings() {
    using namespace platform;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, usb_ids::usb_settings_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, value] : {std::pair<const char*, DWORD>{"UsbVendorId", test_vendor},
                                      std::pair<const char*, DWORD>{"UsbProductIdCdc1", test_cdc_product}})
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Each text gets its own zero: {"plc", "DALI1"} becomes 10 bytes. A single empty text still gives
// one byte, unlike an empty answer.
inline std::vector<uint8_t> text_bytes(std::initializer_list<std::string> texts) {
    std::vector<uint8_t> bytes;
    for (const std::string& text : texts) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    return bytes;
}

}  // namespace ostrevan::test
