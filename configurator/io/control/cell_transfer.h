#pragma once
// Single cells between a device and a bank image, for the control-device
// families (and the gear and page code that moves the same cells): cell
// lists read with the device's DTR position handed from one read to the
// next, cell lists and locations written under an unlock that is always
// relocked, and the 24-bit writer that walks several banks on its own.
//
// Everything runs over the one bank transaction layer (io/bank_transfer.h)
// and the send path's bank reader; nothing here builds its own sequence of
// locating, enabling and writing frames.
//
// Rules that hold for every routine:
// - the address byte must name the device itself (its short address form,
//   or 0xFB, the device's own-address placeholder); a device without a
//   short address, a group or a broadcast byte is refused without a frame;
// - all cells of one list belong to the image's bank; a cell of another
//   bank refuses the list without a frame (a DTR1 left from the unlock
//   would put it into the wrong bank); so does a data list naming cells
//   0..2 (size, reserve, lock byte);
// - a write sends only cells that hold a value in the image: a cell never
//   read is left alone on the device;
// - a user abort passes out unchanged, after the relock of an unlocked bank.

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/model/memory_bank.h"

// One cell of one bank; lists are ordered by bank, then offset.
struct bank_cell_address {
    uint8_t bank = 0;
    uint8_t offset = 0;
    auto operator<=>(const bank_cell_address&) const = default;
};
// The device's DTR1:DTR0 after the last access (the cell accessed last);
// offset 255: not known.
inline constexpr bank_cell_address unknown_dtr_position{0xFF, 0xFF};

struct bank_cell_value {
    uint8_t bank = 0;
    uint8_t cell = 0;
    uint8_t value = 0;
    auto operator<=>(const bank_cell_value&) const = default;
};

// Addressing forms of the lock-byte writers.
namespace bank_addressing_form {
inline constexpr int broadcast = 1;
inline constexpr int group = 2;
inline constexpr int broadcast_unaddressed = 3;
inline constexpr int short_address = 4;
inline constexpr int other = 8;
}  // namespace bank_addressing_form
struct bank_addressing {
    int form = bank_addressing_form::other;
    int address = 0;
};
bank_addressing addressing_of_dali24_byte(uint8_t address_byte);
bank_addressing addressing_of_dali16_byte(uint8_t address_byte);

// Control devices (class 257): short address * 2 + 1, 255 above 63; gear
// (class 0): short address * 2, 254 above 63; any other class throws
// std::runtime_error "wrong device type - Korrel".
uint8_t get_dali_address_byte(const std::shared_ptr<CDALIDevice>& device);
uint8_t get_dali_address_byte(const CDALIDevice& device);

// ---- reads ----

// Reads the cells (sorted first; cell 0 too while the target lacks it),
// locating only where the next cell does not follow the DTR position, then
// checks the pointer once when two or more cells were read. The target
// takes the cells only when everything succeeded.
bank_read_status read_bank_cell_list(CDALIDevice& device, base_memory_bank& target, uint8_t address_byte,
                                     std::span<const bank_cell_address> cells, bool dali24,
                                     bank_cell_address position = unknown_dtr_position);
// Address byte and frame width from the device's class; ok = 0 without a
// frame for other classes and for a device without a short address.
bank_read_status read_device_bank_cell_list_status(CDALIDevice& device, base_memory_bank& target,
                                                   std::span<const bank_cell_address> cells,
                                                   bank_cell_address position = unknown_dtr_position);
bool read_device_bank_cell_list(CDALIDevice& device, base_memory_bank& target,
                                std::span<const bank_cell_address> cells);

// A reader that keeps the device's DTR position across the reads of one
// operation. It owns nothing.
struct bank_cell_reader {
    bank_cell_address position = unknown_dtr_position;
    base_memory_bank* image = nullptr;

    bool read_cells(CDALIDevice& device, const bank_cell_address* first, const bank_cell_address* last);
    // A first cell of 255 or a count of 0 reads nothing (true); a range
    // running past cell 254 throws std::out_of_range ("Iterator out of range")
    // before any frame.
    bool read_range(CDALIDevice& device, const bank_location& location);
};

// ---- writes ----

struct cell_write_form {
    // Control devices: cells by DIRECT WRITE MEMORY. Empty: direct unless the
    // device sits on a line of the multi-line gateway, which needs the
    // pointer located with DTR1:DTR0 and WRITE MEMORY LOCATION.
    std::optional<bool> direct;
    // The pointer counts as unknown after the unlock, so the first cell is
    // always located (the clocks).
    bool locate_after_unlock = false;
};

// Unlock (lock byte 0x55), the present listed cells in order, relock (0xFF).
// An empty list, or one whose cells hold no value, sends nothing and is
// true. On success the image's cell 2 holds the confirmed 0xFF.
bool write_bank_cells_dali24(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                             std::span<const bank_cell_address> cells, const cell_write_form& form = {});
bool write_bank_cells_dali16(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                             std::span<const bank_cell_address> cells, const cell_write_form& form = {});
// The same writers under the names the phase-cut edge dialog calls.
inline bool write_bank_locations_dali24(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                        std::span<const bank_cell_address> cells, const cell_write_form& form = {})
{
    return write_bank_cells_dali24(device, image, address_byte, cells, form);
}
inline bool write_bank_locations_dali16(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                        std::span<const bank_cell_address> cells, const cell_write_form& form = {})
{
    return write_bank_cells_dali16(device, image, address_byte, cells, form);
}
bool write_bank_location_dali24(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                const bank_location& location, const cell_write_form& form = {});
bool write_bank_location_dali16(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                const bank_location& location, const cell_write_form& form = {});
// By the device's class and address byte; false without a frame for a
// device that is neither gear nor a control device.
bool write_device_bank_cells(const std::shared_ptr<CDALIDevice>& device, base_memory_bank& image,
                             const std::vector<bank_cell_address>& cells, const cell_write_form& form = {});
bool write_device_bank_cell(CDALIDevice& device, base_memory_bank& image, bank_cell_address cell,
                            const cell_write_form& form = {});
bool write_device_bank_location(CDALIDevice& device, base_memory_bank& image, const bank_location& location,
                                const cell_write_form& form = {});

// 24-bit cells of several banks: sorted by bank, cell and value; per bank
// DTR1 := bank, ENABLE WRITE MEMORY, lock byte 0x55 and the cells by DIRECT
// WRITE MEMORY, then lock byte 0xFF, before the next bank. A failed cell
// still relocks its bank and ends the list with false. Lock-byte records
// (cell 2) in the list are not taken as data.
bool write_dali24_memory_cells(CDALIDevice& device, uint8_t address_byte, std::span<const bank_cell_value> cells);
// One cell by DIRECT WRITE MEMORY without unlocking (cells 0..2 included),
// ENABLE WRITE MEMORY first unless enabled; enabled is set once it was sent.
bool write_dali24_memory_cell(CDALIDevice& device, uint8_t address_byte, const bank_cell_value& cell,
                              bool& enabled);

// ---- frames ----

// A command to gear: (address byte | 1) << 8 | opcode, the device type
// before it (ENABLE DEVICE TYPE) when it is not 0 or the opcode is an
// application extended command, sent twice for the configuration commands
// 32..129. An address byte that names no device (0xA0..0xF9) gives an
// empty, invalid frame.
dali16_bit_frame make_dali16_command_frame(uint8_t opcode, uint8_t address_byte, uint8_t device_type);
