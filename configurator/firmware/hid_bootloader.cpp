/*
 * Updates a USB interface through its HID bootloader, from a HEX file. run() loads the file, finds
 * the bootloader or asks the interface to start it, then erases, writes and reads back the address
 * range the bootloader names. Requests pass through hid_exchange(), which pairs each with one
 * reply and retries; only the final leave command is written directly. Progress counts writing as
 * the first half and checking as the second.
 */
#include "configurator/firmware/hid_bootloader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/crypto/firmware_secrets.h"
#include "configurator/firmware/firmware_updater.h"
#include "configurator/firmware/updater_detail.h"

using namespace updater_detail;

namespace {

// A bootloader answers at once; a second without a report is no answer.
constexpr int reply_timeout_ms = 1000;

// Owns the descriptor and closes it on destruction, which also drops a lock taken on it when
// nothing else shares that open file.
class fd_report_port : public hid_report_port {
public:
    explicit fd_report_port(int fd) : fd_(fd) {}
    ~fd_report_port() override { ::close(fd_); }

    int write(const uint8_t* report, size_t length) override
    {
        const ssize_t n = ::write(fd_, report, length);
        return n < 0 ? -1 : static_cast<int>(n);
    }
    int read(uint8_t* buffer, size_t size, int timeout_ms) override
    {
        pollfd p{fd_, POLLIN, 0};
        // Callers can tell a quiet device (0) from a failed or unplugged one (-1).
        const int r = ::poll(&p, 1, timeout_ms);
        if (r == 0) return 0;
        if (r < 0 || !(p.revents & POLLIN)) return -1;
        const ssize_t n = ::read(fd_, buffer, size);
        return n <= 0 ? -1 : static_cast<int>(n);
    }
    void reset() override
    {
        uint8_t scrap[hid_report_size];
        pollfd p{fd_, POLLIN, 0};
        // Throws away waiting reports without blocking, so that a late answer is not taken for the
        // reply to the next attempt.
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && ::read(fd_, scrap, sizeof scrap) > 0) {
        }
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<hid_report_port> hid_report_port_on_fd(int fd) { return std::make_unique<fd_report_port>(fd); }

std::unique_ptr<hid_report_port> open_hid_report_port(const std::string& node, std::string* error)
{
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    // The lock does not wait: a second open of the same node through this function fails at once
    // while the first is held. The error text is taken before close(), which may change errno.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return hid_report_port_on_fd(fd);
}

// Byte 0 stays 0 as the report id and the request follows from byte 1: {0x0A, 0x00, 0x01} goes out
// as 00 0A 00 01 and zeros. Up to three attempts are made; a request too long for the report is
// cut. The content of the reply is left for the caller to judge.
std::optional<hid_report> hid_exchange(hid_report_port& port, const std::vector<uint8_t>& request)
{
    hid_report out{};
    std::copy_n(request.begin(), std::min(request.size(), hid_report_size - 1), out.begin() + 1);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (port.write(out.data(), out.size()) != static_cast<int>(out.size())) continue;
        uint8_t in[hid_report_size]{};
        const int n = port.read(in, sizeof in, reply_timeout_ms);
        if (n <= 0) {
            port.reset();
            continue;
        }
        // Both branches put the payload at index 1, so callers use the same indexes whether or not
        // the id byte was delivered. Bytes that did not arrive stay 0.
        hid_report reply{};
        // hidraw gives an unnumbered report without its id byte.
        if (n == static_cast<int>(hid_report_size))
            std::copy_n(in, hid_report_size, reply.begin());
        else
            std::copy_n(in, std::min<size_t>(size_t(n), hid_report_size - 1), reply.begin() + 1);
        return reply;
    }
    return std::nullopt;
}

hid_bootloader_update::hid_bootloader_update(firmware_updater& updater, std::filesystem::path hex_path)
    : updater_(updater), path_(std::move(hex_path))
{
}

// Returns 0 or the result code of the first step that fails. The file is loaded before any device
// is touched, so an unreadable one leaves the interface running as it was.
int hid_bootloader_update::run()
{
    C_MemoryBlock image(0x10000);
    if (!image.loadFile(path_, memory_file_format::intel_hex, 0xFFFF)) {
        log_error("HEX file of the interface package: {} (line {})", C_MemoryBlock::errorText(image.getLastError()),
                  image.error_line());
        return update_result::file_format;
    }
    const updater_environment& env = updater_.environment();
    const firmware_secrets& ids = installed_firmware_secrets();
    if (!ids.usb_vendor_id || !ids.hid_bootloader_product_id) {
        log_error("the USB ids of the HID bootloader are not set");
        return update_result::bootloader_not_found;
    }
    // Called again while waiting, since the bootloader appears as a new USB device once the
    // interface has restarted.
    auto list = [&] { return env.list_hid_bootloaders(*ids.usb_vendor_id, *ids.hid_bootloader_product_id); };
    std::vector<std::string> paths = list();
    std::string path;
    // With several bootloaders present nothing tells which one is the target, so none is touched.
    if (paths.size() > 1) return update_result::multiple_bootloaders;
    if (paths.size() == 1) {
        path = paths.front();
    } else {
        updater_.set_phase(3);
        std::vector<uint8_t> request(64, 0);
        request[0] = 2;
        // Only one byte is sent; the buffer is larger because the reply overwrites it. The return
        // value is not used: success shows in the bootloader appearing, with pauses of 500 ms and
        // then up to 20 times 200 ms, 4.5 seconds in all.
        updater_.generic_data_raw(request.data(), 1);
        updater_.sleep(500);
        for (int i = 0; i < 20 && path.empty(); ++i) {
            paths = list();
            if (paths.size() > 1) return update_result::multiple_bootloaders;
            if (paths.size() == 1)
                path = paths.front();
            else
                updater_.sleep(200);
        }
        if (path.empty()) return update_result::bootloader_not_found;
    }

    std::string error;
    std::unique_ptr<hid_report_port> port = env.open_hid_bootloader(path, &error);
    if (!port) {
        log_error("Opening the HID bootloader failed. {}", error);
        return update_result::bootloader_not_opened;
    }
    // Every way out after the open leaves the bootloader.
    scope_exit leave([&] {
        // Runs before the port is destroyed, because it is declared after it. It writes without
        // hid_exchange() and so waits for no reply.
        hid_report out{};
        out[1] = 0x11;
        port->write(out.data(), out.size());
    });

    const auto info = hid_exchange(*port, {0x01, 0x00});
    if (!info) return update_result::device_info;
    logging::info("{}: Bootloader device ({:04x}) found version {}.{}", log_source, (*info)[2] << 8 | (*info)[3],
                  (*info)[4], (*info)[5]);
    const auto pages = hid_exchange(*port, {0x01, 0x03});
    // Byte 3 is the block size. Zero would keep the loops below from advancing, and the upper
    // limit leaves room for the two bytes that precede the data in a reply.
    if (!pages || (*pages)[3] == 0 || (*pages)[3] > hid_report_size - 2) {
        log_error("Failed to get pages info");
        return update_result::bootloader_command;
    }
    const uint32_t n = (*pages)[3];
    const auto start_reply = hid_exchange(*port, {0x0A, 0x00, 0x00});
    if (!start_reply) {
        log_error("Failed to read start address");
        return update_result::bootloader_command;
    }
    const auto end_reply = hid_exchange(*port, {0x0A, 0x00, 0x01});
    if (!end_reply) {
        log_error("Failed to read end address");
        return update_result::bootloader_command;
    }
    // Addresses come high byte first: 0x12, 0x34 is 0x1234. At 16 bits they cannot reach past the
    // 0x10000-byte image.
    const uint32_t start = uint32_t((*start_reply)[4]) << 8 | (*start_reply)[5];
    const uint32_t end = uint32_t((*end_reply)[4]) << 8 | (*end_reply)[5];
    // An empty or reversed range would make the progress calculation divide by zero or wrap
    // around.
    if (end <= start) {
        log_error("Failed to read end address");
        return update_result::bootloader_command;
    }
    if (!hid_exchange(*port, {0x0B, 0x00})) {
        log_error("Failed to select page");
        return update_result::bootloader_command;
    }
    if (!hid_exchange(*port, {0x0D})) {
        log_error("Failed to erase page");
        return update_result::bootloader_command;
    }

    updater_.set_phase(4);
    updater_.set_progress(0);
    // The end address is exclusive and the last block may be shorter: for 0 to 100 with 32-byte
    // blocks the counts are 32, 32, 32 and 4. The requests carry no address, so blocks must go out
    // in ascending order without gaps.
    for (uint32_t offset = start; offset < end; offset += n) {
        const uint32_t count = std::min(n, end - offset);
        std::vector<uint8_t> request{0x0E};
        request.insert(request.end(), image.data() + offset, image.data() + offset + count);
        const auto echo = hid_exchange(*port, request);
        // The bootloader's reply must repeat the data from index 2; a missing or different echo
        // ends the update.
        const bool good = echo && std::equal(image.data() + offset, image.data() + offset + count, echo->begin() + 2);
        // Writing fills 0 to 49 percent: halfway through the range gives 25. The 64-bit product
        // cannot overflow.
        updater_.set_progress(static_cast<int>(uint64_t(offset - start) * 50 / (end - start)));
        if (!good) {
            log_error("block at {:#06x} was not written", offset);
            return update_result::block_failed;
        }
    }

    updater_.set_phase(5);
    // The page is selected again before reading back, as the read requests carry no address
    // either.
    if (!hid_exchange(*port, {0x0B, 0x00})) {
        log_error("Failed to select page when checking programmed firmware");
        return update_result::bootloader_command;
    }
    for (uint32_t offset = start; offset < end; offset += n) {
        const uint32_t count = std::min(n, end - offset);
        const auto block = hid_exchange(*port, {0x0F});
        if (!block || !std::equal(image.data() + offset, image.data() + offset + count, block->begin() + 2)) {
            log_error("Error checking programmed firmware.");
            return update_result::verify_failed;
        }
        updater_.set_progress(static_cast<int>(50 + uint64_t(offset - start) * 50 / (end - start)));
    }
    // Sent only after every block has matched. Any reply counts as success here; its content is
    // not looked at.
    if (!hid_exchange(*port, {0x10})) {
        log_error("Error validating programmed firmware.");
        return update_result::verify_failed;
    }
    return 0;
}
