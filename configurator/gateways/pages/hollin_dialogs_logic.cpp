/*
 * Checks what the user entered, moves settings to or from the gateway and hands back an outcome
 * with the text to show. Input is judged first, without the bus. The functions that read or write
 * the gateway's set-up then take the I/O token, return the busy text at once when it is not held,
 * and otherwise keep it until they return. Taking over a chosen interface works on the gateway's
 * own bus server and takes no token here.
 */
#include "configurator/gateways/pages/hollin_dialogs_logic.h"

#include "common/text/text.h"
#include "configurator/gateways/pages/hollin_io_token.h"
#include "configurator/bus/braxmoor.h"
#include "configurator/gateways/hollin_network.h"
#include "configurator/model/dali_network.h"

#include <cstring>

namespace {

const wchar_t* const invalid_configuration = L"Invalid network configuration!";

// Only digits, fitting 32 bits.
std::optional<uint32_t> parse_unsigned(const std::wstring& text)
{
    // With at most ten characters the sum stays at or below 9999999999, which 64 bits hold, so one
    // range check after the loop is enough. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + uint64_t(c - L'0');
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::shared_ptr<BaseDALIBusInterface> bus_of(CDALIDevice& node)
{
    auto* network = dynamic_cast<CDALINetwork*>(&node);
    return network ? network->bus_interface : nullptr;
}

}  // namespace

hollin_network_check hollin_check_network_settings(hollin_address_choice choice, const hollin_address_fields& fields)
{
    switch (choice) {
    // Automatic ignores the three fields and sends 1 with zero addresses; a fixed set-up sends 0
    // in that place, followed by the entered values.
    case hollin_address_choice::automatic: return {hollin_network_config{1, 0, 0, 0}, {}};
    case hollin_address_choice::none: return {std::nullopt, invalid_configuration};
    case hollin_address_choice::fixed: break;
    }
    if (!fields.address || !fields.mask || !fields.gateway) return {std::nullopt, invalid_configuration};
    const uint32_t mask = *fields.mask;
    // The mask's bits run from its top bit without a gap.
    if ((mask & ~mask >> 1) != 0) return {std::nullopt, L"Invalid subnet mask!"};
    return {hollin_network_config{0, *fields.address, mask, *fields.gateway}, {}};
}

hollin_dialog_outcome hollin_change_network_settings(CDALIDevice& node, const hollin_network_config& config)
{
    io_token token(bus_of(node));
    if (!token.held()) return {false, utf8_to_wstring(bus_operation_busy_text)};
    if (!hollin_write_network_config(node, config))
        return {false, L"The network settings could not be written to the gateway."};
    return {true,
            L"The network settings are saved.\nThe device is restarted and its network address may be changed.\n"
            L"You should choose its new address."};
}

hollin_dialog_outcome hollin_set_instance_number(CDALIDevice& node, const std::wstring& text)
{
    const auto value = parse_unsigned(text);
    if (!value) return {false, L"Inavlid Instance number! It should be a number in [0..255]!"};
    if (*value > 255) return {false, L"The Instance number should be in [0..255]!"};
    // Taken after the text has passed, so a typing error is answered without claiming the bus.
    io_token token(bus_of(node));
    if (!token.held()) return {false, utf8_to_wstring(bus_operation_busy_text)};
    if (!hollin_write_instance_number(node, static_cast<uint8_t>(*value))) return {false, L"Error writing Instance number!"};
    return {true, {}};
}

hollin_dialog_outcome hollin_load_network_settings(CDALIDevice& node, hollin_network_config& out)
{
    io_token token(bus_of(node));
    if (!token.held()) return {false, utf8_to_wstring(bus_operation_busy_text)};
    if (!hollin_read_network_config(node, out)) return {false, L"The network settings could not be read from the gateway."};
    return {true, {}};
}

std::optional<uint32_t> hollin_parse_ipv4(const std::wstring& text)
{
    uint32_t address = 0;
    size_t at = 0;
    for (int field = 0; field < 4; ++field) {
        // The last field runs to the end of the text, so "1.2.3.4.5" leaves "4.5", which the digit
        // check refuses; "1.2.3" fails earlier because its third dot is missing.
        const size_t end = field < 3 ? text.find(L'.', at) : text.size();
        if (end == std::wstring::npos) return std::nullopt;
        const std::wstring part = text.substr(at, end - at);
        if (part.size() > 3) return std::nullopt;
        const auto value = parse_unsigned(part);
        if (!value || *value > 255) return std::nullopt;
        address = address << 8 | *value;
        at = end + 1;
    }
    return address;
}

std::wstring hollin_ipv4_text(uint32_t a)
{
    return std::to_wstring(a >> 24) + L"." + std::to_wstring(a >> 16 & 0xFF) + L"." + std::to_wstring(a >> 8 & 0xFF) +
           L"." + std::to_wstring(a & 0xFF);
}

bool hollin_take_chosen_gateway(DALIHollin& gateway, int32_t port_id)
{
    if (port_id < hollin_first_gateway_port || port_id > hollin_last_gateway_port) return false;
    auto* server = dynamic_cast<Braxmoor*>(gateway.bus_interface.get());
    if (!server || server->open_port(port_id, 1) < 0) return false;
    uint8_t buffer[300] = {};
    unsigned length = sizeof buffer;
    if (server->get_device_features(1, buffer, &length) <= 0) return false;
    // strnlen bounds the text to the buffer even when the reply fills it without a terminating
    // zero.
    const std::string text(reinterpret_cast<const char*>(buffer), strnlen(reinterpret_cast<const char*>(buffer), sizeof buffer));
    if (text.empty()) return false;
    gateway.set_ip_address(utf8_to_wstring(text));
    server->cache_interface_identity();
    return true;
}
