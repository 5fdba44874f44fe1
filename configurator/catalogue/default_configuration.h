#pragma once
// The tree's command that puts a ZR multi-controller with NFC back to its
// default configuration: the defaults go into the device's settings and, for
// a device on a live bus, are written through its I/O object on a worker
// while the user waits in the progress dialog.

#include <functional>
#include <memory>
#include <string>

#include "configurator/products/catalogue_hooks.h"

class BaseDeviceSettings;
class CDALIDevice;


bool set_default_configuration(std::shared_ptr<CDALIDevice> device);

// The tree's "Restore Delivery State": offered when the device's settings
// can put it back (their matches_device); the restore is the default
// configuration run above.
bool can_restore_delivery_state(std::shared_ptr<CDALIDevice> device);
bool restore_delivery_state(std::shared_ptr<CDALIDevice> device);

// The run's window: the program's long-operation progress dialog over the
// active window, its bar driven by the write's progress.
void install_default_configuration_window();
