#pragma once
// The emergency guard: a control device that watches the emergency
// luminaires of its bus and keeps their state in a bank.
//
//   bank 3  configuration, cells 3..9 read; 3, 5..9 written (4 is the
//           guard's own); cell 3 the number of observed devices (0..64)
//   bank 4  state: 3 the number n of monitored devices, 4 read with it,
//           5 .. 5 + 2n - 1 two cells per device, 133 scan status (absent
//           or 0: idle), 134 scan counter (moves at the end of a scan)

#include <array>
#include <chrono>
#include <memory>
#include <stop_token>

#include "configurator/io/control/cell_transfer.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/io/device_description_io.h"

namespace em_guard {
inline constexpr uint8_t configuration_bank = 3;
inline constexpr uint8_t state_bank = 4;
inline constexpr bank_location configuration_read{configuration_bank, 3, 7};
inline constexpr std::array<bank_cell_address, 6> configuration_write{
    {{configuration_bank, 3}, {configuration_bank, 5}, {configuration_bank, 6}, {configuration_bank, 7},
     {configuration_bank, 8}, {configuration_bank, 9}}};
inline constexpr std::array<bank_cell_address, 2> state_head{{{state_bank, 3}, {state_bank, 4}}};
inline constexpr uint8_t count_cell = 3;
inline constexpr uint8_t first_device_cell = 5;
inline constexpr uint8_t max_devices = 64;
inline constexpr uint8_t status_cell = 133;
inline constexpr uint8_t counter_cell = 134;
inline constexpr const char* refresh_operation = "Emergency devices refresh.";
}  // namespace em_guard

io_results_t read_em_guard_configuration(CDALIDevice& device, DALI2_EM_Guard_DeviceSettings& settings);
io_results_t read_monitored_devices_state(CDALIDevice& device, DALI2_EM_Guard_DeviceSettings& settings);
io_results_t write_em_guard_settings(CDALIDevice& device, DALI2_EM_Guard_DeviceSettings& settings);

class DALI2_EM_Guard_IO : public BaseDALI2_TavrishControlDeviceIO {
public:
    std::vector<io_action> get_io_action_vector(const io_actions& kind, CDALIDevice& device) override;
    bool supports_io_action(io_actions kind) override;
};

struct em_guard_timing {
    std::chrono::milliseconds limit{20000};
    std::chrono::milliseconds poll{5000};
    // A stop request ends the waits at once (the refresh then fails).
    std::stop_token stop;
};
// Waits (holding the bus for its whole length) until the guard is idle or
// its scan counter moves, then reads the monitored devices' state into the
// settings and the page settings. False when the bus is busy, the guard
// never finishes within the limit, or the state read fails. Runs on a
// worker; the page reads the settings after it returned.
bool refresh_em_guard_status(const std::shared_ptr<CDALIDevice>& device, const em_guard_timing& timing = {});
