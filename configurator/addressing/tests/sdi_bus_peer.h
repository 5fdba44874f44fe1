#pragma once
// The far end of a serial interface (SDI) on a pty for the end-to-end tests:
// 7-byte frames in (command, three bytes, the 16-bit frame, check byte), a
// 3-byte status out for each, and a bus of simulated gear behind it. The
// interface sends a send-twice frame as two frames; the gear take such a
// command only when the copy follows at once, as on a DALI bus.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "configurator/bus/sim_bus.h"
#include "server/transports/serial/tests/pty_peer.h"

namespace sdi_test {

inline constexpr int gear_frame_type = 951;
inline constexpr int twice_frame_flag = 0x20000;
inline constexpr int no_dtr_flag = 0x200;

inline uint8_t xor_of(const std::vector<uint8_t>& b, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= b[i];
    return x;
}

class sdi_bus_peer {
public:
    explicit sdi_bus_peer(serial_test::pty_peer& pty)
    {
        bus.slow_mode = false;
        pty.start([this](serial_test::pty_peer& p, const std::vector<uint8_t>& bytes) { on_bytes(p, bytes); });
    }
    DALISimBus bus;
    std::mutex lock;
    std::vector<uint16_t> words;  // every frame that came down the line, in order
    // Further send-twice frames: application extended configuration
    // commands of the device type enabled before them.
    std::function<bool(uint8_t device_type, uint16_t word)> extra_twice;

private:
    static bool wants_twice(uint16_t w)
    {
        const uint8_t a = static_cast<uint8_t>(w >> 8), op = static_cast<uint8_t>(w);
        if (a == 0xA5 || a == 0xA7) return true;
        const bool special = a >= 0xA0 && a <= 0xCB;
        return !special && (a & 1) && op >= 32 && op <= 129;
    }
    void reply(serial_test::pty_peer& p, int result)
    {
        std::vector<uint8_t> r;
        if (result >= 0)
            r = {0x51, static_cast<uint8_t>(result)};
        else if (result == -3)
            r = {0x53, 0x00};
        else
            r = {0x50, 0x00};
        r.push_back(xor_of(r, r.size()));
        p.send(r);
    }
    void on_bytes(serial_test::pty_peer& p, const std::vector<uint8_t>& bytes)
    {
        std::lock_guard guard(lock);
        // The SDI listens at 19200 baud only (the other generation's probes
        // come at another rate).
        if (p.baud() != 19200) {
            buffer_.clear();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ > std::chrono::milliseconds(20)) buffer_.clear();
        last_ = now;
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        while (buffer_.size() >= 7) {
            if (xor_of(buffer_, 6) != buffer_[6]) {
                buffer_.erase(buffer_.begin());
                continue;
            }
            const uint8_t command = buffer_[0];
            const uint16_t word = static_cast<uint16_t>(buffer_[4] << 8 | buffer_[5]);
            buffer_.erase(buffer_.begin(), buffer_.begin() + 7);
            if (command != 0xC0) words.push_back(word);
            if (command == 0xC0) {  // the interface probe
                reply(p, -2);
                continue;
            }
            // The line carries DTR values as frames of their own.
            int flags = no_dtr_flag;
            const bool enable = (word >> 8) == 0xC1;
            const bool twice =
                wants_twice(word) || (!enable && extra_twice && enabled_type_ && extra_twice(*enabled_type_, word));
            if (twice) {
                const bool copy = pending_ && *pending_ == word && now - pending_time_ < std::chrono::milliseconds(100);
                if (!copy) {
                    pending_ = word;
                    pending_time_ = now;
                    reply(p, -2);
                    continue;
                }
                flags |= twice_frame_flag;
            }
            pending_.reset();
            if (enable)
                enabled_type_ = static_cast<uint8_t>(word);
            else
                enabled_type_.reset();
            reply(p, bus.send_bus_data(gear_frame_type, word, flags, 0, 0, 0));
        }
    }
    std::vector<uint8_t> buffer_;
    std::chrono::steady_clock::time_point last_{};
    std::optional<uint16_t> pending_;
    std::optional<uint8_t> enabled_type_;
    std::chrono::steady_clock::time_point pending_time_{};
};

}  // namespace sdi_test
