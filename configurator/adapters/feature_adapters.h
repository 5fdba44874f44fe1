#pragma once
// Settings that only some device families have, each in a memory-bank cell
// whose place depends on the family or the firmware: broadcast disabling of
// gear outputs, the mains line frequency, the colour-temperature step size,
// and whether the touch-presets and light-sensor calibration dialogs apply.
// Cell addresses are 16-bit values, bank in the low byte and cell in the
// high byte, 0xFFFF meaning none.

#include <cstdint>
#include <memory>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/data_array.h"

inline constexpr uint16_t no_bank_cell = 0xFFFF;
constexpr uint16_t bank_cell_address(uint8_t bank, uint8_t cell) { return static_cast<uint16_t>(cell << 8 | bank); }

// The adapter record with the device kept alive; settings are its working settings.
struct device_feature_adapter {
    explicit device_feature_adapter(std::shared_ptr<CDALIDevice> d);
    BaseDeviceSettings* settings;
    int32_t settings_class;
    std::shared_ptr<CDALIDevice> device;

protected:
    // The cell when the settings hold the bank and the cell is present.
    optional_byte read_cell(uint16_t address) const;
    // Stores into the bank, made when the class allows it; std::runtime_error
    // "memory bank adapter: bank missing" otherwise.
    void store_cell(uint16_t address, uint8_t value);
    bool bank_exists(uint16_t address) const;
};

struct broadcast_disable_adapter : device_feature_adapter {
    using device_feature_adapter::device_feature_adapter;
    bool supports_broadcast_disable() const;
    uint8_t get_output_count() const;
    uint16_t get_location() const;
    bool has_broadcast_disable() const;
    bool get_broadcast_disable_bit(uint8_t bit) const;
    void set_broadcast_disable_bit(bool value, uint8_t bit);
    void clear_broadcast_disable();
};

// The device-page form of the broadcast option: per gear output, whether
// the output ignores broadcast commands.
struct ignore_broadcast_adapter : broadcast_disable_adapter {
    using broadcast_disable_adapter::broadcast_disable_adapter;
    bool is_valid() const { return supports_broadcast_disable(); }
    // 4 for the four-output products, the outputs of a DALI-2 dimmer's
    // channel mask, else 1.
    uint8_t gear_count() const { return is_valid() ? get_output_count() : 1; }
    bool get_flag(uint8_t gear) const { return get_broadcast_disable_bit(gear); }
    void set_flag(uint8_t gear, bool ignore) { set_broadcast_disable_bit(ignore, gear); }
};

struct line_frequency_adapter : device_feature_adapter {
    using device_feature_adapter::device_feature_adapter;
    bool supports_line_frequency() const;
    uint16_t get_location() const;
    bool has_line_frequency() const;
    uint8_t get_line_frequency() const;
    void set_line_frequency(uint8_t value);
};

struct tc_stepsize_adapter : device_feature_adapter {
    using device_feature_adapter::device_feature_adapter;
    bool supports_tc_stepsize() const;
    uint16_t get_location() const;
    bool has_tc_stepsize() const;
    uint8_t get_tc_stepsize() const;
    void set_tc_stepsize(uint8_t value);
    void clear_tc_stepsize();
};

// The colour-temperature step size under the names of the Tc page.
struct tc_step_size_adapter : tc_stepsize_adapter {
    using tc_stepsize_adapter::tc_stepsize_adapter;
    bool is_valid() const { return supports_tc_stepsize(); }
    bool has_value() const { return has_tc_stepsize(); }
    uint8_t get_value() const { return get_tc_stepsize(); }
    void set_value(uint8_t value) { set_tc_stepsize(value); }
};

struct rot_nfc_presets_adapter : device_feature_adapter {
    using device_feature_adapter::device_feature_adapter;
    bool is_valid() const;
    bool has_touch_presets() const;
    // 2 when the product has no touch presets, else the dialog's result.
    int edit_touch_presets();
};

struct qvw_light_sensor_calibration_adapter : device_feature_adapter {
    using device_feature_adapter::device_feature_adapter;
    bool is_valid() const;
    bool can_calibrate() const;
    void calibrate();
};
