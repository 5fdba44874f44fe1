#pragma once
// Reading a list of single memory-bank locations of one device: the
// pointer is set only where the device's DTR0 has not advanced there by
// itself, and the final DTR0 is checked against the last location read.
// Every listed location must answer; nothing reaches the image otherwise.

#include <cstdint>
#include <vector>

#include "configurator/sending/device_send.h"

class CDALIDevice;
class base_memory_bank;

// The locations (of the image's bank) from the device with the address byte;
// start is where DTR1:DTR0 already point (cell 255: nowhere). out.success is
// set when every location answered and the pointer check held.
bank_read_result& read_memory_bank_locations(bank_read_result& out, CDALIDevice& device, base_memory_bank& image,
                                             uint8_t address_byte, std::vector<bank_location> locations,
                                             bool control_device, bank_location start = {0, 0xFF, 1});

// The same with the device's own address byte and frame width; false, and
// nothing sent, for a device without a short address or of another kind.
bool read_device_memory_bank_locations(CDALIDevice& device, base_memory_bank& image,
                                       const std::vector<bank_location>& locations);
// The pages' name for it. A device without a short address is refused
// rather than read at the broadcast address byte: every device on the bus
// would answer.
inline bool read_bank_locations(CDALIDevice& device, base_memory_bank& image, const std::vector<bank_location>& locations)
{
    return read_device_memory_bank_locations(device, image, locations);
}
