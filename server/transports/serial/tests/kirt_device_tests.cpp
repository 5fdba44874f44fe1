// The KIRT interface device against a scripted KIRT interface on a pty:
// identification, product check, authentication, sends and their results,
// extended records, refusal of unchecked interfaces, unplug and reconnect.

#include <atomic>
#include <map>

#include <gtest/gtest.h>

#include "server/core/server_state.h"
#include "server/transports/serial/forced_close.h"
#include "server/transports/serial/kirt_device.h"
#include "server/transports/serial/tests/device_test_support.h"
#include "server/transports/serial/tests/scripted_interfaces.h"

#include "common/ipc/ipc_channel.h"

namespace server {
namespace {

using namespace serial_test;
using bytes = std::vector<uint8_t>;
constexpr int com = 202;

kirt_identity good_identity()
{
    kirt_identity id;
    id.hardware_kind = usb_kind;
    id.firmware = 0x020000;  // authenticates
    id.product_code = accepted_product;
    id.auth_constant = test_auth_constant();
    return id;
}

class KirtDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { install_test_settings(); }

    // Opens a device on COM 202; counts the forced closes it asks for.
    std::unique_ptr<dali2_rs232_kirt_device> open_device(int32_t type = 20, int32_t expected = test_handle)
    {
        auto device = std::make_unique<dali2_rs232_kirt_device>(type);
        device->set_forced_close_action([this](uint32_t port) {
            EXPECT_EQ(port, uint32_t(com));
            ++forced_closes;
            return forced_close_handle{};
        });
        uint32_t port = com;
        int32_t requested = 1;
        EXPECT_EQ(device->OpenPort(test_handle, &port, &requested), expected);
        device->register_client(test_handle, 0);
        return device;
    }

    size_t frame_packets(const kirt_peer& peer)
    {
        size_t n = 0;
        for (const auto& p : peer.packets())
            if (p[1] == 50 || p[1] == 52 || p[1] == 54) ++n;
        return n;
    }

    std::atomic<int> forced_closes{0};
};

TEST_F(KirtDeviceTest, AcceptedInterfaceSendsAndAnswers)
{
    pty_peer pty(com);
    kirt_peer peer(pty, good_identity());
    peer.answers[0xFF90] = 0x5A;
    auto device = open_device();
    EXPECT_TRUE(device->accepted());
    EXPECT_TRUE(device->authenticated());
    EXPECT_EQ(peer.authentications, 1);
    EXPECT_EQ(forced_closes, 0);
    EXPECT_EQ(device->firmware_version(), 0x020000u);
    EXPECT_EQ(device->serial_number(), 0x1122334455667788u);
    EXPECT_EQ(device->product_text(), "KIRT test peer");
    EXPECT_EQ(device->description_text(), "scripted KIRT interface");
    EXPECT_EQ(pty.baud(), 38400u);

    EXPECT_EQ(send_frame(*device, 2, 0xFF90), 0x5A);
    EXPECT_EQ(send_frame(*device, 2, 0xFF05), -2);       // a command without answer
    EXPECT_EQ(send_frame(*device, 2, 0xFF91), -2);       // a query nobody answers
    EXPECT_EQ(send_frame(*device, 2, 0xFF90, 0x100), 0x5A);  // sent twice
    EXPECT_EQ(send_frame(*device, 6, 0xFFFE30), -2);
    EXPECT_EQ(send_frame(*device, 1, 0x12), -2);
    EXPECT_EQ(send_frame(*device, 14, 0x12345678), -2);
    EXPECT_EQ(send_frame(*device, 3, 0x0001A0, 0x100 | 0x200, 0x10), -2);  // DTR, plain, then answering 25-bit
    EXPECT_EQ(send_frame(*device, 8, 0x1ABCD), -2);
    EXPECT_EQ(send_frame(*device, 13, 0x12), -2);
    EXPECT_EQ(send_frame(*device, 7, 0x12), -4);
    peer.frame_error = 3;
    EXPECT_EQ(send_frame(*device, 2, 0xFF90), -23);
    peer.frame_error = -1;

    // Garbage and half packets from the interface are dropped; it keeps working.
    pty.send({0x00, 0x59, 0x01, 0x00, 0x00, 0x13, 0x59, 0x31, 0x08});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.send({0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // still three bytes short
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(send_frame(*device, 2, 0xFF90), 0x5A);

    // Identification as a feature block: serial, product, value, text, year ...
    ipc_message block;
    block.put<int32_t>(12, kirt_feature::identification);
    const int32_t n = device->GetDeviceFeatures(test_handle, block, 0);
    EXPECT_EQ(n, int32_t(std::string("KIRT test peer").size()) + 32);
    EXPECT_EQ(bytes(block.data() + 16, block.data() + 24), (bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(block.bytes[16 + n - 1], 1);  // authenticated
    block.put<int32_t>(12, kirt_feature::firmware_version);
    EXPECT_EQ(device->GetDeviceFeatures(test_handle, block, 0), 4);
    EXPECT_EQ(bytes(block.data() + 16, block.data() + 20), (bytes{0, 2, 0, 0}));
    block.put<int32_t>(12, kirt_feature::settings);
    EXPECT_EQ(device->GetDeviceFeatures(test_handle, block, 0), 3);
    EXPECT_EQ(block.bytes[16], 0xFF & 0x9F);  // written back at open

    // Generic packets go through unchanged; other bytes are not sent.
    std::vector<uint8_t> generic = kirt_peer::packet(13, {1, 2, 3});
    generic.resize(4084);
    EXPECT_EQ(device->SendGenericData(generic.data(), 7), 7);
    EXPECT_EQ(bytes(generic.begin(), generic.begin() + 7), kirt_peer::packet(14, {1, 2, 3}));
    uint8_t junk[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(device->SendGenericData(junk, 6), 0);

    EXPECT_EQ(device->ClosePort(test_handle), 1);
}

TEST_F(KirtDeviceTest, ExtendedRecordsArriveInParts)
{
    pty_peer pty(com);
    kirt_peer peer(pty, good_identity());
    peer.answers[0xFF90] = 0x5A;
    auto device = open_device();
    message_sink sink;
    device->register_client(8, sink.window());
    EXPECT_EQ(send_frame(*device, 2, 0xFF90), 0x5A);
    peer.send_measurement({0xA1, 0xB2, 0xC3, 0xD4});
    const auto ex = state().dali_ex_data_message, event = state().kirt_event_message;
    auto count = [](const std::vector<posted>& all, platform::UINT m) {
        return std::count_if(all.begin(), all.end(), [&](const posted& p) { return p.message == m; });
    };
    ASSERT_TRUE(sink.pump_until([&](const auto& all) { return count(all, ex) >= 6 && count(all, event) >= 3; }, 3000));

    // Put the parts back together by (instance, sequence, index).
    std::map<uint32_t, std::vector<uint8_t>> records;
    for (const auto& p : sink.messages()) {
        if (p.message != ex && p.message != event) continue;
        const uint32_t w = uint32_t(p.wparam);
        EXPECT_EQ(w >> 16, device->instance_number());
        auto& r = records[(p.message == ex ? 0x100u : 0u) | ((w >> 8) & 0xFF)];
        const size_t i = w & 0xFF;
        if (r.size() < 4 * (i + 1)) r.resize(4 * (i + 1));
        for (int k = 0; k < 4; ++k) r[4 * i + k] = uint8_t(uint32_t(p.lparam) >> (8 * k));
    }
    const auto& frame = records[0x100];
    ASSERT_EQ(frame.size(), 24u);
    protocol::extended_frame_record r;
    std::memcpy(&r, frame.data(), sizeof r);
    EXPECT_EQ(r.kind, 1);      // the answer was the last frame reported
    EXPECT_EQ(r.value, 0x5A);
    EXPECT_EQ(r.tick, peer.last_tick());
    EXPECT_EQ(bytes(r.measurement, r.measurement + 4), (bytes{0xA1, 0xB2, 0xC3, 0xD4}));
    EXPECT_GT(r.ms_since_1970, 1600000000000u);
    const auto& ev = records[0];
    ASSERT_EQ(ev.size(), 12u);  // payload of 9 bytes
    EXPECT_EQ(ev[0], 9);
    EXPECT_EQ(ev[4], 0xC6);

    // A measurement for another frame's tick gives no extended record.
    peer.send_measurement({1, 2, 3, 4}, false);
    ASSERT_TRUE(sink.pump_until([&](const auto& all) { return count(all, event) >= 6; }, 3000));
    EXPECT_EQ(count(sink.messages(), ex), 6);
}

TEST_F(KirtDeviceTest, UncheckedInterfacesAreRefused)
{
    struct row {
        const char* what;
        kirt_identity id;
    };
    auto wrong_product = good_identity();
    wrong_product.product_code = 0x999999;
    auto wrong_digest = good_identity();
    wrong_digest.auth_constant[0] ^= 0xFF;
    auto silent = good_identity();
    silent.answers_identification = false;
    const row rows[] = {{"wrong product", wrong_product}, {"wrong digest", wrong_digest}, {"no identification", silent}};
    for (const auto& r : rows) {
        forced_closes = 0;
        pty_peer pty(com);
        kirt_peer peer(pty, r.id);
        auto device = open_device();
        EXPECT_FALSE(device->accepted()) << r.what;
        EXPECT_EQ(forced_closes, 1) << r.what;
        EXPECT_EQ(send_frame(*device, 2, 0xFF90), -4) << r.what;
        std::vector<uint8_t> generic = kirt_peer::packet(13, {1});
        EXPECT_EQ(device->SendGenericData(generic.data(), int32_t(generic.size())), 0) << r.what;
        EXPECT_EQ(frame_packets(peer), 0u) << r.what;
        device->ClosePort(test_handle);
        pty.unplug();
    }
}

TEST_F(KirtDeviceTest, FirmwareWithoutAuthenticationIsAcceptedByProduct)
{
    pty_peer pty(com);
    auto id = good_identity();
    id.firmware = 0x00FFFF;  // older than the kind's first authenticating firmware
    kirt_peer peer(pty, id);
    auto device = open_device();
    EXPECT_TRUE(device->accepted());
    EXPECT_FALSE(device->authenticated());
    EXPECT_EQ(peer.authentications, 0);
}

TEST_F(KirtDeviceTest, BootloaderTakesGenericPacketsOnly)
{
    pty_peer pty(com);
    auto id = good_identity();
    id.bootloader = true;
    kirt_peer peer(pty, id);
    auto device = open_device(22);
    EXPECT_TRUE(peer.packets().empty());  // no identification
    EXPECT_EQ(send_frame(*device, 2, 0xFF90), -4);
    std::vector<uint8_t> generic = kirt_peer::packet(13, {1});
    generic.resize(300);
    EXPECT_EQ(device->SendGenericData(generic.data(), 300), 5);  // the packet alone goes out
    EXPECT_EQ(peer.packets().back(), kirt_peer::packet(13, {1}));
    EXPECT_EQ(forced_closes, 0);
}

TEST_F(KirtDeviceTest, UnplugAndReconnect)
{
    auto pty = std::make_unique<pty_peer>(com);
    auto peer = std::make_unique<kirt_peer>(*pty, good_identity());
    peer->answers[0xFF90] = 0x5A;
    auto device = open_device();
    EXPECT_TRUE(device->connection_ok());
    // A command that waits long for an answer ends when the interface goes.
    std::atomic<int32_t> waiting{1};
    const auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] { waiting = device->send_packet_and_wait(build_kirt_packet(60), nullptr, false); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty->unplug();
    waiter.join();
    EXPECT_EQ(waiting, -20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(wait_for([&] { return !device->connection_ok(); }, 2000));
    EXPECT_EQ(send_frame(*device, 2, 0xFF90), -20);
    uint32_t port = com;
    int32_t type = 20;
    EXPECT_EQ(device->OpenPort(9, &port, &type), -1);  // its port is closed

    peer.reset();
    pty = std::make_unique<pty_peer>(com);
    peer = std::make_unique<kirt_peer>(*pty, good_identity());
    peer->answers[0xFF90] = 0x5B;
    EXPECT_TRUE(device->connection_ok());
    EXPECT_TRUE(device->accepted());
    EXPECT_EQ(send_frame(*device, 2, 0xFF90), 0x5B);
}

// The RS232 interface's sends get no more time than the library gives them:
// a lost answer costs that send alone, and the next one reaches the bus.
TEST_F(KirtDeviceTest, LostAnswerCostsOneSendOnly)
{
    EXPECT_EQ(kirt_send_wait_ms(20), kirt_long_wait_ms);  // the library waits 10150 ms for these
    EXPECT_LT(kirt_send_wait_ms(19), 2000u);              // and 2000 ms for these

    pty_peer pty(com);
    auto id = good_identity();
    id.hardware_kind = rs232_kind;  // accepted by its product, no authentication
    kirt_peer peer(pty, id);
    peer.answers[0xFF90] = 0x5A;
    auto device = open_device(19);
    ASSERT_TRUE(device->accepted());
    EXPECT_EQ(send_frame(*device, 2, 0xFF90), 0x5A);

    peer.lose_answers = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(send_frame(*device, 2, 0xFF90), -4);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    const size_t sent = frame_packets(peer);
    EXPECT_EQ(send_frame(*device, 2, 0xFF90), 0x5A);
    EXPECT_EQ(frame_packets(peer), sent + 1);
}

TEST_F(KirtDeviceTest, SecondCommandIsRefusedWhileOneIsPending)
{
    pty_peer pty(com);
    kirt_peer peer(pty, good_identity());
    auto device = open_device();
    std::atomic<int32_t> first{1};
    std::thread waiting([&] { first = device->send_packet_and_wait(build_kirt_packet(60), nullptr, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(device->send_packet_and_wait(build_kirt_packet(1), nullptr, true), -9);
    waiting.join();
    EXPECT_EQ(first, -4);  // nobody answers type 60
}

TEST(ForcedClose, ArrivesOnTheDeviceChannel)
{
    use_private_registry();
    const uint32_t port = 0x3F00 + uint32_t(getpid() & 0xFF);
    ipc::ipc_channel owner;
    ASSERT_EQ(owner.open(true, uint32_t(protocol::ipc_block_size),
                         ipc::channel_base_name(protocol::device_channel_prefix, port)),
              ipc::open_ok);
    schedule_forced_close(port, std::chrono::milliseconds(20));
    protocol::ipc_message m;
    ASSERT_TRUE(owner.receive(m, 3000));
    EXPECT_EQ(m.command(), uint16_t(protocol::ipc_command::force_close_port));
    EXPECT_EQ(m.length(), 12);
    EXPECT_EQ(m.get<int32_t>(4), -1);
    EXPECT_EQ(m.get<int32_t>(8), -1);
    m.put<int32_t>(8, 1);
    owner.transact(m, 1000);
    // Without a channel nothing is sent and nothing hangs.
    schedule_forced_close(port + 1, std::chrono::milliseconds(1));

    // A cancelled close sends nothing, and one cancel leaves other ports' alone.
    auto cancelled = schedule_forced_close(port, std::chrono::milliseconds(50));
    cancel_forced_close(cancelled);
    EXPECT_FALSE(owner.receive(m, 300));
    cancel_forced_close(nullptr);
}

// The refused session's close is cancelled when its last client closes, and
// by a check of a newly plugged-in interface.
TEST_F(KirtDeviceTest, RefusedSessionCancelsItsForcedClose)
{
    const uint32_t channel_port = com;
    ipc::ipc_channel owner;
    ASSERT_EQ(owner.open(true, uint32_t(protocol::ipc_block_size),
                         ipc::channel_base_name(protocol::device_channel_prefix, channel_port)),
              ipc::open_ok);
    auto refused_id = good_identity();
    refused_id.product_code = 0x999999;
    protocol::ipc_message m;
    auto open_refused = [&] {
        auto device = std::make_unique<dali2_rs232_kirt_device>(20);
        device->set_forced_close_action(
            [](uint32_t port) { return schedule_forced_close(port, std::chrono::milliseconds(200)); });
        uint32_t port = com;
        int32_t type = 1;
        EXPECT_EQ(device->OpenPort(test_handle, &port, &type), test_handle);
        EXPECT_FALSE(device->accepted());
        return device;
    };
    {
        // Left open: the close comes.
        pty_peer pty(com);
        kirt_peer peer(pty, refused_id);
        auto device = open_refused();
        ASSERT_TRUE(owner.receive(m, 3000));
        EXPECT_EQ(m.command(), uint16_t(protocol::ipc_command::force_close_port));
        owner.transact(m, 1000);
        device->ClosePort(test_handle);
    }
    {
        // Closed by its last client in time: nothing comes.
        pty_peer pty(com);
        kirt_peer peer(pty, refused_id);
        auto device = open_refused();
        EXPECT_EQ(device->ClosePort(test_handle), 1);
        EXPECT_FALSE(owner.receive(m, 500));
    }
    {
        // Replaced by a good interface on the same open port: nothing comes.
        auto pty = std::make_unique<pty_peer>(com);
        auto peer = std::make_unique<kirt_peer>(*pty, refused_id);
        auto device = open_refused();
        pty->unplug();
        EXPECT_TRUE(wait_for([&] { return !device->connection_ok(); }, 2000));
        peer.reset();
        pty = std::make_unique<pty_peer>(com);
        peer = std::make_unique<kirt_peer>(*pty, good_identity());
        EXPECT_TRUE(device->connection_ok());
        EXPECT_TRUE(device->accepted());
        EXPECT_FALSE(owner.receive(m, 500));
    }
}

}  // namespace
}  // namespace server
