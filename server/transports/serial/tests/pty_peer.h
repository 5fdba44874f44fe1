#pragma once
// The far end of a COM port for tests: a pty pair whose device end is
// registered as COM n in a private registry, with a reader thread that hands
// what the port under test writes to a scripted interface.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace serial_test {

// Points the registry at a fresh folder of this process (once).
void use_private_registry();

class pty_peer {
public:
    using handler = std::function<void(pty_peer&, const std::vector<uint8_t>&)>;

    explicit pty_peer(int com_number);
    ~pty_peer();
    pty_peer(const pty_peer&) = delete;
    pty_peer& operator=(const pty_peer&) = delete;

    void start(handler on_bytes);
    // Ends the reading thread (the pty stays open): a peer calls it before
    // it goes, so that no bytes reach a handler that is gone.
    void stop_reading();
    void send(const std::vector<uint8_t>& bytes);
    // The line rate the port under test has set.
    uint32_t baud() const;
    // Closes the far end, as when the interface is unplugged; its COM
    // number leaves the port list.
    void unplug();
    std::vector<uint8_t> received() const;
    // Waits until the port under test has read everything sent to it.
    bool wait_delivered(int timeout_ms) const;
    const std::string& device_path() const { return path_; }

private:
    void reader();
    void forget_com_entry();

    int com_number_ = 0;
    int master_ = -1;
    int slave_ = -1;
    int stop_fd_ = -1;
    std::string path_;
    std::thread thread_;
    handler handler_;
    mutable std::mutex lock_;
    std::vector<uint8_t> received_;
};

// Blocks until pred holds or timeout_ms passed; true when it holds.
bool wait_for(const std::function<bool()>& pred, int timeout_ms);

}  // namespace serial_test
