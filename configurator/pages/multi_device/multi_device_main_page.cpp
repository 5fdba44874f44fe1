#include "configurator/pages/multi_device/multi_device_main_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QScopeGuard>
#include <QTabBar>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/control_settings.h"
#include "configurator/adapters/feature_adapters.h"
#include "configurator/io/base_device_io.h"
#include "configurator/io/io_factory.h"
#include "configurator/model/base_device_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/pages/framework/gear_tool_panel.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/settings/dali2_control_settings.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"
#include "platform/logging/logger.h"

namespace {

constexpr int gear_tool_panel_id = 79;
constexpr int validity_written = 1;

bool registered(int subpage_id) { return subpage_id > 1 && find_subpage_factory(static_cast<unsigned>(subpage_id)); }

constexpr int group_subpage = 63;

constexpr int rotary_nfc_button_type = 430;
// "Allgemein" of the control devices: about the whole device.
constexpr int general_tab_id = 1001;

constexpr int rs232_interface = 19, dali2_usb_on_com_port = 20;
constexpr int rs232_interface_node = 444, dali2_usb_on_com_port_node = 458;

}  // namespace

multi_device_page_services& multi_device_page_hooks()
{
    static multi_device_page_services services;
    return services;
}

MultiDeviceMainPage::MultiDeviceMainPage(QWidget* parent) : dali_gear_main_page(parent)
{
    // It keeps the gear page's object name: for control gear it is that page,
    // and the windows find the main page by it.
    // The information panel takes the header's place above the tabs.
    info_panel_ = new DeviceInfoPanel(this, this);
    apply_dialog_template(info_panel_, {450, 388, 66, L"Segoe UI", 9});
    if (layout()) delete layout()->replaceWidget(info_header, info_panel_);
    without_device_info_header();
    info_panel_->hide();
}

MultiDeviceMainPage::~MultiDeviceMainPage() = default;

bool MultiDeviceMainPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // A DALI-2 control device not read yet gets the settings its class
    // keeps (the factory's, else the general control-device settings), so
    // that its first read has somewhere to go.
    if (const std::shared_ptr<CDALIDevice> device = id != 0 ? find_device_in_networks(id) : nullptr;
        device && device->device_class == device_class::dali2_control_device && !device->settings) {
        std::shared_ptr<BaseDeviceSettings> made = create_device_settings_shared(device);
        if (!made) made = std::make_shared<BaseDALI2ControlDeviceSettings>();
        device->settings = std::move(made);
    }
    // A soft-start device found while its type was unknown holds the general
    // settings: it gets its own before the page shows any of them.
    if (const std::shared_ptr<CDALIDevice> device = id != 0 ? find_device_in_networks(id) : nullptr; device)
        adopt_softstart_settings(*device);
    // Settings imported into the device and not yet written: the page does
    // not read over them, and its next write sends them all.
    if (const std::shared_ptr<CDALIDevice> device = id != 0 ? find_device_in_networks(id) : nullptr;
        device && device->settings && device->settings->pending_write) {
        device->full_write_pending = true;
        device->imported_settings = true;
    }
    // A bus node takes the device-type id of its interface before its tabs
    // are chosen.
    if (id == 0 && held && item_kind != 3 && item_kind != 4) adopt_interface_device_type(*held);
    // The read on activation is the page host's, once the page is shown;
    // nothing in the program asks to skip it, so no one-shot flag is kept.
    dali_gear_main_page::activate(id, std::move(held));
    // The tree's group folders list the device as its groups are now (a
    // read elsewhere may have changed them).
    const bool has_device = get_device() != nullptr;
    if (has_device) update_tree_group_items();
    // The tabs the settings held call for are there before the host sizes
    // the page; the read that follows builds them again from what it read.
    // With neither a device nor a network the list is empty, so no tab of
    // the item before is left standing. Waiting for the read would leave the
    // page with no tab at all, nothing to edit, where that read never ends
    // on this page (refused while another dialog of the page is open).
    rebuild_tabs();
    return has_device || get_network() != nullptr;
}

void MultiDeviceMainPage::refresh_page()
{
    // The framework loads every panel with 0; a sub-page shared by several
    // tabs (sequences, rooms, sensor kinds) asks get_current_tab_id itself.
    dali_gear_main_page::refresh_page();
    if (info_panel_ && info_panel_->isVisibleTo(this)) info_panel_->load_from_settings(0);
    update_device_picture();
}

void MultiDeviceMainPage::update_device_view()
{
    dali_gear_main_page::update_device_view();
    if (info_panel_) info_panel_->update_device_view();
}

void MultiDeviceMainPage::update_device_picture()
{
    if (!page_draws_picture_) {
        // The sub-pages of these devices draw the picture themselves; the
        // page's own box is left empty rather than showing the item before.
        if (CPictureCtrl* control = device_picture()) control->remove_all_pictures();
        std::vector<DeviceSubpageInterface*> told;
        for (DeviceSubpageInterface* panel : tab_panels()) {
            if (!panel || std::find(told.begin(), told.end(), panel) != told.end()) continue;
            told.push_back(panel);
            page_notice notice(picture_notice, 0, 0);
            QCoreApplication::sendEvent(panel->widget(), &notice);
        }
        return;
    }
    CPictureCtrl* control = device_picture();
    if (!control) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    const int tab = get_current_tab_id();
    int item = 0;
    // The picture's part number: the item a sub-page has selected, else the
    // device's own part unless the tab is about the whole device. The
    // picture takes the part to mark with each drawing, so the device holds
    // no highlight of its own that would need restoring afterwards.
    int part = 0;
    if (DeviceSubpageInterface* current = tab == no_tab_selected ? nullptr : get_current_panel();
        current && current->get_selected_item(item))
        part = item + 1;
    else if (device && tab != no_tab_selected && !extended_mode() && tab != general_tab_id)
        part = device->part_index();
    set_device_or_network_picture(*control, part, 0);
}

int MultiDeviceMainPage::get_current_tab_id() const
{
    const int index = tab_bar()->currentIndex();
    const auto it = tab_ids_.find(index);
    return index < 0 || it == tab_ids_.end() ? no_tab_selected : it->second;
}

bool MultiDeviceMainPage::get_current_tab(int& subpage_id, int& tab_id) const
{
    tab_id = get_current_tab_id();
    if (tab_id == no_tab_selected) return false;
    subpage_id = get_current_panel_id();
    return true;
}

std::vector<int> MultiDeviceMainPage::shown_tab_ids() const
{
    std::vector<int> ids;
    for (const auto& [index, id] : tab_ids_) ids.push_back(id);
    return ids;
}

bool MultiDeviceMainPage::select_tab_by_id(int tab_id)
{
    for (const auto& [index, id] : tab_ids_)
        if (id == tab_id) {
            const bool was_selecting = std::exchange(selecting_tab_, true);
            const auto done = qScopeGuard([&] { selecting_tab_ = was_selecting; });
            if (tab_bar()->currentIndex() == index)
                create_tab_subpages();
            else
                tab_bar()->setCurrentIndex(index);
            return true;
        }
    return false;
}

void MultiDeviceMainPage::build_tab_list(std::vector<tab_descriptor>& out, bool& page_draws_picture) const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const std::shared_ptr<CDALINetwork> net = get_network();
    tab_list list = ::build_tab_list(device_facts_of(item_kind, device.get(), device ? nullptr : net.get()));
    out = std::move(list.entries);
    page_draws_picture = list.page_draws_picture;
}

void MultiDeviceMainPage::rebuild_tabs()
{
    const int previous = get_current_tab_id();
    const std::shared_ptr<CDALIDevice> device = get_device();
    tabs_ = {};
    if (device && item_kind != 3 && item_kind != 4)
        if (BaseDeviceSettings* edit = ::get_device_settings(*device))
            settle_plain_sensor(device_facts_of(item_kind, device.get(), nullptr), *edit);
    build_tab_list(tabs_.entries, tabs_.page_draws_picture);
    page_draws_picture_ = tabs_.page_draws_picture;
    tab_ids_.clear();
    tool_panel_ids_.clear();

    // A single untitled entry (a device with parts of type 427) shows only
    // the picture.
    const bool picture_only = tabs_.entries.size() == 1 && tabs_.entries.front().subpage_id == 1;
    std::vector<tab_entry> shown;
    std::vector<int> ids;
    int default_id = no_tab_selected;
    for (const tab_descriptor& d : tabs_.entries) {
        if (picture_only) break;
        if (d.is_tool_panel) {
            tool_panel_ids_.push_back(d.subpage_id);
            continue;
        }
        // A tab whose sub-page no library has registered (the push-button
        // coupler's keys, or a family not built in) is still there and shows
        // no panel: the tab set and its default follow the device type alone.
        shown.push_back({d.title, d.subpage_id});
        ids.push_back(d.tab_id);
        if (d.is_default && default_id == no_tab_selected) default_id = d.tab_id;
    }
    // This page is also the main page of plain control gear (types the
    // table does not list): without a tab it would show nothing to edit, so
    // such gear keeps the gear page's parameters and tool.
    if (shown.empty() && !picture_only && device && device->device_class == device_class::control_gear &&
        registered(page_panel_id::common_gear_parameters)) {
        shown.push_back({L"Parameter", page_panel_id::common_gear_parameters});
        ids.push_back(1016);
        default_id = 1016;
        if (std::find(tool_panel_ids_.begin(), tool_panel_ids_.end(), gear_tool_panel_id) == tool_panel_ids_.end())
            tool_panel_ids_.push_back(gear_tool_panel_id);
    }
    // The same tabs as shown: the panels stay as they are.
    bool same = shown.size() == shown_.size() && static_cast<int>(shown.size()) == tab_bar()->count();
    for (size_t i = 0; same && i < shown.size(); ++i)
        same = shown_[i].text == shown[i].text && shown_[i].panel_id == shown[i].panel_id;
    if (!same) set_tabs(shown);
    shown_ = shown;
    for (size_t i = 0; i < ids.size(); ++i) tab_ids_[static_cast<int>(i)] = ids[i];
    tab_bar()->setVisible(!picture_only);
    // A group node shows its tab alone, without the picture; every other
    // item shows both, also where the sub-pages draw the picture themselves.
    const bool group_node = !tabs_.entries.empty() && tabs_.entries.front().subpage_id == group_subpage;
    if (device_picture()) device_picture()->setVisible(!group_node);
    // The information panel describes the device, or without one the
    // network node; a group node shows its tab alone.
    const bool info_shown = (device || get_network()) && item_kind != 3 && item_kind != 4;
    if (info_panel_) {
        info_panel_->setVisible(info_shown);
        if (info_shown) info_panel_->load_from_settings(0);
    }
    if (picture_only) update_device_picture();

    if (std::find(ids.begin(), ids.end(), previous) != ids.end())
        select_tab_by_id(previous);
    else if (default_id != no_tab_selected)
        select_tab_by_id(default_id);
    else if (!ids.empty())
        select_tab_by_id(ids.front());

    const bool gear_tool =
        std::find(tool_panel_ids_.begin(), tool_panel_ids_.end(), gear_tool_panel_id) != tool_panel_ids_.end();
    if (tool_panel()) tool_panel()->widget()->setVisible(gear_tool);
    update_tool_panels();
    // The page's size follows the new tabs now, before the host places it.
    relayout_page();
    if (layout()) layout()->activate();
    updateGeometry();
}

bool MultiDeviceMainPage::on_tab_changing()
{
    if (selecting_tab_) return true;
    return store_current_subpage();
}

bool MultiDeviceMainPage::store_current_subpage()
{
    DeviceSubpageInterface* shown = shown_panel();
    if (!shown) return true;
    if (!shown->store_to_settings(0)) return false;
    if (shown->modified) modified = 1;
    return true;
}

void MultiDeviceMainPage::update_tool_panels()
{
    for (int id : tool_panel_ids_) {
        if (id == gear_tool_panel_id || tool_panels_.count(id)) continue;
        const subpage_factory* make = find_subpage_factory(static_cast<unsigned>(id));
        DeviceSubpageInterface* made = make ? (*make)(this) : nullptr;
        if (!made) continue;  // no library has registered it yet
        // The tools column's layout stacks the panels below the picture,
        // centred and 4 dialog units apart, and keeps them so when the page
        // is resized.
        made->widget()->setParent(tools_area());
        tools_area()->layout()->addWidget(made->widget());
        tool_panels_[id] = made;
    }
    for (const auto& [id, panel] : tool_panels_) {
        const bool listed = std::find(tool_panel_ids_.begin(), tool_panel_ids_.end(), id) != tool_panel_ids_.end();
        panel->show(listed);
        if (listed) panel->load_from_settings(0);
    }
}

DeviceSubpageInterface* MultiDeviceMainPage::tool_panel_of(int id) const
{
    const auto found = tool_panels_.find(id);
    return found == tool_panels_.end() ? nullptr : found->second;
}

bool MultiDeviceMainPage::presets_offered() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || device->type != rotary_nfc_button_type || !device->settings || !multi_device_page_hooks().open_touch_presets)
        return false;
    if (std::string_view(device->settings->GetRuntimeClass()->m_lpszClassName) != "DALIROTNFCBtn_DeviceSettings")
        return false;
    // The settings' mode value for the touch presets must allow them (5; a
    // value the settings do not hold counts as 5).
    return rot_nfc_presets_adapter(device).has_touch_presets();
}

void MultiDeviceMainPage::bus_command(int command)
{
    if (command != presets_command) {
        dali_gear_main_page::bus_command(command);
        return;
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!presets_offered() || !device) return;
    // The dialog changes the page's edit copy; the next Write sends it. It
    // opens through the page's hook rather than the presets adapter: the
    // hook carries the page as the modal dialog's parent, and the type-430
    // check is made in presets_offered above.
    if (multi_device_page_hooks().open_touch_presets(*this, device) != 1) return;
    // The dialog has changed the page's edit copy itself: copying the
    // device's settings over it (the backup of the edits) would drop what
    // the user just chose. The edit copy holds changes for the device now,
    // also when the page's own flag is cleared before the write; the panels
    // show it anew and the page is marked modified after that.
    if (device->settings_backup) device->settings_backup->pending_write = true;
    refresh_page();
    on_panel_modified();
}

bool MultiDeviceMainPage::event(QEvent* e)
{
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + rebuild_tabs_notice)) {
        // The shown tab's edits are stored before its panel may go (the
        // other tabs stored theirs when the user left them). The messages
        // that store collected are dropped (the rebuild is no write), and
        // the panels load again, since new ones show nothing.
        const bool was_modified = is_modified();
        const bool stored = store_current_subpage();
        while (!pop_store_error().empty()) {
        }
        // An edit the shown tab refuses to store would be lost with the
        // reload: the tabs stay as they are, and the refusal is told when
        // the user applies or leaves the tab.
        if (DeviceSubpageInterface* shown = shown_panel(); !stored && shown && shown->modified) return true;
        rebuild_tabs();
        refresh_page();
        // The edits stored before the rebuild still wait for the write.
        if (was_modified) on_panel_modified();
        return true;
    }
    if (e->type() == static_cast<QEvent::Type>(QEvent::User + picture_notice)) {
        update_device_picture();
        return true;
    }
    return dali_gear_main_page::event(e);
}

void MultiDeviceMainPage::on_read_finished()
{
    rebuild_tabs();
    dali_gear_main_page::on_read_finished();
    rebuild_tabs();
}

bool MultiDeviceMainPage::is_modified() const
{
    if (CommonDeviceMainPage::is_modified()) return true;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return false;
    return (device->settings && device->settings->pending_write) ||
           (device->settings_backup && device->settings_backup->pending_write);
}

bool MultiDeviceMainPage::query_close()
{
    // Only a modified page asks: the framework keeps no one-shot flag that
    // would let a page be left without its edits being asked about.
    if (!is_modified()) return true;
    const int answer = app_message_box(
        page_text(1505, L"Möchten Sie Ihre Änderungen übernehmen, bevor Sie fortfahren?"), MB_YESNOCANCEL | MB_ICONQUESTION,
        0, this);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        // A failed write keeps the page and its edits: the user may try
        // again or drop them.
        if (!apply_changes()) return false;
    } else if (const std::shared_ptr<CDALIDevice> device = get_device()) {
        // The edits are dropped whichever item the tree selects by now: the
        // user declined them, and kept they would go out with a later write.
        reset_edit_settings(*device);
        if (device->settings && device->settings->pending_write) {
            // The imported settings are dropped as well. What the device
            // held before them is no longer here: the settings ask for a
            // read of the device, which the next activation makes.
            device->settings->pending_write = false;
            device->settings->set_read_required();
            device->imported_settings = false;
            device->full_write_pending = false;
            reset_edit_settings(*device);
        }
        update_tree_group_items();
    }
    clear_modified_flags();
    return true;
}

bool MultiDeviceMainPage::has_unsaved_changes() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    // Control gear is shown as the gear page shows it: its export takes the
    // settings as they are.
    if (!device || device->device_class == device_class::control_gear) return false;
    return is_modified() || device->imported_settings || device->full_write_pending;
}

bool MultiDeviceMainPage::force_read()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) {
        const std::shared_ptr<CDALINetwork> net = get_network();
        if (!net) return true;
        const std::shared_ptr<base_dali_network_io> io = create_network_io(net);
        return io && io->needs_read();
    }
    if (device->settings && device->settings->pending_write) return false;
    const auto& make = page_services().device_io;
    if (std::shared_ptr<BaseDeviceIO> io = make ? make(*device) : nullptr)
        return extended_mode() ? io->needs_extended_read(*device) : io->needs_read(*device);
    return device->settings ? device->settings->read_required : true;
}

int MultiDeviceMainPage::button_mask() const
{
    if (extended_mode() && shown_tab_ids().empty()) return 0;
    if (!get_device()) {
        const std::shared_ptr<base_dali_network_io> io = get_network() ? create_network_io(get_network()) : nullptr;
        if (!io) return 0;
        return (io->supports_io_action(io_read_variant) ? 2 : 0) | (io->supports_io_action(io_write_alternative) ? 1 : 0);
    }
    return CommonDeviceMainPage::button_mask() | (presets_offered() ? 4 : 0);
}

int MultiDeviceMainPage::read_network()
{
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!net) return 0;
    const std::shared_ptr<base_dali_network_io> io = create_network_io(net);
    if (!io) return 1;  // nothing to read of it
    if (!io->supports_io_action(io_read)) return 0;
    // The network's own progress receiver is the page's for the read and
    // what it was afterwards: left detached, the network's later runs
    // (another page's, the read-all dialog's) would report to no one.
    progress_tracker_scope scope(*net, this);
    io->progress_tracker = this;
    const io_results_t r = io->run_io_actions(io_read);
    if (!io->messages.empty()) io_error_text = io->messages.back();
    return r == io_success ? 1 : 0;
}

int MultiDeviceMainPage::write_network()
{
    const std::shared_ptr<CDALINetwork> net = get_network();
    if (!net) return 0;
    const std::shared_ptr<base_dali_network_io> io = create_network_io(net);
    if (!io) return 1;
    if (!io->supports_io_action(io_write_alternative)) return 0;
    progress_tracker_scope scope(*net, this);
    io->progress_tracker = this;
    const io_results_t r = io->run_io_actions(io_write_alternative);
    if (!io->messages.empty()) io_error_text = io->messages.back();
    return r == io_success ? 1 : 0;
}

int MultiDeviceMainPage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return read_network();
    // Control gear is read as the control devices are: by the kind its I/O
    // runs, the extended kind for the parts of a device with parts.
    // Without a short address the device is never read by broadcast.
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht ausgelesen werden.";
        return 0;
    }
    const auto& make = page_services().device_io;
    const std::shared_ptr<BaseDeviceIO> io = make ? make(*device) : nullptr;
    if (!io) {
        io_error_text = L"Für dieses Gerät gibt es keine Leseroutine.";
        return 0;
    }
    io->option_flag = last_read_forced;
    set_progress_steps(extended_mode() ? io->get_extended_read_step_count(*device) : io->get_read_step_count(*device));
    progress_tracker_scope scope(*device, this);
    io->progress_tracker = this;
    io_results_t r;
    if (extended_mode())
        r = io->supports_io_action(io_read_extended) ? io->run_io_actions(io_read_extended, *device)
                                                     : io->read_device_extended(*device);
    else
        r = io->supports_io_action(io_read) ? io->run_io_actions(io_read, *device) : io->read_device(*device);
    if (!io->messages.empty()) io_error_text = io->messages.back();
    if (!is_io_success(r)) return 0;
    if (device->settings) device->settings->pending_write = false;
    return 1;
}

int MultiDeviceMainPage::do_write_device()
{
    // Offline there is no bus: the edits stay in the document, as written.
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return write_network();
    // Control gear of a device item keeps the gear page's write: every value
    // the page holds goes out, the groups through their own checked write.
    // The gear's run kinds are no write of its values: kind 4 only checks
    // that the gear is there and kind 2 of DALI-2 gear sends its groups
    // alone, so choosing a kind by the pending flag would report edited
    // levels and fades as written while none of them went out.
    // The parts of a device with parts are written by the extended kind.
    if (device->device_class == device_class::control_gear && !extended_mode()) {
        const int written = dali_gear_main_page::do_write_device();
        if (written) device->imported_settings = false;
        return written;
    }
    if (device->short_address >= 64) {
        io_error_text = L"Das Gerät hat keine Kurzadresse und kann nicht geschrieben werden.";
        return 0;
    }
    const std::shared_ptr<BaseDeviceSettings> edit = device->settings_backup;
    const auto& make = page_services().device_io;
    const std::shared_ptr<BaseDeviceIO> io = make ? make(*device) : nullptr;
    if (!edit || !io) {
        io_error_text = L"Für dieses Gerät gibt es keine Schreibroutine.";
        return 0;
    }
    set_progress_steps(extended_mode() ? io->get_extended_write_step_count(*device, *edit)
                                       : io->get_write_step_count(*device, *edit));
    // Edits, imported settings and a full write go out with the write kind;
    // a page without changes only checks the device.
    const bool pending = edit->pending_write || modified != 0 || device->full_write_pending || device->imported_settings;
    io_actions kind = io_write;
    bool by_kind = true;
    if (extended_mode()) {
        kind = io_write_extended;
        by_kind = io->supports_io_action(io_write_extended);
    } else if (io->supports_io_action(io_write_alternative) && !pending && !edit->validity.test(validity_written)) {
        kind = io_write_alternative;
    } else if (io->supports_io_action(io_write)) {
        kind = io_write;
    } else if (io->supports_io_action(io_write_alternative)) {
        kind = io_write_alternative;
    } else {
        by_kind = false;
    }
    progress_tracker_scope scope(*device, this);
    // Only the page hears of the write's steps: the bus node's own receiver
    // is detached for the run and given back afterwards.
    const std::shared_ptr<CDALINetwork> bus = device->get_network();
    std::optional<progress_tracker_scope<CDALINetwork>> bus_scope;
    if (bus) bus_scope.emplace(*bus, nullptr);
    io->progress_tracker = this;
    io_results_t r;
    if (by_kind)
        r = io->run_io_actions(kind, *device);
    else
        r = extended_mode() ? io->write_device_extended(*device, *edit) : io->write_device(*device, *edit);
    if (!io->messages.empty()) io_error_text = io->messages.back();
    // Only a write that did everything counts: a skipped part keeps the
    // changes pending.
    if (r != io_success) return 0;
    edit->pending_write = false;
    edit->validity.reset(validity_written);
    device->imported_settings = false;
    return 1;
}

void adopt_interface_device_type(CDALINetwork& network)
{
    if (is_bus_node_type(network.type)) return;
    if (network.interface_type == rs232_interface) network.type = rs232_interface_node;
    else if (network.interface_type == dali2_usb_on_com_port) network.type = dali2_usb_on_com_port_node;
}

bool multi_device_page_serves(CDALIDevice& device)
{
    if (device.device_class != device_class::dali2_control_device) return false;
    // Settings are made on activation for a device that has none yet.
    if (!device.settings) return true;
    const auto& has_io = page_services().device_io;
    return has_io && has_io(device) != nullptr;
}

bool multi_device_page_serves_item(int item_kind, CDALINetwork* network, CDALIDevice* device)
{
    switch (item_kind) {
    case 3:
    case 4:
    case 6:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
        break;
    case 5:
        if (!device || !(device->is_dali2_dimmer_part() || device->type == 427 || device->type == 475 || device->type == 486))
            return false;
        break;
    default: return false;
    }
    const bool with_device = item_kind == 5 && device;
    if (!with_device && !network) return false;
    if (!with_device && item_kind != 3 && item_kind != 4) adopt_interface_device_type(*network);
    const tab_list tabs = build_tab_list(device_facts_of(item_kind, with_device ? device : nullptr, with_device ? nullptr : network));
    // A single untitled entry (the socket device's parts) shows the picture.
    if (tabs.entries.size() == 1 && tabs.entries.front().subpage_id == 1) return true;
    // Where no library of this build registered any of the item's sub-pages
    // the page would show only empty tabs: the item keeps its summary page.
    return std::any_of(tabs.entries.begin(), tabs.entries.end(), [](const tab_descriptor& d) { return registered(d.subpage_id); });
}
