#pragma once
// The network side of the gateway discovery, free of widgets: the adapter
// list, the UDP "discovery" exchange, the ARP cache and the ICMP sweep that
// fills it. Everything that reaches the network is given by a
// discovery_environment, so that the scan can be pointed at a responder of
// one's own.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "access_library/cloud/cloud_settings.h"

namespace ostrevan {

inline constexpr uint16_t discovery_port = 5555;
inline constexpr const char discovery_request[] = "discovery";  // sent without its terminator
inline constexpr size_t discovery_answer_bytes = 10000;
// A sweep ends when a subnet has more hosts than this.
inline constexpr uint32_t max_sweep_hosts = 8192;

// What the dialog looks for.
enum discovery_mode : int {
    discovery_multi_line_gateways = 0,
    discovery_display_gateways = 1,
    discovery_cloud_devices = 2,
};

// An IPv4 Ethernet or Wi-Fi adapter; addresses in host byte order.
struct network_adapter {
    std::string description;  // the interface name
    uint32_t address = 0;
    uint32_t netmask = 0;
};

// The first IPv4 address of every Ethernet or Wi-Fi adapter that is up
// (getifaddrs; the hardware kind from its link entries), in the caller's
// network namespace.
std::vector<network_adapter> list_network_adapters();

struct FoundInterface {
    std::string type_name;  // UTF-8, the "type" column
    std::wstring label;     // the "DALI Bus Interface" column
    std::string address;    // "%d.%d.%d.%d"
    bool operator==(const FoundInterface&) const = default;
};
// By address text, then label, then type name, each compared code by code
// (so "10.0.0.10" comes before "10.0.0.9").
bool operator<(const FoundInterface& a, const FoundInterface& b);

#pragma pack(push, 1)
struct ArpGatewayHit {
    std::array<uint8_t, 4> address{};    // network byte order
    std::array<uint8_t, 8> physical{};   // hardware address, zero-filled
    std::array<uint8_t, 8> unused{};
};
#pragma pack(pop)
static_assert(sizeof(ArpGatewayHit) == 20);

std::string address_text(uint32_t host_order_address);
std::string address_text(const std::array<uint8_t, 4>& network_order);

using display_kind_table = std::vector<std::pair<std::string, std::string>>;

// One datagram answer; nothing when it does not count in this mode.
std::optional<FoundInterface> parse_discovery_answer(int mode, const std::string& answer, const std::string& sender,
                                                     const display_kind_table& display_kinds);

// Sends ICMP echo requests; the answers are never read (the requests only
// make the system fill its ARP cache).
class echo_sender {
public:
    virtual ~echo_sender() = default;
    virtual void send(uint32_t host_order_address) = 0;
};
// An ICMP datagram socket (a raw one when only that is allowed); nothing
// when the system allows neither to this process.
std::unique_ptr<echo_sender> open_icmp_echo_sender();

struct discovery_timing {
    uint32_t udp_duration_ms = 3200;
    uint32_t udp_requests = 3;
    uint32_t sweep_burst = 16;        // requests between two pauses
    uint32_t sweep_pause_ms = 200;
    uint32_t sweep_tail_step_ms = 250;  // 80..99 % while late answers come in
    uint32_t finish_pause_ms = 500;
};

struct discovery_environment {
    std::function<std::vector<network_adapter>()> adapters = list_network_adapters;
    uint16_t port = discovery_port;
    std::string arp_table_path = "/proc/net/arp";
    std::vector<hardware_prefix> gateway_prefixes = default_gateway_prefixes();
    display_kind_table display_kinds = default_display_kinds();
    std::function<std::unique_ptr<echo_sender>()> open_echo = open_icmp_echo_sender;
    discovery_timing timing;
};

// Sends "discovery" to the directed broadcast address of every adapter and
// collects the answers until the time is up or `stop` is set. Waits in
// poll(), never spins. Answers from outside the adapter's subnet are ignored.
std::vector<FoundInterface> run_udp_discovery(int mode, const discovery_environment& environment,
                                              const std::atomic<int32_t>& stop);

// Adds the complete ARP entries whose hardware address starts with one of
// the prefixes, once per IPv4 address.
void read_arp_gateways(const std::string& arp_table_path, const std::vector<hardware_prefix>& prefixes,
                       std::vector<ArpGatewayHit>& hits);

struct sweep_feedback {
    std::function<void(const std::wstring&)> set_text;
    std::function<void(int32_t)> set_progress;
    std::function<void(const std::vector<ArpGatewayHit>&)> publish_hits;
};

// Reads the ARP cache, then pings every host of each adapter's subnet three
// times and reads it again. A subnet of more than max_sweep_hosts hosts ends
// the sweep. Returns the hits.
std::vector<ArpGatewayHit> run_icmp_sweep(const discovery_environment& environment, const std::atomic<int32_t>& stop,
                                          const sweep_feedback& feedback);

}  // namespace ostrevan
