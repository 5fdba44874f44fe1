/*
 * Speaks the server's block protocol directly and starts the helper programs the tests need. Each
 * request opens a channel of its own, fills one block, lets the transaction replace it with the
 * reply and reads the result from the same block. Opening, enumerating and version queries go to
 * the server channel; sending and closing go to the channel of the port, which must be open by
 * then. Helpers get pipes as standard streams, and their output is read back line by line.
 */
#include "server/core/tests/test_client.h"

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/system/folders.h"
#include "platform/system/process.h"

namespace server_test {

using protocol::ipc_command;
using protocol::ipc_message;

int server_transact(ipc_message& block, uint32_t timeout_ms)
{
    ipc::ipc_channel channel;
    const int rc = channel.open(false, 4096, ipc::channel_base_name(protocol::server_channel_prefix, 0));
    // Offset by 100, so a channel that could not be opened is told apart from a failed
    // transaction.
    if (rc != 0) return 100 + rc;
    return channel.transact(block, timeout_ms);
}

int32_t server_version(int* rc)
{
    ipc_message m;
    m.set_header(12, ipc_command::get_server_version);
    const int r = server_transact(m, 5000);
    if (rc) *rc = r;
    // The two version numbers are joined as decimal digits: 47 and 2 give 47 * 10 + 2 = 472.
    return r == 0 ? m.get<int32_t>(4) * 10 + m.get<int32_t>(8) : -1;
}

open_reply open_port(int32_t handle, uint32_t port, int32_t type, uint32_t window, uint32_t timeout_ms)
{
    ipc_message m;
    protocol::open_request r{};
    r.header = {protocol::open_request_length, uint16_t(ipc_command::open_port)};
    r.client_handle = handle;
    r.port = port;
    r.type = type;
    r.client_window = window;
    m.put(r);
    const int rc = server_transact(m, timeout_ms);
    // Read even when the transaction failed; after a time-out these are the values that were sent,
    // so a caller has to look at rc before trusting the rest.
    const auto reply = m.get<protocol::open_request>();
    return {rc, reply.port, reply.type, reply.result};
}

int32_t send_frame(uint32_t port, int32_t handle, uint16_t frame_type, uint32_t data, uint32_t timeout_ms)
{
    ipc::ipc_channel channel;
    if (channel.open(false, 4096, ipc::channel_base_name(protocol::device_channel_prefix, port)) != 0) return INT32_MIN;
    ipc_message m;
    protocol::send_request r{};
    r.header = {protocol::send_request_length, uint16_t(ipc_command::send_data)};
    r.client_handle = handle;
    r.frame_type = frame_type;
    r.data = data;
    // The field starts as -4, so that is also what the caller gets if the reply leaves it
    // untouched.
    r.result = -4;
    m.put(r);
    if (channel.transact(m, timeout_ms) != 0) return INT32_MIN;
    return m.get<int32_t>(19);
}

int32_t close_port(uint32_t port, int32_t handle, uint32_t timeout_ms)
{
    ipc::ipc_channel channel;
    if (channel.open(false, 4096, ipc::channel_base_name(protocol::device_channel_prefix, port)) != 0) return INT32_MIN;
    ipc_message m;
    m.set_header(12, ipc_command::close_port);
    m.put<int32_t>(4, handle);
    // Preset to -1, which differs from the 0 and 1 of a successful close.
    m.put<int32_t>(8, -1);
    if (channel.transact(m, timeout_ms) != 0) return INT32_MIN;
    return m.get<int32_t>(8);
}

std::vector<int32_t> enum_ports(int* pages)
{
    std::vector<int32_t> ports;
    int count = 0;
    for (uint16_t first = 0;; first = uint16_t(first + protocol::enum_ports_page_size)) {
        ipc_message m;
        m.set_header(20, ipc_command::enum_ports);
        m.put<uint16_t>(8, first);
        // A failed request ends the listing with the ports collected so far and is not counted as
        // a page.
        if (server_transact(m, 1000) != 0) break;
        ++count;
        const auto page = m.get<protocol::enum_ports_message>();
        for (int i = 0; i < page.count; ++i) {
            const int32_t port = page.ports[i];  // the packed entry is misaligned: no reference to it
            ports.push_back(port);
        }
        // A page that is not full is the last one. The limit on count ends the loop if full pages
        // never stop coming.
        if (size_t(page.count) < protocol::enum_ports_page_size || count > 100) break;
    }
    if (pages) *pages = count;
    return ports;
}

pid_t start_helper(const std::string& program, const std::vector<std::string>& args, int* out_fd)
{
    int fds[2];
    // Close-on-exec keeps both original pipe ends out of the new program; the copy that dup2 puts
    // on descriptor 1 does not carry the flag, so the helper keeps it as its stdout.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    int saved = dup(1);
    dup2(fds[1], 1);
    auto pid = platform::spawn_process(platform::executable_folder() / program, args);
    // Until here, anything this process wrote to stdout would have gone into the pipe.
    dup2(saved, 1);
    close(saved);
    // Without this, the read end would never report the end of the stream after the helper has
    // exited.
    close(fds[1]);
    *out_fd = fds[0];
    return pid.value_or(-1);
}

pid_t start_helper(const std::string& program, const std::vector<std::string>& args, int* out_fd, int* in_fd)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    int saved = dup(0);
    dup2(fds[0], 0);
    // Called while descriptor 0 is still the pipe, so the helper inherits it together with the
    // stdout that this call sets up.
    const pid_t pid = start_helper(program, args, out_fd);
    dup2(saved, 0);
    close(saved);
    close(fds[0]);
    *in_fd = fds[1];
    return pid;
}

std::string read_line(int fd, int timeout_ms)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // The time left is worked out again for each byte, so the time-out covers the whole line;
        // a line cut off by it is dropped.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) return {};
        char c;
        // One byte at a time, because nothing is kept between calls: a larger read could swallow
        // the start of the next line.
        if (read(fd, &c, 1) != 1) return {};
        if (c == '\n') return line;
        line.push_back(c);
    }
}

}  // namespace server_test
