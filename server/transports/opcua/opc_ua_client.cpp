/*
 * Connects to an OPC UA server and runs single read, write and browse requests over one secure
 * channel and session. connect drives the whole sequence: it fetches the endpoints over a separate
 * short-lived channel, picks one, checks the server's certificate, opens the channel and then
 * creates and activates the session. Requests after that pass through call, which marks the
 * connection as lost once the channel is no longer open. The session data filled in by
 * CreateSession supplies the authentication token of later request headers and the server nonce
 * used by ActivateSession. Results are OPC UA status codes, and connection_status_ equal to 0 is
 * what connected() tests.
 */
#include "server/transports/opcua/opc_ua_client.h"

#include <openssl/crypto.h>

#include "platform/logging/logger.h"

namespace opcua {

namespace {

constexpr uint32_t timeout_hint_ms = 60000;
constexpr char rsa_sha256_uri[] = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr char rsa_oaep_uri[] = "http://www.w3.org/2001/04/xmlenc#rsa-oaep";
constexpr char binary_transport[] = "http://opcfoundation.org/UA-Profile/Transport/uatcp-uasc-uabinary";

// Accepts policy None with mode None, or Basic256Sha256 with Sign or SignAndEncrypt; a mixed pair
// such as None with Sign is turned down. An endpoint that leaves its transport profile empty
// counts as binary.
bool supported(const endpoint_description& e)
{
    const bool none = e.security_policy_uri == policy_none && e.security_mode == int32_t(security_mode::none);
    const bool basic = e.security_policy_uri == policy_basic256sha256 &&
                       (e.security_mode == int32_t(security_mode::sign) ||
                        e.security_mode == int32_t(security_mode::sign_and_encrypt));
    return (none || basic) && (e.transport_profile_uri.empty() || e.transport_profile_uri == binary_transport);
}

byte_string concat(const byte_string& a, const byte_string& b)
{
    byte_string out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace

// Works in two steps: the endpoint is settled by security level alone, then a token is sought in
// that endpoint, with no return to a lower one if none fits. With levels 1, 3, 3 the second entry
// wins, since a later one must be strictly higher. out.endpoint is filled even when the token step
// fails.
client_error choose_endpoint(const std::vector<endpoint_description>& endpoints, bool have_user,
                             chosen_endpoint& out)
{
    const endpoint_description* best = nullptr;
    for (const endpoint_description& e : endpoints)
        if (supported(e) && (!best || e.security_level > best->security_level)) best = &e;
    if (!best) return client_error::endpoints_not_obtainable;
    out.endpoint = *best;
    const user_token_policy* anonymous = nullptr;
    const user_token_policy* user_name = nullptr;
    for (const user_token_policy& p : best->user_identity_tokens) {
        if (p.type == token_type::anonymous) anonymous = &p;
        if (p.type == token_type::user_name) user_name = &p;
    }
    // Anonymous wins over a user name even when credentials are set, so stored credentials go
    // unused on a server that offers both.
    if (anonymous) {
        out.token = *anonymous;
        return client_error::none;
    }
    if (!user_name) return client_error::no_user_token_policy;
    if (!have_user) return client_error::user_name_required;
    out.token = *user_name;
    return client_error::none;
}

// A token without a policy of its own inherits the endpoint's. An empty token policy on a
// Basic256Sha256 endpoint therefore gives Basic256Sha256, while the same token on a None endpoint
// gives the empty string, and connect then refuses.
std::string password_policy(const chosen_endpoint& chosen)
{
    const std::string& policy = chosen.token.security_policy_uri.empty() ? chosen.endpoint.security_policy_uri
                                                                          : chosen.token.security_policy_uri;
    return policy == policy_basic256sha256 ? policy : std::string();
}

opc_ua_client::opc_ua_client(pki_paths paths) : store_(std::move(paths))
{
    std::string error;
    // A missing identity does not stop construction. It is recorded in pki_status_, and connect
    // reports it when the chosen endpoint needs a certificate.
    if (!store_.load_client_identity(error)) {
        pki_status_ = status::bad_certificate_invalid;
        logging::warning("OPC UA client: {}", error);
    }
}

opc_ua_client::~opc_ua_client()
{
    if (connected()) close_session();
    // Wipes the characters before the string releases its memory, so the password does not linger
    // on the heap.
    OPENSSL_cleanse(password_.data(), password_.size());
}

void opc_ua_client::set_credentials(std::string user, std::string password)
{
    // The old password is wiped before the move assignment, which may free or hand over its
    // buffer.
    OPENSSL_cleanse(password_.data(), password_.size());
    user_ = std::move(user);
    password_ = std::move(password);
}

uint32_t opc_ua_client::fail(uint32_t code, std::string text)
{
    last_error_ = std::move(text);
    logging::error("OPC UA: {} (status 0x{:08X})", last_error_, code);
    return code;
}

// Before CreateSession has answered, session_ is freshly reset, so the token is the default one;
// afterwards it is the token the server issued. The handle is drawn anew for each request.
request_header opc_ua_client::header()
{
    request_header h;
    h.authentication_token = session_.authentication_token;
    h.timestamp = date_time_now();
    h.handle = channel_.next_request_handle();
    h.timeout_hint_ms = timeout_hint_ms;
    return h;
}

// Returns the channel's own result; whether the service itself succeeded shows when the caller
// decodes the response. Failure text goes to last_error_ without being logged, so callers that
// want a log line pass it on to fail.
uint32_t opc_ua_client::call(uint32_t request_type, const byte_string& body, uint32_t& response_type,
                             byte_string& response)
{
    std::string error;
    const uint32_t rc = channel_.call(request_type, body, response_type, response, error);
    if (rc != status::good) {
        last_error_ = error;
        // A failure that leaves the channel open, keeps the session usable. Once the channel is
        // closed the status must become nonzero, or connected() would go on returning true; a code
        // that is not of the bad class is replaced for that reason.
        if (!channel_.is_open()) connection_status_ = status::is_bad(rc) ? rc : status::bad_not_connected;
    }
    return rc;
}

// Uses a channel of its own and leaves channel_ and session_ alone, so it can run before connect
// or beside an open session. The header carries no authentication token, as no session exists on
// this channel.
uint32_t opc_ua_client::get_endpoints(const std::string& url, std::vector<endpoint_description>& out)
{
    secure_channel discovery;
    channel_settings settings;
    settings.endpoint_url = url;
    settings.response_timeout_ms = response_timeout_ms_;
    std::string error;
    uint32_t rc = discovery.open(settings, error);
    if (rc != status::good) return fail(rc, "GetEndpoints " + url + ": " + error);
    request_header h;
    h.timestamp = date_time_now();
    h.handle = discovery.next_request_handle();
    h.timeout_hint_ms = timeout_hint_ms;
    uint32_t type = 0;
    byte_string response;
    rc = discovery.call(message_type::get_endpoints_request, encode_get_endpoints(h, url), type, response, error);
    if (rc == status::good) {
        // Malformed responses surface as decode_error; turning them into a status here lets the
        // discovery channel be closed on this path too.
        try {
            rc = decode_get_endpoints(type, response, out);
        } catch (const decode_error& e) {
            rc = status::bad_decoding_error;
            error = e.what();
        }
    }
    discovery.close();
    if (status::is_bad(rc)) return fail(rc, "GetEndpoints " + url + ": " + error);
    return status::good;
}

// Ends any earlier session first, then stops at the first step that fails. connection_status_
// stays nonzero until the last step has succeeded, so connected() cannot be true halfway.
// error_state_ tells the caller the kind of refusal, where the status code alone would be too
// coarse.
uint32_t opc_ua_client::connect(const std::string& url)
{
    if (connected()) close_session();
    connection_status_ = status::bad_not_connected;
    // Clears the old authentication token, which header() would otherwise put into the new
    // CreateSession request.
    session_ = {};
    std::vector<endpoint_description> endpoints;
    uint32_t rc = get_endpoints(url, endpoints);
    if (rc != status::good) {
        error_state_ = client_error::endpoints_not_obtainable;
        return rc;
    }
    if (endpoints.empty()) return fail(status::bad_not_connected, "server offers no endpoint");
    error_state_ = choose_endpoint(endpoints, !user_.empty(), chosen_);
    switch (error_state_) {
    case client_error::endpoints_not_obtainable:
        return fail(status::bad_not_connected, "no endpoint with a security policy this client supports");
    case client_error::no_user_token_policy:
        return fail(status::bad_not_connected, "endpoint offers no usable user-token policy");
    case client_error::user_name_required:
        return fail(status::bad_not_connected, "endpoint requires a user name, but none is set");
    default: break;
    }
    const endpoint_description& e = chosen_.endpoint;
    const bool user_token = chosen_.token.type == token_type::user_name;
    if (user_token) {
        // The password is only ever sent encrypted for the server's key.
        const std::string& token_policy =
            chosen_.token.security_policy_uri.empty() ? e.security_policy_uri : chosen_.token.security_policy_uri;
        // Checked before the channel is opened, so a server whose token policy cannot protect the
        // password never gets as far as a session.
        if (password_policy(chosen_).empty()) {
            error_state_ = client_error::no_user_token_policy;
            return fail(status::bad_not_connected,
                        "refusing to send the user-name password: the token policy " +
                            (token_policy.empty() ? std::string("(none)") : token_policy) + " would not encrypt it");
        }
    }
    // The certificate matters on an unsecured channel too when a user name is used, because the
    // password is encrypted with the key in it. An anonymous login with policy None skips the
    // check.
    if (e.security_policy_uri != policy_none || user_token) {
        // The client's own key is needed for a secured channel only; encrypting a password takes
        // just the server's public key.
        if (!store_.has_identity() && e.security_policy_uri != policy_none)
            return fail(status::bad_certificate_invalid, "no client certificate and key under pki/");
        std::string why;
        if (!store_.is_trusted(e.server_certificate, why)) {
            error_state_ = client_error::server_not_trusted;
            std::string thumbprint;
            for (uint8_t b : sha1(e.server_certificate)) thumbprint += fmt::format("{:02x}", b);
            return fail(status::bad_certificate_untrusted,
                        "endpoint " + e.endpoint_url + ": " + why + "; refused (SHA-1 thumbprint " + thumbprint +
                            "; put the certificate into " + store_.paths().trusted.string() + " to trust it)");
        }
    }
    channel_settings settings;
    // Connects to the address the caller gave. The URL the server reports in its endpoint is used
    // for the refusal text above and not for the connection.
    settings.endpoint_url = url;
    settings.policy_uri = e.security_policy_uri;
    settings.mode = security_mode(e.security_mode);
    settings.server_certificate = e.server_certificate;
    settings.store = &store_;
    settings.response_timeout_ms = response_timeout_ms_;
    settings.requested_lifetime_ms = requested_lifetime_ms_;
    std::string error;
    rc = channel_.open(settings, error);
    if (rc != status::good) {
        connection_status_ = rc;
        return fail(rc, "secure channel to " + url + ": " + error);
    }
    rc = create_session();
    if (rc != status::good) {
        // No session has been accepted at this point, so closing the channel is enough.
        channel_.close();
        connection_status_ = rc;
        return rc;
    }
    rc = activate_session();
    if (rc != status::good) {
        // CreateSession has succeeded here, so the server holds a session that must be closed as
        // well. close_session sets connection_status_ to bad_not_connected, which is why the real
        // cause is stored after it and not before.
        close_session();
        connection_status_ = rc;
        return rc;
    }
    error_state_ = client_error::none;
    connection_status_ = 0;
    return status::good;
}

// Sends a fresh 32-byte nonce and the client certificate, then fills session_ from the answer. On
// a secured channel the server must prove that it holds its private key by signing exactly those
// bytes; the nonce is new each time, so an old signature does not fit.
uint32_t opc_ua_client::create_session()
{
    client_nonce_ = random_bytes(32);
    create_session_request q;
    q.client.application_uri = client_application_uri;
    q.client.application_name = {"", client_application_name};
    q.client.application_type = 1;
    q.session_name = client_application_name;
    q.client_nonce = client_nonce_;
    q.client_certificate = store_.client_certificate();
    uint32_t type = 0;
    byte_string response;
    uint32_t rc = call(message_type::create_session_request, encode_create_session(header(), q), type, response);
    if (rc != status::good) return fail(rc, "CreateSession: " + last_error_);
    try {
        rc = decode_create_session(type, response, session_);
    } catch (const decode_error& e) {
        return fail(status::bad_decoding_error, std::string("CreateSession response: ") + e.what());
    }
    if (status::is_bad(rc)) return fail(rc, "CreateSession refused");
    if (channel_.settings().policy_uri != policy_none) {
        // The trust check in connect was made on the endpoint's certificate. Accepting a different
        // one here would bypass it.
        if (session_.server_certificate != chosen_.endpoint.server_certificate)
            return fail(status::bad_certificate_invalid, "CreateSession answered with another server certificate");
        certificate server = parse_certificate(session_.server_certificate);
        private_key key = server ? certificate_public_key(server.get()) : nullptr;
        // The order is fixed: certificate first, nonce second. Swapped parts would make a valid
        // signature fail.
        const byte_string data = concat(store_.client_certificate(), client_nonce_);
        if (!key || session_.server_signature_algorithm != rsa_sha256_uri ||
            !rsa_sha256_verify(key.get(), data.data(), data.size(), session_.server_signature.data(),
                               session_.server_signature.size()))
            return fail(status::bad_security_checks_failed, "CreateSession server signature invalid");
    }
    return status::good;
}

// Binds the user to the session made by create_session, so it needs session_ filled with the
// server's certificate and nonce. On a secured channel the client signs those two, the mirror
// image of the check in create_session. The identity token is built according to chosen_.token.
uint32_t opc_ua_client::activate_session()
{
    activate_session_request q;
    if (channel_.settings().policy_uri != policy_none) {
        const byte_string data = concat(session_.server_certificate, session_.server_nonce);
        q.client_signature_algorithm = rsa_sha256_uri;
        q.client_signature = rsa_sha256_sign(store_.client_key(), data.data(), data.size());
    }
    if (chosen_.token.type == token_type::user_name) {
        certificate server = parse_certificate(chosen_.endpoint.server_certificate);
        private_key key = server ? certificate_public_key(server.get()) : nullptr;
        writer secret;
        // The length counts password and nonce but not its own four bytes: an 8-character password
        // with a 32-byte nonce gives 40, and 44 bytes are encrypted. The nonce ties the secret to
        // this session.
        secret.u32(uint32_t(password_.size() + session_.server_nonce.size()));
        secret.raw(reinterpret_cast<const uint8_t*>(password_.data()), password_.size());
        secret.raw(session_.server_nonce);
        byte_string plain = secret.take();
        const byte_string cipher = key ? rsa_oaep_encrypt(key.get(), plain) : byte_string();
        // The clear text is wiped before the result is looked at, so the early return for a failed
        // encryption leaves no copy in plain.
        OPENSSL_cleanse(plain.data(), plain.size());
        if (cipher.empty()) return fail(status::bad_identity_token_invalid, "cannot encrypt the password");
        q.identity_token = user_name_identity(chosen_.token.policy_id, user_, cipher, rsa_oaep_uri);
    } else {
        q.identity_token = anonymous_identity(chosen_.token.policy_id);
    }
    uint32_t type = 0;
    byte_string response;
    uint32_t rc = call(message_type::activate_session_request, encode_activate_session(header(), q), type, response);
    if (rc != status::good) return fail(rc, "ActivateSession: " + last_error_);
    byte_string nonce;
    std::vector<uint32_t> results;
    try {
        rc = decode_activate_session(type, response, nonce, results);
    } catch (const decode_error& e) {
        return fail(status::bad_decoding_error, std::string("ActivateSession response: ") + e.what());
    }
    // These two codes point to the credentials, so they get their own error state; other bad
    // results leave error_state_ as it was.
    if (rc == status::bad_user_access_denied || rc == status::bad_identity_token_rejected) {
        error_state_ = client_error::access_denied;
        return fail(rc, "server denied access for user \"" + user_ + "\"");
    }
    if (status::is_bad(rc)) return fail(rc, "ActivateSession refused");
    session_.server_nonce = nonce;
    return status::good;
}

// Tells the server when the channel is still open, then resets the local state in any case.
// Calling it again without a connection sends nothing. session_ must be cleared after the request,
// because header() takes the token from it.
void opc_ua_client::close_session()
{
    if (channel_.is_open()) {
        uint32_t type = 0;
        byte_string response;
        if (call(message_type::close_session_request, encode_close_session(header(), true), type, response) ==
            status::good) {
            try {
                // Decoded but not acted on: the channel is closed next whatever the server
                // answered, so a malformed response changes nothing.
                decode_close_session(type, response);
            } catch (const decode_error&) {
            }
        }
    }
    channel_.close();
    session_ = {};
    connection_status_ = status::bad_not_connected;
}

// Three levels can fail: the transport, the Read service and the value itself. The last one is
// returned after out has been filled, so out may hold a value with a bad status and callers must
// test the result first.
uint32_t opc_ua_client::read_value(const node_id& node, data_value& out)
{
    uint32_t type = 0;
    byte_string response;
    uint32_t rc = call(message_type::read_request, encode_read(header(), 36000, 2, {{node, 13}}), type, response);
    if (rc != status::good) return rc;
    std::vector<data_value> values;
    try {
        rc = decode_read(type, response, values);
    } catch (const decode_error&) {
        return status::bad_decoding_error;
    }
    if (status::is_bad(rc)) return rc;
    // One node was asked for, so any other number of values cannot be matched to it.
    if (values.size() != 1) return status::bad_unexpected_error;
    out = std::move(values[0]);
    return out.status_code();
}

uint32_t opc_ua_client::write_value(const node_id& node, const variant& value)
{
    // The qualified name is needed: inside this member function the plain name write_value means
    // the method, not the structure.
    opcua::write_value v;
    v.node = node;
    v.value.has_value = true;
    v.value.value = value;
    uint32_t type = 0;
    byte_string response;
    uint32_t rc = call(message_type::write_request, encode_write(header(), {v}), type, response);
    if (rc != status::good) return rc;
    std::vector<uint32_t> results;
    try {
        rc = decode_write(type, response, results);
    } catch (const decode_error&) {
        return status::bad_decoding_error;
    }
    if (status::is_bad(rc)) return rc;
    // The service can succeed while the write of the node is refused; the per-node result carries
    // that refusal.
    return results.empty() ? status::bad_unexpected_error : results[0];
}

// Asks for a single node and replaces out with the references found. As in read_value, the result
// returned is that of the node once the service itself has succeeded.
uint32_t opc_ua_client::browse(const node_id& node, uint32_t max_references, std::vector<reference_description>& out)
{
    browse_description d;
    d.node = node;
    uint32_t type = 0;
    byte_string response;
    uint32_t rc = call(message_type::browse_request, encode_browse(header(), max_references, {d}), type, response);
    if (rc != status::good) return rc;
    std::vector<browse_result> results;
    try {
        rc = decode_browse(type, response, results);
    } catch (const decode_error&) {
        return status::bad_decoding_error;
    }
    if (status::is_bad(rc)) return rc;
    if (results.size() != 1) return status::bad_unexpected_error;
    out = std::move(results[0].references);
    return results[0].status;
}

}  // namespace opcua
