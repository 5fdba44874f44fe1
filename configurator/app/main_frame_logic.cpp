/*
 * Turns profile values and screen facts into decisions for the main window, without creating a
 * widget. Placement is read into a struct, mapped to screen coordinates by place_main_window and
 * written back by the window later. The recent list and the open dialog's folder hold their state
 * in memory and touch the profile only in their load, save and dialog functions. Device changes
 * are reduced to a set of scan flags or to nothing, depending on the one state shared here, the
 * loader's busy flag.
 */
#include "configurator/app/main_frame_logic.h"

#include <algorithm>

#include <cctype>
#include <limits>

#include <fmt/format.h>

#include "configurator/interfaces/usb_discovery.h"
#include "configurator/profile/profile.h"

std::wstring placement_section(const std::wstring& title)
{
    std::wstring section = title;
    std::replace(section.begin(), section.end(), L' ', L'_');
    return section + L"-Main";
}

stored_placement read_placement(const std::wstring& section)
{
    stored_placement p;
    constexpr int absent = std::numeric_limits<int>::min();
    // The smallest int marks a missing value, so a stored 0 still counts as kept. Only right and
    // bottom are tested; the reads below fall back to the struct's defaults one by one.
    p.kept = profile::get_int(section, L"right", absent) != absent && profile::get_int(section, L"bottom", absent) != absent;
    p.left = profile::get_int(section, L"left", p.left);
    p.top = profile::get_int(section, L"top", p.top);
    p.bottom = profile::get_int(section, L"bottom", p.bottom);
    p.right = profile::get_int(section, L"right", p.right);
    p.status = profile::get_int(section, L"status", p.status);
    p.splitpos = std::max(minimum_splitter_position, profile::get_int(section, L"splitpos", p.splitpos));
    return p;
}

void write_placement(const std::wstring& section, const stored_placement& p)
{
    profile::write_int(section, L"left", p.left);
    profile::write_int(section, L"right", p.right);
    profile::write_int(section, L"bottom", p.bottom);
    profile::write_int(section, L"top", p.top);
    profile::write_int(section, L"status", p.status);
    profile::write_int(section, L"splitpos", std::max(minimum_splitter_position, p.splitpos));
}

window_geometry place_main_window(const stored_placement& stored, const screen_facts& screen)
{
    // With a work area of 1920 x 1080 at 0,0 the window gets 1160 x 1000 at x = (1920 - 1160) / 2
    // = 380 and y = 40.
    if (!stored.kept) {
        window_geometry g;
        g.width = std::min(first_start_width, screen.work_width);
        g.height = std::min(first_start_height, screen.work_height);
        g.x = screen.work_left + (screen.work_width - g.width) / 2;
        g.y = screen.work_top + (screen.work_height - g.height) / 2;
        g.maximised = stored.status == show_maximised;
        return g;
    }
    stored_placement p = stored;
    // The test points lie 25 below the top left corner and 25 above the bottom right one; one hit
    // is enough. Without an on_monitor function both fail and the fallback rectangle is used.
    const bool first = screen.on_monitor && screen.on_monitor(p.left, p.top + 25);
    const bool second = screen.on_monitor && screen.on_monitor(p.right, p.bottom - 25);
    if (!first && !second) {
        p.left = 0;
        p.top = 0;
        p.right = 824;
        p.bottom = 885;
    }
    window_geometry g;
    g.width = p.right - p.left;
    g.height = p.bottom - p.top;
    // Keeps an icon's width and height on the screen: with 1920 and 32, a left of 2500 becomes
    // 1888.
    g.x = std::min(screen.work_left + p.left, screen.screen_width - screen.icon_width);
    g.y = std::min(screen.work_top + p.top, screen.screen_height - screen.icon_height);
    g.maximised = p.status == show_maximised;
    return g;
}

void recent_files::load()
{
    paths_.clear();
    for (int i = 1; i <= size; ++i) {
        const std::wstring path = profile::get_string(L"Recent File List", L"File" + std::to_wstring(i), L"");
        // Empty slots are skipped, so gaps in the stored numbering close up.
        if (!path.empty()) paths_.emplace_back(path);
    }
}

void recent_files::save() const
{
    for (int i = 1; i <= size; ++i) {
        const size_t at = static_cast<size_t>(i - 1);
        const std::wstring name = L"File" + std::to_wstring(i);
        if (at < paths_.size()) profile::write_string(L"Recent File List", name, paths_[at].wstring());
        else profile::delete_value(L"Recent File List", name);
    }
}

void recent_files::add(const std::filesystem::path& path)
{
    // Removing first turns a repeated path into a move to the top. Paths are compared as written,
    // so two spellings of one file are two entries.
    remove(path);
    paths_.insert(paths_.begin(), path);
    if (paths_.size() > static_cast<size_t>(size)) paths_.resize(size);
}

void recent_files::remove(const std::filesystem::path& path)
{
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
}

std::filesystem::path open_dialog_folder::folder_for_dialog(bool& one_shot) const
{
    // The one-shot folder is only read here; it stays set until dialog_closed empties it.
    one_shot = !initial_.empty();
    if (one_shot) return initial_;
    return profile::get_string(L"Settings", L"recent-path", L"");
}

void open_dialog_folder::dialog_closed(const std::vector<std::filesystem::path>& chosen)
{
    if (initial_.empty() && !chosen.empty()) {
        std::filesystem::path folder = chosen.front().parent_path();
        std::wstring text = folder.wstring();
        if (!text.empty() && text.back() != L'/') text += L'/';
        profile::write_string(L"Settings", L"recent-path", text);
    }
    initial_.clear();
}

std::atomic<bool>& firmware_loader_busy()
{
    static std::atomic<bool> busy{false};
    return busy;
}

std::optional<int> device_change_scan_flags(const platform::device_change& change, const usb_interface_ids& ids,
                                            bool loader_busy)
{
    const int flags = loader_busy ? usb_scan_flags::usb_interface | usb_scan_flags::dali2_usb_interface
                                  : usb_scan_flags::notify | usb_scan_flags::usb_interface |
                                        usb_scan_flags::dali2_usb_interface;
    if (change.what == platform::device_change::kind::port) return flags;
    if (!ids.usb_vendor_id) return std::nullopt;
    std::string name = change.name;
    // The ids below are formatted as four lower-case hex digits, 0x12 as "0012", so the name must
    // be lower case too. The cast keeps tolower from getting a negative value.
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&](const char* prefix, uint16_t id) { return name.find(fmt::format("{}{:04x}", prefix, id)) != std::string::npos; };
    if (has("vid_", *ids.usb_vendor_id) && has("pid_", ids.usb_pid_interface)) return flags;
    return std::nullopt;
}
