#pragma once
// One memory-bank cell of 16-bit gear, read with its own DTR1:DTR0 on every
// attempt (the callers keep no DTR position between cells).

#include <array>
#include <cstdint>

#include "configurator/model/dali_device.h"

// record = {bank, cell, answer}: up to three attempts of DTR1 := bank,
// DTR0 := cell, READ MEMORY LOCATION; an answer lands in record[2] and gives
// true. An address byte that is not the gear's own (a group, a broadcast, a
// gear without a short address) is refused without a frame: several
// answers at once would read as one.
bool read_bank_cell_dali16(CDALIDevice& device, uint8_t address_byte, std::array<uint8_t, 3>& record);
