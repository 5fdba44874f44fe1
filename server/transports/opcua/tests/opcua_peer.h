#pragma once
// A node-opcua server started by a test on 127.0.0.1, in a folder of its own.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace opcua_test {

// Where the node modules of the peer are; empty when node or the modules
// are missing.
std::string peer_modules();
// Why the peer cannot run here (empty when it can): the tests that need it
// fail with this text rather than skip.
std::string peer_problem();

class node_opcua_server {
public:
    // `options` is the JSON object the peer script takes, without "port"
    // and "pki" (filled in here).
    explicit node_opcua_server(const std::string& options, const std::filesystem::path& folder);
    // Options for the next start (a restart as another PLC program).
    void set_options(const std::string& options) { options_ = options; }
    ~node_opcua_server();
    bool start();  // false when it did not report readiness in time
    void stop();
    int port() const { return port_; }
    std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }

private:
    std::string options_;
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A TCP relay on 127.0.0.1 in front of a server, that can lose responses:
// it forwards UA-TCP messages whole and drops the next `lose` "MSG"
// messages of the server.
class lossy_relay {
public:
    explicit lossy_relay(int target_port);
    ~lossy_relay();
    int port() const { return port_; }
    std::string url() const { return "opc.tcp://127.0.0.1:" + std::to_string(port_); }
    std::atomic<int> lose{0};

private:
    void accept_loop();
    void relay(int client, int server);

    int target_port_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> relays_;
    std::vector<int> sockets_;
};

// A temporary folder removed at the end of the test.
struct temp_folder {
    temp_folder();
    ~temp_folder();
    std::filesystem::path path;
};

}  // namespace opcua_test
