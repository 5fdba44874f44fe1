/*
 * Checks how devices are built from an open request, and how a client joins a device whose peer
 * has gone. The settings test fills a temporary tree through the registry calls, then builds
 * devices from empty and filled requests. The kinds test uses a registration table that outlives
 * the test, so it clears the table at the end.
 */
#include "server/transports/network/network_transports.h"

#include <arpa/inet.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "server/transports/network/phoenix_tcp.h"
#include "server/transports/network/tavrish_tcp.h"
#include "server/transports/network/tests/fake_plc.h"

namespace server {
namespace {

using namespace std::chrono_literals;

// A settings tree of its own for the test.
struct SettingsTree : ::testing::Test {
    std::filesystem::path root;
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/network_transports_XXXXXX";
        root = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void set(const wchar_t* key_path, const wchar_t* name, const wchar_t* value)
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, key_path, 0, nullptr, 0,
                                            platform::KEY_READ | platform::KEY_SET_VALUE, nullptr, &key, nullptr),
                  platform::ERROR_SUCCESS);
        ASSERT_EQ(platform::reg_set_string(key, name, value), platform::ERROR_SUCCESS);
        platform::RegCloseKey(key);
    }
};

TEST_F(SettingsTree, OpenRequestsWithoutParametersTakeTheSetUpSettings)
{
    protocol::open_request request{};
    auto gateway = make_tavrish_tcp(request);
    EXPECT_EQ(static_cast<TavrishTCP&>(*gateway).address(), 0u);

    set(L"Software\\Tavrish\\Braxmoor\\2000000", L"IP-Address", L"127.0.0.9");
    set(L"Software\\Tavrish\\Braxmoor\\1000000", L"IP-Address", L"127.0.0.1");
    set(L"Software\\Tavrish\\Braxmoor\\1000000", L"Task Name", L"TaskFromSettings");
    set(L"Software\\Tavrish\\Braxmoor\\1000000", L"Function Name", L"Fb_2");
    gateway = make_tavrish_tcp(request);
    EXPECT_EQ(static_cast<TavrishTCP&>(*gateway).address(), INADDR_LOOPBACK + 8);

    auto plc = make_phoenix_tcp(request);
    ipc_message block;
    // Offset 12 selects the feature list; the answer text starts at offset 16.
    block.put<int32_t>(12, 1);
    ASSERT_GT(plc->GetDeviceFeatures(1, block, 0), 0);
    // The three terminated texts take 10 + 17 + 5 = 32 bytes; the literal's own terminator makes
    // 33, so a zero byte must follow the list.
    EXPECT_EQ(std::memcmp(block.data() + 16, "127.0.0.1\0TaskFromSettings\0Fb_2\0", 33), 0);

    // Texts of the open request win over the settings.
    const char texts[] = "127.0.0.2\0T\0F";
    std::memcpy(request.parameters, texts, sizeof texts);
    plc = make_phoenix_tcp(request);
    ASSERT_GT(plc->GetDeviceFeatures(1, block, 0), 0);
    EXPECT_EQ(std::memcmp(block.data() + 16, "127.0.0.2\0T\0F\0", 15), 0);
}

TEST(NetworkTransports, RegisteredKindsCreateTheirDevices)
{
    register_network_transports();
    protocol::open_request request{};
    request.type = 16;
    request.parameters[0] = 127;
    request.parameters[3] = 1;
    auto gateway = create_interface_device(request);
    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->interface_type(), 16);
    request.type = 15;
    auto plc = create_interface_device(request);
    ASSERT_TRUE(plc);
    EXPECT_EQ(plc->interface_type(), 15);
    clear_interface_kinds();
}

TEST(NetworkTransports, OpenWhileThePlcConnectionIsReestablishedJoinsIt)
{
    auto peer = std::make_unique<test_peer::fake_plc>("DALI1.Main");
    PhoenixTCP device("127.0.0.1", "DALI1", "Main", peer->port());
    // A pause of a minute keeps the connection down for the rest of the test, so the second open
    // meets the gap.
    device.http().set_reconnect_pauses([](int) { return 60000ms; });
    uint32_t port = 0x1000000;
    int32_t type = 1;
    ASSERT_EQ(device.OpenPort(1, &port, &type), 1);
    peer.reset();
    const auto bound = std::chrono::steady_clock::now() + 3s;
    while (device.http().connected() && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(device.http().connected());
    // The join succeeds without a live connection, and the reader has to keep running for the
    // reconnect.
    EXPECT_EQ(device.OpenPort(2, &port, &type), 2);
    EXPECT_TRUE(device.http().reader_running());
    // ClosePort gives 0 while another client remains and 1 for the last one, which also stops the
    // reader.
    EXPECT_EQ(device.ClosePort(2), 0);
    EXPECT_EQ(device.ClosePort(1), 1);
    EXPECT_FALSE(device.http().reader_running());
}

}  // namespace
}  // namespace server
