#include "configurator/io/bank_locations.h"

#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/memory_bank.h"

bank_read_result& read_memory_bank_locations(bank_read_result& out, CDALIDevice& device, base_memory_bank& image,
                                             uint8_t address_byte, std::vector<bank_location> locations,
                                             bool control_device, bank_location start)
{
    out = bank_read_result{};
    // Read into a copy first: a location that does not answer fails the
    // whole read and leaves the image as it was.
    DALI2MemoryBank read(image.bank_number());
    read[0] = image[0];  // a known last location is not read again
    bank_read_result result;
    // The first location that gives no answer ends the read: nothing more
    // goes on the bus for a read that has already failed.
    // A location listed twice is read twice, as asked.
    read_memory_bank_cells(result, device, read, address_byte, locations, control_device, start, true, true);
    if (!result.success) return out;
    for (const bank_location& l : locations)
        if (!read[l.cell].has_value()) return out;
    for (size_t c = 0; c < memory_bank_cells; ++c)
        if (read[c].has_value()) image[c] = read[c];
    out = result;
    return out;
}

bool read_device_memory_bank_locations(CDALIDevice& device, base_memory_bank& image,
                                       const std::vector<bank_location>& locations)
{
    const std::optional<uint8_t> address = bank_read_address_byte(device);
    if (!address) return false;
    bank_read_result result;
    return read_memory_bank_locations(result, device, image, *address, locations,
                                      device.device_class == device_class::dali2_control_device)
        .success != 0;
}
