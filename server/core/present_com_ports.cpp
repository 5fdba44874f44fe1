/*
 * Reduces the platform's list of present COM ports to their bare numbers, in the same order.
 */
#include "server/core/present_com_ports.h"

#include "platform/serial_names/serial_names.h"

namespace server {

std::vector<uint32_t> present_com_port_numbers()
{
    std::vector<uint32_t> numbers;
    for (const auto& p : platform::present_com_ports()) numbers.push_back(uint32_t(p.number));
    return numbers;
}

}  // namespace server
