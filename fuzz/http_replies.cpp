// Bytes from an HTTP peer (the PLC's CGI interface answers over it), in
// batches as the reader thread gets them: the first byte of each batch is
// its length.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/quiet_log.h"
#include "server/transports/network/http_request_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    server::HttpRequestClient client;
    server::receive_buffer buffer;
    for (size_t i = 0; i < size;) {
        const size_t batch = std::min<size_t>(size - i - 1, data[i]);
        buffer.append(data + i + 1, batch);
        client.take_received(buffer);
        i += 1 + batch;
    }
    (void)client.get_reply_body();
    return 0;
}
