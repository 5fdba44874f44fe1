// Memory-bank writers of the addressing helpers. Every cell write goes
// through the one bank transaction layer (configurator/io), which relocks
// an unlocked bank on every way out; these functions only pick the cells,
// the options and the bus retry count.

#include <algorithm>
#include <mutex>
#include <optional>

#include "configurator/dali/addressing_frames.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

using namespace addressing_frames;

namespace dali_utilities {

namespace {

// Guards maker_values, which is handed out only as a copy, so no caller reads it while another
// replaces it.
std::mutex values_mutex;
std::optional<bank0_write_mode_values> maker_values;

// The short address a writer's target names, when the device answers there
// (its own address, or one of its channel addresses); any other target, a
// group or broadcast included, is refused without a frame (no write may fall
// on other devices by accident).
std::optional<uint8_t> own_target(const CDALIDevice& device, int address_kind, int address)
{
    // A device without an address of its own is refused first, whatever target the caller names.
    if (device.short_address >= 64) return std::nullopt;
    int short_address = -1;
    if (address_kind == dali_address_kind::short_address) short_address = address;
    // An address byte given as it stands: a command byte 2a + 1.
    else if (address_kind > dali_address_kind::short_address && address_kind != dali_address_kind::special &&
             address_kind < 0x80 && (address_kind & 1))
        short_address = address_kind >> 1;
    // The range is tested on the int, before the cast: 261 cut down to a byte would be 5 and could
    // pass for a real address. In the address byte form, kind 11 means short address 5 and the
    // address argument is not used.
    if (short_address < 0 || short_address >= 64 || !device_answers_at(device, static_cast<uint8_t>(short_address)))
        return std::nullopt;
    return static_cast<uint8_t>(short_address);
}

bool write_range(CDALIDevice& device, uint8_t short_address, const base_memory_bank& image, unsigned first, int count,
                 bool unlock, bool verify)
{
    // Must come before the subtraction below, where a count of 0 would wrap around as unsigned. An
    // empty range counts as done.
    if (count <= 0) return true;
    if (device.short_address >= 64) return false;
    const unsigned from = std::max(first, 3u);
    // The end is worked out from the requested first cell, not from the raised one. First 0 with
    // count 10 gives cells 3 to 9, and first 250 with count 20 gives 250 to 254. First 0 with
    // count 2 ends at cell 1, below 3, so nothing is written and the result is true.
    const unsigned to = std::min(first + static_cast<unsigned>(count) - 1, 254u);
    if (from > to) return true;
    bank_write_options options;
    options.unlock = unlock;
    options.verify = verify;
    // Declared ahead of the transaction so that it spans the relock as well as the cell writes.
    bus_retries_guard retries(device, 3);
    bank_transaction t(device, short_address);
    const io_results_t r = t.write_cells(
        image, {bank_location{image.bank_number(), static_cast<uint8_t>(from), static_cast<uint8_t>(to - from + 1)}},
        options);
    // Nothing present in the range: nothing to write.
    return r == io_not_applicable || is_io_success(r);
}

bool write_range(CDALIDevice& device, const base_memory_bank& image, unsigned first, int count, bool unlock,
                 bool verify)
{
    return write_range(device, device.short_address, image, first, count, unlock, verify);
}

// One lock-byte write: DTR1 bank, DTR0 2, ENABLE WRITE MEMORY, WRITE MEMORY
// LOCATION value, checked against the answer when asked.
bool write_lock_byte(CDALIDevice& device, int address_kind, int address, uint8_t bank, uint8_t value, bool verify)
{
    const std::optional<uint8_t> target = own_target(device, address_kind, address);
    if (!target) return false;
    // An image with the lock byte as its only present cell: write_cells with an empty field list
    // then writes just that one.
    base_memory_bank image(bank);
    image[bank_transaction::lock_byte_cell] = value;
    bank_write_options options;
    // Must be off: otherwise the transaction would lock the bank again at its end and undo a lock
    // byte written to open it.
    options.unlock = false;
    options.verify = verify;
    // Lowered from 3 to 2, since write_cells would otherwise drop the lock byte as a protected
    // cell and report that there is nothing to write.
    options.first_data_cell = bank_transaction::lock_byte_cell;
    bus_retries_guard retries(device, 3);
    bank_transaction t(device, *target);
    try {
        return is_io_success(t.write_cells(image, {}, options));
    } catch (const DALIOperationAborted&) {
        // An abort by the user must reach the caller; other failures only mean that the lock byte
        // was not written.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// An empty optional switches the opening of bank 0 off: open_bank0 then returns false without
// sending a frame.
void set_bank0_write_mode_values(std::optional<bank0_write_mode_values> values)
{
    std::lock_guard lock(values_mutex);
    maker_values = values;
}

std::optional<bank0_write_mode_values> get_bank0_write_mode_values()
{
    std::lock_guard lock(values_mutex);
    return maker_values;
}

bool DALI::write_memory_bank_image_at(CDALIDevice& device, const int& address_kind, const int& address,
                                      const base_memory_bank& image, const uint8_t& first_cell, const int& count,
                                      bool unlock, bool verify)
{
    // Tested before the target, so a count of 0 is a success even for an address that would be
    // refused.
    if (count == 0) return true;
    const std::optional<uint8_t> target = own_target(device, address_kind, address);
    if (!target) return false;
    return write_range(device, *target, image, first_cell, count, unlock, verify);
}

bool DALI::write_memory_bank_image(CDALIDevice& device, const base_memory_bank& image, bool unlock, bool verify)
{
    // 252 cells from cell 3 end at 3 + 252 - 1 = 254, the whole data area. Cells absent from the
    // image are skipped.
    return write_range(device, image, 3, 252, unlock, verify);
}

bool DALI::write_memory_bank_image_to(CDALIDevice& device, const int& address_kind, const int& address,
                                      const base_memory_bank& image, bool unlock, bool verify)
{
    return write_memory_bank_image_at(device, address_kind, address, image, 3, 252, unlock, verify);
}

// Goes to the device's own short address, so there is no target to check.
bool DALI::write_memory_bank_cells(CDALIDevice& device, const base_memory_bank& image, const uint8_t& first_cell,
                                   const int& count, bool unlock, bool verify)
{
    return write_range(device, image, first_cell, count, unlock, verify);
}

bool DALI::write_dali24_memory_bank_image_at(CDALIDevice& device, const int& address_kind, const int& address,
                                             const base_memory_bank& image, const uint8_t& first_cell,
                                             const int& count, bool unlock, bool verify)
{
    // The class test is all this adds: the transaction picks the frame width from the device
    // class, so without the test gear would be written with 16-bit frames.
    if (device.device_class != device_class::dali2_control_device) return false;
    return write_memory_bank_image_at(device, address_kind, address, image, first_cell, count, unlock, verify);
}

bool DALI::write_dali24_memory_bank_image(CDALIDevice& device, const base_memory_bank& image, bool unlock,
                                          bool verify)
{
    if (device.device_class != device_class::dali2_control_device) return false;
    return write_range(device, image, 3, 252, unlock, verify);
}

bool DALI::write_dali24_memory_bank_cells(CDALIDevice& device, const base_memory_bank& image,
                                          const uint8_t& first_cell, const int& count, bool unlock, bool verify)
{
    if (device.device_class != device_class::dali2_control_device) return false;
    return write_range(device, image, first_cell, count, unlock, verify);
}

bool DALI::write_memory_bank_range_at(CDALIDevice& device, const int& address_kind, const int& address,
                                      const base_memory_bank& image, const uint8_t& first_cell, const int& count,
                                      bool unlock)
{
    // Without verify a missing answer counts as written, but an answer with another value still
    // fails the cell after its attempts.
    return write_memory_bank_image_at(device, address_kind, address, image, first_cell, count, unlock, false);
}

bool DALI::write_memory_bank_range(CDALIDevice& device, const base_memory_bank& image, const uint8_t& first_cell,
                                   const int& count, bool unlock)
{
    return write_range(device, image, first_cell, count, unlock, false);
}

// True only if the device answered with the value written. The bank stays in the state this value
// puts it in; nothing here writes the lock byte back.
bool DALI::write_bank_lock_byte_checked(CDALIDevice& device, const int& address_kind, const int& address,
                                        const uint8_t& bank, const uint8_t& value)
{
    return write_lock_byte(device, address_kind, address, bank, value, true);
}

bool DALI::write_dali24_bank_lock_byte_checked(CDALIDevice& device, const int& address_kind, const int& address,
                                               const uint8_t& bank, const uint8_t& value)
{
    if (device.device_class != device_class::dali2_control_device) return false;
    return write_lock_byte(device, address_kind, address, bank, value, true);
}

// Leaves the bank open when the value is the unlocking one. Unlike the image writers, no guard
// locks it afterwards, so the caller has to follow up with relock_memory_bank on every way out.
bool DALI::unlock_memory_bank(CDALIDevice& device, const int& address_kind, const int& address, const uint8_t& bank,
                              const uint8_t& value)
{
    return write_lock_byte(device, address_kind, address, bank, value, false);
}

// Sends the same frames as unlock_memory_bank; the value alone decides whether the bank ends up
// open or locked.
bool DALI::relock_memory_bank(CDALIDevice& device, const int& address_kind, const int& address, const uint8_t& bank,
                              const uint8_t& value)
{
    return write_lock_byte(device, address_kind, address, bank, value, false);
}

namespace {

// The four steps that open bank 0 of the maker's devices, sent by `via` (a
// device or its network) to the command address byte a.
bool open_bank0(CDALIDevice& via, bool dali24, uint8_t a)
{
    // One copy serves the whole sequence, so a change of the values meanwhile cannot mix old and
    // new ones.
    const auto values = get_bank0_write_mode_values();
    if (!values) {
        logging::info("bank 0 cannot be opened: the device family's write-mode values are not configured");
        return false;
    }
    try {
        auto send = [&](const base_dali_frame& f) { return via.send_frame_with_retries(f, 3); };
        int device_byte;
        if (dali24) {
            send(frame24(0xC7, 0x00, values->device_byte_cell));
            // The byte is read before the operating mode changes and kept for the last frame of
            // the sequence.
            device_byte = send(instruction24(a, 0x3C, true));
            send(special24(c24_dtr0, values->operating_mode));
            send(instruction24(a, i24_set_operating_mode));
            // The pointer is set anew because the read above has moved it on. The lock byte cell
            // must be selected and writing enabled before the guard byte is sent, or that byte
            // would not reach cell 2.
            send(frame24(0xC7, 0x00, bank_transaction::lock_byte_cell));
            send(instruction24(a, 0x15));
            send(frame24(0xC1, 0x20, values->guard_byte));
            send(frame24(0xC1, 0x32, static_cast<uint8_t>(device_byte)));
        } else {
            send(frame16(dtr1, 0x00));
            dali16_bit_frame read(a, 197, true);
            // The cell number travels with the frame as its DTR0 value, so the 16-bit branch sends
            // no separate DTR0 frame. DTR1 has no such member and is sent by itself.
            read.dtr = values->device_byte_cell;
            device_byte = send(read);
            dali16_bit_frame mode(a, 35, false);
            mode.dtr = values->operating_mode;
            send(mode);
            send(frame16(dtr1, 0x00));
            dali16_bit_frame enable(a, 129, false);
            enable.dtr = bank_transaction::lock_byte_cell;
            send(enable);
            send(frame16(0xC7, values->guard_byte));
            // In a 16-bit frame 0xC5 loads DTR2; the 0xC5 of the bank transaction's direct write
            // belongs to 24-bit frames and is a different command.
            send(frame16(0xC5, static_cast<uint8_t>(device_byte)));
        }
        // Only the answer to the device byte read decides. The answers to the later frames, the
        // guard byte included, are not looked at.
        return device_byte >= 0;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool DALI::enter_bank0_write_mode(CDALIDevice& device, const int& address_kind, const int& address)
{
    if (!own_target(device, address_kind, address)) return false;
    bus_retries_guard retries(device, 1);
    // own_target only decides whether to go ahead. The frames go to the device's own short address
    // even if the caller named one of its channel addresses.
    return open_bank0(device, false, command_byte(device.short_address));
}

bool DALI::enter_dali24_bank0_write_mode(CDALIDevice& device, const int& address_kind, const int& address)
{
    if (device.device_class != device_class::dali2_control_device || !own_target(device, address_kind, address))
        return false;
    return open_bank0(device, true, command_byte(device.short_address));
}

void install_bank_writer_services()
{
    // The caller names a network and an address but no device, so own_target cannot be used and
    // the mode and range are tested here. The network itself sends the frames, and the caller
    // chooses the frame width.
    send_hooks().unlock_bank0_manufacturer_area = [](CDALINetwork& network, bool dali24, int mode, int address) {
        // Only one device at its short address: bank 0 of every device on a
        // broadcast would be opened at once.
        if (mode != address_mode::short_address || address < 0 || address >= 64) return false;
        return open_bank0(network, dali24, command_byte(address));
    };
}

}  // namespace dali_utilities
