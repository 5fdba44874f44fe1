#pragma once
// The simulated twin of an offline device: made by the simulated family
// registered for its class name (or the nearest family of the tree), given
// the identification the node carries, and registered with the parent's
// virtual bus. Kept apart from the builders, whose settings classes and the
// simulated devices name their cells alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configurator/catalogue/offline_builders.h"

struct offline_twin_spec {
    std::string_view class_name;
    bool gear = false;
    int parameter = 0;
    uint32_t firmware = 0;  // composite, written into bank 0 when nonzero
};

struct offline_twin_identity {
    uint64_t identification = 0;
    uint8_t short_address = 0;
    std::optional<uint8_t> product_code;
    std::optional<int32_t> article;
    std::optional<std::string> suffix;
    std::optional<uint64_t> gtin;
    std::optional<std::pair<uint8_t, uint8_t>> hardware;  // major, revision letter
    std::optional<production_date> date;
    // A multi-channel dimmer's channel addresses (255: none); empty: the
    // short address alone, for the first channel.
    std::vector<uint8_t> channel_addresses;
};

// False when the parent is not on the virtual bus (nothing made).
bool place_offline_twin(CDALIDevice& parent, const offline_twin_spec& spec, const offline_twin_identity& identity);
