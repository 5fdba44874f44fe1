// Cell lists and locations over the bank transaction layer.

#include "configurator/io/control/cell_transfer.h"

#include <algorithm>
#include <stdexcept>

#include "configurator/io/bank_transfer.h"
#include "configurator/sending/device_send.h"

namespace {

// Moves single memory cells between one device and a bank image, as cell lists or as ranges
// expanded into lists. Routines that take only a device derive frame width and address byte from
// its class, while the others are handed the address byte. Either way a byte that does not name
// the device is refused before the bus is used. Reads can pass the pointer position on, so the
// next list continues where the last one ended. The two 24-bit value writers take no caller image:
// they fill a fresh one per bank and drive the transaction layer directly.
constexpr uint8_t own_address_placeholder = 0xFB;

bool is_dali24(const CDALIDevice& device) { return device.device_class == device_class::dali2_control_device; }

// Whether the address byte reaches this one device and nothing else.
bool names_the_device(const CDALIDevice& device, uint8_t address_byte, bool dali24)
{
    // Short address 5 gives 11 (5 * 2 + 1) for a control device, and only that byte matches. For
    // gear it gives 10, and 11 matches too, because the lowest bit of a 16-bit address byte tells
    // a level from a command and not one device from another. The placeholder is accepted only
    // after the class and the short address have passed.
    const bool kind = dali24 ? is_dali24(device) : device.device_class == device_class::control_gear;
    if (!kind || device.short_address >= 64) return false;
    if (address_byte == own_address_placeholder) return true;
    const uint8_t own = static_cast<uint8_t>(device.short_address * 2 + (dali24 ? 1 : 0));
    return dali24 ? address_byte == own : (address_byte & 0xFE) == own;
}

// True for an empty list; both callers have dealt with empty lists before they ask.
bool all_in_bank(std::span<const bank_cell_address> cells, uint8_t bank)
{
    return std::all_of(cells.begin(), cells.end(), [bank](const bank_cell_address& c) { return c.bank == bank; });
}

bool write_cells(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                 std::span<const bank_cell_address> cells, bool dali24, const cell_write_form& form)
{
    // Tested before the address, so an empty list succeeds even for a device that would otherwise
    // be refused.
    if (cells.empty()) return true;
    if (!names_the_device(device, address_byte, dali24) || !all_in_bank(cells, image.bank_number())) return false;
    // Cells 0..2 (the bank's size, its reserve, its lock byte) are no data:
    // a list naming one would be reported written without being sent.
    if (std::any_of(cells.begin(), cells.end(), [](const bank_cell_address& c) { return c.offset < 3; })) return false;
    std::vector<bank_location> fields;
    fields.reserve(cells.size());
    // Each cell becomes a field of its own, so a gap in the image costs only the cell that is
    // missing: with 7 and 9 held and 8 empty, 7 and 9 are still sent.
    for (const bank_cell_address& c : cells) fields.push_back({c.bank, c.offset, 1});

    bank_transaction transaction(device);
    bank_write_options options;
    options.enable_every_run = false;
    // DIRECT WRITE MEMORY exists only in 24-bit frames, so gear gets false here whatever the form
    // asks for. For a control device an explicit choice in the form wins over the gateway test.
    options.direct = dali24 && form.direct.value_or(!device.is_behind_hollin_gateway());
    options.locate_after_unlock = form.locate_after_unlock;
    const io_results_t r = transaction.write_cells(image, fields, options);
    if (r == io_not_applicable) return true;  // no listed cell holds a value: nothing to send
    if (r != io_success) return false;
    // The layer fails a write whose relock was not confirmed.
    image[bank_transaction::lock_byte_cell] = bank_transaction::lock_value;
    return true;
}

bank_read_status failed_status(std::span<const bank_cell_address> cells)
{
    // Leaves ok at its failing default and names the first cell as the caller listed it, before
    // any sorting.
    bank_read_status s;
    if (!cells.empty()) {
        s.bank = cells.front().bank;
        s.offset = cells.front().offset;
    }
    return s;
}

}  // namespace

bank_addressing addressing_of_dali24_byte(uint8_t a)
{
    // Bit 0 must be set in every form recognised here: 0x0B is short address 5, 0x85 is group 2,
    // and an even byte such as 0x0A ends as other with the raw byte kept as its address. The
    // own-address placeholder 0xFB also ends as other.
    if (a == 0xFF) return {bank_addressing_form::broadcast, 0};
    if (a == 0xFD) return {bank_addressing_form::broadcast_unaddressed, 0};
    if ((a & 0x81) == 0x01) return {bank_addressing_form::short_address, (a >> 1) & 0x3F};
    if ((a & 0xC1) == 0x81) return {bank_addressing_form::group, (a >> 1) & 0x1F};
    return {bank_addressing_form::other, a};
}

bank_addressing addressing_of_dali16_byte(uint8_t a)
{
    // Unlike the 24-bit form, bit 0 is ignored, so each target has two bytes: 0x0A and 0x0B are
    // both short address 5, 0x84 and 0x85 both group 2. Bytes 0xA0 to 0xFB match no form and come
    // back raw as other.
    if (a == 0xFE || a == 0xFF) return {bank_addressing_form::broadcast, 0};
    if (a == 0xFC || a == 0xFD) return {bank_addressing_form::broadcast_unaddressed, 0};
    if ((a & 0x80) == 0) return {bank_addressing_form::short_address, (a >> 1) & 0x3F};
    if ((a & 0xE0) == 0x80) return {bank_addressing_form::group, (a >> 1) & 0x0F};
    return {bank_addressing_form::other, a};
}

uint8_t get_dali_address_byte(const CDALIDevice& device)
{
    // Above 63 the result is the broadcast byte, so a caller that must reach one device only has
    // to check the short address itself. The cell routines here do so in names_the_device, which
    // refuses such a device whatever the byte is.
    if (device.device_class == device_class::dali2_control_device)
        return device.short_address > 63 ? 255 : static_cast<uint8_t>(device.short_address * 2 + 1);
    if (device.device_class == device_class::control_gear)
        return device.short_address > 63 ? 254 : static_cast<uint8_t>(device.short_address * 2);
    throw std::runtime_error("wrong device type - Korrel");
}

uint8_t get_dali_address_byte(const std::shared_ptr<CDALIDevice>& device)
{
    // A null pointer is reported with the same exception as a wrong class, so callers need only
    // one handler.
    if (!device) throw std::runtime_error("wrong device type - Korrel");
    return get_dali_address_byte(*device);
}

// ---- reads ----

bank_read_status read_bank_cell_list(CDALIDevice& device, base_memory_bank& target, uint8_t address_byte,
                                     std::span<const bank_cell_address> cells, bool dali24,
                                     bank_cell_address position)
{
    // Success without a frame, but bank and offset carry no position here; bank_cell_reader
    // therefore returns before this call when its list is empty, to keep the position it has.
    if (cells.empty()) {
        bank_read_status s;
        s.ok = 1;
        return s;
    }
    if (!names_the_device(device, address_byte, dali24) || !all_in_bank(cells, target.bank_number()))
        return failed_status(cells);
    std::vector<bank_location> locations;
    locations.reserve(cells.size());
    for (const bank_cell_address& c : cells) locations.push_back({c.bank, c.offset, 1});
    // A position in another bank counts as unknown to the reader: DTR1 is
    // loaded again.
    const bank_location start = position.offset == 0xFF ? unknown_bank_position
                                                        : bank_location{position.bank, position.offset, 1};
    bank_read_result result;
    read_memory_bank_cells(result, device, target, address_byte, std::move(locations), dali24, start);
    if (!result.success) return failed_status(cells);
    // The position is that of the cell accessed last, which follows the sorted order: a list of 20
    // and 12 ends at 20, not at 12.
    return {result.last.bank, result.last.cell, result.value, 1};
}

bank_read_status read_device_bank_cell_list_status(CDALIDevice& device, base_memory_bank& target,
                                                   std::span<const bank_cell_address> cells,
                                                   bank_cell_address position)
{
    const bool dali24 = is_dali24(device);
    // A device without a short address is not read at the broadcast byte
    // (255, 254 for gear) as a stand-in: every device on the line would
    // answer, or the answers would collide, and a mix of them would be
    // taken as this device's cells. The read fails and sends nothing.
    if ((!dali24 && device.device_class != device_class::control_gear) || device.short_address >= 64)
        return failed_status(cells);
    return read_bank_cell_list(device, target, get_dali_address_byte(device), cells, dali24, position);
}

bool read_device_bank_cell_list(CDALIDevice& device, base_memory_bank& target,
                                std::span<const bank_cell_address> cells)
{
    return read_device_bank_cell_list_status(device, target, cells).ok != 0;
}

bool bank_cell_reader::read_cells(CDALIDevice& device, const bank_cell_address* first, const bank_cell_address* last)
{
    // An empty range is true even without an image; with cells to read, a missing image is a
    // failure and not an exception.
    if (first == last) return true;
    if (!image) return false;
    const bank_read_status s =
        read_device_bank_cell_list_status(device, *image, std::span<const bank_cell_address>(first, last), position);
    // Handing the position on is what saves frames: after cells 12 to 15 a read of 16 follows
    // directly and needs no new locating. It holds only while nothing else moves this device's
    // pointer between the reads, so a reader should not outlive one operation.
    if (s.ok) position = {s.bank, s.offset};
    return s.ok != 0;
}

bool bank_cell_reader::read_range(CDALIDevice& device, const bank_location& location)
{
    if (location.cell == 0xFF || location.size == 0) return true;
    // The sum is formed in unsigned arithmetic wider than a byte, so it cannot wrap: cell 250 with
    // 5 cells ends at 254 and passes, with 6 cells it would end at 255 and throws.
    if (location.cell + location.size - 1u > last_memory_bank_cell) throw std::out_of_range("Iterator out of range");
    std::vector<bank_cell_address> cells;
    for (unsigned c = 0; c < location.size; ++c) cells.push_back({location.bank, static_cast<uint8_t>(location.cell + c)});
    return read_cells(device, cells.data(), cells.data() + cells.size());
}

// ---- writes ----

bool write_bank_cells_dali24(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                             std::span<const bank_cell_address> cells, const cell_write_form& form)
{
    return write_cells(device, image, address_byte, cells, true, form);
}

bool write_bank_cells_dali16(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                             std::span<const bank_cell_address> cells, const cell_write_form& form)
{
    return write_cells(device, image, address_byte, cells, false, form);
}

namespace {
// Clips the range at the last cell where read_range would throw: cell 253 with a size of 4 gives
// 253 and 254. A size of 0 or a first cell of 255 gives an empty list, which the writers report as
// true without sending.
std::vector<bank_cell_address> cells_of(const bank_location& location)
{
    std::vector<bank_cell_address> cells;
    for (unsigned c = 0; c < location.size && location.cell + c <= last_memory_bank_cell; ++c)
        cells.push_back({location.bank, static_cast<uint8_t>(location.cell + c)});
    return cells;
}
}  // namespace

bool write_bank_location_dali24(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                const bank_location& location, const cell_write_form& form)
{
    return write_bank_cells_dali24(device, image, address_byte, cells_of(location), form);
}

bool write_bank_location_dali16(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                const bank_location& location, const cell_write_form& form)
{
    return write_bank_cells_dali16(device, image, address_byte, cells_of(location), form);
}

bool write_device_bank_cells(const std::shared_ptr<CDALIDevice>& device, base_memory_bank& image,
                             const std::vector<bank_cell_address>& cells, const cell_write_form& form)
{
    if (!device) return false;
    const bool dali24 = is_dali24(*device);
    // Must come before get_dali_address_byte, which throws for a class that is neither gear nor
    // control device; here such a device is an ordinary false.
    if (!dali24 && device->device_class != device_class::control_gear) return false;
    return write_cells(*device, image, get_dali_address_byte(*device), cells, dali24, form);
}

bool write_device_bank_cell(CDALIDevice& device, base_memory_bank& image, bank_cell_address cell,
                            const cell_write_form& form)
{
    const bool dali24 = is_dali24(device);
    if (!dali24 && device.device_class != device_class::control_gear) return false;
    return write_cells(device, image, get_dali_address_byte(device), std::span(&cell, 1), dali24, form);
}

bool write_device_bank_location(CDALIDevice& device, base_memory_bank& image, const bank_location& location,
                                const cell_write_form& form)
{
    const bool dali24 = is_dali24(device);
    if (!dali24 && device.device_class != device_class::control_gear) return false;
    return write_cells(device, image, get_dali_address_byte(device), cells_of(location), dali24, form);
}

bool write_dali24_memory_cells(CDALIDevice& device, uint8_t address_byte, std::span<const bank_cell_value> cells)
{
    if (cells.empty()) return true;
    if (!names_the_device(device, address_byte, true)) return false;
    std::vector<bank_cell_value> sorted(cells.begin(), cells.end());
    // Sorting puts the cells of a bank side by side, so each bank is unlocked once. Values {4,
    // 20}, {3, 7}, {4, 15} become one run for bank 3 and one for bank 4 with 15 before 20. The
    // caller's order of cells is therefore not the order sent.
    std::sort(sorted.begin(), sorted.end());

    bank_transaction transaction(device);
    bank_write_options options;
    options.enable_every_run = false;
    options.direct = true;
    options.direct_lock = true;
    for (auto run = sorted.begin(); run != sorted.end();) {
        const uint8_t bank = run->bank;
        auto end = std::find_if(run, sorted.end(), [bank](const bank_cell_value& c) { return c.bank != bank; });
        // A fresh image per bank holds just the listed values, so nothing from the settings can
        // slip into the write.
        DALI2MemoryBank image(bank);
        std::vector<bank_location> fields;
        for (auto c = run; c != end; ++c) {
            image[c->cell] = c->value;  // of equal cells the last (highest) value stands, as when written in order
            fields.push_back({bank, c->cell, 1});
        }
        const io_results_t r = transaction.write_cells(image, fields, options);
        // A run with nothing to send does not stop the list. A real failure does: banks already
        // written stay written, later ones are not touched.
        if (r != io_success && r != io_not_applicable) return false;
        run = end;
    }
    return true;
}

bool write_dali24_memory_cell(CDALIDevice& device, uint8_t address_byte, const bank_cell_value& cell, bool& enabled)
{
    if (!names_the_device(device, address_byte, true)) return false;
    bank_transaction transaction(device);
    bank_write_options options;
    // Bank stays as it is: no lock byte is sent before or after, so a caller that needs the bank
    // open has to write the lock byte through this routine too. Setting the first data cell to 0
    // is what lets cells 0 to 2 through.
    options.unlock = false;
    options.enable_every_run = false;
    options.direct = true;
    options.first_data_cell = 0;
    options.already_enabled = enabled;
    DALI2MemoryBank image(cell.bank);
    image[cell.cell] = cell.value;
    const io_results_t r = transaction.write_cells(image, {{cell.bank, cell.cell, 1}}, options);
    // The enable went out with the first attempt, answered or not.
    enabled = true;
    return r == io_success;
}

// ---- frames ----

dali16_bit_frame make_dali16_command_frame(uint8_t opcode, uint8_t address_byte, uint8_t device_type)
{
    // The gap 0xA0 to 0xF9 lies above the group bytes, which end at 0x9F, and below the
    // placeholder and broadcast bytes.
    const bool names_devices = address_byte <= 0x9F || address_byte >= 0xFA;
    if (!names_devices) return {};
    dali16_bit_frame f;
    // Bit 0 is forced on because it marks a command; without it the opcode would be taken as a
    // light level. Address byte 0x0A with opcode 0x20 gives 0x0B20.
    f.set_frame(static_cast<uint16_t>((address_byte | 1) << 8 | opcode));
    f.dtr.reset();
    f.device_type.reset();
    // From opcode 224 on the type is set even when it is 0, since these opcodes mean something
    // different for each device type.
    if (device_type != 0 || opcode >= 224) f.device_type = device_type;
    f.send_twice = opcode >= 32 && opcode <= 129 ? 1 : 0;
    return f;
}
