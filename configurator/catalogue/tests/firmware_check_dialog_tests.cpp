// The firmware batch check through its windows on the virtual bus: the
// application's message leads to the question, "Alle aktualisieren" loads a
// simulated DALI-2 gear through the firmware updater, "Abbrechen" sends
// nothing, the profile switch keeps the check from running, and Cancel of
// the progress window stops the workers.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "common/compression/container.h"
#include "common/crypto/ciphers.h"
#include "common/firmware/memory_block.h"
#include "common/firmware/tests/test_secrets.h"
#include "configurator/app/app_messages.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/profile/profile.h"
#include "common/text/text.h"
#include "configurator/catalogue/default_configuration.h"
#include "configurator/catalogue/firmware_check_dialogs.h"
#include "configurator/io/control_device_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/ui/progress_dialog.h"
#include <QProgressBar>
#include "configurator/firmware/device_selection_dialog.h"
#include "configurator/firmware/firmware_services.h"
#include "configurator/model/dali_network.h"
#include "configurator/simulation/sim_dali2_gear.h"

namespace {

namespace fs = std::filesystem;

// Returns the one application object of the process, created on first use and deliberately not
// deleted. QApplication keeps a reference to argc and uses argv for its whole life, so both are
// static. The 0 given to setenv leaves a platform already set in the environment in force.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "firmware_check_dialog_tests";
    static char* argv[] = {name, nullptr};
    // No display is ever needed: the windows are driven by the test.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

bool wait_until(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Plays the user: presses the named button of each question box that
// comes up, OK on every report, and records what the windows showed.
struct user {
    // Polls every 5 ms on the GUI thread. The calls under test block in modal windows, and the
    // timer fires from the event loops of those windows, so a user has to exist before such a call
    // is made.
    explicit user(QString question_button) : answer(std::move(question_button))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { look(); });
        timer.start();
    }
    void look()
    {
        // The visibility test keeps hidden boxes that still exist from being answered or recorded
        // again. The two progress flags are samples: they stay set once a poll has met the window.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (qobject_cast<QProgressDialog*>(w)) marquee = true;
            if (w->objectName() == QLatin1String("special_progress")) progress_seen = true;
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) continue;
            // The answer is looked up by object name, not by the caption. A box without that
            // button counts as a report and is closed with OK, so it cannot block the test.
            if (auto* b = box->findChild<QPushButton*>(answer)) {
                // Text and content are recorded before the click, which ends the box.
                questions.push_back(box->text().toStdWString());
                contents.push_back(box->informativeText().toStdWString());
                b->click();
            } else if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                reports.push_back(box->text().toStdWString());
                ok->click();
            }
        }
    }
    QString answer;
    QTimer timer;
    bool marquee = false, progress_seen = false;
    std::vector<std::wstring> questions, contents, reports;
};

// The presence-detector row of the catalogue (type 438, product code 94,
// 5.0.0..5.0.2, firmware family 161).
constexpr size_t pd2_row = 5;
constexpr int family = 161;

class FirmwareCheckDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets and timers need the application object, so it comes before everything else.
        app();
        // The process id keeps test processes running side by side apart; a leftover folder of the
        // same name is emptied first.
        dir = fs::temp_directory_path() / ("catalogue_fwdlg_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The profile and the updater's private folder live in the test's
        // own home.
        if (const char* h = std::getenv("HOME")) saved_home = h;
        ::setenv("HOME", dir.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_CACHE_HOME");
        // Comes after HOME has been redirected, so it acts on the test's own profile.
        profile::delete_value(L"", L"no_fw_batch_check");

        firmware_secrets s = test_firmware_secrets();
        // A DALI-2 gear of type 0x42 with the bank entry of variant 3.
        s.target_rows[family] = "0x8042,0,0,0,0,0,0x01,256,1,0,1,1,3";
        // The same value as the gear's presence_id below.
        s.code_bytes["variant3"] = 0x33;
        install_firmware_secrets(s);
        install_firmware_simulation_hooks();

        bus->slow_mode = false;
        auto owned = std::make_unique<SimDALI2Gear>();
        // The bus takes ownership further down; this plain pointer stays usable because the bus
        // member lives as long as the fixture does.
        gear = owned.get();
        gear->set_short_address(5);
        gear->descriptor.identification = 0x4242;
        gear->descriptor.kind = 3;
        gear->descriptor.entry_word = 0x42;
        gear->descriptor.presence_id = 0x33;
        gear->descriptor.frame_class = 0;
        gear->descriptor.image_start = 0;
        // The range 0 to 0x4000 matches the size of the memory block built below and holds 64
        // blocks of 256 bytes.
        gear->descriptor.image_end = 0x4000;
        gear->descriptor.block_size = 256;
        gear->descriptor.bootloader_mode = 1;
        DALI2MemoryBank& b0 = gear->get_bank(0);
        b0[0] = uint8_t{0xA4};
        b0[2] = uint8_t{0xC5};
        b0[0x09] = uint8_t{5};
        b0[0x0A] = uint8_t{0};
        b0[0x11] = uint8_t{3};
        // The product code the node is given below, so the gear and the model agree.
        b0[0x8C] = uint8_t{94};
        b0[0x8D] = uint8_t{1};
        bus->add_device(std::move(owned));
        network->set_bus_interface(bus);
        node = network->get_or_add_sub_device(438, 5, 0);
        node->short_address = 5;
        node->product_code = 94;
        node->version_number = 8;
        node->set_valid(device_valid::product_code | device_valid::version_number);
        // 5.0.1, inside the range of the catalogue row named above, which makes this device a
        // candidate for the update.
        node->set_firmware_version(0x050001);
        node->name = L"PD 5";
        doc.list.networks.push_back(network);

        // The image the catalogue holds: Intel HEX text of a 1.2.3 image of
        // type 0x42.
        C_MemoryBlock block(0x4000);
        // i * 7 alone repeats every 256 bytes; adding i / 256 makes each page differ. Offset 0
        // holds 0 in page 0 and 1 in page 1, so a block written to the wrong page shows up in the
        // comparison.
        for (int i = 0; i < 0x3000; ++i) block[i] = static_cast<uint8_t>(i * 7 + i / 256);
        // The type byte comes first, followed by the version with its last part first: 3, 2, 1 for
        // 1.2.3.
        block[0x3FFA] = 0x42;
        block[0x3FFB] = 3;
        block[0x3FFC] = 2;
        block[0x3FFD] = 1;
        ASSERT_TRUE(block.exportFile(dir / "image.hex", 0, 0, -1, 0));
        std::ifstream in(dir / "image.hex", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        configured_firmware_image image;
        image.container = compression::pack_container(compression::codec::brotli, bytes);
        // The digest covers the unpacked HEX text, not the compressed container.
        sha256_compute(image.digest.data(), bytes.data(), static_cast<int>(bytes.size()));
        configure_embedded_firmware_image(pd2_row, image);
        // Only the patterned bytes are kept for comparison; the type and version bytes near the
        // end of the image are left out.
        for (int i = 0; i < 0x3000; ++i) expected.push_back(block[i]);
    }
    void TearDown() override
    {
        // The configured images are not part of the fixture and would otherwise remain for the
        // next test.
        clear_embedded_firmware_images();
        if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
        fs::remove_all(dir);
    }
    bool flashed() const
    {
        // Compares the gear's memory from address 0 over the 0x3000 patterned bytes; one
        // difference is enough for false.
        for (size_t i = 0; i < expected.size(); ++i)
            if (gear->image[i] != expected[i]) return false;
        return true;
    }
    // Gives the updater a clock that moves only when it sleeps, so its waits cost no real time.
    // One millisecond counts as 10000 ticks: a sleep of 50 ms adds 500000. The counter is atomic,
    // since these functions may run on worker threads. They capture the fixture, so the
    // environment must not outlive it.
    updater_environment environment()
    {
        updater_environment env;
        env.ticks = [this] { return now.load(); };
        env.sleep = [this](unsigned ms) { now += int64_t(ms) * 10000; };
        env.private_temp_folder = dir / "private";
        return env;
    }
    // Hands the message straight to the handler instead of queueing it. The call returns once the
    // windows are closed, which lets a test check the outcome on the next line.
    void post_check_message()
    {
        application_messages messages(doc, {});
        platform::MSG msg{};
        msg.message = firmware_check_message;
        EXPECT_TRUE(messages.handle(msg));
    }

    fs::path dir;
    std::optional<std::string> saved_home;
    std::atomic<int64_t> now{1};
    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    CDALIPresdanDoc doc;
    SimDALI2Gear* gear = nullptr;
    device_ptr node;
    std::vector<uint8_t> expected;
};

TEST_F(FirmwareCheckDialogs, TheMessageAsksAndAnsweringNoSendsNoImage)
{
    user u(QStringLiteral("cancel"));
    post_check_message();
    // Stops the test if no question came, because the next lines read the first entry.
    ASSERT_EQ(u.questions.size(), 1u);
    EXPECT_NE(u.questions[0].find(L"1 Ger\u00E4t"), std::wstring::npos) << u.questions[0];
    // The device's name followed by its short address 5.
    EXPECT_NE(u.questions[0].find(L"PD 5 (A5)"), std::wstring::npos) << u.questions[0];
    EXPECT_FALSE(u.progress_seen);
    EXPECT_TRUE(u.reports.empty());
    EXPECT_FALSE(gear->active) << "the gear never entered its bootloader";
    EXPECT_FALSE(flashed());
}

TEST_F(FirmwareCheckDialogs, TheProfileSwitchKeepsTheCheckFromRunning)
{
    ASSERT_TRUE(profile::write_int(L"", L"no_fw_batch_check", 1));
    // Set to agree to the update, so a question that did come up would lead to a load; an
    // unchanged flash therefore means something.
    user u(QStringLiteral("update_all"));
    post_check_message();
    EXPECT_FALSE(u.marquee) << "no dialog at all";
    EXPECT_TRUE(u.questions.empty());
    EXPECT_FALSE(flashed());
    EXPECT_EQ(node->build, 1) << "not even the version was read";
}

TEST_F(FirmwareCheckDialogs, TheQuestionLinksTheSupportAddressOfTheProfile)
{
    struct entry {
        const wchar_t* setting;
        bool linked;
    };
    // A plain address has to turn into a mailto link. One containing tags must give neither that
    // link nor any markup.
    for (const entry& c : {entry{L"help@example.org", true}, entry{L"<b>x</b>@example.org", false}}) {
        SCOPED_TRACE(wstring_to_utf8(c.setting));
        ASSERT_TRUE(profile::write_string(L"", L"support_address", c.setting));
        user u(QStringLiteral("cancel"));
        // Receives a function that makes the environment, not a ready one, and blocks until the
        // question has been answered.
        run_recommended_device_updates(doc.list, nullptr, [this] { return environment(); });
        ASSERT_EQ(u.contents.size(), 1u);
        // Compares "link found" with the expected flag, so one line checks presence in the first
        // case and absence in the second.
        EXPECT_EQ(u.contents[0].find(L"<a href=\"mailto:help@example.org\">help@example.org</a>") != std::wstring::npos,
                  c.linked)
            << wstring_to_utf8(u.contents[0]);
        EXPECT_EQ(u.contents[0].find(L"<b>"), std::wstring::npos) << "nothing of the setting becomes markup";
    }
    profile::delete_value(L"", L"support_address");
    EXPECT_FALSE(flashed());
}

TEST_F(FirmwareCheckDialogs, UpdateAllLoadsTheGearThroughTheUpdater)
{
    user u(QStringLiteral("update_all"));
    const firmware_check_result r =
        run_recommended_device_updates(doc.list, nullptr, [this] { return environment(); });
    ASSERT_EQ(u.questions.size(), 1u);
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.chosen, 1);
    // Checks the simulated flash itself, so the run's own report of success is not taken on trust.
    EXPECT_TRUE(flashed()) << "the image reached the gear's flash";
    EXPECT_FALSE(gear->active) << "the gear left its bootloader";
    ASSERT_EQ(u.reports.size(), 1u);
    EXPECT_NE(u.reports[0].find(L"devices successfully updated from 1."), std::wstring::npos) << u.reports[0];
    EXPECT_TRUE(fs::is_empty(dir / "private")) << "the unpacked image is removed";
}

TEST_F(FirmwareCheckDialogs, CancelOfTheProgressWindowStopsTheWorkers)
{
    app();
    // Uses the window functions directly, without a check or updater behind them, so the test
    // alone plays the worker.
    const firmware_check_ui ui = make_firmware_check_ui(nullptr, doc.list);
    // Atomic because the worker writes it. `shown` can be a plain bool: the timer callback that
    // sets it runs on the test's thread.
    std::atomic<bool> saw_cancel{false};
    bool shown = false;
    std::thread worker;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QLatin1String("special_progress")) {
                // Cancel once the worker's registration is on screen.
                auto* l = w->findChild<QLabel*>();
                if (l && l->text() == QString::fromStdWString(L"Aktualisierung von 4 Ger\u00E4ten in 1 DALI-Netzwerken.")) {
                    shown = true;
                    if (auto* b = w->findChild<QPushButton*>()) b->click();
                }
            }
    });
    press.start(20);
    // Blocks in the progress window until `close` is called. The worker is started from inside,
    // when the window's close function is available, and copies that function because the
    // parameter ends with the lambda.
    ui.run_progress([&](std::function<void()> close) {
        worker = std::thread([&, close] {
            // Packs 4 into the bits from 16 and 1 into those from 24, giving 0x01040000; the label
            // then reads 4 devices in 1 network.
            ui.post_progress(0u | 4u << 16 | 1u << 24, 3);
            // At most 2000 rounds of 5 ms, about ten seconds. If Cancel goes unnoticed the worker
            // still closes the window, and the test fails instead of hanging.
            for (int i = 0; i < 2000 && !saw_cancel; ++i) {
                saw_cancel = ui.cancelled();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            close();
        });
    });
    // The thread must be finished before its std::thread is destroyed and before the captured
    // locals go away.
    worker.join();
    EXPECT_TRUE(shown) << "the posted registration is shown";
    EXPECT_TRUE(saw_cancel) << "the workers learn of Cancel";
}

// "Geräte auswählen…" opens the device selection over the candidates: the
// devices left ticked are loaded, an unticked one or a cancelled selection
// sends no image at all.
TEST_F(FirmwareCheckDialogs, ChosenDevicesAloneAreLoaded)
{
    struct row {
        bool untick;
        bool accept;
        bool loaded;
    };
    for (const row r : {row{false, true, true}, row{true, true, false}, row{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "untick " << r.untick << ", accept " << r.accept);
        // The first pass fills the flash with the image. Unless it is wiped, flashed() would still
        // be true in the passes that expect no load. The version is also set back to 5.0.1, so
        // every pass starts with the same candidate.
        std::fill(gear->image.begin(), gear->image.end(), uint8_t{0xFF});
        node->set_firmware_version(0x050001);
        bool selection_seen = false;
        QTimer choose;
        // Serves the selection dialog, while the user object below answers the question box that
        // leads to it. Both are timers, since both windows come up inside the one blocking call.
        QObject::connect(&choose, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<fw_update_device_selection_dialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                selection_seen = true;
                QTreeWidget* list = dialog->device_list();
                // A failure here leaves only the callback, not the test.
                ASSERT_EQ(list->topLevelItemCount(), 1);
                EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked) << "every candidate starts ticked";
                if (r.untick) list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
                if (r.accept) dialog->accept();
                else dialog->reject();
            }
        });
        choose.start(5);
        user u(QStringLiteral("choose_devices"));
        const firmware_check_result result =
            run_recommended_device_updates(doc.list, nullptr, [this] { return environment(); });
        choose.stop();
        EXPECT_TRUE(selection_seen);
        ASSERT_EQ(u.questions.size(), 1u);
        // Accepting with nothing ticked ends like a cancelled selection: no device is chosen.
        EXPECT_EQ(result.chosen, r.loaded ? 1 : 0);
        EXPECT_EQ(flashed(), r.loaded);
        EXPECT_FALSE(gear->active) << "the gear is not left in its bootloader";
        if (!r.loaded) EXPECT_FALSE(u.progress_seen) << "nothing to load, no progress window";
    }
}

struct settings_that_match : BaseDALI2ControlDeviceSettings {
    bool supports_default_configuration(const CDALIDevice&) const override { return true; }
};
// Announces two steps but advances only once, so the bar comes to rest at 1/2 = 50. The second
// pause keeps it there for 150 ms, long enough for a probe that looks every 10 ms.
struct slow_write_io : GenericDALI2_ControlDeviceIO {
    int get_write_specific_step_count(CDALIDevice&, BaseDeviceSettings&) override { return 2; }
    io_results_t write_device_specific(CDALIDevice&, BaseDeviceSettings&) override
    {
        // A frame's time before the step ends, as on a bus.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (progress_tracker) progress_tracker->advance();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return result;
    }
    static inline io_results_t result = io_success;
};

// The default configuration run's window: the long-operation dialog shows
// the text while the worker writes, its bar follows the write, and the run
// ends with the write's result.
TEST(DefaultConfigurationWindow, ShowsTheTextAndEndsWithTheWrite)
{
    app();
    install_default_configuration_window();
    // Set after the window's installation, so this stub is the one in place during the runs.
    default_configuration_hooks().fill_zr_nfc_defaults = [](CDALIDevice&) { return true; };
    register_control_device_io_families([](std::string_view name) -> std::shared_ptr<BaseDeviceIO> {
        if (name == "DALI2_ZR_IO") return std::make_shared<slow_write_io>();
        return nullptr;
    });
    // This test has no fixture, so a local destructor resets the hooks and the families however
    // the test is left. Declared before the bus and the device, it runs after they are gone.
    struct restore {
        ~restore()
        {
            default_configuration_hooks() = {};
            clear_io_families();
        }
    } restore_hooks;
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    auto network = std::make_shared<CDALINetwork>();
    network->set_bus_interface(bus);
    auto device = network->get_or_add_sub_device(411, 3, 257);
    device->settings = std::make_shared<settings_that_match>();

    for (io_results_t result : {io_success, io_failed}) {
        slow_write_io::result = result;
        std::wstring text;
        // -1 means the dialog was not seen. The probe keeps the highest value it meets, so an
        // early reading of 0 does not hide the later 50.
        int position = -1;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CLongOperationProgressDialog*>(w); d && d->isVisible()) {
                    text = d->text_label()->text().toStdWString();
                    position = std::max(position, d->progress_bar()->value());
                }
        });
        // Started before the run, which blocks this thread; the probe fires from the dialog's
        // event loop.
        probe.start(10);
        EXPECT_EQ(set_default_configuration(device), result == io_success);
        probe.stop();
        EXPECT_EQ(text, L"Setting Default Configuration");
        EXPECT_EQ(position, 50) << "one of the two steps";
    }
    EXPECT_TRUE(can_restore_delivery_state(device));
    EXPECT_FALSE(can_restore_delivery_state(nullptr));
}

}  // namespace
