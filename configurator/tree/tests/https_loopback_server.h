/*
 * start() prepares a folder, has openssl write a key and certificate into it, launches the
 * embedded Python script as a child process and waits for the port it reports, then overwrites the
 * process-wide lookup settings. serve() only writes files that the child opens afresh on each GET,
 * so a test can change an answer between requests without a restart. start() has to succeed before
 * serve(), base() or port() are of use, since they rely on the folder and port it sets. The
 * destructor undoes it all: child, settings, folder.
 */
#pragma once
// A real HTTPS server on the loopback interface for the tests of the
// internet lookups and of the pages that use them: python3's http.server
// with a certificate made by openssl for 127.0.0.1, answering a GET of
// /a/b?query with the file "a_b" of its folder (404 when it is missing).
// While it runs, the lookups' endpoints and trusted certificate point at it.

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "configurator/tree/internet_lookups.h"
#include "platform/system/process.h"

namespace test_https {

// Port 0 lets the kernel pick a free port, which the parent learns from port_file. Writing under a
// .tmp name and renaming means the parent can't find the file present but still empty. The name
// "chunked" gets no Content-Length, so the end of that body is marked only by the connection
// closing.
inline const char* server_script = R"(import http.server, os, ssl, sys
cert, key, port_file, folder = sys.argv[1:5]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = self.path.split('?')[0].strip('/').replace('/', '_') or 'index'
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            self.send_response(404)
            self.end_headers()
            return
        data = open(path, 'rb').read()
        self.send_response(200)
        if name != 'chunked':
            self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + '.tmp', 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + '.tmp', port_file)
server.serve_forever()
)";

class loopback_server {
public:
    // Makes the certificate, starts the server and points the lookups at it.
    ::testing::AssertionResult start(const std::string& name)
    {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()));
        // A leftover folder from an earlier process with the same pid could hold an old port file,
        // which would end the wait below at once with a wrong port.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "files");
        if (!fs::exists("/usr/bin/openssl")) return ::testing::AssertionFailure() << "openssl is needed (package openssl)";
        if (!fs::exists("/usr/bin/python3")) return ::testing::AssertionFailure() << "python3 is needed (package python3)";
        std::ofstream(dir_ / "server.py") << server_script;
        cert_ = dir_ / "cert.pem";
        const fs::path key = dir_ / "key.pem";
        platform::spawn_options quiet;
        quiet.null_stdio = true;
        // Clients match an IP address against the subjectAltName, so the CN alone would not do.
        // -nodes leaves the key unencrypted, so no passphrase is asked for.
        auto made = platform::spawn_process("/usr/bin/openssl",
                                            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(),
                                             "-out", cert_.string(), "-days", "1", "-subj", "/CN=loopback", "-addext",
                                             "subjectAltName=IP:127.0.0.1"},
                                            quiet);
        if (!made || platform::wait_process(*made, 30000) != 0)
            return ::testing::AssertionFailure() << "openssl made no certificate";
        const fs::path port_file = dir_ / "port";
        auto pid = platform::spawn_process("/usr/bin/python3",
                                           {(dir_ / "server.py").string(), cert_.string(), key.string(),
                                            port_file.string(), (dir_ / "files").string()},
                                           quiet);
        if (!pid) return ::testing::AssertionFailure() << "the server did not start";
        // Stored before the port check, so the destructor also stops a child that never reported a
        // port.
        server_ = *pid;
        // Waits at most 500 times 10 ms, about 5 s. If the file never appears, the read leaves
        // port_ at 0 and the check after it fails.
        for (int i = 0; i < 500 && !fs::exists(port_file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream(port_file) >> port_;
        if (port_ <= 0) return ::testing::AssertionFailure() << "the server gave no port";
        lookups::lookup_settings() = {base(), base(), cert_.string()};
        return ::testing::AssertionSuccess();
    }
    ~loopback_server()
    {
        // server_ is still 0 when start() failed early, and kill(0, ...) would signal the test's
        // own process group.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            platform::wait_process(server_, 5000);
        }
        lookups::lookup_settings() = {};
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    void serve(const std::string& name, const std::string& body)
    {
        std::ofstream(dir_ / "files" / name, std::ios::binary) << body;
    }
    const std::filesystem::path& cert() const { return cert_; }
    int port() const { return port_; }

private:
    std::filesystem::path dir_, cert_;
    pid_t server_ = 0;
    int port_ = 0;
};

}  // namespace test_https
