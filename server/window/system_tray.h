#pragma once
// The server's icon in the desktop's notification area, with the tray menu.
// A desktop may have no notification area (or the offscreen platform none at
// all); the icon then waits, polled, until one appears, and the server runs
// meanwhile.

#include <functional>
#include <memory>

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>

#include "server/window/tray_rules.h"

class QMenu;
class QTimer;
class QWidget;

namespace server {

class CSystemTray {
public:
    using command_handler = std::function<void(int command)>;
    // How often the tray's availability is checked.
    static constexpr int tray_poll_ms = 2000;

    CSystemTray();
    ~CSystemTray();
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // Menu commands and the double click's default command go to `on_command`.
    // True when the icon is in the notification area now; false when there
    // is none yet (the icon is added as soon as there is).
    bool create_icon(const QString& tool_tip, const QIcon& icon, command_handler on_command);
    // Removes the icon for good.
    bool delete_icon();
    bool visible() const { return presence_.shown(); }

    // A click or double click on the icon (also for tests without a tray).
    void handle_activation(QSystemTrayIcon::ActivationReason reason);
    QMenu* menu() const { return menu_.get(); }

private:
    void poll();

    tray_presence presence_;
    QString tool_tip_;
    QIcon icon_;
    command_handler on_command_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_icon_;
    std::unique_ptr<QTimer> poll_timer_;
};

// Hides a window into the notification area (no taskbar entry) and brings it
// back to the front. Window animations are left to the desktop.
void hide_window_to_tray(QWidget* window);
void show_window_from_tray(QWidget* window);

}  // namespace server
