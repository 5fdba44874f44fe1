#pragma once
// "Connect to" of the tree's gateway networks: the interface the user picks
// in the bus library's selection either reopens the network's own
// connection, replaces the network's interface (the same gateway reached
// anew), or, between the display gateway and the cloud device, replaces the
// network by one of the other kind that keeps the configured lines. Apart
// from the widget: the selection, the messages and the document's list come
// in through the environment.

#include <functional>
#include <memory>
#include <string>

class Braxmoor;
class CDALIDevice;
class CDALINetwork;

// Port id blocks of the bus library for the gateways reached by address.
namespace port_block {
inline bool tcp_gateway(int id) { return id >= 0x2000000 && id <= 0x2000FFF; }
inline bool display_gateway(int id) { return id >= 0x3000000 && id <= 0x3000FFF; }
inline bool cloud_device(int id) { return id >= 0x4000000 && id <= 0x4000FFF; }
}  // namespace port_block

// Results of the bus server's open calls that Connect to tells apart.
inline constexpr int display_connected = 18;
inline constexpr int cloud_connected = 21;

struct connect_environment {
    // A new bus-server interface after the library's interface selection
    // (it holds the chosen port id and the kind's address); null or a port
    // id of 0 when the user cancelled.
    std::function<std::shared_ptr<Braxmoor>()> choose_interface;
    // A message with an OK button.
    std::function<void(const std::wstring& text)> tell;
    // The replacement takes the old network's place in the document's list.
    std::function<void(const std::shared_ptr<CDALINetwork>& old_network,
                       const std::shared_ptr<CDALINetwork>& replacement)>
        replace_network;
};

// The gateway a network was read from is the same unit as another's: the
// same product (GTIN), the same two identification words, both read, and
// the same number of lines.
bool same_gateway_unit(const CDALINetwork& a, const CDALINetwork& b);

// The IPv4 address word of the library's selection as text, lowest byte first.
std::wstring gateway_address_text(uint32_t address);

// Connect to for a multi-line gateway, a websocket display gateway or a
// cloud network; true when the networks changed (the caller tells the
// document). Other networks: nothing.
bool connect_network_to(const std::shared_ptr<CDALINetwork>& network, const connect_environment& env);
