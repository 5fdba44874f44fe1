#pragma once
#include <cstdint>
#include <vector>

namespace server {
// Numbers of the COM ports present now.
std::vector<uint32_t> present_com_port_numbers();
}  // namespace server
