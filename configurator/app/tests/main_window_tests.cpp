// The main window and the application's dialogs on a real display platform
// (offscreen unless the runner chose another), with networks on the
// virtual bus, simulated gear that answers on it, and real files.

#include <gtest/gtest.h>

#include "configurator/firmware/firmware_download_model.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/io/base_device_io.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/special/sniffer_config_panel.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/pages/framework/read_all_dialog.h"

#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "configurator/addressing/addressing_wizard.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/catalogue/offline_devices_model.h"
#include "configurator/products/catalogue_data.h"
#include "common/text/text.h"
#include "configurator/products/features.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/control/zr4l_io.h"
#include "configurator/io/control/rtc_gear_settings.h"
#include "configurator/io/control/zr_settings.h"
#include "configurator/app/app_dialogs.h"
#include "configurator/app/app_messages.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/main_window.h"
#include "configurator/app/program_windows.h"
#include "configurator/pages/clock_radio_bus/bus/memory_bank_tool.h"
#include "configurator/app/offline_devices_dialog.h"
#include "configurator/app/program_services.h"
#include "configurator/app/scene_config_dialog.h"
#include "configurator/app/update_check.h"
#include "configurator/ui/user_action_waiting_dialog.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/document/network_file.h"
#include "configurator/document/presdan_document.h"
#include "configurator/firmware/firmware_download_dialog.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/pages/multi_device/no_details_page.h"
#include "configurator/ui/hint_pictures.h"
#include "configurator/ui/picture_control.h"
#include "configurator/profile/profile.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/touch_device_settings.h"
#include "configurator/model/device_persistence.h"
#include "configurator/pages/bt40_touch/bt40_settings.h"
#include "configurator/tree/network_mapping.h"
#include "tests/qt_test_app.h"
#include "configurator/app/presdan_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Control gear at one short address that answers the status and level
// queries, as IEC 62386-102 gear does.
class sim_gear : public SimDeviceInterface {
public:
    explicit sim_gear(uint8_t address, uint8_t level) : address_(address), level_(level) {}
    int process_frame(int type, uint32_t data, int, int, int) override
    {
        if (type != 951) return -2;
        const uint8_t a = static_cast<uint8_t>(data >> 8), op = static_cast<uint8_t>(data);
        const bool mine = (a & 1) && ((a >> 1) == address_ || a == 0xFF);
        if (!mine) return -2;
        ++queries;
        switch (op) {
        case 0x90: return 0x04;  // lamp on
        case 0xA0: return level_;
        case 0xA1: return 254;
        case 0xA2: return 1;
        case 0x99: return 6;
        default: return -2;
        }
    }
    std::atomic<int> queries{0};

private:
    uint8_t address_, level_;
};

// A network of gear on the virtual bus; with `answering` each gear is also
// simulated on the bus (such networks are not written to files: the test's
// simulated gear is no class of the network file).
std::shared_ptr<CDALINetwork> simulated_network(const std::wstring& name, int gear, bool answering = true)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = name;
    auto bus = std::make_shared<DALISimBus>();
    bus->slow_mode = false;
    for (int a = 0; a < gear; ++a) {
        if (answering) bus->add_device(std::make_unique<sim_gear>(static_cast<uint8_t>(a), static_cast<uint8_t>(100 + a)));
        auto d = network->get_or_add_sub_device(0, static_cast<uint8_t>(a), device_class::control_gear);
        d->short_address = static_cast<uint8_t>(a);
        d->name = L"Leuchte " + std::to_wstring(a + 1);
    }
    network->set_bus_interface(bus);
    network->type = CDALIPresdanDoc::virtual_network_type;
    return network;
}

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        test_app();
        static bool installed = false;
        if (!installed) install_program_services({});
        installed = true;
        // These tests drive the plain tree widget; the full device tree has its own.
        device_tree_view_hooks().make_tree = nullptr;
    }
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        home_ = fs::temp_directory_path() / ("main_window_tests_" + std::to_string(getpid()) + "_" + test);
        fs::remove_all(home_);
        fs::create_directories(home_);
        setenv("TAVRISH_NAMESPACE", ("main_window_tests_" + std::to_string(getpid()) + "_" + test).c_str(), 1);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, (home_ / v).c_str(), 1);
        settings() = presdan_settings{};
        app_ui ui;
        ui.post = [](std::chrono::milliseconds delay, std::function<void()> fn) {
            QTimer::singleShot(delay, qApp, std::move(fn));
        };
        messages_ = std::make_unique<application_messages>(doc_, ui);
        window_ = std::make_unique<presdan_main_window>(doc_, *messages_, &updates_);
        doc_.changed = [this] { window_->rebuild_tree(); };
    }
    void TearDown() override
    {
        window_.reset();
        messages_.reset();
        {
            std::lock_guard guard(doc_.list.mutex);
            doc_.list.networks.clear();
        }
        work_offline = false;
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    void add(std::shared_ptr<CDALINetwork> n)
    {
        doc_.add_network(std::move(n));
        window_->rebuild_tree();
    }
    QTreeWidget* tree() { return window_->findChild<QTreeWidget*>("device_tree"); }
    // Processes events until done() or the time is up.
    template <class F>
    bool wait_for(F done, std::chrono::milliseconds limit = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    fs::path home_;
    CDALIPresdanDoc doc_;
    update_checker updates_;
    std::unique_ptr<application_messages> messages_;
    std::unique_ptr<presdan_main_window> window_;
};

}  // namespace

// The sniffer panel's button beside "Advanced" opens the scene-interpretation
// popup once the program has started: it shows the record's two masks, and
// a scene chosen there goes back into the record. Before the start-up the
// list of open services names the slot; after it, no longer.
TEST(ProgramServices, TheSnifferPanelsAdvancedButtonOpensTheSceneInterpretation)
{
    const auto listed = [] {
        for (const unfilled_service& s : unfilled_services())
            if (std::string_view(s.service).starts_with("sniffer_panel_hooks()")) return true;
        return false;
    };
    sniffer_panel_hooks() = {};
    EXPECT_TRUE(listed());
    test_app();
    install_program_services({});
    EXPECT_FALSE(listed());

    QWidget page;
    auto* panel = new SnifferConfigPanel(1, &page);
    page.show();
    // Group 0; scenes 0 and 2 as On, scene 4 as Off (masks low byte first).
    panel->set_destination({0x81, 0x05, 0x00, 0x10, 0x00, 0x00});
    ASSERT_EQ(panel->interpretation_box()->currentText(), QStringLiteral("Advanced"));
    ASSERT_TRUE(panel->hint()->isVisible());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(panel->hint(), &press);
    QDialog* popup = nullptr;
    for (QDialog* d : panel->findChildren<QDialog*>())
        if (d->isVisible()) popup = d;
    ASSERT_TRUE(popup) << "a click on the hint picture opens the popup";
    std::vector<QString> shown;
    for (int n = 0; n < 5; ++n) {
        auto* combo = popup->findChild<QComboBox*>(QStringLiteral("scene_%1").arg(n));
        ASSERT_TRUE(combo) << n;
        shown.push_back(combo->currentText());
    }
    EXPECT_EQ(shown, (std::vector<QString>{"On command", "Ignore", "On command", "Ignore", "Off command"}));
    auto* scene1 = popup->findChild<QComboBox*>(QStringLiteral("scene_1"));
    scene1->setCurrentIndex(scene1->findText(QStringLiteral("Off command")));
    emit scene1->activated(scene1->currentIndex());
    QCoreApplication::processEvents();
    SnifferConfigPanel::record out{};
    ASSERT_TRUE(panel->get_destination(out));
    EXPECT_EQ(out, (SnifferConfigPanel::record{0x81, 0x05, 0x00, 0x12, 0x00, 0x00})) << "scene 1 now as Off";
    EXPECT_TRUE(panel->modified());
}

TEST_F(MainWindow, TreeAndPropertyViewShowTheNetworkOfSimulatedGear)
{
    add(simulated_network(L"Halle 1", 3));
    window_->show();
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* network_item = tree()->topLevelItem(0);
    EXPECT_EQ(network_item->text(0), "Halle 1");
    ASSERT_EQ(network_item->childCount(), 3);

    // A network's summary has no bus buttons: the bar is hidden.
    tree()->setCurrentItem(network_item);
    auto* bar = window_->findChild<CDeviceBusUpdateBar*>("bus_update_bar");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(window_->action(32838)->isEnabled()) << "offline devices need a selected network";

    // A device shows the bar; its Read queries the gear off the
    // user-interface thread and fills the page.
    tree()->setCurrentItem(network_item->child(1));
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->read_button()->isEnabled());
    EXPECT_FALSE(bar->write_button()->isEnabled()) << "a summary has nothing to write";
    auto* page = window_->findChild<QWidget*>("item_summary_page");
    ASSERT_TRUE(page);
    auto* actual = page->findChild<QLabel*>("summary_actual_level");
    ASSERT_TRUE(actual);
    EXPECT_EQ(actual->text(), QString::fromUtf8("–"));
    bar->read_button()->click();
    EXPECT_EQ(actual->text(), "101");
    // The status byte 0x04 by its meaning; the byte itself in the tooltip.
    EXPECT_EQ(page->findChild<QLabel*>("summary_status")->text(), "Lampe an");
    EXPECT_EQ(page->findChild<QLabel*>("summary_status")->toolTip(), "0x04");

    // F5 released in the view reads as the button does.
    auto network = doc_.list.networks.front();
    network->find_child_by_gear_address(1);
    auto* gear = static_cast<sim_gear*>(static_cast<DALISimBus*>(network->bus_interface.get())->devices[1].get());
    const int before = gear->queries.load();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(window_->property_view(), &release);
    EXPECT_TRUE(wait_for([&] { return gear->queries.load() >= before + 5; }));

    // Offline work refuses every frame: the read finds no answer.
    window_->action(32800)->setChecked(true);
    EXPECT_TRUE(work_offline.load());
    EXPECT_TRUE(window_->tree_bar()->offline_label()->isVisible());
    const int offline_before = gear->queries.load();
    bar->read_button()->click();
    EXPECT_EQ(gear->queries.load(), offline_before);
    window_->action(32800)->setChecked(false);
    EXPECT_FALSE(window_->tree_bar()->offline_label()->isVisible());

    // Nothing selected: no page, and the command needing a network is off.
    tree()->setCurrentItem(nullptr);
    EXPECT_FALSE(window_->action(32838)->isEnabled());
    EXPECT_FALSE(window_->findChild<QWidget*>("item_summary_page") && bar->isVisible());
}

// A device that no family's page serves (gear the addressing found but could
// not name: device type 248) shows the page for devices without details: its
// identity header and picture, read on selection and by Read; nothing is
// written. A node that is not identified yet keeps the summary.
TEST_F(MainWindow, AnUnknownDeviceShowsThePageWithoutDetails)
{
    // The device pages find their devices in the document.
    set_io_document_networks(&doc_.list);
    struct unset_t {
        ~unset_t() { set_io_document_networks(nullptr); }
    } unset;
    auto network = simulated_network(L"Halle 2", 2);
    network->find_child_by_gear_address(0)->type = 248;
    // Type 248 as well, but nobody answers at address 7.
    device_ptr silent = network->get_or_add_sub_device(248, 7, device_class::control_gear);
    silent->short_address = 7;
    silent->name = L"Stumm";
    add(network);
    window_->show();
    QTreeWidgetItem* network_item = tree()->topLevelItem(0);
    ASSERT_EQ(network_item->childCount(), 3);
    auto* gear = static_cast<sim_gear*>(static_cast<DALISimBus*>(network->bus_interface.get())->devices[0].get());
    auto* bar = window_->findChild<CDeviceBusUpdateBar*>("bus_update_bar");
    ASSERT_TRUE(bar);
    auto shown = [&] { return shown_device_page(window_->property_view()->properties_bar()->current_page()); };
    auto select = [&](const std::wstring& name) {
        for (int i = 0; i < network_item->childCount(); ++i)
            if (network_item->child(i)->text(0).contains(QString::fromStdWString(name)))
                tree()->setCurrentItem(network_item->child(i));
        QApplication::processEvents();
    };

    struct row {
        const wchar_t* device;
        bool answers;
    };
    for (const row& r : {row{L"Leuchte 1", true}, row{L"Stumm", false}}) {
        SCOPED_TRACE(std::string(r.device, r.device + std::wcslen(r.device)));
        const int before = gear->queries.load();
        select(r.device);
        auto* page = dynamic_cast<CNoDetails*>(shown());
        ASSERT_TRUE(page) << "the property bar hosts the page for devices without details; shown: "
                          << (window_->property_view()->properties_bar()->current_page()
                                  ? window_->property_view()->properties_bar()->current_page()->objectName().toStdString()
                                  : std::string("none"))
                          << " item " << (tree()->currentItem() ? tree()->currentItem()->text(0).toStdString() : "-");
        EXPECT_TRUE(page->isVisible());
        EXPECT_FALSE(window_->findChild<QWidget*>("item_summary_page") &&
                     window_->findChild<QWidget*>("item_summary_page")->isVisible());
        EXPECT_TRUE(page->picture()->isVisible()) << "a device shows the fixed picture";
        ASSERT_TRUE(page->info_header);
        EXPECT_TRUE(page->info_header->isVisible()) << "and its identity header";
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(bar->read_button()->isEnabled());
        EXPECT_FALSE(bar->write_button()->isEnabled()) << "the page writes nothing";
        if (r.answers) {
            EXPECT_GT(gear->queries.load(), before) << "selecting the device reads it";
            EXPECT_EQ(page->operation_result, 1) << std::string(page->last_message().begin(), page->last_message().end());
            EXPECT_TRUE(page->controls_enabled());
            // Read reads it again from the bus.
            const int after_select = gear->queries.load();
            bar->read_button()->click();
            EXPECT_GT(gear->queries.load(), after_select);
            EXPECT_EQ(page->operation_result, 1);
            EXPECT_TRUE(page->controls_enabled());
            EXPECT_FALSE(bar->write_button()->isEnabled());
        } else {
            // No answer: a failed read, told to the user, controls disabled.
            EXPECT_EQ(page->operation_result, 0);
            EXPECT_FALSE(page->last_message().empty());
            EXPECT_FALSE(page->controls_enabled());
            bar->read_button()->click();
            EXPECT_EQ(page->operation_result, 0);
            EXPECT_FALSE(page->controls_enabled());
        }
    }

    // A node without a device type has not been identified: its summary.
    select(L"Leuchte 2");
    EXPECT_FALSE(dynamic_cast<CNoDetails*>(shown()));
    auto* summary = window_->findChild<QWidget*>("item_summary_page");
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->isVisible());
}

TEST_F(MainWindow, ABusReadHoldsTheTokenAndABusyBusIsRefused)
{
    auto network = simulated_network(L"Halle", 1);
    add(network);
    tree()->setCurrentItem(tree()->topLevelItem(0)->child(0));
    auto* bar = window_->findChild<CDeviceBusUpdateBar*>("bus_update_bar");
    ASSERT_TRUE(network->bus_interface->set_io_operation(true, "another sequence"));
    auto* gear = static_cast<sim_gear*>(static_cast<DALISimBus*>(network->bus_interface.get())->devices[0].get());
    bar->read_button()->click();
    EXPECT_EQ(gear->queries.load(), 0) << "no frame while another sequence holds the bus";
    network->bus_interface->set_io_operation(false, {});
    bar->read_button()->click();
    EXPECT_EQ(gear->queries.load(), 5);
    EXPECT_TRUE(network->bus_interface->set_io_operation(true, "free again")) << "the read gave the token back";
    network->bus_interface->set_io_operation(false, {});
}

TEST_F(MainWindow, SaveOpenAndMergeThroughTheFileCommands)
{
    add(simulated_network(L"Erste", 2, false));
    const fs::path first = home_ / "erste.dnc";
    std::vector<fs::path> answer{first};
    window_->prompt_file_names = [&](bool, const fs::path&) { return answer; };
    ASSERT_TRUE(window_->file_save());
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(doc_.path, first);
    EXPECT_FALSE(doc_.modified);
    ASSERT_FALSE(window_->recent().paths().empty());
    EXPECT_EQ(window_->recent().paths().front(), first);

    doc_.OnNewDocument();
    add(simulated_network(L"Zweite", 1, false));
    const fs::path second = home_ / "zweite.dnc";
    ASSERT_TRUE(window_->save_to(second));

    // One file: it replaces the document.
    answer = {first};
    window_->file_open();
    ASSERT_EQ(doc_.network_count(), 1u);
    EXPECT_EQ(doc_.list.networks[0]->name, L"Erste");
    EXPECT_EQ(doc_.path, first);
    EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(profile::get_string(L"Settings", L"recent-path", L""), home_.wstring() + L"/");

    // Three files: one document without a file, marked modified.
    answer = {first, second, second};
    window_->file_open();
    EXPECT_EQ(doc_.network_count(), 3u);
    EXPECT_TRUE(doc_.path.empty());
    EXPECT_TRUE(doc_.modified);
    EXPECT_EQ(tree()->topLevelItemCount(), 3);

    // A damaged file leaves the networks as they were (the unsaved merge is
    // not saved first).
    const fs::path bad = home_ / "kaputt.dnc";
    { std::ofstream(bad) << "DALI?"; }
    answer = {bad};
    window_->ask_save_changes = [] { return IDNO; };
    window_->file_open();
    EXPECT_EQ(doc_.network_count(), 3u);
}

// A touch panel's settings follow its firmware when a network file is
// opened: firmware above 1023 is the BT40 panel, whose page opens on new,
// empty settings with four layout slots; firmware up to 1023 the older panel.
// Saved again, the file holds the class the device now has.
TEST_F(MainWindow, ATouchPanelOpenedFromAFileGetsTheSettingsClassOfItsFirmware)
{
    set_io_document_networks(&doc_.list);
    struct unset_t {
        ~unset_t() { set_io_document_networks(nullptr); }
    } unset;
    work_offline = true;  // the file's network has no bus to read from
    // The settings class a file holds for its one device: read without the
    // loader's conversion.
    const auto stored_class = [](const fs::path& file) {
        const auto convert = persistence_hooks().convert_settings;
        persistence_hooks().convert_settings = nullptr;
        network_list read;
        try {
            read = open_network_file(file, {});
        } catch (...) {
        }
        persistence_hooks().convert_settings = convert;
        if (read.size() != 1 || read.front()->get_children().size() != 1) return std::string("unreadable");
        const device_ptr d = read.front()->get_children().front();
        return d->settings ? std::string(d->settings->GetRuntimeClass()->m_lpszClassName) : std::string("none");
    };
    const auto holds_class = [](const std::shared_ptr<CDALIDevice>& d, const char* name) {
        return d && d->settings && std::string(d->settings->GetRuntimeClass()->m_lpszClassName) == name;
    };
    struct row {
        int32_t firmware;
        bool stored_older;     // the file holds the older panel's class, else the BT40 class
        const char* becomes;   // the class the device has once opened
        const char* page;      // the page the device opens
    };
    const row rows[] = {
        {1024, true, "DALITouchBT40DeviceSettings", "DALITouchBT40Properties"},
        {0x0501, true, "DALITouchBT40DeviceSettings", "DALITouchBT40Properties"},
        {1023, false, "DALITouchDeviceSettings", "DALITouchProperties"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE("firmware " + std::to_string(r.firmware));
        doc_.OnNewDocument();
        auto network = std::make_shared<CDALINetwork>();
        network->name = L"Tableau";
        std::shared_ptr<CDALIDevice> panel = network->get_or_add_sub_device(2, 6, 5);
        panel->type = 2;
        panel->short_address = 6;
        panel->firmware = r.firmware;
        panel->name = L"Bedienfeld";
        if (r.stored_older) {
            auto older = std::make_shared<DALITouchDeviceSettings>();
            older->layout = 3;
            panel->settings = older;
        } else {
            auto bt40 = std::make_shared<DALITouchBT40DeviceSettings>();
            bt40->layout_slot_count = 16;
            bt40->pin_code = 1234;
            panel->settings = bt40;
        }
        const fs::path first = home_ / "tableau.dnc";
        save_network_file(first, network_list{network});
        ASSERT_EQ(stored_class(first), r.stored_older ? "DALITouchDeviceSettings" : "DALITouchBT40DeviceSettings");

        // Opened through the program's File Open.
        window_->prompt_file_names = [&](bool, const fs::path&) { return std::vector<fs::path>{first}; };
        window_->ask_save_changes = [] { return IDNO; };
        window_->file_open();
        ASSERT_EQ(doc_.network_count(), 1u);
        std::shared_ptr<CDALIDevice> opened;
        for (const device_ptr& d : doc_.list.networks[0]->get_children())
            if (d->short_address == 6) opened = d;
        ASSERT_TRUE(opened);
        ASSERT_TRUE(holds_class(opened, r.becomes));
        if (const auto* bt40 = dynamic_cast<const DALITouchBT40DeviceSettings*>(opened->settings.get())) {
            // Nothing of the older panel's settings is taken over.
            DALITouchBT40DeviceSettings expected;
            expected.layout_slot_count = 4;
            EXPECT_TRUE(*bt40 == expected);
        } else {
            EXPECT_TRUE(*dynamic_cast<const DALITouchDeviceSettings*>(opened->settings.get()) == DALITouchDeviceSettings{});
        }

        // Chosen in the tree, the device opens its page.
        window_->show();
        QTreeWidgetItem* network_item = tree()->topLevelItem(0);
        ASSERT_TRUE(network_item);
        ASSERT_EQ(network_item->childCount(), 1);
        tree()->setCurrentItem(network_item->child(0));
        QApplication::processEvents();
        BaseDevicePage* page = shown_device_page(window_->property_view()->properties_bar()->current_page());
        ASSERT_TRUE(page);
        const std::string page_class = typeid(*page).name();
        EXPECT_NE(page_class.find(r.page), std::string::npos) << page_class;
        EXPECT_TRUE(page->isVisible());
        EXPECT_TRUE(holds_class(opened, r.becomes)) << "the page keeps the class";

        // Saved and opened again: the file now holds that class.
        const fs::path second = home_ / "tableau-2.dnc";
        ASSERT_TRUE(window_->save_to(second));
        ASSERT_EQ(stored_class(second), r.becomes);
        const network_list again = open_network_file(second, {});
        ASSERT_EQ(again.size(), 1u);
        ASSERT_EQ(again.front()->get_children().size(), 1u);
        const device_ptr reopened = again.front()->get_children().front();
        ASSERT_TRUE(holds_class(reopened, r.becomes));
        if (const auto* bt40 = dynamic_cast<const DALITouchBT40DeviceSettings*>(reopened->settings.get()))
            EXPECT_EQ(bt40->layout_slot_count, 4);
        window_->hide();
    }
}

TEST_F(MainWindow, UnsavedChangesAreAskedForBeforeEveryWayOut)
{
    const fs::path other = home_ / "andere.dnc";
    add(simulated_network(L"Andere", 1, false));
    ASSERT_TRUE(window_->save_to(other));
    const fs::path saved = home_ / "gesichert.dnc";
    window_->prompt_file_names = [&](bool open, const fs::path&) { return std::vector<fs::path>{open ? other : saved}; };
    window_->show();
    struct way {
        const char* name;
        std::function<void()> go;
        // What the document or window shows once the way was taken.
        std::function<bool()> taken;
    };
    const std::vector<way> ways{
        {"New", [&] { window_->action(57600)->trigger(); }, [&] { return doc_.network_count() == 0; }},
        {"Open", [&] { window_->action(57601)->trigger(); }, [&] { return doc_.path == other; }},
        {"recent file",
         [&] {
             for (QAction* a : window_->recent_menu()->actions())
                 if (a->text().endsWith(QString::fromStdString(other.string()))) return a->trigger();
             ADD_FAILURE() << "no recent entry of the other file";
         },
         [&] { return doc_.path == other; }},
        {"Exit", [&] { window_->action(57665)->trigger(); }, [&] { return !window_->isVisible(); }},
        {"window closed", [&] { window_->close(); }, [&] { return !window_->isVisible(); }},
    };
    for (const way& w : ways) {
        for (const int answer : {IDCANCEL, IDNO, IDYES}) {
            SCOPED_TRACE(std::string(w.name) + " answered " + std::to_string(answer));
            window_->show();
            doc_.OnNewDocument();
            add(simulated_network(L"Ungespeichert", 2, false));
            doc_.set_modified(true);
            fs::remove(saved);
            int asked = 0;
            window_->ask_save_changes = [&] {
                ++asked;
                return answer;
            };
            w.go();
            EXPECT_EQ(asked, 1);
            if (answer == IDCANCEL) {
                EXPECT_FALSE(w.taken()) << "Cancel changes nothing";
                EXPECT_TRUE(doc_.modified);
                ASSERT_EQ(doc_.network_count(), 1u);
                EXPECT_EQ(doc_.list.networks[0]->name, L"Ungespeichert");
                continue;
            }
            EXPECT_TRUE(w.taken());
            EXPECT_EQ(fs::exists(saved), answer == IDYES) << "Save writes the document before it goes";
            if (answer == IDYES) EXPECT_EQ(open_network_file(saved, {}).size(), 1u);
        }
    }

    // Nothing to save: no question.
    window_->show();
    doc_.OnNewDocument();
    int asked = 0;
    window_->ask_save_changes = [&] {
        ++asked;
        return IDCANCEL;
    };
    window_->action(57600)->trigger();
    window_->close();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(MainWindow, AutoRecoveryIsWrittenPeriodicallyOnlyWhenTheDocumentChanged)
{
    add(simulated_network(L"Halle", 1, false));
    const fs::path file = get_backup_folder() / "auto_recovery.dnc";
    window_->auto_recovery_interval = 50ms;
    window_->save_auto_recovery_now();
    ASSERT_TRUE(wait_for([&] {
        window_->wait_for_auto_recovery();
        return fs::exists(file);
    }));
    const auto written = fs::last_write_time(file);
    std::this_thread::sleep_for(20ms);
    // The timer fires again; the unchanged document is not written again.
    QApplication::processEvents();
    wait_for([] { return false; }, 200ms);
    window_->wait_for_auto_recovery();
    EXPECT_EQ(fs::last_write_time(file), written);
    add(simulated_network(L"Neu", 0, false));
    ASSERT_TRUE(wait_for([&] {
        window_->wait_for_auto_recovery();
        return fs::last_write_time(file) != written;
    }));
    const network_list back = open_network_file(file, {});
    EXPECT_EQ(back.size(), 2u);
}

TEST_F(MainWindow, PlacementAndSplitterAreKeptInTheProfile)
{
    window_->show();
    window_->setGeometry(60, 70, 700, 500);
    window_->splitter()->setSizes({150, 550});
    QApplication::processEvents();
    window_->close();
    EXPECT_EQ(profile::get_int(L"DALI-Presdan-Main", L"status", 0), 1);
    EXPECT_EQ(profile::get_int(L"DALI-Presdan-Main", L"right", 0) - profile::get_int(L"DALI-Presdan-Main", L"left", 0), 700);
    EXPECT_EQ(profile::get_int(L"DALI-Presdan-Main", L"splitpos", 0), window_->tree_bar()->width());
    presdan_main_window again(doc_, *messages_, &updates_);
    EXPECT_EQ(again.width(), 700);
    EXPECT_EQ(again.height(), 500);
}

TEST_F(MainWindow, PrintsThePageFrameToPdf)
{
    const fs::path pdf = home_ / "seite.pdf";
    ASSERT_TRUE(window_->property_view()->print_to_pdf(QString::fromStdString(pdf.string())));
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    EXPECT_GT(fs::file_size(pdf), 500u);
    EXPECT_FALSE(window_->property_view()->print_to_pdf(QString::fromStdString((home_ / "no" / "x.pdf").string())));
}

TEST_F(MainWindow, UpdateMarkOnce)
{
    EXPECT_FALSE(window_->update_notice_shown());
    window_->show_update_notice();
    EXPECT_TRUE(window_->update_notice_shown());
    const QIcon marked = window_->action(32799)->icon();
    window_->show_update_notice();
    EXPECT_EQ(window_->action(32799)->icon().cacheKey(), marked.cacheKey()) << "a second notice changes nothing";
}

TEST_F(MainWindow, OptionsDialogWritesTheProfileOnOkOnly)
{
    {
        OptionsDialog dialog(window_.get());
        QStringList labels;
        for (const QLabel* l : dialog.findChildren<QLabel*>()) labels << l->text();
        EXPECT_TRUE(labels.contains("Interface-Sprache:")) << labels.join('|').toStdString();
        EXPECT_TRUE(labels.contains(QString::fromUtf8("\u2022 Das Programm muss geschlossen und neu gestartet werden, "
                                                      "damit die Sprachumschaltung wirksam wird.")))
            << labels.join('|').toStdString();
        EXPECT_EQ(dialog.language->currentIndex(), 0);
        EXPECT_TRUE(dialog.read_on_select->isChecked());
        dialog.auto_open->setChecked(true);
        dialog.reject();
    }
    EXPECT_EQ(profile::get_int(L"Settings", L"AutoOpenLastFile", -1), -1);
    OptionsDialog dialog(window_.get());
    dialog.language->setCurrentIndex(1);
    dialog.hints->setChecked(false);
    dialog.accept();
    EXPECT_EQ(settings().language_id, 1);
    EXPECT_EQ(profile::get_int(L"Language", L"ID", -1), 1);
    EXPECT_EQ(profile::get_int(L"Settings", L"ShowHelpHints", -1), 0);
}

TEST_F(MainWindow, SoftwareUpdatesDialogWithoutInformation)
{
    SoftwareUpdatesDialog dialog(updates_, window_.get());
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.status->text(), "No information about new version.");
    EXPECT_FALSE(dialog.links[0]->isVisible());
    // Without a configured server the check fetches nothing and ends.
    dialog.check();
    EXPECT_TRUE(wait_for([&] { return dialog.check_button->isEnabled(); }));
}

TEST_F(MainWindow, OfflineStartOptionsSlideAndChoose)
{
    window_->show();
    window_->show_offline_start_options(true);
    OfflineStartOptionsDialog* dialog = window_->offline_start_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->bus_panel->x(), 0);
    EXPECT_FALSE(dialog->options_panel->isVisible());
    dialog->findChild<QPushButton*>("offline_work_button")->click();
    EXPECT_TRUE(dialog->options_panel->isVisible());
    // The steps come from the timer's worker; count the positions seen.
    EXPECT_TRUE(dialog->sliding());
    std::set<int> positions;
    const auto started = std::chrono::steady_clock::now();
    while (dialog->sliding() && std::chrono::steady_clock::now() - started < 5s) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        positions.insert(dialog->bus_panel->x());
    }
    EXPECT_FALSE(dialog->sliding());
    EXPECT_EQ(dialog->bus_panel->x() + dialog->bus_panel->width(), 0);
    EXPECT_EQ(dialog->options_panel->x(), 0);
    // 25 pixels a step: the panel passed through its intermediate places.
    EXPECT_GE(positions.size(), 3u);
    EXPECT_LE(positions.size(), static_cast<size_t>(dialog->bus_panel->width() / 25 + 2));
    // A step that arrives after the slide ended moves nothing.
    dialog->slide_step();
    EXPECT_EQ(dialog->options_panel->x(), 0);

    int chosen = -1;
    dialog->choose = [&](int c) { chosen = c; };
    dialog->findChild<QRadioButton*>("choice_project")->setChecked(true);
    dialog->findChild<QPushButton*>("options_ok")->click();
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(dialog->isVisible());
    dialog->reset_panels();
    EXPECT_EQ(dialog->bus_panel->x(), 0);

    // Choice 1 opens the file dialog in the last folder; 0 in the demo folder.
    fs::path asked;
    window_->prompt_file_names = [&](bool, const fs::path& folder) {
        asked = folder;
        return std::vector<fs::path>{};
    };
    profile::write_string(L"Settings", L"recent-path", L"/some/where/");
    window_->offline_start_choice(1);
    EXPECT_EQ(asked, "/some/where/");
    window_->offline_start_choice(0);
    EXPECT_EQ(asked, get_demo_files_folder());
    window_->offline_start_choice(1);
    EXPECT_EQ(asked, "/some/where/") << "the demo folder is used once";
    window_->show_offline_start_options(false);
    EXPECT_FALSE(dialog->isVisible());
}

// The bus-off hint hands over to the tree bar, which shows the start options
// modally; a choice made there reaches the application as its thread message.
TEST_F(MainWindow, BusOffHintShowsTheStartOptionsModally)
{
    window_->show();
    bool seen_modal = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == "offline_start_options" &&
                                                     d != window_->offline_start_dialog()) {
                seen_modal = d->isModal();
                d->reject();
            }
    });
    answer.start(5);
    BusOffHintDialog hint(window_->tree_bar());
    hint.post_to_tree_bar();
    const auto started = std::chrono::steady_clock::now();
    while (!seen_modal && std::chrono::steady_clock::now() - started < 5s)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    answer.stop();
    EXPECT_TRUE(seen_modal);
}

TEST_F(MainWindow, OfflineDevicesDialogAddsToTheNetworkAndTheTree)
{
    auto network = simulated_network(L"Offline", 0);
    add(network);
    OfflineDevicesAddDialog dialog(network, window_.get());
    int added = 0;
    dialog.device_added = [&] {
        ++added;
        window_->rebuild_tree();
    };
    // The catalogue's categories come first, in their order, the further
    // families after them.
    const auto listed = [&](size_t n) {
        std::vector<int> ids;
        for (int i = 0; i < dialog.category->count() && ids.size() < n; ++i) ids.push_back(dialog.category->itemData(i).toInt());
        return ids;
    };
    EXPECT_EQ(listed(8), (std::vector<int>{1, 2, 3, 4, 5, 6, 28, 30}));
    EXPECT_GT(dialog.category->count(), 8);
    EXPECT_EQ(dialog.address->currentText(), "A0");
    EXPECT_TRUE(dialog.options[0]->isVisibleTo(&dialog));
    ASSERT_TRUE(dialog.add_device());
    ASSERT_TRUE(dialog.add_device());
    EXPECT_EQ(added, 2);
    EXPECT_EQ(dialog.address->currentText(), "A2");
    EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 2);
    dialog.control_radio->setChecked(true);
    EXPECT_EQ(listed(19), (std::vector<int>{13, 8, 9, 10, 11, 12, 14, 16, 17, 19, 21, 22, 23, 24, 25, 26, 27, 31, 32}));
    EXPECT_GT(dialog.category->count(), 19);
    EXPECT_TRUE(dialog.address->currentText().endsWith(QString::fromUtf8("²")));
}

// A soft-start module added through the dialog to a network without a bus
// has no twin to read: it starts with the module's factory configuration.
TEST_F(MainWindow, OfflineSoftStartModuleStartsWithItsFactoryConfiguration)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Ohne Bus";
    add(network);
    OfflineDevicesAddDialog dialog(network, window_.get());
    dialog.control_radio->click();
    const int softstart = dialog.category->findText("Softstart module");
    ASSERT_GE(softstart, 0);
    dialog.category->setCurrentIndex(softstart);
    dialog.add_button->click();
    ASSERT_EQ(network->get_children().size(), 1u);
    const device_ptr device = network->get_children().front();
    ASSERT_EQ(device->type, 414);
    EXPECT_TRUE(device->is_offline());
    auto* s = dynamic_cast<const BaseDALI2ControlDeviceSettings*>(device->settings.get());
    ASSERT_TRUE(s);
    ASSERT_EQ(std::string(device->settings->GetRuntimeClass()->m_lpszClassName), "DALISoftstart_DeviceSettings");

    // Parameter cells 0..3 the group mask, 4 power-cycle notification, 5
    // application controller enable, 6 operating mode, 7 capabilities.
    const std::pair<unsigned, uint8_t> parameters[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0x00}, {5, 0xFF}, {6, 0}, {7, 3}};
    for (auto [cell, value] : parameters) {
        ASSERT_TRUE(s->parameters.cells[cell].has_value()) << cell;
        EXPECT_EQ(s->parameters.cells[cell].value(), value) << cell;
    }
    // Bank 2: last location 0x1F, lock byte 0xFF, an empty text in 3..31.
    // Bank 3: last location 0x21, lock 0xFF, 0x00, 0x03 0x03 0x19 0x32, the
    // delay 10 minutes, 0x1E, six zeros, destination 0 broadcast, 1 and 2 off.
    std::vector<uint8_t> bank2(32, 0);
    bank2[0] = 0x1F;
    bank2[2] = 0xFF;
    const std::vector<uint8_t> bank3{0x21, 0x00, 0xFF, 0x00, 0x03, 0x03, 0x19, 0x32, 0x0A, 0x1E, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (const auto& [number, image] : {std::pair{uint8_t{2}, bank2}, std::pair{uint8_t{3}, bank3}}) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(s->has_memory_bank(number));
        const DALI2MemoryBank& bank = s->find_bank(number);
        EXPECT_FALSE(bank[1].has_value()) << "the indicator byte is the device's own";
        for (size_t c = 0; c < image.size(); ++c) {
            if (c == 1) continue;
            ASSERT_TRUE(bank[c].has_value()) << c;
            EXPECT_EQ(bank[c].value(), image[c]) << c;
        }
        EXPECT_FALSE(bank[image.size()].has_value());
    }
    EXPECT_FALSE(device->settings->is_read_required()) << "the configuration is whole";
}

TEST_F(MainWindow, VirtualBusCommandAndTheBusToolsThatAreNotThere)
{
    window_->action(32827)->trigger();
    window_->action(32827)->trigger();
    ASSERT_EQ(doc_.network_count(), 2u);
    EXPECT_NE(doc_.list.networks[0]->bus_interface, doc_.list.networks[1]->bus_interface);
    EXPECT_EQ(doc_.list.networks[0]->name, doc_.list.networks[1]->name);
    EXPECT_TRUE(doc_.modified);
    for (int command : {32781, 32782, 32820, 32797, 32806, 32794})
        EXPECT_FALSE(window_->action(command)->isEnabled()) << command;
    // Read all is offered without a selection (it says what it needs).
    EXPECT_TRUE(window_->action(32805)->isEnabled());
    EXPECT_EQ(window_->action(251)->shortcut(), QKeySequence("Ctrl+B"));
    EXPECT_EQ(window_->action(32781)->shortcut(), QKeySequence("F3"));
}

// The tools built into the program, filled as the start-up fills them; the
// hooks are program-wide, so each test puts back what it found.
class MainWindowBusTools : public MainWindow {
protected:
    void SetUp() override
    {
        saved_ = bus_tool_hooks();
        install_bus_tools();
        MainWindow::SetUp();
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        bus_tool_hooks() = saved_;
    }
    // Triggers the command and returns the class name of the modal dialog it
    // opened (closed again at once), or nothing when none opened.
    QString modal_opened_by(int command)
    {
        QString seen;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (dynamic_cast<CDaliAddrWizard*>(modal)) seen = "CDaliAddrWizard";
                else if (dynamic_cast<CFirmwareDownload*>(modal)) seen = "CFirmwareDownload";
                else if (dynamic_cast<SceneConfigDialog*>(modal)) seen = "SceneConfigDialog";
                else if (dynamic_cast<bus_read_all_dialog*>(modal)) seen = "bus_read_all_dialog";
                else seen = modal->metaObject()->className();
                static_cast<QDialog*>(modal)->reject();
            }
        });
        probe.start();
        // A safety net: a dialog that did not open must not hang the run.
        QTimer::singleShot(10s, [&] { probe.stop(); });
        window_->action(command)->trigger();
        return seen;
    }
    bus_tool_services saved_;
};

TEST_F(MainWindowBusTools, AddressingAndFirmwareCommandsWaitForASelectedNetwork)
{
    for (int command : {32781, 32783}) EXPECT_FALSE(window_->action(command)->isEnabled()) << command;
    add(simulated_network(L"Halle 1", 2));
    tree()->setCurrentItem(tree()->topLevelItem(0));
    for (int command : {32781, 32783, 32797, 32806, 32794})
        EXPECT_TRUE(window_->action(command)->isEnabled()) << command;
    // The command box is not built: it stays disabled with a network selected.
    EXPECT_FALSE(window_->action(32782)->isEnabled());
    EXPECT_TRUE(window_->action(32820)->isEnabled());
    EXPECT_FALSE(window_->action(32783)->text().isEmpty());
}

TEST_F(MainWindowBusTools, MemoryBankToolOpensBesideTheWindowForTheSelectedDevice)
{
    add(simulated_network(L"Halle 1", 2));
    QTreeWidgetItem* network_item = tree()->topLevelItem(0);
    ASSERT_TRUE(network_item && network_item->childCount() == 2);
    tree()->setCurrentItem(network_item->child(1));
    const size_t open = tool_windows().size();
    window_->action(32820)->trigger();
    QPointer<MemoryBankToolDialog> tool;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<MemoryBankToolDialog*>(w)) tool = t;
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->isVisible());
    EXPECT_FALSE(tool->isModal());
    EXPECT_EQ(tool->network(), doc_.list.networks[0]);
    EXPECT_EQ(tool->devices()->count(), 2);
    EXPECT_EQ(tool->devices()->currentText(), QStringLiteral("A1 Leuchte 2"));
    EXPECT_EQ(tool_windows().size(), open + 1);
    // Its network gone from the document, the tool is closed.
    EXPECT_EQ(tool_windows().close_orphans({}), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tool);
}

TEST_F(MainWindowBusTools, AddressingCommandOpensTheWizardForTheSelectedNetwork)
{
    add(simulated_network(L"Halle 1", 2));
    tree()->setCurrentItem(tree()->topLevelItem(0));
    doc_.set_modified(false);
    EXPECT_EQ(modal_opened_by(32781), "CDaliAddrWizard");
    // Cancelled: the document keeps its devices and is not marked changed.
    EXPECT_FALSE(doc_.modified);
    EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 2);
}

TEST_F(MainWindowBusTools, FirmwareCommandOpensTheUpdateDialog)
{
    add(simulated_network(L"Halle 1", 2));
    tree()->setCurrentItem(tree()->topLevelItem(0));
    EXPECT_EQ(modal_opened_by(32783), "CFirmwareDownload");
}

TEST_F(MainWindowBusTools, ScenesCommandOpensTheSceneDialogForTheSelectedNetwork)
{
    add(simulated_network(L"Halle 1", 2));
    tree()->setCurrentItem(tree()->topLevelItem(0));
    EXPECT_EQ(modal_opened_by(32797), "SceneConfigDialog");
}

TEST_F(MainWindowBusTools, ReadAllCommandOpensTheReadAllDialogForTheSelectedNetwork)
{
    add(simulated_network(L"Halle 1", 2));
    tree()->setCurrentItem(tree()->topLevelItem(0));
    ASSERT_TRUE(window_->action(32805)->isEnabled());
    EXPECT_EQ(modal_opened_by(32805), "bus_read_all_dialog");
    // Closed before Start: nothing was read, the document is as it was.
    EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 2);
}

TEST_F(MainWindowBusTools, FirmwareCommandWithCtrlTakesEveryNetwork)
{
    EXPECT_FALSE(window_->action(32786)->isEnabled());
    add(simulated_network(L"Halle 1", 2));
    add(simulated_network(L"Halle 2", 1));
    window_->rebuild_tree();
    // No selection is needed: the command works on the whole document.
    EXPECT_TRUE(window_->action(32786)->isEnabled());
    auto networks_in_dialog = [&](int command) {
        size_t seen = 0;
        QTimer probe;
        probe.setInterval(20);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (auto* dialog = dynamic_cast<CFirmwareDownload*>(QApplication::activeModalWidget())) {
                seen = dialog->model().nodes.size();
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        probe.start();
        QTimer::singleShot(10s, [&] { probe.stop(); });
        window_->action(command)->trigger();
        return seen;
    };
    EXPECT_EQ(networks_in_dialog(32786), 2u);
    tree()->setCurrentItem(tree()->topLevelItem(1));
    EXPECT_EQ(networks_in_dialog(32783), 1u);
}

TEST_F(MainWindow, NetworkMappingOffersTheOtherNetworksSorted)
{
    auto given = simulated_network(L"Mitte", 0, false);
    auto zulu = simulated_network(L"Zulu", 0, false), alpha = simulated_network(L"Alpha", 0, false);
    const std::vector<std::shared_ptr<CDALINetwork>> all{zulu, given, alpha};
    NetworkMappingDialog dialog(given, all, window_.get());
    ASSERT_EQ(dialog.partners->count(), 2);
    EXPECT_EQ(dialog.partners->itemText(0), "Alpha");
    EXPECT_EQ(dialog.partners->currentIndex(), 0);
    dialog.change();
    EXPECT_EQ(dialog.chosen_network_id(), alpha->id);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    NetworkMappingDialog alone(given, {given}, window_.get());
    EXPECT_FALSE(alone.partners->isEnabled());
    alone.change();
    EXPECT_EQ(alone.chosen_network_id(), 0u);
    EXPECT_EQ(alone.result(), QDialog::Rejected);
}

TEST_F(MainWindow, WaitingDialogEndsWithItsWorkAndCancelAsksItToStop)
{
    {
        user_action_waiting_dialog dialog(L"Bitte Taste am Gerät drücken", 1);
        EXPECT_EQ(dialog.run_modal({100, 400}, [](std::stop_token) {}), 1);
    }
    {
        user_action_waiting_dialog dialog(L"Warten", 1);
        EXPECT_FALSE(dialog.cancel_button()->isHidden());
        bool saw_stop = false;
        QTimer::singleShot(100, &dialog, [&] { dialog.cancel_button()->click(); });
        const int result = dialog.run_modal({0, 300}, [&](std::stop_token stop) {
            for (int i = 0; i < 500 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(10ms);
            saw_stop = stop.stop_requested();
        });
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(saw_stop);
    }
    {
        // Without Cancel, Escape still asks the work to stop.
        user_action_waiting_dialog dialog(L"Warten", 0);
        EXPECT_TRUE(dialog.cancel_button()->isHidden());
        QTimer::singleShot(100, &dialog, [&] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &escape);
        });
        EXPECT_EQ(dialog.run_modal({0, 300}, [](std::stop_token stop) {
            for (int i = 0; i < 500 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(10ms);
        }), 2);
    }
}

// Run by the screenshot test under Xvfb: the window with a network of
// simulated gear, saved as an artefact.
// Disabled in the offscreen run; the Xvfb test entry runs it.
TEST_F(MainWindow, PagesRebuildTheTreeAndHostTheGatewayPage)
{
    attach_pages_to_main_window(*window_);
    // The program's document is the one the pages look devices up in.
    set_io_document_networks(&doc_.list);
    struct unset_t {
        ~unset_t() { set_io_document_networks(nullptr); }
    } unset;
    const page_framework_services& pages = page_services();
    ASSERT_TRUE(pages.rebuild_tree && pages.repaint_tree && pages.view_refresh);

    // A network the document holds but the tree does not show yet: a page's
    // rebuild shows it (queued to the window) and selects the device's network.
    auto network = simulated_network(L"Halle 7", 2);
    doc_.add_network(network);
    ASSERT_EQ(tree()->topLevelItemCount(), 0);
    const uint32_t device_id = network->get_children().front()->id;
    pages.rebuild_tree(0, device_id);
    EXPECT_EQ(tree()->topLevelItemCount(), 0) << "the rebuild waits for the window's thread";
    ASSERT_TRUE(wait_for([&] { return tree()->topLevelItemCount() == 1; }));
    EXPECT_EQ(window_->tree_bar()->tree().get_selected_network(), network);
    // Repaint and view refresh from another thread neither crash nor block.
    std::thread([&] {
        pages.repaint_tree();
        pages.view_refresh();
    }).join();
    QApplication::processEvents();

    // An interface update's environment refreshes the property view.
    const auto& make = firmware_dialog_hooks().make_environment;
    ASSERT_TRUE(make);
    EXPECT_TRUE(static_cast<bool>(make().refresh_property_view));

    // The multi-line gateway gets the gateway page inside the property view;
    // an ordinary network gets its bus page.
    auto gateway = std::make_shared<DALIHollin>();
    doc_.add_network(gateway);
    const auto& make_page = property_page_hooks().make_page;
    ASSERT_TRUE(make_page);
    QWidget host;
    tree_item_record record{tree_item_kind::multi_line_gateway, gateway->id, 0};
    property_page* page = make_page(record, doc_, *window_->property_view(), &host);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<DALIHollinPage*>(), nullptr);
    delete page;
    record = {tree_item_kind::network, network->id, 0};
    page = make_page(record, doc_, *window_->property_view(), &host);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<DALIHollinPage*>(), nullptr);
    delete page;
}

// Control devices on the virtual bus open the pages of their families, not
// the summary; the LCD room controller opens the multi-device page with its
// general and room tabs only where the profile's switch asks for it.
TEST_F(MainWindow, ControlDevicesOpenTheirFamilyPages)
{
    set_io_document_networks(&doc_.list);
    struct unset_t {
        ~unset_t() { set_io_document_networks(nullptr); }
    } unset;
    auto network = simulated_network(L"Steuerung", 0);
    add(network);
    const auto& build = offline_catalogue_hooks().build;
    ASSERT_TRUE(build);
    const auto& make_page = property_page_hooks().make_page;
    ASSERT_TRUE(make_page);
    QWidget host;
    // The class name of the page the device gets, "summary" for none of its own.
    const auto page_of = [&](const std::shared_ptr<CDALIDevice>& device, QStringList* tabs = nullptr) {
        tree_item_record record{tree_item_kind::device, network->id, device->id};
        std::unique_ptr<property_page> page(make_page(record, doc_, *window_->property_view(), &host));
        if (!page) return std::string("summary");
        BaseDevicePage* own = shown_device_page(page.get());
        // The page's own tabs (its panels may hold tab bars of their own).
        if (QTabBar* bar = own && tabs ? own->findChild<QTabBar*>() : nullptr)
            for (int i = 0; i < bar->count(); ++i) tabs->push_back(bar->tabText(i));
        return own ? std::string(typeid(*own).name()) : std::string("summary");
    };
    struct family {
        int category;
        const char* page;
    };
    for (const family& f : {family{8, "DALISwitchProperties"}, family{11, "DALIQVProperties"},
                            family{13, "MultiDeviceMainPage"}, family{14, "_3x0_10VDALI_DevicePage"},
                            family{16, "MultiDeviceMainPage"}}) {
        SCOPED_TRACE(f.category);
        offline_device_request request;
        request.category = f.category;
        request.address = static_cast<uint8_t>(network->get_next_free_short_address(device_class::dali2_control_device, 0));
        const std::shared_ptr<CDALIDevice> node = build(*network, request);
        ASSERT_TRUE(node);
        EXPECT_NE(node->device_class, device_class::control_gear);
        EXPECT_NE(page_of(node).find(f.page), std::string::npos) << page_of(node);
    }

    // The DALI-1 bus power supply: a supply-class device, found on the bus.
    const std::shared_ptr<CDALIDevice> supply = network->get_or_add_sub_device(77, 3, 7);
    ASSERT_TRUE(supply);
    supply->short_address = 3;
    EXPECT_NE(page_of(supply).find("DALIPS2Properties"), std::string::npos) << page_of(supply);

    offline_device_request lcd_request;
    lcd_request.category = 15;
    lcd_request.address = static_cast<uint8_t>(network->get_next_free_short_address(device_class::dali2_control_device, 0));
    const std::shared_ptr<CDALIDevice> lcd = build(*network, lcd_request);
    ASSERT_TRUE(lcd);
    settings().enable_dali_lcd = false;
    EXPECT_NE(page_of(lcd).find("CNoDetails"), std::string::npos)
        << "without the switch the LCD gets the page for devices without details: " << page_of(lcd);
    settings().enable_dali_lcd = true;
    QStringList tabs;
    EXPECT_NE(page_of(lcd, &tabs).find("MultiDeviceMainPage"), std::string::npos);
    QStringList expected{"Einstellungen"};
    for (int room = 1; room <= 8; ++room) expected << QString("Raum %1").arg(room);
    EXPECT_EQ(tabs, expected);
    settings().enable_dali_lcd = false;
}

// The pages that serve one kind of device each open, through the property
// view's page host, for the catalogue's device of that kind, which carries
// its kind's name; the rotary of the older article keeps its page.
TEST_F(MainWindow, PagesOfOneKindOpenForTheCatalogueKinds)
{
    set_io_document_networks(&doc_.list);
    struct unset_t {
        ~unset_t() { set_io_document_networks(nullptr); }
    } unset;
    auto network = simulated_network(L"Eigene Arten", 0);
    add(network);
    const auto& make_page = property_page_hooks().make_page;
    ASSERT_TRUE(make_page);
    QWidget host;
    const auto page_in = [&](const std::shared_ptr<CDALINetwork>& in, const std::shared_ptr<CDALIDevice>& device) {
        tree_item_record record{tree_item_kind::device, in->id, device->id};
        std::unique_ptr<property_page> page(make_page(record, doc_, *window_->property_view(), &host));
        BaseDevicePage* own = page ? shown_device_page(page.get()) : nullptr;
        return own ? std::string(typeid(*own).name()) : std::string("summary");
    };
    const auto page_of = [&](const std::shared_ptr<CDALIDevice>& device) { return page_in(network, device); };
    struct kind {
        const char* what;
        std::function<offline_node(offline_node, int)> make;
        const char* page;
        const wchar_t* name;
    };
    const kind kinds[] = {
        {"KOLM", [](offline_node n, int a) { return make_offline_kolm(n, a); }, "KOLMProperties",
         L"Presdan KOLM input device"},
        {"QMTouch", [](offline_node n, int a) { return make_offline_qmtouch(n, a); }, "QMTouchProperties",
         L"Presdan QMTouch panel"},
        {"SD sequencer", [](offline_node n, int a) { return make_offline_sequencer_sd(n, a); }, "SequencerSDPage",
         L"Presdan SD sequencer"},
        {"rotary switch", [](offline_node n, int a) { return make_offline_rotary_switch(n, a, 0xFFFFFFFFu); },
         "DALI_RotSwitchMainPage", L"Presdan DALI-2 rotary switch"},
    };
    int address = 1;
    std::vector<offline_node> made;
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const offline_node node = k.make(network, address++);
        ASSERT_TRUE(node);
        made.push_back(node);
        EXPECT_NE(page_of(node).find(k.page), std::string::npos) << page_of(node);
        std::wstring name;
        node->get_display_name(name, 1);
        EXPECT_TRUE(name.starts_with(k.name)) << wstring_to_utf8(name);
    }
    // Saved in a network file and opened again, each is the same kind and
    // opens the same page.
    const fs::path file = home_ / "kinds.dnc";
    save_network_file(file, network_list{network});
    const network_list opened = open_network_file(file, {});
    ASSERT_EQ(opened.size(), 1u);
    add(opened.front());
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(kinds[i].what);
        std::shared_ptr<CDALIDevice> again;
        for (const device_ptr& d : opened.front()->get_children())
            if (d->short_address == made[i]->short_address && d->device_class == made[i]->device_class) again = d;
        ASSERT_TRUE(again);
        EXPECT_EQ(again->type, made[i]->type);
        EXPECT_TRUE(again->is_valid(device_valid::article_number) && again->article_number == made[i]->article_number);
        EXPECT_NE(page_in(opened.front(), again).find(kinds[i].page), std::string::npos) << page_in(opened.front(), again);
    }
    // The rotary of the NFC article is no rotary switch.
    const offline_node rotary = make_offline_rotary_device(network, address++, "-NFC", 0xFFFFFFFFu);
    ASSERT_TRUE(rotary);
    EXPECT_EQ(page_of(rotary).find("DALI_RotSwitchMainPage"), std::string::npos) << page_of(rotary);
}

// The panels behind a feature are shown for the catalogue's devices as the
// program makes them (the offline builders, or the node a bus scan records),
// not only for a device whose features a test switched on: every tab of the
// page the property view's host opens is visited and the panels its modular
// tabs list are collected.
TEST_F(MainWindow, CatalogueDevicesShowThePanelsOfTheirFeatures)
{
    set_io_document_networks(&doc_.list);
    struct unset_t {
        ~unset_t() { set_io_document_networks(nullptr); }
    } unset;
    // A network prepared offline: the builders make no twins here.
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Vorbereitet";
    add(network);
    const auto& build = offline_catalogue_hooks().build;
    const auto& make_page = property_page_hooks().make_page;
    ASSERT_TRUE(build && make_page);
    QWidget host;
    const auto panels_of = [&](const std::shared_ptr<CDALIDevice>& device) {
        std::set<int> ids;
        tree_item_record record{tree_item_kind::device, network->id, device->id};
        std::unique_ptr<property_page> page(make_page(record, doc_, *window_->property_view(), &host));
        BaseDevicePage* own = page ? shown_device_page(page.get()) : nullptr;
        if (!own) return ids;
        const auto collect = [&] {
            QApplication::processEvents();
            for (QWidget* w : own->findChildren<QWidget*>())
                if (auto* modular = dynamic_cast<base_modular_device_panel*>(w))
                    for (const panel_entry& e : modular->listed()) ids.insert(static_cast<int>(e.id));
        };
        collect();
        if (auto* main = dynamic_cast<CommonDeviceMainPage*>(own); main && main->tab_bar()) {
            std::vector<int> tabs;
            main->collect_tab_panel_ids(tabs);
            ids.insert(tabs.begin(), tabs.end());
            for (int i = 0; i < main->tab_bar()->count(); ++i) {
                main->tab_bar()->setCurrentIndex(i);
                collect();
            }
        }
        return ids;
    };
    // A node as the address search records a found device of the type.
    const auto found = [&](int type, uint32_t firmware) {
        const uint8_t address = static_cast<uint8_t>(network->get_next_free_short_address(device_class::control_gear, 0));
        std::shared_ptr<CDALIDevice> node = network->get_or_add_sub_device(type, address, device_class::control_gear);
        node->short_address = address;
        node->set_firmware_version(firmware);
        node->settings = create_device_settings_shared(node);
        return node;
    };
    const auto offered = [&](int category, int variant, int device_class) {
        offline_device_request r;
        r.category = category;
        r.variant = variant;
        r.address = static_cast<uint8_t>(network->get_next_free_short_address(device_class, 0));
        r.firmware = 0xFFFFFFFFu;  // "latest", the one model the dialog offers these families
        return build(*network, r);
    };
    const int gear = device_class::control_gear, control = device_class::dali2_control_device;
    struct family {
        const char* what;
        std::function<std::shared_ptr<CDALIDevice>()> make;
        std::vector<int> features;
        std::vector<int> panels;
        std::vector<int> absent = {};  // features whose panels give way to another
    };
    const family families[] = {
        // Power-up delay 137, time-delayed switching 138, line frequency 187.
        {"relay module", [&] { return offered(28, 0, gear); }, {133, 134, 136}, {137, 138, 187}},
        // The dim-to-warm gear's device-type panel 151 and system-failure box 165
        // come with the further settings of firmware 2.0; a 1.x gear has the
        // table only (its bank 2 ends at cell 7).
        {"DT6 dim-to-warm gear", [&] { return found(415, cv(2, 0, 0)); }, {96, 97, 98}, {151, 165}},
        {"DT6 dim-to-warm gear 1.1", [&] { return found(415, cv(1, 1, 0)); }, {96}, {}, {97}},
        {"TP2 touch panel", [&] { return offered(17, 0, control); }, {110}, {}},
        {"ZR multi-input coupler", [&] { return offered(16, 1, control); }, {106, 107, 108, 109, 110, 113, 127}, {}},
        // The push-button coupler keeps the simple power-up panel.
        {"ZR push-button coupler", [&] { return offered(16, 4, control); }, {106, 108, 109, 127}, {}, {110}},
        {"DT7 switching gear", [&] { return found(291, cv(2, 0, 0)); }, {131, 132}, {}},
        {"DT5 converter", [&] { return found(439, cv(2, 0, 0)); }, {147}, {}},
        {"rotary switch", [&] { return make_offline_rotary_switch(network, 40, 0xFFFFFFFFu); }, {34, 35, 36, 38, 39}, {}},
        {"three-channel 0-10 V converter", [&] { return offered(14, 0, 5); }, {83, 84, 85}, {}},
        // A presence sensor without the ZERA function gets the corridor tab.
        {"Korrel presence sensor", [&] { return offered(11, 6, 4); }, {13, 24, 30}, {}, {27}},
        {"Korrel switch coupler", [&] { return offered(8, 0, 5); }, {68, 69, 76}, {}},
        {"QVSwitch sensor", [&] { return offered(21, 0, control); }, {121, 122, 124, 125}, {}},
        {"DALI-2 sequencer", [&] { return offered(26, 0, control); }, {127, 128, 129, 130}, {}},
    };
    for (const family& f : families) {
        SCOPED_TRACE(f.what);
        const std::shared_ptr<CDALIDevice> node = f.make();
        ASSERT_TRUE(node);
        for (int feature : f.features) EXPECT_TRUE(device_supports_feature(*node, feature)) << "feature " << feature;
        for (int feature : f.absent) EXPECT_FALSE(device_supports_feature(*node, feature)) << "feature " << feature;
        const std::set<int> shown = panels_of(node);
        for (int id : f.panels) EXPECT_TRUE(shown.count(id)) << "panel " << id;
    }
}

// Offline devices without a twin get the factory values of their families:
// the JT device and the one-line push-button coupler.
TEST_F(MainWindow, OfflineJtAndCouplerGetTheirFactoryValues)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Planung";
    const auto& build = offline_catalogue_hooks().build;
    ASSERT_TRUE(build);
    offline_device_request request;
    request.category = 27;
    const std::shared_ptr<CDALIDevice> jt = build(*network, request);
    ASSERT_TRUE(jt);
    auto* jt_settings = dynamic_cast<DALI_JT_DeviceSettings*>(jt->settings.get());
    ASSERT_TRUE(jt_settings);
    for (unsigned cell = 0; cell <= 6; ++cell)
        EXPECT_EQ(jt_settings->parameters.cells.at(cell), std::optional<uint8_t>(cell == 5 ? 0xFF : 0)) << cell;
    const DALI2MemoryBank& bank2 = jt_settings->get_memory_bank(2);
    EXPECT_EQ(bank2[0], std::optional<uint8_t>(0x1F));
    EXPECT_FALSE(bank2[1].has_value());
    EXPECT_EQ(bank2[2], std::optional<uint8_t>(0xFF));
    EXPECT_EQ(bank2[31], std::optional<uint8_t>(0));
    EXPECT_FALSE(bank2[32].has_value());

    request.category = 12;
    request.address = 1;
    const std::shared_ptr<CDALIDevice> coupler = build(*network, request);
    ASSERT_TRUE(coupler);
    auto* coupler_settings = dynamic_cast<DALI2ZR4LDeviceSettings_2*>(coupler->settings.get());
    ASSERT_TRUE(coupler_settings);
    const uint8_t expected[] = {0, 0, 0, 0, 0, 0xFF, 0, 3};
    for (unsigned cell = 0; cell < 8; ++cell)
        EXPECT_EQ(coupler_settings->parameters.cells.at(cell), std::optional<uint8_t>(expected[cell])) << cell;
    EXPECT_EQ(coupler_settings->parameters.cells.at(25), std::optional<uint8_t>(1)) << "the one-line coupler has one input";
}

// A clock added offline starts with the factory banks of its firmware
// generation; an NFC multi-controller with its factory inputs, while another
// member of the family keeps what its builder gave it.
TEST_F(MainWindow, OfflineClockAndNfcControllerGetTheirFactoryValues)
{
    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Planung";
    const auto& build = offline_catalogue_hooks().build;
    ASSERT_TRUE(build);
    struct clock_case {
        uint32_t firmware;
        uint8_t last_bank;
        uint8_t bank3_end;
        uint8_t bank4_end;
    };
    int address = 0;
    for (const clock_case& c : {clock_case{0x020000, 6, 29, 171}, clock_case{0x010500, 5, 25, 87}}) {
        offline_device_request request;
        request.category = 5;
        request.address = static_cast<uint8_t>(address++);
        request.firmware = c.firmware;
        const std::shared_ptr<CDALIDevice> clock = build(*network, request);
        ASSERT_TRUE(clock);
        auto* settings = dynamic_cast<DALIRTC_DeviceSettings_2*>(clock->settings.get());
        ASSERT_TRUE(settings) << std::hex << c.firmware;
        DALI2MemoryBank bank;
        ASSERT_TRUE(settings->get_memory_bank_copy(0, bank));
        EXPECT_EQ(bank.bank_number(), 0);
        EXPECT_EQ(bank[2], std::optional<uint8_t>(c.last_bank)) << std::hex << c.firmware;
        ASSERT_TRUE(settings->get_memory_bank_copy(3, bank));
        EXPECT_EQ(bank.bank_number(), 3);
        EXPECT_EQ(bank[0], std::optional<uint8_t>(c.bank3_end));
        ASSERT_TRUE(settings->get_memory_bank_copy(4, bank));
        EXPECT_EQ(bank[0], std::optional<uint8_t>(c.bank4_end));
        EXPECT_EQ(settings->get_memory_bank_copy(6, bank), c.last_bank >= 6) << "bank 6 only from 2.0.0 on";
        if (c.last_bank >= 6) EXPECT_EQ(bank[0], std::optional<uint8_t>(105));
        EXPECT_FALSE(settings->get_memory_bank_copy(7, bank));
    }

    offline_device_request request;
    request.category = 16;
    request.variant = 1;
    request.address = static_cast<uint8_t>(address++);
    const std::shared_ptr<CDALIDevice> nfc = build(*network, request);
    ASSERT_TRUE(nfc);
    auto* zr = dynamic_cast<DALIZR_NFCDeviceSettings*>(nfc->settings.get());
    ASSERT_TRUE(zr);
    EXPECT_EQ(zr->parameters.cells.at(7), std::optional<uint8_t>(3));
    EXPECT_EQ(zr->parameters.cells.at(25), std::optional<uint8_t>(4));
    ASSERT_TRUE(zr->has_memory_bank(3));
    EXPECT_EQ(zr->find_bank(3)[0], std::optional<uint8_t>(0));
    EXPECT_EQ(zr->find_bank(3)[254], std::optional<uint8_t>(0));
    EXPECT_FALSE(zr->find_bank(3)[1].has_value());
    ASSERT_TRUE(zr->has_memory_bank(4));
    EXPECT_EQ(zr->find_bank(4)[0], std::optional<uint8_t>(0x26));
    EXPECT_EQ(zr->find_bank(4)[13], std::optional<uint8_t>(0x06)) << "input 1 dims";
    const auto& first = zr->get_instance_parameters(0);
    EXPECT_EQ(first[55], std::optional<uint8_t>(20));

    request.variant = 4;
    request.address = static_cast<uint8_t>(address++);
    const std::shared_ptr<CDALIDevice> other = build(*network, request);
    ASSERT_TRUE(other);
    auto* plain = dynamic_cast<DALIZR_NFCDeviceSettings*>(other->settings.get());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_memory_bank(4)) << "only the NFC articles get the factory inputs";
}

TEST_F(MainWindow, DISABLED_Screenshot)
{
    const char* folder = std::getenv("MAIN_WINDOW_SCREENSHOT_DIR");
    ASSERT_TRUE(folder) << "MAIN_WINDOW_SCREENSHOT_DIR names the artefacts folder";
    ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
    add(simulated_network(L"Virtueller DALI-Bus", 4));
    window_->resize(1000, 620);
    window_->show();
    tree()->setCurrentItem(tree()->topLevelItem(0)->child(2));
    window_->findChild<CDeviceBusUpdateBar*>("bus_update_bar")->read_button()->click();
    ASSERT_TRUE(wait_for([&] { return window_->isVisible() && window_->windowHandle() && window_->windowHandle()->isExposed(); }));
    wait_for([] { return false; }, 500ms);
    const QPixmap shot = window_->grab();
    const fs::path target = fs::path(folder) / "main_window_xvfb.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(target.string()), "PNG"));
    EXPECT_GT(fs::file_size(target), 2000u);
}

// Files from before the horticulture luminaire, the phase dimmers, the
// expanders and the JT device had settings classes of their own hold them
// with the plain DALI-1 gear settings (or the plain control-device settings).
// Opened in the program, each device has its family's settings; the
// luminaire's page opens offline on them with the values the file held,
// takes an edit, and the saved file opens again with the family's class and
// the edit.
TEST_F(MainWindow, AnOlderFilesPlainSettingsOpenAsTheFamilysAndThePageShowsThem)
{
    set_io_document_networks(&doc_.list);
    struct unset_t {
        ~unset_t() { set_io_document_networks(nullptr); }
    } unset;
    using c0 = BaseClass0_DeviceSettings;
    c0 plain;
    plain.groups = 0x0005;
    plain.min_level = 20;
    plain.max_level = 230;
    plain.power_on_level = 180;
    plain.system_failure_level = 120;
    plain.fade_time = 7;
    plain.fade_rate = 3;
    for (unsigned n = 0; n < 16; ++n) plain.scene_levels[n] = static_cast<uint8_t>(60 + n);
    for (unsigned bit : {c0::groups_bit, c0::scenes_bit, c0::min_level_bit, c0::max_level_bit, c0::power_on_level_bit,
                         c0::system_failure_level_bit, c0::fade_time_bit, c0::fade_rate_bit})
        plain.validity.set(bit);

    auto network = std::make_shared<CDALINetwork>();
    network->name = L"Gewächshaus";
    const auto gear = [&](int type, uint8_t address, const wchar_t* name) {
        device_ptr d = network->get_or_add_sub_device(type, address, device_class::control_gear);
        d->short_address = address;
        d->name = name;
        d->settings = std::make_shared<c0>(plain);
        return d;
    };
    gear(405, 1, L"Pflanzenleuchte");
    gear(260, 2, L"Phasendimmer");
    gear(278, 3, L"Expander");
    device_ptr jt = network->get_or_add_sub_device(417, 4, device_class::dali2_control_device);
    jt->short_address = 4;
    jt->name = L"JT";
    auto control = std::make_shared<BaseDALI2ControlDeviceSettings>();
    control->get_memory_bank(3)[0] = 0x60;
    control->get_memory_bank(3)[94] = 0x01;
    jt->settings = control;
    const fs::path older = home_ / "aeltere.dnc";
    save_network_file(older, network_list{network});

    // File > Open.
    window_->prompt_file_names = [&](bool, const fs::path&) { return std::vector<fs::path>{older}; };
    window_->file_open();
    ASSERT_EQ(doc_.network_count(), 1u);
    const std::shared_ptr<CDALINetwork> opened = doc_.list.networks.front();
    const auto device_at = [](const std::shared_ptr<CDALINetwork>& n, int device_class, uint8_t address) {
        for (const device_ptr& d : n->get_children())
            if (d->device_class == device_class && d->short_address == address) return d;
        return device_ptr();
    };
    const auto class_of = [](const device_ptr& d) {
        return d && d->settings ? std::string(d->settings->GetRuntimeClass()->m_lpszClassName) : std::string("none");
    };
    EXPECT_EQ(class_of(device_at(opened, device_class::control_gear, 2)), "DALIPD_DeviceSettings");
    EXPECT_EQ(class_of(device_at(opened, device_class::control_gear, 3)), "Expander_DeviceSettings");
    EXPECT_EQ(class_of(device_at(opened, device_class::dali2_control_device, 4)), "DALI_JT_DeviceSettings");
    const device_ptr luminaire = device_at(opened, device_class::control_gear, 1);
    ASSERT_EQ(class_of(luminaire), "VavezeZazoDeviceSettings");

    // Offline, the luminaire's page shows what the file held.
    window_->action(32800)->setChecked(true);
    window_->show();
    QTreeWidgetItem* network_item = tree()->topLevelItem(0);
    ASSERT_TRUE(network_item);
    for (int i = 0; i < network_item->childCount(); ++i)
        if (network_item->child(i)->text(0).contains("Pflanzenleuchte")) tree()->setCurrentItem(network_item->child(i));
    QApplication::processEvents();
    auto* page = dynamic_cast<CommonDeviceMainPage*>(
        shown_device_page(window_->property_view()->properties_bar()->current_page()));
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->tab_bar());
    int general_tab = -1;
    for (int i = 0; i < page->tab_bar()->count(); ++i)
        if (page->tab_bar()->tabText(i) == "Allgemein") general_tab = i;
    ASSERT_GE(general_tab, 0);
    page->tab_bar()->setCurrentIndex(general_tab);
    QApplication::processEvents();
    GeneralDALIParamPanel* general = nullptr;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<GeneralDALIParamPanel*>(w); p && p->isVisible()) general = p;
    ASSERT_TRUE(general);
    EXPECT_EQ(general->control_value("min_level"), 20);
    EXPECT_EQ(general->control_value("max_level"), 230);
    EXPECT_EQ(general->control_value("fade_time"), 7);
    EXPECT_EQ(general->control_value("fade_rate"), 3);

    // The user sets MAX LEVEL 210 and applies it.
    auto* max_edit = qobject_cast<QLineEdit*>(general->control("max_level"));
    ASSERT_TRUE(max_edit);
    max_edit->setText("210");
    emit max_edit->textEdited("210");
    EXPECT_TRUE(page->is_modified());
    ASSERT_TRUE(page->apply_changes());

    // File > Save under a new name, opened again: the family's class with
    // the edit and the other values.
    const fs::path saved = home_ / "gespeichert.dnc";
    ASSERT_TRUE(window_->save_to(saved));
    const network_list again = open_network_file(saved, {});
    ASSERT_EQ(again.size(), 1u);
    const device_ptr back = device_at(again.front(), device_class::control_gear, 1);
    ASSERT_EQ(class_of(back), "VavezeZazoDeviceSettings");
    const auto* s = dynamic_cast<const BaseDALI2DeviceSettings*>(back->settings.get());
    // MAX LEVEL in parameter cell 7, MIN 6, the fade byte 8 (time << 4 | rate),
    // power-on 9, system failure 10, scene 0 in 30.
    EXPECT_EQ(s->get_parameter(7), 210);
    EXPECT_EQ(s->get_parameter(6), 20);
    EXPECT_EQ(s->get_parameter(8), 0x73);
    EXPECT_EQ(s->get_parameter(9), 180);
    EXPECT_EQ(s->get_parameter(10), 120);
    EXPECT_EQ(s->get_parameter(30), 60);
    EXPECT_EQ(class_of(device_at(again.front(), device_class::control_gear, 2)), "DALIPD_DeviceSettings");
    EXPECT_EQ(class_of(device_at(again.front(), device_class::dali2_control_device, 4)), "DALI_JT_DeviceSettings");
    window_->action(32800)->setChecked(false);
}

// Qt takes the C library's locale from the environment when its application
// object is made; the program's own object sets numbers back to the point.
TEST(ProgramStart, NumbersAreWrittenWithAPointWhateverTheDesktopsLocale)
{
    test_app();
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A decimal-comma locale when the machine has one, else another than "C".
    bool set = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8", "C.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            set = true;
            break;
        }
    if (!set) GTEST_SKIP() << "no locale besides C and POSIX";
    ASSERT_STRNE(std::setlocale(LC_NUMERIC, nullptr), "C");
    {
        CDALIPresdanApp program;
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        char text[32];
        std::snprintf(text, sizeof text, "%f", 24.0);
        EXPECT_STREQ(text, "24.000000");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}
