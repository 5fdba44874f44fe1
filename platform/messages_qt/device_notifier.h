#pragma once
// Arrival and removal of serial ports and USB devices, as the kernel
// announces them on its uevent netlink socket, turned into calls on the Qt
// thread. USB devices are named the way the interface scan names them
// ("\\?\usb#vid_xxxx&pid_xxxx#..."), serial ports by their device name.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace platform {

struct device_change {
    enum class kind { port, device_interface };
    kind what = kind::port;
    bool arrival = true;  // false: removal completed
    std::string name;
    bool operator==(const device_change&) const = default;
};

// One uevent datagram, as received from netlink port `sender_port`. Only the
// kernel (port 0) is believed: any local process may send to our socket.
// Events other than the addition or removal of a tty or of a whole USB
// device give nothing.
std::optional<device_change> parse_uevent(std::string_view datagram, uint32_t sender_port);

class device_notifier {
public:
    // A socket that cannot be opened leaves the notifier inactive: no
    // device changes are told.
    explicit device_notifier(std::function<void(const device_change&)> on_change);
    ~device_notifier();
    device_notifier(const device_notifier&) = delete;
    device_notifier& operator=(const device_notifier&) = delete;

    bool active() const { return fd_ >= 0; }
    // Our netlink port id (0 when inactive).
    uint32_t port() const { return port_; }

private:
    void receive();

    std::function<void(const device_change&)> on_change_;
    int fd_ = -1;
    uint32_t port_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
