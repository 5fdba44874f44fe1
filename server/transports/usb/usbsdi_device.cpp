/*
 * Drives one USB interface for one or more clients through the HID layer. OpenPort turns a port id
 * into a device key, opens the HID device with usbsdi_receive as callback and reads the version.
 * SendBusData registers the expected answer and writes one report; reports coming back pass
 * through receive_report, which filters them and hands frames to the base class. The expected
 * sequence number and the framing error count are shared by the sending side and the callback, and
 * so are atomic.
 */
#include "server/transports/usb/usbsdi_device.h"

#include <cstring>

#include "common/protocol/port_id.h"
#include "common/text/text.h"
#include "platform/logging/logger.h"
#include "server/transports/usb/usb_build_settings.h"
#include "server/transports/usb/usb_reports.h"

namespace server::usb {

namespace {

constexpr uint8_t framing_errors_mark = 13;
constexpr uint8_t framing_errors_limit = 8;
constexpr int32_t answer_payload_length = 64;
constexpr size_t feature_text_room = 4079;
constexpr int32_t result_failure = -4;

}  // namespace

USBSDI::USBSDI()
{
    interface_type_ = usb_interface_kind;
    product_id_ = current_usb_settings()->usb_product_id_interface;
}

// A port destroyed with clients still counted closes its HID device here, since ClosePort never
// brought the count to zero.
USBSDI::~USBSDI()
{
    const uint32_t key = hid_key();
    // The reader must not call into this object any more.
    hid_detach(key, this);
    if (open_count_ > 0) hid_close(key);
}

uint32_t USBSDI::hid_key() const { return make_device_key(serial_part_, product_id_); }

int32_t USBSDI::OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type)
{
    if (!port_id || !protocol::is_usb_port_id(*port_id)) return -1;
    const int32_t requested = interface_type ? *interface_type : 0;
    logging::info("OpenPort, port={}, device={}", *port_id, requested);
    // A further client joins the open device and just raises the count. With clients counted but
    // the HID device no longer open, control falls through and opens it afresh.
    if (open_count_ > 0 && hid_is_open(hid_key())) {
        logging::info("OpenPort attach to already opened {}", device_id_);
        if (interface_type && *interface_type == 1) *interface_type = usb_interface_kind;
        ++open_count_;
        *port_id = uint32_t(device_id_);
        notify_server(device_event::client_attached, 0, 0, 0);
        return client_handle;
    }
    if (*port_id >= protocol::usb_serial_first) {
        serial_part_ = (*port_id - protocol::usb_serial_first) & 0xFFFFFF;
    } else {
        // Ids below usb_serial_first are positions in the list of interfaces; the caller gets the
        // serial-based port id back in either case.
        serial_part_ = hid_key_of_product(*port_id - protocol::usb_index_first, product_id_) & 0xFFFFFF;
    }
    device_id_ = int32_t(protocol::usb_port_id_for_serial(serial_part_));
    if (hid_open(hid_key(), this, usbsdi_receive) < 0) {
        logging::error("OpenPort failed {}", device_id_);
        return -1;
    }
    ++open_count_;
    *port_id = uint32_t(device_id_);
    if (interface_type && (*interface_type == 0 || *interface_type == 1)) *interface_type = usb_interface_kind;
    notify_server(device_event::opened, 0, 0, 0);
    read_version();
    return client_handle;
}

// Sends two queries: the first yields major and minor, the second build and hardware. If report
// bytes 4 and 5 are 01 02, version_ becomes 0x01020000; 00 1E in bytes 2 and 3 of the second
// answer makes it 0x0102001E. When either query fails, no version text is sent.
void USBSDI::read_version()
{
    const uint32_t key = hid_key();
    uint8_t answer[hid_buffer_size]{};
    auto query = [&](uint8_t which) {
        const auto q = encode_version_query(which);
        std::memset(answer, 0, sizeof answer);
        std::memcpy(answer, q.bytes.data(), q.length);
        return hid_write(key, answer, int32_t(q.length), usb_write_timeout_ms, wait_matching_report,
                         report_version_query) == answer_payload_length;
    };
    // answer[i] is report byte i + 1.
    auto report_word = [&](size_t offset) { return uint16_t(answer[offset - 1] << 8 | answer[offset]); };
    if (!query(0)) return;
    version_ = uint32_t(report_word(4)) << 16;
    if (!query(1)) return;
    version_ |= report_word(2);
    hardware_ = report_word(4);
    const std::string text = format_version_text(version_, hardware_);
    // text is local, so the pointer is valid only until this function returns.
    notify_server(device_event::version_text, 0, reinterpret_cast<intptr_t>(text.c_str()), 0);
}

int32_t USBSDI::ClosePort(int32_t)
{
    --open_count_;
    if (open_count_ > 0) {
        notify_server(device_event::client_closed, 0, 0, 0);
        return 0;
    }
    open_count_ = 0;
    notify_server(device_event::last_client_closed, 0, 0, 0);
    hid_close(hid_key());
    return 1;
}

int32_t USBSDI::SendBusData(const ipc_message& request_block)
{
    ipc_message block = request_block;
    auto request = block.get<protocol::send_request>();
    const auto code = frame_code_for(request.frame_type);
    if (!code) {
        logging::error("invalid command type {}", request.frame_type);
        fail_pending_send(result_failure);
        return result_failure;
    }
    request.data &= code->data_mask;
    // A copy: the packed field is misaligned, and put() and the logger take references.
    const uint32_t data = request.data;
    // The masked data goes back into the copied block, so expect_answer sees the same bits that
    // are sent.
    block.put<uint32_t>(14, data);
    uint8_t sequence = 0;
    if (request.frame_type != 13) {
        // Wraps from 255 to 0. The frame type 13 report has no sequence byte, so the expected
        // number is left alone for it.
        sequence = ++sequence_counter_;
        expected_sequence_.exchange(sequence);
    }
    const auto payload = encode_send(request, sequence);
    // Done before the write, because the answer can reach the callback before hid_write returns.
    expect_answer(block, pending_count(request.flags));
    logging::info("Sending data Seq={}, deviceId={}, Data=0x{:06x}", sequence, device_id_, data);
    framing_errors_ = 0;
    uint8_t bytes[hid_buffer_size]{};
    std::memcpy(bytes, payload->bytes.data(), payload->length);
    const int32_t written = hid_write(hid_key(), bytes, int32_t(payload->length), usb_write_timeout_ms, wait_none, 0);
    if (written < int32_t(payload->length)) {
        fail_pending_send(result_failure);
        return result_failure;
    }
    return 1;
}

// Reached from the sender and from the HID callback, so waiting_ and reply_ are handled under
// answer_lock_; with no send waiting it does nothing.
void USBSDI::fail_pending_send(int32_t result)
{
    std::lock_guard lock(answer_lock_);
    if (!waiting_) return;
    reply_.put<int32_t>(19, result);
    reply_.put<int32_t>(4, -1);
    reply_.put<int32_t>(23, -1);
    signal_answer_locked();
}

int32_t USBSDI::SendGenericData(uint8_t* payload, int32_t length)
{
    if (!payload || length <= 0) return 0;
    const int32_t n = hid_write(hid_key(), payload, length, usb_write_timeout_ms, wait_matching_report, payload[0]);
    return n > 0 ? n : 0;
}

int32_t USBSDI::GetDeviceFeatures(int32_t, ipc_message& block, int32_t)
{
    const int32_t feature = block.get<int32_t>(12);
    if (feature != 1 && feature != 2) return 0;
    const auto dev = hid_find(hid_key(), 0);
    if (!dev) return 0;
    std::wstring wide;
    {
        std::lock_guard lock(dev->lock);
        wide = feature == 1 ? dev->product : dev->manufacturer;
    }
    const std::string text = wstring_to_ansi(wide.c_str());
    if (text.size() >= feature_text_room) return 0;
    std::memset(block.data() + 16, 0, protocol::ipc_block_size - 16);
    std::memcpy(block.data() + 16, text.data(), text.size());
    // Counts the closing zero left by the memset: "ABC" returns 4.
    return int32_t(text.size() + 1);
}

// Bus frames are marked with the top flag bit, and their framing errors are counted from the last
// send on. Own frames must carry the sequence number of the latest numbered send, so late reports
// of an earlier one are dropped.
void USBSDI::receive_report(const uint8_t* report, int32_t length)
{
    const auto r = decode_input_report(report, size_t(length));
    if (!r) return;
    if (r->message_type != message_event && r->message_type != message_bus_frame &&
        r->message_type != message_own_frame)
        return;
    int32_t data = r->frame.data;
    logging::info("DeviceId {} receive type={:02x}, Seq={}, Data=0x{:06x}", serial_part_ & 0xFFFFFF, r->message_type,
                  r->sequence, uint32_t(data));
    int32_t flags = 0;
    if (r->message_type == message_bus_frame) {
        flags = int32_t(0x80000000u);
        if (data == result_framing_error) ++framing_errors_;
    } else if (r->message_type == message_own_frame) {
        const uint8_t expected = expected_sequence_.load();
        if (r->sequence != expected) {
            logging::warning("deviceId {} USB packet of wrong sequence received expected {}, received {}",
                             serial_part_ & 0xFFFFFF, expected, r->sequence);
            return;
        }
        // After 8 framing errors on the bus, the own frame's -3 is held back and the count set to
        // 13; a following -2 is then delivered as -10.
        if (data == result_framing_error && framing_errors_ >= framing_errors_limit) {
            framing_errors_ = framing_errors_mark;
            return;
        }
        if (data == result_no_answer && framing_errors_ == framing_errors_mark) data = result_packet_destroyed;
    }
    OnDataReceived(r->frame.kind, data, flags);
}

void usbsdi_receive(HIDDevice& device, int32_t length, const uint8_t* report)
{
    auto* self = static_cast<USBSDI*>(device.context);
    if (!self) return;
    // Length 0 with a null report carries no data but a failure, which ends the waiting send with
    // -4.
    if (length == 0 && !report) {
        self->fail_pending_send(result_failure);
        return;
    }
    self->receive_report(report, length);
}

}  // namespace server::usb
