/*
 * Builds a complete main window for tests and supplies the waiting they need, since its work runs
 * through the Qt event loop. The scratch home and environment are prepared first, then document,
 * messages and window are connected, and finally a filled virtual network is added and the tree
 * rebuilt to show it. Tests then act on the public members and use wait_for until the effect
 * appears.
 */
#pragma once
// The real main window over a fresh document holding one virtual network on
// the simulated bus, shown at 1100×700, with the program's settings in a
// scratch home of its own (`prefix` plus the process id).

#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "configurator/app/app_messages.h"
#include "configurator/app/main_window.h"
#include "configurator/app/program_services.h"
#include "configurator/app/update_check.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/document/presdan_document.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/simulation/sim_device.h"
#include "tests/qt_test_app.h"

// Runs the event loop until done() holds or the limit passes.
template <class F>
bool wait_for(F done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    // A steady clock keeps the limit independent of changes to the system time. done() is checked
    // before the limit, so a condition that already holds succeeds even with a limit of zero.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct main_window_bench {
    explicit main_window_bench(const std::string& prefix) : home(prepare_home(prefix))
    {
        install_document_services(doc);
        // Hands delayed work to the application's event loop, so it runs only while events are
        // processed.
        ui.post = [](std::chrono::milliseconds delay, std::function<void()> fn) {
            QTimer::singleShot(delay, qApp, std::move(fn));
        };
        messages = std::make_unique<application_messages>(doc, ui);
        updates = std::make_unique<update_checker>();
        window = std::make_unique<presdan_main_window>(doc, *messages, updates.get());
        attach_pages_to_main_window(*window);

        network = std::make_shared<CDALINetwork>();
        network->name = L"Virtueller DALI-Bus";
        bus = std::make_shared<DALISimBus>();
        bus->slow_mode = false;
        network->set_bus_interface(bus);
        network->type = CDALIPresdanDoc::virtual_network_type;
        // Fills the network once its bus is attached and before the document and tree receive it.
        simulation_hooks().fill_new_virtual_network(*network);
        doc.add_network(network);
        window->rebuild_tree();
        window->resize(1100, 700);
        window->show();
    }

    // The scratch home and a fresh program: services and default settings.
    static std::filesystem::path prepare_home(const std::string& prefix)
    {
        test_app();
        const std::string name = prefix + std::to_string(getpid());
        const std::filesystem::path home = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(home);
        // The environment must be set before the services and settings below are installed.
        setenv("TAVRISH_NAMESPACE", name.c_str(), 1);
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, (home / v).c_str(), 1);
        install_program_services({});
        settings() = presdan_settings{};
        return home;
    }

    // Must stay the first member: its initialiser prepares the program before doc is constructed.
    // Destruction runs in reverse, so window goes before the updates, messages and doc it was
    // given. The directory itself is left for the test to remove.
    const std::filesystem::path home;
    CDALIPresdanDoc doc;
    app_ui ui;
    std::unique_ptr<application_messages> messages;
    std::unique_ptr<update_checker> updates;
    std::unique_ptr<presdan_main_window> window;
    std::shared_ptr<CDALINetwork> network;
    std::shared_ptr<DALISimBus> bus;
};
