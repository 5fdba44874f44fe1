// The walks over the family tables.

#include "configurator/io/gear/gear_family_io.h"

#include <thread>

#include "configurator/bus/bus_interface.h"
#include "configurator/io/device_commands.h"
#include "configurator/sending/device_send.h"

namespace gear_family {

namespace {

constexpr unsigned attempts = default_attempts;
constexpr uint8_t dtr1_address = 0xC3;
constexpr uint8_t dtr2_address = 0xC5;

// Device type 0 leaves the frame's device_type unset, which makes it a standard frame; an empty
// dtr0 likewise means that no DTR0 value is set ahead of the opcode.
dali16_bit_frame own_frame(uint8_t opcode, uint8_t device_type, std::optional<uint8_t> dtr0, bool answer)
{
    dali16_bit_frame f(io_bus::own_address, opcode, answer);
    if (device_type) f.device_type = device_type;
    f.dtr = dtr0;
    return f;
}

bool special(CDALIDevice& device, uint8_t address_byte, uint8_t value, unsigned tries = attempts)
{
    try {
        // The address byte fills the high half of the frame and the value the low half: DTR1 with
        // bank 2 is 0xC302.
        return io_bus::delivered(
            device.send_frame_with_retries(dali16_bit_frame(static_cast<uint16_t>(address_byte << 8 | value), false),
                                           tries));
    } catch (const DALIOperationAborted&) {
        // An abort has to end the caller's whole walk, so its handler stands before the one that
        // turns other bus errors into a plain false.
        throw;
    } catch (const DCException&) {
        return false;
    }
}

}  // namespace

bool special_command(CDALIDevice& device, uint8_t address_byte, uint8_t value, unsigned tries)
{
    return special(device, address_byte, value, tries);
}

// DTR1 selects the bank and DTR0 the cell. The sequence opens the bank with 0x55 in lock cell 2,
// puts 1 in command cell 1, waits, and closes with 0xFF in cell 2. DTR0 is set again before each
// write because a memory write moves it on to the next cell.
bool store_parameters_command(CDALIDevice& device, uint8_t bank, std::chrono::milliseconds wait)
{
    constexpr uint8_t dtr0_address = 0xA3, write_location = 0xC7, enable_write_memory = 0x81;
    // WRITE MEMORY LOCATION answers with the byte it took. The command cell
    // need not answer its value (the device may be busy doing what it was
    // told), but the lock byte must: only its answer tells that the device was
    // there and opened the bank, the command frames get no word back at all.
    const auto write = [&](uint8_t value, bool answered) {
        try {
            const int r = device.send_frame_with_retries(
                dali16_bit_frame(static_cast<uint16_t>(write_location << 8 | value), false), attempts);
            // For the lock cell only the echoed byte counts, so 0x55 must come back as 0x55. For
            // the command cell a delivered frame or any answer from 0 to 255 is enough.
            if (answered) return r == value;
            return io_bus::delivered(r) || (r >= 0 && r <= 255);
        } catch (const DCException&) {
            return false;
        }
    };
    try {
        // A failure up to this point returns at once, since no unlock byte has been sent and there
        // is nothing to close.
        if (!special(device, dtr1_address, bank) || !special(device, dtr0_address, 2) ||
            !command(device, enable_write_memory, 0, std::nullopt, true))
            return false;
        const bool opened = write(0x55, true);
        // The && chain keeps the command cell from being written unless the device confirmed the
        // unlock.
        const bool stored = opened && special(device, dtr0_address, 1) && write(1, false);
        if (stored) std::this_thread::sleep_for(wait);
        // Once the unlock went out the bank is closed again, whatever followed.
        const bool closed = special(device, dtr0_address, 2) && write(0xFF, true);
        // A failed relock gives false even when the command cell was written, so false does not
        // prove that the gear stored nothing.
        return stored && closed;
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<uint8_t> query(CDALIDevice& device, uint8_t opcode, uint8_t device_type, std::optional<uint8_t> dtr0,
                             bool answer_required, unsigned tries)
{
    const dali16_bit_frame f = own_frame(opcode, device_type, dtr0, true);
    int r;
    if (answer_required) {
        r = device.send_frame_with_retries(f, tries);  // DCException passes on
    } else {
        try {
            r = device.send_frame_with_retries(f, tries);
        } catch (const DCException&) {
            return std::nullopt;
        }
    }
    // Only 0 to 255 is an answer, and 0 is as valid as any other value; results outside that range
    // become "no value".
    if (r >= 0 && r <= 255) return static_cast<uint8_t>(r);
    return std::nullopt;
}

bool command(CDALIDevice& device, uint8_t opcode, uint8_t device_type, std::optional<uint8_t> dtr0, bool twice,
             unsigned tries)
{
    dali16_bit_frame f = own_frame(opcode, device_type, dtr0, false);
    f.send_twice = twice ? 1 : 0;
    try {
        return io_bus::delivered(device.send_frame_with_retries(f, tries));
    } catch (const DALIOperationAborted&) {
        throw;
    } catch (const DCException&) {
        return false;
    }
}

bool set_dtr1(CDALIDevice& device, uint8_t value, unsigned tries) { return special(device, dtr1_address, value, tries); }
bool set_dtr2(CDALIDevice& device, uint8_t value) { return special(device, dtr2_address, value); }

io_results_t read_rows(CDALIDevice& device, uint8_t device_type, std::span<const query_row> rows,
                       const std::function<std::optional<cell_image>(bool create)>& image)
{
    // This start value is what the caller gets when there are no rows or every row was skipped as
    // already known.
    io_results_t r = io_not_applicable;
    for (const query_row& row : rows) {
        if (row.only_while_unknown) {
            // Asking with false avoids making an image just to look into it; with no image yet the
            // cell counts as unknown and the query goes out.
            const std::optional<cell_image> now = image(false);
            if (now && now->get(row.cell)) continue;
        }
        const std::optional<uint8_t> answer = query(device, row.opcode, device_type);
        if (!answer) {
            // Silence on one row does not end the walk, so the remaining rows are still asked.
            accumulate_io_result(r, io_not_supported);
            continue;
        }
        if (const std::optional<cell_image> target = image(true)) {
            target->set(row.cell, *answer);
            accumulate_io_result(r, io_success);
        } else {
            // An answer with no image to put it in ends the walk, and this result replaces what
            // was folded so far.
            return io_wrong_settings;
        }
    }
    return r;
}

std::optional<uint8_t> wanted_value(const cell_image& wanted, size_t cell) { return wanted.get(cell); }

bool write_rows(CDALIDevice& device, uint8_t device_type, std::span<const store_row> rows, const cell_image& wanted,
                const std::optional<cell_image>& held)
{
    for (const store_row& row : rows) {
        const std::optional<uint8_t> v = wanted_value(wanted, row.cell);
        // Unknown cells are skipped without an error, so true also comes back when no row had a
        // value to send.
        if (!v) continue;
        if (!command(device, row.opcode, device_type, *v, true)) return false;
        // Held is updated only after the command went out, so a failed send leaves its old value
        // there.
        if (held) held->set(row.cell, *v);
    }
    return true;
}

namespace {

// The conditions are evaluated against the device on each call, so the same table can give
// different locations: the expander's read table shrinks to cells 0 to 8 without features 138 and
// 139.
std::vector<bank_location> locations_of(const CDALIDevice& device, std::span<const bank_field> fields)
{
    std::vector<bank_location> out;
    for (const bank_field& f : fields)
        if (!f.applies || f.applies(device)) out.push_back({f.bank, f.first, f.count});
    return out;
}

}  // namespace

io_results_t read_bank_fields(CDALIDevice& device, std::span<const bank_field> fields, base_memory_bank& target)
{
    const std::vector<bank_location> where = locations_of(device, fields);
    // With no field for this device the function returns before a bank transaction is made.
    if (where.empty()) return io_not_applicable;
    bank_transaction transaction(device);
    if (!transaction.addressable()) return io_not_supported;
    base_memory_bank image(where.front().bank);
    // A failed read discards the whole image, including cells that had answered, so target is
    // changed only by a successful read.
    if (is_io_failure(transaction.read(image, where))) return io_not_supported;
    bool any = false;
    for (size_t c = 0; c < image.cells.size(); ++c) {
        if (!image.cells[c]) continue;
        target.cells[c] = image.cells[c];
        any = true;
    }
    return any ? io_success : io_not_supported;
}

io_results_t write_bank_fields(CDALIDevice& device, std::span<const bank_field> fields, base_memory_bank& held,
                               const base_memory_bank& edited)
{
    // Only the cells of the fields take part: the rest of the edit image is
    // not this family's to write. Every present one goes out, whatever held
    // says: the device may have been reset or changed since it was read.
    base_memory_bank wanted(edited.bank_number());
    bool any = false;
    for (const bank_location& at : locations_of(device, fields)) {
        // The loop stops at the end of the field or of the image, whichever comes first; cell 5
        // with size 3 visits 5, 6 and 7. Cells the edit image does not know stay empty in wanted
        // and are not sent.
        for (unsigned c = at.cell; c < unsigned(at.cell) + at.size && c < wanted.cells.size(); ++c) {
            if (!edited.cells[c]) continue;
            wanted.cells[c] = edited.cells[c];
            any = true;
        }
    }
    if (!any) return io_not_applicable;
    bank_transaction transaction(device);
    if (!transaction.addressable()) return io_not_supported;
    // Against an empty image every wanted cell counts as a change; the
    // cells the device took are then copied into held.
    base_memory_bank taken(edited.bank_number());
    const io_results_t r = transaction.write_changes(taken, wanted);
    // The merge comes before the failure check, so cells confirmed before a write broke off still
    // reach held.
    held.merge_present_cells(taken);
    return is_io_failure(r) ? io_command_failed : r;
}

io_results_t run_steps(const std::vector<io_action>& steps)
{
    io_results_t state = io_fold_start;
    for (const io_action& step : steps) {
        // Each step's result is folded in before the check, and a failure returns without running
        // the later steps. An empty list goes straight to finish_io_fold with the start value.
        state = fold_io_result(state, step.run());
        if (is_io_failure(state)) return state;
    }
    return finish_io_fold(state);
}

}  // namespace gear_family
