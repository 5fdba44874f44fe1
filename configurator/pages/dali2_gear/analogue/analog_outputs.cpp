/*
 * Shows the analogue output channels of a dimmer and opens the dialog that changes them. The panel
 * copies bank 11 from the settings of its page's device, makes a pane for each channel when first
 * needed and hands it that channel's values. A pane's button opens the mode dialog through a
 * function held by the panel; when that returns true, the pane posts a notice and the panel loads
 * its panes again. The limits and settings lookups defined here also serve the mode dialog, so
 * panes and dialog work with the same ranges.
 */
#include "configurator/pages/dali2_gear/analogue/analog_outputs.h"

#include <QCoreApplication>

#include <cmath>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cwchar>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/adapters/adapter_services.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/device_names.h"
#include "configurator/pages/dali2_gear/analogue/analog_mode_dialog.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/panel_templates.h"
#include "configurator/pages/led_driver/led_driver_pages.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/layout.h"
#include "platform/logging/logger.h"

namespace {

constexpr uint8_t power_cell = 178, current_cell = 179, voltage_cell = 180;
// Gates the voltage cell alone; power and current are taken whenever their cells were read.
constexpr int voltage_feature = 11;

bool set_text_if_changed(QWidget* w, const std::wstring& text)
{
    return set_window_text_if_changed(w, QString::fromStdWString(text));
}

// The cold-white/warm-white drivers: the program's test when it has one,
// else two channels working as colour gear.
bool is_cold_warm_white(const CDALIDevice& d)
{
    // The hook's answer is final, also when it is false; the rule below applies only without a
    // hook.
    if (const auto& hook = name_services().is_cw_ww_device) return hook(d);
    return get_led_dimmer_channel_count(d) == 2 && get_led_dimmer_device_kind(d) == 8;
}

}  // namespace

// ---------------------------------------------------------------- bank 11 and the limits

analog_output_limits get_analog_output_limits(const std::shared_ptr<CDALIDevice>& device)
{
    // Starts from the defaults and replaces each value on its own, so a device with only cell 179
    // read keeps 22 W and 44 V beside its own current.
    analog_output_limits limits;
    if (!device) return limits;
    const std::shared_ptr<DALI2DimmerDeviceSettings> settings = get_dali2_dimmer_settings_ptr(*device);
    if (!settings || !settings->bank0) return limits;
    const DALI2MemoryBank& bank0 = *settings->bank0;
    // In double precision: a step such as 70 (0.7 A) held as a float reads
    // 0.69999999 A, which would refuse the device's own limit and show 699 mA.
    if (device_supports_feature(device.get(), voltage_feature) && bank0.cells[voltage_cell].has_value())
        limits.max_voltage_v = bank0.cells[voltage_cell].value() * 0.25;
    // Multiplied first and divided once: 70 steps are 700 / 1000.0 = 0.7 A.
    if (bank0.cells[current_cell].has_value()) limits.max_current_a = bank0.cells[current_cell].value() * 10 / 1000.0;
    if (bank0.cells[power_cell].has_value()) limits.max_power_w = bank0.cells[power_cell].value();
    return limits;
}

DALI2DimmerDeviceSettings* get_dali2_dimmer_settings(const CDALIDevice& device)
{
    // The raw pointer does not keep the settings alive; it is good only while the device, or
    // someone else, holds them.
    return dynamic_cast<DALI2DimmerDeviceSettings*>(device.settings.get());
}

std::shared_ptr<DALI2DimmerDeviceSettings> get_dali2_dimmer_settings_ptr(const CDALIDevice& device)
{
    // Shares ownership, so the result outlives a change of the device's settings. The mode dialog
    // relies on this during its bus actions.
    return std::dynamic_pointer_cast<DALI2DimmerDeviceSettings>(device.settings);
}

std::pair<std::shared_ptr<DALI2DimmerDeviceSettings>, std::shared_ptr<CDALIDevice>>
get_dimmer_settings_and_device(const DeviceSubpageInterface& panel)
{
    // A standard exception thrown during the lookup is logged and ends as the empty pair, so
    // callers have just one failure to test for.
    try {
        // Checked before get_device is called, since a panel may have no host page.
        if (!panel.parent_page) return {};
        std::shared_ptr<CDALIDevice> device = panel.get_device();
        if (!device) return {};
        std::shared_ptr<DALI2DimmerDeviceSettings> settings = get_dali2_dimmer_settings_ptr(*device);
        if (!settings) return {};
        return {std::move(settings), std::move(device)};
    } catch (const std::exception& e) {
        logging::warning("analogue outputs: {}", e.what());
        return {};
    }
}

std::wstring analog_cv_mode_text(const analog_output_limits& limits)
{
    // Only the upper bound comes from the limits: a voltage cell of 176 steps gives 44 V.
    return page_text(1854, L"Konstant Spannung (CV)") +
           fmt::format(L" 6-{}V", tree_util::format_double_compact(limits.max_voltage_v, 0.01));
}

std::wstring analog_cc_mode_text(const analog_output_limits& limits)
{
    // The maximum current is a whole number of 10 mA steps; rounded, so that
    // a step whose amperes times 1000 land a hair below the whole number
    // (201 steps: 2.01 A) does not show 2009 mA.
    return page_text(1855, L"Konstant Strom (CC)") +
           fmt::format(L" 100-{:d}mA", static_cast<int>(std::lround(limits.max_current_a * 1000)));
}

// ---------------------------------------------------------------- the pane

analog_cv_cc_edit_pane::analog_cv_cc_edit_pane(Ombrel_Analog_settings_panel* panel, QWidget* parent, uint8_t channel)
    : QWidget(parent), panel_(panel), channel_(channel)
{
    // Object names count from 1: channel 0 is analog_channel_1.
    setObjectName(QStringLiteral("analog_channel_%1").arg(channel + 1));
    apply_dialog_template(this, {626, 379, 58});
    // The group box carries the channel's label ("Channel 1 (A5)") where the
    // pane sits on the driver's device tab, which stacks the channels; under
    // any other host (the DALI parameters tab of a one-channel driver) it is
    // hidden and the rows take the pane's own rectangle.
    bool on_device_tab = false;
    // Climbs from the given parent to the top window, as the device tab may be several levels up.
    for (QWidget* w = parent; w && !on_device_tab; w = w->parentWidget())
        on_device_tab = dynamic_cast<ombrel_device_panel*>(w) != nullptr;
    // Made under every host, even where it is hidden, because show_channel sets its title without
    // asking.
    box_ = new QGroupBox(QStringLiteral("CV/CC Einstellungen"), this);
    // Parent of all row widgets. It must not be the box when that is hidden, since a hidden parent
    // hides its children too.
    QWidget* rows = this;
    if (on_device_tab) {
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(box_);
        rows = box_;
    } else {
        box_->hide();
    }
    // Two rows, 4 dialog units from the edges and apart, 1 dialog unit
    // between the items of a row.
    auto* grid = new QGridLayout(rows);
    const int four_x = ::dialog_units_to_pixels_x(this, 4), four_y = ::dialog_units_to_pixels_y(this, 4);
    grid->setContentsMargins(four_x, four_y, four_x, four_y);
    grid->setVerticalSpacing(four_y);
    grid->setHorizontalSpacing(::dialog_units_to_pixels_x(this, 1));
    // The values are for display; changes go through the mode dialog.
    const auto read_only = [rows](const char* name) {
        auto* e = new QLineEdit(rows);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setMaximumWidth(80);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    mode_ = new QLabel(rows);
    mode_->setObjectName("mode_text");
    value_label_ = new QLabel(rows);
    value_ = read_only("value");
    unit_ = new QLabel(rows);
    power_ = read_only("power");
    change_ = new QPushButton(QString::fromWCharArray(L"Ändern\u2026"), rows);
    change_->setObjectName("change");
    auto* mode_caption = new QLabel(QStringLiteral("Betriebsmodus: "), rows);
    auto* power_caption = new QLabel(QStringLiteral("P LEDmax: "), rows);
    auto* power_unit = new QLabel(QStringLiteral("W"), rows);
    grid->addWidget(mode_caption, 0, 0);
    grid->addWidget(mode_, 0, 1);
    // The mode text takes the spare width, so the value columns stay together at the right.
    grid->setColumnStretch(1, 1);
    grid->addWidget(value_label_, 0, 2);
    grid->addWidget(value_, 0, 3);
    grid->addWidget(unit_, 0, 4);
    grid->addWidget(change_, 1, 0);
    grid->addWidget(power_caption, 1, 2);
    grid->addWidget(power_, 1, 3);
    grid->addWidget(power_unit, 1, 4);
    // The numbers hold for this pane alone: 3303 is the power here but the CC current in the mode
    // dialog. Two stacked panes carry the same ids, so a search by id has to start at one pane,
    // not at the panel.
    const std::pair<QWidget*, int> items[] = {{box_, 1602},   {mode_caption, 3321}, {mode_, 3324},
                                              {value_label_, 3322}, {value_, 3325}, {unit_, 3326},
                                              {power_caption, 3323}, {power_, 3303}, {power_unit, 3301},
                                              {change_, 3310}};
    for (const auto& [w, id] : items) w->setProperty("dlg_item_id", id);
    connect(change_, &QPushButton::clicked, this, [this] { change(); });
}

// Runs again after every reload, when the mode may have changed, so each branch sets caption, unit
// and value together.
void analog_cv_cc_edit_pane::show_channel(const analog_channel_config& config)
{
    std::wstring label;
    {
        // The pattern must take exactly one int, the channel counted from 1.
        const std::wstring pattern = page_text(707, L"Channel %d");
        wchar_t buffer[128];
        const int n = std::swprintf(buffer, 128, pattern.c_str(), channel_ + 1);
        // swprintf returns a negative number when it fails or the text does not fit the buffer;
        // the bare pattern is then shown.
        label = n < 0 ? pattern : std::wstring(buffer, static_cast<size_t>(n));
    }
    // Without a device the title has no suffix and the limits below are the defaults.
    const std::shared_ptr<CDALIDevice> device = panel_ ? panel_->get_device() : nullptr;
    if (device) {
        const unsigned n = get_led_dimmer_channel_count(*device);
        // A single channel shows the device's own address: "Channel 1 (A5)" for short address 5.
        if (n < 2) {
            label += fmt::format(L" (A{})", device->short_address);
        } else if (is_cold_warm_white(*device)) {
            // The hook may name a device with another channel count; its title then gets no
            // suffix.
            if (n == 2) label += channel_ == 1 ? L" (WW)" : L" (CW)";
        } else {
            // Here each channel is a part with its own short address. Part indexes count from 1,
            // so channel 1 looks for part 2; without a match the title stays bare.
            for (const device_ptr& part : device->get_all_device_parts())
                if (part->part_index() == channel_ + 1) {
                    label += fmt::format(L" (A{})", part->short_address);
                    break;
                }
        }
    }
    if (box_->title().toStdWString() != label) box_->setTitle(QString::fromStdWString(label));
    const analog_output_limits limits = get_analog_output_limits(device);
    if (config.constant_voltage) {
        set_text_if_changed(mode_, analog_cv_mode_text(limits));
        set_text_if_changed(value_label_, L"U LED: ");
        set_text_if_changed(unit_, L"V");
        set_text_if_changed(value_, tree_util::format_double_compact(config.voltage_v, 0.01));
    } else {
        set_text_if_changed(mode_, analog_cc_mode_text(limits));
        set_text_if_changed(value_label_, L"I LED: ");
        set_text_if_changed(unit_, L"mA");
        set_text_if_changed(value_, fmt::format(L"{:3.0f}", config.current_a * 1000));
    }
    // The power is derived from the two stored values, as in the mode dialog: 0.5 A × 24 V shows
    // as 12 W.
    set_text_if_changed(power_, tree_util::format_double_compact(config.current_a * config.voltage_v, 0.01));
}

void analog_cv_cc_edit_pane::change()
{
    if (!panel_) return;
    // The shared pointer keeps the device alive while the modal dialog is open.
    const std::shared_ptr<CDALIDevice> device = panel_->get_device();
    if (!device || !panel_->open_mode_dialog) return;
    // The dialog's OK: message 1185 asks the panel holding the pane to show
    // the bank again (after this handler).
    if (panel_->open_mode_dialog(this, device, channel_))
        QCoreApplication::postEvent(panel_, new page_notice(Ombrel_Analog_settings_panel::reload_notice, 0, 0));
}

// ---------------------------------------------------------------- the panel

Ombrel_Analog_settings_panel::Ombrel_Analog_settings_panel(CommonDeviceMainPage* page, QWidget* parent)
    : default_panel(page, parent)
{
    setObjectName("analog_settings_panel");
    apply_dialog_template(this, {526, 256, 13});
    // The host's whole width, group box 1602 across it 4 dialog units in.
    auto* outer = new QVBoxLayout(this);
    const int four_x = ::dialog_units_to_pixels_x(this, 4), four_y = ::dialog_units_to_pixels_y(this, 4);
    outer->setContentsMargins(four_x, four_y, four_x, four_y);
    box_ = new QGroupBox(QString::fromStdWString(page_text(1853, L"CV/CC Einstellungen")), this);
    box_->setProperty("dlg_item_id", 1602);
    // The panes from 5 dialog units right of the box's content edge and 4
    // below its top, 4 apart.
    auto* column = new QVBoxLayout(box_);
    column->setContentsMargins(::dialog_units_to_pixels_x(this, 5), ::dialog_units_to_pixels_y(this, 4), 0, 0);
    column->setSpacing(::dialog_units_to_pixels_y(this, 4));
    outer->addWidget(box_);
    // There is nothing to fit to without a parent. The call names the box by its id 1602, so the
    // property is set before it.
    if (parentWidget()) keep_panel_fitted_to_host(*this, 12, 1602);
    // The default opens the real dialog on the stack and waits for it. Cancel and closing the
    // window both give false, so no reload follows.
    open_mode_dialog = [](QWidget* parent, const std::shared_ptr<CDALIDevice>& device, uint8_t channel) {
        Ombrel_analog_mode_dialog dialog(device, channel, parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

bool Ombrel_Analog_settings_panel::event(QEvent* e)
{
    // The notice number is an offset from QEvent::User (1000), so the type looked for is 2185.
    // Everything else goes to the base class.
    if (e->type() != static_cast<QEvent::Type>(QEvent::User + reload_notice)) return default_panel::event(e);
    load_from_settings(0);
    return true;
}

void Ombrel_Analog_settings_panel::load_from_settings(int)
{
    // Settings and device come together or not at all; without them the panes keep what they
    // showed last.
    const auto [settings, device] = get_dimmer_settings_and_device(*this);
    if (!settings || !device) return;
    const unsigned n = get_led_dimmer_channel_count(*device);
    if (n > 2) return;
    DALI2_AnalogDimmerConfig_Bank bank;
    // The panes are filled from this copy, so showing them leaves the settings untouched.
    static_cast<base_memory_bank&>(bank) = *settings->bank11;
    // Valid only because the constructor gave the box a QVBoxLayout; another layout class there
    // would break this cast.
    auto* column = static_cast<QVBoxLayout*>(box_->layout());
    for (unsigned i = 0; i < n; ++i) {
        // Panes are made once and reused on later loads. As i rises by one, a single push is
        // enough and panes_[i] is channel i. The box owns the panes as their Qt parent; the vector
        // only points to them.
        if (panes_.size() < i + 1) {
            panes_.push_back(new analog_cv_cc_edit_pane(this, box_, static_cast<uint8_t>(i)));
            column->addWidget(panes_.back());
        }
        // A child added to a parent that is already visible stays hidden until it is shown.
        panes_[i]->show();
        panes_[i]->show_channel(bank.get_channel_config(static_cast<uint8_t>(i)));
    }
}

// The phase-cut edge panel that the same host pages show (id 3) is
// registered with the LED-driver pages, where its class lives.
void install_analog_output_panels()
{
    // Ties the panel class to its id; get_subpage_id returns the same constant, so the two cannot
    // drift apart.
    panel_variant<Ombrel_Analog_settings_panel, Ombrel_Analog_settings_panel::panel_id>::register_factory();
}
