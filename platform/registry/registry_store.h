#pragma once
// The stored tree behind platform/registry/registry.h and the file that holds
// it. Internal to the registry folder (tests use it to reach the file).

#include "platform/registry/registry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry_detail {

struct stored_value {
    std::wstring name;
    DWORD type = REG_NONE;
    std::wstring text;          // string types: the code units as stored, NULs included
    std::vector<uint8_t> bytes; // every other type
};

struct stored_key {
    std::wstring path;  // as created, components joined by '\\'; "" for the root
    std::vector<stored_value> values;  // in the order of their creation

    stored_value* find_value(std::wstring_view name);
};

struct tree {
    // Folded path -> key. Sorted, so that a key's descendants follow it.
    std::map<std::wstring, stored_key> keys;
    uint64_t last_write_100ns = 0;  // since 1601, the file's modification time

    tree();  // holds the root key
    stored_key* find(const std::wstring& folded_path);
    // Direct children of the key, in the order of their folded names.
    std::vector<const stored_key*> children(const std::wstring& folded_path) const;
};

bool is_string_type(DWORD type);

// Case-insensitive form of a name or path.
std::wstring fold(std::wstring_view name);
std::wstring last_component(const std::wstring& path);

// UTF-8 <-> wide for the narrow functions and the file; invalid UTF-8 becomes
// U+FFFD, wide values that are no Unicode scalar values become U+FFFD.
std::wstring utf8_to_wide(std::string_view utf8);
std::string wide_to_utf8(std::wstring_view wide);

// The text form of a tree. parse_tree gives ERROR_SUCCESS, ERROR_BADDB (newer
// version) or ERROR_REGISTRY_CORRUPT with a reason.
std::string serialize_tree(const tree& t);
LSTATUS parse_tree(std::string_view text, tree& out, std::string& reason);

// Folder and file of the current user's store.
std::string store_folder();
std::string store_file();

// Reads the current tree without taking the lock (the file is only ever
// replaced as a whole).
LSTATUS read_tree(tree& out);

// Runs `change` on the current tree under the exclusive lock and writes the
// result when `change` returns ERROR_SUCCESS and reports a change.
LSTATUS modify_tree(const std::function<LSTATUS(tree&, bool& changed)>& change);

}  // namespace platform::registry_detail
