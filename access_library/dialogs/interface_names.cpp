/*
 * Turns a numeric interface type into fixed display text and hands it out either as a pointer or
 * as a copy in the caller's buffer. The copying function gets its text from the lookup, so the
 * range check sits in one place. The texts are string literals: a returned pointer stays valid for
 * the whole run and must not be freed.
 */
#include "access_library/dialogs/interface_names.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ostrevan {
namespace {

// Indexed by interface type; 0 and 1 are states of a port rather than kinds.
constexpr std::array<const char*, 23> interface_names{
    "Port not available",
    "No DALI interface detected",
    "DALI DSI cable",
    "DALI DSI extended cable",
    "DALI radio transceiver",
    "DALI bus master",
    "DSI bus monitor",
    "DALI bus monitor cable",
    "DALI serial interface",
    "DALI serial interface 2",
    "DALI serial interface 3",
    "DALI USB interface",
    "DALI bus monitor",
    "DALI touch panel interface",
    "Virtual DALI device",
    "PLC multi-module gateway",
    "DALI multi-line gateway",
    "PLC over OPC UA",
    "DALI display gateway",
    "DALI RS232 interface",
    "DALI-2 USB interface",
    "DALI cloud device",
    "USB bootloader",
};

constexpr const char* unknown_device = "unknown device";

}  // namespace

const char* interface_name(int32_t interface_type) {
    // The test runs on the signed value, so -1 is caught before the cast could turn it into a huge
    // index.
    if (interface_type < 0 || interface_type >= static_cast<int32_t>(interface_names.size())) return unknown_device;
    return interface_names[static_cast<size_t>(interface_type)];
}

int32_t get_interface_name(int32_t interface_type, char* buffer, int32_t buffer_length) {
    if (!buffer || buffer_length <= 0) return 0;
    const char* name = interface_name(interface_type);
    const size_t room = static_cast<size_t>(buffer_length) - 1;
    // With type 22 ("USB bootloader", 14 characters) and a length of 5, room is 4: "USB " is
    // copied and the terminator goes to index 4. A length of 1 leaves just the terminator.
    const size_t count = std::min(std::strlen(name), room);
    std::memcpy(buffer, name, count);
    buffer[count] = '\0';
    return 0;
}

}  // namespace ostrevan
