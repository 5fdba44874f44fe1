/*
 * Plugs the multi-device pages into the framework by filling hook objects and registering
 * factories; apart from that it holds only the two type lists. Nothing is opened here: the stored
 * callbacks run later, when a device or tree item has to be matched, a page made or settings
 * shared. The three install functions are separate so that start-up code can place each one in the
 * order it needs. The type lists are reached through one shared accessor, which the page
 * predicates call again at every match.
 */
#include "configurator/pages/multi_device/multi_device_pages.h"

#include <algorithm>

#include "configurator/gateways/plc_network.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/multi_device/kolm_page.h"
#include "configurator/pages/multi_device/multi_device_main_page.h"
#include "configurator/pages/multi_device/multichannel_dimmer_settings.h"
#include "configurator/pages/multi_device/oper_mode_panel.h"
#include "configurator/pages/multi_device/pcmm_settings.h"
#include "configurator/pages/multi_device/plcnext_page.h"
#include "configurator/pages/multi_device/reset_behavior_panel.h"
#include "configurator/pages/multi_device/sequencer_sd_page.h"
#include "configurator/pages/multi_device/task_edit_dialog.h"
#include "configurator/pages/multi_device/vaveze_zazo_panels.h"
#include "configurator/settings/settings_factory.h"

// The object is built on the first call and shared from then on, so a change made through the
// reference is seen by every later match.
special_page_types& special_page_type_hooks()
{
    static special_page_types types;
    return types;
}

namespace {
bool listed(const std::vector<int>& types, int type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}
}  // namespace

void install_multi_device_special_pages()
{
    VavezeZazoIndicatorsPanel::register_factory();
    VavezeZazoPanel::register_factory();
    reset_behavior_panel::register_factory();
    install_plcnext_page();
}

void install_special_type_pages()
{
    // The predicate looks the list up when it is asked and captures no copy, so the types may be
    // filled in after this registration. With kolm = {7}, a device of type 7 matches and one of
    // type 8 does not.
    add_device_page_kind({5, 134, [](CDALIDevice& device) { return listed(special_page_type_hooks().kolm, device.type); },
                          [] { return static_cast<BaseDevicePage*>(new KOLMProperties); }});
    add_device_page_kind({23, 266, [](CDALIDevice& device) { return listed(special_page_type_hooks().sequencer_sd, device.type); },
                          [] { return static_cast<BaseDevicePage*>(new SequencerSDPage); }});
}

void install_multi_device_pages(platform::archive_class_registry& classes)
{
    device_main_page_services& pages = device_main_page_hooks();
    pages.make_page = [](QWidget* parent) -> BaseDevicePage* { return new MultiDeviceMainPage(parent); };
    pages.serves = [](CDALIDevice& device) { return multi_device_page_serves(device); };
    pages.serves_item = multi_device_page_serves_item;

    register_oper_mode_panels();
    install_task_edit_dialog();
    register_pcmm_archive_class(classes);
    register_multichannel_dimmer_settings(settings_classes(), classes);
    // The parts of a multi-channel dimmer are one physical device: they hold
    // the very same bank images and flag word; each keeps its channel's own
    // gear values (objects are kept, the pages hold them).
    tree_services().share_settings = [other = tree_services().share_settings](CDALIDevice& target, const CDALIDevice& source) {
        // A device without settings casts to null here and so takes the fallback below, as does a
        // pair where just one side is a multi-channel dimmer.
        auto* into = dynamic_cast<MultiChannelDimmer_DeviceSettings*>(target.settings.get());
        const auto* from = dynamic_cast<const MultiChannelDimmer_DeviceSettings*>(source.settings.get());
        if (into && from) {
            into->share_images_of(*from);
            return;
        }
        // The handler that was set before this one, captured before the assignment replaced it,
        // still serves all other pairs. Without an earlier handler nothing is shared.
        if (other) other(target, source);
    };
    // Each call makes a new settings object, so networks don't share one through this hook.
    plc_network_hooks().make_mm_settings = [] { return std::make_shared<PCMMSettings>(); };
}
