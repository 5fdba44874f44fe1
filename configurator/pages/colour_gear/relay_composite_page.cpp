#include "configurator/pages/colour_gear/relay_composite_page.h"

#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/ui/dialog_template.h"

namespace relay_composite {

namespace {

constexpr int reset_behaviour_panel = 9, broadcast_disable_panel = 110, power_up_delay_panel = 137;
constexpr int first_level_slider = 10;
// Bank 0: the index of the logical gear unit within its bus unit.
constexpr size_t logical_unit_cell = 0x1A;

}  // namespace

std::vector<panel_entry> panel_list(const CDALIDevice* device)
{
    std::vector<panel_entry> list = {{reset_behaviour_panel, 4}, {broadcast_disable_panel, 5}, {power_up_delay_panel, 6}};
    if (!device) return list;
    for (const device_ptr& part : device->get_all_device_parts()) {
        const auto* relay = part ? dynamic_cast<const DALI2_RM_DeviceSettings*>(part->settings.get()) : nullptr;
        if (!relay) continue;
        const optional_byte unit = relay->get_memory_bank(0)[logical_unit_cell];
        if (!unit) continue;
        const int channel = unit.value();
        if (channel > 3) continue;
        // The order key: the page lays its panels out by its low byte.
        list.push_back({first_level_slider + channel, static_cast<uint32_t>(first_level_slider + channel)});
    }
    return list;
}

}  // namespace relay_composite

dali2_Kestrum_composite_page::dali2_Kestrum_composite_page(CommonDeviceMainPage* page, QWidget* parent)
    : base_modular_device_panel(page, parent)
{
    setObjectName("relay_composite_page");
    // Dialog 491: an empty 414 x 128 dialog in 9-point "Segoe UI".
    apply_dialog_template(this, {491, 414, 128, L"Segoe UI", 9});
    // The main page picks the tab to show by this id; the simple panels
    // answer 33, so the page answers its own.
    subpage_id = relay_composite::page_id;
}

void dali2_Kestrum_composite_page::get_panel_list(std::vector<panel_entry>& list)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    list = relay_composite::panel_list(device.get());
}

void install_relay_composite_page()
{
    using relay_composite::page_id;
    register_subpage_factory(page_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new dali2_Kestrum_composite_page(page, page->panel_area());
    });
    register_panel_factory(page_id, [](base_modular_device_panel* m) -> DeviceSubpageInterface* {
        auto* p = new dali2_Kestrum_composite_page(m->parent_page, m);
        p->registry_id = page_id;
        return p;
    });
}
