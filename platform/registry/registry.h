#pragma once
// The per-user settings tree under HKEY_CURRENT_USER, with the calling
// conventions of the Windows registry so that settings code reads the same on
// both systems.
//
// Storage: one text file, $XDG_CONFIG_HOME/tavrish/registry/current_user.reg
// (~/.config when XDG_CONFIG_HOME is unset or not absolute); folders 0700,
// files 0600. The folder is looked up on every call, so a process that changes
// XDG_CONFIG_HOME (tests do) sees the tree of the new folder.
//  - Every change is a read-modify-write of the whole file under an exclusive
//    lock on the folder's "lock" file; the new file is written beside the old
//    one, synced and renamed over it. Concurrent writers in several processes
//    lose nothing, and a writer killed at any point leaves the previous or the
//    new tree, never a part of one. Readers take no lock.
//  - A file that cannot be read as a tree is reported on stderr, renamed to
//    current_user.reg.damaged-<UTC time> and the call that met it fails with
//    ERROR_REGISTRY_CORRUPT; the next call starts from an empty tree. A file
//    of a newer format version is left alone and every call fails with
//    ERROR_BADDB.
//  - Key and value names compare without regard to case (full Unicode simple
//    case mapping) and keep the case they were created with.
//  - A handle names a key by its path; the key is looked up on every call, so
//    a key deleted by another process gives ERROR_KEY_DELETED.
//  - Access rights are checked as on Windows: values are read with
//    KEY_QUERY_VALUE, written with KEY_SET_VALUE, sub-keys listed with
//    KEY_ENUMERATE_SUB_KEYS and created with KEY_CREATE_SUB_KEY.
//  - RegOpenKeyEx never creates anything.
//
// Byte counts of string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ):
//  - Wide (W) functions: the data is an array of wchar_t, and its byte count
//    is 2 per wchar_t, as UTF-16 counts on Windows: "ab" with its terminator
//    is 6 bytes. Code that halves a byte count to get characters works
//    unchanged. A buffer's byte count is therefore 2 * its capacity in wchar_t;
//    do NOT pass sizeof(wchar_t buffer) (that is 4 per character here and
//    claims twice the room there is). reg_wide_bytes() gives the count.
//  - Narrow (A) functions: the data is UTF-8, counted in bytes.
//  - When setting a string value, the data ends at the first terminator that
//    lies inside the count (for REG_MULTI_SZ at the empty item that ends the
//    list), so an over-stated count never reads past the caller's text. Data
//    without a terminator is stored as given, without one.
//  - Name lengths (RegEnumValue, RegEnumKeyEx, RegQueryInfoKey) are in wchar_t
//    (W) or UTF-8 bytes (A), without the terminator, as on Windows.
// Other types are bytes: REG_DWORD needs exactly 4 bytes, REG_QWORD 8, the
// rest any count.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using DWORD = uint32_t;
using LONG = int32_t;
using LSTATUS = LONG;
using REGSAM = DWORD;
using BYTE = uint8_t;

struct registry_key;
using HKEY = registry_key*;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Predefined root; the only root this store holds.
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));

// Windows error codes returned by the functions below.
inline constexpr LSTATUS ERROR_SUCCESS = 0;
inline constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
inline constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
inline constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
inline constexpr LSTATUS ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LSTATUS ERROR_INVALID_DATA = 13;
inline constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
inline constexpr LSTATUS ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LSTATUS ERROR_BAD_PATHNAME = 161;
inline constexpr LSTATUS ERROR_MORE_DATA = 234;
inline constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
inline constexpr LSTATUS ERROR_BADDB = 1009;
inline constexpr LSTATUS ERROR_CANTOPEN = 1011;
inline constexpr LSTATUS ERROR_CANTREAD = 1012;
inline constexpr LSTATUS ERROR_CANTWRITE = 1013;
inline constexpr LSTATUS ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr LSTATUS ERROR_KEY_DELETED = 1018;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyEx options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Byte count of a wide buffer of `chars` wchar_t (see the counting rule above).
constexpr DWORD reg_wide_bytes(size_t chars) { return static_cast<DWORD>(chars * 2); }

// Longest key name component and value name, in characters.
inline constexpr size_t reg_max_key_name = 255;
inline constexpr size_t reg_max_value_name = 16383;

LSTATUS RegCreateKeyExW(HKEY key, const wchar_t* sub_key, DWORD reserved, wchar_t* key_class, DWORD options,
                        REGSAM access, const void* security, HKEY* result, DWORD* disposition);
LSTATUS RegCreateKeyExA(HKEY key, const char* sub_key, DWORD reserved, char* key_class, DWORD options,
                        REGSAM access, const void* security, HKEY* result, DWORD* disposition);
LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* sub_key, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCloseKey(HKEY key);

LSTATUS RegQueryValueExW(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* data_bytes);
LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* data_bytes);
LSTATUS RegSetValueExW(HKEY key, const wchar_t* name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD data_bytes);
LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD data_bytes);
LSTATUS RegDeleteValueW(HKEY key, const wchar_t* name);
LSTATUS RegDeleteValueA(HKEY key, const char* name);

// name_chars: in, the buffer's room including the terminator; out, the
// name's length without it.
LSTATUS RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* name_chars, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* data_bytes);
LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_chars, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* data_bytes);
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* name_chars, DWORD* reserved, wchar_t* key_class,
                      DWORD* class_chars, FILETIME* last_write);
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_chars, DWORD* reserved, char* key_class,
                      DWORD* class_chars, FILETIME* last_write);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise, as on
// Windows); RegDeleteTree deletes a key with everything below it (a null or
// empty sub_key empties `key` itself: its values and sub-keys).
LSTATUS RegDeleteKeyW(HKEY key, const wchar_t* sub_key);
LSTATUS RegDeleteKeyA(HKEY key, const char* sub_key);
LSTATUS RegDeleteTreeW(HKEY key, const wchar_t* sub_key);
LSTATUS RegDeleteTreeA(HKEY key, const char* sub_key);

// Keys have no class; class lengths are 0 and the security size is 0.
// last_write is the time of the last change of the whole store.
LSTATUS RegQueryInfoKeyW(HKEY key, wchar_t* key_class, DWORD* class_chars, DWORD* reserved, DWORD* sub_keys,
                         DWORD* max_sub_key_len, DWORD* max_class_len, DWORD* values, DWORD* max_value_name_len,
                         DWORD* max_value_len, DWORD* security_descriptor_bytes, FILETIME* last_write);
LSTATUS RegQueryInfoKeyA(HKEY key, char* key_class, DWORD* class_chars, DWORD* reserved, DWORD* sub_keys,
                         DWORD* max_sub_key_len, DWORD* max_class_len, DWORD* values, DWORD* max_value_name_len,
                         DWORD* max_value_len, DWORD* security_descriptor_bytes, FILETIME* last_write);

// Typed shortcuts for new code, free of byte counting.
// reg_get_string: a REG_SZ or REG_EXPAND_SZ value up to its first terminator
// (ERROR_INVALID_DATA for another type); reg_set_string stores the text with
// its terminator. reg_get_dword: ERROR_INVALID_DATA unless REG_DWORD.
LSTATUS reg_get_string(HKEY key, const wchar_t* name, std::wstring& out, DWORD* type = nullptr);
LSTATUS reg_set_string(HKEY key, const wchar_t* name, std::wstring_view text, DWORD type = REG_SZ);
LSTATUS reg_get_dword(HKEY key, const wchar_t* name, DWORD& out);
LSTATUS reg_set_dword(HKEY key, const wchar_t* name, DWORD value);

}  // namespace platform
