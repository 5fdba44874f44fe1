// What an OPC UA server sends on a connection, as the PLC device's secure
// channel reads it: the Acknowledge, the OpenSecureChannel response and the
// chunks of one service response, whole or cut anywhere. A server on
// loopback sends the input and closes its side; the channel may refuse it,
// nothing else.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "server/transports/opcua/ua_channel.h"

namespace {

struct loopback_listener {
    int socket = -1;
    uint16_t port = 0;
    loopback_listener()
    {
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket, 4) != 0 || ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();  // no loopback: nothing here can run
        port = ntohs(address.sin_port);
    }
};

// Sends the input, closes the sending side and reads what the client sends
// until it closes, so that its last writes never meet a reset.
void serve_once(int listener, const uint8_t* data, size_t size)
{
    const int peer = ::accept(listener, nullptr, nullptr);
    if (peer < 0) return;
    int one = 1;
    ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::send(peer, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::shutdown(peer, SHUT_WR);
    char sink[4096];
    while (::recv(peer, sink, sizeof sink, 0) > 0) {
    }
    ::close(peer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace opcua;
    static const loopback_listener listener;
    std::thread server(serve_once, listener.socket, data, size);

    channel_settings settings;
    settings.endpoint_url = "opc.tcp://127.0.0.1:" + std::to_string(listener.port);
    settings.connect_timeout_ms = 1000;
    settings.response_timeout_ms = 1000;
    secure_channel channel;
    std::string error;
    if (channel.open(settings, error) == status::good) {
        // One Read of the PLC's in-data array, as the device's poll sends it.
        writer w;
        write_request_header(w, {}, channel.next_request_handle(), 1000);
        w.f64(0);
        w.u32(0);
        w.i32(0);
        uint32_t response_type = 0;
        byte_string response;
        channel.call(message_type::read_request, w.buffer(), response_type, response, error);
    }
    channel.close();
    server.join();
    return 0;
}
