#pragma once
// A local HTTPS stand-in for the cloud, with certificates made for the test,
// and a private settings folder per test.

#include <sys/types.h>

#include <string>
#include <vector>

namespace cloud_test {

// A fresh folder under the test's temporary folder; removed at destruction.
class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A test CA, a server certificate for 127.0.0.1 signed by it, and a
// self-signed certificate for the same address that nobody trusts.
struct test_certificates {
    std::string ca;
    std::string server_certificate;
    std::string server_key;
    std::string rogue_certificate;
    std::string rogue_key;
};
test_certificates make_certificates(const std::string& folder);

class https_server {
public:
    // config: the server's JSON configuration (see cloud_test_server.py).
    https_server(const std::string& folder, const std::string& certificate, const std::string& key,
                 const std::string& config);
    ~https_server();
    https_server(const https_server&) = delete;
    https_server& operator=(const https_server&) = delete;
    int port() const { return port_; }
    // One line per request received so far.
    std::vector<std::string> requests() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string log_path_;
};

std::string read_file(const std::string& path);
std::string hex_of(const std::string& bytes);

}  // namespace cloud_test
