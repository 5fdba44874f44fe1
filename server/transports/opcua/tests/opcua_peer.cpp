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

std::string peer_modules()
{
    const char* env = std::getenv("OPCUA_PEER_MODULES");
    const std::string modules = env && *env ? env : OPCUA_PEER_MODULES;
    if (!std::filesystem::exists(std::filesystem::path(modules) / "node-opcua-server")) return {};
    if (std::system("node --version > /dev/null 2>&1") != 0) return {};
    return modules;
}

namespace {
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
    json.insert(1, "\"port\":" + std::to_string(port_) + ",\"pki\":\"" + folder_.string() + "\"" +
                       (json.size() > 2 ? "," : ""));
    const std::filesystem::path ready = folder_ / "ready";
    std::error_code ec;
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
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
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

temp_folder::temp_folder()
{
    char name[] = "/tmp/opcua_test_XXXXXX";
    path = ::mkdtemp(name);
}

temp_folder::~temp_folder()
{
    std::error_code ec;
    if (!std::getenv("OPCUA_TEST_KEEP")) std::filesystem::remove_all(path, ec);
}

}  // namespace opcua_test
