// Service responses of an OPC UA server as the PLC device's client reads
// them; the first byte picks the service, the rest is the body after the
// encoding id. A decoder may refuse with decode_error, nothing else.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/transports/opcua/ua_channel.h"
#include "server/transports/opcua/ua_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace opcua;
    if (size < 1) return 0;
    const byte_string body(data + 1, data + size);
    try {
        switch (data[0] % 8) {
        case 0: {
            std::vector<endpoint_description> out;
            decode_get_endpoints(message_type::get_endpoints_response, body, out);
            break;
        }
        case 1: {
            create_session_result out;
            decode_create_session(message_type::create_session_response, body, out);
            break;
        }
        case 2: {
            byte_string nonce;
            std::vector<uint32_t> results;
            decode_activate_session(message_type::activate_session_response, body, nonce, results);
            break;
        }
        case 3: decode_close_session(message_type::close_session_response, body); break;
        case 4: {
            std::vector<data_value> out;
            decode_read(message_type::read_response, body, out);
            break;
        }
        case 5: {
            std::vector<uint32_t> results;
            decode_write(message_type::write_response, body, results);
            break;
        }
        case 6: {
            std::vector<browse_result> out;
            decode_browse(message_type::browse_response, body, out);
            break;
        }
        default: {
            // A ServiceFault in place of any response.
            std::vector<data_value> out;
            decode_read(message_type::service_fault, body, out);
            break;
        }
        }
    } catch (const decode_error&) {
    }
    return 0;
}
