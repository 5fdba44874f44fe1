#pragma once
// Bank 3 of the QV Air ambient sensor as the pages use it: the LED flags
// (cell 3) and the sensor-value filter (cell 182), and the categories its
// air quality index and eCO2 values fall into.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "configurator/model/memory_bank.h"

namespace ambient_sensor_settings_ns {

class DQVAir_DevSet_Bank : public DALI2MemoryBank {
public:
    static constexpr uint8_t bank_number = 3;
    static constexpr size_t led_cell = 3;
    static constexpr size_t filter_cell = 182;
    // Cell 3: bit 0 set = red LED on motion off (devices without feature
    // 126), bit 3 set = LED on motion on (devices with it).
    static constexpr uint8_t led_off_bit = 0x01;
    static constexpr uint8_t led_on_bit = 0x08;
    static constexpr int min_filter_seconds = 60;
    static constexpr int max_filter_seconds = 600;

    DQVAir_DevSet_Bank() : DALI2MemoryBank(bank_number) {}
    DQVAir_DevSet_Bank(const base_memory_bank& other) { static_cast<base_memory_bank&>(*this) = other; }
    DQVAir_DevSet_Bank& operator=(const base_memory_bank& other)
    {
        static_cast<base_memory_bank&>(*this) = other;
        return *this;
    }

    // The filter window in seconds; 0 when off; none without the cell.
    std::optional<int> filter_seconds() const
    {
        const optional_byte v = (*this)[filter_cell];
        if (!v.has_value()) return std::nullopt;
        return v.value() == 0 ? 0 : 3 * v.value() + 57;
    }
    // 0 turns the filter off; a window of 60..600 s is stored in steps of
    // 3 s from 57 s, to the nearest step: a truncating w / 3 - 19 would give
    // 62 s the 60 s step instead of the 63 s one.
    void set_filter_seconds(int seconds) { (*this)[filter_cell] = filter_code(seconds); }
    static uint8_t filter_code(int seconds)
    {
        return seconds <= 0 ? 0 : static_cast<uint8_t>((seconds + 1) / 3 - 19);
    }

    // Cell 3 with one bit set or cleared (an absent cell counts as 0).
    void set_led_bit(uint8_t bit, bool on)
    {
        const uint8_t v = (*this)[led_cell].value_or(0);
        (*this)[led_cell] = static_cast<uint8_t>(on ? v | bit : v & ~bit);
    }
};

// 0 "Excellent" .. 6 "Extremely polluted": the number of the quantity's
// thresholds below the value (rounded, halves away from zero).
int air_quality_category(double index);
int eco2_category(double ppm);
const wchar_t* air_category_text(int category);
// Swatch colours (0xRRGGBB) of the categories.
uint32_t air_quality_colour(int category);
uint32_t eco2_colour(int category);

}  // namespace ambient_sensor_settings_ns
