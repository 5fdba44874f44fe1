#include "configurator/ui/dialog_template.h"
#include "configurator/pages/dali2_gear/led_driver/operating_mode_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <chrono>
#include <optional>
#include <thread>

#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/catalogue/offline_builders.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/io/control/zephal_bridge_io.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/device_names.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/settings_factory.h"
#include "configurator/ui/message_boxes.h"

namespace operating_mode {

namespace {

constexpr int twin_address_type = 460;  // drivers with two addresses per colour unit
constexpr unsigned addressed_channels = 8;

const DALI2DimmerDeviceSettings* dimmer_of(const CDALIDevice& d)
{
    return dynamic_cast<const DALI2DimmerDeviceSettings*>(d.settings.get());
}

// The cold-white/warm-white drivers of the family: the program's test when
// it has one, else the driver of type 460 (cold and warm white by its type,
// whatever mode it is in) and two channels working as colour gear.
bool is_cold_warm_white(const CDALIDevice& d)
{
    if (const auto& hook = name_services().is_cw_ww_device) return hook(d);
    if (d.device_class == device_class::control_gear && d.type == twin_address_type) return true;
    return get_led_dimmer_channel_count(d) == 2 && get_led_dimmer_device_kind(d) == 8;
}

bool supports(const CDALIDevice& d, unsigned type)
{
    try {
        return d.has_device_type_list() && d.supports_device_type(type);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::vector<uint8_t> get_supported_operating_modes(const base_memory_bank& bank0)
{
    std::vector<uint8_t> out;
    const optional_byte mask = bank0.cells[supported_modes_cell];
    if (!mask.has_value() || mask.value() == 0) return out;
    out.reserve(static_cast<size_t>(std::popcount(static_cast<unsigned>(mask.value() & 0x7F))));
    for (unsigned n = 0; n <= 6; ++n)
        if (mask.value() & (1u << n)) out.push_back(static_cast<uint8_t>(dt6 + n));
    return out;
}

std::wstring mode_button_text(uint8_t mode, int channels, int type)
{
    switch (mode) {
    case dt6: return page_text(885, L"DT6 (Unabhängige Kanäle)");
    case dt7: return page_text(932, L"DT7 (Unabhängige Kanäle)");
    case dt8:
        if (channels == 2 || (channels == 4 && type == twin_address_type)) return page_text(882, L"DT8 - Tc");
        return page_text(886, L"DT8 - RGBWAF");
    case colour_dim: return page_text(887, L"Colour&&Dim");
    case balance_dim: return page_text(883, L"Balance&&Dim");
    case vor2ezir: return page_text(884, L"Vor2Ezir");
    case dt4: return page_text(1857, L"DT4 (Unabhängige Kanäle)");
    default: return {};
    }
}

std::wstring hint_mode_name(uint8_t mode, int channels)
{
    // The catalogue's name of the mode; its "&&" (a literal "&" in a
    // button's text) is a plain "&" in the hint.
    return label_text_of(operating_mode_name(channels, mode));
}

int address_count(uint8_t mode, int channels, int type)
{
    const int k = type == twin_address_type ? 2 : 1;
    switch (mode) {
    case dt6:
    case dt7:
    case dt4: return channels;
    case dt8:
    case vor2ezir: return k;
    case colour_dim:
    case balance_dim: return 2 * k;
    default: return 0;
    }
}

uint8_t decode_channel_address(const base_memory_bank& bank2, unsigned channel)
{
    const optional_byte cell = bank2.cells[first_address_cell + std::min(channel, addressed_channels - 1)];
    if (!cell.has_value() || cell.value() == 0xFF) return 0xFF;
    return static_cast<uint8_t>((cell.value() >> 1) & 0x3F);
}

std::wstring hint_text(uint8_t mode, int channels, int m)
{
    if (m <= 0) return {};
    // The string table's pattern: %s the mode's name, %d the count.
    std::wstring text = m == 1 ? page_text(935, L"In %s mode the device have one additional address.")
                               : page_text(934, L"In %s mode the device have %d additional addresses.");
    const auto put = [&text](const wchar_t* field, const std::wstring& value) {
        if (const size_t at = text.find(field); at != std::wstring::npos) text.replace(at, 2, value);
    };
    put(L"%s", hint_mode_name(mode, channels));
    put(L"%d", std::to_wstring(m));
    return text;
}

uint8_t computed_operating_mode(const CDALIDevice& device, const DALI2DimmerDeviceSettings& s)
{
    const optional_byte current = s.get_led_dimmer_bank0().cells[current_mode_cell];
    if (current.has_value()) return current.value();
    if (is_cold_warm_white(device)) return dt8;
    if (!device.has_device_type_list()) return dt6;
    if (supports(device, 7)) return dt7;
    if (supports(device, 8)) return dt8;
    return dt6;
}

std::optional<uint8_t> computed_operating_mode(const CDALIDevice& device)
{
    const auto* s = dynamic_cast<const DALI2DimmerDeviceSettings*>(device.settings.get());
    if (!s) return std::nullopt;
    return computed_operating_mode(device, *s);
}

uint8_t current_operating_mode(const CDALIDevice& device, const DALI2DimmerDeviceSettings& s)
{
    std::optional<uint8_t> mode;
    const optional_byte pending = s.parameters.cells[mode_cell];
    if (pending.has_value() && pending.value() != 0) mode = pending.value();
    else if (pending.has_value()) {
        if (s.bank2->cells[mode_cell].has_value()) mode = s.bank2->cells[mode_cell].value();
        else if (s.get_led_dimmer_bank0().cells[current_mode_cell].has_value())
            mode = s.get_led_dimmer_bank0().cells[current_mode_cell].value();
    }
    if (!mode || *mode == 0xFF) return computed_operating_mode(device, s);
    return *mode;
}

std::vector<uint8_t> offered_modes(const CDALIDevice& device, const DALI2DimmerDeviceSettings& s)
{
    const uint8_t current = current_operating_mode(device, s);
    std::vector<uint8_t> modes = get_supported_operating_modes(s.get_led_dimmer_bank0());
    std::optional<uint8_t> excluded;
    if (is_cold_warm_white(device)) {
        if (current != dt6) excluded = dt6;
    } else if (supports(device, 7)) {
        excluded = dt6;
    } else if (current != dt8) {
        excluded = dt8;
    }
    if (excluded) modes.erase(std::remove(modes.begin(), modes.end(), *excluded), modes.end());
    return modes;
}

std::vector<uint8_t> compute_channel_roles(const CDALIDevice& device, uint8_t mode)
{
    const DALI2DimmerDeviceSettings* s = dimmer_of(device);
    const std::shared_ptr<CDALINetwork> network = device.get_network();
    if (!s || !network) return {};
    const int n = get_led_dimmer_channel_count(device);
    std::vector<uint8_t> roles(static_cast<size_t>(n), present);
    const DALI2LedDevsetBank& bank2 = *s->bank2;
    for (int i = 0; i < std::min(n, 8); ++i)
        if (!bank2.cells[first_address_cell + i].has_value()) return roles;
    const int count = address_count(mode, n, device.type);
    for (int i = 0; i < n && i < count; ++i)
        roles[i] = decode_channel_address(bank2, static_cast<unsigned>(i)) == 0xFF ? needs_address : own_address;
    for (int j = 1; j < n; ++j) {
        if (roles[j] != own_address) continue;
        for (int k = 0; k < j; ++k)
            if (roles[k] == own_address && decode_channel_address(bank2, static_cast<unsigned>(k)) ==
                                               decode_channel_address(bank2, static_cast<unsigned>(j))) {
                roles[j] = needs_address;
                break;
            }
    }
    const device_ptr bridge = device.is_behind_bridge() ? device.get_parent() : nullptr;
    for (int i = 0; i < n; ++i) {
        if (roles[i] != own_address) continue;
        const uint8_t a = decode_channel_address(bank2, static_cast<unsigned>(i));
        if (a >= 64) continue;
        if (bridge) {
            // Behind a wireless bridge the bus behind the bridge is asked
            // first: a part of this driver there keeps the address as it is.
            // Otherwise the channel needs a new address when nobody holds it
            // on the device's network, and keeps its own (offered for a
            // change) when somebody does.
            const device_ptr behind = bridge->get_immediate_sub_device_at_address(a, device_class::control_gear);
            if (behind && device.is_same_physical_device(behind)) {
                roles[i] = present;
                continue;
            }
            if (!network->get_immediate_sub_device_at_address(a, device_class::control_gear)) roles[i] = needs_address;
            continue;
        }
        const device_ptr there = network->get_immediate_sub_device_at_address(a, device_class::control_gear);
        if (there) roles[i] = device.is_same_physical_device(there) ? present : needs_address;
    }
    return roles;
}

change_plan plan_change(const change_choices& choices, const std::vector<uint8_t>& roles,
                        const DALI2LedDevsetBank& bank2)
{
    change_plan plan;
    plan.mode = choices.mode;
    plan.bank2 = bank2;
    unsigned panel = 0;
    for (unsigned channel = 0; channel < roles.size(); ++channel) {
        if (roles[channel] == present) continue;
        if (panel >= panel_count) break;  // further channels get no address
        plan.any_panel = true;
        const std::optional<uint8_t> address = choices.addresses[panel++];
        if (!address || *address >= 64 || channel >= addressed_channels) continue;
        plan.new_parts.emplace_back(*address, channel);
        plan.bank2.cells[first_address_cell + channel] = static_cast<uint8_t>((*address << 1) | 1);
    }
    return plan;
}

void change_progress::advance()
{
    const int next = position_ + 1;
    position_ = next > range_ ? 0 : next;
    show();
}

void change_progress::set_position(int position)
{
    position_ = position;
    advance();
}

void change_progress::set_range(int range)
{
    range_ = range;
    if (ProgressTrackerInterface* window = window_) window->set_range(range);
}

void change_progress::attach(ProgressTrackerInterface* window)
{
    window_ = window;
    if (!window) return;
    window->set_range(range_);
    show();
}

void change_progress::show()
{
    ProgressTrackerInterface* window = window_;
    if (window && range_ != 0) window->set_position(position_);
}

}  // namespace operating_mode

using namespace operating_mode;

// ---------------------------------------------------------------- address panel

d2ld_address_panel::d2ld_address_panel(int index, QWidget* parent) : QWidget(parent), index_(index)
{
    apply_dialog_template(this, {614});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    use_ = new QCheckBox(QStringLiteral("DALI address 1"), this);
    address_ = new QComboBox(this);
    use_->setProperty("dlg_item_id", 3234);
    address_->setProperty("dlg_item_id", 3235);
    use_->setObjectName(QStringLiteral("use_address_%1").arg(index));
    address_->setObjectName(QStringLiteral("address_%1").arg(index));
    row->addWidget(use_);
    row->addWidget(address_);
    row->addStretch(1);
    OnInitDialog();
}

void d2ld_address_panel::OnInitDialog()
{
    use_->setText(QString::fromStdWString(page_text(1699, L"DALI Adresse")) + QStringLiteral(" %1").arg(index_));
}

void d2ld_address_panel::fill(const std::vector<uint8_t>& free_addresses, int position)
{
    address_->clear();
    for (uint8_t a : free_addresses) address_->addItem(QStringLiteral("A%1").arg(a), int{a});
    use_->setChecked(true);
    address_->setCurrentIndex(position < address_->count() ? position : -1);
}

std::optional<int> d2ld_address_panel::selected_address() const
{
    if (!use_->isChecked()) return std::nullopt;
    if (address_->currentIndex() < 0) return -1;
    return address_->currentData().toInt();
}

// ---------------------------------------------------------------- dialog

DALI2LD_OperationModeChangeDialog::DALI2LD_OperationModeChangeDialog(QWidget* parent,
                                                                     std::shared_ptr<CDALIDevice> device)
    : QDialog(parent), device_(std::move(device))
{
    apply_dialog_template(this, {367});
    setWindowTitle(QStringLiteral("Operation Mode set"));
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(7);
    modes_ = new QGroupBox(QStringLiteral("Operation Modes"), this);
    modes_->setProperty("dlg_item_id", 3233);
    // The mode buttons inside the group's content 10 pixels in from its
    // sides and 25 from its top and bottom, 7 pixels apart. Each button is
    // as high as its style makes it and the group grows to hold them all,
    // so no height is shared out by hand.
    auto* radios = new QVBoxLayout(modes_);
    radios->setContentsMargins(10, 25, 10, 25);
    radios->setSpacing(7);
    outer->addWidget(modes_);
    // The template's text; each mode chosen replaces it (or hides it).
    hint_ = new QLabel(QStringLiteral("In the new mode the device have additional  DALI addresses. You may set  "
                                      "them manually."),
                       this);
    hint_->setObjectName("hint");
    hint_->setProperty("dlg_item_id", 2220);
    outer->addWidget(hint_);
    // The address panels at the hint's left edge, the first 14 pixels below
    // it, each further one 7 pixels below the one before.
    for (int i = 0; i < static_cast<int>(panel_count); ++i) {
        auto* panel = new d2ld_address_panel(i, this);
        if (i == 0) outer->addSpacing(7);
        outer->addWidget(panel);
        panels_.push_back(panel);
    }
    auto* buttons = new QDialogButtonBox(this);
    apply_ = buttons->addButton(QString::fromUtf8("Übernehmen"), QDialogButtonBox::ActionRole);
    apply_->setObjectName("apply");
    apply_->setProperty("dlg_item_id", 1940);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)->setProperty("dlg_item_id", 2);
    connect(apply_, &QPushButton::clicked, this, &DALI2LD_OperationModeChangeDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    OnInitDialog();
}

void DALI2LD_OperationModeChangeDialog::OnInitDialog()
{
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    auto* radios = static_cast<QVBoxLayout*>(modes_->layout());
    const auto* s = device_ ? dynamic_cast<const DALI2DimmerDeviceSettings*>(device_->settings.get()) : nullptr;
    if (!s) return;
    const uint8_t current = current_operating_mode(*device_, *s);
    offered_ = offered_modes(*device_, *s);
    const int channels = get_led_dimmer_channel_count(*device_);
    for (size_t i = 0; i < offered_.size(); ++i) {
        auto* button = new QRadioButton(QString::fromStdWString(mode_button_text(offered_[i], channels, device_->type)),
                                        modes_);
        button->setObjectName(QStringLiteral("mode_%1").arg(5000 + static_cast<int>(i)));
        button->setProperty("dlg_item_id", 5000 + static_cast<int>(i));
        button->setChecked(offered_[i] == current);
        connect(button, &QRadioButton::clicked, this, [this] { on_mode_selected(); });
        radios->addWidget(button);
        buttons_.push_back(button);
    }
    on_mode_selected();
}

operating_mode::change_choices DALI2LD_OperationModeChangeDialog::choices() const
{
    change_choices c;
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) {
            c.mode = offered_[i];
            break;
        }
    for (unsigned i = 0; i < panel_count; ++i) {
        const std::optional<int> a = panels_[i]->selected_address();
        if (a && *a >= 0 && *a < 64) c.addresses[i] = static_cast<uint8_t>(*a);
    }
    return c;
}

std::vector<uint8_t> DALI2LD_OperationModeChangeDialog::compute_channel_roles(uint8_t mode) const
{
    if (!device_) return {};
    return operating_mode::compute_channel_roles(*device_, mode);
}

void DALI2LD_OperationModeChangeDialog::on_mode_selected()
{
    const uint8_t mode = choices().mode;
    if (!mode || !device_) return;
    const std::vector<uint8_t> roles = compute_channel_roles(mode);
    const std::shared_ptr<CDALINetwork> network = device_->get_network();
    std::vector<uint8_t> free_addresses;
    if (network)
        for (int a = network->get_next_free_short_address(device_class::control_gear, 0); a >= 0 && a < 64;
             a = network->get_next_free_short_address(device_class::control_gear, a + 1))
            free_addresses.push_back(static_cast<uint8_t>(a));
    int m = 0;
    for (uint8_t role : roles) {
        if (role == present) {
            if (m < static_cast<int>(panel_count)) panels_[m]->hide();
            continue;
        }
        if (m < static_cast<int>(panel_count)) {
            panels_[m]->show();
            panels_[m]->fill(free_addresses, m);
        }
        ++m;
    }
    const int channels = get_led_dimmer_channel_count(*device_);
    hint_->setText(QString::fromStdWString(hint_text(mode, channels, m)));
    hint_->setVisible(m > 0);
    for (int i = m; i < static_cast<int>(panel_count); ++i) panels_[i]->hide();
}

void DALI2LD_OperationModeChangeDialog::OnOK()
{
    const std::shared_ptr<CDALIDevice> device = device_;
    if (!device) return;
    // Everything the change needs from the controls, copied once.
    const change_choices chosen = choices();
    QPointer<DALI2LD_OperationModeChangeDialog> self(this);
    // The progress window belongs to the dialog's parent, so that the dialog
    // may go while the change runs.
    const bool ok = run_operating_mode_change(parentWidget(), device, chosen);
    if (!self) return;
    if (isVisible()) done(ok ? QDialog::Accepted : QDialog::Rejected);
    else setResult(ok ? QDialog::Accepted : QDialog::Rejected);
}

// ---------------------------------------------------------------- the change

namespace {

constexpr uint32_t copied_identity = device_valid::product_code | device_valid::ident | device_valid::article_number |
                                     device_valid::article_suffix | device_valid::firmware | device_valid::oem_code |
                                     device_valid::version_number | device_valid::build | device_valid::prod_week |
                                     device_valid::prod_year | device_valid::pcb | device_valid::assembly |
                                     device_valid::part_count;

// While a stage of the change runs: the network the driver sits on (its
// parent, when that is a network) counts each frame in progress, and
// progress shows in the stage's window. Afterwards the network's tracker is
// what it was.
class tracked_stage {
public:
    tracked_stage(const device_ptr& parent, change_progress& progress, ProgressTrackerInterface& window)
        : progress_(progress), network_(dynamic_cast<CDALINetwork*>(parent.get()))
    {
        progress_.attach(&window);
        if (!network_) return;
        saved_ = network_->progress_tracker;
        network_->progress_tracker = &progress_;
    }
    ~tracked_stage()
    {
        if (network_) network_->progress_tracker = saved_;
        progress_.attach(nullptr);
    }
    tracked_stage(const tracked_stage&) = delete;
    tracked_stage& operator=(const tracked_stage&) = delete;

private:
    change_progress& progress_;
    CDALINetwork* network_;
    ProgressTrackerInterface* saved_ = nullptr;
};

// The end of the change's last stage stays on screen for a moment before its
// window closes, also when the stage ends by an exception.
class pause_before_close {
public:
    explicit pause_before_close(bool last) : last(last) {}
    ~pause_before_close()
    {
        if (last) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    pause_before_close(const pause_before_close&) = delete;
    pause_before_close& operator=(const pause_before_close&) = delete;
    bool last;
};

void copy_identity(CDALIDevice& child, const CDALIDevice& device)
{
    child.product_code = device.product_code;
    child.ident_low = device.ident_low;
    child.ident_high = device.ident_high;
    child.article_number = device.article_number;
    child.article_suffix = device.article_suffix;
    child.firmware = device.firmware;
    // The maker's identification byte (the build) and the channel count go
    // into the channel's factory image; the production data are the
    // driver's, the channels being parts of it.
    child.build = device.build;
    child.prod_week = device.prod_week;
    child.prod_year = device.prod_year;
    child.pcb = device.pcb;
    child.assembly = device.assembly;
    child.info_block[0] = device.info_block[0];
    child.oem_code = device.oem_code;
    child.version_number = device.version_number;
    for (uint32_t bit = 1; bit != 0 && bit <= copied_identity; bit <<= 1)
        if ((copied_identity & bit) && device.is_valid(bit)) child.set_valid(bit);
    if (device.has_device_type_list()) {
        std::vector<uint8_t> types;
        device.get_device_type_list(types);
        child.set_device_type_list(types);
    }
}

// The present working addresses (cells 0x21..0x24) of the plan, into the
// settings' bank 2 image.
void copy_planned_addresses(const change_plan& plan, DALI2DimmerDeviceSettings& s)
{
    for (unsigned i = 0; i < 4; ++i)
        if (plan.bank2.cells[first_address_cell + i].has_value())
            s.bank2->cells[first_address_cell + i] = plan.bank2.cells[first_address_cell + i];
}

}  // namespace

bool run_operating_mode_change(QWidget* progress_parent, const std::shared_ptr<CDALIDevice>& device,
                               const change_choices& choices)
{
    if (!device || !choices.mode) return false;
    const std::shared_ptr<BaseDeviceSettings> held = device->settings;
    auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(held.get());
    const device_ptr parent = device->get_parent();
    if (!s || !parent) return false;
    const std::vector<uint8_t> roles = compute_channel_roles(*device, choices.mode);
    const change_plan plan = plan_change(choices, roles, *s->bank2);
    const bool online = device->can_send();
    const bool bridge_stage = online && device->is_behind_bridge() && parent->is_type_441_bridge();
    change_progress progress;

    // The change is one sequence on the bus: the token is held from the bank
    // write to the new channels' identification, and the tree learns the new
    // channels (on this thread) between the stages with the token still held.
    std::optional<bus_action_run> change;
    if (online) {
        change.emplace(bus_action::on(*device, "Setting the operation mode"));
        if (!change->started()) {
            tell_bus_busy(progress_parent, change->holder_name());
            return false;
        }
        // The worker has the plan and the device, nothing of the dialog.
        bool written = true;
        const bus_action_end end = run_bus_action_with_progress(
            progress_parent, L"Setting Operation mode", *change,
            [device, parent, plan, bridge_stage, s, &progress, &written](bus_action_progress& window) {
                // Unless this stage ends normally with more to follow, it is the last.
                pause_before_close pause(true);
                const tracked_stage tracked(parent, progress, window);
                if (plan.any_panel) {
                    device_io_session session(device, true);
                    written = device->device_class == device_class::dali2_control_device
                                  ? dali_utilities::DALI::write_dali24_memory_bank_cells(
                                        *device, plan.bank2, first_address_cell, 8, true, true)
                                  : dali_utilities::DALI::write_memory_bank_cells(*device, plan.bank2,
                                                                                  first_address_cell, 8, true, true);
                    if (!written) return;
                }
                // The working addresses go into the settings before the
                // switch: the switch reads back what the driver holds
                // afterwards, and that read wins.
                copy_planned_addresses(plan, *s);
                device_io_session session(device, true);
                // A mode the driver refuses does not stop the change: the
                // caller reconciles the tree with what the driver holds.
                DALI2LedDimmersIO::set_operating_mode(*device, plan.mode);
                pause.last = !bridge_stage && plan.new_parts.empty();
            });
        if (end != bus_action_end::done || !written) return false;
    }

    // The settings and the tree, on this thread.
    if (!online) {
        copy_planned_addresses(plan, *s);
        const int n = get_led_dimmer_channel_count(*device);
        int addresses = 0;
        if (plan.mode == dt8 || plan.mode == vor2ezir) addresses = 1;
        if (plan.mode == colour_dim || plan.mode == balance_dim) addresses = 2;
        if (addresses) {
            for (int c = addresses; c < n && c < 8; ++c) s->bank2->cells[first_address_cell + c] = uint8_t{0xFF};
            s->bank2->cells[mask_cell] = static_cast<uint8_t>((1u << addresses) - 1);
        }
        s->parameters.cells[mode_cell] = plan.mode == computed_operating_mode(*device, *s) ? uint8_t{0} : plan.mode;
        s->bank2->cells[mode_cell] = plan.mode;
    }
    std::vector<device_ptr> added;
    for (const auto& [address, channel] : plan.new_parts) {
        device_ptr child = parent->get_or_add_sub_device(device->type, address, device_class::control_gear);
        if (!child) continue;
        child->features = static_cast<uint8_t>(channel + 1);
        child->set_valid(device_valid::part_index);
        added.push_back(child);
    }
    // A driver behind a slave bridge: the master forwards only the addresses
    // in the slave's table, so the table must learn the channels' addresses.
    // Offline the master's image of the table learns them, for the write
    // that brings the master up to date: a refresh that writes the bridge
    // would fail with no bus and the table would learn nothing.
    if (!online && device->is_behind_bridge() && parent->is_type_441_bridge()) store_bridge_address_table(*parent);
    bool bridge_table_failed = false;
    if (bridge_stage) {
        bool refreshed = false;
        const bool last = added.empty();
        const bus_action_end end = run_bus_action_with_progress(
            progress_parent, L"Setting Operation mode", *change,
            [parent, last, &progress, &refreshed](bus_action_progress& window) {
                const pause_before_close pause(last);
                const tracked_stage tracked(parent, progress, window);
                refreshed = update_bridge_address_table(*parent, true);
            });
        bridge_table_failed = end != bus_action_end::done || !refreshed;
    }
    for (const device_ptr& child : added) {
        child->settings = create_device_settings_shared(child);
        if (!child->settings) child->settings = std::make_shared<DALI2DimmerDeviceSettings>();
        // A channel of the maker's driver: its maker data are read (and
        // shown) like the driver's.
        child->oem_code |= 1;
        if (!online) {
            child->set_offline(device->is_offline());
            copy_identity(*child, *device);
            child->oem_code |= 1;
            // A channel made here was never read: it starts from the values
            // the driver leaves the factory with.
            if (const auto& defaults = offline_settings_hooks().apply_offline_defaults) defaults(*child);
        }
    }
    if (online && !added.empty())
        run_bus_action_with_progress(progress_parent, L"Setting Operation mode", *change,
                                     [parent, added, &progress](bus_action_progress& window) {
                                         const pause_before_close pause(true);
                                         const tracked_stage tracked(parent, progress, window);
                                         for (const device_ptr& child : added) child->read_identification();
                                     });
    // The bus is free again before the user is asked to read a message.
    change.reset();
    // The change itself worked, but a bridge that was not told the new
    // addresses does not pass them on: said, so that the user does not take
    // the channels for reachable (a failure is not passed over in silence).
    if (bridge_table_failed)
        app_message_box(L"The address table of the wireless bridge could not be updated: the new addresses may "
                        L"not be reached through the bridge.",
                        MB_OK | MB_ICONERROR, 0, progress_parent);
    // The channels share one memory, and it is the driver's that holds the
    // mode just chosen: a new channel's own (factory) image must not replace it.
    if (const auto& share = tree_services().share_settings)
        for (const device_ptr& child : added) share(*child, *device);
    for (const device_ptr& child : added) child->assign_default_image(true);
    // Every part needs a read; its parameter image stays (offline nothing
    // would read the scene levels again).
    for (const device_ptr& part : device->get_all_device_parts())
        if (part && part->settings) part->settings->set_read_required();
    return true;
}
