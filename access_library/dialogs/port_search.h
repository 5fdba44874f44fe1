#pragma once
// Finding the port id under which the server already serves a network
// interface, or the first free id of its kind's block.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access_library/dialogs/port_access.h"

namespace ostrevan {

// The ports that EnumPorts reports within the block that begins at `first`
// (1, 0x400, or a network block base), in the reported order; every port
// when `first` begins no block. Empty when the server cannot be asked.
std::vector<int32_t> list_ports_in_block(const port_access& ports, int32_t first);

// A dotted IPv4 address (four decimal octets 0..255), in network byte order.
std::optional<uint32_t> parse_ipv4(const std::string& text);

int32_t find_tcp_gateway_port(const port_access& ports, uint32_t address_network_order);
int32_t find_mm_gateway_port(const port_access& ports, const std::string& address, const std::string& task,
                             const std::string& function);
int32_t find_opc_ua_port(const port_access& ports, const std::string& address, uint16_t tcp_port);
int32_t find_display_port(const port_access& ports, const std::string& url);
int32_t find_cloud_port(const port_access& ports, const std::string& device);

// The caller's interface descriptor block of SelectInterface.
inline constexpr size_t interface_descriptor_size = 480;
inline constexpr uint32_t descriptor_wants_setup = 0x800000;
inline constexpr uint32_t descriptor_wants_all_setup = 0x400000;
inline constexpr uint32_t descriptor_type_mask = 0x3FFFFF;

struct interface_setup {
    int32_t interface_type = 0;
    std::string mm_address, mm_task, mm_function;  // 15
    std::string gateway_address;                   // 16
    std::string opc_address;                       // 17
    uint16_t opc_port = 0;
    std::string display_url;                       // 18
    std::string cloud_device, cloud_user, cloud_token;  // 21
};

// Writes the set-up data the caller asked for (by the request bits in the
// block's first word) and then the interface type into the first word.
void write_interface_descriptor(uint8_t* descriptor, const interface_setup& setup);

}  // namespace ostrevan
