#pragma once
// One COM port: the fixed line set-up, a port thread that receives, writes
// with an optional wait for a fixed-length answer (the answer capture), and
// a per-byte hand-over of everything else to the subclasses.
//
// The port thread waits (poll) on the device and on an eventfd that stands
// for the shutdown and write-request signals.  A device that hangs up (a USB
// adapter unplugged, the other end of a pty closed) ends the thread; IsOpen
// is then false and the owner reopens the port.
//
// Subclasses that override OnBytes must call Close() in their own
// destructor, so that the port thread never calls into a destroyed part.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

// Line-mode codes of Open and SetLineMode.
inline constexpr uint32_t line_mode_rts = 256;  // DTR clear, RTS set
inline constexpr uint32_t line_mode_dtr = 512;  // DTR set, RTS clear
inline constexpr uint32_t rx_char_event = 0x0001;
inline constexpr size_t serial_buffer_size = 512;
// Writes of this length and more go through the port thread and never await an answer.
inline constexpr size_t queued_write_threshold = 500;
inline constexpr uint32_t serial_thread_start_timeout_ms = 3000;
inline constexpr uint32_t serial_write_timeout_ms = 1000;

// Parity and stop bits in SetBautRate's numbering.
inline constexpr int parity_none = 0, parity_odd = 1, parity_even = 2;
inline constexpr int one_stop_bit = 0, two_stop_bits = 2;

class CSerialPort {
public:
    CSerialPort() = default;
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // mode 1: a byte for the armed capture, false once it is complete;
    // mode 0: received bytes for the subclass (calls OnByte per byte).
    virtual bool OnBytes(const uint8_t* bytes, size_t length, int mode);
    virtual void OnByte(uint8_t) {}
    // On the port thread, when the device hung up and the thread ends.
    virtual void OnHangup() {}

    // Parity 'N', 'O' or 'E'; stop bits 1 or 2.  False only when the device
    // cannot be opened; a set-up step that fails is logged and skipped.
    bool Open(uint32_t port, uint32_t baud_rate, char parity, int data_bits, int stop_bits, uint32_t event_mask,
              size_t buffer_size, uint32_t line_mode);
    // 19200 baud 8N1, character events, 512-byte buffers, DTR clear and RTS set.
    bool open_standard(uint32_t port);
    int Close();
    bool IsOpen() const;

    bool SetBautRate(uint32_t baud_rate, int data_bits, int parity, int stop_bits);
    bool SetDtr(bool on);
    bool SetRts(bool on);
    bool SetLineMode(uint32_t code);

    // Non-zero on success.  With wait_answer, waits up to timeout_ms for
    // answer_length bytes (at most the buffer size; a longer request is
    // refused) and fails when fewer came.
    int Write(const uint8_t* data, size_t length, bool wait_answer = false, size_t answer_length = 0,
              uint32_t timeout_ms = 0);
    // Copies up to length bytes of the last capture; returns how many it stored.
    size_t ReadAnswer(uint8_t* buffer, size_t length);

    uint32_t port_number() const { return port_; }
    size_t buffer_size() const { return buffer_size_; }

private:
    void port_thread_main();
    void drain();
    void queued_write();
    bool write_all(const uint8_t* data, size_t length);
    bool apply_line_mode(uint32_t code);
    bool modem_line(int line, bool on);
    void log_error(int error) const;
    void wake();

    int fd_ = -1;
    int wake_fd_ = -1;
    uint32_t port_ = 0;
    size_t buffer_size_ = serial_buffer_size;
    std::thread thread_;
    std::atomic<bool> alive_{false};
    std::atomic<bool> stop_{false};
    bool modem_lines_unsupported_logged_ = false;
    bool hung_up_ = false;  // port thread only

    // Guards the device's settings, the capture and the queued write.
    mutable std::mutex io_lock_;
    std::condition_variable io_changed_;
    std::mutex write_lock_;  // one writer on the device at a time
    bool started_ = false;
    std::vector<uint8_t> answer_;
    size_t captured_ = 0;
    size_t expected_ = 0;  // 0 = capture off
    bool answered_ = false;
    std::vector<uint8_t> queued_;
    bool write_requested_ = false;
};

}  // namespace server
