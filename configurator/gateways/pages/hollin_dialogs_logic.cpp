#include "configurator/gateways/pages/hollin_dialogs_logic.h"

#include "common/text/text.h"
#include "configurator/gateways/pages/hollin_io_token.h"
#include "configurator/model/dali_network.h"

namespace {

const wchar_t* const invalid_configuration = L"Invalid network configuration!";

// Only digits, fitting 32 bits.
std::optional<uint32_t> parse_unsigned(const std::wstring& text)
{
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
    io_token token(bus_of(node));
    if (!token.held()) return {false, utf8_to_wstring(bus_operation_busy_text)};
    if (!hollin_write_instance_number(node, static_cast<uint8_t>(*value))) return {false, L"Error writing Instance number!"};
    return {true, {}};
}
