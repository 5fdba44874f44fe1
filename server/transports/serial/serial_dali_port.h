#pragma once
// The COM port of a serial DALI interface: detects what is connected, frames
// sends for the two serial interface generations, and parses the frames the
// interfaces send back, handing them to the owning interface device.
//
// Frames on the wire end with the XOR of all their preceding bytes:
//   type 8: command, 0, 0, 0, data 15..8, data 7..0, XOR     (answer 3 bytes)
//   type 9: command, data 23..16, 15..8, 7..0, XOR           (answer 5 bytes)
// Received frames, by the high nibble of their first byte:
//   2: kind 6, 3 bytes   4: kind 7, 4 bytes   5: kind 8, 3 bytes
//   6: kind 9, 5 bytes   F: kind 12, 6 bytes (XOR over bytes 0..3)   7: ignored

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "server/transports/serial/serial_port.h"

namespace server {

class TemplateDevice;

// Detection results beside the interface types.
inline constexpr int32_t detect_nothing = -2;
inline constexpr int32_t detect_cannot_open = -1;

inline constexpr uint32_t fast_probe_timeout_ms = 100;
inline constexpr uint32_t slow_probe_timeout_ms = 1000;
inline constexpr uint32_t frame_answer_timeout_ms = 100;

class SerialDaliDevice : public CSerialPort {
public:
    // owner: receives parsed frames; none for a detection-only object.
    SerialDaliDevice(uint32_t port, TemplateDevice* owner);
    ~SerialDaliDevice() override;

    int32_t Detect();
    int32_t detected_type() const { return detected_type_; }

    // 0 when nothing can be framed (no detection yet, port closed); 1 for a
    // detected type without framing of its own.
    virtual int WriteFrame(uint8_t command, uint8_t unused, uint32_t data, bool wait_answer);

    bool OnBytes(const uint8_t* bytes, size_t length, int mode) override;

    // The frame parser alone, for one received byte.
    void parse_byte(uint8_t byte);

private:
    int write_dsi_extended(uint8_t command, uint32_t data, bool wait_answer);

    uint32_t port_;
    TemplateDevice* owner_;
    int32_t detected_type_ = 1;
    // A frame cut short is abandoned when a new frame is written or the line
    // was quiet for a while, so that it cannot swallow the next answer.
    std::atomic<bool> restart_parser_{false};
    std::chrono::steady_clock::time_point last_byte_{};
    size_t position_ = 0;
    size_t expected_length_ = 0;
    int32_t kind_ = 0;
    std::array<uint8_t, 50> frame_{};
};

// The two frame forms (also used by the detection probes).
std::array<uint8_t, 7> serial_frame_8(uint8_t command, uint32_t data);
std::array<uint8_t, 5> serial_frame_9(uint8_t command, uint32_t data);

// Runs the detection on a COM port with a temporary port object; the port is
// closed again afterwards.
int32_t detect_com_port(uint32_t port);

}  // namespace server
