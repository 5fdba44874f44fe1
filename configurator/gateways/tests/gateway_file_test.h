#pragma once
// Network files of the gateway networks, written and read back with every
// archive class the configurator registers; bus-server ports never open, so
// nothing reaches a bus.

#include <gtest/gtest.h>

#include <vector>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/document/network_file.h"
#include "configurator/gateways/gateway_services.h"
#include "configurator/model/dali_device.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "platform/archive/archive_object.h"

inline const platform::archive_class_registry& gateway_archive_classes()
{
    static const platform::archive_class_registry* registry = [] {
        auto* r = new platform::archive_class_registry;
        register_model_archive_classes(*r);
        register_settings_archive_classes(*r);
        register_bus_io_archive_classes(*r);
        register_gateway_archive_classes(*r);
        return r;
    }();
    return *registry;
}

class gateway_file_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_bus_services();
        install_bus_settings_factory();
        network_binding_hooks().open_port = [](Braxmoor&, int32_t) { return -1; };
        install_gateway_networks();
    }
    void TearDown() override { gateway_file_hooks() = {}; }

    network_list read(const std::vector<uint8_t>& file, network_list target = {})
    {
        network_read_options o;
        o.classes = &gateway_archive_classes();
        return read_network_file(file, std::move(target), o);
    }
    // The message id the file is refused with; 0 when it reads.
    unsigned refusal(const std::vector<uint8_t>& file)
    {
        try {
            read(file);
        } catch (const network_file_error& e) {
            return e.message_id();
        }
        return 0;
    }
};
