#pragma once
// A PLC multi-module gateway whose DALI program is reached through the
// controller's web server: DALI frames travel through two 8-byte arrays of
// the PLC program, read and written by CGI requests.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "server/core/template_device.h"
#include "server/transports/network/http_request_client.h"

namespace server {

// True for PLC task and function names: letters, digits and '_' only.
bool valid_plc_identifier(const std::string& name);
// Percent-encoding of everything but unreserved characters (RFC 3986).
std::string percent_encode(const std::string& text);

class PhoenixTCP final : public TemplateDevice {
public:
    static constexpr uint16_t http_port = 80;
    static constexpr uint32_t first_port_id = 0x1000000;
    static constexpr uint32_t last_port_id = 0x1000FFF;
    static constexpr int completion_polls = 20;
    static constexpr auto poll_interval = std::chrono::milliseconds(14);
    static constexpr auto heartbeat_period = std::chrono::seconds(10);

    PhoenixTCP(std::string host, std::string task_name, std::string function_name, uint16_t tcp_port = http_port);
    ~PhoenixTCP() override;

    int32_t OpenPort(int32_t client_handle, uint32_t* port_id, int32_t* interface_type) override;
    int32_t ClosePort(int32_t client_handle) override;
    int32_t SendBusData(const ipc_message& request) override;
    void on_thread_tick() override;
    int32_t GetDeviceFeatures(int32_t client_handle, ipc_message& block, int32_t size_value) override;

    // Tests shorten the heartbeat period.
    void set_heartbeat_period(std::chrono::milliseconds period) { heartbeat_period_ = period; }
    bool configuration_mode() const { return configuration_mode_; }
    uint64_t in_data() const { return in_data_; }
    HttpRequestClient& http() { return http_; }

    static int cgi_reply_callback(void* user, const char* body, int content_length);

private:
    int cgi_request(const char* suffix, const uint8_t* value, size_t value_length, uint32_t flags);
    int parse_in_data(const std::string& body);
    bool read_in_data(int& parsed);
    int enable_configuration_mode();
    void check_heartbeat();
    int send_frame(int frame_type, uint32_t data, uint8_t priority, bool twice);

    // Written by the reader thread's callback and by send_frame: one atomic
    // value, so neither ever sees half of the other's bytes.
    std::atomic<uint64_t> in_data_{0};
    HttpRequestClient http_;
    std::string host_;
    std::string task_name_;
    std::string function_name_;
    uint16_t tcp_port_;
    std::chrono::steady_clock::time_point last_handshake_{};
    bool configuration_mode_ = false;
    std::chrono::milliseconds heartbeat_period_ = heartbeat_period;
};

}  // namespace server
