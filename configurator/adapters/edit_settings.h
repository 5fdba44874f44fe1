#pragma once
// The edit copy of a device's settings: the settings hold what was last read
// from or written to the device, the edit copy (the device's second settings
// object) is what the page's panels show and change and what a write sends.
//
// Pages, panels and adapters keep plain pointers to both objects, so once an
// object exists it is never replaced: copies go into the existing object
// (assign), and a new object is made only where none of that class exists.
// These calls belong to the user-interface thread, like the pages.

#include <memory>

class BaseDeviceSettings;
class CDALIDevice;

// The edit copy, made from the settings when the device has none yet; null
// without settings.
BaseDeviceSettings* get_device_settings(CDALIDevice& device);
// Takes the values of source into the device's settings (into the existing
// object when it is of the same class); the edit copy follows. False when
// source is null.
bool set_device_settings(CDALIDevice& device, const BaseDeviceSettings& source);
// Edit copy := settings (after a read, when a page opens, when edits are dropped).
void reset_edit_settings(CDALIDevice& device);
// Settings := edit copy (after a successful write).
void commit_edit_settings(CDALIDevice& device);
