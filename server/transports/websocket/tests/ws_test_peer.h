/*
 * Gives a test a live peer to connect to and a way to see what it received. Constructing a peer
 * starts the script and blocks until it has reported its port; from then on the log file is the
 * channel back, read afresh at each query. The certificate helpers work apart from the class and
 * leave their files in a directory the caller supplies. For a signed certificate, make_ca has to
 * run first in that same directory. Set-up failures are thrown as std::runtime_error.
 */
#pragma once
// A websocket gateway peer on 127.0.0.1 in a second process (ws_peer.py on
// Debian's python3), its log of received messages, and test certificates
// made with the openssl command.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ws_test {

// mkdtemp replaces the X characters in place, hence the writable string. The caller owns the
// directory and has to remove it.
inline std::filesystem::path make_temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ws-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern;
}

class peer {
public:
    explicit peer(std::vector<std::string> extra) : dir_(make_temp_dir()), log_(dir_ / "peer.log")
    {
        std::vector<std::string> argv = {"/usr/bin/python3", WS_PEER_SCRIPT, "--log", log_.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            // The child's standard output becomes the pipe, which is how the port line reaches the
            // parent.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> cargv;
            // The pointers refer into argv, which therefore must stay unchanged until execv; the
            // list has to end with a null pointer.
            for (auto& a : argv) cargv.push_back(a.data());
            cargv.push_back(nullptr);
            execv(cargv[0], cargv.data());
            // Reached only if execv fails. _exit keeps the forked copy from running the test
            // program's exit handlers or flushing its buffers a second time.
            _exit(127);
        }
        // While the parent held this end open, read would not report end of file if the child died
        // early.
        close(out[1]);
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The port line may arrive in pieces, so text is gathered up to a newline. Polling in 100
        // ms steps lets the 20 second limit take effect even when the child stays silent.
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[64];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, size_t(n));
        }
        close(out[0]);
        // "PORT 40123" sets port_ to 40123. The destructor does not run for a constructor that
        // throws, so the process and directory are cleaned up here.
        if (std::sscanf(line.c_str(), "PORT %d", &port_) != 1) {
            stop();
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
            throw std::runtime_error("peer did not start");
        }
    }
    ~peer()
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    peer(const peer&) = delete;
    peer& operator=(const peer&) = delete;

    // May be called early by a test and again by the destructor. The guard matters because kill
    // with 0 or -1 addresses a whole group of processes. waitpid reaps the child, and the log
    // stays readable until the object is destroyed.
    void stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    int port() const { return port_; }

    // Reads the whole log at every call. A missing file gives an empty list, and a line still
    // being written may come back cut short.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Received texts that contain `part`.
    std::vector<std::string> lines_with(const std::string& part) const
    {
        std::vector<std::string> out;
        for (auto& line : lines())
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }
    // Waits (bounded) until `count` lines contain `part`.
    bool wait_for(const std::string& part, size_t count = 1) const
    {
        // Matches are counted from the start of the log, so lines from earlier steps count too; to
        // wait for a further one, pass a higher count.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (lines_with(part).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    // Must stay declared before log_, whose initializer uses it.
    std::filesystem::path dir_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The command goes through the shell, so paths are not protected against spaces. Its output is
// discarded, which is why the exception carries the command text.
inline void run(const std::string& command)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A test CA and a server certificate signed by it for `san`
// (e.g. "IP:127.0.0.1" or "DNS:wrong.example"); returns the CA file.
inline std::string make_ca(const std::filesystem::path& dir)
{
    const std::string d = dir.string();
    // -nodes leaves the key unencrypted, so openssl does not stop for a passphrase. ca.key stays
    // beside ca.pem because signing a server certificate needs it.
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout " + d + "/ca.key -out " + d +
        "/ca.pem");
    return d + "/ca.pem";
}

inline void make_server_cert(const std::filesystem::path& dir, const std::string& name, const std::string& san,
                             bool self_signed = false)
{
    const std::string d = dir.string();
    const std::string key = d + "/" + name + ".key", cert = d + "/" + name + ".pem";
    // This certificate is its own issuer, so the test CA does not vouch for it and need not exist.
    if (self_signed) {
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=peer -addext subjectAltName=" + san +
            " -keyout " + key + " -out " + cert);
        return;
    }
    run("openssl req -newkey rsa:2048 -nodes -subj /CN=peer -keyout " + key + " -out " + d + "/" + name + ".csr");
    {
        // The subject name goes through an extension file because openssl x509 -req does not copy
        // extensions from the request by default. The scope closes the file before openssl reads
        // it.
        std::ofstream ext(d + "/" + name + ".ext");
        ext << "subjectAltName=" << san << "\n";
    }
    run("openssl x509 -req -days 2 -in " + d + "/" + name + ".csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -extfile " + d + "/" + name + ".ext -out " + cert);
}

}  // namespace ws_test
