/*
 * Turns the bytes of a 38400 baud serial port into whole KIRT packets and writes packets out.
 * OnBytes feeds the received bytes one at a time to receive_byte, which collects them in buffer_
 * and hands a packet that passes its check to the owner. Both share position_, the fill level,
 * where 0 means that a start byte is awaited.
 */
#include "server/transports/serial/kirt_port.h"

#include "common/text/text.h"
#include "platform/logging/logger.h"

namespace server {

namespace {
// The bytes of one packet follow each other closely; after a pause this long
// a packet cut short is given up, so that it cannot swallow the next one.
constexpr std::chrono::milliseconds packet_gap{50};
}  // namespace

Serial_KIRT_Port::Serial_KIRT_Port(uint32_t port, kirt_packet_sink* owner) : port_(port), owner_(owner) {}

Serial_KIRT_Port::~Serial_KIRT_Port() { Close(); }

bool Serial_KIRT_Port::OpenKirtPort()
{
    if (IsOpen()) return true;
    return open_standard(port_) && SetBautRate(38400, 8, parity_none, one_stop_bit);
}

void Serial_KIRT_Port::OnHangup()
{
    position_ = 0;
    if (owner_) owner_->on_kirt_port_lost();
}

bool Serial_KIRT_Port::write_packet(const kirt_packet& packet)
{
    return Write(packet.data(), packet.size()) != 0;
}

bool Serial_KIRT_Port::OnBytes(const uint8_t* bytes, size_t length, int mode)
{
    if (mode == 1) return CSerialPort::OnBytes(bytes, length, mode);
    const auto now = std::chrono::steady_clock::now();
    if (position_ != 0 && now - last_byte_ > packet_gap) {
        logging::warning("Kirt packet incomplete, dropped: {}", bytes_to_hex(buffer_.data(), position_));
        position_ = 0;
    }
    last_byte_ = now;
    for (size_t i = 0; i < length; ++i) receive_byte(bytes[i]);
    return true;
}

void Serial_KIRT_Port::receive_byte(uint8_t b)
{
    if (position_ == 0) {
        if (b == kirt_start_byte) buffer_[position_++] = b;
        return;
    }
    if (position_ >= buffer_.size()) {
        logging::error("Kirt packet receiving buffer overflow current: {}", position_);
        position_ = 0;
        return;
    }
    buffer_[position_++] = b;
    // Byte 2 is the payload length and 4 more bytes frame it, so a length of 4 completes the
    // packet at byte 8.
    if (position_ <= 3 || position_ != size_t(buffer_[2]) + 4) return;
    const kirt_packet packet(buffer_.begin(), buffer_.begin() + position_);
    // The position is cleared before the check and the callback, so the next byte starts a new
    // packet even if this one is rejected.
    position_ = 0;
    if (!kirt_packet_valid(packet)) {
        logging::error("Kirt packet checksum is wrong: {}", bytes_to_hex(packet.data(), packet.size()));
        return;
    }
    if (owner_) owner_->on_kirt_packet(packet);
}

}  // namespace server
