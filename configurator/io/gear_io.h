#pragma once
// The I/O of the IEC 62386-102 variables every control gear has: presence,
// version, the identification in bank 0, the device types, the operating
// mode, groups, scenes, levels and fades. Step lists for the kinds 1 to 4
// and a legacy read and write with the same content. The switching (DT7) and
// colour (DT8) parts are read and written by their own I/O classes, reached
// through the gear extension service.
//
// Writing MIN LEVEL and MAX LEVEL: gear clamps MIN LEVEL to its current MAX
// LEVEL and MAX LEVEL to its current MIN LEVEL, so raising both past the old
// MAX in the order MIN, MAX would leave MIN at the old MAX. When both are
// written the gear's MAX LEVEL is asked first; MAX goes first when the new
// MIN lies above it.

#include <functional>
#include <optional>

#include "configurator/adapters/gear_settings_access.h"
#include "configurator/io/base_device_io.h"

// The device-type parts' I/O (switching and colour gear), filled by the
// library of those families. Until then a part that exists is reported as
// not supported (6) and nothing is sent for it.
struct gear_extension_io {
    std::function<io_results_t(CDALIDevice&)> read_dt8;
    std::function<io_results_t(CDALIDevice&, BaseDeviceSettings&)> write_dt8_specific;
    std::function<bool(CDALIDevice&)> dt8_needs_read;
    std::function<io_results_t(CDALIDevice&)> read_dt7;
    std::function<io_results_t(CDALIDevice&, BaseDeviceSettings&)> write_dt7;
};
gear_extension_io& gear_extension_io_service();

class BaseDALI_GearIO : public BaseDeviceIO {
public:
    BaseDALI_GearIO() = default;

    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override { return kind >= io_read && kind <= io_write_alternative; }
    io_results_t read_device(CDALIDevice& device) override;
    io_results_t write_device(CDALIDevice& device, BaseDeviceSettings& settings) override;
    bool needs_read(CDALIDevice& device) override;

    // The group edit panel reads the groups back after changing them.
    io_results_t read_gear_groups_into_settings(CDALIDevice& device);

    // Step functions, (device, settings) -> result.
    static io_results_t check_gear_present(CDALIDevice& device, BaseDeviceSettings& settings);
    static io_results_t read_dali_version(CDALIDevice& device, BaseDeviceSettings& settings);
    static io_results_t read_bank0_identification(CDALIDevice& device, BaseDeviceSettings& settings);
    static io_results_t read_supported_device_types(CDALIDevice& device, BaseDeviceSettings& settings);
    static io_results_t read_operating_mode(CDALIDevice& device, BaseDeviceSettings& settings);
    static io_results_t read_gear_groups(CDALIDevice& device, BaseDeviceSettings& settings);
    static io_results_t read_gear_parameters(CDALIDevice& device, BaseDeviceSettings& settings);
    static io_results_t write_gear_groups(CDALIDevice& device, BaseDeviceSettings& settings);
    static io_results_t write_gear_parameters(CDALIDevice& device, BaseDeviceSettings& settings);
};

// DALI-2 gear: version byte & 0xFC at least 8.
bool is_dali2_gear_version(const CDALIDevice& device);

// True when the command frame went out: the interface confirmed it (-1) or
// no answer came (-2); false on any other result or exception but a user
// abort, which passes on.
bool send_without_answer(CDALIDevice& device, const base_dali_frame& frame);

// Writes MIN LEVEL and MAX LEVEL (each when given) so that the gear's
// clamping cannot spoil them: when both are given the gear's MAX LEVEL is
// queried and MAX goes first when the new MIN lies above it (MAX, MIN, MAX
// when the gear does not tell). send writes one value (opcode, value) and
// answers whether it was delivered.
bool write_min_max_levels(CDALIDevice& device, std::optional<uint8_t> min_level, std::optional<uint8_t> max_level,
                          const std::function<bool(uint8_t opcode, uint8_t value)>& send);
