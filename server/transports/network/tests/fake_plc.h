#pragma once
// An HTTP server on 127.0.0.1 that acts as a PLC's web server with the
// readVal/writeVal CGI programs and a DALI program behind two 8-byte arrays.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/transports/network/tests/loopback_server.h"

namespace test_peer {

class fake_plc {
public:
    // The DALI program: (out-array) -> (answer kind bits 0..1, answer byte).
    using dali_program = std::function<std::pair<uint8_t, uint8_t>(const uint8_t* out)>;

    explicit fake_plc(std::string prefix, uint16_t port = 0);
    ~fake_plc();

    uint16_t port() const { return server_->port(); }
    int connections() const { return server_->accepted(); }
    void stop() { server_->stop(); }
    void drop_connections() { server_->drop_connections(); }

    void set_program(dali_program program);
    std::vector<std::string> requests();  // the request heads as received
    std::vector<std::string> paths();     // their request targets
    uint64_t variable(const std::string& suffix);
    void set_variable(const std::string& suffix, uint64_t value);
    // The out-array values written, in order.
    std::vector<uint64_t> out_writes();

    std::atomic<bool> never_complete{false};   // the program never processes a frame
    std::atomic<int> busy_reads{0};            // reads after a write that still show busy
    std::atomic<bool> heartbeat_refused{false}; // "0" to heartbeats
    std::atomic<bool> enable_refused{false};    // "0" to enabling configuration mode
    std::atomic<bool> close_on_request{false}; // read the next request, then close
    std::atomic<bool> split_replies{false};    // each reply in two segments
    std::atomic<int> reply_delay_ms{0};
    std::atomic<int> lose_replies{0};          // the next n requests get no reply at all
    std::atomic<bool> garble_next_reply{false}; // the next reply promises more body than it holds

private:
    void serve(int fd);
    std::string answer(const std::string& target);

    std::string prefix_;
    std::mutex lock_;
    std::map<std::string, uint64_t> variables_;
    std::vector<std::string> requests_;
    std::vector<std::string> paths_;
    std::vector<uint64_t> out_writes_;
    uint16_t counter_ = 0;
    int busy_left_ = 0;
    dali_program program_;
    std::unique_ptr<loopback_server> server_;
};

}  // namespace test_peer
