#pragma once
// The HID bootloader of the smaller USB interfaces: 65-byte reports (report
// id 0, then the command bytes), each request answered by one report. The
// report link is an interface: on a hidraw node in the program, on any
// report-preserving descriptor (a SOCK_SEQPACKET socket to a peer process)
// in the tests.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class firmware_updater;

inline constexpr size_t hid_report_size = 65;
using hid_report = std::array<uint8_t, hid_report_size>;

class hid_report_port {
public:
    virtual ~hid_report_port() = default;
    // One output report (report id in byte 0): bytes written, -1 on failure.
    virtual int write(const uint8_t* report, size_t length) = 0;
    // One input report: its length (without a report id for unnumbered
    // reports), 0 when none came in time, -1 on failure.
    virtual int read(uint8_t* buffer, size_t size, int timeout_ms) = 0;
    // Drops a pending report and the error state before the next attempt.
    virtual void reset() = 0;
};

// Adopts a descriptor that keeps report boundaries.
std::unique_ptr<hid_report_port> hid_report_port_on_fd(int fd);
// A hidraw node opened for reading and writing and not shared (an advisory
// lock); nothing and the system's text in `error` on failure.
std::unique_ptr<hid_report_port> open_hid_report_port(const std::string& node, std::string* error);

// Up to three attempts of writing the request as a 65-byte report and
// reading one report; the reply as a 65-byte report (byte 0 the report id).
std::optional<hid_report> hid_exchange(hid_report_port& port, const std::vector<uint8_t>& request);

// Writes a HEX image through the HID bootloader; the updater gives the
// pauses, progress, phase and transports.
class hid_bootloader_update {
public:
    hid_bootloader_update(firmware_updater& updater, std::filesystem::path hex_path);
    // 0, or 4, 13, 16, 22, 23, 24, 25, 26.
    int run();

private:
    firmware_updater& updater_;
    std::filesystem::path path_;
};
