// The websocket display gateway and the PLCnext controller through the
// whole road: the network node, the bus-server interface, the real access
// library and bus server, and the peers the server's own transport tests
// use (the websocket gateway script on Debian's python3, the PLC web server
// with its CGI programs), all on 127.0.0.1.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/tests/session_test.h"
#include "configurator/gateways/kirt_network.h"
#include "configurator/gateways/plc_network.h"
#include "configurator/gateways/tests/display_gateway_test.h"
#include "platform/registry/registry.h"
#include "platform/system/folders.h"
#include "platform/system/process.h"
#include "server/transports/network/tests/fake_plc.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

const fs::path bin_folder = platform::executable_folder().parent_path() / "bin";
constexpr uint64_t gateway_gtin = 4000000000001;

// The websocket gateway script; it prints "PORT n" once it listens.
class ws_peer {
public:
    ws_peer(const fs::path& log, std::vector<std::string> extra) : log_(log)
    {
        std::vector<std::string> argv = {"/usr/bin/python3", WS_PEER_SCRIPT, "--log", log.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> cargv;
            for (auto& a : argv) cargv.push_back(a.data());
            cargv.push_back(nullptr);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        const auto until = steady_clock::now() + seconds(20);
        while (line.find('\n') == std::string::npos && steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[64];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, size_t(n));
        }
        close(out[0]);
        if (std::sscanf(line.c_str(), "PORT %d", &port_) != 1) port_ = 0;
    }
    ~ws_peer()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    ws_peer(const ws_peer&) = delete;
    ws_peer& operator=(const ws_peer&) = delete;

    int port() const { return port_; }
    std::vector<std::string> lines_with(const std::string& part) const
    {
        std::vector<std::string> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

std::string info_message(const std::string& version, int lines)
{
    return display_gateway_test::info_message(72623859790382856ull, lines, gateway_gtin, version);
}

using display_gateway_test::set_build_value;

class GatewayNetworkLink : public session_test {
protected:
    GatewayNetworkLink() : session_test("gateway_net_link") {}
    void SetUp() override
    {
        session_test::SetUp();
        set_library_folder(bin_folder.string());
        platform::MSG msg;
        platform::PeekMessage(&msg);
        set_application_thread_id(platform::GetCurrentThreadId());
    }
    void TearDown() override
    {
        if (bus_) {
            int32_t idle_ms = 1100;
            bus_->set_server_property(1, &idle_ms);
            bus_->close_port();
            bus_.reset();
        }
        set_application_thread_id(0);
        session_test::TearDown();
    }
    std::shared_ptr<Braxmoor> bus_;
};

}  // namespace

TEST_F(GatewayNetworkLink, TheDisplayGatewayReadsItsLinesAndSendsOnTheLineItsMaskSelects)
{
    // Firmware before the authenticating releases: the identity is complete
    // without a challenge.
    set_build_value(L"GatewayAcceptedGtins", std::to_wstring(gateway_gtin) + L":0x010E00");
    ws_peer peer(home_ / "peer.log", {"--info", info_message("1.13.0/r", 3)});
    ASSERT_GT(peer.port(), 0) << "the websocket peer did not start (python3-websockets installed?)";

    bus_ = std::make_shared<Braxmoor>();
    const std::string url = "127.0.0.1:" + std::to_string(peer.port()) + "/";
    ASSERT_GT(bus_->open_url(url, true), 0);
    auto network = std::make_shared<KIRT_Websocket_DALI_Network>(bus_);
    ASSERT_TRUE(network->refresh_from_interface());
    EXPECT_EQ(network->url, url);
    EXPECT_EQ(network->line_record[0], 3);
    ASSERT_EQ(network->get_lines().size(), 3u);
    for (const auto& line : network->get_lines()) EXPECT_EQ(line->bus_interface, bus_);
    EXPECT_EQ(peer.lines_with("CONNECT").size(), 1u);

    // QUERY STATUS to broadcast, on line 2: it goes out on that line and
    // comes back with the answer (the peer answers the low byte).
    const int result = bus_->send_bus_data(144, 0, 0, 255, 0, 1 << 2);
    const auto frames = peer.lines_with("\"daliFrame\"");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(result, 0x90) << frames[0];
    EXPECT_NE(frames[0].find("\"daliData\":[255,144],\"line\":2"), std::string::npos) << frames[0];
}

TEST_F(GatewayNetworkLink, TheMultiModuleGatewayTakesItsAddressFromTheServerAndCarriesFrames)
{
    // The server reaches the PLC's web server on the HTTP port.
    std::unique_ptr<test_peer::fake_plc> plc;
    try {
        plc = std::make_unique<test_peer::fake_plc>("DALI1.Main", 80);
    } catch (const std::exception& e) {
        FAIL() << "the PLC peer cannot listen on 127.0.0.1:80: " << e.what();
    }
    plc->set_program([](const uint8_t* out) { return std::pair<uint8_t, uint8_t>(1, uint8_t(out[5] + 1)); });

    bus_ = std::make_shared<Braxmoor>();
    ASSERT_GT(bus_->open_host_3("127.0.0.1", "DALI1", "Main", true), 0);
    auto network = std::make_shared<PhoenixContactMMNetwork>(bus_);
    network->refresh_from_interface();
    EXPECT_EQ(network->ip_address, "127.0.0.1");
    EXPECT_EQ(network->task_name, "DALI1");
    EXPECT_EQ(network->function_block, "Main");
    EXPECT_EQ(network->interface_type, bus_->interface_type());

    // QUERY STATUS to broadcast: the out-array carries the frame, the
    // program's answer comes back.
    EXPECT_EQ(bus_->send_bus_data(144, 0, 0, 255, 0, 0), 0x91);
    const auto writes = plc->out_writes();
    ASSERT_FALSE(writes.empty());
    uint8_t out[8];
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(writes.back() >> (8 * i));  // byte 0 lowest
    EXPECT_EQ(out[4], 0xFF);
    EXPECT_EQ(out[5], 0x90);
}
