// In the real main window: a simulated DALI-2 control device of the virtual
// bus, selected in the device tree as a user would, opens the multi-device
// page, which reads it on selection.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QTimer>

#include <filesystem>

#include "configurator/app/app_messages.h"
#include "configurator/app/main_window.h"
#include "configurator/app/program_services.h"
#include "configurator/app/update_check.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/document/presdan_document.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/multi_device/kolm_page.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multi_device_pages.h"
#include "configurator/pages/multi_device/sequencer_sd_page.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/simulation/sim_device.h"
#include "configurator/tree/device_tree.h"
#include "tests/qt_test_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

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

// The program's services over per-test user folders, made before the document.
struct window_environment {
    window_environment()
    {
        test_app();
        home = fs::temp_directory_path() / ("multi_device_window_" + std::to_string(getpid()));
        fs::create_directories(home);
        setenv("TAVRISH_NAMESPACE", ("multi_device_window_" + std::to_string(getpid())).c_str(), 1);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, (home / v).c_str(), 1);
        install_program_services({});
        settings() = presdan_settings{};
    }
    ~window_environment() { fs::remove_all(home); }
    fs::path home;
};

// The program's main window over one virtual bus with its simulated devices.
struct window_bench : window_environment {
    window_bench()
    {
        install_document_services(doc);
        ui.post = [](std::chrono::milliseconds delay, std::function<void()> fn) { QTimer::singleShot(delay, qApp, std::move(fn)); };
        messages = std::make_unique<application_messages>(doc, ui);
        window = std::make_unique<presdan_main_window>(doc, *messages, &updates);
        attach_pages_to_main_window(*window);

        network->name = L"Virtueller DALI-Bus";
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        network->type = CDALIPresdanDoc::virtual_network_type;
        simulation_hooks().fill_new_virtual_network(*network);
        doc.add_network(network);
        window->rebuild_tree();
        window->resize(1100, 700);
        window->show();
    }
    CDALIPresdanDoc doc;
    app_ui ui;
    std::unique_ptr<application_messages> messages;
    update_checker updates;
    std::unique_ptr<presdan_main_window> window;
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    std::shared_ptr<DALISimBus> bus = std::make_shared<DALISimBus>();

    ~window_bench() { window.reset(); }
};

TEST(MultiDeviceWindow, ASimulatedControlDeviceOpensTheMultiDevicePage)
{
    window_bench b;
    auto& network = b.network;
    auto& window = b.window;
    device_ptr control;
    for (const device_ptr& d : network->get_children())
        if (d->device_class == device_class::dali2_control_device && d->short_address < 64 && multi_device_page_serves(*d)) {
            control = d;
            break;
        }
    ASSERT_TRUE(control) << "the virtual bus holds a DALI-2 control device";
    auto* tree = window->findChild<device_tree*>("device_tree");
    ASSERT_TRUE(tree);
    ASSERT_TRUE(tree->select_device(control->id));
    MultiDeviceMainPage* page = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (QWidget* w : window->findChildren<QWidget*>("dali_gear_main_page"))
            if (auto* p = dynamic_cast<MultiDeviceMainPage*>(w); p && p->device_id == control->id && p->isVisible()) page = p;
        return page != nullptr;
    })) << "the control device's page is the multi-device page";
    ASSERT_TRUE(wait_for([&] { return !page->operation_running() && page->operation_result == 1; }))
        << std::string(page->last_message().begin(), page->last_message().end());
    EXPECT_FALSE(page->tabs().entries.empty()) << "the table lists its tabs";
    ASSERT_TRUE(control->settings) << "the page gave the device its settings";
    uint32_t groups = 0;
    EXPECT_TRUE(control->settings->get_groups(groups)) << "the read on selection filled them";
    EXPECT_EQ(page->button_mask(), 3) << "Read and Write offered";
}

// The KOLM input device and the SD sequencer: a click on the device in the
// tree shows its own page, bound to it.
TEST(MultiDeviceWindow, TheKolmAndSequencerDevicesOpenTheirPages)
{
    window_bench b;
    device_ptr gear;
    for (const device_ptr& d : b.network->get_children())
        if (d->device_class == device_class::control_gear && d->short_address < 64) {
            gear = d;
            break;
        }
    ASSERT_TRUE(gear) << "the virtual bus holds control gear";
    // Types of our own for the test; the product data lists the real ones.
    constexpr int kolm_type = 9001, sequencer_type = 9002;
    special_page_type_hooks() = {{kolm_type}, {sequencer_type}};
    const struct {
        int type;
        std::function<bool(QWidget*)> is_page;
        const char* page;
    } cases[] = {
        {kolm_type, [](QWidget* w) { return dynamic_cast<KOLMProperties*>(w) != nullptr; }, "KOLM"},
        {sequencer_type, [](QWidget* w) { return dynamic_cast<SequencerSDPage*>(w) != nullptr; }, "SD sequencer"},
    };
    auto* tree = b.window->findChild<device_tree*>("device_tree");
    ASSERT_TRUE(tree);
    for (const auto& c : cases) {
        gear->type = c.type;
        b.window->rebuild_tree();
        ASSERT_TRUE(tree->select_device(gear->id)) << c.page;
        BaseDevicePage* page = nullptr;
        EXPECT_TRUE(wait_for([&] {
            for (QWidget* w : b.window->findChildren<QWidget*>())
                if (auto* p = dynamic_cast<BaseDevicePage*>(w); p && c.is_page(w) && p->isVisible() && p->device_id == gear->id)
                    page = p;
            return page != nullptr;
        })) << "the " << c.page << " page is shown for its device";
        if (page) EXPECT_TRUE(wait_for([&] { return !page->operation_running(); })) << c.page;
    }
    special_page_type_hooks() = {};
}

}  // namespace
