/*
 * Runs the client end of an OPC UA binary connection: one TCP socket, with a secure channel on top
 * that signs, encrypts, splits and reassembles messages. open checks the settings, then connects,
 * does the Hello exchange and negotiates keys, in that order, since each step relies on what the
 * one before it left in the members. call then frames a request into chunks, sends them and
 * gathers the answer, renewing the keys first when due. Sequence counters, token ids and keys are
 * shared by these paths without locking, so calls must not overlap. Functions return a status code
 * where zero is success, which is why a nonzero rc in an if means failure.
 */
#include "server/transports/opcua/ua_channel.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace opcua {

namespace {

using clock = std::chrono::steady_clock;

// Both sizes are announced in Hello. The buffer size also caps a single incoming chunk in
// receive_message, while the message size caps the response that call puts together from many
// chunks.
constexpr uint32_t our_buffer_size = 65536;
constexpr uint32_t our_max_message_size = 16 * 1024 * 1024;
constexpr size_t signature_size_symmetric = 32;  // HMAC-SHA256
constexpr size_t block_size = 16;                // AES
constexpr size_t key_length = 32;
constexpr size_t nonce_length = 32;

// Stores the value least significant byte first, whatever the host's byte order: 0x00012345
// becomes 45 23 01 00. Mostly used to fill in a size field after the message has been built.
void put_u32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Each byte is widened before its shift, because shifting a promoted int by 24 could run into the
// sign bit. The caller must have checked that four bytes are there.
uint32_t get_u32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An expired deadline gives 0 and not a negative number, because poll takes a negative timeout as
// waiting forever. With 0 it still picks up data that has already arrived.
int remaining_ms(clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left < 0 ? 0 : int(left);
}

}  // namespace

// The fields have no tags on the wire, so their order is the format. Messages about the channel
// itself pass an empty token, since no session is involved in them.
void write_request_header(writer& w, const node_id& authentication_token, uint32_t request_handle,
                          uint32_t timeout_hint_ms)
{
    w.node(authentication_token);
    w.date_time(date_time_now());
    w.u32(request_handle);
    w.u32(0);  // no diagnostics
    w.null_string();
    w.u32(timeout_hint_ms);
    w.extension({});
}

// Consumes the whole header even when the result is bad, so that the reader stands on the first
// service-specific field afterwards. open_channel relies on this to go on reading the channel and
// token ids.
uint32_t read_response_header(reader& r)
{
    r.date_time();
    r.u32();  // request handle
    const uint32_t result = r.status_code();
    r.skip_diagnostic_info();
    r.string_array();
    r.extension();
    return result;
}

secure_channel::~secure_channel() { close(); }

bool secure_channel::parse_url(const std::string& url, std::string& host, uint16_t& port)
{
    constexpr std::string_view scheme = "opc.tcp://";
    if (url.compare(0, scheme.size(), scheme) != 0) return false;
    std::string rest = url.substr(scheme.size());
    // Cuts off the path; without a slash find gives npos and the whole rest is kept.
    rest = rest.substr(0, rest.find('/'));
    port = 4840;
    // An IPv6 address contains colons itself, so the port separator can only be looked for after
    // the closing bracket.
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) return false;
        host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
        if (!rest.empty()) rest = rest.substr(1);
        else return !host.empty();
    } else {
        const size_t colon = rest.rfind(':');
        host = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (colon == std::string::npos) return !host.empty();
    }
    // A colon with nothing behind it is rejected here. Allowing at most five digits keeps the
    // value at 99999 or less, so stoul cannot throw and the range check below does the rest.
    if (rest.empty() || rest.size() > 5 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::stoul(rest);
    if (value == 0 || value > 65535) return false;
    port = uint16_t(value);
    return !host.empty();
}

// Ends the connection without telling the server, for use when the stream can no longer be relied
// on. It can run repeatedly, since the socket is set to -1 after closing. Zeroing the channel id
// makes is_open false and makes the next OpenSecureChannel ask for a new channel; zeroing the
// token id means that channel starts with no previous token.
void secure_channel::drop()
{
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    channel_id_ = 0;
    token_id_ = 0;
    have_receive_sequence_ = false;
    server_key_.reset();
}

// Tries the resolved addresses in turn until one connects. It expects socket_ to be negative on
// entry, which open ensures by closing first; otherwise the loop would not run at all.
uint32_t secure_channel::connect_socket(std::string& error)
{
    std::string host;
    uint16_t port = 0;
    if (!parse_url(settings_.endpoint_url, host, port)) {
        error = "endpoint URL \"" + settings_.endpoint_url + "\" is not an opc.tcp URL";
        return status::bad_communication_error;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
        error = "cannot resolve host \"" + host + "\"";
        return status::bad_communication_error;
    }
    // One deadline covers all addresses together, so a host with several unreachable ones does not
    // multiply the timeout. The name lookup above is not counted in it.
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(settings_.connect_timeout_ms);
    uint32_t result = status::bad_not_connected;
    for (addrinfo* a = list; a && socket_ < 0; a = a->ai_next) {
        // Non-blocking mode lets connect return at once, so that the wait happens in poll under
        // the deadline and not under the system's own, much longer limit.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = ::poll(&p, 1, remaining_ms(deadline)) == 1 ? 0 : -1;
            // A writable socket only means that the attempt has finished, not that it succeeded;
            // SO_ERROR tells which. A refused connection sets so_error and leaves the result as
            // not connected, while a wait that runs out leaves it zero and is reported as a
            // timeout.
            int so_error = 0;
            socklen_t len = sizeof so_error;
            if (rc == 0 && (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0 || so_error != 0)) rc = -1;
            if (rc != 0 && so_error == 0) result = status::bad_timeout;
        }
        // The socket goes back to blocking mode because send_all and receive_message treat a
        // would-block error as a lost connection.
        if (rc == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            // Requests are small and each one waits for its answer, so letting the system hold
            // back short segments to merge them would only add delay.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            socket_ = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(list);
    if (socket_ < 0) {
        error = "cannot connect to " + host + ":" + service;
        return result;
    }
    return status::good;
}

// Loops because send may accept only part of the data. Any error other than an interruption drops
// the channel, since the server may have received half a message and could not find the start of
// the next one.
uint32_t secure_channel::send_all(const byte_string& data, std::string& error)
{
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the process.
        const ssize_t n = ::send(socket_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "connection lost while sending";
            drop();
            return status::bad_connection_closed;
        }
        done += size_t(n);
    }
    return status::good;
}

// First reads exactly the 8 header bytes, then as many more as the size field asks for, so nothing
// of a following message is consumed. A timeout may leave a message half read and does not close
// the socket here; the callers drop the connection in that case.
uint32_t secure_channel::receive_message(byte_string& message, clock::time_point deadline, std::string& error)
{
    message.assign(8, 0);
    size_t have = 0;
    size_t want = 8;
    while (have < want) {
        // The socket is blocking, so recv is entered only after poll has returned something other
        // than a timeout. The remaining time is worked out anew on each pass, so data trickling in
        // does not extend the deadline.
        pollfd p{socket_, POLLIN, 0};
        const int ready = ::poll(&p, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            error = "no response in time";
            return status::bad_timeout;
        }
        const ssize_t n = ::recv(socket_, message.data() + have, want - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "connection closed by the server";
            drop();
            return status::bad_connection_closed;
        }
        have += size_t(n);
        // Runs once, when the header is complete. The size counts the header too, so a value of 8
        // means no body and ends the loop, and a smaller one is impossible. The upper limit is
        // checked before the resize, so a wrong size cannot trigger a huge allocation.
        if (have == 8 && want == 8) {
            const uint32_t size = get_u32(message.data() + 4);
            if (size < 8 || size > receive_buffer_size_) {
                error = "message size " + std::to_string(size) + " outside the negotiated buffer";
                drop();
                return status::bad_tcp_message_too_large;
            }
            want = size;
            message.resize(size);
        }
    }
    // An error message can come in place of any expected answer, so it is handled here for all
    // callers. If its code is not a bad one it is replaced, because returning zero would look like
    // success.
    if (std::memcmp(message.data(), "ERR", 3) == 0) {
        reader r(message.data() + 8, message.size() - 8);
        try {
            const uint32_t code = r.u32();
            error = "server error: " + r.string();
            drop();
            return status::is_bad(code) ? code : status::bad_communication_error;
        } catch (const decode_error&) {
            error = "malformed error message";
            drop();
            return status::bad_decoding_error;
        }
    }
    return status::good;
}

// Must be the first exchange on a new socket, as its answer sets the buffer and message limits
// that call uses to split requests.
uint32_t secure_channel::hello(std::string& error)
{
    writer w;
    w.raw(reinterpret_cast<const uint8_t*>("HELF"), 4);
    w.u32(0);
    w.u32(0);  // protocol version
    w.u32(our_buffer_size);
    w.u32(our_buffer_size);
    w.u32(our_max_message_size);
    w.u32(0);  // any chunk count
    w.string(settings_.endpoint_url);
    byte_string message = w.take();
    // The size is known only once the URL has been written, so the zero placed at offset 4 is
    // overwritten now.
    put_u32(message.data() + 4, uint32_t(message.size()));
    if (uint32_t rc = send_all(message, error)) return rc;
    byte_string ack;
    const auto deadline = clock::now() + std::chrono::milliseconds(settings_.connect_timeout_ms);
    if (uint32_t rc = receive_message(ack, deadline, error)) return rc;
    // 28 bytes are the 8-byte header and the five 32-bit numbers read below.
    if (std::memcmp(ack.data(), "ACKF", 4) != 0 || ack.size() < 28) {
        error = "no Acknowledge to Hello";
        drop();
        return status::bad_communication_error;
    }
    reader r(ack.data() + 8, ack.size() - 8);
    r.u32();  // protocol version
    const uint32_t peer_receive = r.u32();
    const uint32_t peer_send = r.u32();
    peer_max_message_size_ = r.u32();
    peer_max_chunk_count_ = r.u32();
    // 8192 is the smallest buffer the protocol allows. The limit also keeps the subtractions that
    // compute max_body in call from going below zero.
    if (peer_receive < 8192) {
        error = "server receive buffer too small";
        drop();
        return status::bad_communication_error;
    }
    // Chunks we send fit the peer's receive buffer; chunks it sends may not
    // exceed the receive buffer we announced.
    (void)peer_send;
    // A server offering 8192 gets chunks of at most 8192 bytes, and one offering 1 MiB still gets
    // no more than 65536.
    send_buffer_size_ = std::min(peer_receive, our_buffer_size);
    receive_buffer_size_ = our_buffer_size;
    return status::good;
}

// Each side's keys use the other side's nonce as the secret and its own as the seed, so swapping
// the arguments would produce the server's keys for our messages. The 80 derived bytes are cut in
// a fixed order: 0 to 31 for signing, 32 to 63 for encrypting, 64 to 79 for the initialization
// vector.
void secure_channel::derive_keys(const byte_string& client_nonce, const byte_string& server_nonce)
{
    auto split = [](const byte_string& material) {
        keys k;
        k.signing.assign(material.begin(), material.begin() + key_length);
        k.encrypting.assign(material.begin() + key_length, material.begin() + 2 * key_length);
        k.iv.assign(material.begin() + 2 * key_length, material.end());
        return k;
    };
    const size_t total = 2 * key_length + block_size;
    client_keys_ = split(p_sha256(server_nonce, client_nonce, total));
    server_keys_ = split(p_sha256(client_nonce, server_nonce, total));
}

// Builds the OpenSecureChannel message, which uses RSA because no shared keys exist yet. It is
// signed with the client's key and then encrypted with the server's, leaving the header readable.
// An empty result means that signing or encrypting failed.
byte_string secure_channel::build_asymmetric_message(uint32_t request_id, const byte_string& body)
{
    writer w;
    w.raw(reinterpret_cast<const uint8_t*>("OPNF"), 4);
    w.u32(0);
    w.u32(channel_id_);
    w.string(settings_.policy_uri);
    if (!secured()) {
        w.null_string();
        w.null_string();
    } else {
        w.bytes(settings_.store->client_certificate());
        w.bytes(server_thumbprint_);
    }
    // Everything from here on gets encrypted; what comes before stays in clear so that the
    // receiver can see which certificates to use.
    const size_t header_size = w.size();
    w.u32(++send_sequence_);
    w.u32(request_id);
    w.raw(body);
    if (!secured()) {
        byte_string out = w.take();
        put_u32(out.data() + 4, uint32_t(out.size()));
        return out;
    }
    // The block sizes follow the server's key, which encrypts, while the signature length follows
    // the client's key, which signs. The two keys may differ in length. OAEP takes 42 bytes of
    // each block, so a 2048-bit key turns 214 plain bytes into 256.
    const size_t cipher_block = key_size_bytes(server_key_.get());
    const size_t plain_block = cipher_block - 42;
    const size_t signature_size = key_size_bytes(settings_.store->client_key());
    const bool extra = cipher_block > 256;
    // Padding fills the last RSA block. With 2048-bit keys and a body of 132 bytes, fixed is 8 +
    // 132 + 1 + 256 = 397, padding is 31, and the 428 bytes make two blocks of 214, or 512
    // encrypted bytes.
    const size_t fixed = (w.size() - header_size) + 1 + (extra ? 1 : 0) + signature_size;
    const size_t padding = (plain_block - fixed % plain_block) % plain_block;
    // Writes the size byte and the padding in one go, as both hold the same value; hence the one
    // extra pass.
    for (size_t i = 0; i < padding + 1; ++i) w.u8(uint8_t(padding & 0xFF));
    if (extra) w.u8(uint8_t(padding >> 8));
    const size_t plain_size = w.size() - header_size + signature_size;
    const size_t total = header_size + plain_size / plain_block * cipher_block;
    byte_string out = w.take();
    // The final encrypted size has to be in the header before signing, because the signature
    // covers the header as it will be sent.
    put_u32(out.data() + 4, uint32_t(total));
    const byte_string signature = rsa_sha256_sign(settings_.store->client_key(), out.data(), out.size());
    if (signature.size() != signature_size) return {};
    out.insert(out.end(), signature.begin(), signature.end());
    const byte_string plain(out.begin() + long(header_size), out.end());
    const byte_string cipher = rsa_oaep_encrypt(server_key_.get(), plain);
    if (cipher.size() != total - header_size) return {};
    out.resize(header_size);
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

// Requires each received number to follow the last one, which exposes lost, repeated or reordered
// chunks. The first number after a connect is taken as it is. Near the top of the range a restart
// below 1024 is accepted: after 4294966500 a 5 passes, but after 10 only 11 does.
uint32_t secure_channel::check_sequence(uint32_t sequence, std::string& error)
{
    if (have_receive_sequence_ && sequence != receive_sequence_ + 1 &&
        !(receive_sequence_ > 0xFFFFFBFFu && sequence < 1024)) {
        error = "sequence number " + std::to_string(sequence) + " out of order";
        return status::bad_security_checks_failed;
    }
    receive_sequence_ = sequence;
    have_receive_sequence_ = true;
    return status::good;
}

// Undoes build_asymmetric_message: decrypts, verifies and finds the body between body_start and
// body_end within the message, which is replaced by its plain form. The caller must have checked
// for at least 12 bytes, and it also catches the decode errors thrown by the readers.
uint32_t secure_channel::open_asymmetric_message(byte_string& message, uint32_t& request_id, size_t& body_start,
                                                 size_t& body_end, std::string& error)
{
    reader r(message.data() + 12, message.size() - 12);
    const std::string policy = r.string();
    const byte_string sender_certificate = r.bytes();
    const byte_string thumbprint = r.bytes();
    const size_t header_size = size_t(r.position() - message.data());
    if (policy != settings_.policy_uri) {
        error = "server answered with another security policy";
        return status::bad_security_policy_rejected;
    }
    if (!secured()) {
        reader s(message.data() + header_size, message.size() - header_size);
        if (uint32_t rc = check_sequence(s.u32(), error)) return rc;
        request_id = s.u32();
        body_start = header_size + 8;
        body_end = message.size();
        return status::good;
    }
    // The signature is checked with the key from the endpoint's certificate, so an answer naming
    // another certificate is refused before any RSA work.
    if (sender_certificate != settings_.server_certificate) {
        error = "server signed with a certificate other than its endpoint's";
        return status::bad_certificate_invalid;
    }
    if (thumbprint != sha1(settings_.store->client_certificate())) {
        error = "server encrypted for another client certificate";
        return status::bad_security_checks_failed;
    }
    byte_string plain;
    if (!rsa_oaep_decrypt(settings_.store->client_key(), message.data() + header_size, message.size() - header_size,
                          plain)) {
        error = "cannot decrypt the OpenSecureChannel response";
        return status::bad_security_checks_failed;
    }
    // The roles are reversed compared with sending: the server's key determines the signature
    // length, and our own key, for which the message was encrypted, determines whether there is an
    // extra padding byte.
    const size_t signature_size = key_size_bytes(server_key_.get());
    const bool extra = key_size_bytes(settings_.store->client_key()) > 256;
    if (plain.size() < 8 + signature_size + 1 + (extra ? 1 : 0)) {
        error = "OpenSecureChannel response too short";
        return status::bad_security_checks_failed;
    }
    // Puts the plain text behind the original header, since the signature was made over the two
    // together.
    message.resize(header_size);
    message.insert(message.end(), plain.begin(), plain.end());
    const size_t signed_size = message.size() - signature_size;
    if (!rsa_sha256_verify(server_key_.get(), message.data(), signed_size, message.data() + signed_size,
                           signature_size)) {
        error = "OpenSecureChannel response signature invalid";
        return status::bad_security_checks_failed;
    }
    // Padding bytes all hold the low byte of the count; with keys above
    // 2048 bits one more byte holds its high byte.
    const size_t padding_end = signed_size;
    // The count is read backwards from the signature. With the extra byte, a low byte of 0x2C and
    // a high byte of 0x01 give 300, and 302 bytes are stripped, including the two size bytes.
    const size_t padding =
        extra ? size_t(message[padding_end - 1]) << 8 | message[padding_end - 2] : size_t(message[padding_end - 1]);
    const size_t strip = padding + 1 + (extra ? 1 : 0);
    if (header_size + 8 + strip > padding_end) {
        error = "OpenSecureChannel response padding invalid";
        return status::bad_security_checks_failed;
    }
    // The sequence number is looked at only after the signature has been verified, so a forged
    // message cannot move the counter.
    reader s(message.data() + header_size, 8);
    if (uint32_t rc = check_sequence(s.u32(), error)) return rc;
    request_id = s.u32();
    body_start = header_size + 8;
    body_end = padding_end - strip;
    return status::good;
}

// Requests a channel or, with renew set, a new token for the current one. Failures are returned
// without closing anything; open and renew_if_due both drop the connection on them.
uint32_t secure_channel::open_channel(bool renew, std::string& error)
{
    byte_string client_nonce;
    // The nonce feeds derive_keys once the answer is in. Without security no keys are derived and
    // it stays empty.
    if (secured()) client_nonce = random_bytes(nonce_length);
    writer w;
    w.node(node_id::num(0, message_type::open_secure_channel_request));
    write_request_header(w, {}, next_request_handle(), 60000);
    w.u32(0);  // protocol version
    w.u32(renew ? 1 : 0);
    w.u32(uint32_t(settings_.mode));
    w.bytes(client_nonce);
    w.u32(settings_.requested_lifetime_ms);
    const uint32_t request_id = ++request_id_;
    const byte_string message = build_asymmetric_message(request_id, w.buffer());
    // A usable message has at least its header, so empty can only stand for a failure.
    if (message.empty()) {
        error = "cannot sign or encrypt the OpenSecureChannel request";
        return status::bad_security_checks_failed;
    }
    if (uint32_t rc = send_all(message, error)) return rc;
    const auto deadline = clock::now() + std::chrono::milliseconds(settings_.response_timeout_ms);
    byte_string response;
    if (uint32_t rc = receive_message(response, deadline, error)) return rc;
    if (std::memcmp(response.data(), "OPNF", 4) != 0 || response.size() < 12) {
        error = "no OpenSecureChannel response";
        return status::bad_communication_error;
    }
    try {
        uint32_t response_id = 0;
        size_t start = 0, end = 0;
        if (uint32_t rc = open_asymmetric_message(response, response_id, start, end, error)) return rc;
        if (response_id != request_id) {
            error = "OpenSecureChannel response for another request";
            return status::bad_security_checks_failed;
        }
        reader r(response.data() + start, end - start);
        const node_id type = r.node();
        const uint32_t result = read_response_header(r);
        if (type.numeric == message_type::service_fault || status::is_bad(result)) {
            error = "server refused the secure channel";
            return status::is_bad(result) ? result : status::bad_unexpected_error;
        }
        if (type.numeric != message_type::open_secure_channel_response) {
            error = "unexpected response to OpenSecureChannel";
            return status::bad_unexpected_error;
        }
        r.u32();  // server protocol version
        const uint32_t channel_id = r.u32();
        const uint32_t token_id = r.u32();
        r.date_time();
        revised_lifetime_ms_ = r.u32();
        const byte_string server_nonce = r.bytes();
        if (renew && channel_id != channel_id_) {
            error = "renewal answered for another channel";
            return status::bad_security_checks_failed;
        }
        if (secured() && server_nonce.size() != nonce_length) {
            error = "server nonce of the wrong length";
            return status::bad_security_checks_failed;
        }
        // The new ids and keys are stored only after the checks above have passed. The old token
        // and server keys must be saved before being overwritten, because chunks the server sent
        // under the old token may still arrive. Our own old keys are not kept, as the next chunk
        // we send already uses the new token.
        channel_id_ = channel_id;
        previous_token_id_ = token_id_;
        previous_server_keys_ = server_keys_;
        token_id_ = token_id;
        token_created_ = clock::now();
        if (secured()) derive_keys(client_nonce, server_nonce);
    } catch (const decode_error& e) {
        error = std::string("OpenSecureChannel response: ") + e.what();
        return status::bad_decoding_error;
    }
    return status::good;
}

// Anything wrong in the settings is found before a socket is opened. A failure in the network
// steps leaves the object closed, so open can be called again.
uint32_t secure_channel::open(const channel_settings& settings, std::string& error)
{
    // The old channel is closed before the settings are replaced, because its closing message must
    // still be built with the old security mode.
    close();
    settings_ = settings;
    send_sequence_ = 0;
    have_receive_sequence_ = false;
    if (settings_.policy_uri != policy_none && settings_.policy_uri != policy_basic256sha256) {
        error = "security policy " + settings_.policy_uri + " not supported";
        return status::bad_security_policy_rejected;
    }
    // Policy None and mode none must come together; either one without the other would make
    // secured() disagree with the policy sent to the server.
    if ((settings_.policy_uri == policy_none) != (settings_.mode == security_mode::none) ||
        settings_.mode == security_mode::invalid) {
        error = "security mode does not fit the policy";
        return status::bad_security_policy_rejected;
    }
    if (secured()) {
        if (!settings_.store || !settings_.store->has_identity()) {
            error = "no client certificate and key";
            return status::bad_certificate_invalid;
        }
        certificate server = parse_certificate(settings_.server_certificate);
        if (server) server_key_ = certificate_public_key(server.get());
        // The sizes are in bytes, so keys from 2048 to 4096 bits are accepted.
        if (!server_key_ || key_size_bytes(server_key_.get()) < 256 || key_size_bytes(server_key_.get()) > 512) {
            error = "server certificate without a usable RSA key";
            return status::bad_certificate_invalid;
        }
        server_thumbprint_ = sha1(settings_.server_certificate);
    }
    uint32_t rc = connect_socket(error);
    if (rc == status::good) rc = hello(error);
    if (rc == status::good) rc = open_channel(false, error);
    if (rc != status::good) drop();
    return rc;
}

// Frames one chunk for the current token: a 16-byte clear header, then sequence number, request
// id, body, padding and signature. The body must fit, which call ensures through max_body. An
// empty result means that encryption failed.
byte_string secure_channel::build_symmetric_chunk(const char type[3], char chunk, uint32_t request_id,
                                                  const uint8_t* body, size_t size)
{
    writer w;
    w.raw(reinterpret_cast<const uint8_t*>(type), 3);
    w.u8(uint8_t(chunk));
    w.u32(0);
    w.u32(channel_id_);
    w.u32(token_id_);
    const size_t header_size = w.size();
    w.u32(++send_sequence_);
    w.u32(request_id);
    w.raw(body, size);
    if (encrypted()) {
        // A body of 100 bytes gives 8 + 100 + 1 + 32 = 141, so padding is 3 and the encrypted part
        // is 144 bytes, nine AES blocks. The signature counts because it is encrypted as well.
        const size_t fixed = (w.size() - header_size) + 1 + signature_size_symmetric;
        const size_t padding = (block_size - fixed % block_size) % block_size;
        for (size_t i = 0; i < padding + 1; ++i) w.u8(uint8_t(padding));
    }
    byte_string out = w.take();
    if (secured()) {
        // The size has to include the signature before the signature is computed, as the receiver
        // checks it over the finished header.
        put_u32(out.data() + 4, uint32_t(out.size() + signature_size_symmetric));
        const byte_string signature = hmac_sha256(client_keys_.signing, out.data(), out.size());
        out.insert(out.end(), signature.begin(), signature.end());
    } else {
        put_u32(out.data() + 4, uint32_t(out.size()));
    }
    if (encrypted() &&
        !aes256_cbc(true, client_keys_.encrypting, client_keys_.iv, out.data() + header_size, out.size() - header_size))
        return {};
    return out;
}

// Reverses build_symmetric_chunk in place: picks the keys by token, decrypts, checks the
// signature, then strips the padding. body_start and body_end are set only on success.
uint32_t secure_channel::open_symmetric_chunk(byte_string& chunk, uint32_t& request_id, size_t& body_start,
                                              size_t& body_end, std::string& error)
{
    constexpr size_t header_size = 16;
    if (chunk.size() < header_size + 8) {
        error = "message chunk too short";
        return status::bad_decoding_error;
    }
    if (get_u32(chunk.data() + 8) != channel_id_) {
        error = "message for another secure channel";
        return status::bad_security_checks_failed;
    }
    const uint32_t token = get_u32(chunk.data() + 12);
    const keys* k = &server_keys_;
    // After a renewal the server may go on using the old token for a while, so one earlier token
    // is still accepted. Before the first renewal the previous id is 0, which is ruled out
    // explicitly so that a chunk with token 0 does not match it.
    if (token != token_id_) {
        if (token != previous_token_id_ || previous_token_id_ == 0) {
            error = "message with an unknown security token";
            return status::bad_security_checks_failed;
        }
        k = &previous_server_keys_;
    }
    size_t end = chunk.size();
    if (secured()) {
        if (encrypted()) {
            if ((chunk.size() - header_size) % block_size != 0 ||
                !aes256_cbc(false, k->encrypting, k->iv, chunk.data() + header_size, chunk.size() - header_size)) {
                error = "cannot decrypt a message chunk";
                return status::bad_security_checks_failed;
            }
        }
        // Makes sure that cutting off the signature still leaves the sequence header, so the
        // signature offset and the padding byte read below stay within the chunk.
        if (chunk.size() < header_size + 8 + signature_size_symmetric) {
            error = "message chunk too short";
            return status::bad_security_checks_failed;
        }
        end -= signature_size_symmetric;
        const byte_string expected = hmac_sha256(k->signing, chunk.data(), end);
        if (std::memcmp(expected.data(), chunk.data() + end, signature_size_symmetric) != 0) {
            error = "message chunk signature invalid";
            return status::bad_security_checks_failed;
        }
        if (encrypted()) {
            // For the 160-byte chunk with a 100-byte body, end is 128 here and the byte before it
            // holds 3. Four bytes are removed, which leaves the body from 24 to 124.
            const size_t padding = chunk[end - 1];
            if (header_size + 8 + padding + 1 > end) {
                error = "message chunk padding invalid";
                return status::bad_security_checks_failed;
            }
            end -= padding + 1;
        }
    }
    if (uint32_t rc = check_sequence(get_u32(chunk.data() + 16), error)) return rc;
    request_id = get_u32(chunk.data() + 20);
    body_start = header_size + 8;
    body_end = end;
    return status::good;
}

// Sends the request in as many chunks as needed, then collects chunks until the final one. The
// type id is taken off the front of the answer, so response starts with the response header.
uint32_t secure_channel::call(uint32_t request_type, const byte_string& body, uint32_t& response_type,
                              byte_string& response, std::string& error)
{
    if (!is_open()) {
        error = "secure channel not open";
        return status::bad_not_connected;
    }
    // Done before any chunk is built, so the whole request goes out under a single token.
    if (uint32_t rc = renew_if_due(error)) return rc;
    writer w;
    w.node(node_id::num(0, request_type));
    w.raw(body);
    const byte_string& message = w.buffer();
    size_t max_body = send_buffer_size_ - 24;
    // Gives the largest body whose padded chunk still fits the buffer. For 65536 that is 65520 - 8
    // - 32 - 1 = 65479, which needs no padding and fills the buffer exactly. Signing alone allows
    // 65480, and no security 65512.
    if (encrypted()) max_body = (send_buffer_size_ - 16) / block_size * block_size - 8 - signature_size_symmetric - 1;
    else if (secured()) max_body -= signature_size_symmetric;
    // Rounds up: 100000 bytes with a limit of 65479 take two chunks. The server's limits are
    // checked before anything is sent, and a limit of 0 means it set none.
    const size_t chunks = (message.size() + max_body - 1) / max_body;
    if ((peer_max_message_size_ != 0 && message.size() > peer_max_message_size_) ||
        (peer_max_chunk_count_ != 0 && chunks > peer_max_chunk_count_)) {
        error = "request larger than the server accepts";
        return status::bad_tcp_message_too_large;
    }
    const uint32_t request_id = ++request_id_;
    for (size_t at = 0; at < message.size(); at += max_body) {
        const size_t n = std::min(max_body, message.size() - at);
        const char kind = at + n == message.size() ? 'F' : 'C';
        const byte_string chunk = build_symmetric_chunk("MSG", kind, request_id, message.data() + at, n);
        if (chunk.empty()) {
            error = "cannot encrypt a request chunk";
            return status::bad_security_checks_failed;
        }
        if (uint32_t rc = send_all(chunk, error)) return rc;
    }
    // One deadline applies to the entire answer, not to each chunk.
    const auto deadline = clock::now() + std::chrono::milliseconds(settings_.response_timeout_ms);
    byte_string assembled;
    for (;;) {
        byte_string chunk;
        if (uint32_t rc = receive_message(chunk, deadline, error)) {
            // A late answer would be taken for the next request's: start afresh.
            if (rc == status::bad_timeout) drop();
            return rc;
        }
        if (std::memcmp(chunk.data(), "MSG", 3) != 0) {
            error = "unexpected message type from the server";
            drop();
            return status::bad_communication_error;
        }
        uint32_t response_id = 0;
        size_t start = 0, end = 0;
        if (uint32_t rc = open_symmetric_chunk(chunk, response_id, start, end, error)) {
            drop();
            return rc;
        }
        // Skipped only after open_symmetric_chunk has processed it, so the sequence counter stays
        // in step with the server.
        if (response_id != request_id) continue;  // the rest of an abandoned answer
        // The body of an abort chunk is not part of the answer. Since it ends this response and
        // its sequence number has been counted, the channel can stay open.
        if (chunk[3] == 'A') {
            error = "server aborted the response";
            return status::bad_communication_error;
        }
        assembled.insert(assembled.end(), chunk.begin() + long(start), chunk.begin() + long(end));
        // Checked after each chunk, because a server could otherwise keep sending continuation
        // chunks and grow the buffer until the deadline.
        if (assembled.size() > our_max_message_size) {
            error = "response too large";
            drop();
            return status::bad_tcp_message_too_large;
        }
        if (chunk[3] == 'F') break;
        if (chunk[3] != 'C') {
            error = "unknown chunk type";
            drop();
            return status::bad_communication_error;
        }
    }
    try {
        reader r(assembled);
        const node_id type = r.node();
        if (type.namespace_index != 0 || type.type != node_id::kind::numeric) throw decode_error("response type");
        response_type = type.numeric;
        response.assign(r.position(), r.position() + r.remaining());
    } catch (const decode_error& e) {
        error = std::string("response: ") + e.what();
        return status::bad_decoding_error;
    }
    return status::good;
}

// A revised lifetime of 3600000 ms leads to a renewal after 2700000 ms, and 0 turns renewal off.
// The 3ull makes the product 64 bits wide, since a long lifetime times three would overflow 32. A
// failed renewal closes the channel.
uint32_t secure_channel::renew_if_due(std::string& error)
{
    if (revised_lifetime_ms_ == 0 || clock::now() - token_created_ < std::chrono::milliseconds(revised_lifetime_ms_ * 3ull / 4))
        return status::good;
    const uint32_t rc = open_channel(true, error);
    if (rc != status::good) drop();
    return rc;
}

// Sends the closing message on a best-effort basis and waits for no answer. Its errors are
// discarded because the socket is closed either way, and drop may run twice if the send fails.
void secure_channel::close()
{
    if (is_open()) {
        writer w;
        w.node(node_id::num(0, message_type::close_secure_channel_request));
        write_request_header(w, {}, next_request_handle(), 1000);
        const byte_string chunk = build_symmetric_chunk("CLO", 'F', ++request_id_, w.buffer().data(), w.size());
        std::string ignored;
        if (!chunk.empty()) send_all(chunk, ignored);
    }
    drop();
}

}  // namespace opcua
