/*
 * Turns DALI send requests into 12-byte register blocks for a Modbus/TCP gateway and turns the
 * gateway's answers into bus results. SendBusData builds a block, waits for the pacing shared by
 * the gateways of the process, notes the transaction id and sends; it returns before the answer is
 * in. The answer comes through gateway_answer_callback to on_answer, which completes the send if
 * the id still matches and otherwise just reports the frame. SendGenericData is a separate path
 * for plain register reads and writes, which OpenPort also uses to fetch version and serial
 * number.
 */
#include "server/transports/network/tavrish_tcp.h"

#include <cstring>
#include <thread>

#include <arpa/inet.h>

#include "common/protocol/port_id.h"
#include "common/protocol/window_messages.h"
#include "platform/logging/logger.h"

namespace server {

namespace {

using protocol::send_request;

// One row per supported frame type; build_dali_block refuses a type without a row.
struct frame_kind_entry {
    uint16_t frame_type;
    uint8_t kind;
    uint32_t mask;
};

// Frame types of a send request, the frame kind of the block and the data bits kept.
constexpr frame_kind_entry frame_kinds[] = {
    {1, 2, 0xFF},     {2, 3, 0xFFFF},     {3, 4, 0xFFFFFF}, {4, 0, 0xFF},       {5, 5, 0xFFFF},
    {6, 6, 0xFFFFFF}, {8, 8, 0x1FFFF},    {12, 12, 0xFFFFF}, {13, 0, 0xFF},
};
constexpr uint16_t special_frame_type = 13;
constexpr uint8_t block_marker = 0x12;
constexpr uint8_t special_block_code = 21;

// frames is how many extra bus frames the flag causes, which the pacing has to allow for.
struct flag_entry {
    uint16_t send_flag;
    uint8_t block_flag;
    int frames;
};
constexpr flag_entry flag_bits[] = {
    {0x100, 0x20, 1},  // twice
    {0x200, 0x10, 1},  // DTR first
    {0x400, 0x08, 1},  // device type first
    {0x800, 0x04, 2},  // store the actual level first
};

constexpr uint16_t dali_block_register = 100;
constexpr uint16_t answer_block_register = 101;
constexpr uint16_t answer_block_quantity = 5;
constexpr uint16_t dali_block_quantity = 6;
constexpr uint16_t device_info_register = 20;
constexpr uint16_t device_info_quantity = 32;
// The 8-byte head plus 32 registers of 2 bytes: 8 + 64 = 72. A shorter reply is not evaluated.
constexpr int32_t device_info_reply = 72;

// Answer kind 7: the status byte as a bus result code.
int32_t status_result(uint8_t status)
{
    // Codes 5 and 6 map crosswise, to -8 and -7; 3 and unlisted codes give -3.
    switch (status) {
    case 1: return -4;
    case 2: return -5;
    case 4: return -6;
    case 5: return -8;
    case 6: return -7;
    default: return -3;
    }
}

// dotted_address prints bytes in memory order, so the host-order address is first put into network
// order.
std::string host_order_dotted(uint32_t address) { return dotted_address(htonl(address)); }

}  // namespace

void gateway_pacing::pace(int frames)
{
    // The lock is held during the sleep, so sends from other threads queue up behind it and each
    // is measured against the one before.
    std::lock_guard lock(lock_);
    const auto now = std::chrono::steady_clock::now();
    if (has_previous_) {
        const int64_t elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - previous_).count();
        const int64_t needed = int64_t(ms_per_frame) * previous_frames_;
        // After a block of 4 frames, 50 ms ago, this sleeps 4 * 31 - 50 + 1 = 75 ms. The first
        // call does not sleep.
        if (needed > elapsed) std::this_thread::sleep_for(std::chrono::milliseconds(needed - elapsed + 1));
    }
    // Read again after the sleep, so that the next pause counts from when this block goes out.
    previous_ = std::chrono::steady_clock::now();
    has_previous_ = true;
    previous_frames_ = frames;
}

int64_t gateway_pacing::pause_due() const
{
    // Waits for as long as a pace() call in another thread is sleeping.
    std::lock_guard lock(lock_);
    if (!has_previous_) return 0;
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - previous_).count();
    const int64_t needed = int64_t(ms_per_frame) * previous_frames_;
    return needed > elapsed ? needed - elapsed + 1 : 0;
}

gateway_pacing& shared_gateway_pacing()
{
    // Created on first use; the language makes this initialization thread-safe.
    static gateway_pacing pacing;
    return pacing;
}

// On false, block and frames are left untouched.
bool build_dali_block(const send_request& r, uint8_t sequence, uint8_t (&block)[12], int& frames)
{
    const frame_kind_entry* entry = nullptr;
    for (const auto& e : frame_kinds)
        if (e.frame_type == r.frame_type) entry = &e;
    if (!entry) return false;
    // Bits beyond the width of the frame type are cut off: type 1 with 0x1234 sends 0x34.
    const uint32_t data = r.data & entry->mask;
    uint8_t flags = 0;
    frames = 1;
    // Flags 0x900 give block flags 0x24 and 1 + 1 + 2 = 4 frames.
    for (const auto& f : flag_bits) {
        if (r.flags & f.send_flag) {
            flags |= f.block_flag;
            frames += f.frames;
        }
    }
    std::memset(block, 0, sizeof block);
    // The special type has a layout of its own: data byte, code, then zeros, without marker or
    // sequence number.
    if (r.frame_type == special_frame_type) {
        block[0] = uint8_t(data);
        block[1] = special_block_code;
        return true;
    }
    block[0] = block_marker;
    block[1] = sequence;
    block[2] = flags;
    block[3] = entry->kind;
    // High byte first: 0xFF21 fills bytes 5 to 7 with 0x00, 0xFF and 0x21.
    block[5] = uint8_t(data >> 16);
    block[6] = uint8_t(data >> 8);
    block[7] = uint8_t(data);
    block[8] = r.dtr;
    // Carries the low eight flag bits; the bits of flag_bits lie above them and travel in
    // block[2].
    block[9] = uint8_t(r.flags);
    block[10] = r.device_type;
    return true;
}

TavrishTCP::TavrishTCP(uint32_t address, uint16_t tcp_port) : address_(address), tcp_port_(tcp_port)
{
    interface_type_ = int32_t(protocol::interface_type::multi_line_gateway);
    logging::info("DALI Hollin::instance {} created, openedCount={}", static_cast<const void*>(this), open_count_);
}

// Disconnects before the members are destroyed, since the link calls back into this object.
TavrishTCP::~TavrishTCP() { link_.disconnect(); }

int32_t TavrishTCP::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (*port_id < first_port_id || *port_id > last_port_id) return -1;
    logging::info("DALI Hollin: OpenPort(). dwPort: {}, iDevice: {}", *port_id, *interface_type);
    const int32_t own_type = int32_t(protocol::interface_type::multi_line_gateway);
    // An existing connection is shared: the client is counted, and neither the device id nor the
    // version is fetched again.
    if (link_.connected()) {
        if (*interface_type == 1) *interface_type = own_type;
        ++open_count_;
        logging::info("DALI Hollin:OpenPort:instance {} opened, openedCount={}", static_cast<const void*>(this),
                      open_count_);
        notify_server(device_event::client_attached, 0, 0, 0);
        return client_handle;
    }
    const int result = link_.connect(address_, tcp_port_, this, &TavrishTCP::gateway_answer_callback);
    // The link's own failure code is handed to the caller, and no client is counted.
    if (result != 1) {
        logging::error("DALI Hollin: OpenDevice(): failed");
        return result;
    }
    ++open_count_;
    logging::info("DALI Hollin:OpenPort:instance {} opened, openedCount={}", static_cast<const void*>(this),
                  open_count_);
    if (*interface_type == 0 || *interface_type == 1) *interface_type = own_type;
    device_id_ = int32_t(*port_id);
    notify_server(device_event::opened, 0, 0, 0);
    const std::string text = host_order_dotted(address_);
    notify_server(device_event::address_text, 0, reinterpret_cast<intptr_t>(text.c_str()), 0);

    // Serves as request and reply buffer, hence the room for a full answer behind the 8-byte head.
    uint8_t payload[8 + sizeof(modbus_answer::data)]{};
    const uint16_t info[4] = {0, 3, device_info_register, device_info_quantity};
    std::memcpy(payload, info, sizeof info);
    // Without the expected reply the open still succeeds; version and serial number are simply not
    // reported.
    if (SendGenericData(payload, int32_t(sizeof payload)) == device_info_reply) {
        const uint8_t* d = payload + 8;
        // The version has its low byte first, while the serial number below has its high byte
        // first.
        const int32_t version = int32_t(d[43]) << 8 | d[42];
        notify_server(device_event::version_number, 0, version, 0);
        const uint32_t serial[2] = {uint32_t(d[32]) << 24 | uint32_t(d[33]) << 16 | uint32_t(d[34]) << 8 | d[35], 0};
        notify_server(device_event::serial_number, 0, reinterpret_cast<intptr_t>(serial), 0);
    }
    return client_handle;
}

int32_t TavrishTCP::ClosePort(int32_t)
{
    --open_count_;
    logging::info("DALI Hollin:ClosePort:instance {} closed, openedCount={}", static_cast<const void*>(this),
                  open_count_);
    if (open_count_ > 0) {
        notify_server(device_event::client_closed, 0, 0, 0);
        return 0;
    }
    // The last close is announced before the link goes down; the result 1 tells it from the 0 of
    // earlier closes.
    notify_server(device_event::last_client_closed, 0, 0, 0);
    link_.disconnect();
    return 1;
}

int32_t TavrishTCP::SendBusData(const ipc_message& request)
{
    TemplateDevice::SendBusData(request);
    const auto r = request.get<send_request>();
    uint8_t block[12];
    int frames = 0;
    // The number wraps from 255 to 0. It is stored further down, once the block is known to be
    // valid, and special blocks do not use one up.
    const uint8_t next = uint8_t(sequence_ + 1);
    if (!build_dali_block(r, next, block, frames)) {
        logging::error("DALI Hollin:SendBusData invalid data!");
        complete_send(-4);
        return -4;
    }
    if (r.frame_type != special_frame_type) sequence_ = next;
    uint16_t words[6];
    std::memcpy(words, block, sizeof block);

    expect_answer(request, 0);
    shared_gateway_pacing().pace(frames);
    // Set before the request goes out, so that even a very quick answer finds its id here.
    answer_id_ = link_.next_transaction_id();
    const int result = link_.read_write_multiple_registers(r.extra, answer_block_register, answer_block_quantity,
                                                           dali_block_register, dali_block_quantity, words, false);
    if (result < 1) {
        // Nothing went out, so no answer will come to complete the send.
        answer_id_ = -1;
        complete_send(-4);
        return -4;
    }
    // The send is still pending at this point; on_answer completes it.
    return 1;
}

int TavrishTCP::gateway_answer_callback(void* context, const modbus_answer* answer, int size)
{
    // Function 23 is the combined read and write that SendBusData uses; answers to SendGenericData
    // are not bus answers and are passed over.
    if (!context || !answer || size > int(sizeof(modbus_answer)) || answer->function_code != 23) return 0;
    static_cast<TavrishTCP*>(context)->on_answer(*answer);
    return 0;
}

void TavrishTCP::on_answer(const modbus_answer& a)
{
    const uint8_t* b = a.data;
    if (b[0] != block_marker) return;
    // Four bytes, high byte first: 0, 0, 1, 2 give 258.
    const int32_t value = int32_t(uint32_t(b[2]) << 24 | uint32_t(b[3]) << 16 | uint32_t(b[4]) << 8 | b[5]);
    const uint8_t byte = b[5];
    int32_t kind = 1;
    int32_t data = -3;
    // The low four bits select the answer kind. Cases that set just data keep kind 1, and unknown
    // kinds report -3.
    switch (b[1] & 0x0F) {
    case 0: data = -1; break;
    case 1: data = -2; break;
    case 2: data = byte; break;
    case 3: kind = 2; data = value; break;
    case 4: kind = 3; data = value; break;
    case 5: kind = value <= 255 ? 4 : 5; data = value; break;
    case 6: kind = 6; data = value; break;
    case 7: data = status_result(byte); break;
    case 8: kind = 8; data = value; break;
    case 12: kind = 12; data = value; break;
    default: break;
    }
    int32_t expected = a.transaction_id;
    // Compares and clears in one step, so one transaction id can complete at most one send.
    if (answer_id_.compare_exchange_strong(expected, -1)) {
        OnDataReceived(kind, data, 0);
    } else {
        // The answer to a block whose send has already ended: shown to the
        // clients, but it must not complete the send now in progress.
        notify_frame(protocol::notify_kind::received, kind, data, -1);
    }
}

// The payload starts with four 16-bit words: unit, function, start register and quantity. The
// reply overwrites it, and the return value is the reply length, or 0 on failure.
int32_t TavrishTCP::SendGenericData(uint8_t* payload, int32_t length)
{
    if (!payload || length < 8) return 0;
    uint16_t head[4];
    std::memcpy(head, payload, sizeof head);
    const uint8_t unit = uint8_t(head[0]);
    const uint16_t function = head[1], start = head[2], quantity = head[3];
    int result;
    if (function == 3) {
        result = link_.read_holding_registers(unit, start, quantity, true);
    } else if (function == 16) {
        // The values follow the head, so writing 10 registers needs at least 28 bytes.
        if (int64_t(length) < 8 + 2 * int64_t(quantity)) return 0;
        uint16_t values[125];
        // Keeps the copy within values, which holds 125 registers.
        if (quantity > 125) return 0;
        std::memcpy(values, payload + 8, 2u * quantity);
        result = link_.write_multiple_registers(unit, start, quantity, values, true);
    } else {
        return 0;
    }
    if (result < 1) return 0;
    const modbus_answer a = link_.answer();
    const uint16_t out_unit = a.unit_id, out_function = a.function_code;
    std::memcpy(payload, &out_unit, 2);
    std::memcpy(payload + 2, &out_function, 2);
    if (a.function_code == 3) {
        // Three bytes of the length are not register data: 67 gives (67 - 3) / 2 = 32 registers.
        int n = a.length < 3 ? 0 : (a.length - 3) / 2;
        // The caller's length only sizes its request: the reply block always
        // has room for the 128 registers the answer record can hold.
        n = std::min(n, 128);
        const uint16_t count = uint16_t(n);
        std::memcpy(payload + 4, &start, 2);
        std::memcpy(payload + 6, &count, 2);
        std::memcpy(payload + 8, a.data, 2u * n);
        return 8 + 2 * n;
    }
    if (a.function_code == 16) {
        std::memcpy(payload + 4, a.data, 4);
        return 8;
    }
    // Reached for other function codes, such as a Modbus exception, which sets bit 0x80 (0x83 for
    // function 3); two data bytes are passed on.
    std::memcpy(payload + 4, a.data, 2);
    return 6;
}

int32_t TavrishTCP::GetDeviceFeatures(int32_t, ipc_message& block, int32_t)
{
    if (block.get<int32_t>(12) != 1 || address_ == 0) return 0;
    const std::string text = host_order_dotted(address_);
    // Leaves room for a NUL in the 100-byte text field; the port follows at 16 + 100 = 116, which
    // makes 102 bytes.
    if (text.size() >= 100) return 0;
    std::memset(block.data() + 16, 0, 100);
    std::memcpy(block.data() + 16, text.data(), text.size());
    block.put<uint16_t>(116, tcp_port_);
    return 102;
}

}  // namespace server
