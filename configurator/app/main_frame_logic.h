#pragma once
// What the main window decides without a display: where it opens and how
// wide the tree pane is (both kept in the profile), the recent-file list,
// and which folder the open dialog starts in.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages_qt/device_notifier.h"

struct usb_interface_ids;

// The placement values of the profile section (see placement_section).
struct stored_placement {
    int left = 10, top = 10, right = 600, bottom = 400;
    int status = 1;  // 1 normal, 3 maximised
    int splitpos = 220;
    // False when the profile holds no window rectangle yet (the first start).
    bool kept = true;
};

inline constexpr int minimum_splitter_position = 10;
inline constexpr int show_normal = 1;
inline constexpr int show_maximised = 3;
// The first start's window: the tree pane at its default width beside a
// whole gear page, with the menu, tool and bus update bars above it.
inline constexpr int first_start_width = 1160;
inline constexpr int first_start_height = 1000;

// The program title with every blank replaced by "_", then "-Main".
std::wstring placement_section(const std::wstring& title);
stored_placement read_placement(const std::wstring& section);
void write_placement(const std::wstring& section, const stored_placement& placement);

struct screen_facts {
    int work_left = 0, work_top = 0;
    int work_width = 1920, work_height = 1080;
    int screen_width = 1920, screen_height = 1080;
    int icon_width = 32, icon_height = 32;
    // Whether a point lies on an attached monitor.
    std::function<bool(int x, int y)> on_monitor;
};

struct window_geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool maximised = false;
};

// The frame's first geometry from the stored placement: a rectangle whose
// two test points lie on no monitor opens at the work-area origin, 824 x 885.
// Without a kept rectangle the window opens at the first start's size,
// as far as the work area allows, centred in it.
window_geometry place_main_window(const stored_placement& stored, const screen_facts& screen);

// The recent-file list: "Recent File List" / "File1".."File4", newest first.
class recent_files {
public:
    static constexpr int size = 4;
    void load();
    void save() const;
    // Puts path at the top (once).
    void add(const std::filesystem::path& path);
    void remove(const std::filesystem::path& path);
    const std::vector<std::filesystem::path>& paths() const { return paths_; }

private:
    std::vector<std::filesystem::path> paths_;
};

// The open dialog's folder: a one-shot initial folder (the demo files),
// else "Settings"/"recent-path", which a confirmed choice updates only when
// no initial folder was set.
class open_dialog_folder {
public:
    void set_initial_folder(std::filesystem::path folder) { initial_ = std::move(folder); }
    // The folder for the dialog about to open, and whether it is the one-shot folder.
    std::filesystem::path folder_for_dialog(bool& one_shot) const;
    // After the dialog: stores the first chosen file's folder when allowed
    // and empties the one-shot folder in every case.
    void dialog_closed(const std::vector<std::filesystem::path>& chosen);

private:
    std::filesystem::path initial_;
};

// Set while the firmware loader works: device changes then scan without
// telling the user.
std::atomic<bool>& firmware_loader_busy();
struct firmware_loader_busy_scope {
    firmware_loader_busy_scope() { firmware_loader_busy() = true; }
    ~firmware_loader_busy_scope() { firmware_loader_busy() = false; }
};

// The interface scan a device change starts, or nothing: a serial port
// always; a USB device only when its name holds both the maker's vendor id
// and the product id of the maker's USB interface (no scan without a vendor
// id). Flags 7, or 6 while the firmware loader runs.
std::optional<int> device_change_scan_flags(const platform::device_change& change, const usb_interface_ids& ids,
                                            bool loader_busy);
