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
// Menu items carry the id of their command. The menu titles have no string
// resource: their keys lie above the resource ids, so that a lookup of a
// resource id never finds a menu title.
inline constexpr unsigned menu_file = 61441;
inline constexpr unsigned menu_language = 61442;
inline constexpr unsigned menu_help = 61443;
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
inline constexpr unsigned menu_dali_bus = 61444;
inline constexpr unsigned menu_settings = 61445;
inline constexpr unsigned menu_recent = 61446;
inline constexpr unsigned command_open = 57601;
inline constexpr unsigned command_save = 57603;
inline constexpr unsigned command_save_as = 57604;
inline constexpr unsigned command_print = 57607;
inline constexpr unsigned command_bus_interface = 251;
inline constexpr unsigned command_virtual_bus = 32827;
inline constexpr unsigned command_offline = 32800;
inline constexpr unsigned command_offline_devices = 32838;
inline constexpr unsigned command_addressing = 32781;
inline constexpr unsigned command_dali_commands = 32782;
inline constexpr unsigned command_memory_bank_tool = 32820;
inline constexpr unsigned command_read_all = 32805;
inline constexpr unsigned command_scenes = 32797;
inline constexpr unsigned command_physical_list = 32806;
inline constexpr unsigned command_spatial = 32794;
inline constexpr unsigned command_firmware_update = 32783;
inline constexpr unsigned command_options = 32803;
inline constexpr unsigned command_updates = 32799;
inline constexpr unsigned read_button = 156;
inline constexpr unsigned write_button = 155;
inline constexpr unsigned presets_button = 226;
inline constexpr unsigned read_tooltip = 131;
inline constexpr unsigned write_tooltip = 132;
inline constexpr unsigned presets_tooltip = 227;
inline constexpr unsigned language_german = 694;
inline constexpr unsigned language_english = 695;
inline constexpr unsigned localize_box = 3381;
inline constexpr unsigned offline_label = 5013;
inline constexpr unsigned options_caption = 298;
// Keys of their own: string 1598 names a radio source mode.
inline constexpr unsigned options_language = 5711;
inline constexpr unsigned options_read_on_select = 1580;
inline constexpr unsigned options_auto_open = 1581;
inline constexpr unsigned options_hints = 1582;
// A key of its own: string 1806 is the title of the QVSwitch's view hint.
inline constexpr unsigned options_note = 5710;
inline constexpr unsigned crash_offer = 5700;
inline constexpr unsigned loading_file = 5701;
inline constexpr unsigned saving_file = 5702;
inline constexpr unsigned reading_device = 5703;
inline constexpr unsigned untitled = 5704;
inline constexpr unsigned offline_start_caption = 5705;
inline constexpr unsigned bus_selection_hint = 1341;
inline constexpr unsigned offline_work_button = 1530;
inline constexpr unsigned choose_interface_button = 1529;
inline constexpr unsigned offline_options_group = 5706;
inline constexpr unsigned offline_demo_choice = 3119;
inline constexpr unsigned offline_project_choice = 3120;
inline constexpr unsigned offline_virtual_choice = 3121;
inline constexpr unsigned updates_caption = 300;
inline constexpr unsigned updates_check = 1861;
inline constexpr unsigned close_button = 5707;
inline constexpr unsigned print_nothing = 5708;
inline constexpr unsigned unsaved_changes = 5709;
// The title of the command destination rows; string 1424 is the light
// sensor calibration's failure message.
inline constexpr unsigned destinations_group = 5712;
// The instance types of control devices: 0..4, then the unknown one.
inline constexpr unsigned instance_type_generic = 1135;
inline constexpr unsigned instance_type_push_button = 1136;
inline constexpr unsigned instance_type_absolute_input = 1137;
inline constexpr unsigned instance_type_occupancy_sensor = 1138;
inline constexpr unsigned instance_type_light_sensor = 1139;
inline constexpr unsigned instance_type_unknown = 1140;
}  // namespace resource_id

// The data file of the English texts.
std::filesystem::path english_strings_path();
// Loads it; false when it is missing or unreadable.
bool load_english_strings(const std::filesystem::path& path);
// The text of an id in the loaded language (German when no English file
// was loaded or it lacks the id); empty for an unknown id.
std::wstring load_resource_string(unsigned id);
