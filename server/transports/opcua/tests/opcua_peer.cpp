/*
 * Runs the OPC UA test server as a child node process and provides the relay and the temporary
 * folder that go with it. The server is started with a JSON argument and signals through a "ready"
 * file that it can be used; its output goes to peer.log in the same folder. The relay sits between
 * a client and a local port and drops a chosen number of response messages. It uses one accepting
 * thread and two threads per connection, which share the socket and thread lists under a lock.
 */
#include "server/transports/opcua/tests/opcua_peer.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace opcua_test {

namespace {
// The environment variable wins over the path compiled in; set but empty counts as unset.
std::string modules_folder()
{
    const char* env = std::getenv("OPCUA_PEER_MODULES");
    return env && *env ? env : OPCUA_PEER_MODULES;
}
}  // namespace

// Returns an empty string when the peer can run, otherwise a message for the test log. Node itself
// is tried before its package folder.
std::string peer_problem()
{
    if (std::system("node --version > /dev/null 2>&1") != 0)
        return "the OPC UA test peer needs node, and none runs here (scripts/test installs Debian's nodejs)";
    if (!std::filesystem::exists(std::filesystem::path(modules_folder()) / "node-opcua-server"))
        return "the OPC UA test peer is not installed in " + modules_folder() +
               " (cmake --build <build> --target opcua_peer_install, or scripts/test)";
    return {};
}

std::string peer_modules() { return peer_problem().empty() ? modules_folder() : std::string(); }

namespace {
// Binding to port 0 lets the kernel pick a free port, which getsockname then reports. The socket
// is closed so that the peer can bind that port; 0 is returned if either call fails.
int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}
}  // namespace

node_opcua_server::node_opcua_server(const std::string& options, const std::filesystem::path& folder)
    : options_(options), folder_(folder)
{
}

node_opcua_server::~node_opcua_server() { stop(); }

bool node_opcua_server::start()
{
    stop();
    if (port_ == 0) port_ = free_port();  // a restart keeps its port
    std::string json = options_;
    // Inserted right after the opening brace: {"policies":"none"} becomes
    // {"port":40001,"pki":"/tmp/x","policies":"none"}. The trailing comma is left out for "{}",
    // whose size is 2.
    json.insert(1, "\"port\":" + std::to_string(port_) + ",\"pki\":\"" + folder_.string() + "\"" +
                       (json.size() > 2 ? "," : ""));
    const std::filesystem::path ready = folder_ / "ready";
    std::error_code ec;
    // A "ready" file left by an earlier run would end the wait below before the new process is up.
    std::filesystem::remove(ready, ec);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setenv("NODE_PATH", peer_modules().c_str(), 1);
        const std::string log = (folder_ / "peer.log").string();
        std::freopen(log.c_str(), "a", stdout);
        std::freopen(log.c_str(), "a", stderr);
        ::execlp("node", "node", OPCUA_PEER_SCRIPT, json.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Checks every 20 ms, for up to 60 s. A child that exits early is reaped here and pid_ reset;
    // after a timeout pid_ stays set, so stop() can still end the process.
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(ready, ec)) return true;
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        ::usleep(20000);
    }
    return false;
}

void node_opcua_server::stop()
{
    // Also guards the kill below, where 0 or -1 would address a whole group of processes instead
    // of one child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Gives the child about 2 s (100 times 20 ms) to exit on SIGTERM before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        ::usleep(20000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

namespace {
bool read_exact(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}
bool write_all(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test program.
        const ssize_t put = ::send(fd, p, n, MSG_NOSIGNAL);
        if (put <= 0) return false;
        p += put;
        n -= size_t(put);
    }
    return true;
}
}  // namespace

lossy_relay::lossy_relay(int target_port) : target_port_(target_port)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 8) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port_ = ntohs(a.sin_port);
    // Started last, so the listener and port_ are set before the thread runs.
    acceptor_ = std::thread([this] { accept_loop(); });
}

lossy_relay::~lossy_relay()
{
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // Once the acceptor has ended, no new sockets or relays can be added. Shutting the sockets
    // down then wakes relays blocked in recv, and descriptors are closed only after those threads
    // are joined.
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> relays;
    {
        std::lock_guard l(lock_);
        for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
        relays.swap(relays_);
    }
    for (auto& t : relays) t.join();
    for (int fd : sockets_) ::close(fd);
}

void lossy_relay::accept_loop()
{
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 50 ms timeout lets the loop notice stop_ even when nobody connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(target_port_));
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            ::close(server);
            continue;
        }
        std::lock_guard l(lock_);
        sockets_.push_back(client);
        sockets_.push_back(server);
        relays_.emplace_back([this, client, server] { relay(client, server); });
    }
}

// A second thread carries requests while this one carries responses. Whichever ends first shuts
// down both sockets, which releases the other.
void lossy_relay::relay(int client, int server)
{
    // Requests pass as bytes; responses pass message by message.
    std::thread up([=] {
        uint8_t buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0 || !write_all(server, buffer, size_t(n))) break;
        }
        ::shutdown(server, SHUT_RDWR);
        ::shutdown(client, SHUT_RDWR);
    });
    std::vector<uint8_t> message;
    for (;;) {
        uint8_t header[8];
        if (!read_exact(server, header, 8)) break;
        const uint32_t size = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                              uint32_t(header[7]) << 24;
        // The size is little-endian and includes the 8-byte header: 1C 00 00 00 means 28, so 20
        // more bytes follow. A value below 8 would make size - 8 wrap around.
        if (size < 8 || size > (1u << 24)) break;
        message.assign(header, header + 8);
        message.resize(size);
        if (!read_exact(server, message.data() + 8, size - 8)) break;
        // The message has been read in full by now, so dropping it keeps the stream aligned. Only
        // "MSG" types count against `lose`; the others pass.
        if (std::memcmp(header, "MSG", 3) == 0 && lose > 0) {
            --lose;
            continue;
        }
        if (!write_all(client, message.data(), message.size())) break;
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
    up.join();
}

temp_folder::temp_folder()
{
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char name[] = "/tmp/opcua_test_XXXXXX";
    path = ::mkdtemp(name);
}

temp_folder::~temp_folder()
{
    std::error_code ec;
    // Setting OPCUA_TEST_KEEP to any value keeps the folder, with its peer.log, for inspection.
    if (!std::getenv("OPCUA_TEST_KEEP")) std::filesystem::remove_all(path, ec);
}

}  // namespace opcua_test
