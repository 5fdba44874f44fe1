/*
 * Reads, stores and clears a gear's nominal power in whichever of two places its settings class
 * uses. DALI-2 gear goes straight to parameter cells; other classes are looked up in a table that
 * gives the validity bits, while the family's field list gives the address of the value. Each
 * method tries the DALI-2 path first and falls back to the table. The plain adapter's methods at
 * the end forward to the same code.
 */
#include "configurator/adapters/power_rating_adapter.h"

#include <array>
#include <cmath>
#include <limits>

#include "configurator/settings/dali2_device_settings.h"

namespace {

namespace sc = settings_class;

struct dali1_power_row {
    int32_t settings_class;
    uint32_t validity_mask;
};
// A class missing here has no DALI-1 power rating, even if its family exposes a field.
constexpr std::array<dali1_power_row, 9> dali1_power_rows{{
    {sc::dali0_10le, 1u << 16},
    {sc::dali_dt7, 1u << 18},
    {sc::class0_gear, 1u << 10},
    {sc::phase_dimmer, 1u << 26},
    {sc::multichannel_dimmer, 1u << 2 | 1u << 4},
    {sc::dali_cwww, 1u << 17},
    {sc::dali_xy, 1u << 16},
    {sc::dali_rgb, 1u << 21},
    {sc::dali_rgbw, 1u << 21},
}};

const dali1_power_row* dali1_row(int32_t c)
{
    for (const auto& r : dali1_power_rows)
        if (r.settings_class == c) return &r;
    return nullptr;
}

// Null without settings, without a table row, or when the family lists no DALI-1 fields or no
// power field; callers treat null as "no rating".
uint32_t* dali1_power_field(const device_settings_adapter& a)
{
    if (!a.settings || !dali1_row(a.settings_class)) return nullptr;
    const settings_family* f = family_of_class(a.settings_class);
    if (!f || !f->dali1_fields) return nullptr;
    return f->dali1_fields(*a.settings).power_rating_mw;
}

BaseDALI2DeviceSettings* dali2_gear_part(const device_settings_adapter& a)
{
    return a.settings_class == sc::dali2_gear ? dali2_part(a.settings, a.settings_class) : nullptr;
}

}  // namespace

uint32_t watts_to_milliwatts(double watts)
{
    const double mw = std::round(watts * 1000.0);
    // Written as a negated comparison because NaN fails every comparison; 0.0004 W rounds to 0 mW
    // and also ends here.
    if (!(mw > 0)) return 0;  // also NaN
    // Converting a double beyond the 32-bit range is undefined, so the clamp must come before the
    // cast.
    if (mw >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(mw);
}

// Looks at the class alone; has_power_rating also needs the stored value to be marked as present.
bool power_rating_adapter::is_valid() const { return settings_class == sc::dali2_gear || dali1_row(settings_class); }

bool power_rating_adapter::has_power_rating() const
{
    if (auto* s = dali2_gear_part(*this)) return s->has_parameters(first_cell, 4);
    const dali1_power_row* r = dali1_row(settings_class);
    return r && dali1_power_field(*this) && check_validity_mask(settings->validity, r->validity_mask);
}

double power_rating_adapter::get_power_rating() const
{
    if (auto* s = dali2_gear_part(*this)) return s->get_parameter_u32(first_cell) / 1000.0;
    const uint32_t* field = dali1_power_field(*this);
    return field ? *field / 1000.0 : 0.0;
}

void power_rating_adapter::set_power_rating(double watts)
{
    const uint32_t mw = watts_to_milliwatts(watts);
    if (auto* s = dali2_gear_part(*this)) {
        s->set_parameter_u32(first_cell, mw);
        return;
    }
    if (uint32_t* field = dali1_power_field(*this)) {
        *field = mw;
        // Without the validity bits has_power_rating would not see the new value; the multichannel
        // dimmer's mask is 0x14, so bits 2 and 4 go together.
        settings->validity.set_bits_from_mask(dali1_row(settings_class)->validity_mask);
    }
}

void power_rating_adapter::clear_power_rating()
{
    if (auto* s = dali2_gear_part(*this)) {
        s->clear_parameter_cells_4(first_cell);
        return;
    }
    if (dali1_power_field(*this)) {
        // Only the flags are cleared here; the number in the field is not overwritten.
        settings->clear_valid_flags(dali1_row(settings_class)->validity_mask);
    }
}

// ---- the plain adapter's forms

bool device_settings_adapter::has_power_rating_field() const
{
    return power_rating_adapter(settings).is_valid();
}

bool device_settings_adapter::power_rating_valid() const
{
    return power_rating_adapter(settings).has_power_rating();
}

double device_settings_adapter::get_power_rating() const
{
    return power_rating_adapter(settings).get_power_rating();
}

void device_settings_adapter::set_power_rating(double watts)
{
    power_rating_adapter(settings).set_power_rating(watts);
}
