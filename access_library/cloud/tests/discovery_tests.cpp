// The network side of the gateway discovery, pointed at peers on loopback.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "access_library/cloud/discovery_scan.h"
#include "cloud_test_support.h"
#include "udp_responder.h"

namespace {

using namespace ostrevan;
using std::chrono::steady_clock;

// Gives host byte order, so that the sweep test can step from one address to the next with ++.
uint32_t ip(const char* text) { return ntohl(inet_addr(text)); }

const display_kind_table kinds{{"tessaly", "DALI-2 Tessaly"}, {"iotgw", "IoT Gateway"}};

discovery_environment loopback_environment(uint16_t port) {
    discovery_environment environment;
    environment.adapters = [] { return std::vector<network_adapter>{{"lo-test", ip("127.0.0.1"), 0xFFFFFFFFu}}; };
    environment.port = port;
    environment.display_kinds = kinds;
    environment.timing.udp_duration_ms = 600;
    return environment;
}

// Mode 0 takes only dalihollin and shows the bare address even when a name is sent. Mode 1 takes
// only the types in the kinds table and puts a name in front of the address. Mode 2 takes no
// answer. A name or type that isn't a string, a top-level array and broken JSON are all ignored.
TEST(DiscoveryAnswer, CountsOnlyTheKindsOfTheMode) {
    const struct {
        int mode;
        const char* answer;
        const char* type_name;  // null: ignored
        const wchar_t* label;
    } cases[] = {
        {0, R"({"type":"dalihollin"})", "DALI-Hollin", L"10.1.2.3"},
        {0, R"({"type":"dalihollin","name":"Hall"})", "DALI-Hollin", L"10.1.2.3"},
        {0, R"({"type":"tessaly"})", nullptr, nullptr},
        {1, R"({"type":"dalihollin"})", nullptr, nullptr},
        {1, R"({"type":"tessaly"})", "DALI-2 Tessaly", L"10.1.2.3"},
        {1, R"({"type":"iotgw","name":"Hall \"A\""})", "IoT Gateway", L"\"Hall \"A\"\" (10.1.2.3)"},
        {1, R"({"type":"unknown","name":"x"})", nullptr, nullptr},
        {1, R"({"type":"tessaly","name":7})", nullptr, nullptr},
        {1, R"({"type":7})", nullptr, nullptr},
        {1, R"(["tessaly"])", nullptr, nullptr},
        {1, R"({"type":"tessaly")", nullptr, nullptr},
        {1, "discovery", nullptr, nullptr},
        {2, R"({"type":"tessaly"})", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto found = parse_discovery_answer(c.mode, c.answer, "10.1.2.3", kinds);
        // An ASSERT, so that a case with no expected type can't go on to the comparisons below
        // with a null type_name.
        ASSERT_EQ(found.has_value(), c.type_name != nullptr);
        if (!found) continue;
        EXPECT_EQ(found->type_name, c.type_name);
        EXPECT_EQ(found->label, c.label);
        EXPECT_EQ(found->address, "10.1.2.3");
    }
}

TEST(DiscoveryAnswer, EntriesSortByAddressTextCodeByCode) {
    std::vector<FoundInterface> entries{{"b", L"x", "10.0.0.9"}, {"a", L"y", "10.0.0.10"}, {"a", L"x", "10.0.0.10"},
                                        {"c", L"x", "10.0.0.10"}};
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<FoundInterface>{{"a", L"x", "10.0.0.10"}, {"c", L"x", "10.0.0.10"},
                                                    {"a", L"y", "10.0.0.10"}, {"b", L"x", "10.0.0.9"}}));
}

TEST(UdpDiscovery, ThreeRequestsAnswersOnceEachAndNoSpinning) {
    udp_responder responder({R"({"type":"tessaly","name":"Hall"})", R"({"type":"dalihollin"})", "not json",
                             R"({"type":"iotgw"})"},
                            R"({"type":"iotgw","name":"intruder"})");
    rusage before{};
    // Measures this thread alone, so work done in the responder's thread doesn't count against the
    // scan.
    getrusage(RUSAGE_THREAD, &before);
    const auto start = steady_clock::now();
    std::atomic<int32_t> stop{0};
    const auto found = run_udp_discovery(discovery_display_gateways, loopback_environment(responder.port()), stop);
    const auto wall = steady_clock::now() - start;
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);

    EXPECT_EQ(responder.requests(), 3);
    EXPECT_EQ(responder.malformed_requests(), 0);
    // Repeated answers are listed once; the answer from outside the subnet not at all.
    auto sorted = found;
    // The result is sorted first because the order in which answers are found is not what this
    // test checks.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<FoundInterface>{{"DALI-2 Tessaly", L"\"Hall\" (127.0.0.1)", "127.0.0.1"},
                                                   {"IoT Gateway", L"127.0.0.1", "127.0.0.1"}}));
    // The scan listens for its full 600 ms even though the answers come at once; the 10 ms below
    // that allow for timer rounding.
    EXPECT_GE(wall, std::chrono::milliseconds(590));
    EXPECT_LT(wall, std::chrono::milliseconds(2000));
    const auto cpu_us = [](const rusage& usage) {
        // User and system time together, in microseconds. The limit of 150000 is a quarter of the
        // 600 ms scan, which a loop that polls without sleeping would exceed.
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    };
    EXPECT_LT(cpu_us(after) - cpu_us(before), 150000L) << "the wait must sleep in poll, not spin";
}

TEST(UdpDiscovery, DeeplyNestedDatagramIsDroppedAndTheScanGoesOn) {
    // Any host of the network may send this; it must cost one datagram, not the program.
    const std::string deep_array(1000, '[');
    // 800 objects inside each other, all closed, so the text is well-formed and only its depth is
    // a reason to drop it. The array above is deep and also never closed.
    const std::string deep_object = [] {
        std::string text;
        for (int i = 0; i < 800; ++i) text += "{\"a\":";
        return text + "1" + std::string(800, '}');
    }();
    // The good answer is sent after the two deep ones, so finding it shows that the scan read on
    // past them.
    udp_responder responder({deep_array, deep_object, R"({"type":"tessaly","name":"Hall"})"});
    std::atomic<int32_t> stop{0};
    const auto found = run_udp_discovery(discovery_display_gateways, loopback_environment(responder.port()), stop);
    EXPECT_EQ(found, (std::vector<FoundInterface>{{"DALI-2 Tessaly", L"\"Hall\" (127.0.0.1)", "127.0.0.1"}}));
    // The same texts go straight to the parser as well, so the refusal is seen there and not only
    // in the scan's result.
    for (const std::string& text : {deep_array, deep_object})
        EXPECT_FALSE(parse_discovery_answer(discovery_display_gateways, text, "10.1.2.3", kinds).has_value());
}

TEST(UdpDiscovery, StopFlagEndsTheWaitAtOnce) {
    udp_responder responder({R"({"type":"dalihollin"})"});
    auto environment = loopback_environment(responder.port());
    // Ten seconds, so that an end within one second can only come from the stop flag raised after
    // 150 ms.
    environment.timing.udp_duration_ms = 10000;
    std::atomic<int32_t> stop{0};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop = 1;
    });
    const auto start = steady_clock::now();
    const auto found = run_udp_discovery(discovery_multi_line_gateways, environment, stop);
    stopper.join();
    EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(1000));
    // An answer received before the stop is still returned; stopping cuts the wait short but
    // doesn't discard the results.
    EXPECT_EQ(found, (std::vector<FoundInterface>{{"DALI-Hollin", L"127.0.0.1", "127.0.0.1"}}));
}

TEST(UdpDiscovery, NoAdaptersNoSockets) {
    discovery_environment environment;
    // An adapter with address 0 has nothing to send from. With no other adapter the scan must
    // return at once instead of waiting out its listening time.
    environment.adapters = [] { return std::vector<network_adapter>{{"none", 0, 0}}; };
    std::atomic<int32_t> stop{0};
    const auto start = steady_clock::now();
    EXPECT_TRUE(run_udp_discovery(discovery_multi_line_gateways, environment, stop).empty());
    EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(100));
}

// Runs `body` in a child process inside a network namespace of its own with
// a veth pair v0 10.77.0.1/24 <-> v1 10.77.0.2/24 and a dummy (non-Ethernet
// kind) adapter; nothing of it reaches the machine's real network.
// Returns the child's exit code, or 77 when no namespace can be made.
int in_private_network(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // Only the child moves into the new namespace, and the namespace goes away with it, so the
        // test process keeps its own network. The call needs privileges, hence the separate code
        // for a refusal.
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        const int made = std::system(
            "ip link set lo up && ip link add v0 type veth peer name v1 && "
            "ip addr add 10.77.0.1/24 dev v0 && ip addr add 10.77.0.2/24 dev v1 && "
            "ip link set v0 up && ip link set v1 up && "
            "ip tuntap add dev tn0 mode tun && ip addr add 10.78.0.1/24 dev tn0 && ip link set tn0 up"
            " >/dev/null 2>&1");
        if (made != 0) _exit(77);
        // _exit leaves without returning into the test runner, which the child holds a copy of.
        // The result of body becomes the exit code, so body must not use 77 or 99, which have
        // meanings of their own here.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit code and is reported as 99.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(AdapterList, RealBroadcastReachesAGatewayInAPrivateNamespace) {
    // This body runs in the child, where a failed EXPECT would not reach the parent's test result.
    // Each failure therefore has its own return code, with details on standard error.
    const int result = in_private_network([] {
        const auto adapters = list_network_adapters();
        std::vector<std::string> names;
        for (const auto& adapter : adapters) names.push_back(adapter.description + "=" + address_text(adapter.address));
        // Sorted because the comparison needs a fixed order, whatever order the adapters were
        // listed in.
        std::sort(names.begin(), names.end());
        // lo and the tun adapter are not Ethernet or Wi-Fi.
        if (names != std::vector<std::string>{"v0=10.77.0.1", "v1=10.77.0.2"}) {
            for (const auto& name : names) std::fprintf(stderr, "adapter %s\n", name.c_str());
            return 1;
        }
        // The gateway listens on the wildcard address (as devices do) and
        // answers from 10.77.0.2.
        const int listener = socket(AF_INET, SOCK_DGRAM, 0);
        const int answerer = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(discovery_port);
        // The port stays 0, so the system picks one, and answers come from a port other than the
        // one the requests were sent to.
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(ip("10.77.0.2"));
        if (bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
            bind(answerer, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0)
            return 2;
        std::atomic<int> broadcasts{0};
        std::atomic<bool> stop_listening{false};
        std::thread gateway([&] {
            pollfd wait{listener, POLLIN, 0};
            while (!stop_listening) {
                // The short timeout lets the thread look at stop_listening about every 20 ms; a
                // wait without one could block the join after the last request.
                if (poll(&wait, 1, 20) <= 0) continue;
                char buffer[64];
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t got = recvfrom(listener, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
                // Counts a datagram only when it is exactly the nine bytes of the word, with no
                // terminating zero.
                if (got == 9 && std::memcmp(buffer, "discovery", 9) == 0) ++broadcasts;
                const char answer[] = R"({"type":"dalihollin"})";
                // One byte less than the array, so the terminating zero of the literal isn't sent
                // as part of the JSON.
                sendto(answerer, answer, sizeof answer - 1, 0, reinterpret_cast<sockaddr*>(&from), size);
            }
        });
        discovery_environment environment;
        environment.timing.udp_duration_ms = 400;
        std::atomic<int32_t> stop{0};
        const auto found = run_udp_discovery(discovery_multi_line_gateways, environment, stop);
        // Stopping and joining the gateway before the checks makes sure that the broadcast count
        // no longer changes.
        stop_listening = true;
        gateway.join();
        // Three rounds, one broadcast per adapter each.
        if (broadcasts != 6) {
            std::fprintf(stderr, "broadcasts %d\n", broadcasts.load());
            return 3;
        }
        // The gateway answers each broadcast, from both adapters and in all rounds, yet it must be
        // listed once.
        if (found != std::vector<FoundInterface>{{"DALI-Hollin", L"10.77.0.2", "10.77.0.2"}}) {
            std::fprintf(stderr, "found %zu\n", found.size());
            return 4;
        }
        return 0;
    });
    if (result == 77) GTEST_SKIP() << "no private network namespace (needs root and ip)";
    EXPECT_EQ(result, 0);
}

class ArpFixture : public ::testing::Test {
protected:
    void write_table(const std::string& rows) {
        std::ofstream out(path);
        out << "IP address       HW type     Flags       HW address            Mask     Device\n" << rows;
    }
    cloud_test::scratch_folder folder;
    std::string path = folder.path() + "/arp";
    std::vector<hardware_prefix> prefixes{{0x02, 0x5A, 0x48}, {0x00, 0x11, 0x22}};
};

TEST_F(ArpFixture, CompleteEntriesWithAGatewayPrefixOncePerAddress) {
    write_table(
        "10.0.0.5         0x1         0x2         02:5a:48:00:00:01     *        eth0\n"
        "10.0.0.6         0x1         0x0         02:5a:48:00:00:02     *        eth0\n"
        "10.0.0.7         0x1         0x2         00:11:22:33:44:55     *        eth0\n"
        "10.0.0.8         0x1         0x2         00:11:23:33:44:55     *        eth0\n"
        "10.0.0.5         0x1         0x2         00:11:22:00:00:09     *        wlan0\n"
        "garbage line\n");
    std::vector<ArpGatewayHit> hits;
    read_arp_gateways(path, prefixes, hits);
    read_arp_gateways(path, prefixes, hits);  // a second read adds nothing known
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(address_text(hits[0].address), "10.0.0.5");
    // The six bytes of the hardware address fill the front of the eight-byte field, and the rest
    // is zero.
    EXPECT_EQ(hits[0].physical, (std::array<uint8_t, 8>{0x02, 0x5A, 0x48, 0, 0, 1, 0, 0}));
    EXPECT_EQ(address_text(hits[1].address), "10.0.0.7");
    // A table that can't be opened adds nothing and leaves the earlier hits in place.
    read_arp_gateways(folder.path() + "/missing", prefixes, hits);
    EXPECT_EQ(hits.size(), 2u);
}

// Writes down each host instead of sending anything, and can raise the stop flag from within a
// send. With a null flag it only records.
class recording_echo : public echo_sender {
public:
    recording_echo(std::vector<uint32_t>& sent, std::atomic<int32_t>* stop_after, size_t limit)
        : sent_(sent), stop_(stop_after), limit_(limit) {}
    void send(uint32_t host) override {
        sent_.push_back(host);
        // The host is recorded before the check, so with a limit of 5 the flag goes up during the
        // fifth send and five hosts are on record.
        if (stop_ != nullptr && sent_.size() == limit_) *stop_ = 1;
    }

private:
    std::vector<uint32_t>& sent_;
    std::atomic<int32_t>* stop_;
    size_t limit_;
};

TEST_F(ArpFixture, SweepPingsEachSubnetThriceAndEndsAtAnOversizedOne) {
    write_table("127.0.0.3        0x1         0x2         02:5a:48:00:00:03     *        lo\n");
    std::vector<uint32_t> sent;
    discovery_environment environment;
    environment.arp_table_path = path;
    environment.gateway_prefixes = prefixes;
    environment.timing = {600, 3, 4, 1, 1, 0};
    environment.open_echo = [&] { return std::make_unique<recording_echo>(sent, nullptr, 0); };
    environment.adapters = [] {
        // The masks are picked by host count: a has 6 hosts, b none, c 16382 and d 2. d would be
        // fine to ping, so its absence from the results shows that c ended the whole sweep and was
        // not just skipped.
        return std::vector<network_adapter>{{"a", ip("127.0.0.2"), ip("255.255.255.248")},
                                            {"b", ip("127.0.1.1"), ip("255.255.255.254")},
                                            {"c", ip("10.0.0.1"), ip("255.255.192.0")},
                                            {"d", ip("127.0.2.1"), ip("255.255.255.252")}};
    };
    std::vector<std::wstring> texts;
    std::vector<int32_t> positions;
    int publications = 0;
    sweep_feedback feedback{[&](const std::wstring& text) { texts.push_back(text); },
                            [&](int32_t position) { positions.push_back(position); },
                            [&](const std::vector<ArpGatewayHit>&) { ++publications; }};
    std::atomic<int32_t> stop{0};
    const auto hits = run_icmp_sweep(environment, stop, feedback);

    std::vector<uint32_t> expected;
    for (int pass = 0; pass < 3; ++pass)
        for (uint32_t host = ip("127.0.0.1"); host <= ip("127.0.0.6"); ++host) expected.push_back(host);
    // b (a /31) has no hosts to ping; c (16382 hosts) ends the sweep before d.
    EXPECT_EQ(sent, expected);
    // The text for c is shown before its size ends the sweep; d is never announced.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Scanning a", L"Scanning b", L"Scanning c"}));
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.begin() + 19));
    // Index 18 is the nineteenth position. The positions may only rise up to there, and the last
    // of them is 80, not 100.
    EXPECT_EQ(positions[18], 80);
    EXPECT_EQ(positions.back(), 0);  // b started at 0 and had nothing to send
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(address_text(hits[0].address), "127.0.0.3");
    EXPECT_EQ(publications, 3);  // before the sweep, after a, after b
}

TEST_F(ArpFixture, SweepStopsWithinOneRequestAndAllOnesMaskEndsIt) {
    write_table("");
    std::vector<uint32_t> sent;
    std::atomic<int32_t> stop{0};
    discovery_environment environment;
    environment.arp_table_path = path;
    environment.timing = {600, 3, 16, 1, 1, 0};
    environment.open_echo = [&] { return std::make_unique<recording_echo>(sent, &stop, 5); };
    environment.adapters = [] { return std::vector<network_adapter>{{"a", ip("127.0.0.1"), ip("255.255.255.0")}}; };
    // The feedback is empty here, so the sweep has to work without any callback set.
    run_icmp_sweep(environment, stop, {});
    EXPECT_EQ(sent.size(), 5u);

    sent.clear();
    // Without this reset the flag raised above would end the second sweep before it began, and the
    // empty list would prove nothing.
    stop = 0;
    environment.adapters = [] {
        // b has two hosts that could be pinged. That nothing is sent shows that the all-ones mask
        // of a ends the sweep, unlike a /31, which is passed over.
        return std::vector<network_adapter>{{"a", ip("127.0.0.1"), 0xFFFFFFFFu}, {"b", ip("127.0.0.1"), ip("255.255.255.252")}};
    };
    run_icmp_sweep(environment, stop, {});
    EXPECT_TRUE(sent.empty());
}

TEST(IcmpEcho, EchoRequestArrivesOnLoopback) {
    // A raw socket sees every ICMP packet of the machine; the loopback echo
    // request must be among them, with the 8 data bytes 01..08.
    const int watcher = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    auto echo = open_icmp_echo_sender();
    // Raw ICMP sockets usually need privileges, so a missing one skips the test. The watcher is
    // open before the request is sent, so the packet can't slip by unseen.
    if (watcher < 0 || !echo) {
        if (watcher >= 0) close(watcher);
        GTEST_SKIP() << "no ICMP sockets for this process";
    }
    echo->send(ip("127.0.0.1"));
    bool seen = false;
    pollfd wait{watcher, POLLIN, 0};
    // Other ICMP traffic may arrive first, so packets are read until the right one is found or
    // none comes for two seconds.
    while (!seen && poll(&wait, 1, 2000) > 0) {
        uint8_t packet[256];
        const ssize_t got = recv(watcher, packet, sizeof packet, 0);
        if (got < 20) break;
        // A raw IPv4 socket delivers the IP header too. Its length is the low half of the first
        // byte, in units of four bytes: 5 means 20.
        const size_t header = (packet[0] & 0xF) * 4u;
        const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Eight bytes of ICMP header and eight of data make 16. Type 8 is an echo request, so the
        // reply, which carries the same data under type 0, doesn't count.
        seen = static_cast<size_t>(got) == header + 16 && packet[header] == 8 &&
               std::equal(data, data + 8, packet + header + 8);
    }
    close(watcher);
    EXPECT_TRUE(seen);
}

}  // namespace
