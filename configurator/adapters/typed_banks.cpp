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

// ---- the sequencer's and the EnOcean receiver's banks

uint8_t D2Seq_SequenceBank::record_capacity() const
{
    if (!cells[0].has_value()) return 20;
    return static_cast<uint8_t>(static_cast<uint8_t>(cells[0].value() - 7) / 5);
}

uint8_t EnOcean_Bank::get_record_offset(uint8_t index) const
{
    return index < records ? static_cast<uint8_t>(3 + record_size * index) : uint8_t{3};
}

uint32_t EnOcean_Bank::get_transmitter_id(uint8_t index) const
{
    if (index >= records) return 0;
    return get_u32({bank_number(), get_record_offset(index), 4}, 0);
}

void EnOcean_Bank::set_transmitter_id(uint8_t index, uint32_t id)
{
    if (index < records) set_u32(get_record_offset(index), id);
}

optional_byte EnOcean_Bank::get_button(uint8_t index) const
{
    if (index >= records) return {};
    return cells[get_record_offset(index) + 4];
}

void EnOcean_Bank::set_button(uint8_t index, uint8_t button)
{
    if (index < records) cells[get_record_offset(index) + 4] = button;
}

void EnOcean_Bank::set_learn_flag(uint8_t index, bool learning)
{
    if (index < records) cells[get_record_offset(index) + 5] = static_cast<uint8_t>(learning ? 0 : 1);
}

void EnOcean_Bank::invalidate_learn_flag(uint8_t index)
{
    if (index < records) cells[get_record_offset(index) + 5].reset();
}

void EnOcean_Bank::invalidate_all_learn_flags()
{
    for (uint8_t i = 0; i < records; ++i) invalidate_learn_flag(i);
}

bool EnOcean_Bank::is_record_complete(uint8_t index) const
{
    return index < records && has_values(get_record_offset(index), 5);
}

bool EnOcean_Bank::are_all_records_complete() const
{
    for (uint8_t i = 0; i < records; ++i)
        if (!is_record_complete(i)) return false;
    return true;
}
