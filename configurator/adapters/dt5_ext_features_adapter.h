#pragma once
// The maker's extensions of DT5 converters (0-10 V / PWM outputs): a custom
// output range, an automatic calibration and an inverted PWM output. The
// older generation keeps them in banks 3 and 4 and announces them in a
// feature word (bank 3 cells 7..8, little-endian); the newer one (products
// 439, 455, 483, 485) keeps them in bank 2 at product-specific places and
// is told apart by firmware features. Reads use the settings' existing
// bank; writes make the bank when the class allows it.

#include <cstdint>

#include "configurator/adapters/feature_adapters.h"
#include "configurator/model/memory_bank.h"

struct dt5_bank_location {
    uint16_t address = no_bank_cell;  // bank in the low byte, cell in the high byte
    uint8_t size = 0;
    bool operator==(const dt5_bank_location&) const = default;
};

bool is_new_generation(const CDALIDevice* device);

class dt5_ext_features_adapter {
public:
    dt5_ext_features_adapter(BaseDeviceSettings* s, CDALIDevice* d);

    bool supports_any_extension() const;
    bool supports_custom_range() const;
    bool supports_auto_calibration() const;
    bool supports_invert_pwm() const;
    bool is_new_generation() const { return ::is_new_generation(device); }
    uint8_t custom_range_enable_bit() const { return is_new_generation() ? 7 : 5; }

    bool is_custom_range_enabled() const;
    void enable_custom_range();
    void disable_custom_range();
    uint8_t get_custom_range_byte() const;

    dt5_bank_location get_range_min_location() const;
    dt5_bank_location get_range_max_location() const;
    bool has_range_min() const { return has_value(get_range_min_location()); }
    bool has_range_max() const { return has_value(get_range_max_location()); }
    uint16_t get_range_min() const { return get_value(get_range_min_location()); }
    uint16_t get_range_max() const { return get_value(get_range_max_location()); }
    void set_range_min(uint16_t v) { set_value(get_range_min_location(), v); }
    void set_range_max(uint16_t v) { set_value(get_range_max_location(), v); }

    uint16_t get_auto_calibration_location() const;
    uint16_t get_auto_calibration_status_location() const;
    bool has_auto_calibration_value() const;
    uint8_t get_auto_calibration_value() const;

    // Older products: std::runtime_error "memory bank adapter: bank missing"
    // without bank 4; 483 and 485: "memory bank adapter: bank not available"
    // without bank 2.
    bool is_invert_pwm_enabled() const;
    void set_invert_pwm(bool inverted);

    // The DT5 pages' names. Locations are {bank, cell, size}, cell 255 when
    // the product has none.
    uint8_t get_control_byte() const { return get_custom_range_byte(); }
    bank_location control_byte_location() const;
    bank_location custom_min_location() const { return as_bank_location(get_range_min_location()); }
    bank_location custom_max_location() const { return as_bank_location(get_range_max_location()); }
    bank_location auto_calibration_control_location() const
    {
        return as_bank_location({get_auto_calibration_location(), 1});
    }
    bank_location auto_calibration_status_location() const
    {
        return as_bank_location({get_auto_calibration_status_location(), 1});
    }
    bool has_custom_min() const { return has_range_min(); }
    bool has_custom_max() const { return has_range_max(); }
    uint16_t get_custom_min() const { return get_range_min(); }
    uint16_t get_custom_max() const { return get_range_max(); }
    void set_custom_min(uint16_t v) { set_range_min(v); }
    void set_custom_max(uint16_t v) { set_range_max(v); }
    // The control cell holds a value other than 0; set stores 1 or 0 there
    // (nothing without a control cell).
    bool is_auto_calibration_enabled() const;
    void set_auto_calibration_enabled(bool on);
    // The status byte held by the settings, 255 when unknown.
    uint8_t get_auto_calibration_status() const;
    bool is_pwm_inverted() const { return is_invert_pwm_enabled(); }
    void set_pwm_inverted(bool inverted) { set_invert_pwm(inverted); }

    static bank_location as_bank_location(const dt5_bank_location& at);

    BaseDeviceSettings* settings;
    int32_t settings_class;
    CDALIDevice* device;

private:
    bool feature(int number) const;
    int32_t product() const;
    bool new_path() const { return is_new_generation() && supports_custom_range(); }
    bool feature_word(uint16_t& out) const;
    uint16_t custom_range_flag_location() const;
    optional_byte read_cell(uint16_t address) const;
    optional_byte& writable_cell(uint16_t address);
    bool has_value(const dt5_bank_location& at) const;
    uint16_t get_value(const dt5_bank_location& at) const;
    void set_value(const dt5_bank_location& at, uint16_t value);
};

// The bank-4 form of the inverted PWM output, for the invert PWM panel.
struct invert_pwm_adapter : device_settings_adapter {
    using device_settings_adapter::device_settings_adapter;
    bool is_enabled() const;
    void set_enabled(bool inverted);
};
