/*
 * Acts as a Modbus/TCP server for tests: serve() reads framed requests from a connection, handle()
 * records each one, applies it to the unit's registers and builds the answer, and serve() sends
 * that answer whole or damaged. A function 23 write of exactly registers 100..105 also runs the
 * DALI line, whose answer the same request can read back. Registers, requests and the line are
 * shared with the test under lock_; the switches for faulty answers are atomics, so the test can
 * set them while connections are served.
 */
#include "server/transports/network/tests/fake_gateway.h"

#include <algorithm>
#include <thread>

namespace test_peer {

namespace {

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void put_be16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

}  // namespace

std::array<uint8_t, 10> answer_block(uint8_t kind, uint32_t value)
{
    return {0x12, kind, uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value), 0, 0, 0, 0};
}

fake_gateway::fake_gateway(uint16_t port)
{
    // Set before the server starts, since a connection may reach handle() as soon as the port is
    // open.
    line_ = [](const uint8_t*, uint8_t) { return answer_block(1, 0); };
    server_ = std::make_unique<loopback_server>([this](int fd) { serve(fd); }, port);
}

fake_gateway::~fake_gateway() { server_->stop(); }

void fake_gateway::set_dali_line(dali_line line)
{
    std::lock_guard lock(lock_);
    line_ = std::move(line);
}

// Caller holds lock_. The first use of a unit creates all 65536 registers at zero, so every 16-bit
// address is a valid index.
std::vector<uint16_t>& fake_gateway::unit_registers(uint8_t unit)
{
    auto& r = registers_[unit];
    if (r.empty()) r.resize(65536);
    return r;
}

void fake_gateway::set_register(uint8_t unit, uint16_t address, uint16_t value)
{
    std::lock_guard lock(lock_);
    unit_registers(unit)[address] = value;
}

uint16_t fake_gateway::get_register(uint8_t unit, uint16_t address)
{
    std::lock_guard lock(lock_);
    return unit_registers(unit)[address];
}

std::vector<received_request> fake_gateway::requests()
{
    std::lock_guard lock(lock_);
    return requests_;
}

size_t fake_gateway::request_count()
{
    std::lock_guard lock(lock_);
    return requests_.size();
}

// n counts from the gateway's construction, not from this call. Requests are recorded before they
// are answered, so the answer may still be outstanding when this returns true.
bool fake_gateway::wait_requests(size_t n, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (request_count() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<uint8_t> fake_gateway::handle(const std::vector<uint8_t>& q)
{
    std::lock_guard lock(lock_);
    requests_.push_back({q, std::chrono::steady_clock::now()});
    // serve() passes on only frames of at least 8 bytes, so both bytes exist.
    const uint8_t unit = q[6], fc = q[7];
    std::vector<uint8_t> pdu;
    auto& regs = unit_registers(unit);
    auto exception = [&](uint8_t code) { pdu = {uint8_t(fc | 0x80), code}; };
    auto read_into = [&](uint16_t start, uint16_t n) {
        pdu.push_back(uint8_t(2 * n));
        // Addresses wrap: two registers from 65535 are 65535 and 0. The callers' limit of 125
        // registers keeps the byte count within its one byte, at 250 at most.
        for (uint16_t i = 0; i < n; ++i) put_be16(pdu, regs[uint16_t(start + i)]);
    };
    if (exception_code) {
        exception(exception_code);
    } else if (fc == 3 && q.size() >= 12) {
        const uint16_t start = be16(&q[8]), n = be16(&q[10]);
        if (n == 0 || n > 125) exception(3);
        else {
            pdu.push_back(fc);
            read_into(start, n);
        }
    } else if (fc == 6 && q.size() >= 12) {
        regs[be16(&q[8])] = be16(&q[10]);
        pdu.assign(q.begin() + 7, q.begin() + 12);
    } else if (fc == 16 && q.size() >= 13) {
        const uint16_t start = be16(&q[8]), n = be16(&q[10]);
        // Two registers need a byte count of 4 and at least 17 bytes; a mismatch is refused before
        // any register changes.
        if (n == 0 || n > 123 || q[12] != 2 * n || q.size() < 13u + 2 * n) exception(3);
        else {
            for (uint16_t i = 0; i < n; ++i) regs[uint16_t(start + i)] = be16(&q[13 + 2 * i]);
            pdu.assign(q.begin() + 7, q.begin() + 12);
        }
    } else if (fc == 23 && q.size() >= 17) {
        const uint16_t rs = be16(&q[8]), rn = be16(&q[10]), ws = be16(&q[12]), wn = be16(&q[14]);
        if (rn == 0 || rn > 125 || wn == 0 || wn > 121 || q[16] != 2 * wn || q.size() < 17u + 2 * wn) exception(3);
        else {
            for (uint16_t i = 0; i < wn; ++i) regs[uint16_t(ws + i)] = be16(&q[17 + 2 * i]);
            if (ws == 100 && wn == 6) {
                uint8_t block[12];
                for (int i = 0; i < 6; ++i) {
                    block[2 * i] = uint8_t(regs[100 + i] >> 8);
                    block[2 * i + 1] = uint8_t(regs[100 + i]);
                }
                // Runs with lock_ held, so the line must not call the gateway's locking methods.
                // Its ten bytes become five registers: a leading 0x12, 0x01 puts 0x1201 into 101.
                const auto answer = line_(block, unit);
                for (int i = 0; i < 5; ++i) regs[101 + i] = uint16_t(answer[2 * i] << 8 | answer[2 * i + 1]);
            }
            pdu.push_back(fc);
            read_into(rs, rn);
        }
    } else {
        exception(1);
    }
    if (bad_byte_count && pdu.size() > 1) pdu[1] = uint8_t(pdu[1] + 20);
    std::vector<uint8_t> out(q.begin(), q.begin() + 4);
    // The length counts the unit byte and the PDU: a read of five registers gives a PDU of 12
    // bytes and a length of 13.
    put_be16(out, uint16_t(pdu.size() + 1));
    out.push_back(unit);
    out.insert(out.end(), pdu.begin(), pdu.end());
    return out;
}

void fake_gateway::serve(int fd)
{
    for (;;) {
        std::vector<uint8_t> q(7);
        if (!read_exact(fd, q.data(), 7)) return;
        const uint16_t length = be16(&q[4]);
        if (length < 2 || length > 300) return;
        q.resize(6u + length);
        if (!read_exact(fd, q.data() + 7, length - 1u)) return;
        auto answer = handle(q);
        // The request has been recorded and its register writes done by now; only the answer is
        // left out.
        if (silent) continue;
        if (close_mid_answer) {
            write_all(fd, answer.data(), answer.size() / 2);
            return;
        }
        if (wrong_id || wrong_id_then_right) {
            auto wrong = answer;
            // With wrong_id at 0 the offset is 0x4000, so id 0x0001 becomes 0x4001.
            const uint16_t id = uint16_t(be16(&answer[0]) + (wrong_id ? wrong_id.load() : 0x4000));
            wrong[0] = uint8_t(id >> 8);
            wrong[1] = uint8_t(id);
            write_all(fd, wrong.data(), wrong.size());
            if (!wrong_id_then_right) continue;
        }
        // exchange() spends the cut on this one answer. For an answer of 21 bytes, a cut of 5
        // sends the first 5 and a cut of -3 sends 18.
        if (const int cut = cut_next_answer.exchange(0); cut != 0) {
            const size_t keep = cut > 0 ? std::min(answer.size(), size_t(cut)) : answer.size() - size_t(-cut);
            write_all(fd, answer.data(), keep);
            continue;
        }
        if (split_answers) {
            const size_t half = answer.size() / 2;
            write_all(fd, answer.data(), half);
            // The pause gives the client time to receive the first half on its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            write_all(fd, answer.data() + half, answer.size() - half);
        } else {
            write_all(fd, answer.data(), answer.size());
        }
    }
}

}  // namespace test_peer
