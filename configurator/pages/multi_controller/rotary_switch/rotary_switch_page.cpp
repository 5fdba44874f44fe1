#include "configurator/pages/multi_controller/rotary_switch/rotary_switch_page.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/controllers/rotary/rotary_mode_dialog.h"
#include "configurator/pages/controllers/rotary/rotary_page.h"
#include "configurator/pages/controllers/shared/dali2_group_buttons.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_commands_panel.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_instance_panel.h"
#include "configurator/pages/multi_controller/rotary_switch/rotary_switch_page_logic.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

namespace rsp = rotary_switch_page;

namespace {

constexpr int mode_feature = 36, reshaping_feature = 37;
// The groups under the group buttons stand this far apart.
constexpr int group_gap = 10;

DALIROT_DeviceSettings* rotary_copy(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALIROT_DeviceSettings*>(panel.get_device_settings());
}

bool has_mode_feature(const CDALIDevice* device) { return device && device_supports_feature(device, mode_feature); }

}  // namespace

// ---- the page's controls ----

rotary_switch_main_panel::rotary_switch_main_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(group_gap);
    group_box = new QGroupBox(QStringLiteral("Zugehoerigkeit zu Gruppen fuer DALI-2 Steuergeraete"), this);
    group_box->setProperty("dlg_item_id", 1000);
    auto* group_row = new QVBoxLayout(group_box);
    groups = new Dali2DeviceGroupButtons(group_box);
    for (int n = 0; n < 32; ++n) groups->button(n)->setProperty("dlg_item_id", 2040 + n);
    group_row->addWidget(groups);
    outer->addWidget(group_box);

    mode_box = new QGroupBox(this);
    auto* mode_row = new QHBoxLayout(mode_box);
    auto* mode_label = new QLabel(QStringLiteral("Operating mode:"), mode_box);
    mode_label->setProperty("dlg_item_id", 1208);
    mode_row->addWidget(mode_label);
    mode_text = new QLabel(mode_box);
    mode_text->setObjectName(QStringLiteral("mode_text"));
    mode_text->setProperty("dlg_item_id", 2515);
    change_mode = new QPushButton(QStringLiteral("Change…"), mode_box);
    change_mode->setProperty("dlg_item_id", 2164);
    mode_row->addWidget(mode_text, 1);
    mode_row->addWidget(change_mode);
    outer->addWidget(mode_box);

    address_box = new QGroupBox(this);
    auto* address_row = new QHBoxLayout(address_box);
    auto* address_label = new QLabel(QStringLiteral("Destination Address:"), address_box);
    address_label->setProperty("dlg_item_id", 1207);
    address_row->addWidget(address_label);
    auto* kinds = new QComboBox(address_box);
    kinds->setProperty("dlg_item_id", 2365);
    auto* numbers = new QComboBox(address_box);
    numbers->setProperty("dlg_item_id", 2364);
    address_row->addWidget(kinds);
    address_row->addWidget(numbers, 1);
    destination = std::make_unique<rotary_destination_pair>(kinds, numbers);
    outer->addWidget(address_box);

    // The tab control: the tab strip, and under it the panel shown.
    tab_control = new QWidget(this);
    auto* tab_column = new QVBoxLayout(tab_control);
    tab_column->setContentsMargins(0, 0, 0, 0);
    tab_column->setSpacing(0);
    tabs = new QTabBar(tab_control);
    tabs->setProperty("dlg_item_id", 1909);
    tab_column->addWidget(tabs);
    panel_place_ = new QVBoxLayout;
    panel_place_->setSpacing(0);
    tab_column->addLayout(panel_place_);
    commands = new DALIRotarySwitchCommandsPanel(tab_control);
    panel_place_->addWidget(commands);
    instance = new DALIROT_InstancePanel(page, tab_control);
    instance->setVisible(false);
    panel_place_->addWidget(instance);
    outer->addWidget(tab_control);
    outer->addStretch(1);
    place_panels();
    connect(tabs, &QTabBar::currentChanged, this, [this] { O_tab_selchange(); });

    connect(kinds, qOverload<int>(&QComboBox::activated), this, [this] { O_address_kind_change(); });
    connect(numbers, qOverload<int>(&QComboBox::activated), this, [this] { O_address_value_change(); });
}

rotary_switch_main_panel::~rotary_switch_main_panel() = default;

void rotary_switch_main_panel::place_panels()
{
    // The panels stand 5 pixels in from the tab control's left edge and as
    // far down from its top as the tab strip is high, 1.8 times the height
    // of "|Qjf|" in the picture library's message font; where the headers
    // reach lower, right under them.
    const int strip = text_height_place(picture_library_font_or(*this), 0, 1.8).y();
    const int headers = tabs->sizeHint().height();
    const QMargins place(5, std::max(0, strip - headers), 0, 0);
    if (panel_place_->contentsMargins() != place) panel_place_->setContentsMargins(place);
}

void rotary_switch_main_panel::changeEvent(QEvent* event)
{
    panel_base::changeEvent(event);
    if (event->type() == QEvent::FontChange) place_panels();
}

void rotary_switch_main_panel::changed()
{
    if (!loading_) mark_modified(true);
}

void rotary_switch_main_panel::O_address_kind_change()
{
    destination->kind_changed(get_network());
    changed();
}

// The destination pair remembers the number chosen for the group or the
// short-address kind itself, for the next kind change.
void rotary_switch_main_panel::O_address_value_change() { changed(); }

int32_t rotary_switch_main_panel::selected_kind() const
{
    tree_util::tab_item item;
    if (tree_util::get_selected_tab_item(tabs, item) < 0) return rsp::no_tab;
    return item.image;
}

void rotary_switch_main_panel::load_from_settings(int)
{
    loading_ = true;
    const std::shared_ptr<CDALIDevice> device = get_device();
    groups->set_mask(device ? rsp::device_group_mask(*device) : 0);
    DALIROT_DeviceSettings* s = rotary_copy(*this);
    const bool with_mode = has_mode_feature(device.get());
    const rsp::tab_layout shape = s ? rsp::layout_tabs(*s, with_mode) : rsp::layout_tabs(DALIROT_DeviceSettings(), false);
    {
        const QSignalBlocker block(tabs);
        tree_util::update_tab_items(tabs, shape.tabs);
    }
    commands_without_tab_ = shape.commands_without_tab;
    place_panels();
    mode_box->setVisible(shape.show_mode);
    address_box->setVisible(shape.show_address);
    show_selected_tab();
    if (s) {
        mode_text->setText(QString::fromStdWString(
            rsp::mode_text(s->parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell])));
        // The destination and the commands are loaded in the instance mode
        // too, where they are hidden: the instance mode without instances
        // shows no tab, and a store then takes both from these controls, so
        // they must hold this device's values, not a device shown before.
        const DALI2MemoryBank& bank = s->get_memory_bank(rsp::settings_bank(device.get()));
        const optional_byte& address = bank[rsp::destination_cell];
        if (address.has_value())
            destination->show_byte(address.value(), get_network());
        else
            destination->fill_anew();
        commands->load_from_bank(bank);
    }
    loading_ = false;
    modified = false;
}

void rotary_switch_main_panel::show_selected_tab()
{
    shown_kind_ = selected_kind();
    commands->setVisible(shown_kind_ == rsp::commands_tab || (commands_without_tab_ && shown_kind_ == rsp::no_tab));
    instance->setVisible(rsp::is_instance_tab(shown_kind_));
    tree_util::tab_item item;
    DALIROT_DeviceSettings* s = rotary_copy(*this);
    if (s && rsp::is_instance_tab(shown_kind_) && tree_util::get_selected_tab_item(tabs, item) >= 0) {
        instance->set_instance(static_cast<uint8_t>(item.low));
        instance->load();
    }
}

bool rotary_switch_main_panel::store_shown_tab()
{
    DALIROT_DeviceSettings* s = rotary_copy(*this);
    if (!s) return true;
    if (rsp::is_instance_tab(shown_kind_)) {
        // The panel still holds the instance it shows.
        instance->store();
        return true;
    }
    // Any other kind, no tab at all too (the instance mode without
    // instances): the destination and the commands.
    const std::shared_ptr<CDALIDevice> device = get_device();
    DALI2MemoryBank& bank = s->get_memory_bank(rsp::settings_bank(device.get()));
    // The commands first: a refused level leaves the whole tab unstored.
    DALI2MemoryBank stored = bank;
    std::wstring error;
    if (!commands->store_to_bank(stored, &error)) {
        if (parent_page) parent_page->add_store_error(error);
        return false;
    }
    stored[rsp::destination_cell] = destination->selected_byte();
    bank = std::move(stored);
    return true;
}

void rotary_switch_main_panel::O_tab_selchange()
{
    if (loading_) return;
    if (!store_shown_tab() && parent_page) parent_page->show_store_errors();
    loading_ = true;
    show_selected_tab();
    loading_ = false;
}

bool rotary_switch_main_panel::store_to_settings(int)
{
    shown_kind_ = selected_kind();
    return store_shown_tab();
}

void rotary_switch_main_panel::disable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(group_box), static_cast<QWidget*>(address_box)}) w->setEnabled(false);
    commands->disable_controls();
}

void rotary_switch_main_panel::enable_controls()
{
    for (QWidget* w : {static_cast<QWidget*>(group_box), static_cast<QWidget*>(address_box)}) w->setEnabled(true);
    commands->enable_controls();
}

// ---- the page ----

DALI_RotSwitchMainPage::DALI_RotSwitchMainPage(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName(QStringLiteral("rotary_switch_page"));
    apply_dialog_template(this, {template_id});
    // The switch is a control device: the gear's direct level tools would go
    // out as gear frames to its short address and reach whatever control
    // gear holds that address. The tools column stays empty.
    leave_tools_area_empty();
}

bool DALI_RotSwitchMainPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    if (tab_bar()->count() == 0) set_tabs({{L"Rotary", rotary_switch_main_panel::panel_id}});
    tab_bar()->hide();
    if (rotary_switch_main_panel* b = body(); b && !b->groups->clicked) {
        b->groups->clicked = [this](uint32_t wanted) { O_group_click(wanted); };
        QObject::connect(b->change_mode, &QPushButton::clicked, this, [this] { O_change_mode_click(); });
    }
    // Each activation fills the destination anew (broadcast, group, short
    // address offered; broadcast chosen) before the read: the read, or the
    // show without one, puts the device's destination in; a read that fails
    // leaves the fresh choice.
    const bool ok = CommonDeviceMainPage::activate(id, std::move(held));
    if (rotary_switch_main_panel* b = body()) b->destination->fill_anew();
    // The device picture stands in the place of item 1205; the
    // device-information header starts at the left edge of the groups box.
    if (CPictureCtrl* picture = device_picture()) picture->setProperty("dlg_item_id", 1205);
    if (rotary_switch_main_panel* b = body()) move_device_info_header_to_left_edge_of(b->group_box);
    return ok;
}

void DALI_RotSwitchMainPage::O_read_command() { CommonDeviceMainPage::on_read_command(); }

void DALI_RotSwitchMainPage::O_write_command() { CommonDeviceMainPage::on_write_command(); }

rotary_switch_main_panel* DALI_RotSwitchMainPage::body() const
{
    return dynamic_cast<rotary_switch_main_panel*>(get_panel(rotary_switch_main_panel::panel_id));
}

void DALI_RotSwitchMainPage::read_device()
{
    CommonDeviceMainPage::read_device();
    if (closing() || operation_result == 0) return;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !device->settings) return;
    const auto* s = dynamic_cast<const BaseDALI2DeviceSettings*>(device->settings.get());
    if (s && s->parameters.has_values(0, 4)) {
        uint32_t read = 0;
        for (unsigned c = 0; c < 4; ++c) read |= static_cast<uint32_t>(s->parameters.cells[c].value()) << (8 * c);
        if (read != get_tree_group_mask()) rebuild_device_tree(0);
    }
    // Devices that report a new shape after a read show it in a new view,
    // whether or not their groups answered. The framework has already put
    // the read values into the edit copy and unlocked the controls: the edit
    // copy belongs to the device, not to this page, and the new view shows
    // it, so it must hold what was read, not the values from before.
    if (device_supports_feature(device.get(), reshaping_feature)) post_view_refresh();
}

void DALI_RotSwitchMainPage::on_after_read()
{
    CommonDeviceMainPage::on_after_read();
    if (CPictureCtrl* picture = device_picture()) set_device_or_network_picture(*picture, 0, 0);
}

int DALI_RotSwitchMainPage::do_read_device()
{
    get_rotary_settings(*this);
    const std::shared_ptr<CDALIDevice> device = get_device();
    DALIDrehGIO io;
    set_progress_steps(io.get_read_step_count(*device));
    const io_results_t r = io.read_device(*device);
    return r == io_success || r == io_partial ? 1 : 0;
}

int DALI_RotSwitchMainPage::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return 0;
    auto* copy = dynamic_cast<DALIROT_DeviceSettings*>(get_device_settings(*device));
    if (!copy) return 0;
    set_progress_steps(22);
    DALIDrehGIO io;
    // Only a write the device took counts (parts it does not support left
    // out): a failed, refused or unaddressed write is not reported as saved.
    const io_results_t r = io.write_device(*device, *copy);
    return r == io_success || r == io_partial ? 1 : 0;
}

void DALI_RotSwitchMainPage::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    rsp::fill_skipped_read(*device, get_rotary_settings(*this));
}

void DALI_RotSwitchMainPage::O_group_click(uint32_t wanted)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const uint32_t current = rsp::device_group_mask(*device);
    dali2_group_write_result result;
    if (is_offline()) {
        result.groups = wanted;
        result.matched = true;
    } else {
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Gruppen werden geschrieben…", bus_action::on(*device, "Writing the device groups"),
            [&](bus_action_progress&) { result = write_dali2_device_groups(*device, current, wanted); });
        if (end != bus_action_end::done) {
            result.groups = current;
            result.matched = false;
        }
    }
    device->groups = static_cast<uint16_t>(result.groups);
    if (device->settings) device->settings->set_groups(result.groups);
    if (BaseDeviceSettings* copy = get_device_settings(*device)) copy->set_groups(result.groups);
    if (rotary_switch_main_panel* b = body()) b->groups->set_mask(result.groups);
    if (!result.matched) show_message(L"Unable to set groups!", false);
    device->groups_changed = true;
    rebuild_device_tree(0);
}

void DALI_RotSwitchMainPage::O_change_mode_click()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    DALI_ROT_OperationModeChangeDialog dialog(this, device);
    if (dialog.exec() == QDialog::Accepted) post_view_refresh();
}

std::function<bool(CDALIDevice&)>& rotary_switch_page_devices()
{
    static std::function<bool(CDALIDevice&)> devices;
    return devices;
}

void install_rotary_switch_page()
{
    register_subpage_factory(rotary_switch_main_panel::panel_id,
                             [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
                                 return page ? new rotary_switch_main_panel(page, page->panel_area()) : nullptr;
                             });
    add_device_page_kind({DALI_RotSwitchMainPage::page_kind, DALI_RotSwitchMainPage::template_id,
                          [](CDALIDevice& device) {
                              const auto& serves = rotary_switch_page_devices();
                              return serves && serves(device);
                          },
                          []() -> BaseDevicePage* { return new DALI_RotSwitchMainPage(); }, nullptr});
}
