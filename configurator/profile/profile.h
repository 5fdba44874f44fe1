#pragma once
// The program's profile: values under HKEY_CURRENT_USER
// "Software\Tavrish\DALI-Presdan\<section>" (an empty section is the
// profile key itself), read with a default when missing.

#include <string>

namespace profile {

inline constexpr const wchar_t* root_key = L"Software\\Tavrish\\DALI-Presdan";

int get_int(const std::wstring& section, const std::wstring& name, int default_value);
std::wstring get_string(const std::wstring& section, const std::wstring& name, const std::wstring& default_value);
bool write_int(const std::wstring& section, const std::wstring& name, int value);
bool write_string(const std::wstring& section, const std::wstring& name, const std::wstring& value);
bool delete_value(const std::wstring& section, const std::wstring& name);

}  // namespace profile
