#pragma once
// The multi-line gateway's firmware upload: the package's enciphered image
// blocks go unchanged over a direct TCP connection to the gateway's
// bootloader (8-byte commands and replies, 520-byte blocks), which
// deciphers them itself. The package is read with firmware_package::load,
// so its records, block sizes and digest are checked before the connection
// is made.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "configurator/firmware/firmware_updater.h"

struct gateway_upload_timing {
    unsigned connect_attempt_ms = 2000;
    unsigned connect_total_ms = 20000;
    unsigned reply_timeout_ms = 10000;
    unsigned block_pause_ms = 9;
};

class gateway_uploader {
public:
    gateway_uploader(std::filesystem::path path, std::string host, uint16_t port);
    ~gateway_uploader();
    gateway_uploader(const gateway_uploader&) = delete;
    gateway_uploader& operator=(const gateway_uploader&) = delete;

    // 0 or 10, 11, 12, 13, 16, 17.
    int upload();
    bool send_block();

    // Progress: value, lParam 0 (message 0x8066); may be empty.
    std::function<void(unsigned value, uint32_t lparam)> post;
    std::function<void(unsigned ms)> sleep;
    gateway_upload_timing timing;

    uint8_t buffer[520]{};
    bool connected = false;

private:
    bool connect_with_deadline();
    bool send_all(const uint8_t* data, size_t length);
    // Reads up to `want` bytes within the reply time-out; the count read.
    size_t read_reply(uint8_t* out, size_t want);
    bool command(uint8_t code, bool evaluate);
    void close();

    std::filesystem::path path_;
    std::string host_;
    uint16_t port_;
    int socket_ = -1;
};

// The 24-byte request that makes the gateway start its bootloader.
std::array<uint8_t, 24> gateway_bootloader_request();

// The host to upload to: the stored gateway address, or the host the
// gateway reports when it is the same or the user confirms it; a reported
// text that is no IPv4 address or host name is ignored.
std::string choose_gateway_host(const std::string& stored, const std::optional<std::string>& reported,
                                const std::function<bool(const std::string& reported)>& confirm);
bool is_plain_host_name(const std::string& text);
