#pragma once
// Entries of the interface selection dialog into the gateway discovery and
// the cloud device selection.
//
//   ostrevan::discovery_choice choice;
//   if (ostrevan::run_discovery_dialog(parent, ostrevan::discovery_display_gateways, choice) == 1 &&
//       !choice.result_text.empty()) { ... use choice.result_text ... }
//
// Modes (discovery_scan.h): discovery_multi_line_gateways (0, interface type
// 16), discovery_display_gateways (1, interface type 18),
// discovery_cloud_devices (2, interface type 21). The dialog is modal and runs
// on the caller's thread, which must be the Qt thread when a Qt application
// exists; with none, one is made for the dialog's duration.

#include <string>

#include "access_library/cloud/discovery_scan.h"

class QWidget;

namespace ostrevan {

struct discovery_choice {
    // Modes 0 and 1: the IPv4 address text of the chosen row; mode 2: the
    // chosen cloud device id. Empty when no row was selected.
    std::wstring result_text;
    // Mode 2 only: the user name and token of the cloud login the list came
    // from (the token is UTF-8 bytes; never log it).
    std::wstring cloud_user_name;
    std::string cloud_token;
};

// 1 when the user pressed OK, 0 when cancelled, -1 when no dialog could be
// shown on this thread. The choice is filled only on OK with a row selected;
// otherwise it stays as it was.
int run_discovery_dialog(QWidget* parent, int mode, discovery_choice& choice);

// The cloud mode: login (credential prompt), then the user's linked devices;
// only online devices can be chosen. Same results as above.
int run_cloud_device_dialog(QWidget* parent, discovery_choice& choice);

}  // namespace ostrevan
