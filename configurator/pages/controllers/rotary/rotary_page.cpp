#include "configurator/pages/controllers/rotary/rotary_page.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <array>
#include <stdexcept>

#include "configurator/ui/control_helpers.h"
#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/edit_settings.h"
#include "configurator/addressing/address_combos.h"
#include "configurator/addressing/dialog_helpers.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/control/rotary_encoder_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/controllers/rotary/rotary_mode_dialog.h"
#include "configurator/pages/controllers/shared/dali2_group_buttons.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/page_host.h"
#include "configurator/pages/framework/panel_registry.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/picture_control.h"

using dali_utilities::DALI;

namespace {

constexpr int level_entry = 999;
constexpr int action_commands[] = {level_entry, 0, 5, 6, 10, 16, 17, 18, 19, 20, 21, 22, 23,
                                   24, 25, 26, 27, 28, 29, 30, 31, -1};

// A command byte the list lacks, as the device holds it.
QString command_text(int code)
{
    std::wstring name;
    DALI::get_command_name(code, name);
    return name.empty() ? QString::number(code) : QString::fromStdWString(name);
}

void fill_actions(QComboBox* combo) { dali_utilities::fill_command_combo(*combo, action_commands, false); }

DALIROT_DeviceSettings* rotary_copy(const DeviceSubpageInterface& panel)
{
    return dynamic_cast<DALIROT_DeviceSettings*>(panel.get_device_settings());
}

std::optional<uint8_t> cell(const DALI2MemoryBank& bank, unsigned c)
{
    if (!bank[c].has_value()) return std::nullopt;
    return bank[c].value();
}

void set_visible(const std::vector<QWidget*>& widgets, bool on)
{
    for (QWidget* w : widgets) w->setVisible(on);
}
void set_item_id(QWidget* w, int id) { w->setProperty("dlg_item_id", id); }

void set_enabled(const std::vector<QWidget*>& widgets, bool on)
{
    for (QWidget* w : widgets) w->setEnabled(on);
}

uint32_t groups_of(CDALIDevice& device)
{
    uint32_t mask = 0;
    if (device.settings && device.settings->get_groups(mask)) return mask;
    return device.groups;
}

}  // namespace

// ---- destination pair ----

rotary_destination_pair::rotary_destination_pair(QComboBox* k, QComboBox* n) : kinds(k), numbers(n)
{
    using namespace allowed_address_kinds;
    dali_utilities::init_address_selection(*kinds, *numbers, broadcast | group | short_address);
    show_byte(std::nullopt, nullptr);
    QObject::connect(numbers, qOverload<int>(&QComboBox::activated), numbers, [this](int at) {
        const int kind = kinds->currentData().toInt();
        const int value = numbers->itemData(at).toInt();
        if (kind == address_kind_item::group) last_group_ = value;
        if (kind == address_kind_item::short_address) last_address_ = value;
    });
}

void rotary_destination_pair::kind_changed(const std::shared_ptr<CDALINetwork>& network)
{
    dali_utilities::on_address_kind_changed(network, *kinds, *numbers, last_group_, last_address_);
}

void rotary_destination_pair::fill_anew()
{
    using namespace allowed_address_kinds;
    dali_utilities::init_address_selection(*kinds, *numbers, broadcast | group | short_address);
}

void rotary_destination_pair::show_byte(std::optional<uint8_t> byte, const std::shared_ptr<CDALINetwork>& network)
{
    if (!byte) {
        kinds->setCurrentIndex(-1);
        numbers->clear();
        numbers->setEnabled(false);
        return;
    }
    dali_utilities::select_address(*byte >= 0xFE ? uint8_t{254} : *byte, network, *kinds, *numbers);
    // The list is not squeezed below its longest name (up to a bound, for
    // very long names), so that the destination can be read.
    numbers->setMinimumWidth(std::min(numbers->sizeHint().width(), dialog_units_to_pixels_x(numbers, 100)));
}

uint8_t rotary_destination_pair::selected_byte() const
{
    const int b = dali_utilities::get_selected_address_byte(*kinds, *numbers);
    return b < 0 ? uint8_t{254} : static_cast<uint8_t>(b);
}

// ---- the page's controls ----

rotary_dimmer_panel::rotary_dimmer_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    auto* outer = new QVBoxLayout(this);
    auto* group_box = new QGroupBox(QStringLiteral("Zugehoerigkeit zu Gruppen fuer DALI-2 Steuergeraete"), this);
    boxes_.push_back(group_box);
    auto* group_row = new QVBoxLayout(group_box);
    groups = new Dali2DeviceGroupButtons(group_box);
    group_row->addWidget(groups);
    set_item_id(group_box, 1000);
    for (int n = 0; n < 32; ++n) set_item_id(groups->button(n), 2040 + n);
    outer->addWidget(group_box);

    auto* mode_box = new QGroupBox(QStringLiteral("Operating Mode"), this);
    boxes_.push_back(mode_box);
    auto* mode_row = new QHBoxLayout(mode_box);
    mode_text = new QLabel(mode_box);
    mode_text->setObjectName(QStringLiteral("mode_text"));
    change_mode = new QPushButton(QStringLiteral("Change…"), mode_box);
    change_mode->hide();
    set_item_id(mode_box, 1147);
    set_item_id(mode_text, 2165);
    set_item_id(change_mode, 2164);
    mode_row->addWidget(mode_text, 1);
    mode_row->addWidget(change_mode);
    outer->addWidget(mode_box);

    auto* dest_box = new QGroupBox(QStringLiteral("Destinations"), this);
    boxes_.push_back(dest_box);
    auto* grid = new QGridLayout(dest_box);
    set_item_id(dest_box, 2250);
    // Label, kind and number combo ids of a destination row.
    const auto pair_row = [&](int row, const QString& caption, std::array<int, 3> ids) {
        auto* label = new QLabel(caption, dest_box);
        set_item_id(label, ids[0]);
        boxes_.push_back(label);
        grid->addWidget(label, row, 0);
        auto* k = new QComboBox(dest_box);
        auto* n = new QComboBox(dest_box);
        set_item_id(k, ids[1]);
        set_item_id(n, ids[2]);
        // The numbers name the devices at them: the list is as wide as its
        // longest name, so that the destination can be read.
        n->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        grid->addWidget(k, row, 1);
        grid->addWidget(n, row, 2);
        return std::make_unique<rotary_destination_pair>(k, n);
    };
    light = pair_row(0, QStringLiteral("Light Destination Address:"), {2260, 2258, 2259});
    colour = pair_row(1, QStringLiteral("Colour Destination Address:"), {1137, 2118, 2119});
    outer->addWidget(dest_box);

    // The ids: box, command combo, then the level label, edit and unit.
    const auto action_box = [&](const QString& caption, QComboBox*& combo, QLineEdit*& level, std::vector<QWidget*>& controls,
                                std::vector<QWidget*>& level_controls, std::array<int, 5> ids) {
        auto* box = new QGroupBox(caption, this);
        auto* row = new QHBoxLayout(box);
        combo = new QComboBox(box);
        fill_actions(combo);
        combo->setCurrentIndex(-1);
        auto* label = new QLabel(QStringLiteral("Lichtpegel:"), box);
        level = new QLineEdit(box);
        auto* unit = new QLabel(QStringLiteral("%"), box);
        row->addWidget(combo, 1);
        row->addWidget(label);
        row->addWidget(level);
        row->addWidget(unit);
        controls = {box, combo, label, level, unit};
        for (size_t i = 0; i < controls.size(); ++i) set_item_id(controls[i], ids[i]);
        level_controls = {label, level, unit};
        outer->addWidget(box);
        connect(combo, qOverload<int>(&QComboBox::activated), this, &rotary_dimmer_panel::on_action_changed);
        connect(level, &QLineEdit::textEdited, this, &rotary_dimmer_panel::on_action_changed);
    };
    action_box(QStringLiteral("ON Command"), on_command, on_level, on_controls_, on_level_controls_,
               {1142, 2251, 2252, 2253, 2254});
    action_box(QStringLiteral("Off Command"), off_command, off_level, off_controls_, off_level_controls_,
               {1143, 2255, 2256, 1123, 2257});
    outer->addStretch(1);

    for (rotary_destination_pair* p : {light.get(), colour.get()}) {
        connect(p->kinds, qOverload<int>(&QComboBox::activated), this, [this, p] { on_destination_kind_changed(*p); });
        connect(p->numbers, qOverload<int>(&QComboBox::activated), this, &rotary_dimmer_panel::on_destination_number_changed);
    }
    update_level_visibility();
}

void rotary_dimmer_panel::on_destination_kind_changed(rotary_destination_pair& pair)
{
    pair.kind_changed(get_network());
    changed();
}

// The pair remembers the number chosen for its kind itself.
void rotary_dimmer_panel::on_destination_number_changed() { changed(); }

void rotary_dimmer_panel::on_action_changed()
{
    update_level_visibility();
    changed();
}

void rotary_dimmer_panel::changed()
{
    if (!loading_) mark_modified(true);
}

int rotary_dimmer_panel::used_bank(const DALIROT_DeviceSettings& s, bool for_store)
{
    const optional_byte mode = s.parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell];
    if (for_store) return mode.has_value() && mode.value() == rotary_encoder::dt6_mode ? 3 : 2;
    if (!mode.has_value()) return 0;
    if (mode.value() == 0 || mode.value() == rotary_encoder::dt8_mode) return 2;
    if (mode.value() == rotary_encoder::dt6_mode) return 3;
    return 0;
}

void rotary_dimmer_panel::update_level_visibility()
{
    set_visible(on_level_controls_, on_command->currentIndex() >= 0 && on_command->currentData().toInt() == level_entry);
    set_visible(off_level_controls_, off_command->currentIndex() >= 0 && off_command->currentData().toInt() == level_entry);
}

void rotary_dimmer_panel::show_action(QComboBox* combo, QLineEdit* level, const DALI2MemoryBank& bank,
                                      unsigned kind_cell, std::initializer_list<QWidget*> controls)
{
    const auto kind = cell(bank, kind_cell), value = cell(bank, kind_cell + 1);
    if (!kind || !value) {
        set_enabled(controls, false);
        return;
    }
    set_enabled(controls, true);
    if (*kind != 0) {
        int at = combo->findData(static_cast<int>(*value));
        if (at < 0 || *value == level_entry) {
            combo->addItem(command_text(*value), static_cast<int>(*value));
            at = combo->count() - 1;
        }
        combo->setCurrentIndex(at);
    } else {
        combo->setCurrentIndex(combo->findData(level_entry));
        std::wstring text;
        DALI::arc_power_to_percent_text(*value, text, false);
        level->setText(QString::fromStdWString(text));
    }
}

void rotary_dimmer_panel::load_from_settings(int)
{
    loading_ = true;
    const std::shared_ptr<CDALIDevice> device = get_device();
    groups->set_mask(device ? groups_of(*device) : 0);
    DALIROT_DeviceSettings* s = rotary_copy(*this);
    const optional_byte mode = s ? s->parameters.cells[BaseDALI2ControlDeviceSettings::operating_mode_cell] : optional_byte{};
    const int bank_number = s ? used_bank(*s, false) : 0;
    if (mode.has_value())
        mode_text->setText(bank_number == 2 ? QStringLiteral("Tuneable White DT8")
                           : bank_number == 3 ? QStringLiteral("2Ch DT6 (Balance/ColorDim)")
                                              : QStringLiteral("Unknown mode"));
    else
        mode_text->clear();
    if (s && bank_number) {
        const DALI2MemoryBank& bank = s->get_memory_bank(static_cast<uint8_t>(bank_number));
        light->show_byte(cell(bank, 3), get_network());
        colour->show_byte(cell(bank, 4), get_network());
        show_action(on_command, on_level, bank, 6, {on_controls_[0], on_command, on_level_controls_[0], on_level, on_level_controls_[2]});
        show_action(off_command, off_level, bank, 8, {off_controls_[0], off_command, off_level_controls_[0], off_level, off_level_controls_[2]});
    }
    update_level_visibility();
    loading_ = false;
    modified = false;
    // The address lists now name their devices and ask for the width of
    // the longest name: a panel that has become too narrow for them is laid
    // out again by its page (which shows it anew, without another load).
    updateGeometry();
    if (parent_page && minimumSizeHint().width() > width())
        QCoreApplication::postEvent(parent_page, new page_notice(page_message::relayout, 0, 0));
}

void rotary_dimmer_panel::store_action(QComboBox* combo, QLineEdit* level, DALI2MemoryBank& bank, unsigned kind_cell)
{
    const int code = combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
    if (code == level_entry) {
        bank[kind_cell] = 0;
        bank[kind_cell + 1] = dali_utilities::read_window_arc_power(level);
    } else {
        bank[kind_cell] = 1;
        bank[kind_cell + 1] = code < 0 ? uint8_t{255} : static_cast<uint8_t>(code);
    }
}

bool rotary_dimmer_panel::store_to_settings(int)
{
    DALIROT_DeviceSettings* s = rotary_copy(*this);
    if (!s) return true;
    const int bank_number = used_bank(*s, true);
    DALI2MemoryBank& bank = s->get_memory_bank(static_cast<uint8_t>(bank_number));
    bank[12] = static_cast<uint8_t>(bank_number == 3 ? 1 : 2);
    bank[3] = light->selected_byte();
    bank[4] = colour->selected_byte();
    bank[5] = 0;
    store_action(on_command, on_level, bank, 6);
    store_action(off_command, off_level, bank, 8);
    return true;
}

QList<QWidget*> rotary_dimmer_panel::all_controls() const
{
    QList<QWidget*> out{groups, mode_text, light->kinds, light->numbers, colour->kinds, colour->numbers};
    for (QWidget* w : boxes_) out.push_back(w);
    for (QWidget* w : on_controls_) out.push_back(w);
    for (QWidget* w : off_controls_) out.push_back(w);
    return out;
}

void rotary_dimmer_panel::disable_controls()
{
    // A disabled control that held the focus hands it on to the next one
    // (the toolkit does so for every disabled widget).
    for (QWidget* w : all_controls()) w->setEnabled(false);
}

void rotary_dimmer_panel::enable_controls()
{
    for (QWidget* w : all_controls()) w->setEnabled(true);
}

// ---- the page ----

DALI_DrehGMainPage::DALI_DrehGMainPage(QWidget* parent) : CommonDeviceMainPage(parent)
{
    setObjectName(QStringLiteral("rotary_dimmer_page"));
    // The dimmer is a control device: the gear's direct level tools (MAX,
    // MIN, OFF, a level to send) would go out as gear frames to its short
    // address and reach whatever control gear holds that address. The tools
    // column stays empty.
    leave_tools_area_empty();
}

bool DALI_DrehGMainPage::activate(uint32_t id, std::shared_ptr<CDALINetwork> held)
{
    if (tab_bar()->count() == 0) set_tabs({{L"Rotary", rotary_dimmer_panel::panel_id}});
    tab_bar()->hide();
    if (rotary_dimmer_panel* b = body(); b && !b->groups->clicked) {
        b->groups->clicked = [this](uint32_t wanted) { on_group_clicked(wanted); };
        QObject::connect(b->change_mode, &QPushButton::clicked, this, [this] { on_change_mode_clicked(); });
    }
    const bool ok = CommonDeviceMainPage::activate(id, std::move(held));
    device_picture()->set_picture_and_fit(rotary_picture_id, false);
    device_picture()->setProperty("dlg_item_id", 1205);
    // The device-information header starts at the left edge of the groups
    // box below it.
    if (rotary_dimmer_panel* b = body()) move_device_info_header_to_left_edge_of(find_dlg_item(b, 1000));
    return ok;
}

void DALI_DrehGMainPage::read_device()
{
    // A failed read shows "Read device failed!"; a read that never reached
    // the device (the bus held by another operation) shows that cause in
    // its place, as every device page does: the bare failure would tell of
    // a device fault where the device was never asked.
    CommonDeviceMainPage::read_device();
    if (closing() || operation_result == 0 || !get_device()) return;
    // The tree lists the device under its groups: all 32 of a DALI-2 device.
    uint32_t groups = 0;
    if (get_device()->settings && get_device()->settings->get_groups(groups) && groups != get_tree_group_mask())
        rebuild_device_tree(0);
}

rotary_dimmer_panel* DALI_DrehGMainPage::body() const
{
    return dynamic_cast<rotary_dimmer_panel*>(get_panel(rotary_dimmer_panel::panel_id));
}

DALIROT_DeviceSettings& get_rotary_settings(const BaseDevicePage& page)
{
    const std::shared_ptr<CDALIDevice> device = page.get_device();
    if (!device) throw std::runtime_error("missing selected device");
    if (auto* s = dynamic_cast<DALIROT_DeviceSettings*>(device->settings.get())) return *s;
    auto made = std::make_shared<DALIROT_DeviceSettings>();
    if (auto* dali2 = dynamic_cast<BaseDALI2DeviceSettings*>(device->settings.get()))
        static_cast<BaseDALI2DeviceSettings&>(*made) = *dali2;
    device->settings = made;
    return *made;
}

DALIROT_DeviceSettings& DALI_DrehGMainPage::get_rot_settings() { return get_rotary_settings(*this); }

int DALI_DrehGMainPage::do_read_device()
{
    get_rot_settings();
    const std::shared_ptr<CDALIDevice> device = get_device();
    set_progress_steps(15);
    DALIDrehGIO io;
    const io_results_t r = io.read_device(*device);
    if (r != io_success && r != io_partial) return 0;
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), 0);
    return 1;
}

int DALI_DrehGMainPage::do_write_device()
{
    if (is_offline()) return 1;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !get_network()) return 0;
    auto* copy = dynamic_cast<DALIROT_DeviceSettings*>(get_device_settings(*device));
    if (!copy) return 0;
    set_progress_steps(22);
    DALIDrehGIO io;
    // Only a write the device took counts.
    const io_results_t r = io.write_device(*device, *copy);
    return r == io_success || r == io_partial ? 1 : 0;
}

void DALI_DrehGMainPage::on_read_skipped()
{
    CommonDeviceMainPage::on_read_skipped();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    DALIROT_DeviceSettings& s = get_rot_settings();
    firmware_gate.set_device_version(firmware_version_gate::device_version(*device), 0);
    // What is filled in here without a read is marked by validity bit 32.
    constexpr size_t defaults_taken_bit = 32;
    if (!s.parameters.has_values(0, 4)) {
        s.parameters.set_u32(0, groups_of(*device));
        s.validity.set(defaults_taken_bit);
    }
    for (uint8_t n : {uint8_t{2}, uint8_t{3}}) {
        DALI2MemoryBank& bank = s.get_memory_bank(n);
        bool any = false;
        for (size_t c = 0; c < memory_bank_cells && !any; ++c) any = bank[c].has_value();
        if (!any) {
            DDGSettingsBank::set_defaults(bank);
            s.validity.set(defaults_taken_bit);
        }
    }
}

void DALI_DrehGMainPage::on_group_clicked(uint32_t wanted)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    // The 32 device groups are kept in the rotary settings' parameter cells
    // 0..3, so the device gets them even when it has none yet.
    get_rot_settings();
    const uint32_t current = groups_of(*device);
    dali2_group_write_result result;
    if (is_offline()) {
        result.groups = wanted;
        result.matched = true;
    } else {
        // The frames and the read-back go out as one bus action on a worker,
        // under the bus's I/O token, so that no other sequence's frames fall
        // between them.
        const bus_action_end end = run_bus_action_with_progress(
            this, L"Gruppen werden geschrieben…", bus_action::on(*device, "Writing the device groups"),
            [&](bus_action_progress&) { result = write_dali2_device_groups(*device, current, wanted); });
        // A bus held elsewhere was told by the runner and nothing was sent:
        // the buttons go back to the groups the device has.
        if (end == bus_action_end::busy) {
            if (rotary_dimmer_panel* b = body()) b->groups->set_mask(current);
            return;
        }
        if (end != bus_action_end::done) {
            result.groups = current;
            // The user's own stop is no failure to report.
            result.matched = end == bus_action_end::cancelled;
        }
    }
    // The device's own group word is the 16-bit gear group word (so it is
    // stored in the network file); groups 16..31 live only in the settings.
    device->groups = static_cast<uint16_t>(result.groups);
    device->settings->set_groups(result.groups);
    if (BaseDeviceSettings* copy = get_device_settings(*device)) copy->set_groups(result.groups);
    if (rotary_dimmer_panel* b = body()) b->groups->set_mask(result.groups);
    if (!result.matched) show_message(L"Unable to set groups!", true);
    device->groups_changed = true;
    rebuild_device_tree(0);
}

void DALI_DrehGMainPage::on_change_mode_clicked()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    if (is_modified() && app_message_box(L"Do you want to apply your changes ?", MB_YESNO | MB_ICONQUESTION) == IDYES)
        apply_changes();
    DALI_DG_OperationModeChangeDialog dialog(this, device);
    if (dialog.exec() == QDialog::Accepted) {
        get_rot_settings();
        post_view_refresh();
    }
}

bool is_older_rotary_dimmer(CDALIDevice& device)
{
    return device.type == 384 && !device_supports_feature(&device, 34);
}

void install_rotary_pages()
{
    register_subpage_factory(rotary_dimmer_panel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return page ? new rotary_dimmer_panel(page, page->panel_area()) : nullptr;
    });
    add_device_page_kind({DALI_DrehGMainPage::page_kind, DALI_DrehGMainPage::template_id,
                          [](CDALIDevice& device) { return is_older_rotary_dimmer(device); },
                          []() -> BaseDevicePage* { return new DALI_DrehGMainPage(); }, nullptr});
}
