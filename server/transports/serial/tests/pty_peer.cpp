#include "server/transports/serial/tests/pty_peer.h"

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/registry/registry.h"
#include "platform/serial_names/serial_names.h"

namespace serial_test {

namespace {

// The folder goes when the test process ends.
struct private_folder {
    std::string path;
    ~private_folder()
    {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

void use_private_registry()
{
    static private_folder folder;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string name = (std::filesystem::temp_directory_path() / "serial-tests-XXXXXX").string();
        if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp");
        folder.path = name;
        setenv("XDG_CONFIG_HOME", name.c_str(), 1);
    });
}

pty_peer::pty_peer(int com_number) : com_number_(com_number)
{
    use_private_registry();
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) throw std::runtime_error("openpty");
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name;
    stop_fd_ = eventfd(0, EFD_NONBLOCK);
    platform::HKEY key = nullptr;
    platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, platform::com_ports_key, 0, nullptr, 0,
                              platform::KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const std::string value = "COM" + std::to_string(com_number);
    platform::RegSetValueExA(key, value.c_str(), 0, platform::REG_SZ,
                             reinterpret_cast<const uint8_t*>(path_.c_str()), uint32_t(path_.size() + 1));
    platform::RegCloseKey(key);
}

pty_peer::~pty_peer()
{
    unplug();
    if (slave_ >= 0) close(slave_);
    if (stop_fd_ >= 0) close(stop_fd_);
}

void pty_peer::start(handler on_bytes)
{
    handler_ = std::move(on_bytes);
    thread_ = std::thread([this] { reader(); });
}

void pty_peer::reader()
{
    uint8_t chunk[1024];
    for (;;) {
        pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {master_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents) return;
        if (!(fds[1].revents & POLLIN)) continue;
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) continue;
        std::vector<uint8_t> bytes(chunk, chunk + n);
        {
            std::lock_guard lock(lock_);
            received_.insert(received_.end(), bytes.begin(), bytes.end());
        }
        if (handler_) handler_(*this, bytes);
    }
}

void pty_peer::send(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
}

uint32_t pty_peer::baud() const
{
    termios t{};
    tcgetattr(slave_, &t);
    switch (cfgetospeed(&t)) {
    case B19200: return 19200;
    case B38400: return 38400;
    case B9600: return 9600;
    default: return 0;
    }
}

void pty_peer::stop_reading()
{
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    [[maybe_unused]] auto w = write(stop_fd_, &one, sizeof one);
    thread_.join();
    uint64_t count = 0;
    [[maybe_unused]] auto r = read(stop_fd_, &count, sizeof count);
}

void pty_peer::unplug()
{
    stop_reading();
    const bool was_plugged = master_ >= 0;
    if (master_ >= 0) close(master_);
    master_ = -1;
    // Gone from the system's port list as well, as an unplugged device is: a
    // later pty may get the same device name, and what still looks for this
    // COM number must not take that one for it.
    if (was_plugged) forget_com_entry();
    // The pty is gone once nobody holds its device end either.
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
}

void pty_peer::forget_com_entry()
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, platform::com_ports_key, 0, platform::KEY_ALL_ACCESS,
                                &key) != platform::ERROR_SUCCESS)
        return;
    const std::string value = "COM" + std::to_string(com_number_);
    char named[256] = {};
    platform::DWORD size = sizeof named - 1;
    // Only while the entry still names this pty: a newer one on the same COM
    // number keeps its own.
    if (platform::RegQueryValueExA(key, value.c_str(), nullptr, nullptr, reinterpret_cast<uint8_t*>(named), &size) ==
            platform::ERROR_SUCCESS &&
        path_ == named)
        platform::RegDeleteValueA(key, value.c_str());
    platform::RegCloseKey(key);
}

std::vector<uint8_t> pty_peer::received() const
{
    std::lock_guard lock(lock_);
    return received_;
}

bool pty_peer::wait_delivered(int timeout_ms) const
{
    const bool read = wait_for(
        [&] {
            int queued = 0;
            return slave_ < 0 || (ioctl(slave_, FIONREAD, &queued) == 0 && queued == 0);
        },
        timeout_ms);
    // What was read is handled right after.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read;
}

bool wait_for(const std::function<bool()>& pred, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace serial_test
