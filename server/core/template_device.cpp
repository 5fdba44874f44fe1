/*
 * Gives a device its common behaviour: a list of clients, a wait for the answer to a sent frame,
 * and notifications to the client windows and the server window. A sender arms the wait with
 * begin_send, stores its request through expect_answer and blocks in wait_answer; OnDataReceived
 * or complete_send writes the result and wakes it, and end_send disarms the wait. client_lock_
 * guards the client list and answer_lock_ the reply block with its two wait flags; the two locks
 * are not held together here.
 */
#include "server/core/template_device.h"

#include <array>
#include <chrono>
#include <cstring>
#include <ctime>

#include "common/protocol/result_codes.h"
#include "common/protocol/window_messages.h"
#include "platform/logging/logger.h"
#include "server/core/server_state.h"

namespace server {

using protocol::send_request;

namespace {

constexpr int32_t usb_interface_type = 11;
constexpr uint32_t notify_server_timeout_ms = 1000;

// Handle and pending count at -1 mean idle: OnDataReceived then completes nothing, and no client
// is left out of its notification as the sender.
void reset_reply(ipc_message& reply)
{
    reply = ipc_message{};
    send_request r{};
    r.header.length = protocol::send_request_length;
    r.client_handle = -1;
    r.pending = -1;
    reply.put(r);
}

void fill_utc_time(uint16_t (&out)[8])
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&t, &utc);
    // The tm fields count years from 1900 and months from 0, so 124 and 0 become 2024 and 1; the
    // weekday stays at 0 for Sunday.
    out[0] = uint16_t(utc.tm_year + 1900);
    out[1] = uint16_t(utc.tm_mon + 1);
    out[2] = uint16_t(utc.tm_wday);
    out[3] = uint16_t(utc.tm_mday);
    out[4] = uint16_t(utc.tm_hour);
    out[5] = uint16_t(utc.tm_min);
    out[6] = uint16_t(utc.tm_sec);
    out[7] = uint16_t(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
}

// A notification together with copies of what its third argument points to,
// so that it stays valid even when the window handles it after the sender
// stopped waiting.
struct notification_block {
    device_notification record;
    std::array<char, 512> text{};
    uint32_t words[2]{};
};

}  // namespace

TemplateDevice::TemplateDevice() { reset_reply(reply_); }

TemplateDevice::~TemplateDevice() = default;

// Has no interface to open, so it counts the call and fails with -1. ClosePort takes the count
// down again and returns 1, the value close_all_clients looks for.
int32_t TemplateDevice::OpenPort(int32_t, uint32_t*, int32_t*)
{
    ++open_count_;
    return -1;
}

int32_t TemplateDevice::ClosePort(int32_t)
{
    --open_count_;
    return 1;
}

int32_t TemplateDevice::SendBusData(const ipc_message& request)
{
    if (state().frame_logging) {
        const auto r = request.get<send_request>();
        // The formatter takes its arguments by reference: copy the packed field first.
        const uint32_t data = r.data;
        // Flags of 0x300 with a dtr of 5 add " 2x DTR=0x05" to the line.
        logging::info("SendBusData(): [DevID: {:d}, Data: 0x{:06X}]{}{}{}", device_id_, data,
                      (r.flags & 0x100) ? " 2x" : "",
                      (r.flags & 0x200) ? fmt::format(" DTR=0x{:02X}", r.dtr) : std::string(),
                      (r.flags & 0x400) ? fmt::format(" DT{}", r.device_type) : std::string());
    }
    return -4;
}

int32_t TemplateDevice::SendGenericData(uint8_t*, int32_t) { return 0; }
void TemplateDevice::on_transport_data(int32_t, int32_t, int32_t, int32_t) {}
int32_t TemplateDevice::GetDeviceFeatures(int32_t, ipc_message&, int32_t) { return -4; }
int32_t TemplateDevice::SetDeviceFeatures(int32_t, ipc_message&, int32_t) { return -4; }

void TemplateDevice::register_client(int32_t handle, platform::HWND window)
{
    std::lock_guard lock(client_lock_);
    // Put in front, so close_all_clients starts with the newest client.
    clients_.insert(clients_.begin(), client_entry{window, handle});
}

void TemplateDevice::unregister_client(int32_t handle)
{
    std::lock_guard lock(client_lock_);
    std::erase_if(clients_, [&](const client_entry& e) { return e.handle == handle; });
}

bool TemplateDevice::is_client(int32_t handle) const
{
    std::lock_guard lock(client_lock_);
    for (const auto& e : clients_)
        if (e.handle == handle) return true;
    return false;
}

bool TemplateDevice::has_no_clients() const
{
    std::lock_guard lock(client_lock_);
    return clients_.empty();
}

int32_t TemplateDevice::close_all_clients()
{
    int32_t closed = 0;
    for (;;) {
        int32_t handle;
        {
            std::lock_guard lock(client_lock_);
            if (clients_.empty()) break;
            handle = clients_.front().handle;
        }
        // Called without client_lock_, since std::mutex is not recursive and a ClosePort that
        // unregisters its client would lock it again. One close that returns 1 is enough for the
        // whole call to return 1.
        if (ClosePort(handle) == 1) closed = 1;
        std::lock_guard lock(client_lock_);
        if (!clients_.empty()) clients_.erase(clients_.begin());
    }
    return closed;
}

void TemplateDevice::begin_send()
{
    std::lock_guard lock(answer_lock_);
    // Set before an answer can arrive, because signal_answer_locked drops an answer nobody waits
    // for. Clearing answered_ keeps an earlier answer from ending the new wait.
    waiting_ = true;
    answered_ = false;
}

bool TemplateDevice::wait_answer(uint32_t timeout_ms)
{
    std::unique_lock lock(answer_lock_);
    // An answer that came before this call counts too, as the predicate is tested first; false
    // means the time ran out.
    return answer_signal_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return answered_; });
}

// With pending back at -1, a late frame can no longer complete this send. The result at offset 19
// is kept, so reply_block() still returns it.
void TemplateDevice::end_send()
{
    std::lock_guard lock(answer_lock_);
    waiting_ = false;
    answered_ = false;
    reply_.put<int32_t>(4, -1);
    reply_.put<int32_t>(23, -1);
}

ipc_message TemplateDevice::reply_block() const
{
    std::lock_guard lock(answer_lock_);
    return reply_;
}

// The caller must hold answer_lock_, which guards both flags.
void TemplateDevice::signal_answer_locked()
{
    if (waiting_) {
        answered_ = true;
        answer_signal_.notify_all();
    }
}

void TemplateDevice::complete_send(int32_t result)
{
    std::lock_guard lock(answer_lock_);
    reply_.put<int32_t>(19, result);
    reply_.put<int32_t>(4, -1);
    reply_.put<int32_t>(23, -1);
    signal_answer_locked();
}

// The pending count is the number of frames to let pass before the one that completes the send: 0
// completes on the first frame, 1 on the second.
void TemplateDevice::expect_answer(const ipc_message& request, int32_t pending)
{
    std::lock_guard lock(answer_lock_);
    reply_ = request;
    reply_.put<int32_t>(23, pending);
}

void TemplateDevice::OnDataReceived(int32_t frame_kind, int32_t data, int32_t flags)
{
    if (state().frame_logging && logging::enabled(logging::verbosity_info)) {
        logging::info("OnDataReceived(): [DevID: {:d}, Data: ({}) 0x{:02X} 0x{:06X}", device_id_,
                      flags < 0 ? "M" : (frame_kind == 1 ? "A" : "C"), frame_kind, uint32_t(data));
    }
    bool completed = false;
    int32_t result = 0;
    int32_t sender = -1;
    {
        std::lock_guard lock(answer_lock_);
        sender = reply_.get<int32_t>(4);
        int32_t pending = reply_.get<int32_t>(23);
        // Frames with negative flags are passed on to the clients but never counted as an answer.
        if (flags >= 0 && pending >= 0) {
            --pending;
            reply_.put<int32_t>(23, pending);
            if (pending < 0) {
                completed = true;
                // The last awaited frame decides the result: kind 1 gives its data, with -7 turned
                // into -1, and any other kind gives -2.
                result = frame_kind == 1 ? (data == -7 ? -1 : data) : -2;
            } else if (interface_type_ == usb_interface_type) {
                if (data == -10) {
                    completed = true;
                    result = -10;
                } else if (frame_kind == 1 && reply_.get<uint16_t>(8) != 1) {
                    logging::warning("DALI USB workaround expecting command, but answer received");
                    completed = true;
                    result = data;
                }
            }
            if (completed) reply_.put<int32_t>(19, result);
        }
    }
    // Posted after answer_lock_ is released and before the sender is woken. The sender's handle
    // was read under the lock, so its own window can be left out even though the reply is cleared
    // below.
    notify_frame(protocol::notify_kind::received, frame_kind, data, sender);
    if (!completed) return;
    std::lock_guard lock(answer_lock_);
    reply_.put<int32_t>(4, -1);
    reply_.put<int32_t>(23, -1);
    if (state().frame_logging) {
        logging::log(result < -3 ? logging::verbosity_error : logging::verbosity_info, "DALI answer received {}",
                     protocol::result_code_text(result));
    }
    signal_answer_locked();
}

int32_t TemplateDevice::notify_frame(int32_t kind, int32_t descriptor, int32_t data, int32_t sender_handle)
{
    platform::WPARAM wparam = 0;
    platform::LPARAM lparam = 0;
    if (kind == protocol::notify_kind::sent || kind == protocol::notify_kind::received) {
        wparam = platform::WPARAM(uint32_t(descriptor));
        lparam = data;
    } else if (kind == protocol::notify_kind::forced_close) {
        wparam = protocol::forced_close_descriptor;
    }
    const auto message = state().dali_data_message;
    {
        std::lock_guard lock(client_lock_);
        for (const auto& e : clients_) {
            // A sender_handle of -1 leaves nobody out; clients without a window are passed over.
            if (e.window == 0 || (sender_handle != -1 && e.handle == sender_handle)) continue;
            platform::PostMessage(e.window, message, wparam, lparam);
        }
    }
    if (const auto window = state().server_window.load()) {
        // The descriptor's low byte goes on top; shifting an unsigned value
        // keeps this defined for every descriptor.
        const uint32_t packed = (uint32_t(descriptor) << 24) | (uint32_t(data) & 0xFFFFFF);
        platform::PostMessage(window, message, platform::WPARAM(uint32_t(device_id_)), platform::LPARAM(packed));
    }
    return -2;
}

int32_t TemplateDevice::notify_server(int32_t kind, int32_t second, intptr_t third, int32_t fourth)
{
    const auto window = state().server_window.load();
    if (!window || state().stopping) return -2;
    auto* block = new notification_block;
    block->record = {device_id_, interface_type_, kind, second, fourth, third, {}};
    fill_utc_time(block->record.time);
    if (third) {
        // For these kinds third must point to a zero-terminated string, of which up to 511
        // characters are copied; the zero-filled array supplies the end. Kind 68 needs two
        // readable 32-bit words. For any other kind third is passed on as a plain value.
        if (kind == 65 || kind == 66 || kind == 67) {
            std::strncpy(block->text.data(), reinterpret_cast<const char*>(third), block->text.size() - 1);
            block->record.third = reinterpret_cast<intptr_t>(block->text.data());
        } else if (kind == 68) {
            std::memcpy(block->words, reinterpret_cast<const void*>(third), sizeof block->words);
            block->record.third = reinterpret_cast<intptr_t>(block->words);
        }
    }
    // Bounded, so that a window busy stopping the server cannot stall the
    // device threads; a record the window may still read after a time-out
    // is left alive.
    if (platform::SendMessageTimeout(window, state().dali_notification_message, platform::WPARAM(uint32_t(device_id_)),
                                     reinterpret_cast<platform::LPARAM>(&block->record), notify_server_timeout_ms))
        delete block;
    return -2;
}

}  // namespace server
