/*
 * Looks up networks and devices by id, holding the list mutex for the whole search and handing out
 * shared pointers, so a result outlives its removal from the list. Network ids are searched depth
 * first through nested networks, while device ids are put to getDevice of the networks. The first
 * match in list order wins.
 */
#include "configurator/sending/network_list.h"

namespace {

// Gateway lines are networks below a network; devices never hold networks
// except through bridges, which hold devices only.
std::shared_ptr<CDALINetwork> find_in(const std::shared_ptr<CDALINetwork>& network, uint32_t id)
{
    // A child that is not a network arrives here as null from the cast below, which ends its
    // branch.
    if (!network) return nullptr;
    if (network->id == id) return network;
    for (const device_ptr& child : network->get_children()) {
        auto line = std::dynamic_pointer_cast<CDALINetwork>(child);
        if (auto found = find_in(line, id)) return found;
    }
    return nullptr;
}

}  // namespace

void DALINetworkList::find_network_by_id(std::shared_ptr<CDALINetwork>& out, uint32_t id) const
{
    out = find_network_by_id(id);
}

std::shared_ptr<CDALINetwork> DALINetworkList::find_network_by_id(uint32_t id) const
{
    std::lock_guard guard(mutex);
    for (const auto& network : networks)
        if (auto found = find_in(network, id)) return found;
    return nullptr;
}

std::shared_ptr<CDALINetwork> DALINetworkList::find_network_holding_device(uint32_t device_id) const
{
    std::lock_guard guard(mutex);
    for (const auto& network : networks) {
        if (!network) continue;
        // Asking the network first would name the gateway whenever its own lookup also reaches
        // into its lines.
        for (const device_ptr& child : network->get_children())
            if (auto line = std::dynamic_pointer_cast<CDALINetwork>(child); line && line->getDevice(device_id)) return line;
        if (network->getDevice(device_id)) return network;
    }
    return nullptr;
}

std::shared_ptr<CDALIDevice> DALINetworkList::find_device(uint32_t device_id) const
{
    std::lock_guard guard(mutex);
    for (const auto& network : networks)
        if (network)
            if (device_ptr device = network->getDevice(device_id)) return device;
    return nullptr;
}
