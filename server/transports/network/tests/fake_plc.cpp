/*
 * Serves HTTP requests from a table of named 64-bit variables and runs a small program when one of
 * them is written. For each connection, serve reads a request head, logs it, has answer work out
 * the body, and then applies the configured reply faults before sending. A write to the out-array
 * calls program_ and stores its result as the in-array, which later reads fetch. Connection
 * threads and the test share the tables under lock_, while the fault switches are atomics that a
 * test can flip during a conversation.
 */
#include "server/transports/network/tests/fake_plc.h"

#include <thread>

#include <unistd.h>

namespace test_peer {

namespace {

constexpr char read_cgi[] = "/cgi-bin/readVal.exe?";
constexpr char write_cgi[] = "/cgi-bin/writeVal.exe?";

// b[0] becomes the lowest byte, so {0x10, 0, 0x34, 0x12, 0, 0, 0, 0} packs to 0x12340010 whatever
// the host's byte order.
uint64_t pack(const uint8_t* b)
{
    uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = v << 8 | b[k];
    return v;
}

void unpack(uint64_t v, uint8_t* b)
{
    for (int k = 0; k < 8; ++k) b[k] = uint8_t(v >> (8 * k));
}

}  // namespace

fake_plc::fake_plc(std::string prefix, uint16_t port) : prefix_(std::move(prefix))
{
    // Gives writes an answer of kind 0, byte 0 until set_program is called; calling an empty
    // std::function would throw.
    program_ = [](const uint8_t*) { return std::pair<uint8_t, uint8_t>(0, 0); };
    // The program has run before: its completion counter is not 0.
    uint8_t in[8] = {0x10, 0, 0x34, 0x12, 0, 0, 0, 0};
    variables_[prefix_ + ".arrConfigurationInData"] = pack(in);
    // Started last, because a connection may reach serve at once and needs the variables and the
    // program in place.
    server_ = std::make_unique<loopback_server>([this](int fd) { serve(fd); }, port);
}

// The handlers use this object's members, so they are joined before any member is destroyed.
fake_plc::~fake_plc() { server_->stop(); }

void fake_plc::set_program(dali_program program)
{
    std::lock_guard lock(lock_);
    program_ = std::move(program);
}

std::vector<std::string> fake_plc::requests()
{
    std::lock_guard lock(lock_);
    return requests_;
}

std::vector<std::string> fake_plc::paths()
{
    std::lock_guard lock(lock_);
    return paths_;
}

std::vector<uint64_t> fake_plc::out_writes()
{
    std::lock_guard lock(lock_);
    return out_writes_;
}

uint64_t fake_plc::variable(const std::string& suffix)
{
    std::lock_guard lock(lock_);
    // A name not seen before is created here with the value 0.
    return variables_[prefix_ + suffix];
}

void fake_plc::set_variable(const std::string& suffix, uint64_t value)
{
    std::lock_guard lock(lock_);
    variables_[prefix_ + suffix] = value;
}

// lock_ is held throughout, so storing a write, running the program and publishing its result look
// like one step to other connections. The program must not call methods that take lock_, since the
// mutex is not recursive. An empty result becomes a 404.
std::string fake_plc::answer(const std::string& target)
{
    std::lock_guard lock(lock_);
    paths_.push_back(target);
    if (target.rfind(read_cgi, 0) == 0) {
        const std::string name = target.substr(sizeof read_cgi - 1);
        uint64_t value = variables_[name];
        // The busy bit 0x08 goes into the returned copy and not into the table. With busy_reads at
        // 2, two reads show it and the third shows the finished in-array.
        if (name == prefix_ + ".arrConfigurationInData" && busy_left_ > 0) {
            --busy_left_;
            uint8_t in[8];
            unpack(value, in);
            in[0] |= 0x08;
            value = pack(in);
        }
        return std::to_string(value);
    }
    if (target.rfind(write_cgi, 0) == 0) {
        const std::string rest = target.substr(sizeof write_cgi - 1);
        // The value follows the last '+': "P.x+5" stores 5 under "P.x".
        const auto plus = rest.rfind('+');
        if (plus == std::string::npos) return "0";
        const std::string name = rest.substr(0, plus);
        const uint64_t value = std::stoull(rest.substr(plus + 1));
        if (name == prefix_ + ".xConfigurationHeartBeat" && heartbeat_refused) return "0";
        if (name == prefix_ + ".xEnableConfigurationMode" && enable_refused) return "0";
        variables_[name] = value;
        if (name == prefix_ + ".arrConfigurationOutData") {
            out_writes_.push_back(value);
            if (!never_complete) {
                uint8_t out[8], in[8];
                unpack(value, out);
                const auto [kind, byte] = program_(out);
                ++counter_;
                // After 65535 the counter wraps to 0 and steps straight on to 1.
                if (counter_ == 0) ++counter_;
                // Echoes the top bit of out[0] and sets 0x10: 0x81 gives 0x90, with the busy bit
                // clear.
                in[0] = uint8_t((out[0] & 0x80) | 0x10);
                in[1] = kind;
                in[2] = uint8_t(out[2] + counter_);
                in[3] = uint8_t(out[3] + 1);
                in[4] = out[4];
                in[5] = out[5];
                in[6] = byte;
                in[7] = out[7];
                variables_[prefix_ + ".arrConfigurationInData"] = pack(in);
                busy_left_ = busy_reads;
            }
        }
        return "1";
    }
    return {};
}

void fake_plc::serve(int fd)
{
    for (;;) {
        const std::string head = read_http_head(fd);
        if (head.empty()) return;
        {
            std::lock_guard lock(lock_);
            // Logged ahead of the faults, so requests that get no reply are recorded too.
            requests_.push_back(head);
        }
        if (close_on_request) return;
        const auto sp1 = head.find(' ');
        const auto sp2 = head.find(' ', sp1 + 1);
        const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string body = answer(target);
        std::string reply = body.empty() ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
                                         : "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                               std::to_string(body.size()) + "\r\n\r\n" + body;
        if (reply_delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(reply_delay_ms));
        // The request has already been carried out, so a write keeps its effect although its reply
        // is lost. The connection stays open.
        if (lose_replies > 0) {
            --lose_replies;
            continue;
        }
        // exchange clears the switch, so one reply is affected. The 9 goes in front of the first
        // digit: a length of 1 becomes 91.
        if (garble_next_reply.exchange(false)) {
            const auto at = reply.find("Content-Length: ");
            if (at != std::string::npos) reply.insert(at + 16, "9");
        }
        if (split_replies) {
            const size_t half = reply.size() / 2;
            write_all(fd, reply.data(), half);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            write_all(fd, reply.data() + half, reply.size() - half);
        } else {
            write_all(fd, reply.data(), reply.size());
        }
    }
}

}  // namespace test_peer
