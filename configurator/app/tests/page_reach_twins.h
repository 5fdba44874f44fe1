#pragma once
// What the twins on a network's virtual bus hold, for the page walks (the
// twins' headers stay out of the walks' own files).

#include <cstdint>
#include <vector>

class CDALINetwork;

// The cell of the multi-sensor twin's bank; -1 without the twin, the bank or
// a value in the cell.
int multi_sensor_twin_cell(CDALINetwork& network, uint8_t bank, uint8_t cell);

// The cell of the bank in every channel of the LED dimmer twins; -1 for a
// channel without the bank.
std::vector<int> dimmer_twin_cells(CDALINetwork& network, uint8_t bank, uint8_t cell);
