// Braxmoor: the bus server.  Runs as a tray program; without a display it
// runs all the same, with its window on Qt's offscreen platform.

#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ipc/ipc_channel.h"
#include "platform/logging/logger.h"
#include "server/app/transports.h"
#include "server/core/server_state.h"
#include "server/core/server_thread.h"
#include "server/core/startup.h"
#include "server/window/run_server_window.h"

namespace {

// True only when the server channel opens for a client and its owner was alive at that moment; a
// channel without a living owner does not count.
bool another_server_runs()
{
    ipc::ipc_channel channel;
    return channel.open(false, protocol::ipc_block_size,
                        ipc::channel_base_name(protocol::server_channel_prefix, 0)) == ipc::open_ok &&
           channel.owner_alive_at_open();
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto info = server::initialise_server(args);
    logging::enable_console(info.console || std::getenv("BRAXMOOR_CONSOLE") != nullptr);

    // Checked before any message or transport is registered; 3 is the exit code by which the tests
    // know this case.
    if (another_server_runs()) {
        logging::warning("another Braxmoor runs already; this one ends");
        return 3;
    }
    server::register_messages();
    server::register_transports();

    // Qt picks its platform while QApplication is constructed, so the variable has to be set
    // before that.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Without this, closing the last window would end the event loop and the server with it.
    QApplication::setQuitOnLastWindowClosed(false);

    server::server_thread_controller controller;
    const int rc = server::run_server_window(controller);
    server::stop_transports();
    logging::info("Stopping Braxmoor");
    logging::flush();
    return rc;
}
