#pragma once
// The interface device of KIRT interfaces on a COM port: the RS232 interface
// (type 19), the DALI-2 USB interface on a virtual COM port (type 20) and an
// interface in its bootloader (type 22).
//
// An interface is accepted for bus traffic only after it identified itself
// with an accepted product code and, where its firmware supports it, passed
// the authentication; until then every send is refused, and a refused
// interface is closed by force a few seconds later.  A bootloader is never
// accepted for bus traffic; it takes generic packets only.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/protocol/ipc_message.h"
#include "common/protocol/window_messages.h"
#include "server/core/template_device.h"
#include "server/transports/serial/forced_close.h"
#include "server/transports/serial/kirt_port.h"

namespace server {

inline constexpr uint32_t kirt_short_wait_ms = 150;
inline constexpr uint32_t kirt_long_wait_ms = 10075;

// How long the frame packets of one send may wait for their results, all
// packets of the send together.  The library waits 10150 ms for a send to the
// DALI-2 USB interface, so those sends keep the long wait; for every other
// kind it gives up after 2000 ms, and a send that waited on would only keep
// the port from the sends that follow (they would fail without reaching the
// bus).  Those get the device thread's own answer wait instead.
uint32_t kirt_send_wait_ms(int32_t interface_type);

// Feature ids of the KIRT device (block bytes 12..15; data from byte 16).
namespace kirt_feature {
inline constexpr int32_t feature_block = 1;     // get; set: the settings bit 7 of byte 2
inline constexpr int32_t firmware_version = 2;  // get; set: read it again
inline constexpr int32_t description = 3;       // get; set: identify again
inline constexpr int32_t identification = 4;    // get; set: settings bits 6..5 of byte 2
inline constexpr int32_t settings = 5;          // get
}  // namespace kirt_feature

// The frame-send packets of a send request, in the order they go out; none
// for a frame type that cannot be sent.
std::optional<std::vector<kirt_packet>> kirt_send_packets(const protocol::send_request& request, uint8_t line);

// The record of a protocol event: payload length, payload, zero bytes up to
// a multiple of 4 (L + 4 with the two low bits cleared).
std::vector<uint8_t> kirt_event_record(const kirt_packet& packet);
// A record as the 32-bit parts it is posted in (little-endian, zero-filled).
std::vector<uint32_t> record_parts(const uint8_t* record, size_t size);

class dali2_rs232_kirt_device final : public TemplateDevice, private kirt_packet_sink {
public:
    explicit dali2_rs232_kirt_device(int32_t interface_type);
    ~dali2_rs232_kirt_device() override;

    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    int32_t ClosePort(int32_t client_handle) override;
    int32_t SendBusData(const ipc_message& request) override;
    int32_t SendGenericData(uint8_t* payload, int32_t length) override;
    int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;
    int32_t SetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;
    bool answers_connection_query() const override { return true; }
    bool connection_ok() override { return query_connected(); }

    // answer: the command's answer packet (empty when there is none).
    int32_t send_packet_and_wait(const kirt_packet& packet, kirt_packet* answer, bool short_wait);
    int32_t send_packet_until(const kirt_packet& packet, kirt_packet* answer,
                              std::chrono::steady_clock::time_point deadline);
    bool read_identification();
    bool query_connected();

    // What a refused interface triggers; by default the delayed forced close
    // of its port.  The handle it returns is cancelled when this session ends
    // (the last client closed, or the interface is checked again).
    using forced_close_action = std::function<forced_close_handle(uint32_t port_id)>;
    void set_forced_close_action(forced_close_action action);

    bool accepted() const { return accepted_; }
    bool authenticated() const { return authenticated_; }
    uint32_t firmware_version() const { return firmware_version_; }
    uint8_t hardware_kind() const { return hardware_kind_; }
    uint64_t product_code() const { return product_code_; }
    uint64_t serial_number() const { return serial_number_; }
    const std::string& product_text() const { return product_text_; }
    const std::string& description_text() const { return description_; }
    uint16_t instance_number() const { return instance_; }

private:
    void on_kirt_packet(const kirt_packet& packet) override;
    void on_kirt_port_lost() override;
    void check_interface();
    bool authenticate();
    void refuse(const char* why);
    std::optional<std::array<uint8_t, 3>> read_settings();
    int32_t write_settings(const std::array<uint8_t, 3>& settings, ipc_message& block);
    void handle_report(const kirt_packet& packet);
    void post_record(uint32_t message, const uint8_t* record, size_t size, uint8_t& sequence);
    int32_t sender_of_send_in_progress() const;

    std::shared_ptr<Serial_KIRT_Port> port_;
    forced_close_action forced_close_;
    forced_close_handle pending_forced_close_;

    // The command in progress: at most one at a time.
    std::mutex command_lock_;
    std::condition_variable result_signal_;
    bool command_busy_ = false;
    bool command_complete_ = false;
    kirt_packet pending_;
    std::vector<kirt_packet> received_;
    int32_t last_result_ = -2;

    // Identification, filled at open (device thread).
    uint32_t firmware_version_ = 0;
    uint8_t hardware_kind_ = 0;
    uint64_t serial_number_ = ~uint64_t(0);
    uint8_t identification_bytes_[2] = {};
    uint64_t product_code_ = ~uint64_t(0);
    uint32_t identification_value_ = ~uint32_t(0);
    std::string product_text_;
    int32_t year_ = -1;
    int32_t further_byte_ = -1;
    std::string description_;
    std::array<uint8_t, 19> feature_block_{};
    std::atomic<bool> measurement_capable_{false};  // read by the port thread
    bool authenticated_ = false;
    bool accepted_ = false;

    // The last reported frame and its measurement (port thread).
    protocol::extended_frame_record measurement_{};

    uint8_t line_byte_ = 0;
    uint16_t instance_;
    uint8_t extended_sequence_ = 0;
    uint8_t event_sequence_ = 0;
};

}  // namespace server
