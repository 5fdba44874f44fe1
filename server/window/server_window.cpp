/*
 * Runs the server's main window: a dialog that normally stays hidden behind a tray icon while a
 * separate message handle receives what the device threads post and send. Those messages pass
 * through one dispatch function to the page model, which calls back here to add, refresh and
 * remove tabs, or to the idle timer and the server link. The expected order is construction,
 * OnInitDialog, run; teardown happens once, at the end of run or in the destructor. Flags for
 * exit, question and destruction guard against events that arrive in nested message loops.
 */
#include "server/window/server_window.h"

#include <atomic>
#include <thread>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/protocol/window_messages.h"
#include "platform/messages_qt/qt_message_bridge.h"
#include "server/window/monitor_launcher.h"
#include "server/window/status_tabs.h"

namespace server {
namespace {

constexpr platform::UINT wm_command = 0x0111;
constexpr platform::UINT wm_device_change = 0x0219;

// The server's icon: a lamp on a round badge.
QPixmap paint_icon(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content; the fill also leaves the corners outside the round badge
    // transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x4e, 0x79));
    painter.drawEllipse(QRectF(0, 0, size, size));
    painter.setBrush(QColor(0xff, 0xd5, 0x4f));
    painter.drawEllipse(QRectF(size * 0.3, size * 0.2, size * 0.4, size * 0.4));
    painter.setBrush(QColor(0xe0, 0xe0, 0xe0));
    // The base starts where the lamp's circle ends, at 0.2 + 0.4 = 0.6 of the size: for 48 pixels
    // the circle spans 9.6 to 28.8 and the base begins at 28.8.
    painter.drawRect(QRectF(size * 0.4, size * 0.6, size * 0.2, size * 0.15));
    return pixmap;
}

QString text_of(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace

// Registered message numbers are known only at run time, which is why window_proc compares them in
// an if chain instead of a switch. Nothing is started here; the server and the message handle wait
// for OnInitDialog.
CBraxmoorDlg::CBraxmoorDlg(server_link& server, QWidget* parent)
    : QDialog(parent),
      m_server(server),
      m_tabs(new QTabWidget(this)),
      m_about_page(nullptr),
      m_idle([this](std::optional<uint32_t> period) { apply_idle_timer(period); }),
      m_data_message(platform::RegisterWindowMessage(protocol::dali_data_message_name)),
      m_notification_message(platform::RegisterWindowMessage(protocol::dali_notification_message_name)) {
    setWindowTitle(QString::fromUtf8(program_name));
    resize(480, 325);
    for (int size : {16, 32, 48, 64}) m_icon.addPixmap(paint_icon(size));
    m_tabs->setObjectName(QStringLiteral("tabs"));
    // Removing the selected tab selects the next one, or the one before it
    // when it was the last.
    m_tabs->tabBar()->setSelectionBehaviorOnRemove(QTabBar::SelectRightTab);
    m_pages.set_view(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
}

// Covers a window destroyed without run having finished; after run the call returns at once. The
// tabs and members still exist here, as the teardown needs them.
CBraxmoorDlg::~CBraxmoorDlg() { OnDestroy(); }

bool CBraxmoorDlg::OnInitDialog() {
    // A repeated call starts nothing again and only reports whether the handle exists.
    if (m_initialised) return m_handle != 0;
    m_initialised = true;

    // The window lives hidden; closing a message box while it is hidden must
    // not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    setWindowIcon(m_icon);

    m_about_page = new about_tab_page(paint_icon(96), [this](int command) { OnCommand(command); });
    m_tabs->addTab(m_about_page, QStringLiteral("About"));

    // Without a notification area the server still starts; the icon is added
    // once one appears.
    m_tray.create_icon(QString::fromUtf8(tray_tool_tip.data(), static_cast<qsizetype>(tray_tool_tip.size())), m_icon,
                       [this](int command) { OnCommand(command); });

    m_about_page->set_version_text(text_of(about_version_text()));

    // Device threads post and send to this handle; the bridge dispatches its
    // messages inside the Qt event loop of this thread.
    m_handle = platform::CreateWindow([this](platform::HWND, platform::UINT message, platform::WPARAM wParam,
                                             platform::LPARAM lParam) { return window_proc(message, wParam, lParam); });
    platform::attach_qt_message_bridge();
    // The handle has to be known before the start, or the first device threads would find no
    // window to report to.
    m_server.set_server_window(m_handle);

    m_server.start();
    m_server_started = true;
    // Needs m_handle: apply_idle_timer does nothing without one.
    restart_idle_timer();
    hide_window_to_tray(this);
    return m_handle != 0;
}

int CBraxmoorDlg::run() {
    // An exit requested before the loop exists finds no loop to quit; entering the loop then would
    // lose that request.
    if (!m_exit_requested) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        // The loop is a local object, so the pointer is cleared for end_dialog calls made while
        // OnDestroy dispatches messages.
        m_loop = nullptr;
    }
    OnDestroy();
    return 0;
}

void CBraxmoorDlg::end_dialog() {
    m_exit_requested = true;
    if (m_loop) m_loop->quit();
}

void CBraxmoorDlg::stop_server_while_dispatching() {
    // Device threads that end send their last notifications to this window
    // and wait for the answer; so the stop runs on a thread of its own while
    // this thread keeps handling the window's messages.
    std::atomic<bool> stopped{false};
    // Taken outside the lambda, where the call would give the stopper's own thread instead.
    const uint32_t this_thread = platform::GetCurrentThreadId();
    std::thread stopper([&] {
        m_server.stop();
        stopped = true;
        // Wakes the wait below after the flag is set, so the loop need not sit out the rest of its
        // 100 ms.
        platform::PostThreadMessage(this_thread, platform::WM_NULL, 0, 0);
    });
    bool quit = false;
    int quit_code = 0;
    while (!stopped) {
        platform::MsgWaitForMessages(100);
        platform::MSG msg;
        while (platform::PeekMessage(&msg)) {
            // Peeking has taken the quit off the queue, so its code is kept until the server has
            // stopped.
            if (msg.message == platform::WM_QUIT) {
                quit = true;
                quit_code = static_cast<int>(static_cast<int64_t>(msg.wParam));
            } else if (msg.hwnd != 0) {
                platform::DispatchMessage(&msg);
            }
        }
    }
    // The thread uses this function's locals by reference and must have ended before they go.
    stopper.join();
    // A quit that arrived meanwhile still ends the application's loop.
    if (quit) platform::PostQuitMessage(quit_code);
}

void CBraxmoorDlg::OnDestroy() {
    if (m_destroyed) return;
    // Set before the stop, whose message loop can bring timer ticks and idle controls back into
    // this object. The handle stays valid until the server has stopped, so that ending threads
    // still get their answers.
    m_destroyed = true;
    m_idle.stop();
    if (m_server_started) stop_server_while_dispatching();
    m_server.set_server_window(0);
    m_pages.remove_statistics_pages();
    m_tray.delete_icon();
    if (m_handle) {
        platform::DestroyWindow(m_handle);
        m_handle = 0;
    }
}

platform::LRESULT CBraxmoorDlg::window_proc(platform::UINT message, platform::WPARAM wParam,
                                            platform::LPARAM lParam) {
    if (message == m_data_message) {
        OnBusFrame(wParam, lParam);
    } else if (message == m_notification_message) {
        // lParam points into this process; a posted copy (from anywhere) is not trusted.
        if (platform::InSendMessage()) OnDeviceNotification(wParam, lParam);
    } else if (message == protocol::idle_timer_message) {
        OnIdleTimerControl(wParam, lParam);
    } else if (message == platform::WM_TIMER) {
        OnTimer(wParam);
    } else if (message == wm_command) {
        // The command is the low 16 bits: a wParam of 0x00010002 gives command 2.
        OnCommand(static_cast<int>(wParam & 0xFFFF));
    } else if (message == wm_device_change) {
        return m_server.handle_device_change(wParam, lParam) ? 1 : 0;
    }
    return 0;
}

void CBraxmoorDlg::OnBusFrame(platform::WPARAM wParam, platform::LPARAM lParam) { m_pages.on_bus_frame(wParam, lParam); }

void CBraxmoorDlg::OnDeviceNotification(platform::WPARAM wParam, platform::LPARAM lParam) {
    m_pages.on_device_notification(wParam, reinterpret_cast<const device_notification*>(lParam));
}

void CBraxmoorDlg::OnIdleTimerControl(platform::WPARAM wParam, platform::LPARAM lParam) {
    if (m_destroyed) return;
    m_idle.control(wParam, lParam);
}

void CBraxmoorDlg::restart_idle_timer() { m_idle.restart(); }

void CBraxmoorDlg::apply_idle_timer(std::optional<uint32_t> period_ms) {
    if (!m_handle) return;
    // The old timer always goes first; without a period none replaces it.
    platform::KillTimer(m_handle, idle_exit_timer::timer_id);
    if (period_ms) platform::SetTimer(m_handle, idle_exit_timer::timer_id, *period_ms);
}

void CBraxmoorDlg::OnTimer(platform::UINT_PTR id) {
    if (id != idle_exit_timer::timer_id || m_destroyed || m_exit_requested) return;
    // The exit takes the same path as the tray command, which reads the port count anew and may
    // still ask.
    if (idle_exit_timer::should_exit(m_server.open_port_count(), m_server.port_opened_once())) OnExitServer();
}

void CBraxmoorDlg::OnCommand(int command) {
    switch (command) {
    case window_command::open_window: OnOpenWindow(); break;
    case window_command::exit_server: OnExitServer(); break;
    case window_command::start_monitor: OnStartMonitor(); break;
    default: break;  // the pages' own commands, handled by the page
    }
}

void CBraxmoorDlg::OnOpenWindow() { show_window_from_tray(this); }

void CBraxmoorDlg::OnExitServer() {
    // The question's own event loop lets timer ticks and tray commands in;
    // one question at a time.
    if (m_asking_exit || m_exit_requested) return;
    const int open_ports = m_server.open_port_count();
    if (const auto question = exit_question(open_ports)) {
        m_asking_exit = true;
        // No is the default button, and any answer but Yes keeps the server running.
        const auto answer = QMessageBox::question(this, QString::fromUtf8(program_name), text_of(*question),
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        m_asking_exit = false;
        if (answer != QMessageBox::Yes) return;
    }
    m_tray.delete_icon();
    end_dialog();
}

// May come before run has a loop or while the exit question is open; end_dialog records the
// request either way.
void CBraxmoorDlg::OnTerminate() {
    m_tray.delete_icon();
    end_dialog();
}

void CBraxmoorDlg::OnStartMonitor() {
    const monitor_start_result result = start_monitor();
    if (result.started) {
        // A hidden window stays hidden, since showMinimized would make it appear.
        if (isVisible()) showMinimized();
        return;
    }
    QMessageBox::critical(this, QString::fromUtf8(monitor_error_caption.data(),
                                                  static_cast<qsizetype>(monitor_error_caption.size())),
                          text_of(result.message));
}

void CBraxmoorDlg::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; the server keeps running.
    event->ignore();
    hide_window_to_tray(this);
}

// Escape in a dialog ends up here; the base version would finish the dialog instead.
void CBraxmoorDlg::reject() { hide_window_to_tray(this); }

CTabDeviceStatistics* CBraxmoorDlg::statistics_widget(int tab_index) const {
    // Null for the About page and for an index without a page, so callers test the result.
    return dynamic_cast<CTabDeviceStatistics*>(m_tabs->widget(tab_index));
}

void CBraxmoorDlg::page_added(int tab_index, const statistics_page_model& page) {
    const uint32_t device_id = page.m_device_id;
    auto* widget = new CTabDeviceStatistics(device_id, [this, device_id](int command) {
        if (command == window_command::reset_statistics)
            m_pages.reset_statistics(m_pages.find_statistics_tab(device_id));
        OnCommand(command);
    });
    const statistics_display display = page.display();
    widget->refresh(display);
    m_tabs->insertTab(tab_index, widget, text_of(display.device_type));
}

void CBraxmoorDlg::page_refreshed(int tab_index, const statistics_page_model& page) {
    if (auto* widget = statistics_widget(tab_index)) widget->refresh(page.display());
}

void CBraxmoorDlg::page_removed(int tab_index) {
    // removeTab only detaches the page without deleting it, so the pointer is fetched first and
    // deleted afterwards.
    QWidget* widget = m_tabs->widget(tab_index);
    m_tabs->removeTab(tab_index);
    delete widget;
}

}  // namespace server
