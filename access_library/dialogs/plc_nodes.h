#pragma once
// The function-block node paths under which the bus server looks for the
// DALI server blocks of a PLC reached over OPC UA, as the user keeps them.

#include <string>
#include <vector>

namespace ostrevan {

inline constexpr const char* plc_nodes_key = "Software\\Tavrish\\Braxmoor\\PLCNext";
inline constexpr const char* new_plc_node_text = "Arp.Plc.Eclr/";

// The stored paths (UTF-8) in the key's order, repeated paths once; empty
// when the key does not exist.
std::vector<std::string> load_plc_nodes();

// Replaces the stored paths with `paths` as "node-0", "node-1", ...; values
// of other types stay. Nothing happens when the key cannot be opened.
void store_plc_nodes(const std::vector<std::string>& paths);

}  // namespace ostrevan
