/*
 * Turns register reads and writes into Modbus/TCP packets and pairs the answers with them by
 * transaction id. The request builders check quantities and pass through send_request, which notes
 * the id as in flight before the bytes leave. Received bytes are cut into frames in on_received;
 * parse_answer then retires the id, fills the answer for a waiting caller, runs the callback and
 * wakes the waiter. lock_ guards the id counter, the ids in flight and the wait state, which
 * sender and receiver share. There is one set of wait fields, so a new request takes over from the
 * previous one.
 */
#include "server/transports/network/modbus_device.h"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>

#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "server/core/server_state.h"

namespace server {

namespace {

// Transaction id, protocol id and length take two bytes each, the unit id one. The length field
// counts from the unit id on, which is why a whole frame is 6 + length bytes.
constexpr size_t mbap_size = 7;
// Largest MBAP length of an answer: unit id, function code and 252 data bytes.
constexpr uint16_t max_answer_length = 254;

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void put_be16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

bool tracing() { return state().frame_logging && logging::enabled(logging::verbosity_info); }

}  // namespace

ModBusDevice::ModBusDevice() = default;

ModBusDevice::~ModBusDevice() { disconnect(); }

int ModBusDevice::connect(uint32_t address, uint16_t port, void* context, modbus_answer_callback callback)
{
    // An open link has to be disconnected first; a refused call leaves the callback and context of
    // the running connection untouched.
    if (socket_count() != 0) return link_result::failed;
    callback_ = callback;
    context_ = context;
    const uint32_t net = htonl(address);
    logging::info("Connecting to Server ({}) on Port {}.... (waiting for FD_CONNECT)", dotted_address(net), port);
    {
        // Ids left from an earlier connection must not match answers on the new one, so they go
        // before the link opens.
        std::lock_guard lock(lock_);
        in_flight_.clear();
    }
    partial_bytes_ = 0;
    const int result = open_link(net, port, "modbus bg");
    if (result != link_result::connected) return result;
    connected_ = true;
    return 1;
}

int ModBusDevice::disconnect()
{
    close_link();
    connected_ = false;
    return 0;
}

uint16_t ModBusDevice::next_transaction_id() const
{
    std::lock_guard lock(lock_);
    return transaction_counter_;
}

modbus_answer ModBusDevice::answer() const
{
    std::lock_guard lock(lock_);
    return answer_;
}

std::pair<uint16_t, std::string> ModBusDevice::get_address_text() const
{
    if (address_ == 0) return {0, {}};
    return {port_, dotted_address(address_)};
}

// The counter wraps from 65535 to 0 and is not reset by connect, so ids run on across connections.
// An id is used up even if the send then fails.
modbus_request ModBusDevice::make_request(uint8_t function, uint8_t unit)
{
    modbus_request r;
    {
        std::lock_guard lock(lock_);
        r.transaction_id = transaction_counter_++;
    }
    r.function_code = function;
    r.unit_id = unit;
    return r;
}

int ModBusDevice::read_holding_registers(uint8_t unit, uint16_t start, uint16_t quantity, bool wait)
{
    if (quantity == 0 || quantity > max_read_quantity) return 0;
    auto r = make_request(3, unit);
    r.length = 6;
    r.words[0] = start;
    r.words[1] = quantity;
    return send_request(r, wait);
}

int ModBusDevice::write_single_register(uint8_t unit, uint16_t address, uint16_t value, bool wait)
{
    auto r = make_request(6, unit);
    r.length = 6;
    r.words[0] = address;
    r.words[1] = value;
    return send_request(r, wait);
}

int ModBusDevice::write_multiple_registers(uint8_t unit, uint16_t start, uint16_t quantity, const uint16_t* values,
                                           bool wait)
{
    if (quantity == 0 || quantity > max_write_quantity || !values) return 0;
    auto r = make_request(16, unit);
    // Unit id, function code, start and quantity make 6 bytes. Ten registers give 26 here;
    // serialise adds 1 for the byte count and sends 27.
    r.length = uint16_t(2 * quantity + 6);
    r.words[0] = start;
    r.words[1] = quantity;
    // The values are copied as they are, so the caller supplies them in wire byte order, whereas
    // start and quantity are in host order and swapped by serialise.
    std::memcpy(r.data, values, 2u * quantity);
    return send_request(r, wait);
}

int ModBusDevice::read_write_multiple_registers(uint8_t unit, uint16_t read_start, uint16_t read_quantity,
                                                uint16_t write_start, uint16_t write_quantity, const uint16_t* values,
                                                bool wait)
{
    if (read_quantity == 0 || read_quantity > max_read_quantity) return 0;
    if (write_quantity == 0 || write_quantity > max_read_write_quantity || !values) return 0;
    auto r = make_request(23, unit);
    // Unit id, function code and four words make 10 bytes. With 121 registers written the packet
    // is 6 + 252 + 1 = 259 bytes, within max_packet.
    r.length = uint16_t(2 * write_quantity + 10);
    r.words[0] = read_start;
    r.words[1] = read_quantity;
    r.words[2] = write_start;
    r.words[3] = write_quantity;
    std::memcpy(r.data, values, 2u * write_quantity);
    return send_request(r, wait);
}

// Does not check quantities itself: send_request bounds them first, as the copy below relies on
// them to stay inside r.data and out. A read request comes to 12 bytes.
size_t ModBusDevice::serialise(const modbus_request& r, uint8_t (&out)[max_packet])
{
    put_be16(out + 0, r.transaction_id);
    put_be16(out + 2, r.protocol_id);
    const bool has_byte_count = r.function_code == 16 || r.function_code == 23;
    put_be16(out + 4, uint16_t(r.length + (has_byte_count ? 1 : 0)));
    out[6] = r.unit_id;
    out[7] = r.function_code;
    size_t size = 8;
    const int header_words = r.function_code == 23 ? 4 : 2;
    for (int i = 0; i < header_words; ++i, size += 2) put_be16(out + size, r.words[i]);
    if (has_byte_count) {
        // The last header word is the write quantity, words[1] for function 16 and words[3] for
        // 23. At most 123 registers make 246 bytes, so the count fits its single byte.
        const uint16_t n = r.words[header_words - 1];
        out[size++] = uint8_t(2 * n);
        std::memcpy(out + size, r.data, 2u * n);
        size += 2u * n;
    }
    return size;
}

int ModBusDevice::send_request(const modbus_request& request, bool wait)
{
    if (socket_count() == 0) return -1;
    const uint8_t fc = request.function_code;
    if (fc != 3 && fc != 6 && fc != 16 && fc != 23) return -1;
    // Checked again because this method is public and a request filled in by hand has not passed
    // the builders' checks.
    if (fc == 16 && (request.words[1] == 0 || request.words[1] > max_write_quantity)) return 0;
    if (fc == 23 && (request.words[3] == 0 || request.words[3] > max_read_write_quantity)) return 0;
    uint8_t packet[max_packet];
    const size_t size = serialise(request, packet);
    uint64_t generation;
    {
        // The id is registered before sending, since the answer can arrive before send_bytes
        // returns and would otherwise be dropped as unexpected.
        std::lock_guard lock(lock_);
        answer_.function_code = 0;
        in_flight_.push_back(request.transaction_id);
        // Requests sent without waiting may never be answered; beyond 64 the oldest id is
        // forgotten, and a later answer to it is dropped.
        if (in_flight_.size() > answers_tracked) in_flight_.pop_front();
        waiting_ = wait;
        waited_id_ = request.transaction_id;
        waited_answered_ = false;
        generation = connection_generation_;
    }
    if (tracing()) logging::info("Modbus sending packet: {}", bytes_to_hex(packet, size));
    const int code = send_bytes(packet, size);
    // With would_block the rest of the packet is queued, so the id stays in flight. After another
    // error no answer is due and the id is withdrawn.
    if (code != 0 && code != socket_result::would_block) {
        std::lock_guard lock(lock_);
        std::erase(in_flight_, request.transaction_id);
        waiting_ = false;
        return 0;
    }
    if (!wait) return int(size);
    std::unique_lock lock(lock_);
    // A lost connection raises the generation and ends the wait early; that case also returns 0
    // below. After a time-out the id stays in flight, so a late answer still reaches the callback
    // but no longer changes answer_.
    const bool answered = answer_signal_.wait_for(lock, std::chrono::milliseconds(answer_timeout_ms), [&] {
        return waited_answered_ || generation != connection_generation_;
    });
    waiting_ = false;
    if (!answered || !waited_answered_) {
        lock.unlock();
        logging::error("Modbus answer timeout.");
        return 0;
    }
    return int(size);
}

// A plausible header is not enough, as register data can look like one; the id must also belong to
// a request in flight. Fewer than 7 bytes cannot be judged and count as no start.
bool ModBusDevice::starts_answer(const uint8_t* p, size_t n) const
{
    if (n < mbap_size) return false;
    const uint16_t length = be16(p + 4);
    if (be16(p + 2) != 0 || length < 2 || length > max_answer_length) return false;
    std::lock_guard lock(lock_);
    return std::find(in_flight_.begin(), in_flight_.end(), be16(p)) != in_flight_.end();
}

void ModBusDevice::on_received(receive_buffer& buffer)
{
    // Bytes left from earlier batches are the start of an answer whose rest
    // was still to come.  When the new batch opens an answer of its own, the
    // rest never comes (the gateway sent a short answer, or one whose
    // header promised more than it held): drop it, or it would swallow the
    // good answer that follows.
    const size_t kept = std::min(partial_bytes_, buffer.count);
    if (kept != 0 && starts_answer(buffer.data() + kept, buffer.count - kept)) {
        logging::warning("Modbus answer dropped, incomplete: {}", bytes_to_hex(buffer.data(), std::min<size_t>(kept, 16)));
        tcp_socket_engine::consume(buffer, kept);
    }
    // One batch may hold several answers, or only part of one.
    while (buffer.count >= mbap_size) {
        const uint8_t* p = buffer.data();
        const uint16_t protocol = be16(p + 2);
        const uint16_t length = be16(p + 4);
        if (protocol != 0 || length < 2 || length > max_answer_length) {
            // No Modbus/TCP framing: nothing in this batch can be trusted.
            logging::warning("Modbus answer dropped, no MBAP header: {}",
                             bytes_to_hex(p, std::min<size_t>(buffer.count, 16)));
            tcp_socket_engine::consume(buffer, buffer.count);
            break;
        }
        // An answer with one register has length 5 (unit id, function code, byte count, two data
        // bytes), so the frame is 11 bytes.
        const size_t total = 6u + length;
        if (buffer.count < total) break;  // the rest of the answer may still be on its way
        parse_answer(p, total);
        tcp_socket_engine::consume(buffer, total);
    }
    partial_bytes_ = buffer.count;
}

void ModBusDevice::parse_answer(const uint8_t* frame, size_t size)
{
    if (size < 8) return;
    if (tracing()) logging::info("Modbus Answer received: {}", bytes_to_hex(frame, size));
    const uint16_t id = be16(frame);
    modbus_answer a{};
    a.transaction_id = id;
    a.protocol_id = be16(frame + 2);
    a.length = be16(frame + 4);
    a.unit_id = frame[6];
    a.function_code = frame[7];
    // Stays false for other function codes, such as exception answers, and for bad sizes. The
    // callback is then skipped, but a waiting caller is still woken and finds the header fields
    // with zeroed data.
    bool well_formed = false;
    if (a.function_code == 3 || a.function_code == 23) {
        const size_t count = size > 8 ? frame[8] : 0;
        if (size >= 9 + count && count % 2 == 0 && size > 8) {
            std::memcpy(a.data, frame + 9, count);
            well_formed = true;
        }
    } else if (a.function_code == 6 || a.function_code == 16) {
        if (size >= 12) {
            // These two words are stored in host byte order, unlike the register data above, which
            // keeps its wire order.
            const uint16_t w0 = be16(frame + 8), w1 = be16(frame + 10);
            std::memcpy(a.data, &w0, 2);
            std::memcpy(a.data + 2, &w1, 2);
            well_formed = true;
        }
    }
    bool ends_wait = false;
    {
        std::lock_guard lock(lock_);
        const auto it = std::find(in_flight_.begin(), in_flight_.end(), id);
        if (it == in_flight_.end()) {
            logging::warning("Modbus answer with unexpected transaction id {} dropped.", id);
            return;
        }
        // Each id is good for one answer; a repeat is dropped as unexpected unless the id is in
        // flight again.
        in_flight_.erase(it);
        if (waiting_ && id == waited_id_) {
            answer_ = a;
            waited_answered_ = true;
            ends_wait = true;
        }
    }
    // Called without lock_ held, so the callback can use methods that take the lock.
    if (well_formed && callback_) callback_(context_, &a, int(sizeof a));
    if (ends_wait) answer_signal_.notify_all();
}

void ModBusDevice::on_lost()
{
    partial_bytes_ = 0;  // the next connection starts with a buffer of its own
    {
        std::lock_guard lock(lock_);
        in_flight_.clear();
        // Waiters compare this with the value they took when sending, so they give up at once
        // instead of sitting out the time-out.
        ++connection_generation_;
    }
    answer_signal_.notify_all();
}

}  // namespace server
