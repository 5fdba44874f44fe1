#include "server/window/system_tray.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace server {

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray() { delete_icon(); }

bool CSystemTray::create_icon(const QString& tool_tip, const QIcon& icon, command_handler on_command) {
    tool_tip_ = tool_tip;
    icon_ = icon;
    on_command_ = std::move(on_command);

    menu_ = std::make_unique<QMenu>();
    for (size_t i = 0; i < tray_menu.size(); ++i) {
        const tray_menu_item& item = tray_menu[i];
        if (item.command == 0) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size())));
        const int command = item.command;
        QObject::connect(action, &QAction::triggered, menu_.get(), [this, command] {
            if (on_command_) on_command_(command);
        });
        if (static_cast<int>(i) == tray_default_item) menu_->setDefaultAction(action);
    }

    presence_.create();
    poll_timer_ = std::make_unique<QTimer>();
    QObject::connect(poll_timer_.get(), &QTimer::timeout, poll_timer_.get(), [this] { poll(); });
    poll_timer_->start(tray_poll_ms);
    poll();
    return presence_.shown();
}

void CSystemTray::poll() {
    if (!presence_.poll(QSystemTrayIcon::isSystemTrayAvailable())) return;
    if (!tray_icon_) {
        // Made only once a tray exists: without one there is nothing to add
        // it to, and some platforms complain about the attempt.
        tray_icon_ = std::make_unique<QSystemTrayIcon>(icon_);
        tray_icon_->setToolTip(tool_tip_);
        tray_icon_->setContextMenu(menu_.get());
        QObject::connect(tray_icon_.get(), &QSystemTrayIcon::activated, tray_icon_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) { handle_activation(reason); });
    } else {
        // A tray that went away and came back: register the icon afresh.
        tray_icon_->hide();
    }
    tray_icon_->show();
}

bool CSystemTray::delete_icon() {
    presence_.remove();
    poll_timer_.reset();
    if (tray_icon_) tray_icon_->hide();
    tray_icon_.reset();
    return true;
}

void CSystemTray::handle_activation(QSystemTrayIcon::ActivationReason reason) {
    // The context menu itself is shown by the tray; the double click runs
    // the menu's first item.
    if (reason == QSystemTrayIcon::DoubleClick && on_command_) on_command_(tray_default_command);
}

void hide_window_to_tray(QWidget* window) { window->hide(); }

void show_window_from_tray(QWidget* window) {
    window->showNormal();
    window->raise();
    window->activateWindow();
}

}  // namespace server
