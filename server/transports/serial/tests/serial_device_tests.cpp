// The serial port, the detection and the serial DALI interfaces against
// scripted interfaces on the far end of a pty.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/protocol/window_messages.h"
#include "server/core/server_state.h"
#include "server/transports/serial/bus_monitor.h"
#include "server/transports/serial/serial_dali_devices.h"
#include "server/transports/serial/serial_port.h"
#include "server/transports/serial/serial_transports.h"
#include "server/transports/serial/kirt_device.h"
#include "server/transports/serial/tests/device_test_support.h"
#include "server/transports/serial/tests/scripted_interfaces.h"

namespace server {
namespace {

using namespace serial_test;
using bytes = std::vector<uint8_t>;
constexpr int com = 201;

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { install_test_settings(); }
};

TEST_F(SerialPortTest, CaptureTimeoutsAndLimits)
{
    pty_peer pty(com);
    pty.start([](pty_peer& p, const bytes& b) {
        if (b.size() == 2 && b[0] == 0x01) p.send({0xAA, 0xBB, 0xCC, 0xDD});  // one byte more than asked for
    });
    CSerialPort port;
    ASSERT_TRUE(port.open_standard(com));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(pty.baud(), 19200u);

    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    const uint8_t ask[2] = {0x01, 0x02};
    EXPECT_NE(port.Write(ask, 2, true, 3, 1000), 0);
    EXPECT_LT(clock::now() - start, std::chrono::milliseconds(500));  // complete answers do not wait out the time
    uint8_t answer[8] = {};
    EXPECT_EQ(port.ReadAnswer(answer, 8), 3u);
    EXPECT_EQ(bytes(answer, answer + 4), (bytes{0xAA, 0xBB, 0xCC, 0}));

    start = clock::now();
    const uint8_t silent[1] = {0x09};
    EXPECT_EQ(port.Write(silent, 1, true, 3, 100), 0);
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(100));

    // An answer larger than the capture buffer is refused, nothing is written.
    const size_t before = pty.received().size();
    EXPECT_EQ(port.Write(silent, 1, true, 4000, 100), 0);
    // Long writes go out whole (zero bytes included) and never wait.
    bytes long_data(505, 0);
    long_data[504] = 0x7E;
    EXPECT_EQ(port.Write(long_data.data(), long_data.size(), true, 3, 1000), 1);
    EXPECT_TRUE(wait_for([&] { return pty.received().size() >= before + 505; }, 2000));
    EXPECT_EQ(pty.received().back(), 0x7E);
    bytes too_long(600, 1);
    EXPECT_EQ(port.Write(too_long.data(), too_long.size()), 0);

    EXPECT_TRUE(port.SetBautRate(38400, 8, parity_none, one_stop_bit));
    EXPECT_EQ(pty.baud(), 38400u);
    EXPECT_EQ(port.Close(), 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Write(silent, 1), 0);
}

TEST_F(SerialPortTest, UnpluggedPortEndsItsThread)
{
    auto pty = std::make_unique<pty_peer>(com);
    CSerialPort port;
    ASSERT_TRUE(port.open_standard(com));
    pty.reset();
    EXPECT_TRUE(wait_for([&] { return !port.IsOpen(); }, 2000));
    const uint8_t b = 1;
    EXPECT_EQ(port.Write(&b, 1), 0);
    // A new device under the same number opens again.
    pty_peer again(com);
    EXPECT_TRUE(port.open_standard(com));
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(SerialPortTest, MissingPortCannotBeOpened)
{
    CSerialPort port;
    EXPECT_FALSE(port.open_standard(250));  // no device behind COM250
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(detect_com_port(250), detect_cannot_open);

    // A port is not shared: a second opener finds it busy.
    pty_peer pty(com);
    CSerialPort first, second;
    ASSERT_TRUE(first.open_standard(com));
    EXPECT_FALSE(second.open_standard(com));
    first.Close();
    EXPECT_TRUE(second.open_standard(com));
}

TEST_F(SerialPortTest, DetectionOfEachInterfaceKind)
{
    struct row {
        const char* what;
        std::function<std::shared_ptr<void>(pty_peer&)> make;
        int32_t expected;
    };
    auto dali = [](serial_kind k) {
        return [k](pty_peer& p) { return std::static_pointer_cast<void>(std::make_shared<serial_dali_peer>(p, k)); };
    };
    auto kirt = [](uint8_t kind, bool bootloader) {
        return [=](pty_peer& p) {
            kirt_identity id;
            id.hardware_kind = kind;
            id.bootloader = bootloader;
            return std::static_pointer_cast<void>(std::make_shared<kirt_peer>(p, id));
        };
    };
    const row rows[] = {
        {"SDI", dali(serial_kind::sdi), 8},
        {"SDI_Plus", dali(serial_kind::sdi_plus), 9},
        {"bus monitor", dali(serial_kind::monitor), 12},
        {"KIRT USB", kirt(usb_kind, false), 20},
        {"KIRT RS232", kirt(rs232_kind, false), 19},
        {"bootloader", kirt(0, true), 22},
        {"KIRT of unknown kind", kirt(0x77, false), detect_nothing},
        {"nothing", dali(serial_kind::silent), detect_nothing},
    };
    for (const auto& r : rows) {
        pty_peer pty(com);
        auto peer = r.make(pty);
        EXPECT_EQ(detect_com_port(com), r.expected) << r.what;
        pty.unplug();
    }
}

TEST_F(SerialPortTest, SdiSendsAndAnswers)
{
    pty_peer pty(com);
    serial_dali_peer peer(pty, serial_kind::sdi);
    peer.answers[0xFF90] = 0x42;
    SDI sdi;
    uint32_t port = com;
    int32_t type = 1;
    ASSERT_EQ(sdi.OpenPort(test_handle, &port, &type), test_handle);
    EXPECT_EQ(type, 8);
    sdi.register_client(test_handle, 0);

    EXPECT_EQ(send_frame(sdi, 2, 0xFF90), 0x42);
    EXPECT_EQ(send_frame(sdi, 2, 0xFF05), -2);
    EXPECT_EQ(send_frame(sdi, 2, 0xFFFE), -3);
    EXPECT_EQ(send_frame(sdi, 6, 0x123456), -4);  // no 24-bit frames on this interface
    EXPECT_EQ(send_frame(sdi, 5, 0x00AB), -2);
    EXPECT_EQ(peer.frames().back(), (std::pair<uint8_t, uint32_t>{0x10, 0x00AB}));

    // Status bits 2 and 3 do not change what an answer is.
    peer.answer_status = 0x5D;
    EXPECT_EQ(send_frame(sdi, 2, 0xFF90), 0x42);
    peer.answer_status = 0x51;

    // Garbage and half frames from the interface change nothing.
    pty.send({0x00, 0x13, 0x37, 0x51, 0x99, 0x77, 0x51});
    ASSERT_TRUE(pty.wait_delivered(2000));  // it arrives before the next send
    EXPECT_EQ(send_frame(sdi, 2, 0xFF90), 0x42);

    const size_t seen = peer.frames().size();
    EXPECT_EQ(send_frame(sdi, 2, 0xFF90, 0x200 | 0x400, 0x33, 6), 0x42);
    const auto frames = peer.frames();
    ASSERT_EQ(frames.size(), seen + 3);
    EXPECT_EQ(frames[seen], (std::pair<uint8_t, uint32_t>{0x83, 0xA333}));
    EXPECT_EQ(frames[seen + 1], (std::pair<uint8_t, uint32_t>{0x83, 0xC106}));
    EXPECT_EQ(frames[seen + 2], (std::pair<uint8_t, uint32_t>{0x00, 0xFF90}));

    // STORE ACTUAL LEVEL first goes out twice to the frame's address; a
    // frame sent twice goes out once more before the last.
    EXPECT_EQ(send_frame(sdi, 2, 0x0390, 0x800 | 0x100), -2);
    const auto more = peer.frames();
    ASSERT_EQ(more.size(), seen + 7);
    EXPECT_EQ(more[seen + 3], (std::pair<uint8_t, uint32_t>{0x83, 0x0321}));
    EXPECT_EQ(more[seen + 4], (std::pair<uint8_t, uint32_t>{0x83, 0x0321}));
    EXPECT_EQ(more[seen + 5], (std::pair<uint8_t, uint32_t>{0x00, 0x0390}));
    EXPECT_EQ(more[seen + 6], (std::pair<uint8_t, uint32_t>{0x00, 0x0390}));

    ipc_message block;
    block.put<int32_t>(12, port_id_feature);
    EXPECT_EQ(sdi.GetDeviceFeatures(test_handle, block, 0), 4);
    EXPECT_EQ(block.get<int32_t>(16), com);
    EXPECT_EQ(sdi.GetDeviceFeatures(99, block, 0), -4);

    // A second client shares the port; the last close closes it.
    uint32_t port2 = com;
    int32_t type2 = 0;
    EXPECT_EQ(sdi.OpenPort(7, &port2, &type2), 7);
    EXPECT_EQ(type2, 8);
    EXPECT_EQ(sdi.ClosePort(test_handle), 0);
    EXPECT_EQ(send_frame(sdi, 2, 0xFF90), 0x42);
    EXPECT_EQ(sdi.ClosePort(7), 1);
    EXPECT_EQ(sdi.port(), nullptr);
}

// A stray byte in every answer garbles the captured status of prefix frames
// and of first copies; such a status never answers the send that follows,
// and once the line is clean again every send gets its own answer.
TEST_F(SerialPortTest, GarbledAnswersNeverShiftTheSends)
{
    struct row {
        uint32_t data;
        uint16_t flags;
        int32_t answer, other;  // `other`: what the neighbouring send would get
    };
    const row rows[] = {
        {0xFF90, 0x200, 0x42, -2},          // DTR first
        {0xFF05, 0x100, -2, 0x42},          // sent twice
        {0xFF90, 0x200 | 0x400, 0x42, -2},  // DTR and device type first
        {0xFF05, 0x800, -2, 0x42},          // STORE ACTUAL LEVEL twice first
        {0xFF90, 0x100, 0x42, -2},
    };
    constexpr int rounds = 10;
    for (const auto kind : {serial_kind::sdi, serial_kind::sdi_plus}) {
        pty_peer pty(com);
        serial_dali_peer peer(pty, kind);
        peer.answers[0xFF90] = 0x42;
        std::unique_ptr<SerialDaliInterface> device;
        if (kind == serial_kind::sdi)
            device = std::make_unique<SDI>();
        else
            device = std::make_unique<SDI_Plus>();
        uint32_t port = com;
        int32_t type = 1;
        ASSERT_EQ(device->OpenPort(test_handle, &port, &type), test_handle);
        const char* name = kind == serial_kind::sdi ? "SDI" : "SDI_Plus";
        peer.garble = true;
        int wrong = 0, right = 0;
        for (int round = 0; round < rounds; ++round)
            for (const auto& r : rows) {
                // Their answers come within milliseconds; a lost one need not
                // be waited for as long as the device thread does.
                const int32_t got = send_frame(*device, 2, r.data, r.flags, 0x10, 6, test_handle, 300);
                if (got == r.other) ++wrong;
                if (got == r.answer) ++right;
            }
        EXPECT_EQ(wrong, 0) << name;
        // Most answers get through the noise (the ones that do not are lost, never shifted).
        EXPECT_GE(right, int(std::size(rows)) * rounds * 2 / 5) << name;
        peer.garble = false;
        for (int round = 0; round < 2; ++round)
            for (const auto& r : rows) EXPECT_EQ(send_frame(*device, 2, r.data, r.flags, 0x10, 6), r.answer) << name;

        // The same, one at a time: a status garbled in its capture, its last
        // byte after it, costs the query nothing ...
        peer.stray_before_next_answer = true;
        EXPECT_EQ(send_frame(*device, 2, 0xFF90, 0x200, 0x10), 0x42) << name;
        // ... and a status that comes after its capture gave up does not
        // answer the query written after it.
        peer.delay_next_answer_ms = 125;
        EXPECT_EQ(send_frame(*device, 2, 0xFF90, 0x200, 0x10), 0x42) << name;
        peer.delay_next_answer_ms = 125;
        EXPECT_EQ(send_frame(*device, 2, 0xFF05, 0x100), -2) << name;
        EXPECT_EQ(send_frame(*device, 2, 0xFF90), 0x42) << name;
        device->ClosePort(test_handle);
        pty.unplug();
    }
}

TEST_F(SerialPortTest, SdiRefusesAnotherInterface)
{
    pty_peer pty(com);
    serial_dali_peer peer(pty, serial_kind::sdi_plus);
    SDI sdi;
    uint32_t port = com;
    int32_t type = 8;
    EXPECT_EQ(sdi.OpenPort(test_handle, &port, &type), -2);
    uint32_t high = 256;
    EXPECT_EQ(sdi.OpenPort(test_handle, &high, &type), -1);
    // No detection reports the extended DSI cable, so it never opens; the
    // request's "detect" stays as it was.
    DSIExtended dsi;
    type = 1;
    EXPECT_EQ(dsi.OpenPort(test_handle, &port, &type), -2);
    EXPECT_EQ(type, 1);
}

TEST_F(SerialPortTest, ReceivedFramesAsTheClientsSeeThem)
{
    struct row {
        int32_t first, value;
        int32_t kind, data;
    };
    // Only the two low bits of the SDI's status count.
    const row sdi_rows[] = {{0x51, 0x33, 1, 0x33}, {0x53, 0x33, 1, -3}, {0x50, 0x33, 1, -2}, {0x52, 0x33, 1, -2},
                            {0x5D, 0x33, 1, 0x33}, {0x5F, 0x33, 1, -3}, {0x5C, 0x33, 1, -2}, {0x5E, 0x33, 1, -2},
                            {0x55, 0x34, 1, 0x34}, {0x59, 0x35, 1, 0x35}};
    const row plus_rows[] = {{0x60, 7, 1, -2}, {0x61, 7, 1, -2}, {0x62, 7, 1, 7},   {0x63, 0xFF90, 2, 0xFF90},
                             {0x64, 5, 3, 5},   {0x65, 0x100, 5, 0x100}, {0x65, 0xFF, 4, 0xFF},
                             {0x66, 9, 8, 9},   {0x68, 9, 6, 9}, {0x67, 9, 1, -3}};
    auto check = [](TemplateDevice& device, int32_t parsed_kind, const auto& rows) {
        message_sink sink;
        device.register_client(test_handle, sink.window());
        for (const auto& r : rows) device.on_transport_data(parsed_kind, r.first, 0, r.value);
        const size_t n = std::size(rows);
        ASSERT_TRUE(sink.pump_until([&](const auto& all) { return all.size() >= n; }, 2000));
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(sink.messages()[i].wparam, uint32_t(rows[i].kind)) << i;
            EXPECT_EQ(int32_t(sink.messages()[i].lparam), rows[i].data) << i;
        }
    };
    SDI sdi;
    check(sdi, 8, sdi_rows);
    SDI_Plus plus;
    check(plus, 9, plus_rows);
}

TEST_F(SerialPortTest, SdiPlusFramesAndGenericData)
{
    pty_peer pty(com);
    serial_dali_peer peer(pty, serial_kind::sdi_plus);
    peer.answers[0xFF90] = 0x17;
    SDI_Plus sdi;
    uint32_t port = com;
    int32_t type = 9;
    ASSERT_EQ(sdi.OpenPort(test_handle, &port, &type), test_handle);
    EXPECT_EQ(send_frame(sdi, 2, 0xFF90), 0x17);
    EXPECT_EQ(send_frame(sdi, 2, 0xFF05), -2);
    EXPECT_EQ(send_frame(sdi, 9, 0), -4);
    EXPECT_EQ(peer.frames().back(), (std::pair<uint8_t, uint32_t>{0x83, 0xFF05}));

    uint8_t data[4084] = {0xA0, 0x01, 0x02};
    EXPECT_EQ(sdi.SendGenericData(data, (5 << 16) | 3), 5);
    EXPECT_EQ(bytes(data, data + 5), (bytes{1, 2, 3, 4, 5}));
    // An answer beyond the capture buffer is refused, and the port keeps working.
    data[0] = 0xA0;
    EXPECT_EQ(sdi.SendGenericData(data, (4000 << 16) | 3), 0);
    EXPECT_EQ(send_frame(sdi, 2, 0xFF90), 0x17);
    EXPECT_EQ(sdi.ClosePort(test_handle), 1);
}

TEST_F(SerialPortTest, BusMonitorReportsFrames)
{
    pty_peer pty(com);
    serial_dali_peer peer(pty, serial_kind::monitor);
    StarBusMon monitor;
    uint32_t port = com;
    int32_t type = 1;
    ASSERT_EQ(monitor.OpenPort(test_handle, &port, &type), test_handle);
    EXPECT_EQ(type, 12);
    message_sink sink;
    monitor.register_client(test_handle, sink.window());
    EXPECT_EQ(pty.baud(), 38400u);

    pty.send({0xF4, 0x12, 0x34, 0x56, 0x00, 0x84});
    pty.send({0xF0, 0x01});  // half a frame, then noise
    pty.send({0x33, 0x33, 0x33, 0x33, 0x33, 0x33});
    pty.send({0xF8, 0x00, 0x00, 0x99, 0x00, 0xF8 ^ 0x99});
    pty.send({0xFC, 0x1A, 0x2B, 0x3C, 0x00, 0xFC ^ 0x1A ^ 0x2B ^ 0x3C});
    const auto message = state().dali_data_message;
    auto frames = [&](const std::vector<posted>& all) {
        std::vector<posted> out;
        for (const auto& m : all)
            if (m.message == message) out.push_back(m);
        return out;
    };
    ASSERT_TRUE(sink.pump_until([&](const auto& all) { return frames(all).size() >= 3; }, 3000));
    const auto got = frames(sink.messages());
    EXPECT_EQ(got[0].wparam, 257u);
    EXPECT_EQ(got[0].lparam, 0x123456);
    EXPECT_EQ(got[1].wparam, 258u);
    EXPECT_EQ(got[1].lparam, 0x99);
    EXPECT_EQ(got[2].wparam, 259u);
    EXPECT_EQ(got[2].lparam, 0x3C | 1 << 8 | 0x2B << 9 | 1 << 17);
    EXPECT_EQ(send_frame(monitor, 2, 0xFF90), no_completion);  // it sends nothing

    EXPECT_EQ(map_monitor_frame(12, 0xF0, 5).value, -1);
    EXPECT_EQ(map_monitor_frame(12, 0xF1, 5).value, -4);
    EXPECT_EQ(map_monitor_frame(8, 0x51, 5).kind, monitor_kind_8);
}

TEST_F(SerialPortTest, SdiSurvivesAnUnplug)
{
    auto pty = std::make_unique<pty_peer>(com);
    auto peer = std::make_unique<serial_dali_peer>(*pty, serial_kind::sdi);
    peer->answers[0xFF90] = 0x42;
    SDI sdi;
    uint32_t port = com;
    int32_t type = 8;
    ASSERT_EQ(sdi.OpenPort(test_handle, &port, &type), test_handle);
    pty->unplug();
    // The frame that meets the hang-up fails as a write (-4); once the port
    // has seen it, the send says the interface is not connected (-20).
    const int32_t unplugged = send_frame(sdi, 2, 0xFF90);
    EXPECT_TRUE(unplugged == -4 || unplugged == -20) << unplugged;
    EXPECT_EQ(send_frame(sdi, 2, 0xFF90), -20);
    EXPECT_EQ(sdi.ClosePort(test_handle), 1);

    peer.reset();
    pty = std::make_unique<pty_peer>(com);
    peer = std::make_unique<serial_dali_peer>(*pty, serial_kind::sdi);
    peer->answers[0xFF90] = 0x43;
    ASSERT_EQ(sdi.OpenPort(test_handle, &port, &type), test_handle);
    EXPECT_EQ(send_frame(sdi, 2, 0xFF90), 0x43);
}

TEST_F(SerialPortTest, RegisteredKindsAndDetector)
{
    register_serial_transports();
    install_test_settings();  // the private registry holds no build settings
    struct row {
        int32_t type;
        const char* thread_name;
        std::function<bool(TemplateDevice*)> is_kind;
    };
    const row rows[] = {
        {3, nullptr, [](TemplateDevice* d) { return dynamic_cast<DSIExtended*>(d) != nullptr; }},
        {8, nullptr, [](TemplateDevice* d) { return dynamic_cast<SDI*>(d) != nullptr; }},
        {9, nullptr, [](TemplateDevice* d) { return dynamic_cast<SDI_Plus*>(d) != nullptr; }},
        {12, nullptr, [](TemplateDevice* d) { return dynamic_cast<StarBusMon*>(d) != nullptr; }},
        {19, "KIRT device", [](TemplateDevice* d) { return dynamic_cast<dali2_rs232_kirt_device*>(d) != nullptr; }},
        {20, "KIRT device", [](TemplateDevice* d) { return dynamic_cast<dali2_rs232_kirt_device*>(d) != nullptr; }},
        {22, "CDC Bootloader", [](TemplateDevice* d) { return dynamic_cast<dali2_rs232_kirt_device*>(d) != nullptr; }},
    };
    for (const auto& r : rows) {
        protocol::open_request request{};
        request.type = r.type;
        const char* name = nullptr;
        auto device = create_interface_device(request, &name);
        ASSERT_TRUE(device) << r.type;
        EXPECT_TRUE(r.is_kind(device.get())) << r.type;
        EXPECT_EQ(device->interface_type(), r.type);
        EXPECT_STREQ(name ? name : "", r.thread_name ? r.thread_name : "") << r.type;
    }
    pty_peer pty(com);
    serial_dali_peer peer(pty, serial_kind::sdi_plus);
    ASSERT_NE(get_com_port_detector(), nullptr);
    EXPECT_EQ(get_com_port_detector()(com), 9);
}

}  // namespace
}  // namespace server
