#pragma once
// The COM port of a KIRT interface: 38400 baud 8N1 and the packet receive
// machine, which hands every complete, valid packet to its owner on the port
// thread.

#include <array>
#include <chrono>
#include <cstdint>

#include "server/transports/serial/kirt_packet.h"
#include "server/transports/serial/serial_port.h"

namespace server {

class kirt_packet_sink {
public:
    virtual void on_kirt_packet(const kirt_packet& packet) = 0;
    // The interface is gone (unplugged); nothing more will arrive.
    virtual void on_kirt_port_lost() {}

protected:
    ~kirt_packet_sink() = default;
};

class Serial_KIRT_Port final : public CSerialPort {
public:
    Serial_KIRT_Port(uint32_t port, kirt_packet_sink* owner);
    ~Serial_KIRT_Port() override;

    // Opens the port (unless it is open) and switches it to 38400 baud.
    bool OpenKirtPort();
    bool write_packet(const kirt_packet& packet);

    bool OnBytes(const uint8_t* bytes, size_t length, int mode) override;
    void OnHangup() override;
    // The receive machine alone, for one byte.
    void receive_byte(uint8_t byte);

private:
    uint32_t port_;
    kirt_packet_sink* owner_;
    std::chrono::steady_clock::time_point last_byte_{};
    size_t position_ = 0;
    std::array<uint8_t, kirt_max_packet_size> buffer_{};
};

}  // namespace server
