/*
 * Gives cloud tests something to talk to: a temporary folder, certificates made with the openssl
 * command, and a Python HTTPS server run as a child process. A test hands the folder to the
 * certificate step and then to the server, together with a certificate, its key and a JSON
 * configuration. The server object is ready once the child has printed its port. Parent and child
 * share a log file in the folder, which tells the test what was requested, so the folder has to
 * outlive the server.
 */
#include "cloud_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cloud_test {
namespace {

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

scratch_folder::scratch_folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ostrevan-cloud-XXXXXX";
    // mkdtemp writes the final name over the six X characters, so pattern itself becomes the path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

scratch_folder::~scratch_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

test_certificates make_certificates(const std::string& folder) {
    test_certificates made{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key", folder + "/rogue.pem",
                           folder + "/rogue.key"};
    const std::string curve = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    run("openssl req -x509" + curve + "-keyout " + shell_quoted(folder + "/ca.key") + " -out " + shell_quoted(made.ca) +
        " -days 2 -subj '/CN=Ostrevan Test CA'");
    run("openssl req" + curve + "-keyout " + shell_quoted(made.server_key) + " -out " + shell_quoted(folder + "/server.csr") +
        " -subj '/CN=127.0.0.1'");
    {
        std::ofstream extensions(folder + "/server.ext");
        // The inner block closes the file, and so flushes it, before openssl reads it in the
        // signing step.
        extensions << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    }
    run("openssl x509 -req -in " + shell_quoted(folder + "/server.csr") + " -CA " + shell_quoted(made.ca) + " -CAkey " +
        shell_quoted(folder + "/ca.key") + " -CAcreateserial -out " + shell_quoted(made.server_certificate) +
        " -days 2 -extfile " + shell_quoted(folder + "/server.ext"));
    // Same address as the server certificate but not signed by the CA, so a client that refuses it
    // does so for lack of trust, not for a wrong name.
    run("openssl req -x509" + curve + "-keyout " + shell_quoted(made.rogue_key) + " -out " + shell_quoted(made.rogue_certificate) +
        " -days 2 -subj '/CN=127.0.0.1' -addext 'subjectAltName=IP:127.0.0.1'");
    return made;
}

https_server::https_server(const std::string& folder, const std::string& certificate, const std::string& key,
                           const std::string& config) {
    static int counter = 0;
    const std::string tag = std::to_string(++counter);
    const std::string config_path = folder + "/server-" + tag + ".json";
    log_path_ = folder + "/server-" + tag + ".log";
    {
        std::ofstream out(config_path);
        out << config;
        std::ofstream log(log_path_);
    }
    int output[2];
    // Both ends close at exec; only the copy that dup2 puts on standard output stays open in the
    // child.
    if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(output[1], STDOUT_FILENO);
        execl(CLOUD_TEST_PYTHON, CLOUD_TEST_PYTHON, CLOUD_TEST_SERVER, certificate.c_str(), key.c_str(),
              config_path.c_str(), log_path_.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this the parent would hold a write end itself, and read would not report the end of
    // the output if the child died early.
    close(output[1]);
    std::string line;
    pollfd wait{output[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&wait, 1, 15000) > 0) {
        char chunk[64];
        const ssize_t got = read(output[0], chunk, sizeof chunk);
        if (got <= 0) break;
        line.append(chunk, static_cast<size_t>(got));
    }
    close(output[0]);
    if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("the test server did not start");
    // For "PORT 8443\n" the text from index 5 is "8443\n", and stoi stops at the newline.
    port_ = std::stoi(line.substr(5));
}

https_server::~https_server() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::string> https_server::requests() const {
    std::vector<std::string> lines;
    std::ifstream in(log_path_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string hex_of(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        // The high half comes first: 0xAF gives "AF". The loop variable is unsigned so that bytes
        // from 0x80 up don't give a negative index.
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

}  // namespace cloud_test
