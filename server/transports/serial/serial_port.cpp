/*
 * Runs one serial device with a port thread that polls for input and for wake-ups, while callers
 * write from their own threads. Short writes go straight to the device under write_lock_; long
 * ones are parked under io_lock_ and sent by the port thread after wake. Received chunks feed the
 * capture that Write armed, or go to OnBytes with mode 0 when none is armed. Where both locks are
 * held, write_lock_ is taken first. Close stops the thread before it closes the descriptors that
 * the thread polls.
 */
#include "server/transports/serial/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/logging/logger.h"
#include "platform/serial_names/serial_names.h"

namespace server {

namespace {

struct baud_entry {
    uint32_t rate;
    speed_t code;
};
// A rate missing from this table makes set_line fail, so 14400 is refused, not rounded to a
// neighbour.
constexpr baud_entry baud_rates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},   {9600, B9600},
                                     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
                                     {230400, B230400}, {460800, B460800}};

// Leaves code untouched when the rate is unknown, so callers must check the result before using
// it.
bool speed_code(uint32_t rate, speed_t& code)
{
    for (const auto& e : baud_rates)
        if (e.rate == rate) return code = e.code, true;
    return false;
}

tcflag_t data_bits_flag(int bits)
{
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    // Any other number means 8 bits.
    default: return CS8;
    }
}

// Line settings of a termios record: rate, data bits, parity, two stop bits.
bool set_line(termios& t, uint32_t baud_rate, int data_bits, char parity, bool two_stop)
{
    speed_t code;
    if (!speed_code(baud_rate, code)) return false;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    // The character size is a field of several bits, so the old size must be cleared before the
    // new one is or-ed in; otherwise the two would mix.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= data_bits_flag(data_bits);
    if (parity == 'E' || parity == 'e') t.c_cflag |= PARENB;
    // PARODD only selects the kind of parity, so odd parity needs PARENB too. Letters other than E
    // and O leave parity off.
    if (parity == 'O' || parity == 'o') t.c_cflag |= PARENB | PARODD;
    if (two_stop) t.c_cflag |= CSTOPB;
    return true;
}

}  // namespace

// A std::thread destroyed while still joinable ends the program, so the port thread is dealt with
// before the members go.
CSerialPort::~CSerialPort() { Close(); }

void CSerialPort::log_error(int error) const { logging::error("CSerialPort error {}, COM{}", error, port_); }

// Adds one to the eventfd counter, which makes the port thread's poll return. Several wake-ups may
// merge into one, so the caller sets its flag (stop_ or write_requested_) first. EAGAIN means the
// counter is full and thus already readable, so nothing is lost.
void CSerialPort::wake()
{
    const uint64_t one = 1;
    if (wake_fd_ >= 0 && ::write(wake_fd_, &one, sizeof one) < 0 && errno != EAGAIN) log_error(errno);
}

bool CSerialPort::open_standard(uint32_t port)
{
    return Open(port, 19200, 'N', 8, 1, rx_char_event, serial_buffer_size, line_mode_rts);
}

bool CSerialPort::Open(uint32_t port, uint32_t baud_rate, char parity, int data_bits, int stop_bits, uint32_t,
                       size_t buffer_size, uint32_t line_mode)
{
    // An object may be opened again: this first ends the earlier port thread and releases its
    // descriptors.
    Close();
    port_ = port;
    // A size of 0 becomes 1, so answer_ is never empty.
    buffer_size_ = std::max<size_t>(buffer_size, 1);
    const std::string path = platform::com_port_path(int(port));
    if (path.empty()) return false;
    // O_NONBLOCK keeps open from waiting for a carrier and gives write_all the EAGAIN on which its
    // timeout depends. O_NOCTTY keeps the device from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        logging::info("COM{} ({}) cannot be opened: {}", port, path, std::strerror(errno));
        return false;
    }
    // Unshared, as a COM port is: a second process gets "busy".
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        logging::info("COM{} ({}) is in use by another program", port, path);
        ::close(fd);
        return false;
    }
    {
        std::lock_guard lock(io_lock_);
        fd_ = fd;
        answer_.assign(buffer_size_, 0);
        queued_.clear();
        captured_ = expected_ = 0;
        // started_ must be false again before the new thread runs, or the wait at the end of Open
        // would return at once.
        answered_ = write_requested_ = started_ = false;
        termios t{};
        if (::tcgetattr(fd_, &t) != 0) {
            log_error(errno);
        } else {
            ::cfmakeraw(&t);
            t.c_cflag |= CLOCAL | CREAD;
            // RTS is driven by modem_line, so the driver's hardware flow control must not use it.
            t.c_cflag &= ~CRTSCTS;
            // Binary frames may contain 0x11 and 0x13, which software flow control would treat as
            // XON and XOFF.
            t.c_iflag &= ~(IXON | IXOFF | IXANY);
            // Reads return at once with what is buffered.
            t.c_cc[VMIN] = 0;
            t.c_cc[VTIME] = 0;
            if (!set_line(t, baud_rate, data_bits, parity, stop_bits == 2))
                log_error(EINVAL);
            else if (::tcsetattr(fd_, TCSANOW, &t) != 0)
                log_error(errno);
        }
        ::tcflush(fd_, TCIOFLUSH);
    }
    // Non-blocking, because the port thread reads it until it is empty and would otherwise hang on
    // the last read.
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
        log_error(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    if (line_mode != 0) apply_line_mode(line_mode);
    stop_ = false;
    thread_ = std::thread([this] { port_thread_main(); });
    std::unique_lock lock(io_lock_);
    // The port thread sets alive_ in the same locked step as started_, so once this wait is met
    // IsOpen is true as well. The predicate also covers a thread that started before the wait
    // began.
    io_changed_.wait_for(lock, std::chrono::milliseconds(serial_thread_start_timeout_ms), [&] { return started_; });
    return true;
}

int CSerialPort::Close()
{
    if (thread_.joinable()) {
        stop_ = true;
        // The port thread polls without a timeout, so setting stop_ alone would go unnoticed until
        // the device had input.
        wake();
        // A thread cannot join itself, so a call from a callback on the port thread detaches it.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    stop_ = false;
    alive_ = false;
    // Waits for a direct write in progress, so the descriptor is not closed under it. Taking
    // io_lock_ first would risk a deadlock with Write, which takes the two in this order.
    std::lock_guard write_lock(write_lock_);
    std::lock_guard lock(io_lock_);
    // Closing the descriptor also gives up the flock taken in Open.
    if (fd_ >= 0) ::close(fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
    fd_ = wake_fd_ = -1;
    expected_ = 0;
    return 1;
}

bool CSerialPort::IsOpen() const
{
    std::lock_guard lock(io_lock_);
    // After a hang-up fd_ stays set until Close, so alive_ is what tells a dead port from a live
    // one.
    return fd_ >= 0 && alive_;
}

bool CSerialPort::SetBautRate(uint32_t baud_rate, int data_bits, int parity, int stop_bits)
{
    // IsOpen takes io_lock_ itself and the mutex is not recursive, so it is called before the
    // lock.
    if (!IsOpen()) return false;
    std::lock_guard lock(io_lock_);
    ::tcflush(fd_, TCIOFLUSH);
    termios t{};
    const char parity_char = parity == parity_odd ? 'O' : parity == parity_even ? 'E' : 'N';
    // The steps run in order and stop at the first failure; an unknown rate therefore never
    // reaches tcsetattr, and the device keeps its line settings.
    if (::tcgetattr(fd_, &t) != 0 || !set_line(t, baud_rate, data_bits, parity_char, stop_bits == two_stop_bits) ||
        ::tcsetattr(fd_, TCSANOW, &t) != 0) {
        log_error(errno ? errno : EINVAL);
        return false;
    }
    return true;
}

// The caller holds io_lock_.
bool CSerialPort::modem_line(int line, bool on)
{
    if (fd_ < 0) return false;
    int bits = line;
    // These requests set or clear only the given bits, so the other modem line keeps its state.
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
    // Kept at once, because logging may change errno.
    const int error = errno;
    // Pseudo terminals have no modem lines; an adapter without them is
    // still usable, so this is only worth a note.
    if (error == ENOTTY || error == EINVAL || error == ENOTSUP) {
        if (!modem_lines_unsupported_logged_) logging::log(1, "COM{} has no modem lines (error {})", port_, error);
        modem_lines_unsupported_logged_ = true;
    } else {
        log_error(error);
    }
    return false;
}

bool CSerialPort::SetDtr(bool on)
{
    std::lock_guard lock(io_lock_);
    return modem_line(TIOCM_DTR, on);
}

bool CSerialPort::SetRts(bool on)
{
    std::lock_guard lock(io_lock_);
    return modem_line(TIOCM_RTS, on);
}

bool CSerialPort::apply_line_mode(uint32_t code)
{
    std::lock_guard lock(io_lock_);
    // Other codes leave both lines alone and count as success.
    if (code != line_mode_rts && code != line_mode_dtr) return true;
    // Both lines are tried even if the first fails. Code 256 clears DTR and sets RTS; 512 does the
    // reverse.
    const bool dtr = modem_line(TIOCM_DTR, code == line_mode_dtr);
    const bool rts = modem_line(TIOCM_RTS, code == line_mode_rts);
    return dtr && rts;
}

bool CSerialPort::SetLineMode(uint32_t code)
{
    // Open calls apply_line_mode directly, because this check would fail before the port thread
    // has set alive_.
    if (!IsOpen()) return false;
    return apply_line_mode(code);
}

// The caller holds write_lock_, so the pieces of a partly accepted write stay together.
bool CSerialPort::write_all(const uint8_t* data, size_t length)
{
    using clock = std::chrono::steady_clock;
    // One deadline covers the whole length; progress does not extend it. It is checked only when
    // the device takes no bytes.
    const auto deadline = clock::now() + std::chrono::milliseconds(serial_write_timeout_ms);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd_, data + done, length - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            log_error(errno);
            // The device is gone: the port is no longer open from now on, not
            // only once its thread has seen the hang-up.
            if (errno == EIO || errno == ENXIO || errno == ENODEV) {
                alive_ = false;
                wake();
            }
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) {
            log_error(ETIMEDOUT);
            return false;
        }
        // Waits until the device has room. The result is not needed, as the loop tries the write
        // again and works out the remaining time anew.
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, int(left));
    }
    return true;
}

int CSerialPort::Write(const uint8_t* data, size_t length, bool wait_answer, size_t answer_length,
                       uint32_t timeout_ms)
{
    if (!IsOpen()) return 0;
    if (length >= queued_write_threshold) {
        // The whole length is sent, zero bytes included; more than the write
        // buffer holds is refused rather than cut.
        if (length > buffer_size_) {
            logging::error("COM{}: write of {} bytes exceeds the {}-byte buffer", port_, length, buffer_size_);
            return 0;
        }
        {
            std::lock_guard lock(io_lock_);
            // Copied, because the caller's buffer may be gone before the port thread sends it.
            queued_.assign(data, data + length);
            write_requested_ = true;
        }
        wake();
        // Here 1 means queued; a failure while sending is only logged.
        return 1;
    }
    if (wait_answer && (answer_length == 0 || answer_length > buffer_size_)) {
        logging::error("COM{}: an answer of {} bytes cannot be captured (buffer {} bytes)", port_, answer_length,
                       buffer_size_);
        return 0;
    }
    // Taken before the capture is armed, so no other writer can send between the arming and this
    // frame.
    std::unique_lock writer(write_lock_);
    {
        std::lock_guard lock(io_lock_);
        ::tcflush(fd_, TCOFLUSH);
        captured_ = 0;
        answered_ = false;
        // Armed before the first byte goes out; otherwise a quick answer would be handed to the
        // subclass.
        expected_ = wait_answer ? answer_length : 0;
    }
    int result = write_all(data, length) ? 1 : 0;
    writer.unlock();
    std::unique_lock lock(io_lock_);
    if (result && wait_answer) {
        io_changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return answered_; });
        // With answer_length 3 and only 2 bytes in at the timeout, answered_ is false and 2 < 3,
        // so the write fails.
        if (!answered_ && captured_ < answer_length) result = 0;
    }
    // Switches the capture off after a timeout too, so late bytes go to the subclass.
    expected_ = 0;
    return result;
}

// Returns the size of the capture, not of the copy: with 8 bytes captured and length 4, it copies
// 4 and returns 8. A partial answer stays readable after a timeout.
size_t CSerialPort::ReadAnswer(uint8_t* buffer, size_t length)
{
    std::lock_guard lock(io_lock_);
    const size_t n = std::min({length, answer_.size(), captured_});
    std::copy_n(answer_.begin(), n, buffer);
    return captured_;
}

bool CSerialPort::OnBytes(const uint8_t* bytes, size_t length, int mode)
{
    // drain calls this mode with io_lock_ held, so an override must not call methods that lock it.
    // With expected_ at 3, the first two bytes return true; the third sets expected_ to 0 and
    // returns false.
    if (mode == 1) {
        for (size_t i = 0; i < length; ++i) {
            if (expected_ == 0) return false;
            if (captured_ < answer_.size()) answer_[captured_] = bytes[i];
            ++captured_;
            if (captured_ >= expected_) {
                expected_ = 0;
                return false;
            }
        }
        return true;
    }
    for (size_t i = 0; i < length; ++i) OnByte(bytes[i]);
    return true;
}

void CSerialPort::port_thread_main()
{
    logging::set_thread_name(fmt::format("COM {}", port_));
    {
        std::lock_guard lock(io_lock_);
        ::tcflush(fd_, TCIOFLUSH);
        alive_ = true;
        started_ = true;
    }
    io_changed_.notify_all();
    hung_up_ = false;
    while (!stop_) {
        pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        const int r = ::poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            log_error(errno);
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // A read resets the counter, so the next one fails with EAGAIN and ends the loop.
            while (::read(wake_fd_, &count, sizeof count) > 0) {
            }
            // Shutdown comes before a queued write, which is then not sent.
            if (stop_) break;
            queued_write();
        }
        if (fds[1].revents & POLLIN) drain();
        // A hung-up device also reports itself readable (reads give end of
        // file), so the hang-up decides once what was left is drained.
        if (!stop_ && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
            logging::error("COM{}: the device hung up", port_);
            log_error(EIO);
            stop_ = true;
            hung_up_ = true;
        }
    }
    // Cleared before OnHangup, so IsOpen is already false inside that callback. An ordinary Close
    // does not lead to OnHangup.
    alive_ = false;
    if (hung_up_) OnHangup();
}

void CSerialPort::drain()
{
    uint8_t chunk[serial_buffer_size];
    while (!stop_) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        // With VMIN and VTIME at 0 this can mean an empty buffer as well as end of file, so it is
        // not taken for a hang-up; the poll flags decide that.
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break;
            // EIO: the device is gone (unplugged, or the far end of a pty closed).
            log_error(errno);
            logging::error("COM{}: the device hung up", port_);
            stop_ = true;
            hung_up_ = true;
            break;
        }
        size_t used = 0;
        bool captured = false;
        {
            std::lock_guard lock(io_lock_);
            if (expected_ > 0) {
                captured = true;
                // The capture takes bytes until it is complete; what came in
                // the same read is the answer's tail and is dropped.  A later
                // read may already hold the answer to the next frame, so it
                // goes to the subclass.
                for (; used < size_t(n) && expected_ > 0; ++used)
                    if (!OnBytes(chunk + used, 1, 1)) {
                        answered_ = true;
                        io_changed_.notify_all();
                    }
            }
        }
        // Called without io_lock_, so the subclass may use methods that take it.
        if (!captured) OnBytes(chunk, size_t(n), 0);
    }
}

void CSerialPort::queued_write()
{
    std::vector<uint8_t> data;
    {
        std::lock_guard lock(io_lock_);
        // A wake-up does not prove that a write is waiting.
        if (!write_requested_) return;
        write_requested_ = false;
        // Taking the data out lets io_lock_ go before the slow write.
        data.swap(queued_);
        ::tcflush(fd_, TCIOFLUSH);
    }
    // Taken only after io_lock_ is released, to keep the lock order. Reception pauses while this
    // runs, since it is the port thread that writes.
    std::lock_guard writer(write_lock_);
    write_all(data.data(), data.size());
}

}  // namespace server
