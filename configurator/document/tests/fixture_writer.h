#pragma once
// Files laid out byte by byte, as the archive format defines them, for the
// version gates of the reader: nothing here goes through the archive class.

#include <cstdint>
#include <string>
#include <vector>

#include "configurator/document/network_file.h"

namespace doc_test {

struct fixture {
    std::vector<uint8_t> bytes;

    fixture& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    fixture& raw(const std::vector<uint8_t>& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // The length escapes shared by both forms.
    fixture& length(size_t n)
    {
        if (n < 255) {
            bytes.push_back(static_cast<uint8_t>(n));
        } else if (n < 0xFFFE) {
            bytes.insert(bytes.end(), {0xFF, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
        } else {
            bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
            i32(static_cast<int32_t>(n));
        }
        return *this;
    }
    // Wide form: FF FE FF, the length in UTF-16 units, UTF-16LE (BMP only).
    fixture& wide(const std::wstring& s)
    {
        bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF});
        length(s.size());
        for (wchar_t c : s) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
        return *this;
    }
    // Narrow form: the length, then one Windows-1252 byte per character.
    fixture& narrow(const std::string& s)
    {
        length(s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    fixture& header(int32_t version) { return wide(network_file::header_text).i32(version); }
    // A network record of record version 1: the name and both group tables.
    fixture& network_record(const std::wstring& name, const std::wstring& gear_group_2)
    {
        i32(98765).i32(1).wide(name);
        i32(16);
        for (int g = 0; g < 16; ++g) wide(g == 2 ? gear_group_2 : L"").i32(g == 2 ? 1 : 0);
        i32(32);
        for (int g = 0; g < 32; ++g) wide(L"").i32(0);
        return *this;
    }
    fixture& gear_table(int count, bool with_values, const std::string& group_2)
    {
        i32(count);
        for (int g = 0; g < count; ++g) {
            narrow(g == 2 ? group_2 : "");
            if (with_values) i32(g == 2 ? 7 : 0);
        }
        return *this;
    }
    fixture& control_table(int count, const std::wstring& group_5)
    {
        i32(count);
        for (int g = 0; g < count; ++g) wide(g == 5 ? group_5 : L"").i32(g == 5 ? 3 : 0);
        return *this;
    }
    fixture& program_version() { return i32(4).i32(7).i32(2).i32(0); }
    fixture& trailer()
    {
        const auto digest = network_file_digest(bytes);
        bytes.insert(bytes.end(), digest.begin(), digest.end());
        return *this;
    }
};

}  // namespace doc_test
