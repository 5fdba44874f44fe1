#pragma once
// The user settings of the configuration program, read once at start-up
// from the profile into program-wide values that pages, the send path and
// the firmware loader read; and the program's folders.

#include <array>
#include <filesystem>
#include <string>

struct presdan_settings {
    int language_id = 0;  // 0 German, 1 English; also the column of the text table
    int read_devices_on_select = 1;
    int auto_open_last_file = 0;
    int show_help_hints = 1;
    std::array<int, 4> latest_version{-1, -1, -1, -1};  // major, minor, maintenance, build
    bool latest_version_known = false;
    int max_query_timeout = 5000;  // milliseconds
    bool universal_bootloaders_enable = false;
    bool show_build_number_of_control_devices = false;
    bool broadcast_device_address_enable = false;
    bool mem_bank_tool_write_enable = false;
    bool mem_bank_tool_bank0_write_enable = false;
    bool no_fw_ldt_check = false;
    bool show_flash_browser = false;
    bool enable_dali_lcd = false;
    bool enable_dali_usb_update = true;
    bool allow_debug_helpers = false;
    bool dali2qv_pro_mode = false;
    bool no_dali_bus_check = false;
};

// The values of the running program.
presdan_settings& settings();

// Reads every value but "max_query_timeout", then discards the temporary
// files of an older program version.
void load_profile_settings();
void load_debug_settings();
// The language and the three options of the options dialog.
void save_profile_settings();
void save_debug_settings();
// At exit: the sensors' professional mode is kept only while it is on.
void save_pro_mode_setting();
// Stores the latest published version (update check) in the settings and
// the profile.
void store_latest_version(int major, int minor, int maintenance, int build);

// Folders, each made owner-only on first use; empty when it cannot be made.
std::filesystem::path get_data_folder();
// The program's data folder under its other name: the per-user application
// data folder rather than the machine-wide one, kept owner-only so that no
// other user can plant pictures or layouts in it.
inline std::filesystem::path get_program_data_folder() { return get_data_folder(); }
std::filesystem::path get_backup_folder();
std::filesystem::path get_demo_files_folder();
// The program's own temporary folder; computed once. Throws
// std::filesystem::filesystem_error when it cannot be made ours.
const std::filesystem::path& get_temp_files_folder();
// The marker that says which program version the temporary files belong to.
std::string temp_folder_marker_name();
// Empties the temporary folder once when the marker of this version is
// missing (the first start after an upgrade) and writes the marker.
void housekeep_temp_files_folder();
