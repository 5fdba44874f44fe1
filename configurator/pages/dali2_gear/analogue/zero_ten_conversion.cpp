#include "configurator/pages/dali2_gear/analogue/zero_ten_conversion.h"

#include "configurator/adapters/dt_settings_access.h"
#include "configurator/pages/colour_gear/zero_ten_led_settings.h"
#include "configurator/settings/class0_gear_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/settings_factory.h"
#include "platform/logging/logger.h"

namespace {
// The gear's rated power at 100 % (mW, cells 11..14) and the DT5 failure
// status, which has no name of its own in the DT5 part.
constexpr unsigned power_cell = 11;
constexpr size_t failure_status_cell = 3;
}  // namespace

DALI2_0_10V_DeviceSettings::DALI2_0_10V_DeviceSettings(const DALI0_10LEDeviceSettings& old)
{
    using b = DALI0_10LEDeviceSettings;
    const auto valid = [&](size_t bit) { return old.validity.test(bit); };
    if (valid(b::groups_bit)) set_groups(old.groups);
    if (valid(b::scenes_bit))
        for (unsigned n = 0; n < 16; ++n) set_parameter(scenes_cell + n, old.scene_levels[n]);
    if (valid(b::max_bit)) set_parameter(max_level_cell, old.max_level);
    if (valid(b::min_bit)) set_parameter(min_level_cell, old.min_level);
    if (valid(b::power_on_bit)) set_parameter(power_on_level_cell, old.power_on_level);
    if (valid(b::system_failure_bit)) set_parameter(system_failure_level_cell, old.system_failure_level);
    if (valid(b::fade_time_bit) && valid(b::fade_rate_bit))
        set_parameter(fade_cell, static_cast<uint8_t>(old.fade_time << 4 | (old.fade_rate & 0x0F)));
    if (valid(b::physical_min_bit)) set_parameter(phys_min_cell, old.physical_min_level);
    if (valid(b::rated_power_bit)) set_parameter_u32(power_cell, static_cast<uint32_t>(old.rated_power));

    // The pages and the I/O expect the DT5 part of every converted object,
    // even when none of its values was known.
    DT5_DeviceSettings& dt5 = *get_dt5_settings(*this);
    if (valid(b::output_range_bit)) dt5.set_cell(DT5_DeviceSettings::output_level, static_cast<uint8_t>(old.output_range));
    if (valid(b::dimming_curve_bit)) dt5.set_cell(DT5_DeviceSettings::dimming_curve, static_cast<uint8_t>(old.dimming_curve));
    if (valid(b::converter_status_bit)) dt5.set_cell(DT5_DeviceSettings::converter_status, old.converter_status);
    if (valid(b::converter_features_bit)) dt5.set_cell(DT5_DeviceSettings::converter_features, old.converter_features);
    if (valid(b::failure_status_bit)) dt5.set_cell(failure_status_cell, old.failure_status);

    if (valid(b::ext_bank_bit)) {
        DALI2MemoryBank& bank = get_memory_bank(4);
        for (size_t c = 0; c < b::ext_cells; ++c) bank.cells[c] = old.ext_bank[c];
    }
    if (valid(b::features_bit)) {
        DALI2MemoryBank& bank = get_memory_bank(3);
        bank.cells[7] = static_cast<uint8_t>(old.features & 0xFF);
        bank.cells[8] = static_cast<uint8_t>(old.features >> 8 & 0xFF);
    }

    // DALI-2 0-10 V gear has no emergency part: what the old settings knew
    // of it cannot move, so say so rather than drop it silently.
    if (old.dt1_settings.validity.any())
        logging::warning("DALI-1 0-10 V settings converted: the values of the emergency part were not carried over");
}

namespace {

std::unique_ptr<BaseDeviceSettings> from_zero_ten(const CDALIDevice&, const BaseDeviceSettings& old, int)
{
    const auto* source = dynamic_cast<const DALI0_10LEDeviceSettings*>(&old);
    if (!source) return nullptr;
    return std::make_unique<DALI2_0_10V_DeviceSettings>(*source);
}

// Files older still hold the plain DALI-1 gear settings: they take the way
// through the DALI-1 0-10 V form, which knows how to read them.
std::unique_ptr<BaseDeviceSettings> from_plain(const CDALIDevice&, const BaseDeviceSettings& old, int)
{
    const auto* plain = dynamic_cast<const BaseClass0_DeviceSettings*>(&old);
    if (!plain) return nullptr;
    return std::make_unique<DALI2_0_10V_DeviceSettings>(DALI0_10LEDeviceSettings(*plain));
}

}  // namespace

void register_zero_ten_conversions()
{
    settings_converters().add("DALI0_10LEDeviceSettings", "DALI2_0_10V_DeviceSettings", from_zero_ten);
    settings_converters().add("BaseClass0_DeviceSettings", "DALI2_0_10V_DeviceSettings", from_plain);
}
