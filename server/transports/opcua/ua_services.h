/*
 * Models the service calls as plain structures and pairs one encoder with one decoder for each
 * service. The functions share no object, so the caller carries values from one call to the next:
 * the authentication token from decode_create_session goes into the request_header of later
 * requests, and the server nonce into the client's ActivateSession signature. A session is
 * created, then activated, then used to read, write or browse, and closed last; GetEndpoints needs
 * no session.
 */
#pragma once
// Request encoders and response decoders of the services the client uses:
// GetEndpoints, CreateSession, ActivateSession, CloseSession, Read, Write,
// Browse. Bodies start after the message's encoding id; decoders return the
// service result (a ServiceFault gives its result) and throw decode_error on
// malformed input.

#include <cstdint>
#include <string>
#include <vector>

#include "server/transports/opcua/ua_binary.h"

namespace opcua {

struct request_header {
    node_id authentication_token;
    int64_t timestamp = 0;
    uint32_t handle = 0;
    uint32_t timeout_hint_ms = 60000;
};

// The numbers are the protocol's own and go on the wire as Int32, so they must not be reordered.
enum class token_type : int32_t { anonymous = 0, user_name = 1, certificate = 2, issued = 3 };

// The chosen policy_id has to come back in the identity token, hence the first argument of both
// identity builders. An empty security_policy_uri means the endpoint's own policy applies.
struct user_token_policy {
    std::string policy_id;
    token_type type = token_type::anonymous;
    std::string issued_token_type, issuer_endpoint_url, security_policy_uri;
};

struct application_description {
    std::string application_uri, product_uri;
    localized_text application_name;
    int32_t application_type = 1;  // 0 server, 1 client
    std::string gateway_server_uri, discovery_profile_uri;
    std::vector<std::string> discovery_urls;
};

struct endpoint_description {
    std::string endpoint_url;
    application_description server;
    byte_string server_certificate;
    // 1 none, 2 sign, 3 sign and encrypt; 0 is the protocol's invalid value.
    int32_t security_mode = 0;
    std::string security_policy_uri;
    std::vector<user_token_policy> user_identity_tokens;
    std::string transport_profile_uri;
    uint8_t security_level = 0;
};

struct create_session_result {
    node_id session_id, authentication_token;
    // In milliseconds; the server may grant another timeout than the one requested, so keep-alive
    // timing must follow this one.
    double revised_session_timeout = 0;
    byte_string server_nonce, server_certificate;
    std::string server_signature_algorithm;
    byte_string server_signature;
};

struct read_value_id {
    node_id node;
    uint32_t attribute_id = 13;  // Value
};

struct write_value {
    node_id node;
    uint32_t attribute_id = 13;
    data_value value;
};

struct browse_description {
    node_id node;
    int32_t direction = 0;  // 0 forward
    node_id reference_type;  // null: all reference types
    bool include_subtypes = true;
    uint32_t node_class_mask = 0;
    // Six bits, one for each field of reference_description except the target, which is returned
    // regardless.
    uint32_t result_mask = 0x3F;
};

struct reference_description {
    node_id reference_type;
    bool is_forward = true;
    expanded_node_id target;
    qualified_name browse_name;
    localized_text display_name;
    int32_t node_class = 0;
    expanded_node_id type_definition;
};

struct browse_result {
    uint32_t status = 0;
    // Not empty when the server stopped early, for instance at max_references; the references are
    // then only a part.
    byte_string continuation_point;
    std::vector<reference_description> references;
};

void encode(writer& w, const request_header& h);
void encode(writer& w, const application_description& d);

byte_string encode_get_endpoints(const request_header& h, const std::string& endpoint_url);
// The type argument is the encoding id read ahead of the body; it tells a ServiceFault from the
// expected response.
uint32_t decode_get_endpoints(uint32_t type, const byte_string& body, std::vector<endpoint_description>& out);

struct create_session_request {
    application_description client;
    std::string server_uri, endpoint_url, session_name;
    byte_string client_nonce, client_certificate;
    double requested_timeout_ms = 60000;
    uint32_t max_response_message_size = 1048576;
};
byte_string encode_create_session(const request_header& h, const create_session_request& r);
uint32_t decode_create_session(uint32_t type, const byte_string& body, create_session_result& out);

struct activate_session_request {
    std::string client_signature_algorithm;
    byte_string client_signature;
    extension_object identity_token;
};
byte_string encode_activate_session(const request_header& h, const activate_session_request& r);
uint32_t decode_activate_session(uint32_t type, const byte_string& body, byte_string& server_nonce,
                                 std::vector<uint32_t>& results);

extension_object anonymous_identity(const std::string& policy_id);
extension_object user_name_identity(const std::string& policy_id, const std::string& user,
                                    const byte_string& password, const std::string& algorithm);

byte_string encode_close_session(const request_header& h, bool delete_subscriptions);
uint32_t decode_close_session(uint32_t type, const byte_string& body);

byte_string encode_read(const request_header& h, double max_age_ms, int32_t timestamps,
                        const std::vector<read_value_id>& nodes);
// Results are matched to the requested nodes by position. The decoder never sees the request, so
// comparing the counts is up to the caller.
uint32_t decode_read(uint32_t type, const byte_string& body, std::vector<data_value>& out);

byte_string encode_write(const request_header& h, const std::vector<write_value>& values);
// A good service result does not mean that the values were written: each item has its own status
// in results.
uint32_t decode_write(uint32_t type, const byte_string& body, std::vector<uint32_t>& results);

// max_references applies per node, and 0 sets no limit.
byte_string encode_browse(const request_header& h, uint32_t max_references, const std::vector<browse_description>& nodes);
uint32_t decode_browse(uint32_t type, const byte_string& body, std::vector<browse_result>& out);

}  // namespace opcua
