/*
 * Translates the byte cells of a controller's settings into an operating mode, flag bits, lux and
 * percent values, and back. A cell may be empty, and the getters that read one here turn that into
 * unknown, false or 0. The operating mode is spread over two cells, which have to be written
 * together.
 */
#include "configurator/pages/special/doviza_bank.h"

#include <algorithm>

#include "configurator/adapters/settings_adapter.h"
#include "configurator/dali/dali_utilities.h"

namespace doviza_c31_ctrl {

uint8_t FactoryReset_bank::get_operating_mode() const
{
    const optional_byte flags = cells[cell::mode_flags], automatic_cell = cells[cell::automatic];
    if (!flags.has_value() || !automatic_cell.has_value()) return unknown;
    // This cell decides first: 0 means manual whatever the flags hold. Otherwise bit 0 tells
    // automatic (15) from semi-automatic (14).
    if (automatic_cell.value() == 0) return manual;
    return (flags.value() & 1) ? automatic : semi_automatic;
}

void FactoryReset_bank::set_operating_mode(operating_mode mode)
{
    // Each named mode replaces the whole flags byte, so bits set earlier through set_mode_bit are
    // overwritten; other values leave both cells alone.
    switch (mode) {
    case automatic:
        cells[cell::mode_flags] = 15;
        cells[cell::automatic] = 1;
        break;
    case semi_automatic:
        cells[cell::mode_flags] = 14;
        cells[cell::automatic] = 1;
        break;
    case manual:
        cells[cell::mode_flags] = 14;
        cells[cell::automatic] = 0;
        break;
    default: break;
    }
}

bool FactoryReset_bank::mode_bit(int bit) const
{
    const optional_byte flags = cells[cell::mode_flags];
    return flags.has_value() && (flags.value() >> bit & 1);
}

void FactoryReset_bank::set_mode_bit(int bit, bool on)
{
    // An empty cell counts as 0 and is filled even when a bit is switched off.
    uint8_t flags = cells[cell::mode_flags].value_or(0);
    flags = static_cast<uint8_t>(on ? flags | (1u << bit) : flags & ~(1u << bit));
    cells[cell::mode_flags] = flags;
}

double FactoryReset_bank::get_presence_level_percent() const
{
    return dali_utilities::DALI::arc_power_to_percent(get_presence_level());
}

// The cap comes before the rounding so that the result fits the byte: (2550 + 5) / 10 is 255.
void FactoryReset_bank::set_setpoint_lux(unsigned lux)
{
    // To the nearest 10 lux the cell holds, as every physical value the
    // program turns into device units: cutting off would move 1239 lux to
    // 1230 rather than 1240.
    cells[cell::setpoint] = static_cast<uint8_t>((std::min(lux, 2550u) + 5) / 10);
}

uint8_t FactoryReset_bank::get_light_sensor_offset() const
{
    const optional_byte offset = cells[cell::sensor_offset];
    // A stored 255 reads as 100.
    return offset.has_value() ? std::min<uint8_t>(offset.value(), 100) : 0;
}

void FactoryReset_bank::set_light_sensor_offset(uint8_t percent)
{
    cells[cell::sensor_offset] = std::min<uint8_t>(percent, 100);
}

bool is_controller_settings(const BaseDeviceSettings* settings)
{
    return settings && settings_is_of(settings, settings_class_name);
}

}  // namespace doviza_c31_ctrl
