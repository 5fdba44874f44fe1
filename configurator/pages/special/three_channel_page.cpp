#include "configurator/pages/special/three_channel_page.h"

#include <QLayout>
#include <QTabBar>

#include <stdexcept>

#include "configurator/ui/dialog_template.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/catalogue/pictures.h"
#include "configurator/io/gear/three_channel_0_10v_io.h"
#include "configurator/io/gear/three_channel_0_10v_settings.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/framework/panels.h"
#include "configurator/pages/special/three_channel_panels.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

using settings_t = _3x0_10v_DALI_DeviceSettings;

namespace {

enum tab_kind : int { general_tab = 0, channel_tab = 1, balance_tab = 2, colour_tab = 3 };

// The inputs' terminals on the pictures of the two- and three-input devices
// (percent of the picture; the region id is the input).
constexpr click_region input_regions[] = {
    {12.4, 65.0, 29.6, 68.8, 0}, {38.8, 68.51, 56.4, 72.31, 1}, {65.6, 65.0, 82.8, 68.8, 2}};

std::wstring marked(const three_channel_tab& tab, bool differs) { return (differs ? L"*" : L"") + tab.caption; }

// Both tables of the channel as the comparison takes them: made when missing.
bool same_channel(settings_t& a, settings_t& b, unsigned channel)
{
    return same_korrel_table(a.get_channel_table(channel), b.get_channel_table(channel));
}

}  // namespace

std::vector<three_channel_tab> three_channel_tabs(bool has_modes, int mode, int channel_count)
{
    std::vector<three_channel_tab> tabs;
    if (has_modes) tabs.push_back({general_tab, 0, page_text(371, L"Allgemein"), three_channel_panel_id::general});
    switch (mode) {
    case settings_t::independent_mode: {
        const std::wstring pattern = page_text(707, L"Channel %d");
        for (int k = 1; k <= channel_count; ++k) {
            std::wstring caption = pattern;
            if (const size_t at = caption.find(L"%d"); at != std::wstring::npos) caption.replace(at, 2, std::to_wstring(k));
            tabs.push_back({channel_tab, k - 1, caption, three_channel_panel_id::first_channel + k - 1});
        }
        break;
    }
    case settings_t::balance_dim_mode:
        tabs.push_back({balance_tab, 0, page_text(883, L"Balance&&Dim"), three_channel_panel_id::balance});
        break;
    case settings_t::colour_dim_mode:
        tabs.push_back({colour_tab, 0, page_text(887, L"Colour&&Dim"), three_channel_panel_id::colour});
        break;
    default: break;
    }
    return tabs;
}

_3x0_10VDALI_DevicePage::_3x0_10VDALI_DevicePage(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName("three_channel_page");
    apply_dialog_template(this, {template_id, 468, 365, L"Tahoma", 8});
    ask = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    // The page's template ids: the tab control and the device picture.
    tab_bar()->setProperty("dlg_item_id", 1175);
    device_picture()->setProperty("dlg_item_id", 1867);
    // The converter reads inputs and drives no level of its own: the tools
    // column stays empty instead of getting the gear's direct level tools.
    leave_tools_area_empty();
    // A click on an input's terminal shows that input's tab.
    QObject::connect(device_picture(), &CPictureCtrl::notify, this, [this](uint32_t, uint32_t code) {
        if (code < std::size(input_regions)) select_tab(channel_tab, static_cast<int>(code));
    });
}

settings_t& _3x0_10VDALI_DevicePage::strict_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) throw std::runtime_error("missing selected device");
    auto* s = dynamic_cast<settings_t*>(device->settings.get());
    if (!s) throw std::runtime_error("missing device settings");
    return *s;
}

bool _3x0_10VDALI_DevicePage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    // A new device starts from its own tabs.
    tabs_.clear();
    set_tabs({});
    const bool bound = CommonDeviceMainPage::activate(id, std::move(held));
    rebuild_tabs(true);
    refresh_page();
    return bound;
}

void _3x0_10VDALI_DevicePage::rebuild_tabs(bool refill_lists)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    auto* copy = device ? dynamic_cast<settings_t*>(get_device_settings(*device)) : nullptr;
    std::vector<three_channel_tab> next;
    if (copy)
        next = three_channel_tabs(device_supports_feature(device.get(), settings_t::operating_mode_feature),
                                  copy->effective_mode(), settings_t::get_channel_count(*device));
    const int shown = get_current_panel_id();
    if (next != tabs_) {
        refill_lists = true;
        tabs_ = next;
        std::vector<tab_entry> entries;
        for (const three_channel_tab& t : tabs_) entries.push_back({t.caption, t.panel_id});
        set_tabs(entries);
        for (size_t i = 0; i < tabs_.size(); ++i)
            if (tabs_[i].panel_id == shown) tab_bar()->setCurrentIndex(static_cast<int>(i));
    }
    if (device && refill_lists) {
        const int inputs = settings_t::get_channel_count(*device);
        device_picture()->clear_regions();
        if (inputs >= 2) device_picture()->add_regions(input_regions, inputs);
        place_input_pictures(*device, inputs);
        // The input lists offer what the device's firmware has.
        for (const three_channel_tab& t : tabs_) {
            DeviceSubpageInterface* panel = get_panel(t.panel_id);
            if (auto* channel = dynamic_cast<_3x0_10VDALI_ChannelPanel*>(panel)) channel->fill_input_functions(*device);
            if (auto* paired = dynamic_cast<three_channel_paired_panel*>(panel))
                paired->fill_input_functions(*device);
        }
    }
    update_markers();
}

void _3x0_10VDALI_DevicePage::place_input_pictures(CDALIDevice& device, int inputs)
{
    // Slot 0 the device, slot k the device with input k marked; without a
    // picture of the device the control keeps what it shows. The picture of
    // input k is asked for by its index: the device's image_index is the
    // item of the tree's picture strip that the tree shows and the network
    // file keeps, so setting it to an input number would show the device as
    // another strip item and store that.
    std::vector<shared_picture> pictures(static_cast<size_t>(inputs) + 1);
    for (int k = 0; k <= inputs; ++k)
        if (!(pictures[static_cast<size_t>(k)] = input_picture(device, k)).has_image()) return;
    CPictureCtrl& control = *device_picture();
    if (control.picture_count() != inputs + 1) control.remove_all_pictures();
    for (int k = 0; k <= inputs; ++k)
        if (!control.has_picture_at(pictures[static_cast<size_t>(k)], k)) control.set_shared_picture(pictures[static_cast<size_t>(k)], k);
    show_input_picture();
}

void _3x0_10VDALI_DevicePage::show_input_picture()
{
    const int tab = tab_bar()->currentIndex();
    const bool input = tab >= 0 && tab < static_cast<int>(tabs_.size()) && tabs_[static_cast<size_t>(tab)].kind == channel_tab;
    const int slot = input ? tabs_[static_cast<size_t>(tab)].index + 1 : 0;
    if (slot < device_picture()->picture_count()) device_picture()->select_and_fit(slot, false);
}

void _3x0_10VDALI_DevicePage::show_current_tab()
{
    // Each tab shown renews the identity header from the device model: what
    // changed there since the header was last filled (the firmware after an
    // update, for one) is shown with the tab.
    if (info_header) info_header->update_from_device();
    CommonDeviceMainPage::show_current_tab();
    show_input_picture();
}

std::vector<std::wstring> _3x0_10VDALI_DevicePage::tab_captions() const
{
    std::vector<std::wstring> out;
    for (int i = 0; i < tab_bar()->count(); ++i) out.push_back(tab_bar()->tabText(i).toStdWString());
    return out;
}

void _3x0_10VDALI_DevicePage::update_markers()
{
    try {
        const std::shared_ptr<CDALIDevice> device = get_device();
        if (!device) return;
        settings_t& held = strict_settings();
        auto* copy = dynamic_cast<settings_t*>(get_device_settings(*device));
        if (!copy) return;
        for (size_t i = 0; i < tabs_.size() && static_cast<int>(i) < tab_bar()->count(); ++i) {
            const three_channel_tab& t = tabs_[i];
            bool differs = false;
            switch (t.kind) {
            case general_tab:
                differs = !held.validity.test(settings_t::mode_bit) || !copy->validity.test(settings_t::mode_bit) ||
                          held.operating_mode != copy->operating_mode;
                break;
            case channel_tab: differs = !same_channel(held, *copy, static_cast<unsigned>(t.index)); break;
            default: differs = !same_channel(held, *copy, 0) || !same_channel(held, *copy, 1); break;
            }
            const QString caption = QString::fromStdWString(marked(t, differs));
            if (tab_bar()->tabText(static_cast<int>(i)) != caption) tab_bar()->setTabText(static_cast<int>(i), caption);
        }
    } catch (const std::exception&) {
        // A device of another class has no markers.
    }
}

void _3x0_10VDALI_DevicePage::select_tab(int kind, int index)
{
    int chosen = tabs_.empty() ? -1 : 0;
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].kind == kind && tabs_[i].index == index) chosen = static_cast<int>(i);
    if (chosen >= 0) tab_bar()->setCurrentIndex(chosen);
}

bool _3x0_10VDALI_DevicePage::store_current_tab()
{
    DeviceSubpageInterface* panel = shown_panel();
    if (!panel) return true;
    if (panel->modified) modified = 1;
    return panel->store_to_settings(0);
}

bool _3x0_10VDALI_DevicePage::on_tab_changing() { return store_current_tab(); }

bool _3x0_10VDALI_DevicePage::event(QEvent* e)
{
    if (e->type() != static_cast<QEvent::Type>(QEvent::User + page_message::modified))
        return CommonDeviceMainPage::event(e);
    const bool handled = CommonDeviceMainPage::event(e);
    // The change goes into the edit copy at once: the markers follow it, and
    // a new mode brings its tabs. The tabs are rebuilt rather than the page
    // refreshed: a refresh clears the modified marks, and leaving the page
    // would then drop a new mode without asking.
    if (!store_current_tab())
        while (!pop_store_error().empty()) {
        }
    rebuild_tabs(false);
    return handled;
}

void _3x0_10VDALI_DevicePage::refresh_page()
{
    CommonDeviceMainPage::refresh_page();
    update_markers();
}

void _3x0_10VDALI_DevicePage::on_read_finished() { rebuild_tabs(true); }

void _3x0_10VDALI_DevicePage::on_read_skipped()
{
    strict_settings();
    CommonDeviceMainPage::on_read_skipped();
}

int _3x0_10VDALI_DevicePage::do_read_device()
{
    // The device's network carries the read (DCException -1001 without
    // one); the progress goes to the page through the device.
    get_network_or_throw();
    strict_settings();
    const std::shared_ptr<CDALIDevice> device = get_device();
    _3x0_10VDALI_IO io;
    set_progress_steps(_3x0_10VDALI_IO::get_read_frame_count(*device) + 1);
    const int base = BaseDevicePage::do_read_device();
    if (base == 0) return 0;
    progress_tracker_scope tracker(*device, this);
    const io_results_t r = io.read_device(*device);
    // A read that found nothing of the converter is no successful read.
    return r == io_success || r == io_partial ? 1 : 0;
}

int _3x0_10VDALI_DevicePage::do_write_device()
{
    if (is_offline()) return 1;
    get_network_or_throw();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return 0;
    auto* copy = dynamic_cast<settings_t*>(get_device_settings(*device));
    if (!copy) return 0;
    _3x0_10VDALI_IO io;
    return io.write_device(*device, *copy) == io_success ? 1 : 0;
}

void install_three_channel_pages()
{
    register_subpage_factory(three_channel_panel_id::general, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        auto* p = new _3x0_10VDALI_GeneralPanel(page, page);
        p->subpage_id = three_channel_panel_id::general;
        return p;
    });
    // One channel panel per input, each tied to its channel: a tab shows
    // the panel of its input instead of loading one panel with another.
    for (unsigned channel = 0; channel < 3; ++channel) {
        const int id = three_channel_panel_id::first_channel + static_cast<int>(channel);
        register_subpage_factory(static_cast<unsigned>(id), [channel, id](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
            auto* p = new _3x0_10VDALI_ChannelPanel(page, page, channel);
            p->subpage_id = id;
            return p;
        });
    }
    register_subpage_factory(three_channel_panel_id::balance, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new _3x0_10VDALI_BalanceDimPanel(page, page, three_channel_panel_id::balance);
    });
    register_subpage_factory(three_channel_panel_id::colour, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new _3x0_10VDALI_ColorDimPanel(page, page, three_channel_panel_id::colour);
    });
    add_device_page_kind({_3x0_10VDALI_DevicePage::page_kind, _3x0_10VDALI_DevicePage::template_id,
                          [](CDALIDevice& device) { return dynamic_cast<settings_t*>(device.settings.get()) != nullptr; },
                          [] { return static_cast<BaseDevicePage*>(new _3x0_10VDALI_DevicePage); }});
}
