#pragma once
// What the twins on a network's virtual bus hold, for the page walks (the
// twins' headers stay out of the walks' own files).

#include <cstdint>

class CDALINetwork;

// The cell of the multi-sensor twin's bank; -1 without the twin, the bank or
// a value in the cell.
int multi_sensor_twin_cell(CDALINetwork& network, uint8_t bank, uint8_t cell);
