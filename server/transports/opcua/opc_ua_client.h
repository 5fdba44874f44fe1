#pragma once
// The PLC device's OPC UA client: endpoint choice, secure channel, session
// (anonymous or user name) and the value services the device uses.

#include <cstdint>
#include <string>
#include <vector>

#include "server/transports/opcua/ua_channel.h"
#include "server/transports/opcua/ua_crypto.h"
#include "server/transports/opcua/ua_services.h"

namespace opcua {

inline constexpr char client_application_uri[] = "urn:axc-f-2152:Tavrish:OpcUaClient";
inline constexpr char client_application_name[] = "Braxmoor";

// Why the last connect failed.
enum class client_error : int {
    none = 0,
    endpoints_not_obtainable = 1,
    server_not_trusted = 2,
    no_user_token_policy = 3,
    user_name_required = 4,
    access_denied = 5,
};

struct chosen_endpoint {
    endpoint_description endpoint;
    user_token_policy token;
};

// The endpoint of the highest security level among those this client can
// speak (first on a tie), and its user-token policy. Returns the error state.
client_error choose_endpoint(const std::vector<endpoint_description>& endpoints, bool have_user,
                             chosen_endpoint& out);

// The security policy that protects a user-name password for this endpoint
// and token; empty when the password would travel in clear or under a policy
// this client cannot apply (the password is then not sent at all).
std::string password_policy(const chosen_endpoint& chosen);

class opc_ua_client {
public:
    explicit opc_ua_client(pki_paths paths);
    ~opc_ua_client();
    opc_ua_client(const opc_ua_client&) = delete;
    opc_ua_client& operator=(const opc_ua_client&) = delete;

    void set_credentials(std::string user, std::string password);
    // How long one request waits for its response.
    void set_response_timeout(int ms) { response_timeout_ms_ = ms; }
    // Lifetime asked for the secure channel's security tokens.
    void set_requested_lifetime(uint32_t ms) { requested_lifetime_ms_ = ms; }

    uint32_t get_endpoints(const std::string& url, std::vector<endpoint_description>& out);
    // Endpoints, secure channel, CreateSession, ActivateSession.
    uint32_t connect(const std::string& url);
    // CloseSession, then the channel, whatever the result.
    void close_session();

    uint32_t read_value(const node_id& node, data_value& out);
    uint32_t write_value(const node_id& node, const variant& value);
    uint32_t browse(const node_id& node, uint32_t max_references, std::vector<reference_description>& out);

    bool connected() const { return connection_status_ == 0; }
    uint32_t connection_status() const { return connection_status_; }
    client_error error_state() const { return error_state_; }
    const std::string& last_error() const { return last_error_; }
    uint32_t pki_status() const { return pki_status_; }
    const certificate_store& store() const { return store_; }
    const chosen_endpoint& endpoint() const { return chosen_; }

private:
    uint32_t call(uint32_t request_type, const byte_string& body, uint32_t& response_type, byte_string& response);
    request_header header();
    uint32_t create_session();
    uint32_t activate_session();
    uint32_t fail(uint32_t code, std::string text);

    certificate_store store_;
    uint32_t pki_status_ = 0;
    std::string user_, password_;
    int response_timeout_ms_ = 5000;
    uint32_t requested_lifetime_ms_ = 3600000;
    client_error error_state_ = client_error::none;
    uint32_t connection_status_ = status::bad_not_connected;
    std::string last_error_;
    chosen_endpoint chosen_;
    secure_channel channel_;
    byte_string client_nonce_;
    create_session_result session_;
};

}  // namespace opcua
