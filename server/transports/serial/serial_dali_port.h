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
#include <optional>

#include "server/transports/serial/serial_port.h"

namespace server {

class TemplateDevice;

// Detection results beside the interface types.
inline constexpr int32_t detect_nothing = -2;
inline constexpr int32_t detect_cannot_open = -1;

inline constexpr uint32_t fast_probe_timeout_ms = 100;
inline constexpr uint32_t slow_probe_timeout_ms = 1000;
inline constexpr uint32_t frame_answer_timeout_ms = 100;

// Resynchronising a line that fell out of step: what comes is dropped until
// the line was quiet this long (an answer that missed its capture still
// arrives within it), or at most the limit.
inline constexpr std::chrono::milliseconds resync_quiet{60};
inline constexpr std::chrono::milliseconds resync_limit{300};

// Kind and length of a received frame, by its first byte; none for a byte
// that starts no frame.
struct serial_frame_shape {
    int32_t kind;
    size_t length;
};
std::optional<serial_frame_shape> serial_frame_shape_of(uint8_t first);
// A complete, undamaged frame of exactly `length` bytes (the form of every
// captured answer of a frame write).
bool serial_frame_well_formed(const uint8_t* bytes, size_t length);

class SerialDaliDevice : public CSerialPort {
public:
    // owner: receives parsed frames; none for a detection-only object.
    SerialDaliDevice(uint32_t port, TemplateDevice* owner);
    ~SerialDaliDevice() override;

    int32_t Detect();
    int32_t detected_type() const { return detected_type_; }

    // 0 when nothing can be framed (no detection yet, port closed); 1 for a
    // detected type without framing of its own.  With wait_answer, 0 also
    // when the captured answer is not a whole, undamaged frame.
    virtual int WriteFrame(uint8_t command, uint8_t unused, uint32_t data, bool wait_answer);

    // A port whose answers came garbled, short or late may still have bytes
    // of them on the way, which would be taken for the next frame's answer:
    // it is resynchronised (those bytes dropped) before its next write.
    void mark_out_of_step() { out_of_step_ = true; }
    bool out_of_step() const { return out_of_step_; }
    void resynchronise_if_needed();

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
    std::atomic<std::chrono::steady_clock::time_point> last_byte_{};
    std::atomic<bool> out_of_step_{false};
    std::atomic<bool> discarding_{false};
    // The last frame written without capture has had no answer yet.
    std::atomic<bool> answer_outstanding_{false};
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
