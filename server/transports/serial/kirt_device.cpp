/*
 * Drives a KIRT interface on a COM port for any number of clients: it identifies and authenticates
 * the interface, sends frames through it and passes its reports on. A caller's thread builds
 * packets, and send_packet_until sends one and sleeps until the port thread has delivered the
 * packets that complete it through on_kirt_packet. The pending request, its received packets and
 * its result are shared by both threads under command_lock_, and one command runs at a time.
 * Opening or reopening the port runs check_interface, whose verdict in accepted_ gates bus frames,
 * generic data and feature changes. A refused interface stays open until a forced close scheduled
 * by refuse ends the session.
 */
#include "server/transports/serial/kirt_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "common/protocol/frames.h"
#include "common/protocol/port_id.h"
#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "server/core/device_thread.h"
#include "server/core/server_state.h"
#include "server/transports/serial/answer_expectation.h"
#include "server/transports/serial/build_settings.h"
#include "server/transports/serial/forced_close.h"
#include "server/transports/serial/kirt_completion.h"

namespace server {

using protocol::send_request;
namespace flags = protocol::send_flags;

namespace {

// Gives each device object a 16-bit number, which post_record puts into the upper half of its
// messages; it wraps after 65536 objects.
std::atomic<uint16_t> g_next_instance{0};

constexpr uint32_t highest_com_port = 255;
constexpr int identification_attempts = 3;
constexpr int32_t bootloader_type = int32_t(protocol::interface_type::cdc_bootloader);
// Packets kept for one command; more cannot belong to it.
constexpr size_t received_limit = 512;
constexpr size_t feature_data = offsetof(protocol::feature_block, data);
constexpr size_t feature_id_offset = offsetof(protocol::feature_block, feature_id);

// Does the answer's payload reach packet byte `offset`?
bool has(const kirt_packet& p, size_t offset) { return kirt_payload_byte(p, offset).has_value(); }

// Most significant byte first and without a length test, so callers check the last byte with has()
// beforehand.
uint64_t read_be(const kirt_packet& p, size_t offset, size_t count)
{
    uint64_t v = 0;
    for (size_t i = 0; i < count; ++i) v = v << 8 | p[offset + i];
    return v;
}

// Stops before `to`, at a zero byte or at the end of the packet, whichever comes first.
std::string text_until_zero(const kirt_packet& p, size_t from, size_t to)
{
    std::string s;
    for (size_t i = from; i < to && i < p.size() && p[i] != 0; ++i) s.push_back(char(p[i]));
    return s;
}

uint64_t now_ms()
{
    using namespace std::chrono;
    // This is wall-clock time, which can jump when the system time is set.
    return uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Writes multi-byte values most significant first into a feature block.
struct feature_writer {
    // The writer does not check the size of the block: whoever adds a field has to make sure that
    // everything still fits.
    ipc_message& block;
    size_t at = feature_data;
    void be(uint64_t v, size_t count)
    {
        // The count fixes the width, so be(0x0102, 4) writes 00 00 01 02.
        for (size_t i = 0; i < count; ++i) block.bytes[at++] = uint8_t(v >> (8 * (count - 1 - i)));
    }
    void bytes(const uint8_t* b, size_t count)
    {
        std::memcpy(block.bytes.data() + at, b, count);
        at += count;
    }
    void text(const std::string& s)
    {
        bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        block.bytes[at++] = 0;
    }
    // Counts data bytes alone, including the zero that text() adds, but not the header in front of
    // them.
    int32_t written() const { return int32_t(at - feature_data); }
};

}  // namespace

// Translates a send request into packets in sending order, or none for a frame type it does not
// know. A 16-bit command travels with its prefixes as several frames in one packet, whereas a
// 25-bit one uses a packet for each frame.
std::optional<std::vector<kirt_packet>> kirt_send_packets(const send_request& r, uint8_t line)
{
    bool twice = (r.flags & flags::twice) != 0;
    uint8_t priority = 3;
    std::vector<kirt_packet> packets;
    auto single = [&](const kirt_frame& f) { packets.push_back(build_frame_packet(f, line)); };
    switch (r.frame_type) {
    case 2: {
        std::vector<kirt_frame> frames;
        // The first frame of the packet gets priority 3 and those behind it 0, because each call
        // resets the value for the next.
        auto add = [&](uint32_t v, bool frame_twice, bool answer) {
            frames.push_back(kirt_frame_16(kirt_control_byte(frame_twice, answer, priority), v));
            priority = 0;
        };
        if (r.flags & flags::dtr_first) add(0xA300u | r.dtr, false, false);
        // Keeps the address byte of the command and puts 0x21 in place of its low byte: data
        // 0xFF90 is preceded by 0xFF21, sent twice.
        if (r.flags & flags::store_actual_level_first) add((r.data & 0xFF00u) | 0x21u, true, false);
        std::optional<uint8_t> device_type;
        // The device type prefix must stand directly before the command, as it applies to the next
        // command only; the other prefixes therefore come first.
        if (r.flags & flags::device_type_first) {
            add(0xC100u | r.device_type, false, false);
            device_type = r.device_type;
        }
        // The device type is passed on because the same command number can be silent for one type
        // and answer for another.
        add(r.data & 0xFFFF, twice, frame_wants_answer_16(r.data & 0xFFFF, device_type));
        kirt_packet p = build_frame_packet(frames.front(), line);
        for (size_t i = 1; i < frames.size(); ++i) append_kirt_frame(p, frames[i]);
        packets.push_back(std::move(p));
        break;
    }
    case 3: {
        const uint32_t data = r.data & 0x00FFFFFF;
        if (r.flags & flags::dtr_first) {
            single(kirt_frame_16(kirt_control_byte(false, false, 3), 0xA300u | r.dtr));
            priority = 1;
        }
        const bool answer = frame_wants_answer_25(data);
        // A doubled frame with an answer is sent as two single ones. The first asks for no answer
        // and takes over the current priority, the second asks for it at priority 1.
        if (twice && answer) {
            single(kirt_frame_6(25, kirt_control_byte(false, false, priority), data));
            priority = 1;
            twice = false;
        }
        single(kirt_frame_6(25, kirt_control_byte(twice, answer, priority), data));
        break;
    }
    // Of the remaining types only this one can ask for an answer. Types 1 and 13 send the same 8
    // bits and differ in priority, 3 against 0.
    case 6: single(kirt_frame_24(kirt_control_byte(twice, frame_wants_answer_24(r.data), 3), r.data)); break;
    case 8: single(kirt_frame_6(17, kirt_control_byte(twice, false, 3), r.data)); break;
    case 1: single(kirt_frame_6(8, kirt_control_byte(twice, false, 3), r.data & 0xFF)); break;
    case 13: single(kirt_frame_6(8, kirt_control_byte(twice, false, 0), r.data & 0xFF)); break;
    case 14: single(kirt_frame_6(32, kirt_control_byte(twice, false, 3), r.data)); break;
    default: return std::nullopt;
    }
    return packets;
}

// The time covers a whole send request, however many packets it needs.
uint32_t kirt_send_wait_ms(int32_t interface_type)
{
    if (interface_type == int32_t(protocol::interface_type::dali2_usb_interface)) return kirt_long_wait_ms;
    return device_answer_timeout_ms;
}

dali2_rs232_kirt_device::dali2_rs232_kirt_device(int32_t interface_type)
    : forced_close_([](uint32_t port) { return schedule_forced_close(port); }), instance_(g_next_instance++)
{
    interface_type_ = interface_type;
    logging::info("dali2_rs232_kirt_device:instance {} created, openedCount={}", instance_, open_count_);
}

dali2_rs232_kirt_device::~dali2_rs232_kirt_device()
{
    cancel_forced_close(pending_forced_close_);
    // The port thread calls into this object; it ends before anything here goes.
    if (port_) port_->Close();
    port_.reset();
}

void dali2_rs232_kirt_device::set_forced_close_action(forced_close_action action)
{
    forced_close_ = std::move(action);
}

// The first client opens the port and has the interface checked, later ones are just counted. A
// refused interface does not make this fail: the handle is returned all the same, and accepted_
// stops the traffic later.
int32_t dali2_rs232_kirt_device::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (!port_id || !interface_type) return -1;
    logging::info("dali2_rs232_kirt_device: OpenPort(). dwPort: {}, iDevice: {}", *port_id, *interface_type);
    if (*port_id > highest_com_port) return -1;
    if (port_) {
        // A port object whose line is closed is not reopened here; SendBusData does that through
        // query_connected.
        if (!port_->IsOpen()) return -1;
        // Types 0 and 1 are replaced by the real interface type; any other value is left as the
        // caller gave it.
        if (*interface_type == 0 || *interface_type == 1) *interface_type = interface_type_;
        ++open_count_;
        notify_server(device_event::client_attached, 0, 0, 0);
        return client_handle;
    }
    // Held locally until it is open, so that after a failure port_ stays empty and the next
    // attempt starts afresh.
    auto port = std::make_shared<Serial_KIRT_Port>(*port_id, static_cast<kirt_packet_sink*>(this));
    if (!port->OpenKirtPort()) return -1;
    // The port and the device number must be set before the check, which sends its questions
    // through port_ and names the COM port in a refusal.
    port_ = std::move(port);
    device_id_ = int32_t(*port_id);
    check_interface();
    *interface_type = interface_type_;
    ++open_count_;
    notify_server(device_event::opened, 0, 0, 0);
    if (firmware_version_ != 0) notify_server(device_event::version_number, 0, firmware_version_, 0);
    // A serial number of all ones is not announced.
    if (serial_number_ != ~uint64_t(0)) {
        // The low word goes first. The array lives only to the end of this block, so notify_server
        // must be done with it when it returns.
        const uint32_t words[2] = {uint32_t(serial_number_), uint32_t(serial_number_ >> 32)};
        notify_server(device_event::serial_number, 0, reinterpret_cast<intptr_t>(words), 0);
    }
    return client_handle;
}

// Blocks the interface and schedules the forced close. An earlier one is cancelled first, so at
// most one is pending; without an action set, the interface is merely blocked.
void dali2_rs232_kirt_device::refuse(const char* why)
{
    accepted_ = false;
    logging::warning("dali2_rs232_kirt_device: interface on COM{} refused: {}", device_id_, why);
    cancel_forced_close(pending_forced_close_);
    pending_forced_close_ = forced_close_ ? forced_close_(uint32_t(device_id_)) : nullptr;
}

void dali2_rs232_kirt_device::check_interface()
{
    // Both flags are cleared at the start, so every early return leaves the interface unaccepted.
    accepted_ = false;
    authenticated_ = false;
    // A close scheduled for what was plugged in before is not this one's.
    cancel_forced_close(pending_forced_close_);
    pending_forced_close_.reset();
    // A boot loader stays unaccepted too, but no close is scheduled for it, and SendGenericData
    // makes an exception for it.
    if (interface_type_ == bootloader_type) return;
    // Without an identification there is nothing to check the interface
    // against, so it is refused like an unknown product.
    if (!read_identification()) return refuse("no identification");
    const auto settings = current_build_settings();
    if (!settings->product_accepted(product_code_)) {
        logging::warning("dali2_rs232_kirt_device: product code 0x{:012X} is not accepted", product_code_);
        return refuse("product not accepted");
    }
    // Only a listed hardware kind has to authenticate, and only from its lowest firmware on: with
    // a limit of 0x010200, version 0x010203 must and 0x0101FF need not. The others are accepted by
    // product code, and authenticated_ stays false for them.
    const auto min_firmware = settings->auth_min_firmware(hardware_kind_);
    if (min_firmware && firmware_version_ >= *min_firmware) {
        authenticated_ = authenticate();
        if (!authenticated_) return refuse("authentication failed");
    }
    accepted_ = true;
}

// Sends 32 random bytes and compares the reply with the digest worked out here from the same
// bytes, the serial number and the configured constant. It therefore needs the serial number that
// read_identification has just stored.
bool dali2_rs232_kirt_device::authenticate()
{
    std::array<uint8_t, 32> challenge{};
    if (RAND_bytes(challenge.data(), int(challenge.size())) != 1) {
        logging::error("dali2_rs232_kirt_device: no random bytes for the authentication");
        return false;
    }
    // Computed before anything is sent, so a missing constant fails at once without troubling the
    // interface.
    const auto expected = auth_digest(std::span<const uint8_t, 32>(challenge), serial_number_);
    if (!expected) {
        logging::error("dali2_rs232_kirt_device: no authentication constant configured");
        return false;
    }
    kirt_packet answer;
    int32_t r = -4;
    // Only a lost answer is asked again (with the same challenge); a wrong one is final.
    for (int attempt = 0; attempt < identification_attempts && r != 0; ++attempt)
        r = send_packet_and_wait(build_kirt_packet(kirt_type::device_information, challenge), &answer, true);
    // The digest fills packet bytes 3 to 34, so byte 34 must belong to the payload.
    if (r != 0 || answer.size() < 35 || !has(answer, 34)) return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ, which a plain memcmp does not
    // promise.
    return CRYPTO_memcmp(answer.data() + 3, expected->data(), expected->size()) == 0;
}

// Collects what the interface says about itself. The result depends on the first answer and on
// product code and serial number both having been read in this call; texts, feature block and
// settings may be absent. Fields whose bytes are absent keep their former value, which is why the
// two flags are needed.
bool dali2_rs232_kirt_device::read_identification()
{
    if (interface_type_ == bootloader_type) return false;
    kirt_packet a;
    // An interface that does not identify itself is refused, so a single
    // answer lost to a busy moment must not decide it.
    auto ask = [&](const kirt_packet& request) {
        // Starts as a failure so that the loop runs at least once; it then stops at the first
        // success or after three attempts.
        int32_t r = -4;
        for (int attempt = 0; attempt < identification_attempts && r != 0; ++attempt)
            r = send_packet_and_wait(request, &a, true);
        return r;
    };
    if (ask(build_kirt_packet(kirt_type::device_information)) != 0) return false;
    if (has(a, 6)) {
        firmware_version_ = uint32_t(read_be(a, 3, 3));
        hardware_kind_ = a[6];
    }
    bool product_read = false, serial_read = false;
    const uint8_t part0[1] = {0}, part1[1] = {1};
    if (ask(build_kirt_packet(kirt_type::identification, part0)) == 0) {
        // Bytes 3 to 8 are the product code and 9 to 16 the serial number, and each is taken over
        // only if its last byte is there.
        if (has(a, 8)) product_code_ = read_be(a, 3, 6), product_read = true;
        if (has(a, 16)) serial_number_ = read_be(a, 9, 8), serial_read = true;
        if (has(a, 17)) identification_bytes_[0] = a[17];
        if (has(a, 18)) identification_bytes_[1] = a[18];
        if (has(a, 22)) identification_value_ = uint32_t(read_be(a, 19, 4));
    }
    if (send_packet_and_wait(build_kirt_packet(kirt_type::identification, part1), &a, true) == 0) {
        // The text takes up to 16 characters, from bytes 3 to 18.
        if (has(a, 18)) product_text_ = text_until_zero(a, 3, 19);
        // The year comes as an offset, so 24 means 2024.
        if (has(a, 19)) year_ = 2000 + a[19];
        if (has(a, 20)) further_byte_ = a[20];
    }
    if (send_packet_and_wait(build_kirt_packet(kirt_type::feature_block), &a, true) == 0) {
        // The long form has 19 bytes, and bit 3 of its last one says whether measurements are
        // available. The short form fills the first 16 bytes and leaves measurement_capable_ as it
        // was.
        if (has(a, 21)) {
            std::copy_n(a.begin() + 3, 19, feature_block_.begin());
            measurement_capable_ = (a[21] & 0x08) != 0;
        } else if (has(a, 18)) {
            std::copy_n(a.begin() + 3, 16, feature_block_.begin());
        }
    }
    if (send_packet_and_wait(build_kirt_packet(kirt_type::description), &a, true) == 0)
        description_ = text_until_zero(a, 3, 3 + kirt_payload_length(a));
    if (const auto s = read_settings()) {
        // Writes the settings back with bits 5 and 6 of the first byte cleared and just bit 1 of
        // the second kept: FF FF 10 becomes 9F 02 10. A failure here does not affect the
        // identification.
        const uint8_t written[3] = {uint8_t((*s)[0] & 0x9F), uint8_t((*s)[1] & 0x02), (*s)[2]};
        send_packet_and_wait(build_kirt_packet(kirt_type::settings, written), nullptr, true);
    }
    return product_read && serial_read;
}

std::optional<std::array<uint8_t, 3>> dali2_rs232_kirt_device::read_settings()
{
    kirt_packet a;
    if (send_packet_and_wait(build_kirt_packet(kirt_type::settings), &a, true) != 0 || !has(a, 5)) return std::nullopt;
    return std::array<uint8_t, 3>{a[3], a[4], a[5]};
}

// Puts the three bytes the interface replied with into the block, not the ones asked for, and
// returns their number, or 0 on failure.
int32_t dali2_rs232_kirt_device::write_settings(const std::array<uint8_t, 3>& settings, ipc_message& block)
{
    kirt_packet a;
    if (send_packet_and_wait(build_kirt_packet(kirt_type::settings, settings), &a, true) != 0 || !has(a, 5)) return 0;
    std::copy_n(a.begin() + 3, 3, block.bytes.begin() + feature_data);
    return 3;
}

// True means that the line is open, not that the interface was accepted; after a reopening the
// caller has to look at accepted_ as well.
bool dali2_rs232_kirt_device::query_connected()
{
    if (!port_) return false;
    if (port_->IsOpen()) return true;
    if (!port_->OpenKirtPort()) return false;
    // Whatever is plugged in now has to prove itself again.
    check_interface();
    return true;
}

// Returns 1 when the last client has gone and 0 while others remain.
int32_t dali2_rs232_kirt_device::ClosePort(int32_t)
{
    --open_count_;
    logging::info("dali2_rs232_kirt_device::ClosePort:instance {} closed, openedCount={}", instance_, open_count_);
    if (open_count_ < 1) {
        // The session ends here, before the device thread lets go of the
        // port's channel: a close scheduled for it must not reach the next one.
        cancel_forced_close(pending_forced_close_);
        pending_forced_close_.reset();
        notify_server(device_event::last_client_closed, 0, 0, 0);
        // The port object is kept in a closed state, so OpenPort on this device returns -1 while
        // the line stays closed.
        if (port_) port_->Close();
        return 1;
    }
    notify_server(device_event::client_closed, 0, 0, 0);
    return 0;
}

// Sends the frames of one request and returns the result that it also reports to the clients. The
// refusals before the first packet end the request through complete_send, everything after that
// through OnDataReceived.
int32_t dali2_rs232_kirt_device::SendBusData(const ipc_message& request)
{
    TemplateDevice::SendBusData(request);
    const auto r = request.get<send_request>();
    // Pulled out, its port hung up: plugged in again, the interface proves
    // itself before its next frame; still away, the send says so at once.
    if (port_ && !port_->IsOpen() && !query_connected()) {
        complete_send(-20);
        return -20;
    }
    // Tested after the reconnection above, since that may have changed the verdict.
    if (!accepted_) {
        logging::warning("dali2_rs232_kirt_device: interface not accepted, frame refused");
        complete_send(-4);
        return -4;
    }
    const auto packets = kirt_send_packets(r, line_byte_);
    if (!packets) {
        logging::error("dali2_rs232_kirt_device: invalid send data!");
        complete_send(-4);
        return -4;
    }
    // Announced before the first packet goes out, because reports can arrive on the port thread
    // while this one is still sending.
    expect_answer(request, 0);
    int32_t result = -4;
    // One deadline for all packets, so several packets together wait no longer than one would.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kirt_send_wait_ms(interface_type_));
    // Every packet overwrites the result, so the last one decides: with a prefix packet in front,
    // that is the packet with the command itself.
    for (const auto& p : *packets) {
        if (state().frame_logging)
            logging::info("dali2_rs232_kirt_device sending kirtp packet: {}", bytes_to_hex(p.data(), p.size()));
        try {
            result = send_packet_until(p, nullptr, deadline);
        } catch (...) {
            logging::error("dali2_rs232_kirt_device: exception sending packet");
            result = -4;
            break;
        }
    }
    OnDataReceived(1, result, 0);
    return result;
}

int32_t dali2_rs232_kirt_device::send_packet_and_wait(const kirt_packet& packet, kirt_packet* answer, bool short_wait)
{
    return send_packet_until(packet, answer,
                             std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(short_wait ? kirt_short_wait_ms : kirt_long_wait_ms));
}

// Runs one command from arming to clean-up. It returns the command's result, or -9 when another
// command is running, -20 when the port is gone, and -4 when writing fails on an open port or the
// deadline passes.
int32_t dali2_rs232_kirt_device::send_packet_until(const kirt_packet& packet, kirt_packet* answer,
                                                   std::chrono::steady_clock::time_point deadline)
{
    if (answer) answer->clear();
    {
        std::lock_guard lock(command_lock_);
        // A second command is turned away, not queued, and the state of the running one is left
        // alone.
        if (command_busy_) return -9;
        command_busy_ = true;
        command_complete_ = false;
        // Everything is armed before the write, since the reply may arrive before write_packet
        // returns. An invalid packet leaves pending_ empty, and on_kirt_packet then collects
        // nothing for it.
        pending_ = kirt_packet_valid(packet) ? packet : kirt_packet{};
        received_.clear();
    }
    int32_t result;
    // The lock is not held while writing, so the port thread can deliver packets in the meantime.
    if (!port_ || !port_->write_packet(packet)) {
        logging::error("dali2_rs232_kirt_device: could not send KIRT packet");
        result = port_ && port_->IsOpen() ? -4 : -20;
    } else {
        std::unique_lock lock(command_lock_);
        // The condition also covers a command that completed before the wait began, and wake-ups
        // without a result.
        if (result_signal_.wait_until(lock, deadline, [&] { return command_complete_; })) {
            result = last_result_;
            // The answer is copied while the lock is held, because it points into received_, which
            // is cleared below.
            if (answer)
                if (const auto* a = kirt_answer_packet(pending_, received_)) *answer = *a;
        } else {
            logging::warning("dali2_rs232_kirt_device: timeout waiting for command result frame.");
            result = -4;
        }
    }
    // The lock of the waiting branch has been released at the end of its block, so taking it again
    // here cannot block on itself.
    std::lock_guard lock(command_lock_);
    command_busy_ = false;
    pending_.clear();
    received_.clear();
    return result;
}

// Called on the port thread for every packet. The packet may complete the running command, and it
// is then handled as a report in any case, so clients also see the frames that a command produced.
void dali2_rs232_kirt_device::on_kirt_packet(const kirt_packet& packet)
{
    if (state().frame_logging && logging::enabled(logging::verbosity_info)) {
        // Authentication responses stay out of the log.
        const bool response = packet.size() > 2 && packet[1] == kirt_type::device_information + 1 && packet[2] >= 32;
        logging::info("dali2_rs232_kirt_device: KIRT packet received: {}",
                      response ? bytes_to_hex(packet.data(), 3) + "..." : bytes_to_hex(packet.data(), packet.size()));
    }
    {
        std::lock_guard lock(command_lock_);
        // Packets are collected only between arming and completion; later ones no longer change
        // the result that the sender is about to read.
        if (command_busy_ && !pending_.empty() && !command_complete_ && received_.size() < received_limit) {
            received_.push_back(packet);
            // The whole list is judged anew with each packet, since a report may complete what
            // earlier packets left open.
            if (const auto r = kirt_command_result(pending_, received_)) {
                last_result_ = *r;
                command_complete_ = true;
                result_signal_.notify_all();
            }
        }
    }
    // Done after the lock is released, so that notifying clients does not hold up the command
    // state.
    handle_report(packet);
}

void dali2_rs232_kirt_device::on_kirt_port_lost()
{
    // A command waiting for an unplugged interface ends now, not at its deadline.
    std::lock_guard lock(command_lock_);
    if (command_busy_ && !command_complete_) {
        last_result_ = -20;
        command_complete_ = true;
        result_signal_.notify_all();
    }
}

// The handle comes from the request stored in reply_, which is read under its own lock because the
// port thread asks for it.
int32_t dali2_rs232_kirt_device::sender_of_send_in_progress() const
{
    std::lock_guard lock(answer_lock_);
    return reply_.get<int32_t>(offsetof(send_request, client_handle));
}

// Sorts a report into one of three paths: own answers are only remembered for a measurement,
// events with code 6 are posted as raw records, and the remaining ones are notified as frames if
// classify_report finds one in them.
void dali2_rs232_kirt_device::handle_report(const kirt_packet& packet)
{
    const auto report = read_report(packet);
    if (!report) {
        if (packet.size() > 1 && packet[1] == kirt_type::report)
            logging::log(1, "dali2_rs232_kirt_device: report too short: {}", bytes_to_hex(packet.data(), packet.size()));
        return;
    }
    if (report->cls == report_class::own_answer) {
        const auto answer = kirt_payload_byte(packet, 8);
        // Remembers the answer with its tick; a measurement that follows is matched to it by that
        // tick.
        if (measurement_capable_ && (report->code == 8 || report->code == 63) && answer)
            measurement_ = {1, int32_t(*answer), now_ms(), report->tick, {}, 0};
        return;
    }
    if (report->cls == report_class::event && report->code == 6) {
        const auto record = kirt_event_record(packet);
        // Every event of this code is posted in raw form, whatever its type and whether or not it
        // fits a measurement.
        post_record(state().kirt_event_message, record.data(), record.size(), event_sequence_);
        const auto type = kirt_payload_byte(packet, 7);
        // Type 0xFF carries four measured bytes at 8 to 11. They are joined to the remembered
        // frame and posted only if the ticks agree, as they would otherwise describe another
        // frame.
        if (type == 0xFF) {
            if (!has(packet, 11)) {
                logging::warning("dali2_rs232_kirt_device: measurement packet too short");
            } else if (report->tick == measurement_.tick) {
                std::copy_n(packet.begin() + 8, 4, measurement_.measurement);
                post_record(state().dali_ex_data_message, reinterpret_cast<const uint8_t*>(&measurement_),
                            sizeof measurement_, extended_sequence_);
            } else {
                logging::warning("dali2_rs232_kirt_device: wrong measurement packet tick, expected: {}, received: {}",
                                 measurement_.tick, report->tick);
            }
        } else if (type) {
            logging::info("dali2_rs232_kirt_device: measurement event of type {} received", *type);
        }
        return;
    }
    const auto frame = classify_report(packet);
    if (!frame) return;
    // Event reports do not replace the remembered frame, so a measurement arriving after one can
    // still be matched.
    if (measurement_capable_ && report->cls != report_class::event)
        measurement_ = {frame->kind, frame->value, now_ms(), report->tick, {}, 0};
    notify_frame(protocol::notify_kind::received, frame->kind, frame->value, sender_of_send_in_progress());
}

std::vector<uint8_t> kirt_event_record(const kirt_packet& packet)
{
    // The stated length is limited to the bytes that are really in the packet.
    const size_t length = std::min<size_t>(kirt_payload_length(packet), packet.size() > 3 ? packet.size() - 3 : 0);
    // One length byte plus the payload, rounded up to a multiple of four: 6 payload bytes need 7
    // and get 8, and an empty payload still gets 4, so the length byte has a place.
    std::vector<uint8_t> record((length + 4) & ~size_t(3), 0);
    record[0] = uint8_t(length);
    std::copy_n(packet.begin() + 3, std::min(length, record.size() - 1), record.begin() + 1);
    return record;
}

std::vector<uint32_t> record_parts(const uint8_t* record, size_t size)
{
    std::vector<uint32_t> parts((size + 3) / 4, 0);
    // The first byte goes into the lowest bits: 06 A1 B2 C3 becomes 0xC3B2A106. Bytes missing in
    // the last word stay zero.
    for (size_t i = 0; i < size; ++i) parts[i / 4] |= uint32_t(record[i]) << (8 * (i % 4));
    return parts;
}

void dali2_rs232_kirt_device::post_record(uint32_t message, const uint8_t* record, size_t size, uint8_t& sequence)
{
    // One number serves all parts and all clients, so a receiver can put a record together again;
    // it wraps after 255.
    const uint8_t seq = sequence++;
    const auto parts = record_parts(record, size);
    // Keeps the client list unchanged during the loop. PostMessage only queues, so the lock does
    // not wait for a window to react.
    std::lock_guard lock(client_lock_);
    for (const auto& client : clients_) {
        if (client.window == 0) continue;
        // The message parameter holds instance, sequence number and part index: instance 2,
        // sequence 5 and part 1 give 0x00020501.
        for (size_t i = 0; i < parts.size(); ++i)
            platform::PostMessage(client.window, message,
                                  platform::WPARAM(uint32_t(instance_) << 16 | uint32_t(seq) << 8 | uint32_t(i)),
                                  platform::LPARAM(parts[i]));
    }
}

// Sends a caller's packet and overwrites the same buffer with the answer, so the buffer must have
// room for 256 bytes whatever length was passed in. Every failure returns 0.
int32_t dali2_rs232_kirt_device::SendGenericData(uint8_t* payload, int32_t length)
{
    if (!payload || length <= 3) return 0;
    if (!accepted_ && interface_type_ != bootloader_type) {
        logging::warning("dali2_rs232_kirt_device: interface not accepted, generic data refused");
        return 0;
    }
    kirt_packet packet(payload, payload + std::min<size_t>(size_t(length), kirt_max_packet_size));
    // Only a whole packet can get an answer; anything else is not put on the
    // line, and bytes after the packet's checksum are not sent either.
    if (!kirt_packet_valid(packet)) return 0;
    // Three bytes in front of the payload and one checksum behind it: a length byte of 3 makes a
    // packet of 7 bytes.
    packet.resize(size_t(packet[2]) + 4);
    kirt_packet answer;
    if (send_packet_and_wait(packet, &answer, true) != 0 || answer.size() > 256) return 0;
    std::copy(answer.begin(), answer.end(), payload);
    return int32_t(answer.size());
}

// Fills the block with one feature and returns the number of data bytes, 0 if there is nothing to
// give. Most values are those stored by the last identification; the settings alone are asked from
// the interface.
int32_t dali2_rs232_kirt_device::GetDeviceFeatures(int32_t, ipc_message& block, int32_t)
{
    // The feature id is read after this, so it has to lie in front of the data area that is
    // cleared.
    std::fill(block.bytes.begin() + feature_data, block.bytes.end(), uint8_t(0));
    feature_writer w{block};
    switch (block.get<int32_t>(feature_id_offset)) {
    case kirt_feature::feature_block: w.bytes(feature_block_.data(), feature_block_.size()); return w.written();
    case kirt_feature::firmware_version: w.be(firmware_version_, 4); return w.written();
    case kirt_feature::description:
        // Leaves room for the closing zero that text() adds.
        if (description_.size() > protocol::ipc_block_size - feature_data - 1) return 0;
        w.text(description_);
        return w.written();
    case kirt_feature::identification:
        w.be(serial_number_, 8);
        w.be(product_code_, 8);
        w.be(identification_value_, 4);
        // The text has no fixed width, so the fields behind it move with its length: 16 characters
        // make 20 + 17 + 11 = 48 bytes in all.
        w.text(product_text_);
        w.be(uint32_t(year_), 4);
        w.be(uint32_t(further_byte_), 4);
        w.bytes(identification_bytes_, 2);
        w.be(authenticated_ ? 1 : 0, 1);
        return w.written();
    case kirt_feature::settings:
        if (const auto s = read_settings()) {
            w.bytes(s->data(), 3);
            return 3;
        }
        return 0;
    default: return 0;
    }
}

// Changes one setting, or repeats a query, depending on the feature id. Only the two setting
// features return data; the others return 0 even when they succeed.
int32_t dali2_rs232_kirt_device::SetDeviceFeatures(int32_t, ipc_message& block, int32_t)
{
    const int32_t id = block.get<int32_t>(feature_id_offset);
    if (!accepted_) {
        logging::warning("dali2_rs232_kirt_device: interface not accepted, feature {} refused", id);
        return 0;
    }
    // Taken out first, because write_settings puts its reply into the same place of the block.
    const uint8_t value = block.bytes[feature_data];
    switch (id) {
    case kirt_feature::feature_block:
    case kirt_feature::identification: {
        // Reads the settings first so that bits not meant here keep their value. From a third byte
        // of 0x15, the first feature with value 1 makes 0x95 by setting bit 7, and the other with
        // value 2 makes 0x55 through bits 5 and 6.
        const auto s = read_settings();
        if (!s) return 0;
        auto next = *s;
        if (id == kirt_feature::feature_block)
            next[2] = uint8_t((value ? 0x80 : 0) | (next[2] & 0x7F));
        else
            next[2] = uint8_t((next[2] & ~0x60) | (value & 3) << 5);
        return write_settings(next, block);
    }
    // Asks for the firmware version again and passes it on by notification, not in the block.
    case kirt_feature::firmware_version: {
        kirt_packet a;
        if (send_packet_and_wait(build_kirt_packet(kirt_type::device_information), &a, true) == 0 && has(a, 6)) {
            firmware_version_ = uint32_t(read_be(a, 3, 3));
            if (firmware_version_ != 0) notify_server(device_event::version_number, 0, firmware_version_, 0);
        }
        return 0;
    }
    // Runs the full check again, which can end with an interface that was accepted so far being
    // refused.
    case kirt_feature::description: check_interface(); return 0;
    default: return 0;
    }
}

}  // namespace server
