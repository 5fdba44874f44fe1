// Answers to the gateway discovery's broadcast, from any host of the local
// network, read in both modes of the scan.

#include <cstddef>
#include <cstdint>
#include <string>

#include "access_library/cloud/discovery_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > ostrevan::discovery_answer_bytes) return 0;  // the scan reads no more of a datagram
    static const ostrevan::display_kind_table kinds{{"tessaly", "DALI-2 Tessaly"}, {"iotgateway", "IoT Gateway"}};
    const std::string answer(reinterpret_cast<const char*>(data), size);
    for (const int mode : {ostrevan::discovery_multi_line_gateways, ostrevan::discovery_display_gateways})
        (void)ostrevan::parse_discovery_answer(mode, answer, "192.168.1.20", kinds);
    return 0;
}
