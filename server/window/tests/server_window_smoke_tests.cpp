#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <functional>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "common/protocol/window_messages.h"
#include "platform/messages/window_messages.h"
#include "server/core/template_device.h"
#include "server/window/run_server_window.h"
#include "server/window/server_window.h"

namespace {

using namespace std::chrono_literals;

// Stands in for the server: it records what the window asks of it, and its
// stop sends a last-close notification from another thread, as an ending
// device thread does.
struct fake_server : server::server_link {
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> open_ports{0};
    std::atomic<bool> opened_once{false};
    std::atomic<platform::HWND> window{0};
    std::atomic<bool> closing_notification_answered{false};
    uint32_t closing_port = 0;

    void start() override { ++starts; }
    void stop() override {
        ++stops;
        const platform::HWND target = window;
        std::thread device([this, target] {
            server::device_notification n{};
            n.event = server::device_event::last_client_closed;
            const auto message = platform::RegisterWindowMessage(protocol::dali_notification_message_name);
            closing_notification_answered = platform::SendMessageTimeout(
                target, message, closing_port, reinterpret_cast<platform::LPARAM>(&n), 5000);
        });
        device.join();
    }
    int open_port_count() override { return open_ports; }
    bool port_opened_once() override { return opened_once; }
    std::atomic<uint64_t> device_change{0};
    bool handle_device_change(uint64_t event, int64_t) override {
        device_change = event;
        return true;
    }
    void set_server_window(platform::HWND hwnd) override { window = hwnd; }
};

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// One QApplication for the whole test program, on the offscreen platform.
struct qt_environment : ::testing::Environment {
    std::unique_ptr<QApplication> app;
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "server_window_smoke_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new qt_environment);

struct message_box_seen {
    QString title;
    QString text;
};

// Runs `act`, which opens a message box; answers the box with `answer` and
// tells what it said (nothing when no box came up).
std::optional<message_box_seen> answer_message_box(const std::function<void()>& act,
                                                   QMessageBox::StandardButton answer = QMessageBox::Ok) {
    std::optional<message_box_seen> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = message_box_seen{box->windowTitle(), box->text()};
        if (QAbstractButton* button = box->button(answer))
            button->click();
        else
            box->reject();
    });
    poll.start(10);
    QTimer::singleShot(10000, &poll, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    act();
    return seen;
}

QString label(QWidget* page, const char* name) {
    auto* l = page->findChild<QLabel*>(QString::fromUtf8(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

TEST(ServerWindow, RunsTheServerAndFollowsTheDeviceThreadsMessagesInTheQtLoop) {
    fake_server server;
    server::CBraxmoorDlg window(server);
    ASSERT_TRUE(window.OnInitDialog());

    // No notification area under the offscreen platform: the server runs
    // anyway, hidden, with the idle timer armed.
    EXPECT_EQ(server.starts, 1);
    EXPECT_FALSE(window.tray().visible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Braxmoor");
    ASSERT_NE(server.window, 0u);
    EXPECT_EQ(server.window, window.handle());
    EXPECT_TRUE(window.idle_timer().running());
    QTabWidget* tabs = window.tab_control();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "About");
    EXPECT_EQ(label(tabs->widget(0), "about_text"), "Braxmoor  V4.7.2");

    // A device thread: the opened port's notifications are sent, its frames posted.
    const platform::HWND hwnd = server.window;
    const uint32_t port = 1280 + 123456;
    std::atomic<bool> sent{false};
    std::thread device([&] {
        const auto notification = platform::RegisterWindowMessage(protocol::dali_notification_message_name);
        const auto data = platform::RegisterWindowMessage(protocol::dali_data_message_name);
        server::device_notification n{};
        n.device_id = static_cast<int32_t>(port);
        n.interface_type = 11;
        n.event = server::device_event::opened;
        platform::SendMessage(hwnd, notification, port, reinterpret_cast<platform::LPARAM>(&n));
        const char* version = "V1.5";
        n.event = server::device_event::version_text;
        n.third = reinterpret_cast<intptr_t>(version);
        platform::SendMessage(hwnd, notification, port, reinterpret_cast<platform::LPARAM>(&n));
        platform::PostMessage(hwnd, data, port, 2 << 24 | 0xFF05);
        platform::PostMessage(hwnd, data, port, 1 << 24 | 0xFFFC);
        platform::PostMessage(hwnd, data, port, 1 << 24 | 0xFFFE);
        sent = true;
    });
    QWidget* page = nullptr;
    const bool shown = wait_until([&] {
        page = tabs->count() == 2 ? tabs->widget(1) : nullptr;
        return sent && page && label(page, "errors") == "00000001" && label(page, "dali_frames") == "00000001";
    });
    device.join();
    ASSERT_TRUE(shown);
    EXPECT_EQ(tabs->tabText(1), "USB Interface");
    EXPECT_EQ(label(page, "device_type"), "USB Interface");
    EXPECT_EQ(label(page, "clients"), "00000001");
    EXPECT_EQ(label(page, "version"), "V1.5");
    EXPECT_EQ(label(page, "serial"), "00123456");
    EXPECT_TRUE(page->findChild<QLabel*>("address")->isHidden());

    // The last client closes and the device thread restarts the idle timer:
    // the server ends one period later without a question, and stopping it
    // does not wait on this window although a device thread sends to it.
    server.closing_port = port;
    server.opened_once = true;
    platform::PostMessage(hwnd, protocol::idle_timer_message, 2, 1001);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(window.run(), 0);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 10s);
    EXPECT_TRUE(window.exit_requested());
    EXPECT_EQ(server.stops, 1);
    EXPECT_TRUE(server.closing_notification_answered);
    EXPECT_EQ(server.window, 0u);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_FALSE(platform::IsWindow(hwnd));
}

TEST(ServerWindow, TrayAndAboutPageCommands) {
    char folder[] = "/tmp/server_window_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_CONFIG_HOME", folder, 1);  // a settings tree without the monitor

    fake_server server;
    server::CBraxmoorDlg window(server);
    ASSERT_TRUE(window.OnInitDialog());

    QMenu* menu = window.tray().menu();
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Open Braxmoor Window");
    EXPECT_EQ(actions[1]->text(), "Open DALI-Pelnaro Window");
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "Exit Braxmoor");
    EXPECT_EQ(menu->defaultAction(), actions[0]);

    // The About page's button and the tray item start the monitor alike.
    auto* button = window.tab_control()->widget(0)->findChild<QPushButton*>("open_monitor");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Open Monitor");
    for (const auto& act : std::initializer_list<std::function<void()>>{[&] { button->click(); },
                                                                       [&] { actions[1]->trigger(); }}) {
        const auto box = answer_message_box(act);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title, "Error starting DALI-Pelnaro");
        EXPECT_EQ(box->text, "DALI-Pelnaro is not installed!");
    }

    // A double click shows the window, closing it hides it again; the server
    // keeps running.
    window.tray().handle_activation(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());

    // Device arrival reaches the server's check through the window.
    platform::PostMessage(window.handle(), 0x0219, 0x8000, 0);
    EXPECT_TRUE(wait_until([&] { return server.device_change == 0x8000; }));

    // With ports open the exit asks first; No keeps everything running.
    server.open_ports = 2;
    auto box = answer_message_box([&] { actions[3]->trigger(); }, QMessageBox::No);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text.startsWith("There are 2 DALI interface devices opened."));
    EXPECT_FALSE(window.exit_requested());
    box = answer_message_box([&] { actions[3]->trigger(); }, QMessageBox::Yes);
    ASSERT_TRUE(box);
    EXPECT_TRUE(window.exit_requested());
    EXPECT_EQ(server.stops, 0);

    EXPECT_EQ(window.run(), 0);
    EXPECT_EQ(server.stops, 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
