#pragma once
// The server program's main window loop. Defined here, inline, so that the
// window's library does not depend on the server core: the program that
// calls it links the core anyway.

#include "server/core/server_state.h"
#include "server/core/server_thread.h"
#include "server/window/server_window.h"
#include "platform/messages_qt/termination_notifier.h"

namespace server {
namespace window_detail {

class core_server_link final : public server_link {
public:
    explicit core_server_link(server_thread_controller& controller) : controller_(controller) {
        if (state().dali_data_message == 0 || state().dali_notification_message == 0) register_messages();
    }
    void start() override { controller_.start(); }
    void stop() override { controller_.stop(); }
    int open_port_count() override { return controller_.open_port_count(); }
    bool port_opened_once() override { return state().port_opened_once.load(); }
    bool handle_device_change(uint64_t event, int64_t data) override {
        return controller_.handle_device_change(event, data);
    }
    void set_server_window(platform::HWND window) override { state().server_window.store(window); }

private:
    server_thread_controller& controller_;
};

}  // namespace window_detail

// Creates the server window (a QApplication must exist), starts the server,
// runs until the server is to end (the tray's exit command or the idle exit)
// and stops the server again. Returns the program's exit code.
inline int run_server_window(server_thread_controller& controller) {
    window_detail::core_server_link link(controller);
    CBraxmoorDlg window(link);
    // SIGTERM and SIGINT end the server as the exit command does, without
    // the question: the ports are closed and the device threads stopped.
    platform::termination_notifier terminate([&window] { window.OnTerminate(); });
    window.OnInitDialog();
    return window.run();
}

}  // namespace server
