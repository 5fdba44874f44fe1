#pragma once
// UA-TCP connection and secure channel of the client: Hello/Acknowledge/Error,
// OpenSecureChannel and CloseSecureChannel, message chunks with sequence
// numbers, and the security policies None and Basic256Sha256 in the modes
// None, Sign and SignAndEncrypt. One request at a time, synchronous.

#include <chrono>
#include <cstdint>
#include <string>

#include "server/transports/opcua/ua_binary.h"
#include "server/transports/opcua/ua_crypto.h"

namespace opcua {

namespace status {
inline constexpr uint32_t good = 0;
inline constexpr uint32_t bad_unexpected_error = 0x80010000;
inline constexpr uint32_t bad_internal_error = 0x80020000;
inline constexpr uint32_t bad_encoding_error = 0x80060000;
inline constexpr uint32_t bad_communication_error = 0x80050000;
inline constexpr uint32_t bad_decoding_error = 0x80070000;
inline constexpr uint32_t bad_timeout = 0x800A0000;
inline constexpr uint32_t bad_service_unsupported = 0x800B0000;
inline constexpr uint32_t bad_security_checks_failed = 0x80130000;
inline constexpr uint32_t bad_certificate_invalid = 0x80120000;
inline constexpr uint32_t bad_certificate_untrusted = 0x801A0000;
inline constexpr uint32_t bad_user_access_denied = 0x801F0000;
inline constexpr uint32_t bad_identity_token_invalid = 0x80200000;
inline constexpr uint32_t bad_identity_token_rejected = 0x80210000;
inline constexpr uint32_t bad_security_policy_rejected = 0x80550000;
inline constexpr uint32_t bad_tcp_message_too_large = 0x80800000;
inline constexpr uint32_t bad_not_connected = 0x808A0000;
inline constexpr uint32_t bad_connection_closed = 0x80AE0000;
inline bool is_bad(uint32_t code) { return (code & 0x80000000u) != 0; }
inline bool is_good(uint32_t code) { return (code & 0xC0000000u) == 0; }
}  // namespace status

inline constexpr char policy_none[] = "http://opcfoundation.org/UA/SecurityPolicy#None";
inline constexpr char policy_basic256sha256[] = "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256";

enum class security_mode : int32_t { invalid = 0, none = 1, sign = 2, sign_and_encrypt = 3 };

// Binary encoding ids of the messages the client exchanges.
namespace message_type {
inline constexpr uint32_t service_fault = 397;
inline constexpr uint32_t get_endpoints_request = 428, get_endpoints_response = 431;
inline constexpr uint32_t open_secure_channel_request = 446, open_secure_channel_response = 449;
inline constexpr uint32_t close_secure_channel_request = 452;
inline constexpr uint32_t create_session_request = 461, create_session_response = 464;
inline constexpr uint32_t activate_session_request = 467, activate_session_response = 470;
inline constexpr uint32_t close_session_request = 473, close_session_response = 476;
inline constexpr uint32_t browse_request = 527, browse_response = 530;
inline constexpr uint32_t read_request = 631, read_response = 634;
inline constexpr uint32_t write_request = 673, write_response = 676;
inline constexpr uint32_t anonymous_identity_token = 321, user_name_identity_token = 324;
}  // namespace message_type

// The request header every service request starts with.
void write_request_header(writer& w, const node_id& authentication_token, uint32_t request_handle,
                          uint32_t timeout_hint_ms);
// Reads a response header; returns its service result.
uint32_t read_response_header(reader& r);

struct channel_settings {
    std::string endpoint_url;  // opc.tcp://host:port[/path]
    std::string policy_uri = policy_none;
    security_mode mode = security_mode::none;
    byte_string server_certificate;             // DER, from the chosen endpoint
    const certificate_store* store = nullptr;   // the client identity; needed unless policy None
    uint32_t requested_lifetime_ms = 3600000;
    int connect_timeout_ms = 1500;
    int response_timeout_ms = 5000;
};

class secure_channel {
public:
    secure_channel() = default;
    ~secure_channel();
    secure_channel(const secure_channel&) = delete;
    secure_channel& operator=(const secure_channel&) = delete;

    // Connects, exchanges Hello/Acknowledge and opens the secure channel.
    // Returns a status code; `error` says what went wrong.
    uint32_t open(const channel_settings& settings, std::string& error);
    // Sends one service request (its encoding id and body) and waits for
    // the matching response. A ServiceFault is returned as its type with
    // the body; the caller reads its header like any other response.
    uint32_t call(uint32_t request_type, const byte_string& body, uint32_t& response_type, byte_string& response,
                  std::string& error);
    // CloseSecureChannel, then closes the socket; harmless when closed.
    void close();
    bool is_open() const { return socket_ >= 0 && channel_id_ != 0; }

    const channel_settings& settings() const { return settings_; }
    uint32_t next_request_handle() { return ++request_handle_; }
    // Renews the security token when three quarters of its lifetime passed.
    uint32_t renew_if_due(std::string& error);

    static bool parse_url(const std::string& url, std::string& host, uint16_t& port);

private:
    struct keys {
        byte_string signing, encrypting, iv;
    };
    uint32_t connect_socket(std::string& error);
    uint32_t hello(std::string& error);
    uint32_t open_channel(bool renew, std::string& error);
    uint32_t send_all(const byte_string& data, std::string& error);
    // Reads one whole UA-TCP message (header included) within the deadline.
    uint32_t receive_message(byte_string& message, std::chrono::steady_clock::time_point deadline,
                             std::string& error);
    byte_string build_symmetric_chunk(const char type[3], char chunk, uint32_t request_id, const uint8_t* body,
                                      size_t size);
    byte_string build_asymmetric_message(uint32_t request_id, const byte_string& body);
    uint32_t open_symmetric_chunk(byte_string& chunk, uint32_t& request_id, size_t& body_start, size_t& body_end,
                                  std::string& error);
    uint32_t open_asymmetric_message(byte_string& message, uint32_t& request_id, size_t& body_start,
                                     size_t& body_end, std::string& error);
    uint32_t check_sequence(uint32_t sequence, std::string& error);
    void derive_keys(const byte_string& client_nonce, const byte_string& server_nonce);
    bool secured() const { return settings_.mode != security_mode::none; }
    bool encrypted() const { return settings_.mode == security_mode::sign_and_encrypt; }
    void drop();

    channel_settings settings_;
    int socket_ = -1;
    uint32_t channel_id_ = 0;
    uint32_t token_id_ = 0;
    uint32_t revised_lifetime_ms_ = 0;
    std::chrono::steady_clock::time_point token_created_;
    uint32_t send_sequence_ = 0;
    uint32_t receive_sequence_ = 0;
    bool have_receive_sequence_ = false;
    uint32_t request_id_ = 0;
    uint32_t request_handle_ = 0;
    uint32_t send_buffer_size_ = 65536;     // the peer's receive buffer
    uint32_t receive_buffer_size_ = 65536;  // ours, as acknowledged
    uint32_t peer_max_message_size_ = 0;
    uint32_t peer_max_chunk_count_ = 0;
    keys client_keys_, server_keys_;
    keys previous_server_keys_;  // still accepted after a renewal until the peer switches
    uint32_t previous_token_id_ = 0;
    private_key server_key_;
    byte_string server_thumbprint_;
};

}  // namespace opcua
