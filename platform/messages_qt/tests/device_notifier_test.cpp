/*
 * Checks parse_uevent() against a table of hand-made datagrams, then a live device_notifier on a
 * real netlink socket. The first test needs neither socket nor application; the second runs the Qt
 * event loop and sends a forged datagram to the notifier's own port.
 */
#include "platform/messages_qt/device_notifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::device_change;

// Builds a datagram in the kernel's layout: the first part is the header, and each part, the last
// included, ends in a NUL.
std::string uevent(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const auto& p : parts) {
        text += p;
        text.push_back('\0');
    }
    return text;
}

TEST(DeviceNotifier, KernelEventsOfPortsAndUsbDevices)
{
    // The product id a0b has lost its leading zero, so the expected name checks the padding to
    // 0a0b. BUSNUM is a field the parser does not look at.
    const std::string usb_add = uevent({"add@/devices/pci0000:00/usb1/1-2", "ACTION=add", "DEVPATH=/devices/pci0000:00/usb1/1-2",
                                        "SUBSYSTEM=usb", "DEVTYPE=usb_device", "PRODUCT=1209/a0b/100", "BUSNUM=001"});
    struct row {
        std::string datagram;
        uint32_t sender;
        std::optional<device_change> expected;
    };
    const row rows[] = {
        {uevent({"add@/devices/pnp0/00:04/tty/ttyS0", "ACTION=add", "SUBSYSTEM=tty", "DEVNAME=ttyS0"}), 0,
         device_change{device_change::kind::port, true, "ttyS0"}},
        {uevent({"remove@/devices/usb1/1-2/1-2:1.0/ttyACM0/tty/ttyACM0", "ACTION=remove", "SUBSYSTEM=tty",
                 "DEVNAME=ttyACM0"}),
         0, device_change{device_change::kind::port, false, "ttyACM0"}},
        {usb_add, 0,
         device_change{device_change::kind::device_interface, true,
                       "\\\\?\\usb#vid_1209&pid_0a0b#/devices/pci0000:00/usb1/1-2"}},
        // The same datagram from any other process is not believed.
        {usb_add, 4242, std::nullopt},
        // Interfaces of a USB device, other actions, other subsystems, udev's own form, junk.
        {uevent({"add@/devices/usb1/1-2/1-2:1.0", "ACTION=add", "SUBSYSTEM=usb", "DEVTYPE=usb_interface",
                 "PRODUCT=1209/a0b/100"}),
         0, std::nullopt},
        {uevent({"change@/devices/tty/ttyS0", "ACTION=change", "SUBSYSTEM=tty", "DEVNAME=ttyS0"}), 0, std::nullopt},
        {uevent({"add@/devices/block/sda", "ACTION=add", "SUBSYSTEM=block", "DEVNAME=sda"}), 0, std::nullopt},
        {std::string("libudev\0\xfe\xed\xca\xfe", 12) + "ACTION=add", 0, std::nullopt},
        {uevent({"add@/devices/usb1/1-2", "ACTION=add", "SUBSYSTEM=usb", "DEVTYPE=usb_device", "PRODUCT=12345/1/1"}), 0,
         std::nullopt},
        {uevent({"add@/devices/tty/x", "ACTION=add", "SUBSYSTEM=tty"}), 0, std::nullopt},
        {"", 0, std::nullopt},
    };
    // The printed index is the failing row, counted from 0.
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(platform::parse_uevent(rows[i].datagram, rows[i].sender), rows[i].expected) << i;
}

// Another local process writing to the notifier's socket is a real peer of
// the socket; what it sends never counts as a device change.
TEST(DeviceNotifier, DatagramsFromLocalProcessesAreIgnored)
{
    // QCoreApplication keeps references to argc and argv, so they must outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Declared before the notifier, so that it outlives the callback writing to it.
    std::vector<device_change> told;
    platform::device_notifier notifier([&](const device_change& c) { told.push_back(c); });
    if (!notifier.active()) GTEST_FAIL() << "no uevent socket on this machine";

    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    ASSERT_GE(fd, 0);
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    // Addresses the notifier's port directly, without a multicast group. The kernel gives the
    // sending socket a nonzero port of its own, and that is what parse_uevent() refuses.
    to.nl_pid = notifier.port();
    // From port 0 this would be a valid arrival, so only the sender check can reject it.
    const std::string forged = uevent({"add@/devices/tty/ttyS9", "ACTION=add", "SUBSYSTEM=tty", "DEVNAME=ttyS9"});
    // A full send shows that the later silence does not come from a failed delivery.
    ASSERT_EQ(sendto(fd, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              ssize_t(forged.size()));
    // A refused datagram leaves no sign to wait for, so the loop runs for a fixed 300 ms.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    close(fd);
    // Only the forged name is checked, since a real device may come or go during the test.
    for (const auto& c : told) EXPECT_NE(c.name, "ttyS9");
}

}  // namespace
