// The USB DALI interface device driven as its device thread drives it, with
// a scripted interface on the other side of the HID layer.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/protocol/ipc_message.h"
#include "platform/registry/registry.h"
#include "platform/messages/window_messages.h"
#include "server/core/server_state.h"
#include "server/core/server_thread.h"
#include "server/transports/usb/tests/usb_test_fixture.h"
#include "server/transports/usb/usb_transports.h"
#include "server/transports/usb/usbsdi_device.h"

namespace server::usb::testing {
namespace {

using namespace std::chrono_literals;
using protocol::ipc_message;

// Drives USBSDI through opening, sending, sharing, unplugging and closing, while a scripted
// interface behind the HID layer answers its reports. Requests built by send_block go through
// transact, which keeps the call order a send needs: begin_send, SendBusData, wait_answer, read
// the reply, end_send. Some tests make those calls themselves to push reports or pull the plug
// between them. The last two tests go further out, to the windows that receive frames and events,
// and to the registration that lists interfaces and creates devices for the server.
constexpr uint32_t serial = 0x42;
// 0x42 is 66, so the port is 1346. Serial texts are read as hex, which is why the tests plug
// L"42".
constexpr uint32_t port = 1280 + serial;
const std::string node = "/dev/hidraw1";

ipc_message send_block(int32_t handle, uint16_t type, uint16_t flags, uint8_t dtr, uint32_t data)
{
    protocol::send_request r{};
    r.header.length = protocol::send_request_length;
    r.header.command = uint16_t(protocol::ipc_command::send_data);
    r.client_handle = handle;
    r.frame_type = type;
    r.flags = flags;
    r.dtr = dtr;
    r.data = data;
    // Starts as the failure code, so a reply that nobody filled in does not read as an answer.
    r.result = -4;
    ipc_message block;
    block.put(r);
    return block;
}

// When completed is false the wait ran out; result is then a fixed -4 and was not read from the
// reply.
struct send_outcome {
    bool completed;
    int32_t result;
    ipc_message reply;
};

// What the device thread does with one send request.
send_outcome transact(USBSDI& dev, const ipc_message& block, uint32_t wait_ms = 1800)
{
    // The scripted answer is queued as soon as the report is written, so the send has to be under
    // way before SendBusData.
    dev.begin_send();
    dev.SendBusData(block);
    const bool completed = dev.wait_answer(wait_ms);
    // Copied before end_send, so the outcome does not depend on the device's block after the send
    // is over.
    const ipc_message reply = dev.reply_block();
    dev.end_send();
    // The 32-bit result sits at byte offset 19 of the block.
    return {completed, completed ? reply.get<int32_t>(19) : -4, reply};
}

class UsbDaliDevice : public usb_test {
protected:
    // Opens the interface for client 7.
    void open(USBSDI& dev)
    {
        // OpenPort takes both values by pointer and may rewrite them, so it gets copies. It
        // returns the client's handle on success and -1 on failure.
        uint32_t p = port;
        int32_t type = 1;
        ASSERT_EQ(dev.OpenPort(7, &p, &type), 7);
        EXPECT_EQ(p, port);
        EXPECT_EQ(type, usb_interface_kind);
    }
    // Gives an empty report if nothing was written, so callers that index into it must have sent
    // something first.
    report last_written() const
    {
        const auto all = backend->written(node);
        return all.empty() ? report{} : all.back();
    }
    // plug_interface hands the backend a raw pointer to this script. TearDown clears the device
    // list before the member is destroyed.
    scripted_interface iface;
};

TEST_F(UsbDaliDevice, OpensReadsItsVersionAndCompletesSends)
{
    plug_interface(node, L"42", &iface);
    USBSDI dev;
    open(dev);
    EXPECT_EQ(dev.device_id(), int32_t(port));
    EXPECT_EQ(dev.version(), 0x0102001Eu);
    EXPECT_EQ(dev.hardware(), 0x0541);

    // 16-bit frame, twice, DTR first; the interface answers with the byte.
    auto out = transact(dev, send_block(7, 2, 0x0304, 200, 0x0B2A));
    ASSERT_TRUE(out.completed);
    EXPECT_EQ(out.result, 0xFE);
    const report sent = last_written();
    ASSERT_EQ(sent.size(), 65u);
    // Byte 0 is the report id and byte 2 the sequence number. The first frame carries 1, so the
    // version queries made while opening use up no number.
    EXPECT_EQ(report(sent.begin(), sent.begin() + 12),
              (report{0x00, 0x12, 0x01, 0x30, 0x03, 0x00, 0x00, 0x0B, 0x2A, 0xC8, 0x04, 0x00}));
    EXPECT_EQ(out.reply.get<int32_t>(4), -1);

    // Its own frame reported first: the pending count lets it pass.
    iface.echo = true;
    // Frame type 1 is 8 bits wide, so 0x1A5 goes out as 0xA5, and the reply block shows the cut
    // value too.
    out = transact(dev, send_block(7, 1, 0, 0, 0x1A5));
    ASSERT_TRUE(out.completed);
    EXPECT_EQ(out.result, 0xFE);
    EXPECT_EQ(out.reply.get<uint32_t>(14), 0xA5u);  // the data as it went out
    EXPECT_EQ(last_written()[2], 0x02);
    EXPECT_EQ(last_written()[8], 0xA5);

    // A negative answer makes the script report status 1, which is delivered as result -2.
    iface.answer = -1;
    out = transact(dev, send_block(7, 1, 0, 0, 0x10));
    ASSERT_TRUE(out.completed);
    EXPECT_EQ(out.result, -2);

    // A frame type the interface cannot send fails without the answer wait.
    const auto before = std::chrono::steady_clock::now();
    // encode_send has no payload for type 7. The send still counts as completed, with -4, and the
    // 500 ms bound shows that the 1800 ms wait was not used.
    out = transact(dev, send_block(7, 7, 0, 0, 0x10));
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(out.result, -4);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
    EXPECT_EQ(dev.ClosePort(7), 1);
}

TEST_F(UsbDaliDevice, SequenceNumbersWrapAndForeignOnesAreDropped)
{
    plug_interface(node, L"42", &iface);
    USBSDI dev;
    open(dev);
    // Frame 1 is answered with sequence number 2, which matches no send. The wait is expected to
    // run out, hence the short 300 ms.
    iface.sequence_offset = 1;
    const auto out = transact(dev, send_block(7, 2, 0, 0, 0x0100), 300);
    EXPECT_FALSE(out.completed);
    iface.silent = true;
    // Frame 1 went out above, so the loop goes on from 2. Frame 255 carries 255 and frame 256
    // wraps to 0; the number 0 is not skipped.
    for (int i = 2; i <= 256; ++i) {
        dev.SendBusData(send_block(7, 2, 0, 0, 0x0100));
        EXPECT_EQ(last_written()[2], uint8_t(i)) << "frame " << i;
    }
    EXPECT_EQ(last_written()[2], 0);
}

TEST_F(UsbDaliDevice, AnswerLostInFramingErrorsIsADestroyedPacket)
{
    plug_interface(node, L"42", &iface);
    USBSDI dev;
    open(dev);
    iface.silent = true;
    dev.begin_send();
    dev.SendBusData(send_block(7, 2, 0, 0, 0x0100));
    // The interface's reports on the device's own frames must echo this number, or they are
    // dropped as foreign.
    const uint8_t seq = last_written()[2];
    // Type 0x11 marks traffic on the bus, not a report on the device's own frame, so these carry
    // sequence number 0.
    for (int i = 0; i < 8; ++i) backend->push_input(node, scripted_interface::input(0x11, 9, 0, 0));
    backend->push_input(node, scripted_interface::input(0x12, 9, 0, seq));  // dropped
    // On its own this status means "no answer" and gives -2. After the run of framing errors it
    // has to be reported as -10.
    backend->push_input(node, scripted_interface::input(0x12, 1, 0, seq));
    ASSERT_TRUE(dev.wait_answer(1800));
    EXPECT_EQ(dev.reply_block().get<int32_t>(19), -10);
    dev.end_send();
}

TEST_F(UsbDaliDevice, UnpluggedInTheMiddleOfASendAndPluggedAgain)
{
    plug_interface(node, L"42", &iface);
    USBSDI dev;
    open(dev);
    iface.silent = true;
    const auto before = std::chrono::steady_clock::now();
    dev.begin_send();
    dev.SendBusData(send_block(7, 2, 0, 0, 0x0190));
    // The send is still open here, since the silent script gave no answer.
    backend->unplug(node);
    ASSERT_TRUE(dev.wait_answer(1800));
    EXPECT_EQ(dev.reply_block().get<int32_t>(19), -4);
    dev.end_send();
    // The bound lies below the 1800 ms wait, so it was the lost connection that ended the send and
    // not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1500ms);

    // While it is away a send fails at once.
    auto out = transact(dev, send_block(7, 2, 0, 0, 0x0190));
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(out.result, -4);

    iface.silent = false;
    // The rescan inside plug_interface opens the new device under the key that client 7 still
    // holds, so the same USBSDI works again without another OpenPort.
    plug_interface(node, L"42", &iface);
    ASSERT_TRUE(hid_is_open(dev.hid_key()));
    out = transact(dev, send_block(7, 2, 0, 0, 0x0190));
    ASSERT_TRUE(out.completed);
    EXPECT_EQ(out.result, 0xFE);
    EXPECT_EQ(dev.ClosePort(7), 1);
    EXPECT_FALSE(hid_is_open(dev.hid_key()));
}

TEST_F(UsbDaliDevice, ClientsShareTheOpenInterface)
{
    plug_interface(node, L"42", &iface);
    USBSDI dev;
    open(dev);
    // Counted after the first open, so its version queries are already included.
    const size_t writes = backend->written(node).size();
    uint32_t p = port;
    int32_t type = 1;
    EXPECT_EQ(dev.OpenPort(8, &p, &type), 8);
    EXPECT_EQ(type, usb_interface_kind);
    EXPECT_EQ(p, port);
    EXPECT_EQ(backend->written(node).size(), writes);  // no second version query
    // 0 means other clients still use the port; the last one to close gets 1, and only then is the
    // HID device released.
    EXPECT_EQ(dev.ClosePort(7), 0);
    EXPECT_TRUE(hid_is_open(dev.hid_key()));
    EXPECT_EQ(dev.ClosePort(8), 1);
    EXPECT_FALSE(hid_is_open(dev.hid_key()));
}

TEST_F(UsbDaliDevice, PortsByIndexAndPortsWithoutInterface)
{
    // Listed under the lower path and given no script. Index 1024 must pass over it, because it is
    // not of the interface product.
    plug_interface("/dev/hidraw0", L"99", nullptr, test_other_product);
    plug_interface(node, L"42", &iface);
    {
        USBSDI dev;
        // Ports from 1024 count interfaces by index. OpenPort writes back the port made from the
        // serial, here 1346.
        uint32_t p = 1024;  // the first interface of the interface product
        int32_t type = 0;
        EXPECT_EQ(dev.OpenPort(7, &p, &type), 7);
        EXPECT_EQ(p, port);
        EXPECT_EQ(type, usb_interface_kind);
    }
    EXPECT_FALSE(hid_is_open(make_device_key(serial, test_interface_product)));  // released with the object
    // In turn: a serial that is not plugged, the second index with one interface present, a number
    // below both ranges, and one far above any plugged serial.
    for (uint32_t asked : {1280u + 0x999u, 1025u, 5u, 0x1000000u}) {
        USBSDI dev;
        uint32_t p = asked;
        int32_t type = 1;
        EXPECT_EQ(dev.OpenPort(7, &p, &type), -1) << asked;
    }
}

TEST_F(UsbDaliDevice, FeatureTextsAndGenericRequests)
{
    plug_interface(node, L"42", &iface);
    USBSDI dev;
    open(dev);
    ipc_message block;
    // The number at offset 12 selects the text, 1 for the product and 2 for the maker. The text is
    // written from offset 16 and the returned length counts its terminating zero, so 18 for the
    // first.
    block.put<int32_t>(12, 1);
    // A marker far behind the text: it must be zero afterwards, so old content does not stay in
    // the block.
    block.bytes[4000] = 0x55;
    EXPECT_EQ(dev.GetDeviceFeatures(7, block, 0), int32_t(sizeof "Scripted DALI USB"));
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 16), "Scripted DALI USB");
    EXPECT_EQ(block.bytes[4000], 0);
    block.put<int32_t>(12, 2);
    EXPECT_EQ(dev.GetDeviceFeatures(7, block, 0), int32_t(sizeof "Scripted maker"));
    EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + 16), "Scripted maker");
    ipc_message untouched;
    // An unknown selector returns 0 and must leave the whole block as it was, the marker at byte
    // 20 included.
    untouched.put<int32_t>(12, 3);
    untouched.bytes[20] = 0x77;
    const ipc_message copy = untouched;
    EXPECT_EQ(dev.GetDeviceFeatures(7, untouched, 0), 0);
    EXPECT_EQ(untouched.bytes, copy.bytes);

    // The buffer carries the request in and the answer out, so it must hold the 64 bytes returned
    // although 2 are sent. The script first reports a bus frame, which must not be taken for the
    // answer; 0x99 comes from the report after it.
    uint8_t payload[4084] = {0x40, 0x10};
    EXPECT_EQ(dev.SendGenericData(payload, 2), 64);
    EXPECT_EQ(payload[1], 0x99);
    // The script has no reply to type 0x41, and the call then returns 0.
    uint8_t unanswered[4084] = {0x41};
    EXPECT_EQ(dev.SendGenericData(unanswered, 1), 0);
}

TEST_F(UsbDaliDevice, FramesAndEventsReachTheWindows)
{
    // The handlers below compare against message numbers kept in state(), so these have to be
    // registered first.
    register_messages();
    struct seen {
        platform::WPARAM w;
        platform::LPARAM l;
    };
    std::vector<seen> client_frames, server_frames;
    std::vector<int32_t> events;
    std::string version_text;
    const platform::HWND client =
        platform::CreateWindow([&](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) {
            if (msg == state().dali_data_message) client_frames.push_back({w, l});
            return platform::LRESULT(0);
        });
    const platform::HWND server_window =
        platform::CreateWindow([&](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) {
            if (msg == state().dali_data_message) server_frames.push_back({w, l});
            if (msg == state().dali_notification_message) {
                // The record is reached through a pointer in the message, so the handler copies
                // the event and the text and keeps no pointer.
                const auto* record = reinterpret_cast<const device_notification*>(l);
                events.push_back(record->event);
                if (record->event == device_event::version_text)
                    version_text = reinterpret_cast<const char*>(record->third);
            }
            return platform::LRESULT(0);
        });
    // Set before the device opens, because the opened and version_text events come during
    // OpenPort.
    state().server_window = server_window;

    plug_interface(node, L"42", &iface);
    {
        USBSDI dev;
        open(dev);
        dev.register_client(7, client);
        // A 16-bit frame another controller put on the bus.
        backend->push_input(node, scripted_interface::input(0x11, 3, 0xFF05, 0));
        // Frames arrive as queued messages, so each try empties the queue before it looks at the
        // results.
        ASSERT_TRUE(eventually([&] {
            platform::MSG msg;
            while (platform::PeekMessage(&msg)) platform::DispatchMessage(&msg);
            return !client_frames.empty() && !server_frames.empty();
        }));
        // A client window gets the frame type and the data in separate parameters.
        EXPECT_EQ(client_frames[0].w, 2u);
        EXPECT_EQ(client_frames[0].l, 0xFF05);
        // The server window knows the port by its port id, which no COM port shares.
        EXPECT_EQ(server_frames[0].w, port);
        // The first parameter is taken by the port, so the frame type moves to the top byte:
        // 0x0200FF05.
        EXPECT_EQ(server_frames[0].l, platform::LPARAM((2u << 24) | 0xFF05));
        EXPECT_EQ(dev.ClosePort(7), 1);
    }
    // No messages are dispatched after ClosePort, so last_client_closed has to arrive without
    // another pass through the queue.
    EXPECT_EQ(events, (std::vector<int32_t>{device_event::opened, device_event::version_text,
                                            device_event::last_client_closed}));
    EXPECT_EQ(version_text, "1.2.30 / 5A");
    // Cleared before the windows go, so nothing is sent to a destroyed one.
    state().server_window = 0;
    platform::DestroyWindow(client);
    platform::DestroyWindow(server_window);
}

TEST_F(UsbDaliDevice, RegistrationListsTheInterfacesForTheServer)
{
    const auto dir = std::filesystem::temp_directory_path() / ("usb-register-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, usb_settings_key, 0, nullptr, 0,
                                        platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              platform::ERROR_SUCCESS);
    for (auto [name, value] : {std::pair{"UsbVendorId", uint32_t(test_vendor)},
                               std::pair{"UsbProductIdInterface", uint32_t(test_interface_product)},
                               std::pair{"UsbProductIdOther", uint32_t(test_other_product)}})
        platform::RegSetValueExA(key, name, 0, platform::REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4);
    platform::RegCloseKey(key);

    // Plugged straight into the backend without a rescan; finding the devices is left to
    // register_usb_transports.
    backend->plug(make_probe("/dev/hidraw0", test_vendor, test_other_product, L"99"));
    backend->plug(make_probe(node, test_vendor, test_interface_product, L"42"),
                  [this](const report& out) { return iface(out); });
    register_usb_transports();
    const auto& list = usb_interfaces();
    // The other product is listed first, as at every start.
    EXPECT_EQ(list.serial_at(0), std::optional<uint32_t>(0x99));
    EXPECT_EQ(list.serial_at(1), std::optional<uint32_t>(0x42));
    EXPECT_EQ(list.serial_at(2), std::nullopt);
    // This index counts devices of the interface product only, so 0x42 is at 0 here but at 1 in
    // the full list. An index past the end gives nullopt.
    EXPECT_EQ(list.interface_serial_at(0), std::optional<uint32_t>(0x42));
    EXPECT_EQ(list.interface_serial_at(1), std::nullopt);

    protocol::open_request request{};
    request.type = usb_interface_kind;
    auto device = create_interface_device(request);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->interface_type(), usb_interface_kind);
    uint32_t p = port;
    int32_t type = 1;
    EXPECT_EQ(device->OpenPort(3, &p, &type), 3);

    // Unplugged and plugged again: the list keeps the port and the rescan
    // of a device change opens it again.
    backend->unplug(node);
    // The loss is noticed some time after unplug. Without this wait the check after the rescan
    // could still see the old connection.
    ASSERT_TRUE(eventually([&] { return !hid_is_open(make_device_key(serial, test_interface_product)); }));
    backend->plug(make_probe(node, test_vendor, test_interface_product, L"42"),
                  [this](const report& out) { return iface(out); });
    list.rescan();
    EXPECT_TRUE(hid_is_open(make_device_key(serial, test_interface_product)));
    EXPECT_EQ(list.interface_serial_at(0), std::optional<uint32_t>(0x42));
    EXPECT_EQ(device->ClosePort(3), 1);
    // The device goes before the transports it uses are stopped.
    device.reset();
    stop_usb_transports();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server::usb::testing
