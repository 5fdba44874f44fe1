#pragma once
// What the gateway's network settings and instance number dialogs do apart
// from their widgets. Each change goes to the gateway holding the bus
// token; a failed write is told, never reported as saved.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "configurator/gateways/hollin_io.h"

class CDALIDevice;

struct hollin_dialog_outcome {
    bool ok = false;
    std::wstring message;  // what to show; the icon is the information one only when ok
};

// The dialog's radio buttons: obtain the address automatically, use the
// given one, or neither chosen (the read failed).
enum class hollin_address_choice { none, automatic, fixed };

// The three address controls, each empty unless all four fields hold a value.
struct hollin_address_fields {
    std::optional<uint32_t> address, mask, gateway;
};

// The configuration the dialog's OK would send, or the message that keeps
// the dialog open.
struct hollin_network_check {
    std::optional<hollin_network_config> config;
    std::wstring message;
};
hollin_network_check hollin_check_network_settings(hollin_address_choice choice, const hollin_address_fields& fields);

// Writes the configuration to the gateway, holding the token.
hollin_dialog_outcome hollin_change_network_settings(CDALIDevice& node, const hollin_network_config& config);

// Parses and writes the instance number, holding the token.
hollin_dialog_outcome hollin_set_instance_number(CDALIDevice& node, const std::wstring& text);

// Reads the gateway's network set-up for the dialog, holding the token.
hollin_dialog_outcome hollin_load_network_settings(CDALIDevice& node, hollin_network_config& out);

// An address control's text "a.b.c.d": empty unless all four fields hold a
// number 0..255. The address is kept with its first field in the top byte.
std::optional<uint32_t> hollin_parse_ipv4(const std::wstring& text);
std::wstring hollin_ipv4_text(uint32_t address);

// The gateway entries of the library's TCP port range.
inline constexpr int32_t hollin_first_gateway_port = 0x2000000;
inline constexpr int32_t hollin_last_gateway_port = 0x2000FFF;

class DALIHollin;
// After the gateway restarted with its new set-up the user chose an
// interface in the library's selection: a gateway entry is opened on the
// gateway's bus-server interface and the address it reports becomes the
// gateway's. False (nothing changed) for another kind of port, a failed
// open or an empty address.
bool hollin_take_chosen_gateway(DALIHollin& gateway, int32_t port_id);
