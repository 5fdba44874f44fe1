#pragma once
// The thread messages that worker threads and the bus interfaces post to
// the application's main thread, handled there. Whatever would block the
// user-interface thread (waiting for a port to appear, the pause before a
// start file) runs off it and comes back through `ui.post`.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "configurator/app/update_check.h"
#include "configurator/document/presdan_document.h"
#include "platform/messages/window_messages.h"

class CDALIdll;

inline constexpr platform::UINT update_info_message = platform::WM_USER + 132;
inline constexpr platform::UINT network_tree_message = platform::WM_USER + 141;
inline constexpr platform::UINT offline_start_message = platform::WM_USER + 153;
inline constexpr platform::UINT firmware_check_message = platform::WM_USER + 154;
inline constexpr platform::UINT start_file_message = platform::WM_USER + 156;
inline constexpr platform::UINT localisation_end_message = platform::WM_USER + 177;
// wParam of interface_port_message that starts a network's background
// start-up work (lParam the network's node id, 0 every network).
inline constexpr platform::WPARAM network_start_up_work = 5;

// What the handlers need of the windows.
struct app_ui {
    // A message box: icon 0 information, 1 warning, 2 error.
    std::function<void(const std::wstring& text, int icon)> message_box;
    std::function<void()> repaint_tree;
    std::function<void(bool show)> show_offline_start_options;
    std::function<void(const std::shared_ptr<CDALINetwork>&)> select_network;
    // Runs fn on the user-interface thread after `delay`.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)> post;
    std::function<void()> update_notice;
    // Start-option choices 0 (demo files) and 1 (a project file): the open
    // dialog; choice 2's new network gets the offline devices dialog.
    std::function<void(int choice)> open_file_choice;
    std::function<void(const std::shared_ptr<CDALINetwork>&)> offline_devices;
    // The network of the device tree's selected item; empty when none.
    std::function<std::shared_ptr<CDALINetwork>()> selected_network;
    // The device tree closes the network of its current item itself (its
    // localize, a gateway line's container); false when it did not.
    std::function<bool()> close_current_network;
    // Localisation has ended: the tree bar's localize box is cleared and its
    // handler runs.
    std::function<void()> end_localisation;
};

class application_messages {
public:
    application_messages(CDALIPresdanDoc& doc, app_ui ui) : doc_(doc), ui_(std::move(ui)) {}

    // One thread message; false when it is none of ours (or not accepted).
    bool handle(const platform::MSG& msg);

    void interface_arrived(int port_id);
    void interface_removed(int port_id);
    void interface_reconnected(int port_id);
    void bus_state(int32_t code, int port_id);
    void start_file(bool recovery);
    void offline_start(int choice);
    // A new network on the virtual bus, named in the running language.
    std::shared_ptr<CDALINetwork> add_virtual_network();
    void update_info_arrived(const update_info& info);
    // Starts the background start-up work of the network with that node id,
    // or of every network for 0, each on a thread of its own; nothing while
    // a firmware transfer runs.
    void start_network_work(uint32_t network_id);
    // The network of the tree's selected item leaves the document with its
    // interface (after a gateway's firmware update); the document then
    // rebuilds its networks as for a refresh with the start options.
    void remove_selected_network();
    // The networks rebuilt; with_start_options: the start options shown
    // when no network is left, hidden otherwise.
    void refresh_document(bool with_start_options);

    // How long an arriving port is looked for, and the pause between looks.
    std::chrono::milliseconds port_wait{5000};
    std::chrono::milliseconds port_poll{50};
    std::chrono::milliseconds start_file_pause{2000};
    // The library binding used for the port list (the application's own).
    CDALIdll* dll = nullptr;
    // The start-up work of one network (a websocket display network's
    // worker); empty: nothing is started. Runs off the user-interface thread.
    std::function<void(std::shared_ptr<CDALINetwork>)> network_work;
    // The firmware version check of every network's devices; empty: the
    // catalogue's batch check with its windows.
    std::function<void()> firmware_check;
    // Whether a firmware transfer runs; empty: none does.
    std::function<bool()> firmware_transfer_running;

private:
    void finish_arrival(int port_id, bool found);
    void check_firmware();

    CDALIPresdanDoc& doc_;
    app_ui ui_;
};
