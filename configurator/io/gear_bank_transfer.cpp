// Range reads, bank edits and 16-bit frame builders of the I/O classes.

#include "configurator/io/gear_bank_transfer.h"

#include <algorithm>

#include "configurator/bus/bus_interface.h"

// The check comes before the first push, so a throw leaves out as it was. Both ends are included:
// cells 3 to 5 give three entries of size 1.
void append_bank_locations(const bank_location& first, const bank_location& last, std::vector<bank_location>& out)
{
    if (last.bank != first.bank || last.cell < first.cell || last.cell > last_memory_bank_cell)
        throw std::out_of_range("Iterator out of range");
    for (unsigned c = first.cell; c <= last.cell; ++c) out.push_back({first.bank, static_cast<uint8_t>(c), 1});
}

bank_location make_bank_location(const base_memory_bank& image, uint8_t offset, uint8_t count)
{
    unsigned n = count;
    // Offset 250 with count 10 reaches 260, so n becomes 5 and the field covers 250..254; offset
    // 255 is left with a count of 0.
    if (offset + n >= 256) n = 255u - offset;
    return {image.bank_number(), offset, static_cast<uint8_t>(n)};
}

namespace {

// One device's address byte: a short address (gear) or its command form
// (control devices); never a group or broadcast byte.
bool names_one_device(uint8_t address_byte) { return address_byte < 0x80; }

bank_read_status read_ranges(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                             const bank_cell_range& range, bool control_device, const bank_location& position)
{
    // Stands for failure until the reader succeeds: the early returns hand back the range's first
    // cell with ok 0.
    bank_read_status status{range.bank, range.first, 0, 0};
    if (!names_one_device(address_byte)) return status;
    try {
        std::vector<bank_location> cells;
        if (range.count != 0) {
            // First 250 with count 10 gives 259, cut to 254. A first cell of 255 puts last before
            // it, so append_bank_locations throws and the read ends as failed below.
            const unsigned last = std::min<unsigned>(range.first + range.count - 1u, last_memory_bank_cell);
            append_bank_locations({range.bank, range.first, 1}, {range.bank, static_cast<uint8_t>(last), 1}, cells);
        }
        // The reader works on the target's bank number.
        if (image.bank_number() != range.bank) return status;
        bank_read_result result;
        read_memory_bank_cells(result, device, image, address_byte, std::move(cells), control_device, position);
        if (!result.success) return status;
        return {result.last.bank, result.last.cell, result.value, 1};
    } catch (const DALIOperationAborted&) {
        // An abort has to reach the caller; taken by the handler below, it would look like an
        // ordinary failed read.
        throw;
    } catch (...) {
        return status;
    }
}

}  // namespace

// The address byte is not derived from the device here, so the caller must pass a byte, a
// control_device flag and a position that belong together.
bank_read_status read_memory_bank_ranges(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                         const bank_cell_range& range, bool control_device,
                                         const bank_location& position)
{
    return read_ranges(device, image, address_byte, range, control_device, position);
}

bank_read_status read_memory_bank_ranges_clipped(CDALIDevice& device, base_memory_bank& image, uint8_t address_byte,
                                                 const bank_cell_range& range, bool control_device,
                                                 const bank_location& position)
{
    // Cut at the bank's end, the whole-bank follow-up holds the same cells.
    return read_ranges(device, image, address_byte, range, control_device, position);
}

std::optional<uint8_t> bank_read_address_byte(const CDALIDevice& device)
{
    // A device without a short address is not read by broadcast in its
    // place: every device would answer, and the cells read would be no one's.
    if (device.short_address >= 64) return std::nullopt;
    // Short address 5 gives 11 here and 10 for gear; the highest, 63, gives 127 and 126, both
    // under the 0x80 limit of names_one_device.
    if (device.device_class == device_class::dali2_control_device)
        return static_cast<uint8_t>(device.short_address * 2 + 1);
    if (device.device_class == device_class::control_gear) return static_cast<uint8_t>(device.short_address * 2);
    return std::nullopt;
}

bank_read_status read_device_memory_bank_ranges_clipped_status(CDALIDevice& device, base_memory_bank& image,
                                                               const bank_cell_range& range)
{
    const auto address = bank_read_address_byte(device);
    if (!address) return {range.bank, range.first, 0, 0};
    // The flag comes from the same device class as the address byte, so the two agree. The
    // position is passed as unknown, so no pointer left by an earlier read is relied on.
    return read_ranges(device, image, *address, range, device.device_class == device_class::dali2_control_device,
                       unknown_bank_position);
}

bool read_device_memory_bank_ranges(CDALIDevice& device, base_memory_bank& image, const bank_cell_range& range)
{
    return read_device_memory_bank_ranges_clipped_status(device, image, range).ok != 0;
}

bool read_device_memory_bank_ranges_clipped(CDALIDevice& device, base_memory_bank& image,
                                            const bank_cell_range& range)
{
    return read_device_memory_bank_ranges_clipped_status(device, image, range).ok != 0;
}

bank_read_status read_device_memory_bank_ranges_status(CDALIDevice& device, base_memory_bank& image,
                                                       const bank_location& location)
{
    // The size becomes the range's count, so a location of size 0 asks for the whole bank.
    return read_device_memory_bank_ranges_clipped_status(device, image, {location.bank, location.cell, location.size});
}

// ---- frame builders ----

dali16_bit_frame make_dali16_frame(int n, uint8_t a, uint8_t v, const dali16_frame_options& options)
{
    // 256 gives the first byte 0xA1, 257 gives 0xA3 and 287 gives 0xDF. This stands before the
    // address check because a is not used for these numbers.
    if (n >= 256 && n <= 287) {
        dali16_bit_frame f;
        f.set_frame(static_cast<uint16_t>((0xA1 + 2 * (n - 256)) << 8 | v));
        return f;
    }
    if ((n >= 900 && n <= 998) || !is_dali16_device_address_byte(a)) return {};
    if (n == 999) {
        dali16_bit_frame f;
        // Bit 0 cleared marks the second byte as a level: a = 0x0B with v = 200 gives 0x0AC8.
        f.set_frame(static_cast<uint16_t>((a & 0xFE) << 8 | v));
        return f;
    }
    if (n < 0 || n > 255) return {};
    dali16_bit_frame f;
    if (n >= 224) {
        if (!options.device_type_present) return {};
        f.device_type = options.device_type;
    }
    // Bit 0 set marks the second byte as a command: a = 0x0A with n = 5 gives 0x0B05, and v
    // travels beside the frame in dtr.
    f.set_frame(static_cast<uint16_t>((a | 1) << 8 | (n & 0xFF)));
    f.dtr = v;
    return f;
}

dali16_bit_frame make_dali16_frame_from_command_number(int n, uint8_t a, uint8_t answer)
{
    // Leaves 0..223. The extended commands from 224 on are refused, as no argument here carries
    // the device type they need.
    if ((n >= 224 && n <= 287) || (n >= 900 && n <= 999) || n < 0 || n > 255) return {};
    if (!is_dali16_device_address_byte(a)) return {};
    return dali16_bit_frame(static_cast<uint8_t>(a | 1), static_cast<uint8_t>(n), answer != 0);
}

namespace {
// The answer flag is set for these queries, and an address byte such as 0x0A goes out as 0x0B.
dali16_bit_frame query_to(uint8_t a, uint8_t query)
{
    if (!is_dali16_device_address_byte(a)) return {};
    return dali16_bit_frame(static_cast<uint8_t>(a | 1), query, true);
}
}  // namespace

dali16_bit_frame make_query_groups_0_7_frame(uint8_t a) { return query_to(a, 192); }
dali16_bit_frame make_query_groups_8_15_frame(uint8_t a) { return query_to(a, 193); }
dali16_bit_frame make_query_power_on_level_frame(uint8_t a) { return query_to(a, 163); }
dali16_bit_frame make_query_system_failure_level_frame(uint8_t a) { return query_to(a, 164); }

// Count 0 asks for the whole bank. The bank number is taken from the image, so the image must
// carry the wanted number before the call.
bool read_whole_device_memory_bank(CDALIDevice& device, base_memory_bank& image)
{
    return read_device_memory_bank_ranges_clipped_status(device, image, {image.bank_number(), 0, 0}).ok != 0;
}
