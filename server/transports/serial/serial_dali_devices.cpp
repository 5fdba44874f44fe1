/*
 * Opens serial interfaces for clients, sends their bus frames and turns received frames into data
 * codes. OpenPort detects the hardware and keeps the port only if the type matches
 * interface_type_; further clients then share that port, counted in open_count_, until the last
 * ClosePort destroys it. SendBusData asks the subclass through frame_for for a command byte and
 * mask, sends the requested preparatory frames and then the main frame through WriteFrame.
 * Incoming frames come back from the port through on_transport_data, where the subclass maps them
 * to OnDataReceived calls.
 */
#include "server/transports/serial/serial_dali_devices.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "common/protocol/frames.h"
#include "common/protocol/ipc_message.h"
#include "common/protocol/port_id.h"
#include "common/protocol/window_messages.h"
#include "platform/logging/logger.h"

namespace server {

using protocol::send_request;
namespace flags = protocol::send_flags;

namespace {

constexpr uint32_t highest_com_port = 255;
constexpr uint8_t prefix_command = 0x83;
constexpr uint16_t frame_16 = uint16_t(protocol::frame_type::forward_16);
constexpr size_t generic_send_max = protocol::generic_payload_max;
constexpr size_t generic_default_answer = 5;

}  // namespace

serial_port_device::~serial_port_device() { port_.reset(); }

// Counts one more client on an open port without touching the hardware. A caller's type of 0 or 1
// is replaced by the real type; another value is left as it is, even if it differs.
bool serial_port_device::attach_client(int32_t* interface_type)
{
    if (!port_) return false;
    if (interface_type && (*interface_type == 0 || *interface_type == 1)) *interface_type = interface_type_;
    ++open_count_;
    notify_server(device_event::client_attached, 0, 0, 0);
    return true;
}

// Returns 0 while other clients remain and 1 when the last one leaves. The server is notified
// before the port object is destroyed.
int32_t serial_port_device::ClosePort(int32_t)
{
    --open_count_;
    if (open_count_ > 0) {
        notify_server(device_event::client_closed, 0, 0, 0);
        return 0;
    }
    notify_server(device_event::last_client_closed, 0, 0, 0);
    port_.reset();
    return 1;
}

int32_t serial_port_device::GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t)
{
    if (!is_client(client_handle)) return -4;
    if (block.get<int32_t>(offsetof(protocol::feature_block, feature_id)) != port_id_feature) return -4;
    // Everything from the data field on is zeroed first, so that the reply carries the port id and
    // no leftover request bytes.
    std::fill(block.bytes.begin() + offsetof(protocol::feature_block, data), block.bytes.end(), uint8_t(0));
    block.put<int32_t>(offsetof(protocol::feature_block, data), device_id_);
    return 4;
}

int32_t SerialDaliInterface::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (!port_id || *port_id > highest_com_port) return -1;
    if (attach_client(interface_type)) return client_handle;
    port_ = std::make_unique<SerialDaliDevice>(*port_id, this);
    const int32_t detected = port_->Detect();
    if (detected != interface_type_) {
        logging::info("COM{}: found interface type {}, not {}", *port_id, detected, interface_type_);
        // Dropping the port keeps the rule that a non-null port_ has passed detection once, which
        // attach_client relies on.
        port_.reset();
        return -2;
    }
    device_id_ = int32_t(*port_id);
    if (interface_type) *interface_type = interface_type_;
    ++open_count_;
    notify_server(device_event::opened, 0, 0, 0);
    return client_handle;
}

int32_t SerialDaliInterface::SendBusData(const ipc_message& request)
{
    TemplateDevice::SendBusData(request);
    const auto r = request.get<send_request>();
    const auto frame = frame_for(r.frame_type);
    if (!frame || !port_) {
        if (!frame && interface_type_ == int32_t(protocol::interface_type::serial_interface))
            logging::error("SDI: invalid send data!");
        complete_send(-4);
        return -4;
    }
    if (!port_->IsOpen() && !reconnect()) {
        complete_send(-20);
        return -20;
    }
    // A failed preparatory frame or first copy turns this into -4 but does not stop the send: the
    // main frame still goes out and its answer is still expected.
    int32_t result = 1;
    const int32_t sender = r.client_handle;
    auto prefix = [&](uint32_t frame16) {
        if (port_->WriteFrame(prefix_command, 0, frame16, true))
            notify_frame(protocol::notify_kind::sent, frame_16, int32_t(frame16), sender);
        else
            result = -4;
    };
    // The DTR value fills the low byte: 0x12 gives the frame 0xA312.
    if (r.flags & flags::dtr_first) prefix(0xA300u | r.dtr);
    if (r.flags & flags::store_actual_level_first) {
        // Keeps the address byte and replaces the command byte, so data 0x0390 gives 0x0321. It is
        // sent twice because DALI gear carries out such a configuration command only when it is
        // repeated.
        const uint32_t store = (r.data & 0xFF00u) | 0x21u;
        prefix(store);
        prefix(store);
    }
    if (r.flags & flags::device_type_first) prefix(0xC100u | r.device_type);
    const uint32_t data = r.data & frame->mask;
    // This is the first of the two copies, sent with its answer captured; the main frame below is
    // the second.
    if (r.flags & flags::twice) {
        if (port_->WriteFrame(frame->command, 0, data, true))
            notify_frame(protocol::notify_kind::sent, r.frame_type, int32_t(r.data), sender);
        else
            result = -4;
    }
    // Only what arrives for the main frame answers the send: the statuses of
    // the frames before it were captured (or, garbled, dropped by the
    // resynchronisation that the next write makes).
    port_->resynchronise_if_needed();
    // The expectation must stand before the write, because on_transport_data can run before
    // WriteFrame returns; write_dsi_extended calls it directly.
    expect_answer(request, 0);
    const bool written = port_->WriteFrame(frame->command, 0, data, false) != 0;
    notify_frame(protocol::notify_kind::sent, r.frame_type, int32_t(r.data), sender);
    after_frame(r.frame_type);
    // A frame that never reached the interface gets no answer: report it now
    // rather than after the device thread's wait.
    if (!written) {
        logging::error("COM{}: frame could not be written", device_id_);
        complete_send(-4);
        return -4;
    }
    return result;
}

// Detect reopens the closed port itself. On a mismatch the port is closed again, so IsOpen stays
// false and the next send makes a new attempt.
bool SerialDaliInterface::reconnect()
{
    // The clients keep the port while the interface is away, so that they go
    // on where they were once it is back; another kind of interface on the
    // same COM number is not taken for it.
    const int32_t detected = port_->Detect();
    if (detected == interface_type_) {
        logging::info("COM{}: the interface is back", device_id_);
        return true;
    }
    port_->Close();
    logging::info("COM{}: no interface of type {} (found {})", device_id_, interface_type_, detected);
    return false;
}

SDI::SDI() { interface_type_ = int32_t(protocol::interface_type::serial_interface); }

// A frame type without an entry makes SendBusData fail with -4 before anything is written.
std::optional<SerialDaliInterface::framing> SDI::frame_for(uint16_t frame_type) const
{
    switch (frame_type) {
    case 2: return framing{0x00, 0xFFFF};
    case 4:
    case 5: return framing{0x10, 0xFFFF};
    default: return std::nullopt;
    }
}

// The low two bits of the first byte are the status: 0x51 delivers the value, 0x53 reports -3, and
// 0x50 or 0x52 reports -2.
void SDI::on_transport_data(int32_t, int32_t first, int32_t, int32_t value)
{
    switch (first & 3) {
    case 1: OnDataReceived(1, value, 0); break;
    case 3: OnDataReceived(1, -3, 0); break;
    default: OnDataReceived(1, -2, 0); break;
    }
}

SDI_Plus::SDI_Plus() { interface_type_ = int32_t(protocol::interface_type::serial_interface_2); }

// Types 4 and 5 share command 0x85 and differ only in the mask, which keeps 8 or 16 data bits.
std::optional<SerialDaliInterface::framing> SDI_Plus::frame_for(uint16_t frame_type) const
{
    switch (frame_type) {
    case 1: return framing{0x82, 0xFF};
    case 2: return framing{0x83, 0xFFFF};
    case 3: return framing{0x84, 0xFFFFFF};
    case 4: return framing{0x85, 0xFF};
    case 5: return framing{0x85, 0xFFFF};
    case 6: return framing{0x88, 0xFFFFFF};
    case 8: return framing{0x86, 0x1FFFF};
    default: return std::nullopt;
    }
}

// Holds the sending thread for 30 ms after a type 1 frame, before SendBusData returns.
void SDI_Plus::after_frame(uint16_t frame_type)
{
    if (frame_type == 1) std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// The low four bits of the first byte are the status. Status 5 covers two data kinds told apart by
// size: 255 is reported as kind 4, 256 as kind 5.
void SDI_Plus::on_transport_data(int32_t, int32_t first, int32_t, int32_t value)
{
    switch (first & 0x0F) {
    case 0:
    case 1: OnDataReceived(1, -2, 0); break;
    case 2: OnDataReceived(1, value, 0); break;
    case 3: OnDataReceived(2, value, 0); break;
    case 4: OnDataReceived(3, value, 0); break;
    case 5: OnDataReceived(value > 255 ? 5 : 4, value, 0); break;
    case 6: OnDataReceived(8, value, 0); break;
    case 8: OnDataReceived(6, value, 0); break;
    default: OnDataReceived(1, -3, 0); break;
    }
}

// The answer overwrites the request in payload, so the buffer must have room for the answer length
// too. A length word of 0x00050003 sends 3 bytes and waits for 5. The result is the answer length,
// or 0 on failure.
int32_t SDI_Plus::SendGenericData(uint8_t* payload, int32_t length)
{
    if (!payload || !port_) return 0;
    const size_t count = uint32_t(length) & 0xFFFF;
    size_t answer = uint32_t(length) >> 16;
    // An answer length of 0 or beyond the limit is not refused but becomes 5.
    if (answer == 0 || answer > generic_send_max) answer = generic_default_answer;
    if (count == 0 || count > generic_send_max) return 0;
    // The answer is captured into the port's buffer; a longer answer cannot
    // be taken, and long writes go out without any capture.
    if (answer > port_->buffer_size() || count >= queued_write_threshold) {
        logging::error("SDI_Plus: generic data of {} bytes with a {}-byte answer refused (limits {} and {})", count,
                       answer, queued_write_threshold - 1, port_->buffer_size());
        return 0;
    }
    port_->resynchronise_if_needed();
    if (!port_->Write(payload, count, true, answer, frame_answer_timeout_ms) ||
        port_->ReadAnswer(payload, answer) < answer) {
        // The rest of a short answer may still arrive, so the next write must first drop it.
        port_->mark_out_of_step();
        return 0;
    }
    return int32_t(answer);
}

DSIExtended::DSIExtended() { interface_type_ = int32_t(protocol::interface_type::dsi_extended_cable); }

// On a first open only a caller's type of 1 is replaced by the detected type, whereas
// attach_client also fills in a 0.
int32_t DSIExtended::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (!port_id || *port_id > highest_com_port) return -1;
    if (attach_client(interface_type)) return client_handle;
    const bool asked_detection = interface_type && *interface_type == 1;
    port_ = std::make_unique<SerialDaliDevice>(*port_id, this);
    if (port_->Detect() != interface_type_) {
        port_.reset();
        if (asked_detection) *interface_type = 1;
        return -2;
    }
    device_id_ = int32_t(*port_id);
    if (asked_detection) *interface_type = interface_type_;
    ++open_count_;
    notify_server(device_event::opened, 0, 0, 0);
    return client_handle;
}

// The command picks the form in write_dsi_extended: 4 is a single frame, 0 a pair. Both carry only
// the low data byte.
std::optional<SerialDaliInterface::framing> DSIExtended::frame_for(uint16_t frame_type) const
{
    if (frame_type == 4) return framing{4, 0xFF};
    if (frame_type == 5) return framing{0, 0xFF};
    return std::nullopt;
}

// Kind 3 does not come from the parser: write_dsi_extended hands back the data it has just sent.
// Frames parsed from the line are ignored here.
void DSIExtended::on_transport_data(int32_t kind, int32_t, int32_t, int32_t value)
{
    if (kind == 3) OnDataReceived(value > 255 ? 5 : 4, value, 0);
}

}  // namespace server
