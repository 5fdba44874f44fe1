#pragma once
// Display names of the interface kinds.

#include <cstdint>

namespace ostrevan {

// The name of an interface type 0..22; "unknown device" for any other value.
const char* interface_name(int32_t interface_type);

// Copies interface_name(interface_type) into buffer, cut to buffer_length - 1
// bytes and terminated. A null buffer or a length of 0 or less writes nothing.
// Always 0.
int32_t get_interface_name(int32_t interface_type, char* buffer, int32_t buffer_length);

}  // namespace ostrevan
