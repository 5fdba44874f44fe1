#pragma once
// The product data the simulated devices carry (article numbers, GTINs,
// firmware and hardware versions, the instances of control devices), in one
// table that the device catalogue is to share, and the builders that make a
// simulated device of a row and place it on a virtual bus.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "configurator/bus/sim_bus.h"

class CDALINetwork;

struct sim_article {
    enum kind_t : uint8_t { dali2_gear, control_device, tunable_white_converter, composite_dimmer };
    int32_t article_number;
    const char* article_suffix;
    uint64_t gtin;
    uint8_t firmware_major, firmware_minor;
    uint8_t hardware_major, hardware_minor;
    kind_t kind;
    // Control devices: instance type and resolution of each instance; type
    // 255 ends the list.
    struct instance_row {
        uint8_t type;
        uint8_t resolution;
    };
    instance_row instances[4];
    const wchar_t* name;
};

std::span<const sim_article> sim_catalogue();

// What the set-up of a multi-channel dimmer works from: its hardware kind,
// the number of channels, the operating type it leaves the factory in and
// those it offers (bit t - 0x90), a further hardware byte, the colour
// family (0x20 tunable white, 0x80 RGB(W), 0 none) and the number of
// channels enabled at delivery.
struct dimmer_variant {
    uint8_t kind = 0, channels = 0, default_type = 0, type_mask = 0, hardware = 4, colour_family = 0,
            enabled_channels = 0;
    // The article that also marks bank 0 cell 0xA9.
    bool marked = false;
};
// The dimmer of an article number and suffix text (some articles are told
// apart by markers in the suffix, one by the flag); an unknown article or
// suffix gives a variant without channels.
dimmer_variant get_dimmer_variant(int32_t article_number, std::string_view article_suffix, bool flag);
const sim_article* find_sim_article(int32_t article_number);
const sim_article* find_sim_article_by_gtin(uint64_t gtin);
// The device class and type id of the tree node a device of the row gets.
int sim_article_device_class(const sim_article& article);
int32_t sim_article_node_type(const sim_article& article);

// The product data of the maker's DALI-2 gear families by class name and
// variant: article number, GTIN and article suffix; zeros for a variant the
// table does not know.
struct sim_gear_identity {
    uint32_t article_number = 0;
    uint64_t gtin = 0;
    const char* suffix = "";
};
sim_gear_identity find_gear_identity(std::string_view family, int variant);

// What a device found on the bus told of its identity (an unset field was
// not told).
struct twin_identity_probe {
    int device_class = 0;
    std::optional<int64_t> article;
    std::optional<std::string_view> suffix;
    std::optional<uint64_t> gtin;
};
// The type id of the tree node that a twin with this identity stands for
// (rows of the same article are told apart by suffix and GTIN; the device
// class must agree); -1 when no row fits or the rows that fit stand for
// different types.
int32_t find_twin_node_type(const twin_identity_probe& probe);

// ZERA luminaires with DALI sockets: the number of sockets and the GTIN
// their sockets carry, by the luminaire's GTIN.
struct zera_luminaire {
    uint64_t gtin;
    uint8_t sockets;
    uint64_t socket_gtin;
};
std::span<const zera_luminaire> zera_luminaires();
const zera_luminaire* find_zera_luminaire(uint64_t gtin);

// A simulated device of the row at the short address with the
// identification number, its banks filled from the row.
std::unique_ptr<SimDeviceInterface> build_simulated_device(const sim_article& article, uint8_t short_address,
                                                           uint64_t identification);

// Places one device of each catalogue row on the network's virtual bus, at
// the short addresses from first_address on, with a tree node for each.
// Nothing when the network is not on the virtual bus.
void add_catalogue_devices(CDALINetwork& network, uint8_t first_address = 0);
