#pragma once
// The program as a new user meets it, for the walks: the real start-up
// (profile, the bus server gate against a bus server the fixture starts,
// every service, the document and the main window), then only what the
// windows offer: the offline start options, the offline devices dialog,
// clicks into the device tree, and the Read and Write buttons of the
// property view.
//
// Set FIRST_USE_SCREENSHOT_DIR (the Xvfb entries do) to save one screenshot
// of each walk there.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QWizard>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "configurator/addressing/addressing_texts.h"
#include "configurator/addressing/addressing_wizard.h"
#include "configurator/bus/io_operation_lock.h"
#include "configurator/ui/message_hint_dialog.h"
#include "configurator/app/app_dialogs.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/main_window.h"
#include "configurator/app/offline_devices_dialog.h"
#include "configurator/app/presdan_app.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/device_info/gear_levels_page.h"
#include "configurator/pages/framework/dt8_colour_set_panel.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/simulation/sim_dali2_colour_gear.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/property_view.h"
#include "configurator/profile/offline_state.h"
#include "configurator/profile/profile.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/texts/localized_texts.h"
#include "configurator/tree/device_tree.h"
#include "configurator/tree/device_tree_model.h"
#include "configurator/ui/message_boxes.h"
#include "platform/logging/logger.h"
#include "platform/messages_qt/qt_message_bridge.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"
#include "server/core/tests/test_client.h"
#include "configurator/app/tests/walk_support.h"
#include "tests/qt_test_app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {


const fs::path bin = platform::executable_folder().parent_path() / "bin";

// Hears every frame on the virtual bus and never answers.
class frame_listener : public SimDeviceInterface {
public:
    int process_frame(int, uint32_t, int, int, int) override
    {
        std::lock_guard guard(mutex);
        ++frames;
        return -2;
    }
    size_t count()
    {
        std::lock_guard guard(mutex);
        return frames;
    }
    std::mutex mutex;
    size_t frames = 0;
};


// A device added through the dialog: the category it was chosen under.
struct added_device {
    int category = 0;
    uint32_t id = 0;
};


class FirstUse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_app(); }

    void SetUp() override
    {
        home_ = prepare_test_home("first_use");
        // The program loads the bus library from its own folder; this test's
        // folder has none, so the library's folder is named in the settings.
        set_library_folder(bin.string());
        // The LCD panel is offered only with this switch.
        profile::write_int(L"", L"enableDALILCD", 1);
        before_server_starts();

        server_ = start_bus_server(bin);
        ASSERT_GT(server_, 0) << "the bus server starts and answers";

        app_ = std::make_unique<CDALIPresdanApp>();
        ASSERT_TRUE(app_->InitInstance({})) << "the program starts against the running bus server";
        ASSERT_TRUE(app_->window);
        window().resize(1100, 700);
        // Every message box is logged: the walks look there for what they were told.
        ASSERT_TRUE(logging::add_log_file(home_ / "walk.log", true, logging::verbosity_info));
        answer_message_boxes(boxes_);
    }

    void TearDown() override
    {
        boxes_.stop();
        end_walk(app_, server_, home_);
    }

    // What a walk puts into its settings before the bus server reads them.
    virtual void before_server_starts() {}

    presdan_main_window& window() { return *app_->window; }
    CDALIPresdanDoc& doc() { return app_->document; }
    device_tree& tree()
    {
        auto* t = dynamic_cast<device_tree*>(&window().tree_bar()->tree());
        EXPECT_TRUE(t) << "the program shows the full device tree";
        return *t;
    }
    CDeviceBusUpdateBar& bar() { return *window().property_view()->bus_update_bar(); }
    property_page* shown_page() { return window().property_view()->properties_bar()->current_page(); }

    // A click on the item, as the mouse gives it.
    void click(const QModelIndex& item)
    {
        ASSERT_TRUE(item.isValid());
        click_tree_item(tree(), item);
    }
    void click_device(uint32_t id) { click(tree().tree_model().find_device_item(id)); }
    void click_network(uint32_t id) { click(tree().tree_model().find_network_item(id)); }

    // The network's virtual bus at full speed (the walks read many devices),
    // with the listener that counts its frames.
    void listen_at_full_speed(CDALINetwork& network)
    {
        auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
        if (!bus) return;
        bus->slow_mode = false;
        auto l = std::make_unique<frame_listener>();
        listener_ = l.get();
        bus->add_device(std::move(l));
    }

    // "Offline arbeiten" in the start options, then the virtual bus: the
    // program adds the network and opens the offline devices dialog on it,
    // which `in_dialog` works before it is closed.
    std::shared_ptr<CDALINetwork> start_on_the_virtual_bus(
        std::function<void(OfflineDevicesAddDialog&, CDALINetwork&)> in_dialog)
    {
        std::shared_ptr<CDALINetwork> network;
        OfflineStartOptionsDialog* start = window().offline_start_dialog();
        EXPECT_TRUE(start && start->isVisible()) << "a start without a file offers the start options";
        if (!start) return network;
        start->findChild<QPushButton*>("offline_work_button")->click();
        EXPECT_TRUE(wait_for([&] { return !start->sliding(); }));
        start->findChild<QRadioButton*>("choice_virtual")->setChecked(true);
        modal_driver<OfflineDevicesAddDialog> driver([&](OfflineDevicesAddDialog& dialog) {
            {
                std::lock_guard guard(doc().list.mutex);
                if (!doc().list.networks.empty()) network = doc().list.networks.back();
            }
            if (network) listen_at_full_speed(*network);
            if (in_dialog && network) in_dialog(dialog, *network);
            dialog.reject();
        });
        start->findChild<QPushButton*>("options_ok")->click();
        EXPECT_TRUE(wait_for([&] { return driver.ran; })) << "the virtual bus choice opens the offline devices dialog";
        return network;
    }

    // Every category of both lists, one device each, through the dialog's
    // own controls and its "Hinzufügen" button.
    std::vector<added_device> add_every_category(OfflineDevicesAddDialog& dialog, CDALINetwork& network)
    {
        std::vector<added_device> added;
        for (QRadioButton* list : {dialog.gear_radio, dialog.control_radio}) {
            list->click();
            for (int i = 0; i < dialog.category->count(); ++i) {
                dialog.category->setCurrentIndex(i);
                const int category = dialog.category->itemData(i).toInt();
                std::set<uint32_t> before;
                for (const device_ptr& d : network.get_children()) before.insert(d->id);
                EXPECT_TRUE(dialog.add_button->isEnabled()) << category;
                dialog.add_button->click();
                // A multi-part device keeps its parts below it: the new child is the device.
                uint32_t id = 0;
                for (const device_ptr& d : network.get_children())
                    if (!id && !before.count(d->id)) id = d->id;
                EXPECT_NE(id, 0u) << "category " << category << " added nothing";
                if (id) added.push_back({category, id});
            }
        }
        return added;
    }

    void screenshot(const char* file)
    {
        const char* folder = std::getenv("FIRST_USE_SCREENSHOT_DIR");
        if (!folder) return;
        ASSERT_NE(QGuiApplication::platformName(), "offscreen") << "the screenshot needs a display";
        ASSERT_TRUE(wait_for([&] { return window().windowHandle() && window().windowHandle()->isExposed(); }));
        wait_for([] { return false; }, 400ms);
        const fs::path target = fs::path(folder) / file;
        ASSERT_TRUE(window().grab().save(QString::fromStdString(target.string()), "PNG"));
        EXPECT_GT(fs::file_size(target), 2000u);
    }

    // The message boxes shown since the last call.
    std::vector<std::string> new_boxes() { return box_log_.fresh(home_ / "walk.log"); }

    fs::path home_;
    message_box_log box_log_;
    pid_t server_ = -1;
    std::unique_ptr<CDALIPresdanApp> app_;
    frame_listener* listener_ = nullptr;
    QTimer boxes_;
};


// The README's main job: the network of the virtual bus with the simulated
// catalogue devices and the few offline devices it adds at start-up.
class FirstUseMainJob : public FirstUse {
protected:
    void SetUp() override
    {
        setenv("DALI_PRESDAN_VIRTUAL_BUS", "1", 1);
        FirstUse::SetUp();
        unsetenv("DALI_PRESDAN_VIRTUAL_BUS");
    }

    std::shared_ptr<CDALINetwork> main_job_network()
    {
        std::shared_ptr<CDALINetwork> network;
        EXPECT_TRUE(wait_for([&] {
            std::lock_guard guard(doc().list.mutex);
            if (!doc().list.networks.empty()) network = doc().list.networks.front();
            return network && network->get_children().size() > 5;
        }));
        if (network) listen_at_full_speed(*network);
        return network;
    }

    // The questions the wizard asked during one run, and how it was answered.
    struct wizard_run {
        std::vector<std::wstring> questions;
        bool finished = false;
        bool cancelled = false;
    };

    // "Adressierung…" on the selected network with one of the start page's
    // options, the hint window's "Fertigstellen" whenever a selection by
    // hand waits, then Finish. `answer` answers the questions: IDYES, IDNO
    // or IDCANCEL.
    wizard_run run_addressing_wizard(CDALINetwork& network, QRadioButton* addressing_start_page::*option,
                                     std::function<int(const std::wstring&)> answer)
    {
        wizard_run run;
        click_network(network.id);
        modal_driver<CDaliAddrWizard> driver([&](CDaliAddrWizard& w) {
            const auto yes_no = [&](const std::wstring& text) {
                run.questions.push_back(text);
                return answer(text) == IDYES;
            };
            w.start_page->prompts.confirm = yes_no;
            w.search_page->prompts.ask = yes_no;
            w.search_page->prompts.tell = [&](const std::wstring& text) { run.questions.push_back(text); };
            w.search_page->prompts.ask_or_cancel = [&](const std::wstring& text) {
                run.questions.push_back(text);
                return answer(text);
            };
            (w.start_page->*option)->setChecked(true);
            w.button(QWizard::NextButton)->click();
            if (w.currentPage() == w.start_page) {
                w.button(QWizard::CancelButton)->click();
                return;
            }
            const bool ended = wait_for(
                [&] {
                    if (!w.isVisible()) return true;
                    if (auto* hint = w.search_page->hint_window; hint && hint->isVisible()) w.search_page->hint_done->click();
                    return w.currentPage() == w.finish_page;
                },
                60s);
            EXPECT_TRUE(ended) << "the run ends by itself once the selection by hand is ended";
            if (!w.isVisible()) {
                // Ending the selection by hand may finish the wizard itself.
                run.finished = w.result() == QDialog::Accepted;
                run.cancelled = !run.finished;
                return;
            }
            // A run that ended early (the bus busy or gone) leaves Finish
            // disabled on the last page: the user's way out is Cancel.
            if (!w.button(QWizard::FinishButton)->isEnabled()) {
                w.button(QWizard::CancelButton)->click();
                run.cancelled = true;
                return;
            }
            w.button(QWizard::FinishButton)->click();
            run.finished = true;
        });
        EXPECT_TRUE(window().action(32781)->isEnabled());
        window().action(32781)->trigger();
        EXPECT_TRUE(driver.ran) << "Adressierung opens the wizard";
        return run;
    }

    // A network just opened reads its interface's facts first (a PLC its
    // controller's, when its page comes up): addressing started meanwhile
    // is refused as another operation in progress, as it should be. So the
    // installer, and the test, waits until the bus is free and, told it is
    // busy because a read began just then, starts again.
    wizard_run run_addressing_wizard_once_free(CDALINetwork& network, QRadioButton* addressing_start_page::*option,
                                               std::function<int(const std::wstring&)> answer)
    {
        const std::wstring busy = addressing_text(addressing_text_id::bus_busy);
        wizard_run run;
        for (int attempt = 0; attempt < 3 && !run.finished; ++attempt) {
            EXPECT_TRUE(wait_for(
                [&] {
                    io_operation_lock probe(network, "waiting for the network's own reads", io_token_once);
                    return probe.acquired();
                },
                20s))
                << "the network's own reads end";
            run = run_addressing_wizard(network, option, answer);
            const bool refused_busy = std::any_of(run.questions.begin(), run.questions.end(), [&](const std::wstring& q) {
                return q.find(busy) != std::wstring::npos;
            });
            if (!run.finished && !refused_busy) break;
        }
        return run;
    }
};

}  // namespace
