#pragma once
// The texts of the device tree in the running language: the string table
// entries the tree uses (German and English) and the built-in two-language
// texts it shares with the rest of the program.

#include <string>

namespace tree_text {
// String table ids.
inline constexpr unsigned rename = 159;
inline constexpr unsigned remove = 160;
inline constexpr unsigned new_group = 161;
inline constexpr unsigned remove_from_group = 162;
inline constexpr unsigned delete_question = 163;
inline constexpr unsigned export_settings = 710;
inline constexpr unsigned import_settings = 711;
inline constexpr unsigned hide = 771;
inline constexpr unsigned delete_address = 772;
inline constexpr unsigned dali_reset = 773;
inline constexpr unsigned dali_reset_delete = 774;
inline constexpr unsigned set_instance = 978;
inline constexpr unsigned virtual_bus = 1024;
inline constexpr unsigned add_offline_device = 1025;
inline constexpr unsigned bring_online = 1026;
inline constexpr unsigned set_offline = 1027;
inline constexpr unsigned format_question = 1178;
inline constexpr unsigned format_done = 1269;
inline constexpr unsigned format_failed = 1270;
inline constexpr unsigned bus_busy = 1387;
inline constexpr unsigned change_bus = 1880;
inline constexpr unsigned unknown = 1248;
inline constexpr unsigned sync_bridge = 1671;
inline constexpr unsigned sync_bridge_failed = 1672;
inline constexpr unsigned sync_bridge_done = 1673;
inline constexpr unsigned restore_question = 90011;
inline constexpr unsigned restore_done = 90012;
inline constexpr unsigned restore_failed = 90013;
// The tree's own messages (no string of the table).
inline constexpr unsigned no_short_address = 90001;
inline constexpr unsigned bus_failed = 90002;
inline constexpr unsigned export_failed = 90003;
inline constexpr unsigned file_too_large = 90004;
inline constexpr unsigned close_question = 90005;
inline constexpr unsigned group_write_failed = 90006;
inline constexpr unsigned localize_unaddressed = 90007;
inline constexpr unsigned move_question = 90008;
inline constexpr unsigned address_taken = 90009;
inline constexpr unsigned wrong_group_kind = 90010;
inline constexpr unsigned unsaved_changes = 90014;
inline constexpr unsigned monitor_failed = 90015;
inline constexpr unsigned open_failed = 90016;
inline constexpr unsigned bridge_params = 90017;
}  // namespace tree_text

// 0 German, anything else English; set at start-up (default German).
int& tree_text_language();
// A string of the table above; empty for an unknown id.
std::wstring tree_string(unsigned id);
// A built-in two-language text (get_localized_text) in the running language.
std::wstring tree_builtin_text(unsigned id);
