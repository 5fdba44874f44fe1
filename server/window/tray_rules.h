#pragma once
// The tray icon's menu and when the icon is put into the notification area,
// apart from the Qt tray object so that tests need no desktop.

#include <array>
#include <string_view>

#include "server/window/server_window_logic.h"

namespace server {

struct tray_menu_item {
    int command;  // 0: a separator
    std::string_view text;
};

inline constexpr std::array<tray_menu_item, 4> tray_menu{{
    {window_command::open_window, "Open Braxmoor Window"},
    {window_command::start_monitor, "Open DALI-Pelnaro Window"},
    {0, ""},
    {window_command::exit_server, "Exit Braxmoor"},
}};
// A double click runs the item at this position.
inline constexpr int tray_default_item = 0;
inline constexpr int tray_default_command = tray_menu[tray_default_item].command;

inline constexpr std::string_view tray_tool_tip = "Braxmoor - right click: show menu.";

// Whether the icon should be shown now. A desktop may have no tray at all,
// get one later, or lose it and start it again; the window polls the
// tray's availability and shows the icon whenever one is there.
class tray_presence {
public:
    // The icon is wanted from now on.
    void create() { wanted_ = true; }
    // The icon is removed for good (exit).
    void remove() {
        wanted_ = false;
        shown_ = false;
    }
    // One poll of the tray's availability: true when the icon must be shown
    // now (again).
    bool poll(bool tray_available) {
        if (!wanted_) return false;
        if (!tray_available) {
            shown_ = false;
            return false;
        }
        if (shown_) return false;
        shown_ = true;
        return true;
    }
    bool shown() const { return shown_; }
    bool wanted() const { return wanted_; }

private:
    bool wanted_ = false;
    bool shown_ = false;
};

}  // namespace server
