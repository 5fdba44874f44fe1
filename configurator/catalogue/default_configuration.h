#pragma once
// The tree's command that puts a ZR multi-controller with NFC back to its
// default configuration: the defaults go into the device's settings and, for
// a device on a live bus, are written through its I/O object on a worker
// while the user waits in the progress dialog.

#include <functional>
#include <memory>
#include <string>

class BaseDeviceSettings;
class CDALIDevice;

struct default_configuration_services {
    // Fills the device's settings with the ZR NFC default configuration;
    // false, and nothing changed, when they are not the ZR NFC settings class
    // (the control-device I/O library, which holds that class, fills it).
    std::function<bool(CDALIDevice& device)> fill_zr_nfc_defaults;
    // Shows the modal progress text until close(result) is called from the
    // worker, and gives that result back.
    std::function<int(const std::wstring& text, const std::function<void(std::function<void(int)> close)>& start)>
        run_modal;
    // Percent of the write, posted from the worker.
    std::function<void(int percent)> post_progress;
};
default_configuration_services& default_configuration_hooks();

bool set_default_configuration(std::shared_ptr<CDALIDevice> device);

// The tree's "Restore Delivery State": offered when the device's settings
// can put it back (their matches_device); the restore is the default
// configuration run above.
bool can_restore_delivery_state(std::shared_ptr<CDALIDevice> device);
bool restore_delivery_state(std::shared_ptr<CDALIDevice> device);

// The run's window: the program's long-operation progress dialog over the
// active window, its bar driven by the write's progress.
void install_default_configuration_window();
