#include "configurator/pages/clock/clock_page.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/io/control/rtc_gear_settings.h"
#include "configurator/pages/clock/clock_astro_table.h"
#include "configurator/pages/framework/clock_panels.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/products/features.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/window_notice.h"

#include <optional>
#include <stdexcept>

namespace {

// Firmware features of the clock's catalogue rows.
constexpr int coordinates_feature = 44;
constexpr int time_zone_feature = 45;
constexpr int sun_feature = 47;

}  // namespace

dali_rtc_page::dali_rtc_page(CommonDeviceMainPage* page, QWidget* parent) : base_modular_device_panel(page, parent)
{
    setObjectName(rtc_page_object_name);
    subpage_id = clock_page_id::scheduler;
    // The empty child dialog the page is made from (shared with other
    // modular pages): 414 x 128 dialog units of Segoe UI 9 until its panels
    // are laid out.
    apply_dialog_template(this, modular_page_template);
}

void dali_rtc_page::get_panel_list(std::vector<panel_entry>& list)
{
    // The catalogue's feature table, asked for the parent page's device.
    const std::shared_ptr<CDALIDevice> device = get_device();
    // The list and the editor take the full width, the time zone and the
    // coordinates half of it each, side by side under the editor. The
    // modular layout places the panels by their order keys, so the two
    // half-width panels take keys after the editor's.
    list.push_back({dali_rtc_schedules_list_panel::panel_id, 10});
    list.push_back({dali_rtc_schedule_entry_panel::panel_id, 11});
    if (device_ptr_supports_feature(device, time_zone_feature) && device_ptr_supports_feature(device, coordinates_feature))
        list.push_back({dali_rtc_utc_panel::panel_id, 12});
    if (device_ptr_supports_feature(device, sun_feature)) list.push_back({dali_rtc_coordinates_panel::panel_id, 13});
}

void dali_rtc_page::on_subpanel_changed(intptr_t wparam, intptr_t lparam)
{
    if (wparam == clock_panel_resource::schedules_list) {
        const auto it = created().find(dali_rtc_schedule_entry_panel::panel_id);
        if (it == created().end()) return;
        if (auto* editor = dynamic_cast<dali_rtc_schedule_entry_panel*>(it->second.get()))
            editor->load_entry(lparam < 0 ? std::nullopt : std::optional<uint8_t>(static_cast<uint8_t>(lparam & 0xFF)));
        return;
    }
    if (wparam == clock_panel_resource::schedule_entry) {
        const auto it = created().find(dali_rtc_schedules_list_panel::panel_id);
        if (it != created().end())
            if (auto* list = dynamic_cast<dali_rtc_schedules_list_panel*>(it->second.get()))
                list->entry_changed(static_cast<unsigned>(lparam & 0xFF));
    }
    notify_modified();
}

void dali_rtc_page::on_location_applied(intptr_t wparam, intptr_t lparam)
{
    if (wparam != 1) return;
    try {
        if (auto* utc = dynamic_cast<dali_rtc_utc_panel*>(get_or_create_panel(dali_rtc_utc_panel::panel_id).get()))
            utc->apply_location(static_cast<int8_t>((lparam >> 8) & 0xFF), (lparam & 0xFF) == 1);
    } catch (const std::runtime_error&) {
        // No time-zone panel registered: nothing to show the offset in.
    }
}

bool dali_rtc_page::event(QEvent* e)
{
    if (e->type() == QEvent::User + rtc_page_message::location_result) {
        const auto* notice = dynamic_cast<window_notice*>(e);
        on_location_applied(notice ? notice->wparam : 0, notice ? notice->lparam : 0);
        return true;
    }
    return base_modular_device_panel::event(e);
}

void install_clock_pages()
{
    install_clock_astro_services();
    // The older clock settings, read only from older network files, are
    // known to the adapters by their class until they are converted.
    settings_families().add("DALIRTC_DeviceSettings", family_of<DALIRTC_DeviceSettings>());
    register_subpage_factory(clock_page_id::scheduler, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new dali_rtc_page(page, page->panel_area());
    });
}
