// A websocket gateway's text messages, taken as the port's connection thread
// takes them: parsed, typed, and read as monitor frames, bus states, gateway
// identity, authentication answers or the results of a pending command.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/quiet_log.h"
#include "server/transports/websocket/ws_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string errors;
    const auto message = server::parse_json(std::string_view(reinterpret_cast<const char*>(data), size), errors);
    if (!message) return 0;
    try {
        const std::string type = server::message_type(*message);
        const Json::Value& body = type.empty() ? Json::Value::nullSingleton() : (*message)["data"];
        (void)server::decode_monitor_frame(body);
        (void)server::decode_bus_status(body);
        server::gateway_info info;
        server::read_gateway_info(body, info);
        (void)server::parse_firmware_version(info.version);
        (void)server::read_digest(body);
        // A 16-bit frame waiting for its answer, and one sent twice.
        for (const bool twice : {false, true}) {
            server::pending_command command;
            server::start_command(command, server::make_dali_frame_message(0, 16, 0xFF90, !twice, twice, 4));
            if (server::collect_message(command, *message)) {
                server::collect_message(command, *message);
                std::string log_line;
                (void)server::evaluate_command(command, &log_line);
            }
        }
    } catch (const std::exception&) {
        // The port drops such a message and goes on (its own catch).
    }
    return 0;
}
