#pragma once
// Scripted interfaces for the far end of a test pty: a serial DALI interface
// of either generation, a bus monitor, and a KIRT interface.  They answer
// only at the line rate their real counterparts use.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "server/transports/peers/iec_gear_bus.h"
#include "server/transports/serial/tests/pty_peer.h"

namespace serial_test {

enum class serial_kind { sdi, sdi_plus, monitor, silent };

// The DALI line behind a scripted interface in gear mode: its 16-bit forward
// frames reach control gear as IEC 62386-102 has them, and a test may spoil
// the line for chosen frames.
class gear_line {
public:
    static constexpr int no_answer = -1;
    static constexpr int framing_error = -3;

    explicit gear_line(iec_gear::gear_bus& bus) : bus_(bus) {}
    // One forward frame as the interface put it on the line; `twice`: the
    // interface's own send-twice (one request, two frames on the line).
    // The backward frame's byte, `no_answer` or `framing_error`.
    int forward(uint16_t frame, bool twice);
    // The next backward frame to `frame` is garbled into a framing error.
    void garble_next_answer_to(uint16_t frame);
    // The gear hear `frame` but no backward frame reaches the interface.
    void leave_unanswered(uint16_t frame);
    void answer_again();
    // Frames on the line (a frame sent twice counts twice) since the last reset.
    size_t frames() const;
    void reset_frames();
    iec_gear::gear_bus& bus() { return bus_; }

private:
    iec_gear::gear_bus& bus_;
    mutable std::mutex lock_;
    std::multiset<uint16_t> garbled_;
    std::set<uint16_t> unanswered_;
    size_t frames_ = 0;
};

class serial_dali_peer {
public:
    serial_dali_peer(pty_peer& pty, serial_kind kind, gear_line* line = nullptr);
    ~serial_dali_peer() { pty_.stop_reading(); }
    // Answers of 16-bit forward frames (without a gear line).
    std::map<uint16_t, uint8_t> answers;
    // About every second answer gets one stray byte at a random place and
    // goes out a byte at a time at the line's pace, as a noisy line delivers it.
    std::atomic<bool> garble{false};
    // First byte of the SDI's answers (its two low bits 1: a backward frame).
    std::atomic<uint8_t> answer_status{0x51};
    // The next answer comes this late (after its capture gave up).
    std::atomic<int> delay_next_answer_ms{0};
    // The next answer comes with a stray byte in front, its last byte a moment later.
    std::atomic<bool> stray_before_next_answer{false};
    // 16-bit frames seen (command byte, data), in order.
    std::vector<std::pair<uint8_t, uint32_t>> frames() const;

private:
    void on_bytes(pty_peer& pty, const std::vector<uint8_t>& bytes);
    void answer(pty_peer& pty, std::vector<uint8_t> bytes);
    std::vector<uint8_t> gear_answer(uint16_t frame);
    pty_peer& pty_;
    serial_kind kind_;
    gear_line* line_ = nullptr;
    uint32_t random_ = 0x2545F491;
    std::vector<uint8_t> buffer_;
    std::chrono::steady_clock::time_point last_{};
    mutable std::mutex lock_;
    std::vector<std::pair<uint8_t, uint32_t>> frames_;
};

struct kirt_identity {
    uint32_t firmware = 0x010203;
    uint8_t hardware_kind = 0x21;
    uint64_t product_code = 0x0000AABBCCDD;
    uint64_t serial = 0x1122334455667788;
    std::array<uint8_t, 24> auth_constant{};
    bool answers_identification = true;
    bool bootloader = false;
};

class kirt_peer {
public:
    kirt_peer(pty_peer& pty, kirt_identity identity, gear_line* line = nullptr);
    ~kirt_peer() { pty_.stop_reading(); }
    std::map<uint16_t, uint8_t> answers;  // 16-bit queries (without a gear line)
    std::atomic<int> frame_error{-1};      // >= 0: answer frame sends with this error byte
    std::atomic<int> lose_answers{0};      // answer reports (of queries) that never arrive
    std::atomic<int> authentications{0};
    std::vector<std::vector<uint8_t>> packets() const;
    uint16_t last_tick() const { return tick_; }
    // A measurement event for the last reported frame.
    void send_measurement(const std::array<uint8_t, 4>& values, bool right_tick = true);
    static std::vector<uint8_t> packet(uint8_t type, const std::vector<uint8_t>& payload);

private:
    void on_bytes(pty_peer& pty, const std::vector<uint8_t>& bytes);
    void handle(pty_peer& pty, const std::vector<uint8_t>& p);
    std::vector<uint8_t> report(uint8_t status, uint8_t sequence, const std::vector<uint8_t>& data);

    pty_peer& pty_;
    kirt_identity id_;
    gear_line* line_ = nullptr;
    std::vector<uint8_t> buffer_;
    std::array<uint8_t, 3> settings_{0xFF, 0xFF, 0x05};
    uint8_t sequence_ = 10;
    std::atomic<uint16_t> tick_{1000};
    mutable std::mutex lock_;
    std::vector<std::vector<uint8_t>> packets_;
};

}  // namespace serial_test
