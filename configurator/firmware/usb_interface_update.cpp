// The DALI-2 USB interface's own bootloader: over its virtual COM port
// (kind 87) or relayed by the interface through the bus server's generic
// data (kind 230).

#include <algorithm>
#include <cstring>
#include <fstream>

#include "common/crypto/firmware_secrets.h"
#include "common/firmware/firmware_package.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/firmware/firmware_updater.h"
#include "configurator/firmware/updater_detail.h"
#include "configurator/model/dali_network.h"

using namespace updater_detail;

namespace {

constexpr int bootloader_mode_type_id = 480;
// Set to 0 for the time of an update and to the default below afterwards.
constexpr int idle_exit_property = 1;
constexpr int32_t idle_exit_default_ms = 5000;
constexpr unsigned reply_timeout_ms = 500;
// Fourteen times the normal reply time, as the reply to an erase may be long in coming.
constexpr unsigned erase_timeout_ms = 7000;
// The longest packet is 3 + 255 + 1 = 259 bytes, as its length is a single byte.
constexpr size_t generic_buffer_size = 260;  // a whole packet and its reply

// Least significant byte first: 00 40 00 00 gives 0x4000.
uint32_t le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// The bus server ends when no port is open; while the interface's port is
// closed for its bootloader that must not happen. Restored on every way out.
class idle_exit_guard {
public:
    // The server may be null, and then the guard does nothing. It is not owned and must outlive
    // the guard.
    explicit idle_exit_guard(Braxmoor* server) : server_(server)
    {
        if (!server_) return;
        int32_t value = 0;
        server_->set_server_property(idle_exit_property, &value);
    }
    ~idle_exit_guard()
    {
        if (!server_) return;
        // The default is written back, not the value the property had before, which is not read.
        int32_t value = idle_exit_default_ms;
        server_->set_server_property(idle_exit_property, &value);
    }
    idle_exit_guard(const idle_exit_guard&) = delete;
    idle_exit_guard& operator=(const idle_exit_guard&) = delete;

private:
    Braxmoor* server_;
};

// Owns the open bootloader port: on the way out a bootloader that is still
// running is told to start the application, so the interface is never left
// in its bootloader.
struct com_port_closer {
    std::unique_ptr<com_port_link> link;
    // Set once the port is open and cleared when the bootloader has accepted the jump. While it is
    // set, every return from the update sends the jump from the destructor.
    bool still_in_bootloader = false;

    ~com_port_closer()
    {
        // The link is still open here, as members are destroyed after the destructor's body; only
        // then is the port closed.
        if (!link || !still_in_bootloader) return;
        try {
            const auto r = link->exchange({y_protocol::jump, 0}, reply_timeout_ms, true);
            // The finish packet follows only an accepted jump, and no answer to it is awaited.
            if (r && (*r)[1] == y_protocol::ok) link->exchange({y_protocol::finish, 0}, 0, false);
        } catch (...) {
            log_error("restarting the interface's application failed");
        }
    }
};

// Builds command, length and data only, since com_port_link::exchange adds the start byte and the
// checksum. For info with one byte 0x00 the result is 14 01 00. The relayed path uses y_packet
// instead, which gives the whole packet.
std::vector<uint8_t> payload(uint8_t command, std::initializer_list<uint8_t> data = {})
{
    std::vector<uint8_t> p{command, static_cast<uint8_t>(data.size())};
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

}  // namespace

// The hook in env_ goes first when it is set; otherwise the network sends the bytes. Callers take
// a result above 0 as an answer, so the -4 for a missing network counts as no answer.
int firmware_updater::generic_data_raw(uint8_t* buffer, int length)
{
    if (env_.generic_data) return env_.generic_data(buffer, length);
    CDALINetwork* net = network();
    if (!net) return -4;
    return net->send_generic_data(buffer, length);
}

// Sends a packet through the bus server and leaves the reply in the same vector, so the caller's
// request is gone afterwards and has to be built again for a retry.
int firmware_updater::generic_data(std::vector<uint8_t>& packet, int)
{
    // Room for the longest reply, however short the request is.
    packet.resize(std::max(packet.size(), generic_buffer_size), 0);
    // Only the request's own bytes count as its length, not the padding: with one data byte that
    // is 3 + 1 + 1 = 5.
    return generic_data_raw(packet.data(), static_cast<int>(3 + packet[2] + 1));
}

// Brings the program's view up to date once the interface runs its application again. The property
// view is refreshed even when there is no network.
void firmware_updater::interface_restarted(int feature)
{
    CDALINetwork* net = network();
    if (net) {
        net->validity.reset(18);  // the firmware version is to be read again
        if (net->bus_interface) {
            uint8_t block[1024]{};
            unsigned length = sizeof block;
            net->bus_interface->set_device_features(feature, block, &length);
        }
    }
    if (env_.refresh_property_view) env_.refresh_property_view();
}

// Updates the interface over its bootloader's own COM port. It finds exactly one bootloader port,
// sending the enter command first if there is none, then checks block size, kind and address range
// before anything is erased. After that it erases, loads and programs block by block and starts
// the application. From the moment the port is open, closer takes care of every early return.
int firmware_updater::update_usb_com()
{
    set_phase(4);
    CDALINetwork* net = network();
    // Null when there is no network or its interface is not a Braxmoor; the guard and the code
    // below accept that.
    auto* server = net ? dynamic_cast<Braxmoor*>(net->bus_interface.get()) : nullptr;
    idle_exit_guard idle(server);
    const bool in_bootloader_mode = node && node->type == bootloader_mode_type_id;
    if (in_bootloader_mode && server) {
        server->close_port();
        sleep(200);
    }

    log_info("DALI-2 USB update started.");
    const firmware_secrets& ids = installed_firmware_secrets();
    if (!ids.usb_vendor_id || !ids.usb_bootloader_product_id) {
        log_error("the USB ids of the interface bootloader are not set");
        return update_result::unexpected;
    }
    std::vector<std::string> ports = env_.list_bootloader_ports(*ids.usb_vendor_id, *ids.usb_bootloader_product_id);
    std::string port;
    if (!ports.empty()) {
        log_info("{} device(s) found already in bootloader.", ports.size());
        // With several bootloaders nothing tells which one belongs to this network, so none is
        // touched.
        if (ports.size() > 1) return update_result::unexpected;
        port = ports.front();
    } else {
        log_info("Sending enter bootloader command.");
        std::vector<uint8_t> enter = y_packet(y_protocol::enter);
        // Goes through the bus server, because the application is still running at this point. The
        // result is not looked at; the scan below shows whether the bootloader came up.
        generic_data(enter, 4);
        sleep(500);
        log_info("Scanning to find the device in botloader.");
        // Up to 20 scans with 200 ms after each empty one, so about 4 seconds besides the time the
        // scans take.
        for (int i = 0; i < 20 && port.empty(); ++i) {
            ports = env_.list_bootloader_ports(*ids.usb_vendor_id, *ids.usb_bootloader_product_id);
            if (ports.size() == 1) {
                log_info("Found {} in bootloader.", ports.front());
                port = ports.front();
            } else if (ports.size() > 1) {
                log_error("{} devices found in bootloader mode. One expected.", ports.size());
                return update_result::unexpected;
            } else {
                sleep(200);
            }
        }
        if (port.empty()) return update_result::unexpected;
    }

    std::string error;
    std::unique_ptr<byte_port> opened = env_.open_bootloader_port(port, &error);
    if (!opened) {
        log_error("Opening device failed. {}", error);
        return update_result::unexpected;
    }
    // Declared after idle and so destroyed before it: the bootloader port is closed before the
    // server's idle exit is set back.
    com_port_closer closer;
    // The link takes over the port. Its sleep function uses this object, which outlives it as
    // closer is local.
    closer.link = std::make_unique<com_port_link>(std::move(opened), [this](unsigned ms) { sleep(ms); });
    closer.still_in_bootloader = true;
    com_port_link& link = *closer.link;

    const auto version = link.exchange(payload(y_protocol::info, {0x00}), reply_timeout_ms, true);
    // Ten bytes are the four of the frame and six of data, which covers every index read below.
    if (!version || version->size() < 10) {
        log_error("the bootloader does not report its version");
        return update_result::bootloader_not_supported;
    }
    // The version is in two half bytes: 0x12 is logged as 1.2.
    log_info("bootloader version {}.{} found", (*version)[4] >> 4, (*version)[4] & 0x0F);
    const uint32_t block_size = uint32_t((*version)[6]) | uint32_t((*version)[7]) << 8;
    // The low half of byte 8 has to equal the high half of the image kind: a kind of 0x23 needs a
    // 2 there.
    if (block_size != target.page_size || ((*version)[8] & 0x0F) != (target.image_kind >> 4))
        return update_result::bootloader_not_supported;
    // A block size of 0 would divide by zero and never advance the loop below, and one that is no
    // multiple of 128 could not be sent in whole parts. A size of 256 gives two parts.
    if (block_size == 0 || block_size % y_protocol::part_size != 0 || target.end <= target.start)
        return update_result::bootloader_not_supported;

    // The reply carries the first address at byte 5 and the last one at byte 9. The last address
    // is inclusive while target.end is not, hence the + 1: a last address of 0xFFFF fits an end of
    // 0x10000.
    const auto range = link.exchange(payload(y_protocol::info, {0x01}), reply_timeout_ms, true);
    if (!range || range->size() < 14 || le32(range->data() + 5) != target.start ||
        le32(range->data() + 9) + 1 != target.end) {
        log_error("Non expected begin/end address.");
        return update_result::bootloader_not_supported;
    }

    log_info("Erasing old firmware.");
    bool erased = false;
    for (int attempt = 1; attempt <= 3 && !erased; ++attempt) {
        // Each of these tries may itself send the packet up to three times, since exchange repeats
        // it when no valid reply comes. A reply with another status is not repeated there, only
        // here.
        const auto r = link.exchange(payload(y_protocol::erase), erase_timeout_ms, true);
        if (r && (*r)[1] == y_protocol::ok) {
            log_info("Successfully erased.");
            erased = true;
        } else if (r) {
            log_warning("Erasing try {} failed.", attempt);
        }
    }
    if (!erased) return update_result::erase_command_failed;

    log_info("Starting firmware update.");
    uint32_t done = 0;
    // The image is indexed by device address, not from its first used byte, so it has to reach up
    // to target.end. Only whole blocks are written.
    for (uint32_t address = target.start; address + block_size <= target.end; address += block_size) {
        // Counted from address 0, not from target.start: address 0x4000 with blocks of 256 is
        // block 64.
        const uint32_t block = address / block_size;
        for (uint32_t k = 0; k < block_size / y_protocol::part_size; ++k) {
            // 0x81 is 129, the index byte and 128 data bytes. It has to change together with
            // part_size.
            std::vector<uint8_t> part{y_protocol::load_part, 0x81, static_cast<uint8_t>(k)};
            const uint8_t* bytes = image.data() + address + k * y_protocol::part_size;
            part.insert(part.end(), bytes, bytes + y_protocol::part_size);
            bool loaded = false;
            for (int attempt = 1; attempt <= 3 && !loaded; ++attempt) {
                const auto r = link.exchange(part, reply_timeout_ms, true);
                loaded = r && (*r)[1] == y_protocol::ok;
                if (r && !loaded) log_error("Try {}. Error uploading block {} / part {}.", attempt, block, k);
            }
            if (!loaded) return update_result::block_failed;
        }
        // Taken over the whole block, not over the single parts, and sent with the command that
        // programs it.
        const uint8_t checksum = y_block_checksum(image.data() + address, block_size);
        bool programmed = false;
        for (int attempt = 1; attempt <= 3 && !programmed; ++attempt) {
            // The block number goes out low byte first: block 300 is sent as 2C 01.
            const auto r = link.exchange(payload(y_protocol::program, {static_cast<uint8_t>(block),
                                                                       static_cast<uint8_t>(block >> 8), checksum}),
                                         reply_timeout_ms, true);
            programmed = r && (*r)[1] == y_protocol::ok;
            if (!programmed) log_error("Try {}. Error programming block {}.", attempt, block);
        }
        if (!programmed) return update_result::block_failed;
        ++done;
        // Worked out in 64 bits, as the product with 100 could pass 32 bits for a large image.
        // Three blocks of 256 in a range of 1024 give 75.
        set_progress(static_cast<int>(uint64_t(done) * block_size * 100 / (target.end - target.start)));
    }

    set_phase(5);
    if (in_bootloader_mode) release_exclusivity_early();
    const auto jumped = link.exchange(payload(y_protocol::jump), reply_timeout_ms, true);
    if (!jumped || (*jumped)[1] != y_protocol::ok) {
        if (jumped) log_warning("Jump to application returned error {}.", (*jumped)[1]);
        log_warning("Exit updater with error.");
        // closer still has its flag set here and asks for the jump once more.
        return update_result::verify_failed;
    }
    log_info("Jump to application returned OK. Waiting for restart.");
    // Cleared only after the jump was accepted, so that the destructor sends nothing to an
    // interface that is leaving its bootloader.
    closer.still_in_bootloader = false;
    // In this mode an open server port was closed at the start, so there is no ping through the
    // server to wait for.
    if (in_bootloader_mode) return 0;
    sleep(2500);
    // Stays the result when none of the 20 pings is answered, although the firmware itself was
    // written.
    int result = update_result::not_reopened;
    for (int i = 1; i <= 20; ++i) {
        std::vector<uint8_t> ping = y_packet(y_protocol::ping, {0x00});
        if (generic_data(ping, 5) > 0) {
            log_info("Device responded.");
            interface_restarted(2);
            result = 0;
            break;
        }
        sleep(200);
        log_info("Retry Nr {}.", i);
    }
    log_info("Exit updater.");
    return result;
}

// Runs the same steps as update_usb_com, but every packet goes through the bus server and the
// interface, so no port is looked for or opened. Replies land in buffer, and a step counts as done
// when the call returned more than 0 and byte 1 is ok.
int firmware_updater::update_through_interface()
{
    set_phase(3);
    bool bootloader_active = true;
    std::vector<uint8_t> buffer;
    // Sends once and has no retry of its own, unlike com_port_link::exchange; steps that need
    // retries loop around it. After the call buffer holds the reply instead of the request.
    auto exchange = [&](uint8_t command, std::initializer_list<uint8_t> data) {
        buffer = y_packet(command, std::vector<uint8_t>(data));
        return generic_data(buffer, 0);
    };
    // Whatever ends the update, a bootloader left running is told to start
    // the application.
    scope_exit leave([&] {
        // Uses its own packet, so it does not depend on what buffer holds when the function is
        // left.
        if (!bootloader_active) return;
        std::vector<uint8_t> jump = y_packet(y_protocol::jump);
        generic_data(jump, 0);
    });

    int r = exchange(y_protocol::query, {});
    // An interface that already reports its bootloader is not sent the enter command; any other
    // answer, or none, leads to it.
    if (r < 2 || buffer[1] != y_protocol::bootloader_runs) {
        exchange(y_protocol::enter, {});
        sleep(500);
    }
    r = exchange(y_protocol::info, {0x00});
    if (r < 8) return update_result::bootloader_not_found;
    log_info("bootloader version {}.{} found", buffer[4] >> 4, buffer[4] & 0x0F);
    const uint32_t block_size = uint32_t(buffer[6]) | uint32_t(buffer[7]) << 8;
    if (block_size != target.page_size || (buffer[8] & 0x0F) != (target.image_kind >> 4))
        return update_result::bootloader_not_supported;
    if (block_size == 0 || block_size % y_protocol::part_size != 0 || target.end <= target.start)
        return update_result::bootloader_not_supported;

    r = exchange(y_protocol::info, {0x01});
    // A reply that is too short counts as 0 and 0, so the check below then compares 0 and 1 with
    // the target's start and end.
    const uint32_t first = r >= 10 ? le32(buffer.data() + 5) : 0;
    const uint32_t last = r >= 10 ? le32(buffer.data() + 9) : 0;
    if (first != target.start || last + 1 != target.end) {
        log_error("Non expected begin/end address.");
        return update_result::erase_command_failed;
    }

    set_phase(4);
    bool erased = false;
    // buffer[1] is read only after a positive result, as otherwise it may still be the request.
    for (int attempt = 0; attempt < 3 && !erased; ++attempt)
        erased = exchange(y_protocol::erase, {}) > 0 && buffer[1] == y_protocol::ok;
    if (!erased) return update_result::erase_command_failed;

    uint32_t done = 0;
    for (uint32_t address = target.start; address + block_size <= target.end; address += block_size) {
        const uint8_t* block_bytes = image.data() + address;
        // Erased flash reads as 0xFF, so a block of nothing but 0xFF needs no transfer. It still
        // counts in the progress below.
        const bool empty = std::all_of(block_bytes, block_bytes + block_size, [](uint8_t b) { return b == 0xFF; });
        if (!empty) {
            const uint32_t block = address / block_size;
            for (uint32_t k = 0; k < block_size / y_protocol::part_size; ++k) {
                // Holds the index and the bytes only; y_packet adds the length, which the COM path
                // writes itself as 0x81.
                std::vector<uint8_t> data{static_cast<uint8_t>(k)};
                data.insert(data.end(), block_bytes + k * y_protocol::part_size,
                            block_bytes + (k + 1) * y_protocol::part_size);
                bool loaded = false;
                for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
                    // Built anew for each try, because the reply to the last one has overwritten
                    // it.
                    buffer = y_packet(y_protocol::load_part, data);
                    loaded = generic_data(buffer, 0) > 0 && buffer[1] == y_protocol::ok;
                }
                if (!loaded) return update_result::block_failed;
            }
            const uint8_t checksum = y_block_checksum(block_bytes, block_size);
            bool programmed = false;
            for (int attempt = 0; attempt < 3 && !programmed; ++attempt)
                programmed = exchange(y_protocol::program, {static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8),
                                                            checksum}) > 0 &&
                             buffer[1] == y_protocol::ok;
            if (!programmed) return update_result::block_failed;
        }
        ++done;
        set_progress(static_cast<int>(uint64_t(done) * block_size * 100 / (target.end - target.start)));
    }

    r = exchange(y_protocol::jump, {});
    if (r < 1) return update_result::verify_failed;
    if (buffer[1] != y_protocol::ok) {
        // A refused jump is no finished update: the interface still runs its
        // bootloader, and the guard asks it once more to start the application.
        log_warning("Jump to application returned error {}.", buffer[1]);
        return update_result::verify_failed;
    }
    sleep(500);
    interface_restarted(3);
    // From here on the guard sends no further jump.
    bootloader_active = false;
    sleep(200);
    return 0;
}

// Unpacks the package's main payload into a private temporary file, lets hid_bootloader_update
// transfer it and then waits for the interface to come back. The result is that of the transfer;
// the wait does not change it.
int firmware_updater::update_usb_hid()
{
    firmware_package package;
    if (!package.load(path)) {
        log_error("package {}: {}", path.string(), package.load_problem());
        return update_result::file_format;
    }
    CDALINetwork* net = network();
    const auto identity = net && env_.interface_identity ? env_.interface_identity(*net) : std::nullopt;
    // The package is compared with the interface only when its identity is known and the switch is
    // not 9; otherwise it goes on unchecked.
    if (identity && !identity->first.empty() && env_.switches.enable_usb_update != 9) {
        // Only the first 16 characters are compared, so a longer interface name is cut before the
        // comparison.
        const std::wstring interface_product = identity->first.substr(0, 16);
        const bool fits = package.kind_of_tag() == package_kind::interface && package.product_name() == interface_product;
        const bool general = package.product_name() == L"ZOZU VOD aziz" && identity->second == 5;
        if (!fits && !general) {
            log_error("package {} is no firmware of this interface", path.string());
            return update_result::not_compatible;
        }
    }
    std::string payload;
    if (!package.main_payload(payload) || payload.empty()) return update_result::file_format;
    private_temp_file temp(env_.private_temp_folder);
    if (temp.path().empty()) return update_result::file_not_opened;
    {
        // The inner scope closes the stream, so its content is written out before the transfer
        // opens the file.
        std::ofstream out(temp.path(), std::ios::binary | std::ios::trunc);
        out.write(payload.data(), static_cast<std::streamsize>(payload.size()));
        if (!out) return update_result::file_not_opened;
    }

    auto* server = net ? dynamic_cast<Braxmoor*>(net->bus_interface.get()) : nullptr;
    // Remembered now, as the same port has to be opened again after the restart.
    const int port = server ? server->port_id() : 0;
    // Restored on every way out, also when the interface does not come back.
    idle_exit_guard idle(server);
    const int result = hid_bootloader_update(*this, temp.path()).run();

    sleep(2000);
    if (server) {
        // 20 seconds, with 10000 ticks to the millisecond: 20000 * 10000 = 200000000 ticks.
        const int64_t deadline = ticks() + int64_t(20000) * 10000;
        while (ticks() < deadline) {
            try {
                if (server->port_handle() > 0 && server->port_id() == port && server->is_port_open()) {
                    // server comes from net, so net is not null here.
                    net->validity.reset(18);
                    if (env_.reread_interface) env_.reread_interface(*net);
                    break;
                }
                server->open_port(port, 1);
            } catch (const std::exception& e) {
                // The port may fail to open while the interface restarts, so an exception only
                // leads to the next try.
                log_warning("waiting for the interface: {}", e.what());
            }
            sleep(500);
        }
    }
    return result;
}
