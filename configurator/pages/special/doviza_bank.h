#pragma once
// Memory bank 5 of the Doviza C31 luminaire controller, the bank its
// configuration lives in (cell number = byte offset):
//
//   7, 8, 9   hold time, second hold time, run-on time after a manual
//             switch-off; minutes 0..239
//   11        automatic operation (0 manual, else automatic or semi-automatic)
//   123       constant-light set-point, lux / 10 (to the nearest 10 lux)
//   124       mode flags: bit 0 fully automatic, 1 constant-light control,
//             2 indirect light control, 3 intermediate level step
//   126, 127  light level of the first and of the intermediate step
//   128       light-sensor offset, percent of the direct part (0..100)
//   129..132  further parameters the pages do not show
//
// An absent cell reads as its default; the view never fails.

#include <array>
#include <cstdint>

#include "configurator/model/memory_bank.h"

class BaseDeviceSettings;

namespace doviza_c31_ctrl {

inline constexpr uint8_t controller_bank = 5;
inline constexpr char settings_class_name[] = "Doviza_C31_controller_DeviceSettings";

namespace cell {
inline constexpr uint8_t hold_time = 7, second_hold_time = 8, run_on_time = 9, automatic = 11, setpoint = 123,
                         mode_flags = 124, presence_level = 126, intermediate_level = 127, sensor_offset = 128;
}


enum operating_mode : uint8_t { automatic = 0, semi_automatic = 1, manual = 2, unknown = 3 };

class FactoryReset_bank : public DALI2MemoryBank {
public:
    FactoryReset_bank() : DALI2MemoryBank(controller_bank) {}
    explicit FactoryReset_bank(const base_memory_bank& copy) : DALI2MemoryBank(controller_bank)
    {
        for (size_t c = 0; c < memory_bank_cells; ++c) cells[c] = copy[c];
    }

    uint8_t get_operating_mode() const;
    // Writes cells 124 and 11 as the operating-mode panel stores a mode
    // (bits 1 to 3 of cell 124 set with it); unknown writes nothing.
    void set_operating_mode(operating_mode mode);
    void set_mode_flags(uint8_t flags) { cells[cell::mode_flags] = flags; }

    bool is_automatic() const { return mode_bit(0); }
    void set_automatic(bool on) { set_mode_bit(0, on); }
    bool is_constant_light_control() const { return mode_bit(1); }
    void set_constant_light_control(bool on) { set_mode_bit(1, on); }
    bool is_indirect_light_control() const { return mode_bit(2); }
    void set_indirect_light_control(bool on) { set_mode_bit(2, on); }
    bool is_intermediate_level_enabled() const { return mode_bit(3); }
    void set_intermediate_level_enabled(bool on) { set_mode_bit(3, on); }

    uint8_t get_presence_level() const { return cells[cell::presence_level].value_or(254); }
    double get_presence_level_percent() const;
    uint8_t get_intermediate_level() const { return cells[cell::intermediate_level].value_or(170); }

    unsigned get_setpoint_lux() const { return cells[cell::setpoint].value_or(0) * 10u; }
    void set_setpoint_lux(unsigned lux);
    uint8_t get_light_sensor_offset() const;
    void set_light_sensor_offset(uint8_t percent);

    // A minutes cell (7, 8 or 9), 0 when absent.
    uint8_t get_minutes(uint8_t at) const { return cells[at].value_or(0); }

private:
    bool mode_bit(int bit) const;
    void set_mode_bit(int bit, bool on);
};

// Whether the settings are the controller's (by class name).
bool is_controller_settings(const BaseDeviceSettings* settings);

}  // namespace doviza_c31_ctrl
