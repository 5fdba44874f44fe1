#pragma once
// The interface device for DALI gateways that speak KIRT as JSON text
// messages over a websocket: frames out, the gateway's results matched to
// the command being sent, the frames it sees fanned out to the clients, its
// identity with the authentication, a keep-alive ping, and the connection
// thread that reconnects with growing pauses.  The display gateway and the
// cloud device add their address and their open.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/core/template_device.h"
#include "server/transports/serial/forced_close.h"
#include "server/transports/websocket/ws_client.h"
#include "server/transports/websocket/ws_messages.h"

namespace server {

enum class ws_status : int32_t {
    not_init = 0,
    init = 1,
    opening = 2,
    opened = 3,
    connecting = 4,
    closed = 5,
    reconnecting = 6,
    terminating = 7,
    error_creating_connection = 8,
    error_connecting = 9,
};
const char* ws_status_text(ws_status status);

// The pause before reconnect attempt n (1 = the first after a loss).
using ws_reconnect_pauses = std::function<std::chrono::milliseconds(int attempt)>;
// 1 s, doubling up to 60 s.
std::chrono::milliseconds default_ws_reconnect_pause(int attempt);

inline constexpr std::chrono::milliseconds plain_command_timeout{4000};
inline constexpr std::chrono::milliseconds tls_command_timeout{8000};

struct ws_device_options {
    std::chrono::milliseconds command_timeout = plain_command_timeout;
    std::vector<gateway_gtin_entry> accepted_gtins;
    ws_reconnect_pauses reconnect_pause = default_ws_reconnect_pause;
    // Closes the port for all its clients a while later; the forced close
    // through the device channel unless replaced.
    std::function<void(uint32_t port_id)> forced_close;
    // The wait of that default forced close.
    std::chrono::milliseconds forced_close_delay = server::forced_close_delay;
    // How long a gateway may leave the challenge unanswered, and how long
    // after the open it may keep from saying who it is.
    std::chrono::milliseconds auth_answer_timeout{10000};
    std::chrono::milliseconds info_timeout{10000};
    // The shared authentication constant; the build settings' unless given.
    std::optional<std::array<uint8_t, 24>> auth_constant;
};

// Accepted gateway products from the registry value "GatewayAcceptedGtins"
// of the build settings key: pairs "gtin:firmware" (firmware as a number,
// one byte per version part, e.g. 0x010E00).
std::vector<gateway_gtin_entry> load_accepted_gateway_gtins();

class ws_kirt_device : public TemplateDevice {
public:
    ~ws_kirt_device() override;

    int32_t ClosePort(int32_t client_handle) override;
    int32_t SendBusData(const ipc_message& request) override;
    void on_thread_tick() override;

    ws_status status() const { return ws_status(status_.load()); }
    gateway_info identity() const;
    uint8_t info_flags() const { return info_flags_.load(); }
    // The gateway failed the product check or the authentication; its
    // port is being closed and nothing more is sent to it.
    bool rejected() const { return rejected_.load(); }

protected:
    // `thread_name` names the connection thread in the log, `log_name` the
    // class in the connection thread's lines.
    ws_kirt_device(bool tls, ws_tls_settings tls_settings, ws_device_options options, const char* thread_name,
                   const char* log_name);

    // The address and handshake headers of the next attempt; false (with a
    // reason) when they cannot form a websocket address.
    virtual bool connection_target(std::string& uri, std::vector<std::pair<std::string, std::string>>& headers,
                                   std::string& error) = 0;

    // Starts the connection thread and waits for its first attempt; the
    // status afterwards.
    ws_status start_connection();
    bool has_connection() const { return client_->has_connection(); }
    bool send_text(const std::string& text) { return client_->send_text(text); }
    // Stops the connection thread and forgets the connection; subclasses
    // call it first in their destructors, as the thread reads their members.
    void shutdown();

    int32_t send_frame_and_wait(const Json::Value& frame);

    mutable std::mutex identity_lock_;
    gateway_info info_;
    std::atomic<uint8_t> info_flags_{0};

private:
    void store_status(ws_status status, bool notify = true);
    void store_status_unless_terminating(ws_status status);
    void wait_while(ws_status status);
    void connection_main(std::stop_token stop);
    bool pause(std::stop_token& stop, std::chrono::milliseconds duration);
    void on_text(const std::string& text);
    void on_info(const Json::Value& data);
    void on_authenticate(const Json::Value& data);
    void reject(const char* reason);
    void abandon_command();
    int32_t sender_handle() const;

    ws_device_options options_;
    const char* thread_name_;
    const char* log_name_;
    std::unique_ptr<ws_client> client_;
    std::jthread connection_thread_;
    std::mutex run_lock_;  // a stop never falls between a status check and a restart
    std::mutex pause_lock_;
    std::condition_variable_any pause_signal_;
    std::atomic<int32_t> status_{int32_t(ws_status::not_init)};
    std::atomic<bool> opened_in_run_{false};
    int32_t tick_counter_ = 0;

    std::mutex pending_lock_;
    std::condition_variable result_signal_;
    int32_t command_result_ = -2;
    bool pending_flag_ = false;
    bool command_complete_ = false;
    pending_command pending_;

    std::atomic<bool> rejected_{false};
    // The close scheduled for a refused gateway belongs to this session only.
    std::mutex forced_close_lock_;
    forced_close_handle pending_forced_close_;
    std::atomic<bool> challenge_outstanding_{false};
    std::atomic<int64_t> challenge_sent_ms_{0};
    std::atomic<int64_t> opened_ms_{0};
};

}  // namespace server
