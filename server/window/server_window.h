#pragma once
// The server's one top-level window. It starts the server, lives hidden in
// the notification area, keeps the status tabs up to date from the device
// threads' messages, starts the bus monitor, and ends the server on the tray's
// exit command or by itself once the last client port has closed.

#include <QDialog>
#include <QIcon>

#include "platform/messages/window_messages.h"
#include "server/window/server_link.h"
#include "server/window/server_window_logic.h"
#include "server/window/system_tray.h"

class QCloseEvent;
class QEventLoop;
class QTabWidget;

namespace server {

class about_tab_page;
class CTabDeviceStatistics;

class CBraxmoorDlg : public QDialog, private statistics_view {
public:
    explicit CBraxmoorDlg(server_link& server, QWidget* parent = nullptr);
    ~CBraxmoorDlg() override;

    // Creates the pages, the tray icon and the window handle the device
    // threads reach, starts the server and hides the window to the tray.
    // False only when no window handle could be made (the server then runs
    // without status pages or idle exit).
    bool OnInitDialog();
    // Runs until the server is to end, then shuts down (OnDestroy). 0.
    int run();
    // Stops the server, removes the statistics pages and the tray icon.
    // Runs once; the destructor calls it when run() did not.
    void OnDestroy();

    // Tray and page commands (window_command ids).
    void OnCommand(int command);
    void OnOpenWindow();
    void OnExitServer();
    void OnStartMonitor();
    // Ends the server without asking (the system asks the program to end).
    void OnTerminate();

    platform::HWND handle() const { return m_handle; }
    QTabWidget* tab_control() const { return m_tabs; }
    const statistics_tabs& pages() const { return m_pages; }
    const idle_exit_timer& idle_timer() const { return m_idle; }
    CSystemTray& tray() { return m_tray; }
    bool exit_requested() const { return m_exit_requested; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    platform::LRESULT window_proc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
    void OnBusFrame(platform::WPARAM wParam, platform::LPARAM lParam);
    void OnDeviceNotification(platform::WPARAM wParam, platform::LPARAM lParam);
    void OnIdleTimerControl(platform::WPARAM wParam, platform::LPARAM lParam);
    void OnTimer(platform::UINT_PTR id);
    void restart_idle_timer();
    void apply_idle_timer(std::optional<uint32_t> period_ms);
    void end_dialog();
    void stop_server_while_dispatching();
    CTabDeviceStatistics* statistics_widget(int tab_index) const;

    void page_added(int tab_index, const statistics_page_model& page) override;
    void page_refreshed(int tab_index, const statistics_page_model& page) override;
    void page_removed(int tab_index) override;

    server_link& m_server;
    QTabWidget* m_tabs;
    QIcon m_icon;
    about_tab_page* m_about_page;
    CSystemTray m_tray;
    statistics_tabs m_pages;
    idle_exit_timer m_idle;

    platform::HWND m_handle = 0;
    platform::UINT m_data_message;
    platform::UINT m_notification_message;
    QEventLoop* m_loop = nullptr;
    bool m_initialised = false;
    bool m_server_started = false;
    bool m_exit_requested = false;
    bool m_asking_exit = false;
    bool m_destroyed = false;
};

}  // namespace server
