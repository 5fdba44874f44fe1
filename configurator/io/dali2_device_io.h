#pragma once
// What the I/O classes of DALI-2 products share, gear (IEC 62386-102
// edition 2) and control devices (IEC 62386-103) alike: a step list with one
// branch per kind of device, a legacy read and write, the read-needed test,
// the step count 8. Values live in the parameter cells and banks 0 and 1 of
// BaseDALI2DeviceSettings:
//
//   cell  gear                              control device
//   0..3  group mask (LE)                   device group mask (LE)
//   4     operating mode                    power cycle notification (255 on)
//   5     physical minimum                  application controller (255 on)
//   6     MIN LEVEL                         operating mode
//   7     MAX LEVEL                         device capabilities
//   8     fade time << 4 | fade rate        -
//   15    extended fade time                -
//   bank 0 cells 9..26: firmware, identification number, hardware version.

#include "configurator/io/base_device_io.h"
#include "configurator/settings/dali2_device_settings.h"

namespace dali2_cell {
inline constexpr unsigned groups = 0;
inline constexpr unsigned gear_operating_mode = 4;
inline constexpr unsigned physical_minimum = 5;
inline constexpr unsigned min_level = 6;
inline constexpr unsigned max_level = 7;
inline constexpr unsigned fade = 8;
inline constexpr unsigned extended_fade_time = 15;
inline constexpr unsigned power_cycle_notification = 4;
inline constexpr unsigned application_controller = 5;
inline constexpr unsigned device_operating_mode = 6;
inline constexpr unsigned capabilities = 7;
}  // namespace dali2_cell

using dali2_step_function = io_step_function<BaseDALI2DeviceSettings>;

// The trampolines of the DALI-2 steps: 3 when the device is gone, 4 when its
// settings (or working settings) are not DALI-2 settings or the device is
// not of the addressing kind the trampoline serves (0 gear, 257 control
// devices).
io_results_t call_with_dali2_gear_settings(uint32_t device_id, const dali2_step_function& step);
io_results_t call_with_dali2_gear_write_settings(uint32_t device_id, const dali2_step_function& step);
io_results_t call_with_dali2_control_device_settings(uint32_t device_id, const dali2_step_function& step);
io_results_t call_with_dali2_control_device_write_settings(uint32_t device_id, const dali2_step_function& step);

class BaseDALI2DeviceIO : public BaseDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_alternative; }
    io_results_t read_device(CDALIDevice& device) override;
    int get_read_step_count(CDALIDevice&) override { return 8; }
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    bool needs_read(CDALIDevice& device) override;

    // The group edit panel reads the groups back after changing them.
    io_results_t read_dali2_groups_into_settings(CDALIDevice& device);

    // Step functions.
    static io_results_t check_dali2_gear_present(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t check_control_device_present(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_device_information(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_dali2_groups(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_dali2_gear_operating_mode(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_physical_minimum(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_min_level(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_max_level(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_fade_rate_and_time(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_control_device_operating_mode(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_device_capabilities(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_power_cycle_notification(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_application_controller_status(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t read_bank0_common_information(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t write_control_device_groups(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
    static io_results_t write_dali2_gear_groups(CDALIDevice& device, BaseDALI2DeviceSettings& settings);
};

// Whether the "Reading device information" step applies: the variant word
// marks the device and its identification has not been read.
bool needs_device_information(const CDALIDevice& device);
// Stores bank 0's identification number, firmware and hardware versions in
// the device; as_letter turns a minor of 0..25 into 'a'..'z'.
void take_dali2_common_information(CDALIDevice& device, const base_memory_bank& bank0, bool legacy);
// Cells 0..3 := mask, little-endian, present.
void set_parameter_u32(BaseDALI2DeviceSettings& settings, unsigned first, uint32_t value);
