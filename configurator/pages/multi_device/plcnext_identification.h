#pragma once
// The identification of a PLCnext controller: its serial number and maker
// from the interface, its model and revisions from the controller's
// "ThisDevice." variables, read through feature requests of the bus access
// library and kept in the node's PLCnextSettings.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "configurator/bus/dali_dll.h"

class BaseDALIBusInterface;
class PhoenixContactPLCNext;
class PLCnextSettings;

namespace plcnext_feature {
inline constexpr int32_t manufacturer = 5;
inline constexpr int32_t serial_number = 8;
inline constexpr int32_t read_variable = 9;
inline constexpr int32_t namespace_index = 10;
inline constexpr int not_connected = -20;
inline constexpr uint16_t default_namespace = 4;
// OPC UA built-in types of the variables.
inline constexpr uint8_t int32_type = 6;
inline constexpr uint8_t string_type = 12;
inline constexpr uint8_t localized_text_type = 21;
inline constexpr uint8_t string_identifier = 1;
}  // namespace plcnext_feature

// One request to the controller's interface: the block goes out as it is,
// the answer comes back in its data; the call's result (positive: answered).
using plcnext_feature_call = std::function<int(feature_request& request)>;

// The request block of a variable read: namespace index, identifier type,
// built-in type, the NUL-terminated name (cut to fit).
feature_request make_variable_request(uint16_t namespace_index, uint8_t type, const std::string& name);

// What one identification read found: whether the controller was asked at
// all, whether it is connected (no "not connected" answer to the serial
// number), and whether it answered at least one request.
struct plcnext_read_outcome {
    bool asked = false;
    bool connected = false;
    bool answered = false;
};

// Reads the identification into `settings` alone and touches no node: a
// worker reads into a copy of the node's settings, and the user-interface
// thread hands the result to the node with apply_plcnext_identification.
// Without connection nothing else is asked and `settings` is left as it is;
// validity bit 0 is set only when the controller answered a request.
plcnext_read_outcome read_plcnext_identification_into(PLCnextSettings& settings, const plcnext_feature_call& call);
// The node takes a read into a copy: its offline mark follows the
// connection, and while connected its settings take the seven texts (a
// text whose request failed kept its value in the copy) and validity bit 0.
void apply_plcnext_identification(PhoenixContactPLCNext& node, const PLCnextSettings& read,
                                  const plcnext_read_outcome& outcome);
// The requests through a bus-server interface; empty for any other.
plcnext_feature_call plcnext_server_call(const std::shared_ptr<BaseDALIBusInterface>& bus);

// Fills the node's PLCnextSettings through call. Without connection the node
// is marked offline and nothing else is asked; texts whose request failed
// keep their value. True (and the settings' validity bit 0 set) only when
// the controller answered at least one request.
bool read_plcnext_identification(PhoenixContactPLCNext& node, const plcnext_feature_call& call);
// The same through the node's bus-server interface; false when the node has
// none or its settings are of another class.
bool read_plcnext_identification(PhoenixContactPLCNext& node);
