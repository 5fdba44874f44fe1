#pragma once
// The nominal power of a control gear: milliwatts in the DALI-2 parameter
// cells 11..14 (little-endian) or in a 32-bit field of the DALI-1 families,
// handed out in watts.

#include "configurator/adapters/settings_adapter.h"

struct power_rating_adapter : device_settings_adapter {
    using device_settings_adapter::device_settings_adapter;
    static constexpr unsigned first_cell = 11;

    bool is_valid() const;
    bool has_power_rating() const;
    // Whether or not it is known; 0 for other classes.
    double get_power_rating() const;
    // Rounded to whole milliwatts (halves away from zero), clamped to 0..2^32-1.
    void set_power_rating(double watts);
    void clear_power_rating();
};

// The name the DT7 and gateway pages use for it.
using rated_power_adapter = power_rating_adapter;

// watts * 1000 rounded to the nearest milliwatt, within the 32-bit range.
uint32_t watts_to_milliwatts(double watts);
