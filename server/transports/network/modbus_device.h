#pragma once
// Modbus/TCP client over one persistent connection: builds requests with
// the MBAP header (function codes 3, 6, 16 and 23), frames the answers by
// their MBAP length and hands each answer to its request's owner.  An answer
// whose transaction id belongs to no request in flight is dropped, and so is
// the incomplete start of an answer once a batch opens the next one.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "server/transports/network/tcp_link.h"

namespace server {

struct modbus_request {
    uint16_t transaction_id = 0;
    uint16_t protocol_id = 0;
    uint16_t length = 0;  // bytes after the length field, without the byte count of 16 and 23
    uint8_t function_code = 0;
    uint8_t unit_id = 0;
    uint16_t words[4]{};
    uint16_t data[125]{};  // register values in wire byte order
};

struct modbus_answer {
    uint16_t transaction_id;
    uint16_t protocol_id;
    uint16_t length;
    uint8_t function_code;
    uint8_t unit_id;
    uint8_t data[256];
};
static_assert(sizeof(modbus_answer) == 264);
static_assert(offsetof(modbus_answer, function_code) == 6);
static_assert(offsetof(modbus_answer, data) == 8);

// (context, answer, size 264); the result is ignored.
using modbus_answer_callback = int (*)(void* context, const modbus_answer* answer, int size);

class ModBusDevice final : public tcp_link {
public:
    static constexpr uint32_t answer_timeout_ms = 1500;
    // The limits of the Modbus application protocol.
    static constexpr uint16_t max_read_quantity = 125;
    static constexpr uint16_t max_write_quantity = 123;         // function 16
    static constexpr uint16_t max_read_write_quantity = 121;    // writes of function 23
    static constexpr size_t max_packet = 264;
    // Requests whose answers are still accepted.
    static constexpr size_t answers_tracked = 64;

    ModBusDevice();
    ~ModBusDevice() override;

    // address in host byte order; 1, -1, -4 (time-out) or -5 (refused).
    int connect(uint32_t address, uint16_t port, void* context, modbus_answer_callback callback);
    int disconnect();
    bool connected() const { return connected_; }

    // -1 no connection; 0 refused (quantity), send failed or no answer in
    // time when waiting; else the bytes sent.
    int read_holding_registers(uint8_t unit, uint16_t start, uint16_t quantity, bool wait);
    int write_single_register(uint8_t unit, uint16_t address, uint16_t value, bool wait);
    int write_multiple_registers(uint8_t unit, uint16_t start, uint16_t quantity, const uint16_t* values, bool wait);
    int read_write_multiple_registers(uint8_t unit, uint16_t read_start, uint16_t read_quantity, uint16_t write_start,
                                      uint16_t write_quantity, const uint16_t* values, bool wait);
    int send_request(const modbus_request& request, bool wait);

    // The id the next request builder takes.
    uint16_t next_transaction_id() const;
    // The answer to the last waiting request (function code 0 when none came).
    modbus_answer answer() const;
    std::pair<uint16_t, std::string> get_address_text() const;

    // The wire form of a request.
    static size_t serialise(const modbus_request& request, uint8_t (&out)[max_packet]);

private:
    modbus_request make_request(uint8_t function, uint8_t unit);
    void on_received(receive_buffer& buffer) override;
    void on_lost() override;
    // True when the bytes open an answer to a request in flight.
    bool starts_answer(const uint8_t* bytes, size_t count) const;
    void parse_answer(const uint8_t* frame, size_t size);

    modbus_answer_callback callback_ = nullptr;
    void* context_ = nullptr;
    std::atomic<bool> connected_{false};

    mutable std::mutex lock_;
    std::condition_variable answer_signal_;
    modbus_answer answer_{};
    uint16_t transaction_counter_ = 0;
    std::deque<uint16_t> in_flight_;  // transaction ids still to be answered
    bool waiting_ = false;
    uint16_t waited_id_ = 0;
    bool waited_answered_ = false;
    uint64_t connection_generation_ = 0;
    size_t partial_bytes_ = 0;  // reader thread: unconsumed bytes after the last batch
};

}  // namespace server
