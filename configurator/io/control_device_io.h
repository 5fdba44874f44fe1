#pragma once
// The I/O of IEC 62386-103 control devices (push-button couplers, sensors,
// rotary buttons): besides the DALI-2 part they share with gear, the
// device-level switches (application controller, power cycle notification)
// and up to 32 instances with their own type and variables. A family I/O
// class adds only its own banks and parameters.
//
// Settings objects are never replaced here: steps, whole reads and the
// read-needed test run on a page's worker thread while the page's panels
// hold the objects. A device whose settings are of a plainer class is
// upgraded once, on the user-interface thread, with
// upgrade_to_control_settings; until then the instance parts report that the
// settings are of the wrong class.

#include "configurator/io/dali2_device_io.h"
#include "configurator/settings/dali2_control_settings.h"

// The device's settings when they are control-device settings, else null.
BaseDALI2ControlDeviceSettings* get_control_settings(CDALIDevice& device);
// The same, making control-device settings (a copy of the DALI-2 part of the
// old object, or empty) when the device has none of that class, and taking
// them into the settings and the edit copy. The user-interface thread only.
BaseDALI2ControlDeviceSettings* upgrade_to_control_settings(CDALIDevice& device);

class BaseDALI2_ControlDeviceIO : public BaseDALI2DeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_alternative; }

    static io_results_t read_number_of_instances(CDALIDevice& device, BaseDALI2DeviceSettings& settings);

    // The instance parts for the family I/O classes: the number of instances
    // and every instance's type and parameters (8 without control-device
    // settings, 6 when the number cannot be read, 3 when the device is
    // lost); all instances written in order (4 for other settings, 1 while
    // no number is known; an instance never read nor set is passed over,
    // the first other result than 1 ends it); one instance (10 when it is
    // not below the number of instances or holds nothing read or set).
    static io_results_t read_instances(CDALIDevice& device);
    static io_results_t write_instances(CDALIDevice& device, BaseDeviceSettings& settings);
    static io_results_t write_instance(CDALIDevice& device, uint8_t instance, BaseDeviceSettings& settings);
};

// The families' whole reads and writes of the common part.
io_results_t read_control_device_base(CDALIDevice& device);
io_results_t write_control_device_base(CDALIDevice& device, BaseDeviceSettings& settings);

class GenericDALI2_ControlDeviceIO : public BaseDALI2_ControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    io_results_t read_device(CDALIDevice& device) override;
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    io_results_t read_device_specific(CDALIDevice& device) override { return read_device(device); }
    io_results_t write_device_specific(CDALIDevice& device, BaseDeviceSettings& settings) override
    {
        return write_device(device, settings);
    }
    bool needs_read(CDALIDevice& device) override;

    static io_results_t write_application_control(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_instance_step(CDALIDevice& device, uint8_t instance);
    static io_results_t write_instance_step(CDALIDevice& device, uint8_t instance);
};

io_results_t read_all_instances(CDALIDevice& device);
io_results_t write_all_instances(CDALIDevice& device, BaseDALI2ControlDeviceSettings& settings);
io_results_t read_instance_parameters(CDALIDevice& device, uint8_t instance, BaseDALI2ControlDeviceSettings& settings);
io_results_t write_instance_parameters(CDALIDevice& device, uint8_t instance, BaseDALI2ControlDeviceSettings& settings);
