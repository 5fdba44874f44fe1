// Reply blocks of the server and the device threads as the access library
// reads them: an open reply, a walk over port-list pages, a generic-data
// reply. The input is cut into whole blocks; a short last block is padded
// with zeros, as the shared memory held them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "access_library/core/library_core.h"
#include "common/protocol/ipc_message.h"

namespace {

protocol::ipc_message block_at(const uint8_t* data, size_t size, size_t index)
{
    protocol::ipc_message m;
    std::memset(m.data(), 0, protocol::ipc_block_size);
    const size_t start = index * protocol::ipc_block_size;
    if (start < size) std::memcpy(m.data(), data + start, std::min(protocol::ipc_block_size, size - start));
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t blocks = size / protocol::ipc_block_size + 1;
    const protocol::ipc_message first = block_at(data, size, 0);
    (void)ostrevan::read_open_reply(first);

    std::vector<uint8_t> generic(protocol::generic_payload_max);
    (void)ostrevan::take_generic_reply(first, generic.data());

    // The caller's buffer for the port list: as large as the first byte says
    // (in entries of 4 bytes, times 16).
    const uint32_t capacity = size > 0 ? uint32_t(data[0]) * 64 : 0;
    std::vector<uint8_t> ports(capacity + 1);  // the export never sees a null buffer
    uint32_t total = 0;
    uint32_t length = capacity;
    for (size_t i = 0; i < blocks; ++i)
        if (ostrevan::take_port_page(block_at(data, size, i), ports.data(), capacity, total, &length)) break;
    return 0;
}
