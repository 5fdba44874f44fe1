/*
 * Builds and runs the modal dialog that changes the operating point of one analogue output
 * channel. The constructor lays out the controls and ends by filling them from bank 11; the device
 * is asked only when the channel's cells are missing and it can send. OK turns either mode's entry
 * into a voltage and a current, checks them, commits three cells to the shared settings and then
 * writes them over the bus. Controls are addressed by the numbers in their dlg_item_id property,
 * so the id groups and the constructor must agree.
 */
#include "configurator/pages/dali2_gear/analogue/analog_mode_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "configurator/io/bank_transfer.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/io/gear_bank_transfer.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/dali2_gear/analogue/analog_outputs.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/dialog_item_values.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/message_boxes.h"

namespace {

namespace item = analog_mode_item;

// The order counts: on_mode_radio and OnOK take index 0 as CV.
const std::vector<int> mode_radios{item::cv, item::cc};
const std::vector<int> cv_group{3298, item::cv_voltage, 3300, 3304, item::cv_power, 3306};
const std::vector<int> cc_group{3299, item::cc_current, 3301, 3307, item::cc_power, 3309};
// Cancel (id 2) is left out, so the dialog can still be closed after enable_all(false).
const std::vector<int> all_items{item::cv, item::cc, 3298, item::cv_voltage, 3300, 3304, item::cv_power, 3306,
                                 3299, item::cc_current, 3301, 3307, item::cc_power, 3309, item::ok};

// Returns the widget with its own type, so that a new widget can be tagged inside a larger
// expression.
template <class W>
W* with_id(W* w, int id)
{
    w->setProperty("dlg_item_id", id);
    return w;
}

// The bounds are products of what was entered (24 V × 0.1 is a hair above
// 2.4): a value on a bound, as its message shows it, is inside.
bool outside(double x, double a, double b)
{
    const double low = std::min(a, b), high = std::max(a, b);
    // The slack grows with the bounds. For 24 V the power range is 2.4 to 19.2 W, so the slack is
    // about 2e-8 W: enough for the rounding of a product, far below the two decimals shown.
    const double slack = 1e-9 * std::max({1.0, std::abs(low), std::abs(high)});
    return x < low - slack || x > high + slack;
}

// A number the checks can judge: "nan" reads as a number but fails no
// comparison, so it would pass every range check and be written as 0.
bool read_number(const QWidget* dialog, int id, double& out)
{
    // On failure out keeps its old value, so callers must test the result before using it.
    double value = 0;
    if (!read_dlg_item_double(dialog, id, value) || std::isnan(value)) return false;
    out = value;
    return true;
}

// The cast keeps only eight bits, so x must round to 0..255. The range checks in OnOK see to that:
// with the default limits the largest results are 80 (0.8 A) and 176 (44 V).
uint8_t rounded_byte(double x) { return static_cast<uint8_t>(std::lround(x)); }

}  // namespace

Ombrel_analog_mode_dialog::Ombrel_analog_mode_dialog(std::shared_ptr<CDALIDevice> device, uint8_t channel,
                                                     QWidget* parent)
    : QDialog(parent), device_(std::move(device)), channel_(channel)
{
    setObjectName("analog_mode_dialog");
    setWindowTitle(QString::fromWCharArray(L"Betriebsart ändern"));
    // OnOK looks this function up at each call, so a replacement set after construction takes
    // effect.
    message = [this](const std::wstring& text, unsigned type) { return app_message_box(text, type, 0, this); };
    auto* outer = new QVBoxLayout(this);
    auto* box = with_id(new QGroupBox(QStringLiteral("CV/CC Settings"), this), 1602);
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);
    // The ranges in both captions are those of the default limits; load_channel puts the device's
    // own in their place once it has a configuration to show.
    cv_ = with_id(new QRadioButton(QStringLiteral("Konstant Spannung (CV) 6-44V"), box), item::cv);
    cc_ = with_id(new QRadioButton(QStringLiteral("Konstant Strom (CC) 100-800mA"), box), item::cc);
    cv_->setObjectName("cv");
    cc_->setObjectName("cc");
    grid->addWidget(cv_, 0, 0, 1, 3);
    grid->addWidget(cc_, 0, 3, 1, 3);
    // Puts caption, edit and unit into three neighbouring columns from the given one. CV starts at
    // column 0 and CC at column 3, under their radios.
    const auto entry = [&](int row, int column, const char* caption, int label_id, int edit_id, const char* unit,
                           int unit_id) {
        grid->addWidget(with_id(new QLabel(QString::fromUtf8(caption), box), label_id), row, column);
        auto* edit = with_id(new QLineEdit(box), edit_id);
        edit->setMaximumWidth(80);
        grid->addWidget(edit, row, column + 1);
        grid->addWidget(with_id(new QLabel(QString::fromUtf8(unit), box), unit_id), row, column + 2);
        return edit;
    };
    voltage_ = entry(1, 0, "U LED", 3298, item::cv_voltage, "V", 3300);
    cv_power_ = entry(2, 0, "P LEDmax", 3304, item::cv_power, "W", 3306);
    current_ = entry(1, 3, "I LED", 3299, item::cc_current, "mA", 3301);
    cc_power_ = entry(2, 3, "P LEDmax", 3307, item::cc_power, "W", 3309);
    voltage_->setObjectName("cv_voltage");
    cv_power_->setObjectName("cv_power");
    current_->setObjectName("cc_current");
    cc_power_->setObjectName("cc_power");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_ = with_id(new QPushButton(QString::fromWCharArray(L"Übernehmen"), this), item::ok);
    ok_->setObjectName("ok");
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // clicked is not emitted by setChecked, so load_channel has to disable the other mode's
    // entries itself.
    connect(cv_, &QRadioButton::clicked, this, [this] { on_mode_radio(); });
    connect(cc_, &QRadioButton::clicked, this, [this] { on_mode_radio(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    with_id(cancel, 2);
    // 383 x 103 dialog units.
    resize(dialog_units_to_pixels_x(this, 383), dialog_units_to_pixels_y(this, 103));
    // Has to stay last: load_channel uses the controls made above.
    OnInitDialog();
}

void Ombrel_analog_mode_dialog::OnInitDialog()
{
    // A dialog of its own: the wizard's page texture, not a tab's.
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    load_channel();
}

void Ombrel_analog_mode_dialog::enable_all(bool enable) { enable_dlg_items(this, all_items, enable); }

void Ombrel_analog_mode_dialog::load_channel()
{
    // Local shared pointers keep the device and these settings alive while the bus action runs.
    const std::shared_ptr<CDALIDevice> device = device_;
    const std::shared_ptr<DALI2DimmerDeviceSettings> settings = device ? get_dali2_dimmer_settings_ptr(*device) : nullptr;
    const unsigned n = device ? get_led_dimmer_channel_count(*device) : 0;
    if (!settings || n > 2 || channel_ >= n) {
        enable_all(false);
        return;
    }
    // A local copy that offers the per-channel accessors; the dialog is filled from it and the
    // settings stay as they are.
    DALI2_AnalogDimmerConfig_Bank bank;
    static_cast<base_memory_bank&>(bank) = *settings->bank11;
    // Offline (sending blocked, or the device marked offline) the device is
    // not asked: the read could only fail, and the dialog works on what
    // the settings hold.
    if (!bank.has_channel_config(channel_) && device->can_send()) {
        // Starts as failed, so an action that ends before its body has run does not count as a
        // read.
        io_results_t read = io_failed;
        run_bus_action_with_progress(this, L"CV/CC Settings", bus_action::on(*device, "Reading the analogue outputs"),
                                     [&](bus_action_progress&) {
                                         const device_io_session session(device, true);
                                         read = DALI2LedDimmersIO::read_analog_config(*device, *settings);
                                     });
        // The read fills the settings, not the local copy, so the bank is copied again.
        if (read == io_success) static_cast<base_memory_bank&>(bank) = *settings->bank11;
    }
    // Tested again because the read may have been skipped or may have failed.
    if (!bank.has_channel_config(channel_)) {
        enable_all(false);
        return;
    }
    // Enables both groups; the branches below then disable the one that does not belong to the
    // mode, so this must come first.
    enable_all(true);
    const analog_channel_config config = bank.get_channel_config(channel_);
    cv_->setChecked(config.constant_voltage);
    cc_->setChecked(!config.constant_voltage);
    const analog_output_limits limits = get_analog_output_limits(device);
    cv_->setText(QString::fromStdWString(analog_cv_mode_text(limits)));
    cc_->setText(QString::fromStdWString(analog_cc_mode_text(limits)));
    // Bank 11 holds no power: it is the product of the two stored values, for example 0.35 A × 24
    // V = 8.4 W.
    const QString power = QString::fromStdWString(tree_util::format_double_compact(config.current_a * config.voltage_v, 0.01));
    if (config.constant_voltage) {
        enable_dlg_items(this, cc_group, false);
        voltage_->setText(QString::fromStdWString(tree_util::format_double_compact(config.voltage_v, 0.01)));
        cv_power_->setText(power);
    } else {
        // The other mode's entries are not filled here, and switching the mode carries nothing
        // over.
        enable_dlg_items(this, cv_group, false);
        current_->setText(QString::fromStdWString(fmt::format(L"{:3.0f}", config.current_a * 1000)));
        cc_power_->setText(power);
    }
}

void Ombrel_analog_mode_dialog::on_mode_radio()
{
    const auto [index, found] = find_checked_button(this, mode_radios);
    if (!found) return;
    const bool cv = index == 0;
    enable_dlg_items(this, cc_group, !cv);
    enable_dlg_items(this, cv_group, cv);
}

// Both modes end in a voltage and a current, since those are what the bank stores. A refusal shows
// its message and leaves the dialog open with the entries untouched.
void Ombrel_analog_mode_dialog::OnOK()
{
    const auto [index, found] = find_checked_button(this, mode_radios);
    if (!found || !device_) return;
    const bool cv = index == 0;
    const std::shared_ptr<CDALIDevice> device = device_;
    const std::shared_ptr<DALI2DimmerDeviceSettings> settings = get_dali2_dimmer_settings_ptr(*device);
    if (!settings) return;
    const analog_output_limits limits = get_analog_output_limits(device);
    const auto refuse = [this](const std::wstring& text) { message(text, MB_OK); };

    double voltage = 0, current = 0, power = 0;
    if (cv) {
        // The voltage is settled before the power because the power's bounds depend on it. With
        // the default limits an entry of 0 is refused here, before it can become the divisor
        // below.
        if (!read_number(this, item::cv_voltage, voltage)) return refuse(L"U LED is not valid number!");
        if (outside(voltage, 3.0, limits.max_voltage_v))
            return refuse(fmt::format(L"U LED must be between {:.2f}V and {:.2f}V!", 3.0, limits.max_voltage_v));
        if (!read_number(this, item::cv_power, power)) return refuse(L"P LEDmax is not valid number!");
        // At least 0.1 A must flow, and neither the device's power nor its current may be
        // exceeded. With the defaults, 24 V allows 2.4 to 19.2 W (0.8 A × 24 V), while 44 V allows
        // 4.4 to 22 W, where the power limit is the smaller one.
        const double low = voltage * 0.1, high = std::min(limits.max_power_w, limits.max_current_a * voltage);
        if (outside(power, low, high))
            return refuse(fmt::format(L"P LEDmax must be between {:.2f}W and {:.2f}W!", low, high));
        current = power / voltage;
    } else {
        double milliamperes = 0;
        if (!read_number(this, item::cc_current, milliamperes)) return refuse(L"I LED is not valid number!");
        current = milliamperes / 1000;
        if (outside(current, 0.1, limits.max_current_a))
            return refuse(fmt::format(L"I LED must be between {:.0f}mA and {:.0f}mA!", 100.0, limits.max_current_a * 1000));
        if (!read_number(this, item::cc_power, power)) return refuse(L"P LEDmax is not valid number!");
        // The same idea with the roles swapped: 350 mA allows 1.05 W (3 V) to 15.4 W (44 V), and
        // an entry of 8.4 W gives 24 V.
        const double low = current * 3.0, high = std::min(limits.max_power_w, limits.max_voltage_v * current);
        if (outside(power, low, high))
            return refuse(fmt::format(L"P LEDmax must be between {:.2f}W and {:.2f}W!", low, high));
        voltage = power / current;
    }
    const unsigned n = get_led_dimmer_channel_count(*device);
    // Beyond this line the channel numbers are 0 or 1, the two that bank 11 is laid out for.
    if (n > 2 || channel_ >= n) return;

    DALI2_AnalogDimmerConfig_Bank stored;
    {
        // An entry refused below commits an unchanged working copy.
        memory_bank_editor<DALI2_AnalogDimmerConfig_Bank> editor(*settings->bank11, true);
        DALI2_AnalogDimmerConfig_Bank& work = editor.working();
        // The totals start from the new entry; the loop adds the other channel from its stored
        // cells. Both sums are checked before a cell is changed.
        double total_current = current, total_power = current * voltage;
        for (uint8_t k = 0; k < n; ++k) {
            if (k == channel_) continue;
            // Has to precede value(), which needs a filled cell.
            if (!work.has_channel_config(k)) return refuse(L"Missing other channels info!");
            const unsigned b = analog_channel_base(k);
            // Cells of 35 and 96 give 0.35 A and 24 V, which add 8.4 W.
            const double i_k = work.cells[b].value() * 10 / 1000.0, u_k = work.cells[b + 1].value() * 0.25;
            total_current += i_k;
            total_power += u_k * i_k;
        }
        // Two channels of 12 W each pass their own check but not this one: 24 W against 22 W.
        if (total_power > limits.max_power_w)
            return refuse(fmt::format(
                L"Total power for this configuration is greather than max device power {:.2f}W vs {:.2f}W!",
                total_power, limits.max_power_w));
        if (total_current > limits.max_current_a)
            return refuse(fmt::format(
                L"Total current for this configuration is greather than max device current {:.0f}mA vs {:.0f}mA!",
                total_current * 1000, limits.max_current_a * 1000));
        const unsigned b = analog_channel_base(channel_);
        // Bits 0-6 survive and an empty cell counts as 0: 0x05 becomes 0x85 for CV and stays 0x05
        // for CC.
        const uint8_t mode_bits = work.cells[b + 2].value_or(0) & 0x7F;
        work.cells[b + 2] = static_cast<uint8_t>(mode_bits | (cv ? 0x80 : 0));
        // Rounding to whole steps can shift the power a little: 10 W at 24 V is 0.4167 A, stored
        // as 42 steps, and shows as 10.08 W when loaded again.
        work.cells[b] = rounded_byte(current * 1000 / 10);
        work.cells[b + 1] = rounded_byte(voltage * 4);
        // The write below is handed the settings, so the new cells must be in them first.
        editor.commit();
        stored = work;
    }

    // Write, wait and read back take the better part of a second: on the
    // runner, which holds the bus for the whole exchange and shows progress.
    bool written = false;
    const uint8_t channel = channel_;
    const bus_action_end end = run_bus_action_with_progress(
        this, L"CV/CC Settings", bus_action::on(*device, "Writing the analogue output"), [&](bus_action_progress&) {
            const device_io_session session(device, true);
            written = DALI2LedDimmersIO::write_analog_channel_config(*device, *settings, channel);
        });
    if (end == bus_action_end::busy) return;  // the runner told who holds the bus
    if (end == bus_action_end::cancelled) return;  // the user stopped it: no failure to report
    // The action can run to its end and the write still fail, so both results are tested.
    if (end != bus_action_end::done || !written) return refuse(L"Writing to device failed!");
    // The device may hold another settings object by now. Fetching it again makes sure the
    // accepted cells land in the one in use.
    if (auto now = get_dali2_dimmer_settings_ptr(*device)) static_cast<base_memory_bank&>(*now->bank11) = stored;
    // The only place that accepts; the panel's default open_mode_dialog returns true on this
    // result, which leads to a reload.
    QDialog::accept();
}
