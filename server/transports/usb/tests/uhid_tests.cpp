// The system backend against a virtual HID device of the kernel (uhid):
// enumeration through udev, report I/O through hidraw. Skips where the
// machine has no uhid, no hidraw node appears, or the node cannot be opened.

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "server/transports/usb/tests/usb_test_fixture.h"
#include "server/transports/usb/usbsdi_device.h"

namespace server::usb::testing {
namespace {

// Vendor page, 64 bytes in and 64 bytes out, no report ids.
constexpr uint8_t descriptor[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                                  0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};

// Registers a virtual HID device with the kernel and runs USBSDI against it through the system
// backend, so a report crosses hidraw and uhid instead of a scripted backend. create() announces
// the device and starts a thread, which hands output reports to a scripted_interface and writes
// its replies back as input. The test waits for the device to be listed, opens its port, sends one
// frame and checks the answer. The object has to outlive the USBSDI that talks to it; the
// destructor joins the thread before it destroys the device and closes the descriptor.
class virtual_interface {
public:
    bool create()
    {
        fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return false;
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        std::strcpy(reinterpret_cast<char*>(ev.u.create2.name), "scripted DALI USB");
        std::strcpy(reinterpret_cast<char*>(ev.u.create2.uniq), "5A5A");
        ev.u.create2.rd_size = sizeof descriptor;
        ev.u.create2.bus = 0x03;  // USB
        ev.u.create2.vendor = test_vendor;
        ev.u.create2.product = test_interface_product;
        std::memcpy(ev.u.create2.rd_data, descriptor, sizeof descriptor);
        // A short write counts as failure. The thread is not started then, and the destructor
        // still closes fd_.
        if (::write(fd_, &ev, sizeof ev) != ssize_t(sizeof ev)) return false;
        thread_ = std::thread([this] { serve(); });
        return true;
    }
    ~virtual_interface()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) {
            uhid_event ev{};
            ev.type = UHID_DESTROY;
            [[maybe_unused]] auto n = ::write(fd_, &ev, sizeof ev);
            ::close(fd_);
        }
    }

private:
    void serve()
    {
        scripted_interface iface;
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms limit lets the loop see stop_ on an idle device, which bounds the join in
            // the destructor.
            if (::poll(&p, 1, 50) <= 0) continue;
            uhid_event ev{};
            if (::read(fd_, &ev, sizeof ev) <= 0) continue;
            if (ev.type != UHID_OUTPUT) continue;
            // The report id byte of an unnumbered report may or may not
            // reach the device; the layer above always writes one.
            report out(ev.u.output.data, ev.u.output.data + ev.u.output.size);
            if (out.size() == 64) out.insert(out.begin(), 0);
            for (const report& in : iface(out)) {
                uhid_event reply{};
                reply.type = UHID_INPUT2;
                reply.u.input2.size = 64;
                // Script replies hold 65 bytes with the report id first. The descriptor has no
                // report ids, so the kernel gets the 64 bytes after it.
                std::memcpy(reply.u.input2.data, in.data() + 1, 64);
                [[maybe_unused]] auto n = ::write(fd_, &reply, sizeof reply);
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class KernelHid : public usb_test {};

TEST_F(KernelHid, InterfaceOnUhidAnswersThroughHidraw)
{
    virtual_interface device;
    if (!device.create()) GTEST_SKIP() << "no /dev/uhid here";
    set_hid_backend(make_system_hid_backend());
    // The uniq text "5A5A" read as hex is the serial; with the product's low byte 0xA1 on top the
    // key is 0xA1005A5A.
    const uint32_t key = make_device_key(0x5A5A, test_interface_product);
    // The node appears some time after create() returns, so each try scans again.
    if (!eventually([&] {
            hid_rescan();
            return hid_find(key, 0) != nullptr;
        }))
        GTEST_SKIP() << "no hidraw node appeared for the uhid device";
    const auto dev_record = hid_find(key, 0);
    EXPECT_EQ(dev_record->input_report_length, 65);
    EXPECT_EQ(dev_record->output_report_length, 65);

    USBSDI dev;
    // 1280 + 23130 gives port 24410.
    uint32_t port = 1280 + 0x5A5A;
    int32_t type = 1;
    if (dev.OpenPort(7, &port, &type) != 7) GTEST_SKIP() << "the hidraw node cannot be opened: " << format_last_error();
    EXPECT_EQ(dev.version(), 0x0102001Eu);

    protocol::send_request r{};
    r.header.length = protocol::send_request_length;
    r.frame_type = 2;
    r.data = 0xFF90;
    r.client_handle = 7;
    protocol::ipc_message block;
    block.put(r);
    dev.begin_send();
    dev.SendBusData(block);
    ASSERT_TRUE(dev.wait_answer(1800));
    EXPECT_EQ(dev.reply_block().get<int32_t>(19), 0xFE);
    dev.end_send();
    EXPECT_EQ(dev.ClosePort(7), 1);
}

}  // namespace
}  // namespace server::usb::testing
