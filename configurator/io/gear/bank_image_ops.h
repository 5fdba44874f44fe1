#pragma once
// Small operations on memory-bank images and on moving a location's cells,
// shared by the gear families, their pages and the control-device
// families: the address mode of a 16-bit address byte, text and cell access
// to an image, copying a location between images, a reader that keeps the
// device's memory pointer between locations, and the 16-bit write that
// enables writing after every pointer set. Everything that reaches a device
// goes through the bank transaction layer.
//
// A location is {bank, first cell, count}; first cell 255 names no cell
// (for a cell list: the whole bank). Walking past cell 254 throws
// std::out_of_range "Iterator out of range".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "configurator/io/bank_transfer.h"
#include "configurator/model/memory_bank.h"

namespace bank_image {

// Address modes of the bank writers: 1 broadcast, 2 group, 3 broadcast
// unaddressed, 4 short address, 8 none of these.
int get_dali16_address_mode(uint8_t direct_form_byte);
int get_dali16_command_address_mode(uint8_t command_form_byte);

// Every cell of the location (255: cells 0..254 of the image's bank).
std::vector<bank_location> location_cells(const base_memory_bank& image, const bank_location& at);
bool has_value_at(const base_memory_bank& image, const bank_location& at);
void set_byte(base_memory_bank& image, unsigned index, uint8_t value);
// The text's bytes from the location's first cell on, then a 0 when the
// text is shorter; with clear_first every cell of the location is 0 first.
void write_string(base_memory_bank& image, const bank_location& at, const std::string& text, bool clear_first);
// The present cells of source in the location; absent ones leave image's.
void copy_location_cells(base_memory_bank& image, const base_memory_bank& source, const bank_location& at);

// Reads locations of one device one after the other in one transaction, so
// that consecutive locations need no new pointer set-up. The image takes a
// location's cells only when all of them answered.
class bank_location_reader {
public:
    bank_location_reader(CDALIDevice& device, base_memory_bank& image);
    // Count 0 or first cell 255: true, nothing sent. False for a device that
    // cannot be reached (no short address, not gear or a control device).
    bool read(const bank_location& at);

private:
    bank_transaction transaction_;
    base_memory_bank& image_;
};

// The cells of image (one bank) at the listed addresses: unlock, each cell
// with its pointer and a new ENABLE WRITE MEMORY after every pointer set,
// read-back, relock on every way out. True when every cell was confirmed.
bool write_bank_cells_dali16_enabling(CDALIDevice& device, const base_memory_bank& image,
                                      const std::vector<bank_location>& cells);

// The cells of a QV switch's sensor-control bank that hold its settings:
// 3..18 and 25..98 of the bank, ascending.
std::vector<bank_location> qv_sensor_control_settings_cells(uint8_t bank);

}  // namespace bank_image
