/*
 * Finds gateways on the local IPv4 networks in two ways: a UDP broadcast whose answers are parsed
 * as JSON, and a search of the system's ARP table for known hardware prefixes. The ICMP sweep
 * serves the second way, since pinging an address makes the kernel resolve it and enter it in the
 * table, which is then read again. Adapter addresses are kept in host byte order for the subnet
 * arithmetic and converted at the socket structures. Nothing is remembered between calls; waits
 * are cut into steps of at most 50 ms so that the caller's stop flag is noticed soon.
 */
#include "access_library/cloud/discovery_scan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/reader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "common/text/json_depth.h"
#include "common/text/text.h"

namespace ostrevan {
namespace {

using steady = std::chrono::steady_clock;

// Bit in the flags column of the ARP table. Flags 0x2 and 0x6 contain it; 0x0 marks an address
// that has not been resolved.
constexpr uint32_t arp_complete_flag = 0x2;
constexpr unsigned short arphrd_ether = 1;
// Longest wait between two looks at the stop flag.
constexpr int stop_check_ms = 50;

// Uses the steady clock, so setting the system time does not stretch or cut a scan.
uint32_t elapsed_ms(steady::time_point since) {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - since).count());
}

// Sleeps in short steps so that a stop request is seen at once.
void pause(uint32_t ms, const std::atomic<int32_t>& stop) {
    // The end is fixed once, so late wake-ups do not add up. A pause of 120 ms sleeps about 50, 50
    // and 20 ms; one of 0 returns at the first test.
    const auto end = steady::now() + std::chrono::milliseconds(ms);
    while (stop == 0) {
        const auto now = steady::now();
        if (now >= end) return;
        // The type is spelled out because the two arguments are different duration types, for
        // which std::min cannot deduce one.
        std::this_thread::sleep_for(std::min<steady::duration>(end - now, std::chrono::milliseconds(stop_check_ms)));
    }
}


// Owns one descriptor and closes it once. Moving leaves -1 behind, and copying is forbidden
// because a second close could hit a number the system has given out again. A negative value is
// allowed, so the result of socket() can be stored before it is checked.
class fd_holder {
public:
    explicit fd_holder(int fd) : fd_(fd) {}
    fd_holder(fd_holder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    fd_holder(const fd_holder&) = delete;
    ~fd_holder() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// One open socket per adapter. The adapter is kept beside it because its mask decides which
// senders count.
struct discovery_socket {
    fd_holder fd;
    network_adapter adapter;
    sockaddr_in target{};
};

// Internet checksum: adds big-endian 16-bit words, folds the carries back in and inverts. For
// example 0xFFFF + 0x0003 = 0x10002 folds to 0x0003 and gives 0xFFFC. An odd last byte counts as
// the high half of a word.
uint16_t internet_checksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += (uint32_t{data[i]} << 8) | data[i + 1];
    if (length % 2 != 0) sum += uint32_t{data[length - 1]} << 8;
    while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// Takes ownership of the descriptor. The raw flag must match the socket's kind, as it decides who
// fills in identifier and checksum.
class icmp_echo_sender final : public echo_sender {
public:
    icmp_echo_sender(int fd, bool raw) : fd_(fd), raw_(raw) {}
    void send(uint32_t host) override {
        // Zeroed because the checksum is computed over the whole packet while its own field must
        // still be 0.
        uint8_t packet[sizeof(icmphdr) + 8] = {};
        auto* header = reinterpret_cast<icmphdr*>(packet);
        header->type = ICMP_ECHO;
        // Wraps from 65535 to 0, which does not matter as no answer is matched to its request.
        header->un.echo.sequence = htons(sequence_++);
        for (uint8_t i = 0; i < 8; ++i) packet[sizeof(icmphdr) + i] = static_cast<uint8_t>(i + 1);
        // Datagram ICMP sockets get identifier and checksum from the kernel.
        if (raw_) {
            header->un.echo.id = htons(static_cast<uint16_t>(getpid()));
            const uint16_t checksum = internet_checksum(packet, sizeof packet);
            // Written high byte first, in the byte order in which the sum was taken.
            packet[2] = static_cast<uint8_t>(checksum >> 8);
            packet[3] = static_cast<uint8_t>(checksum);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(host);
        // Does not wait and ignores the result: a request that cannot be sent is simply lost, and
        // the sweep's other passes try the same host again.
        sendto(fd_.get(), packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    fd_holder fd_;
    bool raw_;
    uint16_t sequence_ = 0;
};

}  // namespace

// Compares the same three fields as operator==, so entries of which neither is smaller are equal.
bool operator<(const FoundInterface& a, const FoundInterface& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.label != b.label) return a.label < b.label;
    return a.type_name < b.type_name;
}

std::string address_text(uint32_t host_order_address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (host_order_address >> 24) & 255, (host_order_address >> 16) & 255,
                  (host_order_address >> 8) & 255, host_order_address & 255);
    return text;
}

std::string address_text(const std::array<uint8_t, 4>& network_order) {
    return address_text((uint32_t{network_order[0]} << 24) | (uint32_t{network_order[1]} << 16) |
                        (uint32_t{network_order[2]} << 8) | network_order[3]);
}

// Walks the list twice, because an interface's hardware type and its IPv4 address stand in
// separate entries. The first pass collects the Ethernet names, the second takes the addresses. A
// failing getifaddrs gives an empty list.
std::vector<network_adapter> list_network_adapters() {
    std::vector<network_adapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    // Ethernet and Wi-Fi both have the hardware type ARPHRD_ETHER; the link
    // entries tell it in the caller's own network namespace.
    std::set<std::string> ethernet;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An entry may come without an address, so the pointer is tested before its family is
        // read.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_PACKET &&
            reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr)->sll_hatype == arphrd_ether)
            ethernet.insert(entry->ifa_name);
    }
    std::set<std::string> seen;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if (ethernet.count(entry->ifa_name) == 0) continue;
        const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        // The zero test comes first, so an entry without a real address does not use up the
        // interface's name. Further addresses of a name already seen are skipped.
        if (address == 0 || !seen.insert(entry->ifa_name).second) continue;
        network_adapter adapter;
        adapter.description = entry->ifa_name;
        adapter.address = address;
        adapter.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        adapters.push_back(std::move(adapter));
    }
    // Possible here because the names were copied into strings.
    freeifaddrs(list);
    return adapters;
}

// Turns one datagram into a list entry or refuses it. The address comes from the socket's sender,
// not from the text, so an answer cannot name another host.
std::optional<FoundInterface> parse_discovery_answer(int mode, const std::string& answer, const std::string& sender,
                                                     const display_kind_table& display_kinds) {
    // Any host of the local network may answer; a text nested past the
    // limit is not a gateway's answer.
    if (!json_depth_within_limit(answer)) return std::nullopt;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["stackLimit"] = Json::UInt(json_depth_limit + 1);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    // The reader throws when its stack limit is passed. Caught here, since an exception leaving
    // the worker thread would end the program.
    try {
        if (!reader->parse(answer.data(), answer.data() + answer.size(), &value, &errors) || !value.isObject())
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const Json::Value* type = value.find("type", "type" + 4);
    const Json::Value* name = value.find("name", "name" + 4);
    // The type is required and must be text. The name may be missing, but one that is not text
    // refuses the answer.
    if (type == nullptr || !type->isString() || (name != nullptr && !name->isString())) return std::nullopt;
    const std::string kind = type->asString();

    FoundInterface found;
    found.address = sender;
    // The label is the bare address and any name is ignored, so the entry equals the one the
    // dialog makes from an ARP hit of the same gateway.
    if (mode == discovery_multi_line_gateways) {
        if (kind != "dalihollin") return std::nullopt;
        found.type_name = "DALI-Hollin";
        found.label = utf8_to_wstring_counted(sender);
        return found;
    }
    // Cloud mode ends here too, with no entry.
    if (mode != discovery_display_gateways || kind == "dalihollin") return std::nullopt;
    const auto known = std::find_if(display_kinds.begin(), display_kinds.end(),
                                    [&](const auto& entry) { return entry.first == kind; });
    if (known == display_kinds.end()) return std::nullopt;
    found.type_name = known->second;
    found.label = name == nullptr ? utf8_to_wstring_counted(sender)
                                  : L"\"" + utf8_to_wstring_counted(name->asString()) + L"\" (" +
                                        utf8_to_wstring_counted(sender) + L")";
    return found;
}

// Opens a socket per adapter, then sends, waits and reads in a single loop until the time is up or
// a stop is requested. The finds come back in order of arrival; sorting is left to the caller.
std::vector<FoundInterface> run_udp_discovery(int mode, const discovery_environment& environment,
                                              const std::atomic<int32_t>& stop) {
    std::vector<FoundInterface> found;
    std::vector<discovery_socket> sockets;
    for (const network_adapter& adapter : environment.adapters()) {
        if (stop != 0) break;
        if (adapter.address == 0) continue;
        fd_holder fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        // Without a socket the setup ends, but those already open are still used. A failing bind
        // below skips just its own adapter.
        if (fd.get() < 0) break;
        const int on = 1;
        // The system refuses to send to a broadcast address without this option.
        setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        // Bound to the adapter's address so the answer comes back through it.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(adapter.address);
        // The port is left at 0, so the system picks a free one, and the answers come back to it.
        if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) continue;
        discovery_socket entry{std::move(fd), adapter, {}};
        entry.target.sin_family = AF_INET;
        entry.target.sin_port = htons(environment.port);
        entry.target.sin_addr.s_addr = htonl(adapter.address | ~adapter.netmask);
        sockets.push_back(std::move(entry));
    }
    // Returns at once instead of waiting out the search time with nobody to ask.
    if (sockets.empty()) return found;

    const discovery_timing& timing = environment.timing;
    const auto start = steady::now();
    uint32_t sent = 0;
    std::vector<char> buffer(discovery_answer_bytes + 1);
    std::vector<pollfd> waits(sockets.size());
    // Entry i belongs to sockets[i], so neither vector may change from here on.
    for (size_t i = 0; i < sockets.size(); ++i) waits[i] = {sockets[i].fd.get(), POLLIN, 0};

    while (stop == 0) {
        const uint32_t now = elapsed_ms(start);
        if (now >= timing.udp_duration_ms) break;
        // Spreads the requests over the time: 3200 ms and 3 requests give 1066, so they go out at
        // about 0, 1066 and 2132 ms, and the rest is left for answers. The lower bound of 1 avoids
        // dividing by zero.
        const uint32_t request_spacing = timing.udp_duration_ms / std::max<uint32_t>(timing.udp_requests, 1);
        if (sent < timing.udp_requests && now >= sent * request_spacing) {
            for (const discovery_socket& entry : sockets) {
                sendto(entry.fd.get(), discovery_request, sizeof discovery_request - 1, 0,
                       reinterpret_cast<const sockaddr*>(&entry.target), sizeof entry.target);
            }
            ++sent;
        }
        // Sleep until an answer, the next request, the end, or the next look at the stop flag.
        uint32_t until = timing.udp_duration_ms;
        if (sent < timing.udp_requests) until = std::min(until, sent * request_spacing);
        // Read again because sending took time. The comparison below keeps the unsigned
        // subtraction from wrapping: with the next request due at 1066 and the clock at 1040 the
        // wait is 26 ms, at 1070 it is 0.
        const uint32_t later = elapsed_ms(start);
        const int wait_ms = until > later ? static_cast<int>(std::min<uint32_t>(until - later, stop_check_ms)) : 0;
        for (pollfd& wait : waits) wait.revents = 0;
        // A timeout or an interrupted wait goes back to the loop's head, where time and stop flag
        // are tested.
        if (poll(waits.data(), waits.size(), wait_ms) <= 0) continue;

        for (size_t i = 0; i < sockets.size(); ++i) {
            if ((waits[i].revents & POLLIN) == 0) continue;
            // Several answers may be queued, so the socket is read until it has none left. It is
            // non-blocking, so recvfrom then returns -1 instead of waiting.
            for (;;) {
                std::fill(buffer.begin(), buffer.end(), '\0');
                sockaddr_in sender{};
                socklen_t sender_size = sizeof sender;
                const ssize_t got = recvfrom(sockets[i].fd.get(), buffer.data(), discovery_answer_bytes, 0,
                                             reinterpret_cast<sockaddr*>(&sender), &sender_size);
                if (got < 0) break;
                const uint32_t from = ntohl(sender.sin_addr.s_addr);
                const network_adapter& adapter = sockets[i].adapter;
                if (sender.sin_family != AF_INET || (from & adapter.netmask) != (adapter.address & adapter.netmask))
                    continue;
                auto entry = parse_discovery_answer(mode, std::string(buffer.data(), static_cast<size_t>(got)),
                                                    address_text(from), environment.display_kinds);
                // A gateway may answer each request, so equal entries are dropped. The same
                // address with a different name counts as a new entry.
                if (entry && std::find(found.begin(), found.end(), *entry) == found.end()) found.push_back(*entry);
            }
        }
    }
    return found;
}

// Adds to hits and removes nothing, so repeated reads collect. A table that cannot be opened
// leaves hits unchanged.
void read_arp_gateways(const std::string& arp_table_path, const std::vector<hardware_prefix>& prefixes,
                       std::vector<ArpGatewayHit>& hits) {
    std::ifstream table(arp_table_path);
    std::string line;
    std::getline(table, line);  // column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string ip, hardware_type, flags, hardware;
        // Takes the first four columns and skips a line that has fewer.
        if (!(fields >> ip >> hardware_type >> flags >> hardware)) continue;
        if ((std::strtoul(flags.c_str(), nullptr, 16) & arp_complete_flag) == 0) continue;
        unsigned mac[6];
        if (std::sscanf(hardware.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &mac[0], &mac[1], &mac[2], &mac[3], &mac[4],
                        &mac[5]) != 6)
            continue;
        in_addr parsed{};
        if (inet_pton(AF_INET, ip.c_str(), &parsed) != 1) continue;
        // The first three bytes of the hardware address decide whether an entry is a gateway.
        const bool gateway = std::any_of(prefixes.begin(), prefixes.end(), [&](const hardware_prefix& prefix) {
            return prefix[0] == mac[0] && prefix[1] == mac[1] && prefix[2] == mac[2];
        });
        if (!gateway) continue;
        ArpGatewayHit hit;
        // inet_pton delivers network byte order, which is what the hit stores, so the bytes are
        // copied without conversion.
        std::memcpy(hit.address.data(), &parsed.s_addr, 4);
        for (size_t i = 0; i < 6; ++i) hit.physical[i] = static_cast<uint8_t>(mac[i]);
        // The first entry for an address wins; a later read does not update its hardware address.
        const bool known = std::any_of(hits.begin(), hits.end(), [&](const ArpGatewayHit& other) {
            return other.address == hit.address;
        });
        if (!known) hits.push_back(hit);
    }
}

// The flag passed on tells the sender whether it must fill in identifier and checksum itself. A
// null result makes the sweep skip the pings.
std::unique_ptr<echo_sender> open_icmp_echo_sender() {
    // Datagram ICMP sockets need no privilege where net.ipv4.ping_group_range
    // admits the user; otherwise a raw socket, when the process may have one.
    if (const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); fd >= 0)
        return std::make_unique<icmp_echo_sender>(fd, false);
    if (const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP); fd >= 0)
        return std::make_unique<icmp_echo_sender>(fd, true);
    return nullptr;
}

std::vector<ArpGatewayHit> run_icmp_sweep(const discovery_environment& environment, const std::atomic<int32_t>& stop,
                                          const sweep_feedback& feedback) {
    const discovery_timing& timing = environment.timing;
    std::vector<ArpGatewayHit> hits;
    // Read before any ping, so gateways already in the table are shown at the start of a sweep
    // that may take many seconds.
    read_arp_gateways(environment.arp_table_path, environment.gateway_prefixes, hits);
    if (feedback.publish_hits) feedback.publish_hits(hits);

    for (const network_adapter& adapter : environment.adapters()) {
        if (stop != 0) break;
        if (feedback.set_text) feedback.set_text(L"Scanning " + utf8_to_wstring_counted(adapter.description));
        if (adapter.address == 0) continue;
        const uint32_t first = (adapter.address & adapter.netmask) + 1;
        const uint32_t broadcast = adapter.address | ~adapter.netmask;
        const uint32_t count = broadcast - first;
        // A 19-bit mask has 8190 hosts and passes; an 18-bit mask has 16382 and ends the sweep,
        // for the remaining adapters as well.
        if (count > max_sweep_hosts) break;

        if (feedback.set_progress) feedback.set_progress(0);
        // Opened anew for each adapter. Without a sender the pings are left out, but the table is
        // still read below.
        std::unique_ptr<echo_sender> echo = count > 0 && environment.open_echo ? environment.open_echo() : nullptr;
        if (echo) {
            for (uint32_t pass = 0; pass < 3 && stop == 0; ++pass) {
                for (uint32_t j = 0; j < count && stop == 0; ++j) {
                    echo->send(first + j);
                    // The three passes share the range up to 80: with 254 hosts they end at 26, 53
                    // and 80.
                    if (feedback.set_progress)
                        feedback.set_progress(static_cast<int32_t>((uint64_t{pass} * count + j + 1) * 80 / (3ull * count)));
                    // Pauses after each full burst: 254 hosts in bursts of 16 make 15 pauses of
                    // 200 ms, about 3 s per pass. A burst of 0 is taken as 1, as a remainder by 0
                    // is undefined.
                    if ((j + 1) % std::max<uint32_t>(timing.sweep_burst, 1) == 0) pause(timing.sweep_pause_ms, stop);
                }
            }
            // Gives late hosts time to be resolved before the table is read: 20 steps of 250 ms,
            // about 5 s.
            for (int32_t step = 80; step < 100 && stop == 0; ++step) {
                if (feedback.set_progress) feedback.set_progress(step);
                pause(timing.sweep_tail_step_ms, stop);
            }
            if (stop == 0 && feedback.set_progress) feedback.set_progress(100);
            echo.reset();
        }
        // Also reached after a stop, so whatever the pings have turned up by then is kept and
        // published.
        read_arp_gateways(environment.arp_table_path, environment.gateway_prefixes, hits);
        if (feedback.publish_hits) feedback.publish_hits(hits);
    }
    return hits;
}

}  // namespace ostrevan
