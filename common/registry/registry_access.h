#pragma once
// A registry key with its values cached as entries, each handed out as text.
// Values are only read here: loading fills the entries, nothing writes back.

#include "platform/registry/registry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CRegistry;

class CRegEntry {
public:
    // Room of the text buffer, terminator included.
    static constexpr size_t text_capacity = 2048;

    CRegEntry(const wchar_t* name, CRegistry* owner);
    virtual ~CRegEntry();
    CRegEntry(const CRegEntry&) = delete;
    CRegEntry& operator=(const CRegEntry&) = delete;

    // The value as text, always terminated inside the buffer: a string as
    // stored; a number in decimal; a string list as its items, each followed
    // by a terminator, then a final terminator; binary data as upper-case hex
    // (as many whole bytes as fit); an empty text when there is no value. In
    // no_cache mode the owner's values are reloaded first.
    const wchar_t* as_text();

    const std::wstring& name() const { return m_name; }
    platform::DWORD type() const { return m_type; }  // 0 while no value is cached
    uint32_t number() const { return m_number; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    const std::vector<std::wstring>& strings() const { return m_strings; }

private:
    friend class CRegistry;

    void store_string(const wchar_t* text, size_t chars);
    void store_number(uint32_t number);
    void store_binary(const uint8_t* bytes, size_t count);
    void store_strings(const wchar_t* list, size_t chars);
    void forget_value();
    wchar_t* text_buffer();

    std::wstring m_name;
    platform::DWORD m_type = 0;
    CRegistry* m_owner;
    uint32_t m_number = 0;
    std::unique_ptr<wchar_t[]> m_text;
    std::vector<uint8_t> m_bytes;
    std::vector<std::wstring> m_strings;
};

class CRegistry {
public:
    // Mode bits.
    static constexpr uint32_t create = 1;     // opening creates a missing key
    static constexpr uint32_t auto_open = 2;  // the key is opened for each access only
    static constexpr uint32_t no_cache = 4;   // every read reloads all values
    static constexpr uint32_t loading = 8;    // set while values are being loaded

    // Longest value name and data that are loaded; longer values are passed over.
    static constexpr platform::DWORD max_name_chars = 260;  // terminator included
    static constexpr platform::DWORD max_data_bytes = 2048; // counted as the registry counts

    explicit CRegistry(uint32_t flags = 0);
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Opens (or in create mode creates) root\path and, unless keep_entries,
    // loads its values. False when the key cannot be opened or read.
    bool open(const wchar_t* path, platform::HKEY root = platform::HKEY_CURRENT_USER,
              platform::REGSAM access = platform::KEY_READ, bool keep_entries = false);
    // Reads every value of the key into the entries.
    bool load_values();
    // The entry of that name (compared without regard to case), created empty
    // when there is none.
    CRegEntry& entry(const wchar_t* name);
    void close();

    uint32_t flags() const { return m_flags; }
    bool is_open() const { return m_key != nullptr; }
    const std::wstring& path() const { return m_path; }
    size_t entry_count() const { return m_entries.size(); }

private:
    platform::HKEY m_key = nullptr;
    uint32_t m_flags;
    platform::HKEY m_root = nullptr;
    std::wstring m_path;
    bool m_has_path = false;
    std::vector<std::unique_ptr<CRegEntry>> m_entries;
};
