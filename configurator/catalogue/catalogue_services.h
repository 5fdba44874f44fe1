#pragma once
// Fills the service slots of the model, the tree, the addressing, the
// adapters, the I/O framework, the offline devices dialog and the firmware
// dialogs with the device catalogue's answers. Called once at start-up.

#include <cstdint>

class CDALIDevice;
namespace platform {
class archive_class_registry;
}

// The catalogue's archive classes (the simulated power supply).
void register_catalogue_archive_classes(platform::archive_class_registry& registry);

void install_catalogue_services();

// The cold-white/warm-white drivers: the gear types of that kind, and the
// voltage LED dimmer article whose suffix tells its two-channel tunable-white
// variant ("-CWW"). Installed as the program's test.
bool catalogue_is_cw_ww_device(const CDALIDevice& device);

// The catalogue's type id of a device found by an address search, from its
// article (with suffix, product code and GTIN where one article serves
// several types) or, for the twins on the virtual bus, from the identity
// of their family; -1 when the catalogue does not know the device.
int32_t lookup_catalogue_type_id(const CDALIDevice& found);
// One of the maker's DALI-2 control devices, by its settings class.
bool is_tavrish_dali2_control_device_by_settings(const CDALIDevice& device);
// The firmware catalogues of the offline devices dialog, neutral model
// labels and version lists that fit each catalogue's shape; false when one
// was refused.
bool install_offline_firmware_catalogues();
