#pragma once
// Networks for the network-file tests, the save helper and the benchmark:
// the archive classes and services a program installs at start-up, and
// documents built the same way in every process.

#include <memory>
#include <string>

#include "configurator/bus/braxmoor.h"
#include "configurator/bus/bus_services.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/bus_io/bus_io.h"
#include "configurator/document/network_file.h"
#include "configurator/model/dali_network.h"
#include "configurator/settings/bus_settings.h"
#include "configurator/settings/expander_settings.h"
#include "configurator/settings/phase_dimmer_settings.h"
#include "configurator/settings/settings_archive_classes.h"
#include "configurator/settings/touch_device_settings.h"
#include "configurator/simulation/sim_device.h"
#include "platform/archive/archive_object.h"

namespace doc_test {

// A new registry of the classes a network file names, as the program's
// start-up registers them (the caller may add a family's own).
inline platform::archive_class_registry* new_class_registry()
{
    auto* r = new platform::archive_class_registry;
    register_model_archive_classes(*r);
    register_settings_archive_classes(*r);
    register_bus_io_archive_classes(*r);
    r->add(DALISimBus::runtime_class);
    register_simulation_classes(*r);
    return r;
}

inline const platform::archive_class_registry& classes()
{
    static const platform::archive_class_registry* registry = new_class_registry();
    return *registry;
}

// Start-up of the services, with ports of file networks never opened (no
// bus server in the tests): they take their identity from the port id.
inline void install_services()
{
    install_bus_services();
    install_bus_settings_factory();
    network_binding_hooks().open_port = [](Braxmoor&, int32_t) { return -1; };
}

inline network_read_options read_options()
{
    network_read_options o;
    o.classes = &classes();
    return o;
}

// A device of each kind built so far: plain gear, the phase dimmer, the
// touch panel, the expander, and a bridge with a device behind it.
inline void add_devices(CDALIDevice& parent, int first_address, int count)
{
    const device_ptr self = parent.shared_from_this();
    for (int i = 0; i < count; ++i) {
        const int a = (first_address + i) % 64;
        auto d = std::make_shared<CDALIDevice>(0, static_cast<uint8_t>(a), 0, 0, self);
        d->name = L"Leuchte " + std::to_wstring(first_address + i);
        d->groups = static_cast<uint16_t>(1u << (i % 16));
        d->scene_levels[static_cast<size_t>(i % 16)] = static_cast<uint8_t>(i * 7);
        d->ident_low = 100000u + static_cast<uint32_t>(i);
        d->set_valid(device_valid::ident | device_valid::random_address);
        switch (i % 5) {
        case 1: d->settings = std::make_shared<DALIPD_DeviceSettings>(); break;
        case 2: d->settings = std::make_shared<DALITouchDeviceSettings>(); break;
        case 3: d->settings = std::make_shared<Expander_DeviceSettings>(); d->device_class = 4; break;
        default: break;
        }
        parent.add_child(d);
    }
    if (count == 0) return;
    auto bridge = std::make_shared<CDALIDevice>(441, 63, 0, 0, self);
    bridge->name = L"Funkbr\u00FCcke";
    parent.add_child(bridge);
    auto behind = std::make_shared<CDALIDevice>(0, 7, 0, 0, bridge);
    behind->name = L"hinter der Br\u00FCcke";
    bridge->add_child(behind);
}

inline std::shared_ptr<CDALINetwork> sim_network(const std::wstring& name, int devices)
{
    auto network = std::make_shared<CDALINetwork>(std::make_shared<DALISimBus>());
    network->name = name;
    network->type = 416;  // what a virtual bus network is given when it is read
    network->set_group_name(2, L"Flur");
    network->set_group_in_use(2, 1);
    network->set_dali24_group_name(5, L"Taster \u00C4");
    add_devices(*network, 0, devices);
    network->refresh_image_index();  // as a load leaves it
    return network;
}

// A network on a bus-server port that is not open (its cached identity).
inline std::shared_ptr<CDALINetwork> server_network(int port_id, int devices)
{
    auto bus = std::make_shared<Braxmoor>();
    bus->set_cached_identity_from_port(port_id);
    auto network = std::make_shared<CDALINetwork>(bus);
    network->name = L"Bus " + std::to_wstring(port_id);
    add_devices(*network, 10, devices);
    network->refresh_image_index();
    return network;
}

}  // namespace doc_test
