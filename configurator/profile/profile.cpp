/*
 * Reads, writes and deletes single registry values of the current user, opening the key anew on
 * each call and closing it before returning. The functions build a key_handle for their section,
 * check that the key opened and then make one registry call. Reads open an existing key read-only
 * and fall back to the caller's default, while writes and deletes create a missing key and return
 * false on failure.
 */
#include "configurator/profile/profile.h"

#include "platform/registry/registry.h"

namespace profile {

namespace {

std::wstring key_path(const std::wstring& section)
{
    return section.empty() ? std::wstring(root_key) : std::wstring(root_key) + L"\\" + section;
}

class key_handle {
public:
    key_handle(const std::wstring& section, bool create)
    {
        const std::wstring path = key_path(section);
        const platform::LSTATUS rc =
            create ? platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                               platform::KEY_ALL_ACCESS, nullptr, &key_, nullptr)
                   : platform::RegOpenKeyExW(platform::HKEY_CURRENT_USER, path.c_str(), 0, platform::KEY_READ, &key_);
        // Null marks a failed open: callers test it through get(), and the destructor then closes
        // nothing.
        if (rc != platform::ERROR_SUCCESS) key_ = nullptr;
    }
    ~key_handle()
    {
        if (key_) platform::RegCloseKey(key_);
    }
    // A copy would close the same key twice.
    key_handle(const key_handle&) = delete;
    key_handle& operator=(const key_handle&) = delete;
    platform::HKEY get() const { return key_; }

private:
    platform::HKEY key_ = nullptr;
};

}  // namespace

int get_int(const std::wstring& section, const std::wstring& name, int default_value)
{
    key_handle key(section, false);
    platform::DWORD value = 0;
    if (!key.get() || platform::reg_get_dword(key.get(), name.c_str(), value) != platform::ERROR_SUCCESS)
        return default_value;
    // The cast restores the sign: -1 is stored as 0xFFFFFFFF and comes back as -1.
    return static_cast<int>(value);
}

std::wstring get_string(const std::wstring& section, const std::wstring& name, const std::wstring& default_value)
{
    key_handle key(section, false);
    std::wstring value;
    platform::DWORD type = 0;
    if (!key.get() || platform::reg_get_string(key.get(), name.c_str(), value, &type) != platform::ERROR_SUCCESS)
        return default_value;
    return value;
}

bool write_int(const std::wstring& section, const std::wstring& name, int value)
{
    key_handle key(section, true);
    return key.get() && platform::reg_set_dword(key.get(), name.c_str(), static_cast<platform::DWORD>(value)) ==
                            platform::ERROR_SUCCESS;
}

bool write_string(const std::wstring& section, const std::wstring& name, const std::wstring& value)
{
    key_handle key(section, true);
    return key.get() && platform::reg_set_string(key.get(), name.c_str(), value) == platform::ERROR_SUCCESS;
}

bool delete_value(const std::wstring& section, const std::wstring& name)
{
    // Opening with create means that deleting from a missing section first makes that section,
    // then returns false because the value is absent.
    key_handle key(section, true);
    return key.get() && platform::RegDeleteValueW(key.get(), name.c_str()) == platform::ERROR_SUCCESS;
}

}  // namespace profile
