// The update check against a real HTTPS server on the loopback interface:
// a certificate nobody vouches for, or one for another host, is refused; one
// the check trusts works.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "configurator/app/update_check.h"
#include "platform/system/process.h"

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

// Served for each request whatever the path, and compared whole with the fetched body. Its
// major="7" is the number the checker must report at the end of the test.
const char* document =
    R"(<update_info><dali_presdan><current_version major="7" minor="1" maintenance="0" build="3"/></dali_presdan></update_info>)";

// Port 0 lets the system pick a free port. The constructor already binds and listens, so a client
// that connects before serve_forever is queued. The port is written to a .tmp file and renamed, so
// a reader that sees the final name finds the complete number.
const char* server_script = R"(import http.server, os, ssl, sys
cert, key, port_file, body = sys.argv[1:5]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        data = open(body, 'rb').read()
        self.send_response(200)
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

// The first match in the listed order wins and PATH is not consulted. An empty path means not
// found, which SetUp turns into a failure.
fs::path find_program(const char* name)
{
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(dir) / name)) return fs::path(dir) / name;
    return {};
}

class UpdateHttps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart; the removal that
        // follows clears what an earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() / ("update_https_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        openssl_ = find_program("openssl");
        python_ = find_program("python3");
        // The peers must be there: a missing one fails the test, never skips it.
        ASSERT_FALSE(openssl_.empty()) << "openssl is needed (package openssl)";
        ASSERT_FALSE(python_.empty()) << "python3 is needed (package python3)";
        // Both streams are temporaries, closed at the end of their statement, so the files are
        // complete before a server is started on them.
        std::ofstream(dir_ / "server.py") << server_script;
        std::ofstream(dir_ / "presdan_version.xml") << document;
    }
    void TearDown() override
    {
        // The servers are stopped before the folder they read from is removed.
        for (pid_t p : servers_) {
            kill(p, SIGTERM);
            platform::wait_process(p, 5000);
        }
        fs::remove_all(dir_);
    }

    // A self-signed certificate whose name is `alt_name` (e.g. IP:127.0.0.1).
    std::pair<fs::path, fs::path> make_certificate(const std::string& stem, const std::string& alt_name)
    {
        const fs::path cert = dir_ / (stem + ".pem"), key = dir_ / (stem + ".key");
        platform::spawn_options quiet;
        quiet.null_stdio = true;
        // With -nodes the key is stored without a passphrase, so the server can load it
        // unattended. Being self-signed, the certificate also serves as the CA file that a fetch
        // is told to trust.
        auto pid = platform::spawn_process(openssl_, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                      key.string(), "-out", cert.string(), "-days", "1", "-subj",
                                                      "/CN=" + stem, "-addext", "subjectAltName=" + alt_name},
                                           quiet);
        // EXPECT is used because the ASSERT macros need a function returning void.
        EXPECT_TRUE(pid);
        if (pid) EXPECT_EQ(platform::wait_process(*pid, 30000), 0);
        return {cert, key};
    }

    // Starts the server with the certificate; returns its port (0 on failure).
    int start_server(const std::pair<fs::path, fs::path>& certificate)
    {
        // Numbered by the servers started so far (port_0, then port_1), so a second server's port
        // is not mistaken for the first one's.
        const fs::path port_file = dir_ / ("port_" + std::to_string(servers_.size()));
        platform::spawn_options quiet;
        quiet.null_stdio = true;
        auto pid = platform::spawn_process(python_,
                                           {(dir_ / "server.py").string(), certificate.first.string(),
                                            certificate.second.string(), port_file.string(),
                                            (dir_ / "presdan_version.xml").string()},
                                           quiet);
        if (!pid) return 0;
        // Recorded before the wait, so TearDown also stops a server that never reports its port.
        servers_.push_back(*pid);
        // At most 500 waits of 10 ms, about 5 seconds. If the file never appears, the read below
        // fails and port stays 0.
        for (int i = 0; i < 500 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(milliseconds(10));
        std::ifstream in(port_file);
        int port = 0;
        in >> port;
        return port;
    }

    fs::path dir_, openssl_, python_;
    std::vector<pid_t> servers_;
};

}  // namespace

TEST_F(UpdateHttps, AnUntrustedOrMisnamedCertificateIsRefusedATrustedOneWorks)
{
    const auto loopback = make_certificate("loopback", "IP:127.0.0.1");
    const auto misnamed = make_certificate("misnamed", "DNS:updates.invalid");
    const int port = start_server(loopback);
    const int other_port = start_server(misnamed);
    ASSERT_GT(port, 0);
    ASSERT_GT(other_port, 0);
    const std::string server = "https://127.0.0.1:" + std::to_string(port);
    const std::string url = server + "/de/downloads/presdan_version.xml";

    std::string body;
    // Self-signed and vouched for by no one the system trusts.
    EXPECT_FALSE(fetch_over_https(url, body));
    // Trusted, but issued for another host.
    body.clear();
    // The server's own certificate is passed as the CA, which leaves the name as the reason to
    // refuse: it is issued for updates.invalid, while the address asked is 127.0.0.1.
    EXPECT_FALSE(fetch_over_https("https://127.0.0.1:" + std::to_string(other_port) + "/x", body,
                                  misnamed.first.string()));
    // Plain HTTP is never spoken, not even to the same server.
    body.clear();
    EXPECT_FALSE(fetch_over_https("http://127.0.0.1:" + std::to_string(port) + "/x", body, loopback.first.string()));
    // Trusted and named for the address asked.
    body.clear();
    ASSERT_TRUE(fetch_over_https(url, body, loopback.first.string()));
    EXPECT_EQ(body, document);

    // The checker: the refused server leaves the result empty and tells no one.
    update_checker refused;
    refused.server = server;
    bool told = false;
    // The callback writes to a local by reference, so the flag is read only after wait() has
    // returned.
    refused.start([&] { told = true; });
    refused.wait();
    EXPECT_FALSE(told);
    EXPECT_TRUE(refused.result().versions.empty());

    update_checker trusted;
    trusted.server = server;
    const std::string ca = loopback.first.string();
    // The CA path is captured by value, so the stored function keeps its own copy.
    trusted.fetch = [ca](const std::string& u, std::string& b) { return fetch_over_https(u, b, ca); };
    // The flag is still false from the refused run, so a true value afterwards comes from this
    // checker.
    trusted.start([&] { told = true; });
    trusted.wait();
    EXPECT_TRUE(told);
    // Fatal on failure, because the next line indexes the first entry.
    ASSERT_FALSE(trusted.result().versions[0].empty());
    EXPECT_EQ(trusted.result().versions[0][0].major, 7);
}
