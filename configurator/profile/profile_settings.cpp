/*
 * Moves the user's options between the registry profile and one shared settings object, and makes
 * the program's own folders. Loading fills the object, then clears out the temporary folder if
 * this version has not used it yet. Saving is split into small groups, and the switches read from
 * the profile root are not written back here. The data, backup and demo folders come back as an
 * empty path on failure, whereas the temporary folder throws, so loading the settings can throw
 * too.
 */
#include "configurator/profile/profile_settings.h"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "configurator/profile/app_version.h"
#include "configurator/profile/profile.h"
#include "platform/system/folders.h"

namespace fs = std::filesystem;

// The object is built on the first call, and the reference stays valid until the program exits.
presdan_settings& settings()
{
    static presdan_settings s;
    return s;
}

void load_profile_settings()
{
    presdan_settings& s = settings();
    s.language_id = profile::get_int(L"Language", L"ID", 0);
    s.read_devices_on_select = profile::get_int(L"Settings", L"ReadDevicesOnSelect", 1);
    s.auto_open_last_file = profile::get_int(L"Settings", L"AutoOpenLastFile", 0);
    s.show_help_hints = profile::get_int(L"Settings", L"ShowHelpHints", 1);
    // The index ties each name to its slot in latest_version, so this order must match the one in
    // store_latest_version.
    const wchar_t* version_names[] = {L"major", L"minor", L"main", L"build"};
    s.latest_version_known = true;
    for (size_t i = 0; i < 4; ++i) {
        s.latest_version[i] = profile::get_int(L"Updates", version_names[i], -1);
        // One missing part makes the whole version unknown: 4, 7, -1, 2820 is not usable for a
        // comparison.
        if (s.latest_version[i] == -1) s.latest_version_known = false;
    }
    // Only the exact value 1 switches a flag on; a missing value, 0 or 2 leaves it off.
    const auto flag = [](const wchar_t* name) { return profile::get_int(L"", name, 0) == 1; };
    s.universal_bootloaders_enable = flag(L"universalBootloadersEnable");
    s.show_build_number_of_control_devices = flag(L"showBuildNumberOfControlDevices");
    s.broadcast_device_address_enable = flag(L"broadcastDeviceAddressEnable");
    s.mem_bank_tool_write_enable = flag(L"memBankTool_WriteEnable");
    s.mem_bank_tool_bank0_write_enable = flag(L"memBankTool_Bank0WriteEnable");
    s.no_fw_ldt_check = flag(L"nofwLDTcheck");
    s.show_flash_browser = flag(L"showFlashBrowser");
    s.enable_dali_lcd = flag(L"enableDALILCD");
    // This one works the other way round: it is on unless the value is 9, so missing, 0 and 1 all
    // leave it on.
    s.enable_dali_usb_update = profile::get_int(L"", L"enableDALIUSBUpdate", 0) != 9;
    s.allow_debug_helpers = flag(L"allow_debug_helpers");
    s.dali2qv_pro_mode = profile::get_int(L"Settings", L"dali2qv_pro_mode", 0) == 1;
    s.no_dali_bus_check = flag(L"no_dali_bus_check");
    // Kept last because it can throw; by then every setting above already has its value.
    housekeep_temp_files_folder();
}

void load_debug_settings() { settings().max_query_timeout = profile::get_int(L"Debug", L"max_query_timeout", 5000); }

void save_profile_settings()
{
    const presdan_settings& s = settings();
    profile::write_int(L"Language", L"ID", s.language_id);
    profile::write_int(L"Settings", L"ReadDevicesOnSelect", s.read_devices_on_select);
    profile::write_int(L"Settings", L"AutoOpenLastFile", s.auto_open_last_file);
    profile::write_int(L"Settings", L"ShowHelpHints", s.show_help_hints);
}

void save_debug_settings() { profile::write_int(L"Debug", L"max_query_timeout", settings().max_query_timeout); }

void save_pro_mode_setting()
{
    // Switching off deletes the value instead of writing 0, as a missing value loads as off.
    if (settings().dali2qv_pro_mode) profile::write_int(L"Settings", L"dali2qv_pro_mode", 1);
    else profile::delete_value(L"Settings", L"dali2qv_pro_mode");
}

void store_latest_version(int major, int minor, int maintenance, int build)
{
    presdan_settings& s = settings();
    s.latest_version = {major, minor, maintenance, build};
    s.latest_version_known = true;
    profile::write_int(L"Updates", L"major", major);
    profile::write_int(L"Updates", L"minor", minor);
    profile::write_int(L"Updates", L"main", maintenance);
    profile::write_int(L"Updates", L"build", build);
}

namespace {

fs::path private_folder(const fs::path& folder)
{
    return platform::ensure_private_folder(folder) ? folder : fs::path();
}

}  // namespace

fs::path get_data_folder() { return private_folder(platform::app_data_folder() / "DALI Presdan"); }

fs::path get_backup_folder()
{
    const fs::path data = get_data_folder();
    // Without this test an empty data path joined with "backup" would give a relative path in the
    // current directory.
    return data.empty() ? fs::path() : private_folder(data / "backup");
}

fs::path get_demo_files_folder() { return private_folder(platform::app_data_folder() / "DALI-Presdan demo files"); }

const fs::path& get_temp_files_folder()
{
    // The folder lies in the user's own temporary folder, so no other user
    // can have made it first; one that is not ours (or a link) is refused.
    static const fs::path folder = [] {
        // If this throws, the static stays uninitialised and the next call tries again.
        const fs::path path = platform::temp_folder() / "dali_presdan_tmp_files";
        if (!platform::ensure_private_folder(path))
            throw fs::filesystem_error("create_directory", path, std::error_code(errno, std::generic_category()));
        return path;
    }();
    return folder;
}

std::string temp_folder_marker_name()
{
    int major = 0, minor = 0, build = 0, revision = 0;
    get_program_file_version(major, minor, build, revision);
    // With the present numbers this gives dcv_4.7.2.2820; the build tag is left out, so builds
    // that differ only in it share their files.
    return fmt::format("dcv_{0}.{1}.{2}.{3}", major, minor, build, revision);
}

void housekeep_temp_files_folder()
{
    const fs::path& folder = get_temp_files_folder();
    const fs::path marker = folder / temp_folder_marker_name();
    // Any change of version lacks the marker, so going back to an older one empties the folder
    // too.
    if (fs::exists(marker)) return;
    // Only the contents of our own folder go; the folder itself stays, so
    // its owner-only mode is kept.
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    // Written only after the old contents are gone, so a clean-up that failed midway is repeated
    // at the next start.
    std::ofstream(marker).close();
}
