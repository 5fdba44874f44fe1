// The progress, credential and discovery dialogs, run on the offscreen Qt
// platform against peers on loopback.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "access_library/cloud/cloud_login.h"
#include "access_library/cloud/credential_prompt.h"
#include "access_library/cloud/discovery.h"
#include "access_library/cloud/discovery_dialog.h"
#include "access_library/cloud/progress_dialog.h"
#include "cloud_test_support.h"
#include "udp_responder.h"

namespace {

using namespace ostrevan;
using namespace std::chrono_literals;

// Has to run before a QApplication is made, because Qt picks its platform plugin at that moment.
// The last argument overwrites a value already set.
void use_offscreen_platform() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

class QtTest : public ::testing::Test {
protected:
    // QApplication keeps a reference to the count, so it must live at least as long as the
    // application; a static does.
    static int& argc() {
        static int count = 1;
        return count;
    }
    void SetUp() override {
        use_offscreen_platform();
        application = std::make_unique<QApplication>(argc(), argv);
    }
    // Qt allows one application object at a time, so each test gives its own up before the next
    // one makes another.
    void TearDown() override { application.reset(); }

    // Processes events until the condition holds or the bound passes.
    static bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds bound = 5000ms) {
        // The condition is tested before the clock, so one that already holds returns true without
        // processing an event. A condition that is never true turns the call into a plain event
        // pump for the length of the bound.
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // name and argv are declared before application, so they are destroyed after it; Qt goes on
    // using the argument array while the application lives.
    char name[8] = "tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};

// A watchdog for modal loops: ends the dialog with Rejected (bypassing an
// overridden reject) if the test did not end it in time.
void watchdog(QDialog& dialog, bool& fired, int ms = 5000) {
    // The dialog is the timer's context object, so a dialog destroyed earlier takes the pending
    // call with it.
    QTimer::singleShot(ms, &dialog, [&dialog, &fired] {
        fired = true;
        dialog.done(QDialog::Rejected);
    });
}

using ProgressDialogTest = QtTest;

// The worker is joined before exec starts, so the dialog has to remember the early finish. If it
// were lost, the loop would run until the watchdog fires and exec would return Rejected.
TEST_F(ProgressDialogTest, FinishBeforeTheModalLoopStartsStillClosesIt) {
    QXProgressDialog dialog;
    std::thread early([&] { dialog.finish(7); });  // returns at once: nothing shows yet
    early.join();
    bool fired = false;
    watchdog(dialog, fired);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(fired);
    EXPECT_EQ(dialog.result_value(), 7);
}

TEST_F(ProgressDialogTest, WorkerFeedsTheDialogAndFinishWaitsUntilItIsGone) {
    QXProgressDialog dialog;
    dialog.set_text(L"first");
    dialog.set_progress(40);  // before set-up: dropped
    std::atomic<bool> shown{false};
    std::atomic<bool> visible_after_finish{true};
    // A zero timer runs only once the modal loop processes events, so shown tells the worker that
    // exec is really running.
    QTimer::singleShot(0, &dialog, [&] { shown = true; });
    std::thread worker([&] {
        while (!shown) std::this_thread::sleep_for(1ms);
        // Two texts follow each other without a pause; the label has to end with the later one.
        dialog.set_text(L"second");
        dialog.set_text(L"third");
        dialog.set_progress(250);
        dialog.finish(0);
        // Read on the worker right after finish returns. A false here shows that finish held the
        // worker until the dialog was hidden; returning early could leave it true.
        visible_after_finish = dialog.isVisible();
    });
    bool fired = false;
    watchdog(dialog, fired);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    worker.join();
    EXPECT_FALSE(fired);
    EXPECT_FALSE(visible_after_finish);
    // The 250 sent by the worker ends as 100, and the 40 sent before the dialog was set up leaves
    // no trace.
    EXPECT_EQ(dialog.progress_bar()->value(), 100);
    EXPECT_EQ(dialog.progress_bar()->maximum(), 100);
    EXPECT_EQ(dialog.text_label()->text(), QStringLiteral("third"));
}

TEST_F(ProgressDialogTest, PositionsAtOrBeyondTheEndLeaveTheBarFull) {
    QXProgressDialog dialog;
    dialog.show();
    // Each pair is a position sent and the value the bar must show: 250 is cut to 100 and -5 is
    // raised to 0. 37 follows 250, so the bar must also be able to go back.
    for (const auto& [position, shown] : {std::pair{100, 100}, {250, 100}, {37, 37}, {-5, 0}}) {
        dialog.set_progress(position);
        const int expected = shown;  // clang 14 cannot capture a structured binding
        // Waits for the value while pumping events, so the check also holds when the dialog
        // applies a position later from its event loop.
        ASSERT_TRUE(wait_for([&] { return dialog.progress_bar()->value() == expected; })) << position;
    }
    EXPECT_EQ(dialog.progress_bar()->maximum(), 100);
}

TEST_F(ProgressDialogTest, EscapeDoesNothingAndStopRaisesTheFlag) {
    // The flag is shared by the whole process, so it is cleared here and again at the end to keep
    // this test's stop request out of the others.
    scan_stop_requested = 0;
    QXProgressDialog dialog;
    bool visible_after_escape = false;
    QTimer::singleShot(0, &dialog, [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the visibility read next is the state
        // after Escape.
        QCoreApplication::sendEvent(&dialog, &escape);
        visible_after_escape = dialog.isVisible();
        dialog.stop_button()->click();
        dialog.finish(3);  // from the dialog's own thread: posts and returns
    });
    bool fired = false;
    watchdog(dialog, fired);
    // Stop only raises the flag. The dialog still ends through finish, hence Accepted and not
    // Rejected.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(visible_after_escape);
    EXPECT_EQ(scan_stop_requested, 1);
    EXPECT_FALSE(fired);
    scan_stop_requested = 0;
}

// Acts on the active modal window of a Qt application that the code under
// test makes itself, from outside its call.
class modal_driver {
public:
    // Retries about every 10 ms until act returns true or ten seconds have passed. An act that
    // returns false says that the window isn't the one it wants yet, and is called again on the
    // next round.
    explicit modal_driver(std::function<bool(QWidget*)> act) {
        thread_ = std::thread([this, act = std::move(act)] {
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (!done_ && std::chrono::steady_clock::now() < end) {
                QCoreApplication* application = QCoreApplication::instance();
                if (application != nullptr) {
                    auto ran = std::make_shared<std::promise<void>>();
                    auto future = ran->get_future();
                    // Widgets may only be touched on the application's thread, so the call is
                    // queued there instead of being run from the driver's own thread.
                    QMetaObject::invokeMethod(
                        application,
                        [this, act, ran] {
                            if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && act(modal))
                                done_ = true;
                            ran->set_value();
                        },
                        Qt::QueuedConnection);
                    // Leaves the queued call as the only owner of the promise. If the application
                    // drops the call unrun, the promise is destroyed and the wait below ends; with
                    // a reference kept here it would wait forever.
                    ran.reset();
                    // Ready when the call ran, or broken when the application went first.
                    future.wait();
                }
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    // Joins the thread, so after the driver's scope the variables that act wrote can be read
    // without a lock.
    ~modal_driver() { thread_.join(); }
    bool done() const { return done_; }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(CredentialPrompt, WorksWithoutAnApplicationAndProtectsThePassword) {
    use_offscreen_platform();
    // The prompt has to make its own application here, which it can only show when no earlier test
    // left one behind.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    QString title;
    QStringList labels;
    std::optional<CloudCredentials> credentials;
    {
        // The driver starts before the prompt is called, because that call blocks until someone
        // closes the window.
        modal_driver driver([&](QWidget* modal) {
            auto* user = modal->findChild<QLineEdit*>(credential_user_field);
            auto* password = modal->findChild<QLineEdit*>(credential_password_field);
            if (user == nullptr || password == nullptr) return false;
            title = modal->windowTitle();
            for (const QLabel* label : modal->findChildren<QLabel*>()) labels << label->text();
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            user->setText(QStringLiteral("anna"));
            // The text is p"w\d: a quote and a backslash must come through without being escaped
            // or cut.
            password->setText(QStringLiteral("p\"w\\d"));
            static_cast<QDialog*>(modal)->accept();
            return true;
        });
        credentials = show_credential_prompt(nullptr, "cloud.example");
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);  // made and gone again
    EXPECT_EQ(title, QStringLiteral("Tavrish Cloud"));
    EXPECT_TRUE(labels.contains(QStringLiteral("Please enter Your username and password")));
    ASSERT_TRUE(credentials.has_value());
    EXPECT_EQ(credentials->user_name, L"anna");
    // The password is held in protected form, so it takes an explicit unprotect, which can fail,
    // before the text can be compared.
    const auto password = credentials->password.unprotect();
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(password->text(), L"p\"w\\d");
}

TEST(CredentialPrompt, CancelGivesNoCredentials) {
    use_offscreen_platform();
    std::optional<CloudCredentials> credentials;
    {
        modal_driver driver([](QWidget* modal) {
            static_cast<QDialog*>(modal)->reject();
            return true;
        });
        credentials = show_credential_prompt(nullptr, "cloud.example");
    }
    EXPECT_FALSE(credentials.has_value());
}

uint32_t ip(const char* text) { return ntohl(inet_addr(text)); }

class DiscoveryDialogTest : public QtTest {
protected:
    discovery_options options_for(const std::vector<const char*>& addresses, uint16_t port) {
        discovery_options options;
        std::vector<network_adapter> adapters;
        // With an all-ones mask the broadcast address equals the adapter's own address, so a
        // request reaches the responder bound to exactly that address.
        for (const char* address : addresses) adapters.push_back({address, ip(address), 0xFFFFFFFFu});
        options.environment.adapters = [adapters] { return adapters; };
        options.environment.port = port;
        options.environment.display_kinds = {{"tessaly", "DALI-2 Tessaly"}, {"iotgw", "IoT Gateway"}};
        options.environment.arp_table_path = arp_path;
        options.environment.gateway_prefixes = {{0x02, 0x5A, 0x48}};
        options.environment.timing = {400, 3, 4, 1, 1, 50};
        // Each call makes a new sender, but all of them add to the fixture's one counter. The
        // lambda holds this, so the options must not be used after the fixture is gone.
        options.environment.open_echo = [this] { return std::make_unique<counting_echo>(echo_requests); };
        options.cloud_login = [](CloudLoginResult&, QWidget*) { return int32_t{cloud_generic_error}; };
        return options;
    }
    void write_arp(const std::string& rows) {
        std::ofstream out(arp_path);
        // Opening the file truncates it, so each call replaces the whole table. The header line
        // comes first, as in the system's own ARP table.
        out << "IP address       HW type     Flags       HW address            Mask     Device\n" << rows;
    }
    static QStringList column(const QTreeWidget* list, int index) {
        QStringList texts;
        for (int row = 0; row < list->topLevelItemCount(); ++row) texts << list->topLevelItem(row)->text(index);
        return texts;
    }

    struct counting_echo : echo_sender {
        explicit counting_echo(std::atomic<int>& count) : count(count) {}
        void send(uint32_t) override { ++count; }
        std::atomic<int>& count;
    };

    cloud_test::scratch_folder folder;
    std::string arp_path = folder.path() + "/arp";
    std::atomic<int> echo_requests{0};
};

TEST_F(DiscoveryDialogTest, DisplayGatewaysSortedByAddressTextWithTheirLabels) {
    udp_responder first({R"({"type":"tessaly","name":"Hall"})", R"({"type":"dalihollin"})"});
    // Bound to the first responder's port, because the environment has a single port for all
    // adapters.
    udp_responder second({R"({"type":"iotgw"})"}, {}, "127.0.0.2", first.port());
    udp_responder third({R"({"type":"tessaly","name":"Roof"})"}, {}, "127.0.0.10", first.port());
    InterfaceSearchDialog dialog(discovery_display_gateways, nullptr,
                                 options_for({"127.0.0.1", "127.0.0.2", "127.0.0.10"}, first.port()));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Search for DALI-2 Tessaly devices"));
    QTreeWidget* list = dialog.result_list();
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("DALI Bus Interface"));
    ASSERT_TRUE(wait_for([&] { return dialog.scan_finished() && list->topLevelItemCount() == 3; }));
    EXPECT_EQ(column(list, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(list, 1), (QStringList{"\"Hall\" (127.0.0.1)", "\"Roof\" (127.0.0.10)", "127.0.0.2"}));
    EXPECT_EQ(column(list, 2), (QStringList{"DALI-2 Tessaly", "DALI-2 Tessaly", "IoT Gateway"}));
    list->topLevelItem(1)->setSelected(true);
    // The result is the bare address, although the row shows the name as well.
    EXPECT_EQ(dialog.result_text, L"127.0.0.10");
}

TEST_F(DiscoveryDialogTest, GatewayInBothUdpAndArpIsListedOnceAndScanSweeps) {
    // The adapter is 127.0.0.1/29: the discovery goes to 127.0.0.7, where the gateway answers.
    udp_responder responder({R"({"type":"dalihollin"})", R"({"type":"tessaly"})"}, {}, "127.0.0.7");
    write_arp("127.0.0.7        0x1         0x2         02:5a:48:00:00:07     *        lo\n"
              "127.0.0.5        0x1         0x2         02:5a:48:00:00:05     *        lo\n");
    auto options = options_for({}, responder.port());
    options.environment.adapters = [] { return std::vector<network_adapter>{{"lo", ip("127.0.0.1"), ip("255.255.255.248")}}; };
    InterfaceSearchDialog dialog(discovery_multi_line_gateways, nullptr, options);
    QTreeWidget* list = dialog.result_list();
    // One scan sends three requests, so a count of three marks the end of the first scan; the
    // second one brings it to six.
    ASSERT_TRUE(wait_for([&] { return dialog.scan_finished() && responder.requests() == 3; }));
    wait_for([] { return false; }, 100ms);  // the last refresh
    EXPECT_EQ(column(list, 1), (QStringList{"127.0.0.5", "127.0.0.7"}));
    EXPECT_EQ(column(list, 2), (QStringList{"DALI-Hollin", "DALI-Hollin"}));
    list->topLevelItem(0)->setSelected(true);

    // The pings made the system learn one more gateway.
    write_arp("127.0.0.5        0x1         0x2         02:5a:48:00:00:05     *        lo\n"
              "127.0.0.3        0x1         0x2         02:5a:48:00:00:03     *        lo\n");
    bool fired = false;
    QTimer::singleShot(10000, &dialog, [&] {
        fired = true;
        // The progress window lives inside the click below, where the test has no pointer to it,
        // so this guard ends the sweep through the shared stop flag instead of closing a dialog.
        scan_stop_requested = 1;
    });
    dialog.scan_button()->click();  // runs the progress window until the sweep ends
    EXPECT_FALSE(fired);
    EXPECT_EQ(echo_requests, 3 * 6);
    ASSERT_TRUE(wait_for([&] { return dialog.scan_finished() && responder.requests() == 6; }));
    wait_for([] { return false; }, 100ms);
    EXPECT_EQ(column(list, 1), (QStringList{"127.0.0.3", "127.0.0.5", "127.0.0.7"}));
    // The selection follows its address through the refresh.
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->text(1), QStringLiteral("127.0.0.5"));
    EXPECT_EQ(dialog.result_text, L"127.0.0.5");
    EXPECT_EQ(scan_stop_requested, 0);
}

TEST_F(DiscoveryDialogTest, ClosingWhileTheUdpScanRunsStopsIt) {
    udp_responder responder({R"({"type":"dalihollin"})"});
    auto options = options_for({"127.0.0.1"}, responder.port());
    // Far longer than the two seconds allowed below, so only a scan that is cut short by the
    // dialog's destruction can pass.
    options.environment.timing.udp_duration_ms = 20000;
    const auto start = std::chrono::steady_clock::now();
    {
        InterfaceSearchDialog dialog(discovery_multi_line_gateways, nullptr, options);
        wait_for([] { return false; }, 100ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(scan_stop_requested, 0);
}

TEST_F(DiscoveryDialogTest, CloudDevicesOnlineOnesSelectable) {
    auto options = options_for({}, 1);
    options.cloud_login = [](CloudLoginResult& out, QWidget* parent) {
        EXPECT_NE(parent, nullptr);
        out.links = {{"dev-b", "Cellar", "", "", false}, {"dev-a", "Hall", "k", "2026", true}};
        out.user_name = L"anna";
        out.token = "jwt-1";
        return int32_t{0};
    };
    InterfaceSearchDialog dialog(discovery_cloud_devices, nullptr, options);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select cloud-connected device"));
    EXPECT_TRUE(dialog.scan_button()->isHidden());
    QTreeWidget* list = dialog.result_list();
    QTimer::singleShot(0, &dialog, [&] {
        // Runs after the login (queued before it).
        QTimer::singleShot(0, &dialog, [&] {
            list->topLevelItem(0)->setSelected(true);  // offline: refused
            // Taken before the online row is selected, because that selection fills result_text.
            const bool refused = dialog.result_text.empty();
            list->topLevelItem(1)->setSelected(true);
            EXPECT_TRUE(refused);
            dialog.accept();
        });
    });
    bool fired = false;
    watchdog(dialog, fired);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(fired);
    EXPECT_EQ(column(list, 1), (QStringList{"dev-b", "dev-a"}));
    // Only the online device carries the check mark, U+2714.
    EXPECT_EQ(column(list, 3), (QStringList{"", QString(QChar(0x2714))}));
    EXPECT_EQ(dialog.result_text, L"dev-a");
    EXPECT_EQ(dialog.cloud_user_name, L"anna");
    EXPECT_EQ(dialog.cloud_token, "jwt-1");
}

TEST_F(DiscoveryDialogTest, FailedCloudLoginsCloseTheDialog) {
    // Each pair is a login result and the message it must show. An empty message means no box at
    // all, and a code without a text of its own, such as -42, falls back to the generic one.
    for (const auto& [error, message] : {std::pair{int32_t{cloud_no_credentials}, QString()},
                                         {int32_t{cloud_invalid_credentials}, QStringLiteral("Invalid username or password")},
                                         {int32_t{-42}, QStringLiteral("Generic error")}}) {
        auto options = options_for({}, 1);
        options.cloud_login = [error = error](CloudLoginResult&, QWidget*) { return error; };
        InterfaceSearchDialog dialog(discovery_cloud_devices, nullptr, options);
        QString shown;
        QTimer closer;
        // The message box runs its own modal loop inside exec, so a repeating timer has to find
        // it, note its text and close it.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->accept();
            }
        });
        closer.start(20);
        bool fired = false;
        watchdog(dialog, fired);
        EXPECT_EQ(dialog.exec(), QDialog::Rejected) << error;
        // The watchdog ends the dialog with Rejected too, so only this check tells a failed login
        // from a dialog that hung.
        EXPECT_FALSE(fired);
        EXPECT_EQ(shown, message) << error;
    }
}

TEST(DiscoveryEntry, CancelledCloudPromptLeavesTheChoiceAlone) {
    use_offscreen_platform();
    set_cloud_credential_prompt([](QWidget*) { return std::optional<CloudCredentials>(); });
    discovery_choice choice{L"keep", L"user", "token"};
    // A cancelled prompt returns 0 and must leave the earlier choice as it was, both the device
    // and the token.
    EXPECT_EQ(run_cloud_device_dialog(nullptr, choice), 0);
    EXPECT_EQ(choice.result_text, L"keep");
    EXPECT_EQ(choice.cloud_token, "token");
    // The prompt is a process-wide setting, so the test's own one is taken out again for the tests
    // that follow.
    set_cloud_credential_prompt({});
}

}  // namespace
