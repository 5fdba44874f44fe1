#include "configurator/pages/framework/page_host.h"

#include <QTimer>
#include <QVBoxLayout>

#include "configurator/adapters/gear_adapters.h"
#include "configurator/app/device_tree_bar.h"
#include "configurator/app/main_window.h"
#include "configurator/app/offline_state.h"
#include "configurator/app/presdan_document.h"
#include "configurator/app/profile_settings.h"
#include "configurator/app/property_view.h"
#include "configurator/app/property_view_logic.h"
#include "configurator/bus/sim_bus.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/gateways/pages/hollin_page.h"
#include "configurator/io/dali2_device_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/dt8_scenes_panel.h"
#include "configurator/pages/framework/gear_panels.h"
#include "configurator/pages/framework/read_all_dialog.h"
#include "configurator/pages/framework/slider_panels.h"
#include "configurator/pages/framework/tc_limits_panel.h"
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

namespace {

// The gateway pages are plain widgets with their own Read and Write; the
// property view takes them in this frame.
class gateway_page_frame : public property_page {
public:
    explicit gateway_page_frame(QWidget* parent) : property_page(parent)
    {
        setObjectName("gateway_page_frame");
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
    }
    void host(QWidget* page) { layout_->addWidget(page); }

private:
    QVBoxLayout* layout_;
};

property_page* make_gateway_page(const tree_item_record& record, CDALIPresdanDoc& doc, QWidget* parent)
{
    const auto& make = gateway_page_hooks().make_page;
    if (!make) return nullptr;
    std::shared_ptr<CDALIDevice> node;
    if (record.kind == tree_item_kind::device) {
        if (record.device_id != 0) node = find_device_in_networks(record.device_id);
    } else if (record.kind == tree_item_kind::network || record.kind == tree_item_kind::multi_line_gateway ||
               record.kind == tree_item_kind::gateway_line) {
        if (record.network_id != 0) node = doc.list.find_network_by_id(record.network_id);
    }
    if (!node) return nullptr;
    auto* frame = new gateway_page_frame(parent);
    QWidget* page = make(std::move(node), frame);
    if (!page) {
        delete frame;
        return nullptr;
    }
    frame->host(page);
    return frame;
}

}  // namespace

property_page* make_device_page(const tree_item_record& record, CDALIPresdanDoc& doc, CDALIPresdanPropView& view,
                                QWidget* parent)
{
    if (property_page* gateway = make_gateway_page(record, doc, parent)) return gateway;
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
        services.device_io = [](CDALIDevice& device) -> std::shared_ptr<BaseDeviceIO> {
            if (dynamic_cast<BaseDALI2DeviceSettings*>(device.settings.get())) return std::make_shared<BaseDALI2DeviceIO>();
            return nullptr;
        };
    }
    register_gear_panels();
    register_clock_panels();
    register_slider_panels();
    register_tc_limits_panel();
    register_dt8_scenes_panel();
    install_gateway_pages();
    property_page_hooks().make_page = make_device_page;
    // "Alle lesen…" reads the selected network, or every network of the
    // document when the dialog's box says so.
    bus_tool_hooks().read_all = [](QWidget* parent, const std::shared_ptr<CDALINetwork>& network) {
        if (!network) return;
        std::vector<std::shared_ptr<CDALINetwork>> all;
        if (DALINetworkList* list = io_document_networks()) {
            std::lock_guard guard(list->mutex);
            all = list->networks;
        }
        if (all.empty()) all.push_back(network);
        bus_read_all_dialog dialog(network, std::move(all), parent);
        dialog.exec();
    };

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

void attach_pages_to_main_window(presdan_main_window& window)
{
    QPointer<presdan_main_window> guard(&window);
    // Pages ask from their workers too: the work is queued to the window.
    auto on_window = [guard](std::function<void(presdan_main_window&)> work) {
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, work = std::move(work)] {
                if (guard) work(*guard);
            },
            Qt::QueuedConnection);
    };
    page_framework_services& services = page_services();
    services.repaint_tree = [on_window] {
        on_window([](presdan_main_window& w) {
            if (QWidget* tree = w.tree_bar() ? w.tree_bar()->tree().widget() : nullptr) tree->update();
        });
    };
    services.rebuild_tree = [on_window](int, uint32_t device_id) {
        on_window([device_id](presdan_main_window& w) {
            w.rebuild_tree();
            if (device_id == 0) return;
            if (const std::shared_ptr<CDALIDevice> device = find_device_in_networks(device_id))
                if (const std::shared_ptr<CDALINetwork> network = device->get_network()) w.select_network(network->id);
        });
    };
    services.view_refresh = [on_window] {
        on_window([](presdan_main_window& w) {
            if (CDALIPresdanPropView* view = w.property_view()) view->update_device_view();
        });
    };
    // After an interface update the property view shows the interface anew.
    firmware_dialog_hooks().make_environment = [make = firmware_dialog_hooks().make_environment,
                                                refresh = services.view_refresh] {
        updater_environment env = make ? make() : default_updater_environment();
        env.refresh_property_view = refresh;
        return env;
    };
}
