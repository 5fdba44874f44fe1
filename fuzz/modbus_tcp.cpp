// Bytes from a multi-line gateway's Modbus/TCP connection, in batches as the
// reader thread gets them: the first byte of each batch is its length.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/quiet_log.h"
#include "server/transports/network/modbus_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    server::ModBusDevice device;
    server::receive_buffer buffer;
    for (size_t i = 0; i < size;) {
        const size_t batch = std::min<size_t>(size - i - 1, data[i]);
        buffer.append(data + i + 1, batch);
        device.take_received(buffer);
        i += 1 + batch;
    }
    return 0;
}
