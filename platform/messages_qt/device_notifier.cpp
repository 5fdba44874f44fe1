/*
 * Reads the kernel's uevent datagrams from a netlink socket and turns those about ttys and whole
 * USB devices into device_change values. The constructor binds the socket and hands it to a
 * QSocketNotifier; each activation runs receive(), which drains the socket and passes every
 * complete datagram with its sender's port to parse_uevent(). The parser keeps no state, so it
 * works without a socket. The descriptor and port become members only once binding has succeeded,
 * which is what active() relies on.
 */
#include "platform/messages_qt/device_notifier.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/logging/logger.h"

namespace platform {

namespace {

// The value of "KEY=" among the NUL-separated fields after the header.
std::optional<std::string_view> field(std::string_view fields, std::string_view key)
{
    size_t at = 0;
    while (at < fields.size()) {
        size_t end = fields.find('\0', at);
        if (end == std::string_view::npos) end = fields.size();
        const std::string_view entry = fields.substr(at, end - at);
        // The length test comes first so that entry[key.size()] is in range. The '=' test keeps
        // "DEV" from matching "DEVNAME=ttyS0". An entry "KEY=" gives an empty value, not nullopt.
        if (entry.size() > key.size() && entry.substr(0, key.size()) == key && entry[key.size()] == '=')
            return entry.substr(key.size() + 1);
        at = end + 1;
    }
    return std::nullopt;
}

// "PRODUCT=" of a USB device: vendor/product/bcdDevice in hexadecimal
// without leading zeros.
std::optional<std::pair<unsigned, unsigned>> usb_ids(std::string_view product)
{
    const std::string text(product);
    unsigned vendor = 0, id = 0, bcd = 0;
    char end = 0;
    // The trailing %c catches leftover text: "1209/a0b/100" converts three items and passes,
    // "1209/a0b/100z" converts four and is refused.
    if (std::sscanf(text.c_str(), "%x/%x/%x%c", &vendor, &id, &bcd, &end) != 3) return std::nullopt;
    if (vendor > 0xFFFF || id > 0xFFFF) return std::nullopt;
    return std::pair{vendor, id};
}

}  // namespace

std::optional<device_change> parse_uevent(std::string_view datagram, uint32_t sender_port)
{
    if (sender_port != 0) return std::nullopt;
    // The kernel's form: "add@/devices/...\0ACTION=add\0SUBSYSTEM=...\0...".
    const size_t header_end = datagram.find('\0');
    // udev's own messages start with "libudev" and a NUL, so they have no '@' in the first field
    // and stop here.
    if (header_end == std::string_view::npos || datagram.substr(0, header_end).find('@') == std::string_view::npos)
        return std::nullopt;
    const std::string_view fields = datagram.substr(header_end + 1);
    const auto action = field(fields, "ACTION");
    const auto subsystem = field(fields, "SUBSYSTEM");
    if (!action || !subsystem) return std::nullopt;
    device_change change;
    if (*action == "add")
        change.arrival = true;
    else if (*action == "remove")
        change.arrival = false;
    else
        return std::nullopt;
    if (*subsystem == "tty") {
        const auto name = field(fields, "DEVNAME");
        if (!name || name->empty()) return std::nullopt;
        change.what = device_change::kind::port;
        change.name = std::string(*name);
        return change;
    }
    // Plugging in one device also announces its interfaces, as usb_interface; taking only
    // usb_device gives one change per device. A missing DEVTYPE compares unequal.
    if (*subsystem == "usb" && field(fields, "DEVTYPE") == std::optional<std::string_view>("usb_device")) {
        const auto product = field(fields, "PRODUCT");
        if (!product) return std::nullopt;
        const auto ids = usb_ids(*product);
        if (!ids) return std::nullopt;
        char name[64];
        // "1209/a0b/100" becomes vid_1209&pid_0a0b. The ids have at most four digits each, so the
        // text fits the buffer. DEVPATH, added below, tells two devices of the same model apart.
        std::snprintf(name, sizeof name, "\\\\?\\usb#vid_%04x&pid_%04x#", ids->first, ids->second);
        change.what = device_change::kind::device_interface;
        change.name = name;
        if (const auto path = field(fields, "DEVPATH")) change.name += std::string(*path);
        return change;
    }
    return std::nullopt;
}

device_notifier::device_notifier(std::function<void(const device_change&)> on_change)
    : on_change_(std::move(on_change))
{
    // Non-blocking, because receive() reads until recvmsg fails; a blocking socket would hang the
    // Qt thread there.
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) {
        logging::warning("device notifications not available");
        return;
    }
    // nl_pid stays 0, so the kernel picks a port id at bind and getsockname reads it back.
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's own announcements
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Without the group (e.g. in a namespace without uevents) the socket
        // still takes datagrams sent to it, which are refused anyway.
        address = {};
        address.nl_family = AF_NETLINK;
        length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            logging::warning("device notifications not available");
            close(fd);
            return;
        }
    }
    fd_ = fd;
    port_ = address.nl_pid;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { receive(); });
}

device_notifier::~device_notifier()
{
    // The notifier goes first, so that Qt does not watch a descriptor that is already closed.
    notifier_.reset();
    if (fd_ >= 0) close(fd_);
}

void device_notifier::receive()
{
    std::vector<char> buffer(8192);
    for (;;) {
        sockaddr_nl from{};
        iovec part{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t n = recvmsg(fd_, &message, 0);
        // The usual way out: EAGAIN once the queue is empty.
        if (n <= 0) return;
        // A cut datagram may have lost fields or end in the middle of a value, so it is dropped
        // whole.
        if ((message.msg_flags & MSG_TRUNC) != 0) continue;
        const auto change = parse_uevent(std::string_view(buffer.data(), size_t(n)), from.nl_pid);
        if (change && on_change_) on_change_(*change);
    }
}

}  // namespace platform
