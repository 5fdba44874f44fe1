#pragma once
// The DALI-2 USB interfaces' bootloader link: `Y` packets (the interfaces'
// KIRT packet framing: 0x59, command or status, n, n data bytes, XOR) over the interface's
// own virtual COM port, or relayed by the interface through the bus server's
// generic data. The byte port is an interface so that the protocol runs
// against a peer on a pty in the tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace y_protocol {
inline constexpr uint8_t start = 0x59;
inline constexpr uint8_t ok = 0x0B;
inline constexpr uint8_t bootloader_runs = 0x0A;
inline constexpr uint8_t enter = 0x05;
inline constexpr uint8_t finish = 0x06;
inline constexpr uint8_t query = 0x0C;
inline constexpr uint8_t jump = 0x0D;
inline constexpr uint8_t load_part = 0x0E;
inline constexpr uint8_t erase = 0x0F;
inline constexpr uint8_t program = 0x10;
inline constexpr uint8_t info = 0x14;
inline constexpr uint8_t ping = 0x2C;
inline constexpr unsigned part_size = 128;
}  // namespace y_protocol

// A packet with n = the number of data bytes.
std::vector<uint8_t> y_packet(uint8_t command, const std::vector<uint8_t>& data = {});
// A whole packet whose length byte and checksum fit (at least 4 bytes).
bool y_packet_valid(const uint8_t* bytes, size_t count);
// 0xA5 XOR every byte of the block.
uint8_t y_block_checksum(const uint8_t* block, size_t count);

// A raw, exclusively opened byte link.
class byte_port {
public:
    virtual ~byte_port() = default;
    // false when not all bytes went out within the time.
    virtual bool write_all(const uint8_t* bytes, size_t count, unsigned timeout_ms) = 0;
    // Waits up to timeout_ms for bytes: the count read (at most `count`),
    // 0 when none came, -1 on an error of the link.
    virtual int read_some(uint8_t* buffer, size_t count, unsigned timeout_ms) = 0;
    // Drops what was received and not read yet.
    virtual void clear_input() = 0;
};

// A serial device node in raw mode, opened exclusively (TIOCEXCL and an
// advisory lock); nothing and the system's error text in `error` on failure.
std::unique_ptr<byte_port> open_serial_byte_port(const std::string& node, std::string* error);

class com_port_link {
public:
    com_port_link(std::unique_ptr<byte_port> port, std::function<void(unsigned)> sleep);
    // Sends 0x59, payload, XOR; up to three attempts. The whole reply, or
    // nothing (also when no reply is expected).
    std::optional<std::vector<uint8_t>> exchange(const std::vector<uint8_t>& payload, unsigned timeout_ms,
                                                 bool expect_reply);
    bool read_exact(uint8_t* buffer, size_t count, unsigned timeout_ms);

private:
    std::unique_ptr<byte_port> port_;
    std::function<void(unsigned)> sleep_;
};
