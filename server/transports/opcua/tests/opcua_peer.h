#pragma once
// A node-opcua server started by a test on 127.0.0.1, in a folder of its own.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace opcua_test {

// Where the node modules of the peer are; empty when node or the modules
// are missing (the tests then skip).
std::string peer_modules();

class node_opcua_server {
public:
    // `options` is the JSON object the peer script takes, without "port"
    // and "pki" (filled in here).
    explicit node_opcua_server(const std::string& options, const std::filesystem::path& folder);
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

// A temporary folder removed at the end of the test.
struct temp_folder {
    temp_folder();
    ~temp_folder();
    std::filesystem::path path;
};

}  // namespace opcua_test
