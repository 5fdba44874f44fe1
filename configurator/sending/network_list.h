#pragma once
// The open document's networks: a vector of shared pointers guarded by a
// recursive mutex that every lookup and change takes.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "configurator/model/dali_network.h"

class DALINetworkList {
public:
    // The network, or gateway line below a network, whose node id is id;
    // empty when none.
    void find_network_by_id(std::shared_ptr<CDALINetwork>& out, uint32_t id) const;
    std::shared_ptr<CDALINetwork> find_network_by_id(uint32_t id) const;
    // The network, or gateway line or PLC bus, that holds the device: the
    // lines are asked before their gateway; empty when none.
    std::shared_ptr<CDALINetwork> find_network_holding_device(uint32_t device_id) const;
    // The device with that id from the first top-level network, in list
    // order, that holds it; empty when none does.
    std::shared_ptr<CDALIDevice> find_device(uint32_t device_id) const;

    mutable std::recursive_mutex mutex;
    std::vector<std::shared_ptr<CDALINetwork>> networks;
};
