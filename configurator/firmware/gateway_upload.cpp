/*
 * Sends the image blocks of a firmware package to a gateway's bootloader over TCP, and helps
 * choose the host they go to. upload() checks the package, connects, erases, sends block after
 * block and has the result verified; the first failing step ends it with its own result code. Each
 * command or block is answered before the next is sent, so requests and replies stay paired on the
 * one socket. The socket and the connected flag are shared by all the steps and change together in
 * close().
 */
#include "configurator/firmware/gateway_upload.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/firmware/firmware_package.h"
#include "platform/logging/logger.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Clamped to 0 because poll() takes a negative time-out as "wait forever".
int remaining_ms(clock_type::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

std::array<uint8_t, 24> gateway_bootloader_request()
{
    // Eight header bytes and the 16 characters of the text, without a terminating zero, fill the
    // 24 bytes exactly.
    std::array<uint8_t, 24> r{0x00, 0x00, 0x10, 0x00, 0xFE, 0xFF, 0x08, 0x00};
    std::memcpy(r.data() + 8, "Enter Bootloader", 16);
    return r;
}

// Accepts a dotted IPv4 address or up to 253 letters, digits, hyphens and dots, not starting with
// a hyphen or dot. A colon is refused, so IPv6 addresses do not pass.
bool is_plain_host_name(const std::string& text)
{
    if (text.empty() || text.size() > 253) return false;
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) == 1) return true;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return false;
    return text.front() != '-' && text.front() != '.';
}

// The form of the reported text is checked before the question, so the user is asked only about a
// plain host name or IPv4 address. An empty confirm function counts as a refusal.
std::string choose_gateway_host(const std::string& stored, const std::optional<std::string>& reported,
                                const std::function<bool(const std::string&)>& confirm)
{
    if (!reported || reported->empty() || *reported == stored) return stored;
    if (!is_plain_host_name(*reported)) {
        logging::warning("gateway reported an unusable host text; the stored address {} is used", stored);
        return stored;
    }
    if (confirm && confirm(*reported)) {
        logging::warning("gateway firmware goes to the reported host {} instead of {} (confirmed)", *reported, stored);
        return *reported;
    }
    logging::warning("gateway reported host {} differs from {}; not confirmed, the stored address is used",
                     *reported, stored);
    return stored;
}

gateway_uploader::gateway_uploader(std::filesystem::path path, std::string host, uint16_t port)
    : path_(std::move(path)), host_(std::move(host)), port_(port)
{
    sleep = [](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

gateway_uploader::~gateway_uploader() { close(); }

void gateway_uploader::close()
{
    if (socket_ >= 0) ::close(socket_);
    // Reset to -1 so that a second close, for instance from the destructor, cannot close a
    // descriptor number that has since been reused.
    socket_ = -1;
    connected = false;
}

// Resolves the name and tries each address found, round after round with pauses of up to 200 ms,
// until one connects or the total time is up.
bool gateway_uploader::connect_with_deadline()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    const auto until = clock_type::now() + std::chrono::milliseconds(timing.connect_total_ms);
    while (clock_type::now() < until) {
        if (getaddrinfo(host_.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
            sleep(std::min<unsigned>(200, static_cast<unsigned>(remaining_ms(until))));
            continue;
        }
        for (addrinfo* ai = found; ai && !connected; ai = ai->ai_next) {
            socket_ = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
            if (socket_ < 0) continue;
            // Non-blocking mode makes connect() return at once, so that poll() can limit the wait.
            // Blocking mode is restored on success because send_all() treats any failed send as
            // the end.
            const int flags = fcntl(socket_, F_GETFL);
            fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
            int r = ::connect(socket_, ai->ai_addr, ai->ai_addrlen);
            if (r != 0 && errno == EINPROGRESS) {
                pollfd p{socket_, POLLOUT, 0};
                // The shorter limit wins: with 2000 ms per attempt and 500 ms left in total, the
                // wait is 500 ms.
                const int wait = std::min<int>(static_cast<int>(timing.connect_attempt_ms), remaining_ms(until));
                if (::poll(&p, 1, wait) == 1) {
                    // A failed connect also makes the socket ready, so only SO_ERROR tells success
                    // from failure.
                    int error = 0;
                    socklen_t len = sizeof error;
                    getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &len);
                    r = error == 0 ? 0 : -1;
                } else {
                    r = -1;
                }
            }
            if (r == 0) {
                fcntl(socket_, F_SETFL, flags & ~O_NONBLOCK);
                connected = true;
            } else {
                close();
            }
        }
        freeaddrinfo(found);
        found = nullptr;
        if (connected) return true;
        sleep(std::min<unsigned>(200, static_cast<unsigned>(remaining_ms(until))));
    }
    return false;
}

bool gateway_uploader::send_all(const uint8_t* data, size_t length)
{
    if (!connected) return false;
    while (length > 0) {
        // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
        // by the peer into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(socket_, data, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

size_t gateway_uploader::read_reply(uint8_t* out, size_t want)
{
    size_t got = 0;
    // One deadline covers the whole reply, however many pieces it comes in. Time-out, error or a
    // closed connection ends the loop with a short count, which callers must compare with what
    // they wanted.
    const auto until = clock_type::now() + std::chrono::milliseconds(timing.reply_timeout_ms);
    while (connected && got < want) {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, remaining_ms(until)) != 1) break;
        const ssize_t n = ::recv(socket_, out + got, want - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// The reply is read even when it is not evaluated; otherwise it would be taken for the answer to
// the next command. An evaluated reply needs all 8 bytes and 0x01 in byte 5.
bool gateway_uploader::command(uint8_t code, bool evaluate)
{
    const uint8_t cmd[8] = {0x01, code, 0, 0, 0, 0, 0, 0};
    if (!send_all(cmd, sizeof cmd)) return false;
    uint8_t reply[8]{};
    const size_t n = read_reply(reply, sizeof reply);
    return !evaluate || (n == 8 && reply[5] == 0x01);
}

bool gateway_uploader::send_block()
{
    if (!send_all(buffer, sizeof buffer)) return false;
    uint8_t reply[8]{};
    return read_reply(reply, sizeof reply) == 8 && reply[5] == 0x01;
}

int gateway_uploader::upload()
{
    firmware_package package;
    if (!package.load(path_)) {
        logging::error("gateway package {}: {}", path_.string(), package.load_problem());
        return update_result::file_format;
    }
    if (package.kind_of_tag() != package_kind::image) return update_result::not_compatible;
    // Counted beforehand for the percentage. The sending loop uses the same filter, so its
    // division is reached only with at least one block.
    size_t blocks = 0;
    for (const auto& s : package.sections())
        if (s.type == package_record::image_block) ++blocks;

    if (!connect_with_deadline()) return update_result::no_connection;
    command(0x04, false);
    if (!command(0x01, true)) return update_result::erase_command_failed;
    size_t sent = 0;
    for (const auto& s : package.sections()) {
        if (s.type != package_record::image_block) continue;
        std::memcpy(buffer, s.payload.data(), sizeof buffer);  // exactly 520 bytes: checked by load
        bool ok = false;
        // The same buffer goes out up to three times; a block counts as written only once its
        // reply confirms it.
        for (int attempt = 0; attempt < 3 && !ok; ++attempt) ok = send_block();
        if (!ok) {
            close();
            return update_result::write_block_failed;
        }
        sleep(timing.block_pause_ms);
        // Posted before the count goes up: four blocks report 0, 25, 50 and 75, and 100 is not
        // posted here.
        if (post) post(static_cast<unsigned>(sent * 100 / blocks), 0);
        ++sent;
    }
    if (!command(0x03, true)) return update_result::verify_failed;
    // The outcome is ignored: the image is already verified, so a missing reply does not turn
    // success into failure.
    command(0x05, false);
    return 0;
}
