#pragma once
// A Modbus/TCP server on 127.0.0.1 that acts as the multi-line DALI gateway:
// holding registers per unit, function codes 3, 6, 16 and 23, and a DALI
// line behind registers 100..105 that puts its answer into 101..105 after
// each write (Modbus performs the write of function 23 before its read).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "server/transports/network/tests/loopback_server.h"

namespace test_peer {

struct received_request {
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};

class fake_gateway {
public:
    // The answer block (registers 101..105) for a DALI block of a unit.
    using dali_line = std::function<std::array<uint8_t, 10>(const uint8_t* block, uint8_t unit)>;

    explicit fake_gateway(uint16_t port = 0);
    ~fake_gateway();

    uint16_t port() const { return server_->port(); }
    int connections() const { return server_->accepted(); }
    void stop() { server_->stop(); }
    void drop_connections() { server_->drop_connections(); }

    void set_dali_line(dali_line line);
    void set_register(uint8_t unit, uint16_t address, uint16_t value);
    uint16_t get_register(uint8_t unit, uint16_t address);
    std::vector<received_request> requests();
    size_t request_count();
    // Waits until n requests arrived (false after the bound).
    bool wait_requests(size_t n, std::chrono::milliseconds bound = std::chrono::milliseconds(3000));

    // Behaviours of the next answers.
    std::atomic<bool> silent{false};              // answer nothing
    std::atomic<int> wrong_id{0};                 // answer with the id plus this instead
    std::atomic<bool> wrong_id_then_right{false}; // first the wrong id, then the right one
    std::atomic<bool> split_answers{false};       // each answer in two segments
    std::atomic<bool> close_mid_answer{false};    // half an answer, then close
    std::atomic<uint8_t> exception_code{0};       // answer with an exception
    std::atomic<bool> bad_byte_count{false};      // a byte count larger than the data
    // The next answer goes out cut to this many bytes, its header unchanged
    // (0: whole answers; counts below 0 leave off that many from the end).
    std::atomic<int> cut_next_answer{0};

private:
    void serve(int fd);
    std::vector<uint8_t> handle(const std::vector<uint8_t>& request);
    std::vector<uint16_t>& unit_registers(uint8_t unit);

    std::mutex lock_;
    std::map<uint8_t, std::vector<uint16_t>> registers_;
    std::vector<received_request> requests_;
    dali_line line_;
    std::unique_ptr<loopback_server> server_;
};

// Answer block helpers: marker 0x12, kind, 32-bit value.
std::array<uint8_t, 10> answer_block(uint8_t kind, uint32_t value);

}  // namespace test_peer
