#include "configurator/pages/framework/page_host.h"

#include <QTimer>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/app/offline_state.h"
#include "configurator/app/presdan_document.h"
#include "configurator/app/profile_settings.h"
#include "configurator/app/property_view.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/io/dali2_device_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/settings/dali2_gear_settings.h"
#include "configurator/simulation/sim_dali2_gear.h"
#include "configurator/simulation/sim_device.h"

bool has_device_page(CDALIDevice& device)
{
    if (device.device_class != device_class::control_gear || !device.settings) return false;
    if (!dali_parameters_adapter(device.settings.get()).is_valid()) return false;
    const auto& make = page_services().device_io;
    return make && make(device) != nullptr;
}

property_page* make_device_page(const tree_item_record& record, CDALIPresdanDoc& doc, CDALIPresdanPropView& view,
                                QWidget* parent)
{
    if (record.kind != tree_item_kind::device || record.device_id == 0) return nullptr;
    const std::shared_ptr<CDALIDevice> device = find_device_in_networks(record.device_id);
    if (!device || !has_device_page(*device)) return nullptr;
    std::shared_ptr<CDALINetwork> network = device->get_network();
    if (!network) network = doc.list.find_network_by_id(record.network_id);
    auto* page = new dali_gear_main_page(parent);
    page->activate(record.device_id, network);
    QPointer<CDALIPresdanPropView> view_guard(&view);
    page->write_button_state = [view_guard](bool allowed) {
        if (!view_guard) return;
        if (allowed)
            view_guard->enable_bus_update_buttons(2);
        else
            view_guard->disable_bus_update_buttons(2);
    };
    // The read on selection runs once the page is shown, from the event
    // loop, not inside the tree's selection change.
    QPointer<dali_gear_main_page> guard(page);
    QTimer::singleShot(0, page, [guard] {
        if (!guard || guard->closing()) return;
        guard->read_device();
        if (guard && !guard->closing()) guard->refresh_page();
    });
    return page;
}

void install_page_framework()
{
    page_framework_services& services = page_services();
    services.work_offline = [] { return work_offline.load(); };
    services.read_devices_on_select = [] { return settings().read_devices_on_select != 0; };
    if (!services.device_io) {
        services.device_io = [](CDALIDevice& device) -> std::unique_ptr<BaseDeviceIO> {
            if (dynamic_cast<BaseDALI2DeviceSettings*>(device.settings.get())) return std::make_unique<BaseDALI2DeviceIO>();
            return nullptr;
        };
    }
    register_gear_panels();
    register_clock_panels();
    property_page_hooks().make_page = make_device_page;

    // The DALI-2 gear that the virtual bus places in a new network carry
    // the DALI-2 gear settings, so that their page opens.
    simulation_hooks().fill_new_virtual_network = [fill = simulation_hooks().fill_new_virtual_network](CDALINetwork& network) {
        if (fill) fill(network);
        auto* bus = dynamic_cast<DALISimBus*>(network.bus_interface.get());
        if (!bus) return;
        for (const auto& sim : bus->devices) {
            auto* gear = dynamic_cast<SimDALI2Gear*>(sim.get());
            if (!gear) continue;
            const device_ptr node = network.get_immediate_sub_device_at_address(gear->get_short_address(), device_class::control_gear);
            if (node && !node->settings) node->settings = std::make_shared<BaseDALI2Gear_DeviceSettings>();
        }
    };
}
