#pragma once
// A bare client of the server's channels for the tests: what the access
// library does, without the library.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "common/ipc/ipc_channel.h"

namespace server_test {

struct open_reply {
    int rc;           // transaction result
    uint32_t port;
    int32_t type;
    int32_t result;
};

int server_transact(protocol::ipc_message& block, uint32_t timeout_ms);
int32_t server_version(int* rc = nullptr);  // 472 style
open_reply open_port(int32_t handle, uint32_t port, int32_t type, uint32_t window, uint32_t timeout_ms = 6000);
// Sends one frame; returns the result field, or INT32_MIN when the transaction failed.
int32_t send_frame(uint32_t port, int32_t handle, uint16_t frame_type, uint32_t data, uint32_t timeout_ms = 2000);
int32_t close_port(uint32_t port, int32_t handle, uint32_t timeout_ms = 5000);
std::vector<int32_t> enum_ports(int* pages = nullptr);

// Starts a test helper program from the test folder with stdout into a pipe;
// returns its pid and the read end.
pid_t start_helper(const std::string& program, const std::vector<std::string>& args, int* out_fd);
// The same with its stdin from a pipe too; in_fd is the write end.
pid_t start_helper(const std::string& program, const std::vector<std::string>& args, int* out_fd, int* in_fd);
// Reads one line from fd with a time-out; empty on time-out or end.
std::string read_line(int fd, int timeout_ms);

}  // namespace server_test
