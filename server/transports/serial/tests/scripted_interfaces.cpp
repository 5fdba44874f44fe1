/*
 * Plays the interface end of a serial link, so that drivers can be tested without hardware. Bytes
 * from the pty reach an on_bytes handler, which collects them, cuts out frames by length and XOR
 * checksum, drops one byte and tries again when the checksum fails, and answers what it accepts.
 * 16-bit forward frames are answered by simulated control gear when a gear_line is given, else
 * from the answers map. That map has no lock, so fill it before sending the frames that need it;
 * the frame records are copied out under a mutex.
 */
#include "server/transports/serial/tests/scripted_interfaces.h"

#include <openssl/evp.h>

#include <thread>

namespace serial_test {

namespace {

uint8_t xor_of(const uint8_t* b, size_t n)
{
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= b[i];
    return x;
}

// Appends the XOR of all bytes before it, so the XOR over a whole frame is 0: {0x53, 0x00} goes
// out as 53 00 53.
std::vector<uint8_t> closed(std::vector<uint8_t> f)
{
    f.push_back(xor_of(f.data(), f.size()));
    return f;
}

}  // namespace

// The bus hears the frame before any spoiling is looked at, so gear get it even when the test
// withholds the answer. leave_unanswered outranks garbling, and a garble mark stays until a real
// backward frame uses it up.
int gear_line::forward(uint16_t frame, bool twice)
{
    const int answer = bus_.forward(frame, twice);
    std::lock_guard lock(lock_);
    frames_ += twice ? 2 : 1;
    if (unanswered_.count(frame)) return no_answer;
    if (answer == iec_gear::gear_bus::collision) return framing_error;
    if (answer >= 0) {
        if (const auto garbled = garbled_.find(frame); garbled != garbled_.end()) {
            // Erasing by iterator takes out one mark of the multiset; erasing by value would take
            // them all, and a frame marked twice has to spoil two answers.
            garbled_.erase(garbled);
            return framing_error;
        }
        return answer;
    }
    return no_answer;
}

void gear_line::garble_next_answer_to(uint16_t frame)
{
    std::lock_guard lock(lock_);
    garbled_.insert(frame);
}

void gear_line::leave_unanswered(uint16_t frame)
{
    std::lock_guard lock(lock_);
    unanswered_.insert(frame);
}

void gear_line::answer_again()
{
    std::lock_guard lock(lock_);
    unanswered_.clear();
    garbled_.clear();
}

size_t gear_line::frames() const
{
    std::lock_guard lock(lock_);
    return frames_;
}

void gear_line::reset_frames()
{
    std::lock_guard lock(lock_);
    frames_ = 0;
}

// Runs inside the pty's handler, so its pauses also hold up the frames that follow. A delay comes
// first and combines with either kind of spoiling; the stray mode outranks garble. exchange()
// clears each one-shot setting as it reads it, so it hits one answer only.
void serial_dali_peer::answer(pty_peer& pty, std::vector<uint8_t> bytes)
{
    auto next = [&] {
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        return random_;
    };
    if (const int delay = delay_next_answer_ms.exchange(0); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (stray_before_next_answer.exchange(false)) {
        pty.send({0x13});
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // For the answer 50 00 50 the far side first gets 13 50 00, the right number of bytes but
        // the wrong ones, and the final 50 about 5 ms later.
        pty.send(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return pty.send({bytes.back()});
    }
    if (!garble || next() % 2) return pty.send(bytes);
    bytes.insert(bytes.begin() + long(next() % (bytes.size() + 1)), uint8_t(next()));
    for (const uint8_t b : bytes) {
        pty.send({b});
        std::this_thread::sleep_for(std::chrono::microseconds(600));
    }
}

serial_dali_peer::serial_dali_peer(pty_peer& pty, serial_kind kind, gear_line* line)
    : pty_(pty), kind_(kind), line_(line)
{
    pty.start([this](pty_peer& p, const std::vector<uint8_t>& b) { on_bytes(p, b); });
}

// The backward frame of the line in the interface's own framing: the first
// generation marks an answer, a framing error and no answer in the two low
// bits of its status byte, the second in the low nibble.
std::vector<uint8_t> serial_dali_peer::gear_answer(uint16_t frame)
{
    const int a = line_->forward(frame, false);
    if (kind_ == serial_kind::sdi) {
        if (a >= 0) return closed({answer_status, uint8_t(a)});
        return closed({uint8_t(a == gear_line::framing_error ? 0x53 : 0x50), 0x00});
    }
    if (a >= 0) return closed({0x62, 0, 0, uint8_t(a)});
    return closed({uint8_t(a == gear_line::framing_error ? 0x67 : 0x60), 0, 0, 0});
}

std::vector<std::pair<uint8_t, uint32_t>> serial_dali_peer::frames() const
{
    std::lock_guard lock(lock_);
    return frames_;
}

void serial_dali_peer::on_bytes(pty_peer& pty, const std::vector<uint8_t>& bytes)
{
    const uint32_t baud = pty.baud();
    const bool slow = baud == 19200;
    // Each generation listens at its own rate only.
    if (kind_ == serial_kind::silent || (kind_ == serial_kind::sdi && !slow) ||
        (kind_ != serial_kind::sdi && slow)) {
        // At a wrong rate the half-collected frame goes too, so bytes from before a rate change
        // never join those after it.
        buffer_.clear();
        return;
    }
    // Like the real interfaces, a pause ends whatever came before.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ > std::chrono::milliseconds(20)) buffer_.clear();
    last_ = now;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // Has to come before the frame loop, and matches only when exactly three bytes are buffered; a
    // longer run beginning with 0xA0 is parsed as frames. The reply skips answer(), so it is never
    // delayed or garbled.
    if (kind_ == serial_kind::sdi_plus && buffer_.size() == 3 && buffer_[0] == 0xA0) {
        // A generic request of this script: five answer bytes.
        buffer_.clear();
        pty.send({1, 2, 3, 4, 5});
        return;
    }
    const size_t length = kind_ == serial_kind::sdi ? 7 : kind_ == serial_kind::sdi_plus ? 5 : 7;
    while (buffer_.size() >= length) {
        if (xor_of(buffer_.data(), length - 1) != buffer_[length - 1]) {
            buffer_.erase(buffer_.begin());
            continue;
        }
        const uint8_t cmd = buffer_[0];
        // Seven-byte frames carry their data in bytes 4 and 5, five-byte frames in 1 to 3, high
        // byte first: 00 00 00 00 FF 90 6F and 83 00 FF 90 EC both give 0xFF90.
        const uint32_t data = length == 7 ? uint32_t(buffer_[4] << 8 | buffer_[5])
                                          : uint32_t(buffer_[1] << 16 | buffer_[2] << 8 | buffer_[3]);
        const bool probe_7 = length == 7 && cmd == 0xC0 && data == 1;
        buffer_.erase(buffer_.begin(), buffer_.begin() + long(length));
        if (kind_ == serial_kind::monitor) {
            if (probe_7) pty.send(closed({0xF0, 0x00}));
            continue;
        }
        {
            // Recorded before the answer goes out, so a test that has its answer finds the frame
            // in frames(). The block frees the lock before answer() may sleep.
            std::lock_guard lock(lock_);
            frames_.push_back({cmd, data});
        }
        // In gear mode every 16-bit forward frame goes onto the line: the
        // first generation's own frame command and the second's (which both
        // use for the frames sent ahead of a command).
        const bool forward_16 = kind_ == serial_kind::sdi ? (cmd == 0x00 || cmd == 0x83) && !probe_7 : cmd == 0x83;
        if (line_ && forward_16) {
            answer(pty, gear_answer(uint16_t(data)));
            continue;
        }
        if (kind_ == serial_kind::sdi) {
            if (probe_7) {
                answer(pty, closed({0x50, 0x00}));
            } else if (cmd == 0x00 && data == 0xFFFE) {
                answer(pty, closed({0x53, 0x00}));  // framing error
            } else {
                // Only command 0x00 can get an answer from the map; a prefix frame sent with 0x83
                // gets the no-answer status even when its value is listed.
                const auto a = answers.find(uint16_t(data));
                if (cmd == 0x00 && a != answers.end())
                    answer(pty, closed({answer_status, a->second}));
                else
                    answer(pty, closed({0x50, 0x00}));
            }
        } else {
            if (cmd == 0xC0 && data == 0) {
                answer(pty, closed({0x60, 0, 0, 0}));
            } else {
                const auto a = answers.find(uint16_t(data));
                if (cmd == 0x83 && a != answers.end())
                    answer(pty, closed({0x62, 0, 0, a->second}));
                else
                    answer(pty, closed({0x60, 0, 0, 0}));
            }
        }
    }
}

kirt_peer::kirt_peer(pty_peer& pty, kirt_identity identity, gear_line* line) : pty_(pty), id_(identity), line_(line)
{
    pty.start([this](pty_peer& p, const std::vector<uint8_t>& b) { on_bytes(p, b); });
}

// The checksum leaves out the start byte 0x59: type 13 with payload 42 becomes 59 0D 01 42 4E. The
// length is a single byte, so a payload may hold at most 255 bytes.
std::vector<uint8_t> kirt_peer::packet(uint8_t type, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> p{0x59, type, uint8_t(payload.size())};
    p.insert(p.end(), payload.begin(), payload.end());
    p.push_back(xor_of(p.data() + 1, p.size() - 1));
    return p;
}

std::vector<std::vector<uint8_t>> kirt_peer::packets() const
{
    std::lock_guard lock(lock_);
    return packets_;
}

void kirt_peer::on_bytes(pty_peer& pty, const std::vector<uint8_t>& bytes)
{
    if (pty.baud() != 38400) {
        buffer_.clear();
        return;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    while (!buffer_.empty()) {
        if (buffer_[0] != 0x59) {
            buffer_.erase(buffer_.begin());
            continue;
        }
        // Start, type, length and checksum are the four bytes around the payload. An incomplete
        // packet waits here for the next call, with no time limit, unlike in serial_dali_peer.
        if (buffer_.size() < 4 || buffer_.size() < size_t(buffer_[2]) + 4) return;
        const size_t size = size_t(buffer_[2]) + 4;
        std::vector<uint8_t> p(buffer_.begin(), buffer_.begin() + long(size));
        if (xor_of(p.data() + 1, size - 2) != p[size - 1]) {
            buffer_.erase(buffer_.begin());
            continue;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + long(size));
        {
            std::lock_guard lock(lock_);
            packets_.push_back(p);
        }
        handle(pty, p);
    }
}

std::vector<uint8_t> kirt_peer::report(uint8_t status, uint8_t sequence, const std::vector<uint8_t>& data)
{
    const uint16_t tick = tick_;
    std::vector<uint8_t> payload{uint8_t(tick), uint8_t(tick >> 8), 0, status, sequence};
    payload.insert(payload.end(), data.begin(), data.end());
    return packet(49, payload);
}

void kirt_peer::handle(pty_peer& pty, const std::vector<uint8_t>& p)
{
    const uint8_t type = p[1], length = p[2];
    const uint8_t* payload = p.data() + 3;
    if (id_.bootloader) {
        if (type == 12 && length == 0) pty.send({0x59, 0x0A, 0x00});
        else if (type >= 12 && type <= 16) pty.send(packet(uint8_t(type + 1), {0x42}));
        return;
    }
    switch (type) {
    // Type 1 is two requests told apart by length: empty asks for the identity, 32 bytes are a
    // challenge. answers_identification silences only the first.
    case 1:
        if (length == 0 && id_.answers_identification) {
            pty.send(packet(2, {uint8_t(id_.firmware >> 16), uint8_t(id_.firmware >> 8), uint8_t(id_.firmware),
                                id_.hardware_kind}));
        } else if (length == 32) {
            ++authentications;
            uint8_t serial[8];
            for (int i = 0; i < 8; ++i) serial[i] = uint8_t(id_.serial >> (56 - 8 * i));
            std::vector<uint8_t> digest(32);
            unsigned int n = 0;
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
            // SHA-256 over 64 bytes: challenge (32), constant (24), serial (8, high byte first).
            // The digest depends on this order, so the checking side has to use the same.
            EVP_DigestUpdate(ctx, payload, 32);
            EVP_DigestUpdate(ctx, id_.auth_constant.data(), 24);
            EVP_DigestUpdate(ctx, serial, 8);
            EVP_DigestFinal_ex(ctx, digest.data(), &n);
            EVP_MD_CTX_free(ctx);
            pty.send(packet(2, digest));
        }
        break;
    case 13: pty.send(packet(14, std::vector<uint8_t>(payload, payload + length))); break;
    case 32:
        if (!id_.answers_identification || length != 1) break;
        if (payload[0] == 0) {
            std::vector<uint8_t> a;
            for (int i = 5; i >= 0; --i) a.push_back(uint8_t(id_.product_code >> (8 * i)));
            for (int i = 7; i >= 0; --i) a.push_back(uint8_t(id_.serial >> (8 * i)));
            a.insert(a.end(), {7, 9, 0xDE, 0xAD, 0xBE, 0xEF});
            pty.send(packet(33, a));
        } else {
            std::vector<uint8_t> a(16, 0);
            const char text[] = "KIRT test peer";
            std::copy(text, text + sizeof text - 1, a.begin());
            a.push_back(26);
            a.push_back(3);
            pty.send(packet(33, a));
        }
        break;
    case 38: {
        const char text[] = "scripted KIRT interface";
        pty.send(packet(39, std::vector<uint8_t>(text, text + sizeof text)));
        break;
    }
    case 40: {
        std::vector<uint8_t> block(19, 0);
        block[18] = 0x08;  // reports measurements
        pty.send(packet(41, block));
        break;
    }
    case 42:
        if (length == 3) std::copy(payload, payload + 3, settings_.begin());
        pty.send(packet(43, {settings_[0], settings_[1], settings_[2]}));
        break;
    case 50:
    case 52:
    case 54: {
        // Refuses the whole request: no sequence numbers are used, no tick passes and nothing
        // reaches the line.
        if (frame_error >= 0) {
            pty.send(packet(uint8_t(type + 1), {uint8_t(frame_error)}));
            break;
        }
        const size_t size = type == 50 ? 6 : type == 52 ? 3 : 4;
        // The first payload byte is not part of a record. A type 52 payload of 5 bytes gives (5 -
        // 1) / 3 = 1 record, and the byte left over is ignored.
        const size_t n = (length - 1) / size;
        const uint8_t first = sequence_;
        // Takes a block of numbers up front, so the acknowledgement can name the first one ahead
        // of the reports: from 10, three records get 10, 11 and 12, and the next request starts at
        // 13. Wraps after 255.
        sequence_ = uint8_t(sequence_ + n);
        pty.send(packet(uint8_t(type + 1), {first, uint8_t(n)}));
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* f = payload + 1 + i * size;
            const uint8_t control = type == 50 ? f[1] : f[0];
            const uint8_t s = uint8_t(first + i);
            const uint8_t code = type == 52 ? 16 : type == 54 ? 24 : f[0] == 17 ? 16 : f[0];
            std::vector<uint8_t> data(f + (type == 50 ? 2 : 1), f + size);
            if (type == 52) data.resize(2);
            if (type == 54) data.resize(3);
            // One step per record, not per report: both copies of a frame sent twice carry the
            // same tick.
            tick_ = uint16_t(tick_ + 7);
            for (int k = 0; k < ((control & 0x80) ? 2 : 1); ++k) pty.send(report(code, s, data));
            // Only type 52 records go onto the line; 50 and 54 are answered from the map even when
            // a gear line is set.
            if (line_ && type == 52) {
                // The interface repeats the frame itself when its control byte asks.
                const int a = line_->forward(uint16_t(data[0] << 8 | data[1]), (control & 0x80) != 0);
                if (!(control & 0x40)) continue;
                // The gear have already heard the frame; only the report is lost, and only queries
                // use up the count.
                if (lose_answers > 0) --lose_answers;
                else if (a >= 0) pty.send(report(0x40 | 8, s, {uint8_t(a)}));
                else if (a == gear_line::framing_error) pty.send(report(0x40 | 7, s, {}));
                else pty.send(report(0x40 | 1, s, {}));
                continue;
            }
            if ((control & 0x40) && lose_answers > 0) {
                --lose_answers;
            } else if (control & 0x40) {
                const uint16_t frame = uint16_t(data[0] << 8 | data[1]);
                const auto a = answers.find(frame);
                if (a != answers.end())
                    pty.send(report(0x40 | 8, s, {a->second}));
                else
                    pty.send(report(0x40 | 1, s, {}));
            }
        }
        break;
    }
    default: break;
    }
}

void kirt_peer::send_measurement(const std::array<uint8_t, 4>& values, bool right_tick)
{
    // The tick ties the event to the last reported record; the wrong one is a step ahead, say 1008
    // after 1007, and records themselves move in steps of 7.
    const uint16_t tick = right_tick ? uint16_t(tick_) : uint16_t(tick_ + 1);
    pty_.send(packet(49, {uint8_t(tick), uint8_t(tick >> 8), 0, 0xC6, 0xFF, values[0], values[1], values[2], values[3]}));
}

}  // namespace serial_test
