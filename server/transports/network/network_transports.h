#pragma once
// Registers the network interface kinds with the device-thread factory:
// the PLC gateway over HTTP CGI (15) and the multi-line gateway over
// Modbus/TCP (16).

#include <memory>
#include <string>

#include "common/protocol/ipc_message.h"
#include "server/core/template_device.h"

namespace server {

void register_network_transports();

// The objects the factory makes from an open request.  Missing parameters
// are taken from the set-up settings of the interface selection.
std::unique_ptr<TemplateDevice> make_tavrish_tcp(const protocol::open_request& request);
std::unique_ptr<TemplateDevice> make_phoenix_tcp(const protocol::open_request& request);

// Up to three NUL-terminated texts from the parameter bytes of an open
// request, none reaching past its end (bytes 28..265).
struct plc_parameters {
    std::string host;
    std::string task_name;
    std::string function_name;
};
plc_parameters read_plc_parameters(const protocol::open_request& request);

}  // namespace server
