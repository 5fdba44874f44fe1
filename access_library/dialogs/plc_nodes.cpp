/*
 * Loads and saves a list of path strings as REG_SZ values of one registry key under the current
 * user. Loading walks the values by index and ignores their names; saving removes the old string
 * values and then writes numbered ones. The two share the key name and buffer sizes but keep no
 * state between calls. Registry errors are not reported: a load returns what it has read so far.
 */
#include "access_library/dialogs/plc_nodes.h"

#include <algorithm>

#include "platform/registry/registry.h"

namespace ostrevan {
namespace {

// Sizes of the enumeration buffers, the name in characters with its terminator and the data in
// bytes.
constexpr platform::DWORD name_room = 1000;
constexpr platform::DWORD data_room = 2000;

// Closes the key on each way out of a function. `key` stays null when opening failed, and then
// nothing is closed.
class open_key {
public:
    ~open_key() {
        if (key) platform::RegCloseKey(key);
    }
    platform::HKEY key = nullptr;
};

}  // namespace

std::vector<std::string> load_plc_nodes() {
    std::vector<std::string> paths;
    open_key opened;
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, plc_nodes_key, 0, platform::KEY_READ, &opened.key) !=
        platform::ERROR_SUCCESS)
        return paths;

    std::vector<char> name(name_room);
    std::vector<platform::BYTE> data(data_room);
    for (platform::DWORD index = 0;; ++index) {
        // RegEnumValueA overwrites both sizes with the actual lengths, so they are reset on each
        // round; otherwise a short value would shrink the room reported for the next one.
        platform::DWORD name_chars = name_room;
        platform::DWORD data_bytes = data_room;
        platform::DWORD type = 0;
        const platform::LSTATUS rc = platform::RegEnumValueA(opened.key, index, name.data(), &name_chars, nullptr,
                                                             &type, data.data(), &data_bytes);
        if (rc == platform::ERROR_NO_MORE_ITEMS) break;
        if (rc != platform::ERROR_SUCCESS) {
            // A value too large for the buffers is skipped; a key that has
            // gone ends the list rather than looping on every index.
            if (rc == platform::ERROR_MORE_DATA) continue;
            break;
        }
        if (type != platform::REG_SZ || data_bytes == 0) continue;
        // REG_SZ data may have been stored without a terminator, so the search for the zero stops
        // at data_bytes; without a zero the whole data is the path.
        const auto end = std::find(data.begin(), data.begin() + data_bytes, platform::BYTE{0});
        std::string path(data.begin(), end);
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
    }
    return paths;
}

void store_plc_nodes(const std::vector<std::string>& paths) {
    open_key opened;
    platform::DWORD disposition = 0;
    if (platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, plc_nodes_key, 0, nullptr,
                                  platform::REG_OPTION_NON_VOLATILE,
                                  platform::KEY_READ | platform::KEY_SET_VALUE | platform::KEY_CREATE_SUB_KEY, nullptr,
                                  &opened.key, &disposition) != platform::ERROR_SUCCESS)
        return;

    // Only a key that already existed can hold old values. Their names are collected before the
    // first deletion, since deleting while enumerating would shift the indexes and skip values.
    if (disposition == platform::REG_OPENED_EXISTING_KEY) {
        std::vector<std::string> stale;
        std::vector<char> name(name_room);
        bool complete = false;
        for (platform::DWORD index = 0;; ++index) {
            platform::DWORD name_chars = name_room;
            platform::DWORD data_bytes = 0;
            platform::DWORD type = 0;
            const platform::LSTATUS rc = platform::RegEnumValueA(opened.key, index, name.data(), &name_chars, nullptr,
                                                                 &type, nullptr, &data_bytes);
            if (rc == platform::ERROR_NO_MORE_ITEMS) {
                complete = true;
                break;
            }
            if (rc == platform::ERROR_MORE_DATA) continue;
            if (rc != platform::ERROR_SUCCESS) break;
            // On return name_chars excludes the terminator, so it is the exact length of the name.
            // Strings without data are left alone, just as load_plc_nodes ignores them.
            if (type == platform::REG_SZ && data_bytes > 0) stale.emplace_back(name.data(), name_chars);
        }
        // Old values are deleted only when the enumeration reached its end; after an error in the
        // middle nothing is removed, though equal names are still overwritten below.
        if (complete)
            for (const std::string& value : stale) platform::RegDeleteValueA(opened.key, value.c_str());
    }

    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string value = "node-" + std::to_string(i);
        // The size includes the terminating zero, as REG_SZ expects: the path "abc" is stored as 4
        // bytes.
        platform::RegSetValueExA(opened.key, value.c_str(), 0, platform::REG_SZ,
                                 reinterpret_cast<const platform::BYTE*>(paths[i].c_str()),
                                 static_cast<platform::DWORD>(paths[i].size() + 1));
    }
}

}  // namespace ostrevan
