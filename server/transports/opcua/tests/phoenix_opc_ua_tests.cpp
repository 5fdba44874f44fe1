// The PLC device over OPC UA: out/in values, the node list, and a device
// that opens, sends frames and survives a restart of a node-opcua PLC.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "common/protocol/ipc_message.h"
#include "common/protocol/port_id.h"
#include "platform/registry/registry.h"
#include "server/transports/opcua/phoenix_opc_ua.h"
#include "server/transports/opcua/tests/opcua_peer.h"

namespace server {
namespace {

using namespace opcua;
using opcua_test::node_opcua_server;
using opcua_test::temp_folder;

// The tests count ports from here: first_port and first_port + 1 open, while first_port - 1 lies
// below the range and is refused.
constexpr uint32_t first_port = protocol::plc_opc_ua_first;

// Checks the two pure conversions on which SendBusData rests, without a server. Bits 0 to 23 of an
// out value carry the frame and the top byte carries control bits. With both arguments false that
// byte is 0x01; with both true it is 0x0A, the toggle 0x08 plus 0x02 in place of 0x01.
TEST(PlcValues, OutValueAndInValueResults)
{
    EXPECT_EQ(plc_out_value(0xFFA0, false, false), 0x0100FFA0u);
    EXPECT_EQ(plc_out_value(0x12FFA0, true, true), 0x0A12FFA0u);
    // 0xFF123456 loses its top byte, leaving 0x123456, and the control byte 0x01 goes in its
    // place. Unmasked data would overwrite the control bits.
    EXPECT_EQ(plc_out_value(0xFF123456, false, false), 0x01123456u);  // data keeps 24 bits
    // Control byte 0x09 is 0x01 plus the toggle 0x08. An in value has to echo the toggle and the
    // low 16 bits 0xFFA0 before it counts as belonging to this frame.
    const uint32_t out = 0x0900FFA0;
    struct {
        uint32_t in;
        // The result -1 occurs with matched true and with matched false. So it is this flag, not
        // the result, that separates a final rejection from a value that does not belong to the
        // frame.
        bool matched;
        int32_t result;
    } cases[] = {
        {0x2955FFA0, true, 0x55},  // answer present
        {0x0900FFA0, true, -2},    // echoed, no answer
        {0x1900FFA0, true, -3},    // error bit
        {0x6955FFA0, true, -1},    // bit 30 set: not a valid in value
        {0x8900FFA0, true, -1},    // bit 31 set
        {0x0100FFA0, false, -1},   // toggle not echoed yet
        {0x0900FFA1, false, -1},   // other frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        bool matched = false;
        EXPECT_EQ(plc_in_result(out, c.in, matched), c.result);
        EXPECT_EQ(matched, c.matched);
    }
}

// Points the settings at a folder of the test, so that registry calls made after SetUp do not
// touch those of the user. The environment belongs to the whole process, so tests on this fixture
// must not run side by side in one process.
class WithSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied into saved_ before setenv runs, because the pointer from getenv may
        // become invalid once the variable changes.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old ? old : "";
        ::setenv("XDG_CONFIG_HOME", (folder_.path / "config").c_str(), 1);
    }
    void TearDown() override
    {
        // An unset variable and an empty one are both saved as an empty string, so both end up
        // unset here.
        if (saved_.empty()) ::unsetenv("XDG_CONFIG_HOME");
        else ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    }
    // Adds to the key or overwrites values of the same name, and leaves other values alone. A test
    // can therefore replace one node and keep the rest. The ASSERT leaves this helper, not the
    // calling test.
    void store_nodes(const std::vector<std::pair<std::string, std::string>>& values)
    {
        using namespace platform;
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tavrish\\Braxmoor\\PLCNext", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        // The size includes the terminator, so an empty text is stored as one byte of data and not
        // as a value without data.
        for (const auto& [name, text] : values)
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
        // A number among the texts: the expected node lists have no entry for it, so the loader
        // must pass over values that are not strings.
        const DWORD number = 5;
        RegSetValueExA(key, "count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
        RegCloseKey(key);
    }
    temp_folder folder_;
    std::string saved_;
};

TEST_F(WithSettings, NodeListDefaultsOnceThenTheStoredNames)
{
    // Nothing is stored yet in the fresh folder, so this call has to supply the defaults.
    const std::vector<std::string> defaults = load_plc_node_names();
    ASSERT_EQ(defaults.size(), 6u);
    EXPECT_EQ(defaults[0], "Arp.Plc.Eclr/Dali1.DaliSvr1");
    EXPECT_EQ(defaults[5], "Arp.Plc.Eclr/Vorwahlen.BACL_DaliSvr");
    EXPECT_EQ(load_plc_node_names(), defaults);  // written once, read back

    using namespace platform;
    // The defaults now stand in the key, and store_nodes would only add to them. Deleting the key
    // first leaves just the four names below.
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tavrish\\Braxmoor\\PLCNext"), ERROR_SUCCESS);
    store_nodes({{"a", "X.One"}, {"b", "X.Two"}, {"c", "X.One"}, {"d", ""}});
    // Repeats are dropped; an empty text still has data (its terminator).
    EXPECT_EQ(load_plc_node_names(), (std::vector<std::string>{"X.One", "X.Two", ""}));
}

// Gives each test a running peer, a client identity, the certificate of the peer in the client's
// store and a stored node list. Devices made by device() find the same store under "exe".
class DeviceAgainstPeer : public WithSettings {
protected:
    // The order matters: the server must answer before its endpoints can be asked for, and its
    // certificate must be in the store before a device opens. A failed ASSERT returns only from
    // here, so tests check HasFatalFailure before they go on.
    void start(const std::string& options)
    {
        const std::string problem = opcua_test::peer_problem();
        ASSERT_TRUE(problem.empty()) << problem;
        server_ = std::make_unique<node_opcua_server>(options, folder_.path);
        ASSERT_TRUE(server_->start());
        certificate_store store(pki_paths::under(folder_.path / "exe"));
        std::string error;
        ASSERT_TRUE(store.create_client_identity(client_application_uri, client_application_name, error)) << error;
        opc_ua_client probe(pki_paths::under(folder_.path / "exe"));
        std::vector<endpoint_description> endpoints;
        ASSERT_EQ(probe.get_endpoints(server_->url(), endpoints), 0u);
        // Endpoints with a certificate are written to the same file, so the last one stays. The
        // stream creates no folders; pki/certs has to exist by now.
        for (const endpoint_description& e : endpoints)
            if (!e.server_certificate.empty()) {
                std::ofstream out(folder_.path / "exe" / "pki" / "certs" / "plc.der", std::ios::binary);
                out.write(reinterpret_cast<const char*>(e.server_certificate.data()), long(e.server_certificate.size()));
            }
        // The peer has no "Missing" node under its default options, so one of the two stored names
        // must be left out of the device's list.
        store_nodes({{"node-0", "Arp.Plc.Eclr/Dali1.DaliSvr1"}, {"node-1", "Arp.Plc.Eclr/Missing.DaliSvr1"}});
    }
    // The device keeps the port number read here. Call this after start(); a restarted server is
    // found again only if it listens on the same port.
    std::unique_ptr<phoenix_opc_ua> device(const std::string& user = "", const std::string& password = "")
    {
        return std::make_unique<phoenix_opc_ua>("127.0.0.1", uint16_t(server_->port()), user, password,
                                                folder_.path / "exe");
    }
    // Builds a frame for node 0: the structure starts zeroed, and tests pick another node by
    // changing byte 18 afterwards. Handle 7 is the one the tests open the port with.
    static ipc_message send_request(uint32_t data, uint16_t flags = 0, uint8_t dtr = 0)
    {
        protocol::send_request r{};
        r.header.length = protocol::send_request_length;
        r.header.command = uint16_t(protocol::ipc_command::send_data);
        r.client_handle = 7;
        r.frame_type = 2;
        r.flags = flags;
        r.dtr = dtr;
        r.data = data;
        // Differs from the results the tests expect, so a reply block left unfilled would show.
        r.result = -4;
        ipc_message m;
        m.put(r);
        return m;
    }
    std::unique_ptr<node_opcua_server> server_;
};

// Follows one device through its life: open, send, heartbeat, feature queries, loss of the PLC,
// reconnect, and two clients sharing the port.
TEST_F(DeviceAgainstPeer, OpensFindsTheNodesSendsFramesAndReconnects)
{
    start(R"({"policies":"both"})");
    if (HasFatalFailure() || IsSkipped()) return;
    auto d = device();
    uint32_t port = first_port + 1;
    // Deliberately not the interface type of this device: OpenPort has to overwrite it with 17.
    int32_t type = 1;
    uint32_t outside = first_port - 1;
    EXPECT_EQ(d->OpenPort(7, &outside, &type), -1);
    // A successful open returns the caller's own handle.
    ASSERT_EQ(d->OpenPort(7, &port, &type), 7) << d->client().last_error();
    EXPECT_EQ(type, 17);
    EXPECT_EQ(d->device_id(), int32_t(port));
    EXPECT_EQ(d->client().endpoint().endpoint.security_mode, int32_t(security_mode::sign_and_encrypt));
    ASSERT_EQ(d->nodes().size(), 1u);  // the missing one does not qualify
    EXPECT_EQ(d->nodes()[0].base_name, "Arp.Plc.Eclr/Dali1.DaliSvr1");
    EXPECT_EQ(d->nodes()[0].server_version, 3);
    EXPECT_EQ(d->nodes()[0].in_type, 7);

    // The variables are string node ids made of the base name and a suffix. Reading them back
    // shows what reached the PLC, independently of what SendBusData returned.
    const node_id out_variable = node_id::str(d->nodes()[0].namespace_index, d->nodes()[0].base_name + ".ConfigurationOutData");
    const node_id heartbeats = node_id::str(d->nodes()[0].namespace_index, d->nodes()[0].base_name + ".HeartBeatCount");
    auto read_number = [&](const node_id& id) {
        data_value v;
        uint64_t n = 0;
        EXPECT_EQ(d->client().read_value(id, v), 0u);
        EXPECT_TRUE(v.value.get_uint(n));
        return n;
    };

    // A query gets the PLC's answer, a command no answer; both travel in
    // the reply block as well. The toggle is clear on the first frame and
    // set on the second.
    EXPECT_EQ(d->SendBusData(send_request(0xFFA0)), 0x55);
    // The result sits unaligned at byte 19 of the block, directly behind the node index at byte
    // 18.
    EXPECT_EQ(d->reply_block().get<int32_t>(19), 0x55);
    EXPECT_EQ(read_number(out_variable), 0x0100FFA0u);
    EXPECT_EQ(d->SendBusData(send_request(0xFFA0, 0x100)), 0x55);
    // Flag 0x100 turns the 0x01 in the control byte into 0x02, and the second frame sets the
    // toggle 0x08; together 0x0A.
    EXPECT_EQ(read_number(out_variable), 0x0A00FFA0u);

    // Every 11th idle tick writes the heartbeat of each node.
    const uint64_t before = read_number(heartbeats);
    for (int tick = 0; tick < 10; ++tick) d->on_thread_tick();
    EXPECT_EQ(read_number(heartbeats), before);
    d->on_thread_tick();
    EXPECT_EQ(read_number(heartbeats), before + 1);
    // -2 means that the PLC echoed the frame but had no answer, as in the second row of the
    // PlcValues table. It is not a failure.
    EXPECT_EQ(d->SendBusData(send_request(0xFF05, 0x200, 0x10)), -2);
    // A frame for a node index beyond the list fails.
    ipc_message other = send_request(0xFFA0);
    other.bytes[18] = 3;
    EXPECT_EQ(d->SendBusData(other), -1);

    // The block carries the feature number at byte 12. For the features 2, 6 and 8 the answer
    // starts at byte 16. A text returns 4080 whatever its length, a number returns its 4 bytes.
    ipc_message block;
    block.put<uint16_t>(12, 2);
    EXPECT_EQ(d->GetDeviceFeatures(7, block, 0), 4080);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 16), "AXC F 2152");
    block.put<uint16_t>(12, 8);
    EXPECT_EQ(d->GetDeviceFeatures(7, block, 0), 4080);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 16), "1234567");
    block.put<uint16_t>(12, 6);
    EXPECT_EQ(d->GetDeviceFeatures(7, block, 0), 4);
    EXPECT_EQ(block.get<int32_t>(16), 1);
    block.put<uint16_t>(12, 9);  // generic read of ns 0 ProductName... as String
    // The namespace goes at byte 16, the wanted type at 19 and the identifier from 20 on: 0x08D5
    // is 8 * 256 + 213 = 2261.
    block.put<uint16_t>(16, 0);
    block.bytes[18] = 0;
    block.bytes[19] = type_id::string;
    block.bytes[20] = 0x08;
    block.bytes[21] = 0xD5;  // i=2261, most significant byte first
    EXPECT_EQ(d->GetDeviceFeatures(7, block, 0), 4080);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 20), "AXC F 2152");
    block.put<uint16_t>(12, 9);
    block.bytes[19] = type_id::uint32;  // wrong type: 0
    EXPECT_EQ(d->GetDeviceFeatures(7, block, 0), 0);

    // The PLC restarts: sends fail while it is away, the idle ticks
    // reconnect once it is back.
    server_->stop();
    EXPECT_EQ(d->SendBusData(send_request(0xFFA0)), -1);
    ASSERT_TRUE(server_->start());
    // The number of ticks is bounded so that a device that does not reconnect fails the test and
    // does not hang it.
    for (int tick = 0; tick < 20 && !d->client().connected(); ++tick) d->on_thread_tick();
    ASSERT_TRUE(d->client().connected()) << d->client().last_error();
    EXPECT_EQ(d->SendBusData(send_request(0xFFA0)), 0x55);

    uint32_t again = port;
    EXPECT_EQ(d->OpenPort(8, &again, &type), 8);  // second client attaches
    // Closing returns 0 while another client still holds the port and 1 for the last one, which
    // also ends the connection.
    EXPECT_EQ(d->ClosePort(8), 0);
    EXPECT_EQ(d->ClosePort(7), 1);
    EXPECT_FALSE(d->client().connected());
}

// The relay swallows one response, and the frames behind it must get through without help from
// on_thread_tick.
TEST_F(DeviceAgainstPeer, LostResponseCostsOneFrameUnderSteadyTraffic)
{
    start(R"({"policies":"both"})");
    if (HasFatalFailure() || IsSkipped()) return;
    opcua_test::lossy_relay relay(server_->port());
    // The device is given the relay's port, not the server's, so its whole traffic passes the
    // relay.
    phoenix_opc_ua d("127.0.0.1", uint16_t(relay.port()), "", "", folder_.path / "exe");
    d.client().set_response_timeout(2000);
    uint32_t port = first_port;
    int32_t type = 17;
    ASSERT_EQ(d.OpenPort(7, &port, &type), 7) << d.client().last_error();
    ASSERT_EQ(d.nodes().size(), 1u);
    // Shows that the path works before anything is dropped, so the failure below comes from the
    // lost response.
    ASSERT_EQ(d.SendBusData(send_request(0xFFA0)), 0x55);

    // Frames follow each other with no idle tick between them.
    relay.lose = 1;
    EXPECT_EQ(d.SendBusData(send_request(0xFFA0)), -1);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(d.SendBusData(send_request(0xFFA0)), 0x55) << frame;
    // If each of the five frames waited out the 2000 ms timeout, they would take 10 s and miss
    // this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(d.client().connected());
    // However the device recovers, its node list must be the same as before.
    ASSERT_EQ(d.nodes().size(), 1u);
    EXPECT_EQ(d.nodes()[0].base_name, "Arp.Plc.Eclr/Dali1.DaliSvr1");
    EXPECT_TRUE(d.failure().empty());
    EXPECT_EQ(d.ClosePort(7), 1);
}

// A frame names its node by position. If the list changes while the port is open, the same index
// would reach another bus, so the device must refuse the new list and not carry on.
TEST_F(DeviceAgainstPeer, ReconnectThatWouldMoveTheNodesFailsThePortClearly)
{
    start(R"({"policies":"both","nodes":["Arp.Plc.Eclr/Dali1.DaliSvr1","Arp.Plc.Eclr/Dali2.DaliSvr1"]})");
    if (HasFatalFailure() || IsSkipped()) return;
    // Overwrites the missing node stored by start(); "node-0" stays, so the device finds Dali1 at
    // index 0 and Dali2 at index 1.
    store_nodes({{"node-1", "Arp.Plc.Eclr/Dali2.DaliSvr1"}});
    auto d = device();
    uint32_t port = first_port;
    int32_t type = 17;
    ASSERT_EQ(d->OpenPort(7, &port, &type), 7) << d->client().last_error();
    ASSERT_EQ(d->nodes().size(), 2u);
    ipc_message second = send_request(0xFFA0);
    second.bytes[18] = 1;
    ASSERT_EQ(d->SendBusData(second), 0x55);

    // The PLC comes back without its first DALI server: line 1 would
    // now reach line 0's bus.
    server_->stop();
    server_->set_options(R"({"policies":"both","nodes":["Arp.Plc.Eclr/Dali2.DaliSvr1"]})");
    ASSERT_TRUE(server_->start());
    EXPECT_EQ(d->SendBusData(second), -1);  // finds the channel gone
    EXPECT_EQ(d->SendBusData(second), -1);  // reconnects, and refuses the new list
    EXPECT_NE(d->failure().find("close the port and open it again"), std::string::npos) << d->failure();
    EXPECT_NE(d->failure().find("Dali1"), std::string::npos);
    EXPECT_FALSE(d->client().connected());
    // Waits out the pause between attempts. Otherwise the next send could fail merely because it
    // was too early to reconnect.
    std::this_thread::sleep_for(phoenix_opc_ua::reconnect_pause);
    EXPECT_EQ(d->SendBusData(second), -1);
    d->on_thread_tick();
    EXPECT_FALSE(d->client().connected());  // no more attempts

    // Opened again, the port takes the list as it now is.
    EXPECT_EQ(d->ClosePort(7), 1);
    ASSERT_EQ(d->OpenPort(7, &port, &type), 7);
    EXPECT_TRUE(d->failure().empty());
    // Dali2 now has index 0, which is why the next frame leaves byte 18 at zero.
    ASSERT_EQ(d->nodes().size(), 1u);
    EXPECT_EQ(d->SendBusData(send_request(0xFFA0)), 0x55);
}

// Each failing step of an open has its own code. Every call uses a new temporary device, destroyed
// at the end of its statement, so no state passes from one attempt to the next.
TEST_F(DeviceAgainstPeer, OpenFailuresGiveTheirCodes)
{
    start(R"({"policies":"both","anonymous":false,"users":{"operator":"s3cret"}})");
    if (HasFatalFailure() || IsSkipped()) return;
    uint32_t port = first_port;
    int32_t type = 17;
    EXPECT_EQ(device()->OpenPort(1, &port, &type), -8);  // user name needed
    EXPECT_EQ(device("operator", "wrong")->OpenPort(1, &port, &type), -10);
    EXPECT_EQ(device("operator", "s3cret")->OpenPort(1, &port, &type), 1);
    // An untrusted PLC certificate: the open fails.
    std::filesystem::remove(folder_.path / "exe" / "pki" / "certs" / "plc.der");
    EXPECT_EQ(device("operator", "s3cret")->OpenPort(1, &port, &type), -1);
    server_->stop();
    // No user name is given here either, yet the code is -4 and not -8: the endpoints are asked
    // for before the login is considered.
    EXPECT_EQ(device()->OpenPort(1, &port, &type), -4);  // no endpoints
}

TEST(PlcOpen, ParametersOfTheOpenRequest)
{
    protocol::open_request request{};
    // The port comes first, low byte first: 0x36 0x12 is 0x1236 = 4662. Host, user and password
    // follow, each ended by a zero byte; sizeof also counts the one behind "pw".
    const char texts[] = "\x36\x12plc.local\0user\0pw";
    std::memcpy(request.parameters, texts, sizeof texts);
    auto d = make_phoenix_opc_ua(request);
    auto* plc = dynamic_cast<phoenix_opc_ua*>(d.get());
    ASSERT_NE(plc, nullptr);
    EXPECT_EQ(plc->endpoint_url(), "opc.tcp://plc.local:4662");
    EXPECT_EQ(plc->interface_type(), 17);

    // Registered, the device thread makes one for interface type 17.
    register_opcua_transports();
    request.type = 17;
    EXPECT_NE(dynamic_cast<phoenix_opc_ua*>(create_interface_device(request).get()), nullptr);
    // The registration is global, so it is taken back before other tests of the process run.
    clear_interface_kinds();

    // Texts that run past the parameter bytes are not taken.
    protocol::open_request unterminated{};
    // Without a zero byte no text ends, so the host stays empty. The two port bytes are still
    // read: 0x6161 = 24929.
    std::memset(unterminated.parameters, 'a', sizeof unterminated.parameters);
    auto made = make_phoenix_opc_ua(unterminated);
    auto* bare = dynamic_cast<phoenix_opc_ua*>(made.get());
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->endpoint_url(), "opc.tcp://:24929");
}

}  // namespace
}  // namespace server
