#pragma once
// Small catalogue queries over one device that several libraries share:
// push-button input counts, instance counts, whether every instance is
// enabled, whether an interface has a flash file system, and the firmware
// family of a device.

#include <cstdint>
#include <memory>

class CDALIDevice;
class BaseDeviceSettings;

int get_device_input_count(const CDALIDevice& device);
int get_device_instance_count(const CDALIDevice& device);
int count_push_button_instances(const BaseDeviceSettings* settings);
bool all_instances_enabled(const CDALIDevice& device);
bool network_has_flash(const CDALIDevice& network);
uint32_t get_firmware_catalogue_entry(const CDALIDevice& device);
uint32_t get_firmware_catalogue_entry_of(const std::shared_ptr<CDALIDevice>& device);

// The type id the switching gear's article rules give a device that
// supports device type 7 (its article number and article text); -1 when
// the device does not support it or no rule matches.
int32_t refined_dt7_type(const CDALIDevice& device);

// The DALI-1 identification table's entry of a gear's identification (its
// bank-0 GTIN and firmware version): the type id and the catalogue's two
// values; the default entry (type -1) when no row matches or the GTIN is
// unknown.
struct dali1_identification_entry {
    int32_t type = -1;
    int32_t values[2] = {0, 0};
};
dali1_identification_entry find_identification_entry(const CDALIDevice& identification);
