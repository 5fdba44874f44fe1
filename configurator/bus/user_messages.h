#pragma once
// Message boxes that the bus layer shows the user (a refused open because
// the bus access library or the bus server is too old). The application
// installs the box at start-up; it may be called from worker threads (a
// reopen before a send), so the installed box must hand the text to the
// user-interface thread. Every text also goes to the log, so that it is not
// lost while no box is installed.

#include <functional>
#include <string>

// The icon of a box, as its style bits.
namespace message_box_icon {
inline constexpr unsigned error = 0x10;
inline constexpr unsigned warning = 0x30;
inline constexpr unsigned information = 0x40;
}  // namespace message_box_icon

struct message_box_services {
    std::function<void(const std::wstring& text, unsigned icon)> show;
};
message_box_services& message_box_hooks();

// Logs the text and shows it through the installed box.
void show_message_box(const std::wstring& text, unsigned icon);
