#pragma once
// The program's own texts by resource id: German built in, English from the
// data file "DALI-PresdanEn.strings" beside the program, loaded at start-up
// when the program runs in English (lines "<id><TAB><text>", "\n" standing
// for a line break).

#include <filesystem>
#include <string>

namespace resource_id {
inline constexpr unsigned restart_for_language = 136;
inline constexpr unsigned web_address = 731;
inline constexpr unsigned web_address_text = 732;
inline constexpr unsigned app_title = 57344;
// Menu items carry the id of their command.
inline constexpr unsigned menu_file = 1;
inline constexpr unsigned menu_language = 2;
inline constexpr unsigned menu_help = 3;
inline constexpr unsigned command_exit = 57665;
inline constexpr unsigned command_about = 57664;
inline constexpr unsigned command_new = 57600;
inline constexpr unsigned command_german = 32788;
inline constexpr unsigned command_english = 32790;
inline constexpr unsigned command_export = 32816;
inline constexpr unsigned offline_caption = 569;
inline constexpr unsigned offline_demo = 5690;
inline constexpr unsigned offline_open = 5691;
inline constexpr unsigned offline_virtual = 5692;
inline constexpr unsigned about_caption = 224;
inline constexpr unsigned about_notice = 2240;
inline constexpr unsigned about_updates = 2241;
}  // namespace resource_id

// The data file of the English texts.
std::filesystem::path english_strings_path();
// Loads it; false when it is missing or unreadable.
bool load_english_strings(const std::filesystem::path& path);
// The text of an id in the loaded language (German when no English file
// was loaded or it lacks the id); empty for an unknown id.
std::wstring load_resource_string(unsigned id);
