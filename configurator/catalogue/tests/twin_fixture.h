#pragma once
// What the catalogue's twin tests share: a network of the virtual bus that
// I/O steps find by id, the settings classes and catalogue services as the
// program installs them, and the simulated families joined to the offline
// builders as the program joins them.

#include <gtest/gtest.h>

#include <memory>

#include "configurator/bus/sim_bus.h"
#include "configurator/catalogue/catalogue_services.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/io/base_device_io.h"
#include "configurator/model/dali_network.h"
#include "configurator/sending/network_list.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/simulation/sim_families.h"

// A network of its own virtual bus, entered in the document's network list
// while it lasts.
struct virtual_network {
    virtual_network()
    {
        auto bus = std::make_shared<DALISimBus>();
        bus->slow_mode = false;
        sim = bus.get();
        network->set_bus_interface(bus);
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~virtual_network() { set_io_document_networks(nullptr); }
    SimDeviceInterface* last_twin() const { return sim->devices.empty() ? nullptr : sim->devices.back().get(); }
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    DALISimBus* sim = nullptr;
};

class twin_fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_settings_classes(settings_classes());
        install_catalogue_services();
    }
    void SetUp() override
    {
        reset_offline_identification_counter();
        register_simulated_families([](const simulated_twin_request& r) {
            return make_simulated_family(r.class_name, r.parameter, r.identification, r.firmware);
        });
    }
    void TearDown() override { register_simulated_families({}); }
};
