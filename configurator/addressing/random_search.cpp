// The random-address search: search address, COMPARE, the binary search for
// the lowest random address, programming and verifying the short address,
// and the presence tests of a device class. 16-bit special commands for
// control gear, 24-bit special commands for control devices.

#include "configurator/addressing/addressing_engine.h"
#include "configurator/dali/addressing_frames.h"
#include "configurator/bus/bus_interface.h"
#include "configurator/sending/device_send.h"
#include "platform/logging/logger.h"

using namespace addressing_frames;

namespace {

constexpr uint32_t top_address = 0xFFFFFF;
// With these two results the exchange itself failed, so nothing is known about the devices; -2 by
// contrast means that no answer came.
constexpr bool is_transport_error(int result) { return result == -4 || result == -5; }

}  // namespace

// Sends just the bytes that differ from the cache, lowest first. The cache has to match what the
// devices hold, or a needed byte would be skipped. Up to four attempts are made, then the last
// exception goes to the caller.
bool CDALIAddressing::set_search_address(uint32_t address)
{
    static constexpr uint8_t commands[3] = {search_l, search_m, search_h};
    for (int attempt = 1;; ++attempt) {
        try {
            for (int i = 0; i < 3; ++i) {
                const uint8_t byte = static_cast<uint8_t>(address >> (8 * i));
                if (search_address_cache[static_cast<size_t>(i)] == byte) continue;
                send3(frame16(commands[i], byte));
                // Noted after send3 has returned: if it throws, the byte still counts as unsent
                // and the next attempt repeats it.
                search_address_cache[static_cast<size_t>(i)] = byte;
            }
            return true;
        } catch (...) {
            // The bytes already sent are cached; a repeat sends the rest.
            if (attempt >= 4) throw;
        }
    }
}

// Shares the cache with the 16-bit search but makes one attempt: an exception goes straight to the
// caller, and the bytes sent until then stay cached.
bool CDALIAddressing::set_search_address_24(uint32_t address)
{
    static constexpr uint8_t commands[3] = {c24_search_l, c24_search_m, c24_search_h};
    for (int i = 0; i < 3; ++i) {
        const uint8_t byte = static_cast<uint8_t>(address >> (8 * i));
        if (search_address_cache[static_cast<size_t>(i)] == byte) continue;
        send3(special24(commands[i], byte));
        search_address_cache[static_cast<size_t>(i)] = byte;
    }
    return true;
}

// True when a device lies at or below the address. A false result means "none" only while error is
// false, so callers have to look at both.
bool CDALIAddressing::compare(uint32_t address, bool& error)
{
    set_search_address(address);
    int result = -2;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = send(frame16(addressing_frames::compare, 0x00));
        if (!is_transport_error(result)) break;
    }
    error = is_transport_error(result);
    if (error) return false;
    // Several answering devices garble the backward frame: still a yes.
    return result != -2;
}

bool CDALIAddressing::compare_24(uint32_t address, bool& error)
{
    set_search_address_24(address);
    // One try, where the 16-bit form makes up to three on transport errors.
    const int result = send(special24(c24_compare, 0x00));
    error = is_transport_error(result);
    if (error) return false;
    return result != -2;
}

namespace {

// The lowest random address, one bit at a time from the top: each COMPARE
// asks whether a device lies at or below the addresses decided so far with
// every undecided bit set. Between two COMPAREs the search address changes
// in one bit, so that mostly one SEARCHADDR byte goes out per step.
template <class Compare>
bool binary_search(Compare&& cmp, uint32_t& found, bool& error)
{
    error = false;
    // With the top address all searching devices qualify, so a no here means that there is none
    // left and saves the 24 steps.
    if (!cmp(top_address, error)) return false;
    uint32_t lowest = 0;
    for (int bit = 23; bit >= 0; --bit) {
        const uint32_t below = (1u << bit) - 1;
        // Example for a lone device at 5, last three steps: asking 3 gives no, lowest becomes 4;
        // asking 5 gives yes; asking 4 gives no, lowest becomes 5.
        const bool yes = cmp(lowest | below, error);
        if (error) return false;
        if (!yes) lowest |= 1u << bit;
    }
    // Written on success alone; after an error or an empty search the caller's value is untouched.
    found = lowest;
    return true;
}

}  // namespace

bool CDALIAddressing::find_random_address(uint32_t& address, bool& error)
{
    const bool found = binary_search([this](uint32_t a, bool& e) { return compare(a, e); }, address, error);
    if (!found) return false;
    // The last COMPARE may have asked one address below the one found, so the search address is
    // set again before the device is programmed.
    set_search_address(address);
    logging::info("Random address 0x{:06X} found", address);
    return true;
}

bool CDALIAddressing::find_random_address_24(uint32_t& address, bool& error)
{
    const bool found = binary_search([this](uint32_t a, bool& e) { return compare_24(a, e); }, address, error);
    if (!found) return false;
    set_search_address_24(address);
    return true;
}

bool CDALIAddressing::program_short_address(uint8_t address)
{
    send3(frame16(program_short, command_byte(address)));
    const int answer = query(frame16(query_short, 0x00));
    last_short_address_answer = answer;
    // The answer carries the address one bit up with bit 0 set: address 5 answers 11 and address 0
    // answers 1, so 0 and the negative codes are failures.
    if (answer <= 0 || (answer >> 1) != address) return false;
    // Withdrawn once the address is confirmed; a device that failed the check stays in the search
    // and is found again.
    send3(frame16(withdraw, 0x00));
    if (!options.invisible_search) send3(frame16(command_byte(address), recall_max_level));
    return true;
}

bool CDALIAddressing::program_short_address_24(uint8_t address)
{
    address &= 0x3F;
    send3(special24(c24_program_short, address));
    const int answer = query(special24(c24_query_short, 0x00));
    // Stored before the check, so that after a failure the raw answer or error code can still be
    // read. Here the address comes back unshifted.
    last_short_address_answer = answer;
    if (answer != address) return false;
    send3(special24(c24_withdraw, 0x00));
    // In single-device mode the network is not touched, neither here nor below, because || stops
    // at its first true operand.
    const bool long_wait = single_device_mode || network->is_bridge_present();
    // Addressed by the new short address, so it has to follow the check above.
    send3(instruction24(command_byte(address), i24_save_persistent_variables));
    pause(long_wait ? 2000 : 300);
    if (!single_device_mode) network->enter_bridge_io_mode();
    return true;
}

// Sends no WITHDRAW and leaves last_short_address_answer alone, unlike program_short_address.
bool CDALIAddressing::program_and_verify_short_address(uint8_t address)
{
    send3(frame16(program_short, command_byte(address)));
    pause(200);
    const int answer = query(frame16(query_short, 0x00));
    return answer >= 0 && ((answer >> 1) & 0x3F) == address;
}

bool CDALIAddressing::has_devices_of_class(int device_class)
{
    if (!network) return false;
    bool present = false;
    int last = -2;
    for (int cycle = 0; cycle < 3; ++cycle) {
        if (device_class == 0) {
            // Gear that stays silent is asked up to three times; any other result ends the inner
            // loop at once.
            for (int i = 0; i < 3; ++i) {
                last = send(frame16(0xFF, query_gear_present, true));
                if (last != -2) break;
            }
        } else {
            dali25_bit_frame f;
            dali25_bit_frame::make_command(f, static_cast<uint8_t>(device_class), 0x32, 0xFF, true);
            last = send(f);
        }
        // -3 counts as presence too: as in compare, several devices answering together garble the
        // reply.
        if (last >= 0 || last == -3 || last == -10) {
            logging::info("Class {} Device count > 0", device_class);
            present = true;
            break;
        }
        if (is_transport_error(last)) {
            // A transport error is recorded after the third cycle, not before, so a passing fault
            // leaves class_error unchanged.
            if (cycle == 2) class_error = last == -5 ? 1 : 2;
            continue;
        }
        logging::info("Class {}: No devices found", device_class);
        break;
    }
    if (class_error != 0) logging::error("Error {} during addressing of class {}", class_error, device_class);
    return present;
}

bool CDALIAddressing::has_control_devices()
{
    if (!network) return false;
    for (int cycle = 0; cycle < 3; ++cycle) {
        const int result = send(instruction24(0xFF, i24_query_device_status, true));
        if (result >= 0 || result == -3) return true;
        if (!is_transport_error(result)) return false;
        if (cycle == 2) class_error = result == -5 ? 1 : 2;
    }
    return false;
}

// Gives 1 for one clear answer, 0xFF for a garbled one, 0 for silence, and -1 for a failed
// exchange or an address byte that does not fit.
int CDALIAddressing::probe_address(int device_class, uint8_t address_byte)
{
    int result;
    if (device_class == device_class::dali2_control_device) {
        result = send(instruction24(address_byte, i24_query_device_status, true));
    } else if (device_class >= 1 && device_class <= 255) {
        dali25_bit_frame f;
        dali25_bit_frame::make_command(f, static_cast<uint8_t>(device_class), 0x32, address_byte, true);
        result = send(f);
    } else {
        if (!is_dali16_device_address_byte(address_byte)) return -1;
        // Bit 0 marks a command rather than a direct level, so 0x0A goes out as 0x0B.
        result = send(frame16(static_cast<uint8_t>(address_byte | 1), query_gear_present, true));
    }
    if (result >= 0) return 1;
    if (result == -3) return 0xFF;
    if (result == -2) return 0;
    return -1;
}
