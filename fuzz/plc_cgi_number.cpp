// The value of a PLC's CGI reply as the gateway takes it: a decimal number
// of the in-data array, and nothing else. Whatever the text, the device's
// in-data change only to the number the text spells.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/quiet_log.h"
#include "server/transports/network/phoenix_tcp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static server::PhoenixTCP plc("127.0.0.1", "task", "dali");
    const std::string body(reinterpret_cast<const char*>(data), size);
    const uint64_t before = plc.in_data();
    server::PhoenixTCP::cgi_reply_callback(&plc, body.c_str(), int(size));
    const uint64_t after = plc.in_data();
    if (after == before) return 0;
    // Changed: the text as the callback sees it (up to its end mark) must be
    // all digits and name exactly this value.
    const std::string text = body.c_str();
    if (text.empty()) std::abort();
    for (const char c : text)
        if (c < '0' || c > '9') std::abort();
    errno = 0;
    if (std::strtoull(text.c_str(), nullptr, 10) != after || errno != 0) std::abort();
    return 0;
}
