// A client's block on the server channel, decoded and answered as the server
// thread does, without the thread, the channel or a device thread.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/protocol/ipc_message.h"
#include "server/core/server_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The channel always carries a whole block; what the client did not
    // write is what the shared memory held before (zero here).
    protocol::ipc_message block;
    std::memset(block.data(), 0, protocol::ipc_block_size);
    std::memcpy(block.data(), data, size < protocol::ipc_block_size ? size : protocol::ipc_block_size);
    const server::server_request request = server::decode_server_request(block);
    if (request.kind == server::server_request_kind::open_port ||
        request.kind == server::server_request_kind::set_server_property)
        return 0;  // these start device threads or post to the server window
    server::answer_simple_server_request(request, block);
    return 0;
}
