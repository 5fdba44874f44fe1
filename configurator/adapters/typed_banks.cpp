#include "configurator/adapters/typed_banks.h"

#include <bit>

#include "configurator/adapters/rtc_coordinates_adapter.h"

void clock_coordinates_bank::set_latitude(const double& degrees)
{
    set_u32(latitude_cell, static_cast<uint32_t>(degrees_to_millionths(degrees)));
}

void clock_coordinates_bank::set_longitude(const double& degrees)
{
    set_u32(longitude_cell, static_cast<uint32_t>(degrees_to_millionths(degrees)));
}

bool clock_coordinates_bank::has_coordinates() const
{
    if (!has_values(latitude_cell, 4) || !has_values(longitude_cell, 4)) return false;
    return get_u32({bank_number(), latitude_cell, 4}, 0) != 0xFFFFFFFF &&
           get_u32({bank_number(), longitude_cell, 4}, 0) != 0xFFFFFFFF;
}

double clock_coordinates_bank::latitude() const
{
    return static_cast<int32_t>(get_u32({bank_number(), latitude_cell, 4}, 0)) / 1e6;
}

double clock_coordinates_bank::longitude() const
{
    return static_cast<int32_t>(get_u32({bank_number(), longitude_cell, 4}, 0)) / 1e6;
}
