/*
 * Turns OPC UA service requests into binary message bodies and response bodies back into
 * structures; sending them is left to the caller. Each request body opens with the common request
 * header, and each decoder starts in response_start, which reads the response header and settles
 * whether the rest may be read. Fields carry no names or tags, so the order of the calls is the
 * wire format, and a field that is not wanted must still be read to reach the next. A session runs
 * through create, activate and close, with reads, writes and browses in between.
 */
#include "server/transports/opcua/ua_services.h"

#include "server/transports/opcua/ua_channel.h"

namespace opcua {

namespace {

// Reads the header and checks that the body is the expected response; a
// ServiceFault or a bad result ends the decode with that result.
uint32_t response_start(reader& r, uint32_t type, uint32_t expected)
{
    // The header comes first in a fault as in a normal response, so it is read before the type is
    // looked at. A fault whose result is not bad becomes bad_unexpected_error, so that callers,
    // which test for a bad result, cannot take it for success.
    const uint32_t result = read_response_header(r);
    if (type == message_type::service_fault) return status::is_bad(result) ? result : status::bad_unexpected_error;
    if (type != expected) throw decode_error("unexpected response type");
    return result;
}

void skip_diagnostics(reader& r)
{
    const size_t n = r.array_length();
    // Entries vary in length, so they are passed over one at a time.
    for (size_t i = 0; i < n; ++i) r.skip_diagnostic_info();
}

// Mirrors the encode overload for application_description field by field; the two must change
// together.
application_description read_application(reader& r)
{
    application_description d;
    d.application_uri = r.string();
    d.product_uri = r.string();
    d.application_name = r.localized();
    d.application_type = r.i32();
    d.gateway_server_uri = r.string();
    d.discovery_profile_uri = r.string();
    d.discovery_urls = r.string_array();
    return d;
}

endpoint_description read_endpoint(reader& r)
{
    endpoint_description e;
    e.endpoint_url = r.string();
    e.server = read_application(r);
    e.server_certificate = r.bytes();
    e.security_mode = r.i32();
    e.security_policy_uri = r.string();
    // The whole policy list has to be consumed here, since the transport profile and security
    // level follow directly after it.
    const size_t n = r.array_length(4);
    for (size_t i = 0; i < n; ++i) {
        user_token_policy p;
        p.policy_id = r.string();
        p.type = token_type(r.i32());
        p.issued_token_type = r.string();
        p.issuer_endpoint_url = r.string();
        p.security_policy_uri = r.string();
        e.user_identity_tokens.push_back(std::move(p));
    }
    e.transport_profile_uri = r.string();
    e.security_level = r.u8();
    return e;
}

}  // namespace

void encode(writer& w, const request_header& h)
{
    w.node(h.authentication_token);
    w.date_time(h.timestamp);
    w.u32(h.handle);
    // No diagnostics are requested, and the audit entry id that follows is null.
    w.u32(0);
    w.null_string();
    w.u32(h.timeout_hint_ms);
    w.extension({});
}

void encode(writer& w, const application_description& d)
{
    w.string(d.application_uri);
    w.string(d.product_uri);
    w.localized(d.application_name);
    w.i32(d.application_type);
    w.string(d.gateway_server_uri);
    w.string(d.discovery_profile_uri);
    w.string_array(d.discovery_urls);
}

byte_string encode_get_endpoints(const request_header& h, const std::string& endpoint_url)
{
    writer w;
    encode(w, h);
    w.string(endpoint_url);
    w.i32(0);  // locales
    w.i32(0);  // profile URIs
    return w.take();
}

uint32_t decode_get_endpoints(uint32_t type, const byte_string& body, std::vector<endpoint_description>& out)
{
    reader r(body);
    const uint32_t result = response_start(r, type, message_type::get_endpoints_response);
    if (status::is_bad(result)) return result;
    // The old list is dropped only once the result is known not to be bad, so a refused call
    // leaves out as it was.
    out.clear();
    const size_t n = r.array_length(20);
    for (size_t i = 0; i < n; ++i) out.push_back(read_endpoint(r));
    return result;
}

byte_string encode_create_session(const request_header& h, const create_session_request& q)
{
    writer w;
    encode(w, h);
    encode(w, q.client);
    w.string(q.server_uri);
    w.string(q.endpoint_url);
    w.string(q.session_name);
    // When messages are signed, the server's signature covers the client certificate and this
    // nonce, so the caller must keep both to check it.
    w.bytes(q.client_nonce);
    w.bytes(q.client_certificate);
    w.f64(q.requested_timeout_ms);
    w.u32(q.max_response_message_size);
    return w.take();
}

uint32_t decode_create_session(uint32_t type, const byte_string& body, create_session_result& out)
{
    reader r(body);
    const uint32_t result = response_start(r, type, message_type::create_session_response);
    if (status::is_bad(result)) return result;
    out.session_id = r.node();
    // The caller puts this token into the request_header of the session's later requests.
    out.authentication_token = r.node();
    out.revised_session_timeout = r.f64();
    out.server_nonce = r.bytes();
    out.server_certificate = r.bytes();
    const size_t endpoints = r.array_length(20);
    // The endpoints are decoded only to get past them: the array gives a count but no byte length
    // to skip by, and the server signature comes after it.
    for (size_t i = 0; i < endpoints; ++i) read_endpoint(r);
    const size_t software_certificates = r.array_length(8);
    for (size_t i = 0; i < software_certificates; ++i) {
        // Each software certificate is two byte strings, its data and its signature.
        r.bytes();
        r.bytes();
    }
    out.server_signature_algorithm = r.string();
    out.server_signature = r.bytes();
    r.u32();  // max request message size
    return result;
}

byte_string encode_activate_session(const request_header& h, const activate_session_request& q)
{
    writer w;
    encode(w, h);
    w.string(q.client_signature_algorithm);
    w.bytes(q.client_signature);
    w.i32(0);  // software certificates
    w.i32(0);  // locales
    w.extension(q.identity_token);
    // A signature is an algorithm name and a byte string. Both have the same length prefix, so
    // null_string can stand for either.
    w.null_string();  // no token signature
    w.null_string();
    return w.take();
}

uint32_t decode_activate_session(uint32_t type, const byte_string& body, byte_string& server_nonce,
                                 std::vector<uint32_t>& results)
{
    reader r(body);
    const uint32_t result = response_start(r, type, message_type::activate_session_response);
    if (status::is_bad(result)) return result;
    server_nonce = r.bytes();
    results.clear();
    const size_t n = r.array_length(4);
    for (size_t i = 0; i < n; ++i) results.push_back(r.status_code());
    skip_diagnostics(r);
    return result;
}

extension_object anonymous_identity(const std::string& policy_id)
{
    writer w;
    w.string(policy_id);
    return {node_id::num(0, message_type::anonymous_identity_token), 1, w.take()};
}

// The password bytes are written as given, so if the policy calls for encryption the caller must
// do it first and name the method in algorithm. An empty algorithm is sent as a null string.
extension_object user_name_identity(const std::string& policy_id, const std::string& user,
                                    const byte_string& password, const std::string& algorithm)
{
    writer w;
    w.string(policy_id);
    w.string(user);
    w.bytes(password);
    if (algorithm.empty()) w.null_string();
    else w.string(algorithm);
    return {node_id::num(0, message_type::user_name_identity_token), 1, w.take()};
}

byte_string encode_close_session(const request_header& h, bool delete_subscriptions)
{
    writer w;
    encode(w, h);
    w.boolean(delete_subscriptions);
    return w.take();
}

// The response is a header and nothing more, so checking that is the whole decode.
uint32_t decode_close_session(uint32_t type, const byte_string& body)
{
    reader r(body);
    return response_start(r, type, message_type::close_session_response);
}

byte_string encode_read(const request_header& h, double max_age_ms, int32_t timestamps,
                        const std::vector<read_value_id>& nodes)
{
    writer w;
    encode(w, h);
    w.f64(max_age_ms);
    w.i32(timestamps);
    w.i32(int32_t(nodes.size()));
    // Each node adds four fields after the count. A null index range asks for the whole value, and
    // an empty data encoding for the default one.
    for (const read_value_id& n : nodes) {
        w.node(n.node);
        w.u32(n.attribute_id);
        w.null_string();  // index range
        w.qualified({});  // data encoding
    }
    return w.take();
}

uint32_t decode_read(uint32_t type, const byte_string& body, std::vector<data_value>& out)
{
    reader r(body);
    const uint32_t result = response_start(r, type, message_type::read_response);
    if (status::is_bad(result)) return result;
    out.clear();
    const size_t n = r.array_length();
    // Results carry no node id: entry i answers node i of the request, so the caller must keep its
    // list in that order.
    for (size_t i = 0; i < n; ++i) out.push_back(r.data());
    skip_diagnostics(r);
    return result;
}

byte_string encode_write(const request_header& h, const std::vector<write_value>& values)
{
    writer w;
    encode(w, h);
    w.i32(int32_t(values.size()));
    for (const write_value& v : values) {
        w.node(v.node);
        w.u32(v.attribute_id);
        // A null index range means that the whole value is replaced.
        w.null_string();
        w.data(v.value);
    }
    return w.take();
}

uint32_t decode_write(uint32_t type, const byte_string& body, std::vector<uint32_t>& results)
{
    reader r(body);
    const uint32_t result = response_start(r, type, message_type::write_response);
    if (status::is_bad(result)) return result;
    results.clear();
    const size_t n = r.array_length(4);
    for (size_t i = 0; i < n; ++i) results.push_back(r.status_code());
    skip_diagnostics(r);
    return result;
}

byte_string encode_browse(const request_header& h, uint32_t max_references, const std::vector<browse_description>& nodes)
{
    writer w;
    encode(w, h);
    w.node({});      // view: the whole address space
    w.date_time(0);
    w.u32(0);
    // Zero sets no limit. When a limit cuts a result short, the server returns a continuation
    // point for the rest.
    w.u32(max_references);
    w.i32(int32_t(nodes.size()));
    for (const browse_description& d : nodes) {
        w.node(d.node);
        w.i32(d.direction);
        w.node(d.reference_type);
        w.boolean(d.include_subtypes);
        w.u32(d.node_class_mask);
        w.u32(d.result_mask);
    }
    return w.take();
}

uint32_t decode_browse(uint32_t type, const byte_string& body, std::vector<browse_result>& out)
{
    reader r(body);
    const uint32_t result = response_start(r, type, message_type::browse_response);
    if (status::is_bad(result)) return result;
    out.clear();
    const size_t n = r.array_length(12);
    for (size_t i = 0; i < n; ++i) {
        browse_result b;
        // A bad status applies to this node alone. Its continuation point and reference list are
        // still in the message and must be read to reach the next node.
        b.status = r.status_code();
        b.continuation_point = r.bytes();
        const size_t refs = r.array_length(10);
        for (size_t k = 0; k < refs; ++k) {
            reference_description d;
            d.reference_type = r.node();
            d.is_forward = r.boolean();
            d.target = r.expanded_node();
            d.browse_name = r.qualified();
            d.display_name = r.localized();
            d.node_class = r.i32();
            d.type_definition = r.expanded_node();
            b.references.push_back(std::move(d));
        }
        out.push_back(std::move(b));
    }
    skip_diagnostics(r);
    return result;
}

}  // namespace opcua
