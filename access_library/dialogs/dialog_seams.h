#pragma once
// Replaceable steps of the library's dialogs: the gateway and cloud-device
// chooser, and a hook that sees every dialog once it runs (for automation
// and tests).

#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace ostrevan {

struct discovery_outcome {
    bool accepted = false;
    std::wstring result_text;      // the chosen address, URL or cloud device id
    std::wstring cloud_user_name;  // cloud mode only
    std::string cloud_token;       // cloud mode only
};

// mode 0: multi-line gateways, 1: display gateways, 2: cloud devices (with
// the cloud login).
using discovery_function = std::function<discovery_outcome(QWidget* parent, int mode)>;

// An empty function restores the default: the library's discovery dialog
// (which offers nothing when the library is built without it).
void set_discovery_function(discovery_function function);
discovery_outcome run_discovery(QWidget* parent, int mode);

// Called from inside each dialog's modal loop, once, right after it starts.
using dialog_started_hook = std::function<void(QDialog& dialog)>;
void set_dialog_started_hook(dialog_started_hook hook);

// Runs `dialog` modally with the hook (if any) scheduled; the exec() result.
int run_modal(QDialog& dialog);

}  // namespace ostrevan
