#pragma once
// One gear of a family on the simulated bus, in an open document, with
// DALI-2 gear settings (device's and working) and the adapters and gear I/O
// services installed; every frame is recorded in the send path's log form.

#include <memory>
#include <string>
#include <vector>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/dt_settings_access.h"
#include "configurator/io/gear/dt_extension_io.h"
#include "configurator/io/tests/io_test_bus.h"
#include "configurator/settings/dali2_gear_settings.h"

using texts = std::vector<std::string>;

struct gear_test_bench {
    gear_test_bench(std::unique_ptr<SimDeviceInterface> peer, uint8_t short_address, std::vector<uint8_t> types)
    {
        static const bool installed = [] {
            install_adapter_services();
            install_gear_io_services();
            return true;
        }();
        (void)installed;
        bus->slow_mode = false;
        bus->add_device(std::move(peer));
        network->set_bus_interface(bus);
        device = network->get_or_add_sub_device(1, short_address, device_class::control_gear);
        device->set_device_type_list(types);
        device->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        device->settings_backup = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        list.networks.push_back(network);
        set_io_document_networks(&list);
    }
    ~gear_test_bench() { set_io_document_networks(nullptr); }

    BaseDALI2Gear_DeviceSettings& held() { return static_cast<BaseDALI2Gear_DeviceSettings&>(*device->settings); }
    BaseDALI2Gear_DeviceSettings& working()
    {
        return static_cast<BaseDALI2Gear_DeviceSettings&>(*device->settings_backup);
    }
    // The working settings start as a copy of what was read.
    void edit_from_held() { device->settings_backup = std::shared_ptr<BaseDeviceSettings>(device->settings->clone()); }
    texts sent() const { return bus->texts(); }
    void clear() { bus->sent.clear(); }

    std::shared_ptr<recording_sim_bus> bus = std::make_shared<recording_sim_bus>();
    std::shared_ptr<CDALINetwork> network = std::make_shared<CDALINetwork>();
    DALINetworkList list;
    device_ptr device;
};
