#pragma once
// The names of the bus result codes, shared by the send path's frame log and
// the interfaces' log of what a bus reported.

#include <cstdint>

// The name of a negative bus result ("OK", "No answer", "Framing error", ...;
// "Unknown error" for a code without a name of its own).
const char* bus_result_name(int32_t result);
