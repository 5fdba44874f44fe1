/*
 * Shows and edits the settings of a DALI-2 LED dimmer whose channels are separate parts in the
 * device tree. Free functions hold the rules that need no widgets: which rows a mode shows, which
 * parts stay, what a store writes. The page keeps two sets of settings: the view is drawn from the
 * device's own, while store_to_settings puts the user's choices into working_, which
 * do_write_device sends. on_after_read copies the device's set to working_, on_after_write copies
 * it back, and both then drop the parts the driver no longer uses. Levels and colours bypass both
 * sets and go out as bus actions.
 */
#include "configurator/pages/dali2_gear/dimmer/composite_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cwchar>
#include <set>
#include <thread>

#include "configurator/adapters/adapter_services.h"
#include "configurator/adapters/adapter_utilities.h"
#include "configurator/catalogue/catalogue_aliases.h"
#include "configurator/dali/colour_temperature.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/io/gear/dali2_led_dimmer_io.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/dali_network.h"
#include "configurator/model/frames.h"
#include "configurator/pages/dali2_gear/dimmer/dimmer_panels.h"
#include "configurator/pages/dali2_gear/dimmer/vor2ezir_dialog.h"
#include "configurator/pages/device_types/dim_to_warm_table_panels.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/composite_page.h"
#include "configurator/pages/led_driver/led_driver_pages.h"
#include "configurator/pages/led_driver/reset_behavior_dialog.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/sending/device_send.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/control_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/layout.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"
#include "configurator/ui/dialog_template.h"
#include "platform/logging/logger.h"

using tree_util::format_rgb_text;
using tree_util::format_rgbw_text;
using tree_util::parse_rgb_text;
using tree_util::parse_rgbw_text;

namespace {

// Cell numbers in bank 2. The address cells follow each other, so channel k (from 1) has its
// address in cell 32 + k, and the calibration cells come in pairs, two for a channel, from cell 17
// on.
constexpr uint8_t mode_cell = 4, channel_mask_cell = 5, broadcast_cell = 6, pwm_cell = 12, output_mode_cell = 14,
                  pwm_minimum_cell = 16, calibration_first_cell = 17, first_address_cell = 33;
// These two are cells of bank 0, not bank 2. Seven minimum levels start at 178, one for a PWM
// code, so code 0 is cell 178 and code 6 is cell 184.
constexpr uint8_t supported_modes_cell = 166, per_frequency_minimum_first = 178;
// Parameter numbers of the settings class, for has_parameters and get_parameter. They are not bank
// cells, although mode_parameter and mode_cell have the same value.
constexpr unsigned min_level_parameter = 6, mode_parameter = 4;

// The text from page_text is used as a printf format, so a translation must keep the same %d
// places in the same order: one, or two when the caller sets two.
std::wstring with_numbers(int id, const wchar_t* fallback, int a, int b = 0, bool two = false)
{
    const std::wstring pattern = page_text(id, fallback);
    wchar_t buffer[256];
    const int n = two ? std::swprintf(buffer, 256, pattern.c_str(), a, b) : std::swprintf(buffer, 256, pattern.c_str(), a);
    // swprintf gives a negative count when the result does not fit into 256 characters. The label
    // then shows the raw pattern instead of a cut or undefined text.
    return n < 0 ? pattern : std::wstring(buffer, static_cast<size_t>(n));
}

std::wstring intensity_label(int a) { return with_numbers(800, L"Intensity Control (A%d)", a); }
std::wstring channel_label(int channel, int a) { return with_numbers(801, L"Channel %d Control (A%d)", channel, a, true); }

std::wstring level_text(int position)
{
    std::wstring out;
    // The clamp keeps the cast in range and leaves out 255, which DALI uses as MASK and not as a
    // level.
    dali_utilities::DALI::arc_power_to_percent_text(static_cast<uint8_t>(std::clamp(position, 0, 254)), out, false);
    return out;
}

std::wstring one_decimal(double v)
{
    wchar_t buffer[32];
    std::swprintf(buffer, 32, L"%.1f", v);
    return buffer;
}

// Text that is no number gives nullopt rather than 0, so that a half-typed entry leaves the slider
// where it is instead of sending it to the bottom.
std::optional<double> number_of(const QLineEdit* edit)
{
    double v = 0;
    if (!parse_wstring_double(edit->text().toStdWString(), &v)) return std::nullopt;
    return v;
}

}  // namespace

// ---- the model

composite_row_plan composite_row_plan_of(unsigned n, uint8_t mode, const std::array<int, 4>& a)
{
    composite_row_plan p;
    p.labels[0] = channel_label(1, a[0]);
    p.labels[1] = channel_label(2, a[1]);
    bool row2 = true, row3 = false, row4 = false;
    // Colour mode has one address for the whole driver, so it needs one intensity row and one
    // broadcast box, and the colour group takes the place of row 2. The lambda serves the drivers
    // with two, three and four channels alike.
    const auto colour_mode = [&] {
        p.labels[0] = intensity_label(a[0]);
        p.broadcast_boxes = 1;
        p.colour = true;
        row2 = false;
    };
    if (n == 2) {
        p.broadcast_boxes = 2;
        if (mode == driver_mode::colour) {
            colour_mode();
        } else if (mode == driver_mode::balance) {
            // In balance mode the first address sets the overall intensity and the second one the
            // share between the two channels, so row 2 gets the balance fields and there is one
            // broadcast box.
            p.labels[0] = intensity_label(a[0]);
            p.labels[1] = with_numbers(936, L"Balance Control (A%d)", a[1]);
            p.balance = true;
            p.broadcast_boxes = 1;
        } else if (mode == driver_mode::dim_to_warm) {
            p.labels[0] = with_numbers(822, L"Vor2Ezir Control (A%d)", a[0]);
            p.dim_to_warm = true;
        }
    } else if (n == 3 || n == 4) {
        p.broadcast_boxes = static_cast<int>(n);
        if (n == 4) {
            p.labels[2] = channel_label(3, a[2]);
            p.labels[3] = channel_label(4, a[3]);
        }
        // Here the channels work on their own, so rows 3 and 4 may appear, row 4 for four channels
        // only. In the other modes of these drivers both stay hidden, even if parts with addresses
        // are still in the tree.
        if (mode == driver_mode::independent || mode == driver_mode::switching) {
            if (n == 3) p.labels[2] = channel_label(3, a[2]);
            row3 = true;
            row4 = n == 4;
        } else if (mode == driver_mode::colour) {
            colour_mode();
            p.percent_off = true;
        } else if (mode == driver_mode::colour_dim) {
            p.labels[0] = intensity_label(a[0]);
            p.labels[1] = with_numbers(802, L"Colour Control (A%d)", a[1]);
            p.broadcast_boxes = 2;
            p.percent_off = true;
        }
    }
    const std::array<bool, 4> allowed{true, row2, row3, row4};
    // Row 1 is allowed in every mode. An allowed row still needs an address, so before the parts
    // are known the plan shows no rows.
    for (int k = 0; k < 4; ++k) p.rows_shown[k] = a[k] >= 0 && allowed[k];
    return p;
}

// Tells whether the part of a channel (counted from 1) still belongs to the driver. Colour mode
// leaves channel 1 and colour_dim leaves channels 1 and 2; the channel must also be in the mask,
// where channel 1 is bit 0. With mask 0x0F, channel 3 stays in independent mode but goes in
// colour_dim mode.
bool composite_part_stays(uint8_t mode, uint8_t channel_mask, int channel)
{
    if (channel < 1 || channel > 8) return false;
    if (mode == driver_mode::colour && channel != 1) return false;
    if (mode == driver_mode::colour_dim && channel > 2) return false;
    return channel_bit_set(channel_mask, static_cast<uint8_t>(channel - 1));
}

// Writes the page's choices into bank 2 of the given settings and raises the minimum level where
// the chosen PWM frequency demands it. Nothing is sent here. Both banks must exist, as they are
// used without a check.
void store_composite_values(DALI2DimmerDeviceSettings& s, const composite_store_values& v)
{
    uint8_t mask = 0;
    // At most four boxes exist, and boxes beyond the driver's units leave their bit at 0. With two
    // units and boxes 2 and 4 ticked the mask is 0x02.
    const unsigned boxes = std::min(v.units, 4u);
    for (unsigned i = 0; i < boxes; ++i)
        if (v.broadcast_disabled[i]) mask = static_cast<uint8_t>(mask | (1u << i));
    s.bank2->cells[broadcast_cell] = mask;
    // No selection is stored as 255. The return comes before the minimum level, because without a
    // frequency there is no cell to take it from.
    if (v.pwm_choice < 0) {
        s.bank2->cells[pwm_cell] = 255;
        return;
    }
    s.bank2->cells[pwm_cell] = static_cast<uint8_t>(v.pwm_choice);
    if (!v.per_frequency_minimum || !s.bank0->has_values(per_frequency_minimum_first, 7)) return;
    // The PWM code is the offset into the seven minimum cells: code 3 reads cell 181. If that cell
    // holds 10 and the stored minimum is 5, the minimum becomes 10, and parameter 6 follows if it
    // is missing or below 10.
    const unsigned at = per_frequency_minimum_first + static_cast<unsigned>(v.pwm_choice);
    const uint8_t m = s.bank0->cell_or(at, 0);
    optional_byte& floor = s.bank2->cells[pwm_minimum_cell];
    // The minimum is only ever raised. A higher value already stored is kept, and parameter 6 is
    // then not touched either.
    if (floor.has_value() && floor.value() >= m) return;
    floor = m;
    if (!s.has_parameters(min_level_parameter, 1) || s.get_parameter(min_level_parameter) < m)
        s.set_parameter(min_level_parameter, m);
}

// Returns the warm limit first and the cool limit second, in kelvin. Null settings, settings
// without a DT8 part and a limit that was not read fall back to 2500 and 7042, separately for the
// two ends, so one end may come from the device and the other from here.
std::pair<int, int> driver_kelvin_limits(const DALI2DimmerDeviceSettings* s)
{
    const DALIDT8_DeviceSettings* dt8 = s ? s->get_dt8_settings() : nullptr;
    const auto kelvin = [](bool has, uint16_t mirek, int fallback) {
        if (!has) return fallback;
        return colour_temperature::kelvin_of_mirek(mirek);
    };
    const int warm = dt8 ? kelvin(dt8->has_tc_physical_warmest(), dt8->get_tc_physical_warmest(), 2500) : 2500;
    const int cool = dt8 ? kelvin(dt8->has_tc_physical_coolest(), dt8->get_tc_physical_coolest(), 7042) : 7042;
    return {warm, cool};
}

// ---- the page

DALI2DimmersCompositePage::DALI2DimmersCompositePage(QWidget* parent) : QWidget(parent)
{
    setObjectName("dali2_dimmer_composite_page");
    apply_dialog_template(this, {364, 381, 404, L"Tahoma", 8});
    OnInitDialog();
}

DALI2DimmersCompositePage::~DALI2DimmersCompositePage() = default;

void DALI2DimmersCompositePage::OnInitDialog()
{
    auto* outer = new QVBoxLayout(this);
    const auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };

    auto* top = new QHBoxLayout;
    outer->addLayout(top);
    mode_box_ = named(new QGroupBox(QStringLiteral("Operating Mode"), this), "operating_mode_box");
    auto* mode_row = new QHBoxLayout(mode_box_);
    mode_name_ = named(new QLabel(mode_box_), "operating_mode_name");
    mode_change_ = named(new QPushButton(QString::fromWCharArray(L"Ändern\u2026"), mode_box_), "operating_mode_change");
    mode_row->addWidget(mode_name_, 1);
    mode_row->addWidget(mode_change_);
    top->addWidget(mode_box_, 1);
    output_box_ = named(new QGroupBox(QStringLiteral("Output Mode"), this), "output_mode_box");
    auto* output_row = new QHBoxLayout(output_box_);
    output_name_ = named(new QLabel(output_box_), "output_mode_name");
    output_change_ = named(new QPushButton(QString::fromWCharArray(L"Ändern\u2026"), output_box_), "output_mode_change");
    output_row->addWidget(output_name_, 1);
    output_row->addWidget(output_change_);
    top->addWidget(output_box_, 1);

    auto* middle = new QHBoxLayout;
    outer->addLayout(middle);
    broadcast_box_ = named(new QGroupBox(QStringLiteral("Disable Broadcast  for Arc and Config"), this), "broadcast_box");
    auto* boxes = new QHBoxLayout(broadcast_box_);
    for (int i = 0; i < 4; ++i) {
        broadcast_[i] = new QCheckBox(QStringLiteral("Channel %1").arg(i + 1), broadcast_box_);
        broadcast_[i]->setObjectName(QStringLiteral("broadcast_%1").arg(i + 1));
        boxes->addWidget(broadcast_[i]);
        // clicked comes from the user and not from setChecked, so update_device_view can set the
        // boxes without marking the page as modified.
        QObject::connect(broadcast_[i], &QCheckBox::clicked, this, [this] { modified = true; });
    }
    middle->addWidget(broadcast_box_, 1);
    pwm_label_ = named(new QLabel(QStringLiteral("PWM Frequency:"), this), "pwm_label");
    pwm_ = named(new QComboBox(this), "pwm_frequency");
    middle->addWidget(pwm_label_);
    middle->addWidget(pwm_);
    // activated, unlike currentIndexChanged, is not sent when the program sets the index.
    // Refilling the list in update_pwm_list therefore does not count as a change.
    QObject::connect(pwm_, &QComboBox::activated, this, [this](int) { modified = true; });

    for (int k = 0; k < 4; ++k) {
        // The four rows are built alike, apart from row 2 (k == 1), which also carries the balance
        // fields around its slider. Titles and visibility are set later from the row plan.
        row_controls& r = rows_[k];
        r.box = new QGroupBox(k == 1 ? QStringLiteral("Set Colour") : QStringLiteral("Set Intensity"), this);
        r.box->setObjectName(QStringLiteral("row_%1").arg(k + 1));
        auto* line = new QHBoxLayout(r.box);
        if (k == 1) {
            balance_label_1_ = named(new QLabel(QStringLiteral("Channel 1"), r.box), "balance_label_1");
            balance_edit_ = named(new QLineEdit(r.box), "balance_edit");
            balance_percent_ = named(new QLabel(QStringLiteral("%"), r.box), "balance_percent");
            balance_label_2_ = named(new QLabel(QStringLiteral("Channel 2"), r.box), "balance_label_2");
            balance_edit_->setMaximumWidth(60);
            line->addWidget(balance_label_1_);
            line->addWidget(balance_edit_);
        }
        // A click on the channel puts the level there.
        r.slider = new CEnhancedSliderCtrl(Qt::Horizontal, r.box);
        r.slider->setObjectName(QStringLiteral("level_slider_%1").arg(k + 1));
        // The slider holds a DALI level directly, 0 for off up to 254. 255 is MASK and must not be
        // reachable, as apply_level sends the position unchanged.
        r.slider->setRange(0, 254);
        r.edit = new QLineEdit(r.box);
        r.edit->setObjectName(QStringLiteral("level_edit_%1").arg(k + 1));
        r.edit->setMaximumWidth(60);
        r.percent = new QLabel(QStringLiteral("%"), r.box);
        r.apply = new QPushButton(QString::fromWCharArray(L"Übernehmen"), r.box);
        r.apply->setObjectName(QStringLiteral("level_apply_%1").arg(k + 1));
        if (k == 1) {
            // In the balance layout the slider starts 2 pixels right of the
            // first channel's "%"; otherwise where row 1's slider starts.
            auto* lead = new QHBoxLayout;
            lead->setSpacing(0);
            lead->addWidget(balance_percent_);
            // The layout owns the spacer once it is added. The pointer is kept so that
            // update_device_view can switch its width between 0 and 2 pixels.
            balance_gap_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            lead->addSpacerItem(balance_gap_);
            lead->addWidget(r.slider, 1);
            line->addLayout(lead, 1);
            line->addWidget(balance_label_2_);
            // Only the slider's left edge moves with the balance layout:
            // the second channel's caption and the "%" keep their room when
            // hidden, so that the slider's right edge stays where it is.
            for (QWidget* w : {static_cast<QWidget*>(balance_label_2_), static_cast<QWidget*>(r.percent)}) {
                QSizePolicy keep = w->sizePolicy();
                keep.setRetainSizeWhenHidden(true);
                w->setSizePolicy(keep);
            }
        } else {
            line->addWidget(r.slider, 1);
        }
        line->addWidget(r.edit);
        line->addWidget(r.percent);
        line->addWidget(r.apply);
        outer->addWidget(r.box);
        // valueChanged also fires when the program moves the slider, and the edit then follows.
        // The edit handlers must therefore block the slider's signals, or the text would be
        // rewritten while the user types.
        QObject::connect(r.slider, &QSlider::valueChanged, this, [this, k] { update_slider_text(rows_[k].slider); });
        QObject::connect(r.apply, &QPushButton::clicked, this, [this, k] { apply_level(k + 1); });
    }
    // textEdited is sent for typing and not for setText, so the texts written by
    // update_slider_text do not come back as user input.
    QObject::connect(rows_[0].edit, &QLineEdit::textEdited, this, [this] { on_level_edit(1); });
    QObject::connect(rows_[1].edit, &QLineEdit::textEdited, this, [this] { on_level_edit(2); });
    QObject::connect(balance_edit_, &QLineEdit::textEdited, this, [this] { on_balance_edit(); });

    colour_box_ = named(new QGroupBox(QStringLiteral("Set DT8 Colour"), this), "colour_box");
    auto* colour = new QGridLayout(colour_box_);
    colour_kind_ = named(new QLabel(QStringLiteral("RGB"), colour_box_), "colour_kind");
    colour_slider_ = named(new CMySliderControl(Qt::Horizontal, colour_box_), "colour_slider");
    white_slider_ = named(new CMySliderControl(Qt::Horizontal, colour_box_), "white_slider");
    white_slider_->setRange(0, 254);
    white_slider_->set_thumb_picture(221);  // dark to full white
    colour_edit_ = named(new QLineEdit(colour_box_), "colour_edit");
    kelvin_label_ = named(new QLabel(QStringLiteral("K"), colour_box_), "kelvin_label");
    swatch_ = named(new CPictureCtrl(colour_box_), "colour_swatch");
    swatch_->swatch_mode = true;
    swatch_->swatch_frame = true;
    swatch_->setFixedSize(24, 24);
    colour_apply_ = named(new QPushButton(QString::fromWCharArray(L"Übernehmen"), colour_box_), "colour_apply");
    colour->addWidget(colour_kind_, 0, 0);
    colour->addWidget(colour_slider_, 0, 1);
    colour->addWidget(colour_edit_, 0, 2);
    colour->addWidget(kelvin_label_, 0, 3);
    colour->addWidget(colour_apply_, 0, 4);
    colour->addWidget(swatch_, 1, 0);
    colour->addWidget(white_slider_, 1, 1);
    outer->addWidget(colour_box_);
    QObject::connect(colour_slider_, &QSlider::valueChanged, this, [this] { update_slider_text(colour_slider_); });
    QObject::connect(white_slider_, &QSlider::valueChanged, this, [this] { update_slider_text(white_slider_); });
    // This edit uses textChanged, which setText triggers as well. That is why set_colour_text
    // raises colour_text_guard_ around its own writes.
    QObject::connect(colour_edit_, &QLineEdit::textChanged, this, [this] { on_colour_edit(); });
    QObject::connect(colour_apply_, &QPushButton::clicked, this, [this] { apply_colour(); });

    auto* buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    calibration_ = named(new QPushButton(QString::fromWCharArray(L"Channels Calibration\u2026"), this), "calibration");
    reset_behaviour_ =
        named(new QPushButton(QString::fromWCharArray(L"Verhalten bei DALI Reset Befehl\u2026"), this), "reset_behaviour");
    buttons->addWidget(calibration_);
    buttons->addWidget(reset_behaviour_);
    buttons->addStretch(1);
    vor2ezir_edit_ =
        named(new QPushButton(QString::fromWCharArray(L"Vor2Ezir Tabelle Bearbeiten\u2026"), this), "vor2ezir_edit");
    // The curve at its button's left edge, 10 pixels below it, as the
    // editor's preview.
    auto* curve_column = new QVBoxLayout;
    curve_column->setSpacing(0);
    curve_column->addWidget(vor2ezir_edit_, 0, Qt::AlignLeft);
    vor2ezir_curve_ = new Vor2Ezir_Panel(nullptr, this);
    vor2ezir_curve_->setObjectName("vor2ezir_curve");
    curve_column->addSpacing(10);
    curve_column->addWidget(vor2ezir_curve_, 0, Qt::AlignLeft);
    outer->addLayout(curve_column);
    outer->addStretch(1);
    QObject::connect(vor2ezir_edit_, &QPushButton::clicked, this, [this] { open_vor2ezir_table(); });

    QObject::connect(mode_change_, &QPushButton::clicked, this, [this] { open_operating_mode(); });
    QObject::connect(output_change_, &QPushButton::clicked, this, [this] { open_output_mode(); });
    QObject::connect(calibration_, &QPushButton::clicked, this, [this] { open_calibration(); });
    QObject::connect(reset_behaviour_, &QPushButton::clicked, this, [this] { open_reset_behaviour(); });

    // A first filling, so that the combo is not empty: update_pwm_list leaves the list alone as
    // long as cell 12 has no value.
    const choice_list basic = basic_pwm_choices();
    for (const auto& [data, text] : basic) pwm_->addItem(QString::fromStdWString(text), data);
    // Both calls use every control made above, so they must stay at the end. The page starts
    // hidden, and update_device_view shows what the device calls for.
    set_dialog_ids();
    hide_all_controls();
}

// Gives the controls their dialog numbers as the dynamic property dlg_item_id. Ids and controls
// are matched by position or pair, so a new control needs an entry here.
void DALI2DimmersCompositePage::set_dialog_ids()
{
    // Rows 1..4: group box, slider, edit, "%" and apply button.
    static constexpr int row_ids[4][5] = {
        {1963, 2146, 2150, 2152, 2151}, {1956, 2147, 2157, 2154, 2153},
        {1973, 2148, 2158, 2159, 2160}, {1976, 2149, 2161, 2162, 2163}};
    for (int k = 0; k < 4; ++k) {
        const row_controls& r = rows_[k];
        // The order must be that of the columns in row_ids, since nothing but the position links a
        // control to its id.
        const QWidget* row[] = {r.box, r.slider, r.edit, r.percent, r.apply};
        for (int c = 0; c < 5; ++c) const_cast<QWidget*>(row[c])->setProperty("dlg_item_id", row_ids[k][c]);
    }
    static constexpr int broadcast_ids[4] = {1583, 1581, 1579, 1582};
    for (int i = 0; i < 4; ++i) broadcast_[i]->setProperty("dlg_item_id", broadcast_ids[i]);
    const std::pair<QWidget*, int> others[] = {
        {mode_box_, 1961},        {mode_name_, 2165},       {mode_change_, 2164},    {output_box_, 1962},
        {output_name_, 2168},     {output_change_, 2170},   {broadcast_box_, 1966},  {pwm_label_, 2226},
        {pwm_, 2225},             {balance_label_1_, 1974}, {balance_label_2_, 1975}, {balance_edit_, 2156},
        {balance_percent_, 2155}, {colour_box_, 1977},      {colour_slider_, 2207},  {white_slider_, 2208},
        {colour_edit_, 2167},     {colour_apply_, 2169},    {colour_kind_, 2204},    {swatch_, 2224},
        {kelvin_label_, 2166},    {calibration_, 2171},     {vor2ezir_edit_, 2099},  {reset_behaviour_, 2861}};
    for (const auto& [w, id] : others) w->setProperty("dlg_item_id", id);
}

QSize DALI2DimmersCompositePage::sizeHint() const
{
    // The same 381 by 404 dialog units as in the constructor's template. They are converted at
    // each call, so the hint follows the widget's font.
    return {dialog_units_to_pixels_x(this, 381), dialog_units_to_pixels_y(this, 404)};
}

// The groups, the rows and the PWM controls that are hidden, disabled and enabled together. The
// calibration, reset and table buttons are not in the list, which is why hide_all_controls hides
// them one by one.
std::vector<QWidget*> DALI2DimmersCompositePage::all_controls() const
{
    std::vector<QWidget*> out{mode_box_, broadcast_box_, pwm_label_, pwm_, output_box_, colour_box_};
    for (const row_controls& r : rows_) out.push_back(r.box);
    return out;
}

void DALI2DimmersCompositePage::hide_all_controls()
{
    for (QWidget* w : all_controls()) w->setVisible(false);
    reset_behaviour_->setVisible(false);
    calibration_->setVisible(false);
    show_vor2ezir_curve(false);
}

void DALI2DimmersCompositePage::show_vor2ezir_curve(bool on)
{
    vor2ezir_edit_->setVisible(on);
    vor2ezir_curve_->setVisible(on);
}

// Null until parent_page is set and while it has no device. Callers ask again after anything that
// may switch the shown device instead of keeping an old pointer.
std::shared_ptr<CDALIDevice> DALI2DimmersCompositePage::device() const
{
    return parent_page ? parent_page->get_device() : nullptr;
}

// Gives the device's dimmer settings and, where the device still holds plain DALI-2 settings,
// first replaces them with dimmer settings built from them. The device owns the result, and a
// plain pointer taken to the settings before this call may no longer be valid after it. Null means
// no device, no settings or another class.
DALI2DimmerDeviceSettings* DALI2DimmersCompositePage::ensure_dimmer_settings()
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d || !d->settings) return nullptr;
    if (auto* dimmer = dynamic_cast<DALI2DimmerDeviceSettings*>(d->settings.get())) return dimmer;
    const auto* plain = dynamic_cast<const BaseDALI2DeviceSettings*>(d->settings.get());
    // The exact type is compared because dynamic_cast also accepts classes derived from
    // BaseDALI2DeviceSettings. Turning one of those into dimmer settings would lose what the
    // derived class adds.
    if (!plain || typeid(*plain) != typeid(BaseDALI2DeviceSettings)) return nullptr;
    auto made = std::make_shared<DALI2DimmerDeviceSettings>(*plain);
    d->settings = made;
    return made.get();
}

uint8_t DALI2DimmersCompositePage::mode() const
{
    const std::shared_ptr<CDALIDevice> d = device();
    const auto* s = d ? dynamic_cast<const DALI2DimmerDeviceSettings*>(d->settings.get()) : nullptr;
    // Read from the device's settings and not from working_, so a new mode counts only after it is
    // in the device. Without settings or without cell 4 the driver is taken as independent.
    return s ? s->bank2->cells[mode_cell].value_or(driver_mode::independent) : driver_mode::independent;
}

unsigned DALI2DimmersCompositePage::channels() const
{
    const std::shared_ptr<CDALIDevice> d = device();
    // 0 without a device. The callers compare with 2, 3 and 4, so 0 falls through without touching
    // anything.
    return d ? get_led_dimmer_channel_count(*d) : 0;
}

// Refills the frequency list to suit the device and selects the stored code. Feature 2 comes
// before feature 5: a device with both gets the list built from cell 177 of bank 0.
void DALI2DimmersCompositePage::update_pwm_list(const CDALIDevice& d, const DALI2DimmerDeviceSettings& s)
{
    const optional_byte cell12 = s.bank2->cells[pwm_cell];
    if (!cell12.has_value()) return;
    choice_list rows;
    if (device_supports_feature(&d, 2))
        rows = pwm_frequency_choices(s.bank0->cells[177]);
    else if (device_supports_feature(&d, 5))
        rows = quality_pwm_choices(settings().language_id == 0, pwm_dash::hyphen);
    else
        rows = basic_pwm_choices();
    // Must be taken before clear(), which drops the selection and its data.
    const QVariant kept = pwm_->currentIndex() >= 0 ? pwm_->currentData() : QVariant();
    const QSignalBlocker block(pwm_);
    pwm_->clear();
    for (const auto& [data, text] : rows) pwm_->addItem(QString::fromStdWString(text), data);
    // The first item added to the emptied combo becomes its selection: a
    // combo that showed nothing shows nothing again, or the store would
    // write that item's code into cell 12 (and its minimum level).
    pwm_->setCurrentIndex(kept.isValid() ? pwm_->findData(kept) : -1);
    // A stored code that is in the list wins over the kept selection. 255, which a store writes
    // for no selection, and codes missing from the list leave the kept choice alone.
    if (cell12.value() < 7) {
        const int at = pwm_->findData(static_cast<int>(cell12.value()));
        if (at >= 0) pwm_->setCurrentIndex(at);
    }
}

void DALI2DimmersCompositePage::update_output_mode()
{
    const std::shared_ptr<CDALIDevice> d = device();
    const auto* s = d ? dynamic_cast<const DALI2DimmerDeviceSettings*>(d->settings.get()) : nullptr;
    if (!s) {
        hide_all_controls();
        return;
    }
    if (!device_supports_feature(d.get(), 1)) {
        // Without feature 1 the whole group goes, and the text and button keep their last state
        // unseen.
        output_box_->setVisible(false);
        return;
    }
    // The same rule as the driver's own pages: the change button is set only
    // where the output mode says whether it can be changed.
    const optional_byte cell14 = s->bank2->cells[output_mode_cell];
    const led_driver::output_mode_view view = led_driver::output_mode_view_of(
        cell14.has_value() ? std::optional<uint8_t>(cell14.value()) : std::nullopt,
        static_cast<int>(get_led_dimmer_channel_count(*d)));
    output_name_->setText(QString::fromStdWString(view.text));
    // An empty view.button means that the output mode gives no answer, and the button then stays
    // as it was. Treating empty as false would hide it.
    if (view.button) output_change_->setVisible(*view.button);
    output_box_->setVisible(true);
}

void DALI2DimmersCompositePage::update_colour_group(unsigned n, const DALI2DimmerDeviceSettings& s)
{
    // setRange pulls the slider's value into the new range and would send valueChanged in the
    // middle of the change, with half of the group still set up for the old kind. The text is
    // brought up to date once, at the end.
    const QSignalBlocker block_colour(colour_slider_);
    if (n == 2) {
        const auto [warm, cool] = driver_kelvin_limits(&s);
        // The slider needs its lower end first, so the pair is sorted here in case the device
        // reports the limits the other way round.
        colour_slider_->setRange(std::min(warm, cool), std::max(warm, cool));
        colour_slider_->set_thumb_picture(186);  // warm at the left, cool at the right
        hue_track_ = false;
        colour_kind_->setText(QStringLiteral("Tc"));
        kelvin_label_->setVisible(true);
        swatch_->setVisible(false);
        white_slider_->setVisible(false);
    } else if (n == 3 || n == 4) {
        colour_slider_->setRange(0, 100);
        // The hue bar is drawn once and kept over later view updates. hue_track_ is cleared when
        // the colour temperature picture replaces it, so that going back draws it again.
        if (!hue_track_) colour_slider_->set_thumb_bitmap(picture_registry::make_hue_bar_bitmap());
        hue_track_ = true;
        colour_kind_->setText(n == 3 ? QStringLiteral("RGB") : QStringLiteral("RGBW"));
        kelvin_label_->setVisible(false);
        swatch_->setVisible(true);
        white_slider_->setVisible(n == 4);
        if (n == 4) update_slider_text(white_slider_);
    }
    update_slider_text(colour_slider_);
}

// Redraws the page from the device's settings and parts; working_ is not read. It may throw from
// get_led_dimmer_bank0, which disable_controls catches. The slider positions are not taken from
// the settings; only their texts are written anew.
void DALI2DimmersCompositePage::update_device_view()
{
    const std::shared_ptr<CDALIDevice> d = device();
    const auto* s = d ? dynamic_cast<const DALI2DimmerDeviceSettings*>(d->settings.get()) : nullptr;
    if (!s) {
        hide_all_controls();
        return;
    }
    reset_behaviour_->setVisible(device_supports_feature(d.get(), 6));
    // One button serves two dialogs, and feature 7 comes before feature 3. open_calibration tests
    // in the same order; if the two differed, the caption would name one dialog and the click open
    // the other.
    if (device_supports_feature(d.get(), 7)) {
        calibration_->setText(QString::fromStdWString(page_text(1263, L"LED Kalibration\u2026")));
        calibration_->setVisible(true);
    } else if (device_supports_feature(d.get(), 3)) {
        calibration_->setText(QString::fromStdWString(page_text(1262, L"Kanalkalibrierung\u2026")));
        calibration_->setVisible(true);
    } else {
        calibration_->setVisible(false);
    }
    // -1 marks a channel without a part, which composite_row_plan_of takes as a hidden row. Parts
    // are placed by their index and not by their order in the list, so a gap stays a gap.
    std::array<int, 4> addresses{-1, -1, -1, -1};
    for (const device_ptr& part : d->get_all_device_parts())
        if (part->part_index() >= 1 && part->part_index() <= 4) addresses[part->part_index() - 1] = part->short_address;
    update_pwm_list(*d, *s);
    update_output_mode();
    const unsigned n = get_led_dimmer_channel_count(*d);
    const uint8_t m = mode();
    const composite_row_plan plan = composite_row_plan_of(n, m, addresses);

    mode_box_->setVisible(true);
    const std::wstring name = operating_mode_name(static_cast<int>(n), m);
    // The catalogue writes the names for buttons ("Colour&&Dim"); the label
    // shows them as a button does.
    mode_name_->setText(QString::fromStdWString(label_text_of(name)));
    // No name means that the mode is not known for this channel count, and there is then nothing
    // sensible to change from.
    if (name.empty()) {
        mode_change_->setEnabled(false);
    } else {
        const DALI2LedDimmerBank0& bank0 = s->get_led_dimmer_bank0();  // throws for another bank class
        const unsigned supported = bank0.cells[supported_modes_cell].value_or(0);
        // One bit stands for one supported mode, so changing makes sense with two bits or more:
        // 0x05 enables the button, 0x01 and a cell without a value do not.
        mode_change_->setEnabled(std::popcount(supported) > 1);
    }
    for (int k = 0; k < 4; ++k) {
        rows_[k].box->setVisible(plan.rows_shown[k]);
        rows_[k].box->setTitle(QString::fromStdWString(plan.labels[k]));
    }
    colour_box_->setVisible(plan.colour);
    pwm_label_->setVisible(true);
    pwm_->setVisible(true);
    broadcast_box_->setVisible(true);
    const uint8_t mask = s->bank2->cells[broadcast_cell].value_or(0);
    for (int i = 0; i < 4; ++i) {
        // Boxes beyond the plan are hidden and keep their old tick. store_to_settings therefore
        // takes the bits of hidden boxes from working_ and not from the box.
        const bool on = i < plan.broadcast_boxes;
        broadcast_[i]->setVisible(on);
        if (on) {
            broadcast_[i]->setEnabled(true);
            broadcast_[i]->setChecked(((mask >> i) & 1) != 0);
        }
    }
    const bool balance = plan.rows_shown[1] && plan.balance;
    for (QWidget* w : {static_cast<QWidget*>(balance_label_1_), static_cast<QWidget*>(balance_label_2_),
                       static_cast<QWidget*>(balance_edit_), static_cast<QWidget*>(balance_percent_)})
        w->setVisible(balance);
    balance_gap_->changeSize(balance ? 2 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer that changes its size inside a layout is not noticed by the layout. Without this
    // call the slider would keep its old left edge.
    rows_[1].box->layout()->invalidate();
    if (plan.rows_shown[1]) rows_[1].percent->setVisible(!plan.percent_off);
    show_vor2ezir_curve(plan.dim_to_warm);
    vor2ezir_table points;
    // If bank 5 does not yield a table, the curve keeps the points it had.
    if (plan.dim_to_warm && vor2ezir_bank_to_table(*s->bank5, points)) vor2ezir_curve_->set_points(points);
    if (m == driver_mode::colour) update_colour_group(n, *s);
    // The same position reads differently from mode to mode, as percent, plain number or share.
    // The texts are therefore rewritten although no slider has moved.
    for (const row_controls& r : rows_) update_slider_text(r.slider);
}

// Writes the text that belongs to a slider's position, in the form that mode and channel count
// call for. It is the slot of the level and colour sliders and is also called directly by the view
// updates.
void DALI2DimmersCompositePage::update_slider_text(QSlider* slider)
{
    const unsigned n = channels();
    const uint8_t m = mode();
    const int v = slider->value();
    const auto hue_with_white = [&](int hue, int white) {
        // A COLORREF holds red in its lowest byte, so the bytes come out as red, green, blue, with
        // white added as the fourth. A white below 0 is the mark for a driver without a white
        // channel.
        const COLORREF c = picture_registry::hue_colour_at(hue);
        const uint8_t bytes[4] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                                  static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>(white)};
        // The white slider's text is the RGBW one, whatever the channel count.
        if (white < 0) {
            set_colour_text(format_rgb_text(bytes));
            show_swatch(bytes[0] | bytes[1] << 8 | bytes[2] << 16);
        } else {
            set_colour_text(format_rgbw_text(bytes));
            // White is widened to an unsigned 32-bit value first. As an int, a white of 128 or
            // more shifted by 24 would run into the sign bit.
            show_swatch(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24);
        }
    };
    if (slider == rows_[0].slider) {
        // With dim-to-warm on two channels the percentage is linear and cut to a whole number: 127
        // gives 50 and 253 gives 99. In the other modes the text comes from the arc power
        // conversion.
        rows_[0].edit->setText(m == driver_mode::dim_to_warm && n == 2 ? QString::number(v * 100 / 254)
                                                                       : QString::fromStdWString(level_text(v)));
    } else if (slider == rows_[1].slider) {
        if (m == driver_mode::colour_dim) {
            // In this mode the second address carries a colour number and not a brightness, so the
            // raw position 0 to 254 is shown without a percentage.
            rows_[1].edit->setText(QString::number(v));
        } else if (m == driver_mode::balance || m == driver_mode::dim_to_warm) {
            if (n == 2) {
                // The slider is the share of channel 2, and channel 1 gets the rest, so the two
                // always add up to 100. Position 64 gives 25.2 for channel 2 and 74.8 for channel
                // 1.
                const double x = v * 100.0 / 254;
                balance_guard_ = true;
                balance_edit_->setText(QString::fromStdWString(one_decimal(100 - x)));
                rows_[1].edit->setText(QString::fromStdWString(one_decimal(x)));
                balance_guard_ = false;
            } else {
                rows_[1].edit->setText(QString::number(v));
            }
        } else {
            rows_[1].edit->setText(QString::fromStdWString(level_text(v)));
        }
    } else if (slider == rows_[2].slider || slider == rows_[3].slider) {
        (slider == rows_[2].slider ? rows_[2] : rows_[3]).edit->setText(QString::fromStdWString(level_text(v)));
    } else if (slider == colour_slider_) {
        if (n == 2) set_colour_text(std::to_wstring(v));
        else if (n == 3) hue_with_white(v, -1);
        else if (n == 4) hue_with_white(v, white_slider_->value());
    } else if (slider == white_slider_) {
        hue_with_white(colour_slider_->value(), v);
    }
}

// setText runs on_colour_edit before it returns, so raising the guard just for this call is
// enough. Without it the swatch would be set a second time from the parsed text.
void DALI2DimmersCompositePage::set_colour_text(const std::wstring& text)
{
    colour_text_guard_ = true;
    colour_edit_->setText(QString::fromStdWString(text));
    colour_text_guard_ = false;
}

void DALI2DimmersCompositePage::show_swatch(std::optional<uint32_t> colour)
{
    // The flag is passed separately because 0 is a real colour, black, and must differ from no
    // colour.
    swatch_->set_fill_colour(colour.value_or(0), colour.has_value());
}

// Moves a row's slider to the typed value; row counts from 1. The inverse of update_slider_text,
// so the branches for the modes must fit those there.
void DALI2DimmersCompositePage::on_level_edit(int row)
{
    const std::optional<double> x = number_of(rows_[row - 1].edit);
    const unsigned n = channels();
    const uint8_t m = mode();
    QSlider* slider = rows_[row - 1].slider;
    const auto move = [&](int position) {
        // The edit must not be rewritten from the slider while the user types. In dim-to-warm with
        // two channels, 33 percent puts the slider at 83, which reads back as 32, and the typed
        // number would change under the cursor.
        const QSignalBlocker block(slider);
        slider->setValue(position);
    };
    if (row == 1) {
        if (!x) return;
        if (m == driver_mode::dim_to_warm && n == 2)
            move(static_cast<int>(std::clamp(*x, 0.0, 100.0) * 254 / 100));
        else
            move(dali_utilities::DALI::percent_to_arc_power(*x));
        return;
    }
    if (m == driver_mode::balance && n == 2) {
        // Row 2 takes the share of channel 2 and sets channel 1 to the rest: 30 moves the slider
        // to 76 and writes 70.0 into the other field. The typed field itself is left alone.
        if (balance_guard_ || !x) return;
        const double v = std::clamp(*x, 0.0, 100.0);
        balance_guard_ = true;
        move(static_cast<int>(v * 254 / 100));
        balance_edit_->setText(QString::fromStdWString(one_decimal(100 - v)));
        balance_guard_ = false;
    } else if (m == driver_mode::colour_dim) {
        // The colour number is read as a whole number, with no percent conversion, and clamped to
        // the slider's range.
        if (const std::optional<int32_t> v = parse_wstring_int(rows_[1].edit->text().toStdWString()))
            move(std::clamp<int32_t>(*v, 0, 254));
    } else if (x) {
        move(dali_utilities::DALI::percent_to_arc_power(*x));
    }
}

// The counterpart for channel 1's share. The slider carries channel 2, so the value is turned
// round: 30 puts the slider at 177 (70 percent of 254, cut) and 70.0 into row 2.
void DALI2DimmersCompositePage::on_balance_edit()
{
    if (balance_guard_ || mode() != driver_mode::balance) return;
    const std::optional<double> x = number_of(balance_edit_);
    if (!x) return;
    const double v = std::clamp(*x, 0.0, 100.0);
    balance_guard_ = true;
    {
        const QSignalBlocker block(rows_[1].slider);
        rows_[1].slider->setValue(static_cast<int>((100 - v) * 254 / 100));
    }
    rows_[1].edit->setText(QString::fromStdWString(one_decimal(100 - v)));
    balance_guard_ = false;
}

void DALI2DimmersCompositePage::on_colour_edit()
{
    // Texts written by the page itself have already set the swatch.
    if (colour_text_guard_) return;
    const unsigned n = channels();
    // 255 is the MASK value in DALI colour commands and stands for no value here. A text that does
    // not parse, or one with 255 in any channel, empties the swatch instead of showing a false
    // colour.
    uint8_t r = 255, g = 255, b = 255, w = 255;
    if (n == 3) {
        const bool read = parse_rgb_text(colour_edit_->text().toStdWString(), r, g, b);
        if (read && r != 255 && g != 255 && b != 255) show_swatch(r | g << 8 | b << 16);
        else show_swatch(std::nullopt);
    } else if (n == 4) {
        const bool read = parse_rgbw_text(colour_edit_->text().toStdWString(), r, g, b, w);
        if (read && r != 255 && g != 255 && b != 255 && w != 255) show_swatch(r | g << 8 | b << 16 | uint32_t{w} << 24);
        else show_swatch(std::nullopt);
    }
}

// Sends the slider's position to the channel's own part, found by its index. Neither set of
// settings changes and the page does not become modified. Without a part for the channel nothing
// is sent.
void DALI2DimmersCompositePage::apply_level(int row)
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d) return;
    device_ptr part;
    for (const device_ptr& p : d->get_all_device_parts())
        if (p->part_index() == row) {
            part = p;
            break;
        }
    if (!part) return;
    // Read before the action is posted and captured by value together with the part. The action
    // then needs no widget and keeps the part alive even if it leaves the tree in the meantime.
    const auto level = static_cast<uint8_t>(rows_[row - 1].slider->value());
    // The result is not looked at: the level shows on the light itself.
    post_bus_action<void>(this, bus_action::on(*part, "Setting a channel level"),
                          [part, level](bus_action_progress&) {
                              dali16_bit_frame frame;
                              // The level fills the low byte under the fixed high byte: level 128
                              // gives 0xFA80.
                              frame.set_frame(static_cast<uint16_t>(0xFA00 | level));
                              part->send_frame(frame);
                          },
                          {});
}

// Sends the colour in the edit, not the slider position, so a typed colour works even where the
// slider cannot show it. Text that does not parse sends nothing.
void DALI2DimmersCompositePage::apply_colour()
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d) return;
    const unsigned n = channels();
    const std::wstring text = colour_edit_->text().toStdWString();
    // The branches only prepare the step that sets the colour, with its values captured. Posting
    // and activating are then the same for the three kinds.
    std::function<void(CDALIDevice&)> send;
    if (n == 2) {
        bool ok = false;
        const int k = QString::fromStdWString(text).trimmed().toInt(&ok, 10);
        // Null from ensure_dimmer_settings is allowed here, as driver_kelvin_limits then gives its
        // fallback limits. A value outside the limits is refused and not clamped.
        const auto [warm, cool] = driver_kelvin_limits(ensure_dimmer_settings());
        if (!ok || k < warm || k > cool) return;
        // Kelvin to mirek rounds to nearest (7000 K is 143 mirek, not 142);
        // 0 K stays 0, and a very low kelvin value gives the warmest colour
        // temperature a device takes, never the MASK value 0xFFFF or a
        // value wrapped into the cool end.
        const uint16_t mirek = colour_temperature::mirek_of_kelvin(k);
        send = [mirek](CDALIDevice& gear) {
            // The low byte goes first: 2500 K is 400 mirek, 0x0190, and is passed as 0x90, 0x01.
            const uint8_t value[2] = {static_cast<uint8_t>(mirek & 0xFF), static_cast<uint8_t>(mirek >> 8)};
            dali_utilities::DALI::set_temporary_colour_temperature(gear, value);
        };
    } else if (n == 3) {
        uint8_t r = 255, g = 255, b = 255;
        if (!parse_rgb_text(text, r, g, b)) return;
        send = [r, g, b](CDALIDevice& gear) { dali_utilities::DALI::set_temporary_rgb_dimlevel(gear, r, g, b); };
    } else if (n == 4) {
        uint8_t r = 255, g = 255, b = 255, w = 255;
        if (!parse_rgbw_text(text, r, g, b, w)) return;
        send = [r, g, b, w](CDALIDevice& gear) { dali_utilities::DALI::set_temporary_rgbw_dimlevel(gear, r, g, b, w); };
    } else {
        return;
    }
    post_bus_action<void>(this, bus_action::on(*d, "Setting a temporary colour"),
                          [d, send](bus_action_progress&) {
                              // The order matters: DT8 gear holds a temporary colour back until it
                              // gets the activate command. Sent alone, the first step would leave
                              // the light unchanged.
                              send(*d);
                              d->send_frame(make_dt8_activate_frame(0xFB));
                          },
                          {});
}

// Collects the controls into working_. The device's own settings stay as they are until
// on_after_write, so a write that fails leaves them untouched.
bool DALI2DimmersCompositePage::store_to_settings()
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d) return false;
    composite_store_values v;
    // Hidden boxes are corrected in the next loop. It asks isHidden and not isVisible, because
    // isVisible is also false for a shown box while the page itself is off screen.
    for (int i = 0; i < 4; ++i) v.broadcast_disabled[i] = broadcast_[i]->isChecked();
    // Only the boxes shown count: a hidden box keeps a state the user cannot see.
    for (int i = 0; i < 4; ++i)
        if (broadcast_[i]->isHidden()) v.broadcast_disabled[i] = (working_.bank2->cells[broadcast_cell].value_or(0) >> i) & 1;
    // Without a known part count one unit is assumed, so that just the first box can get into the
    // mask.
    v.units = d->is_valid(device_valid::part_count) ? static_cast<unsigned>(d->part_count()) : 1u;
    // -1 tells store_composite_values to write 255 into cell 12 and to leave the minimum level
    // alone.
    v.pwm_choice = pwm_->currentIndex() >= 0 ? pwm_->currentData().toInt() : -1;
    v.per_frequency_minimum = device_supports_feature(d.get(), 2);
    store_composite_values(working_, v);
    return true;
}

bool DALI2DimmersCompositePage::do_read_device()
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d) return false;
    // The read fills the device's settings. working_ gets the new values in on_after_read.
    const io_results_t r = DALI2LedDimmersIO().read_device_extended(*d);
    return is_io_success(r);
}

bool DALI2DimmersCompositePage::do_write_device()
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d) return false;
    // Sends working_, so store_to_settings must have run before, or the user's last choices are
    // missing.
    return DALI2LedDimmersIO().write_device_extended(*d, working_) == io_success;
}

// Takes the parts the driver no longer uses out of the tree. After a change to colour mode with
// mask 0x0F, part 1 stays and parts 2 to 4 go. It may switch the page to another device, so
// callers must call device() again afterwards.
void DALI2DimmersCompositePage::reconcile_parts(bool after_read)
{
    const std::shared_ptr<CDALIDevice> d = device();
    auto* s = d ? dynamic_cast<DALI2DimmerDeviceSettings*>(d->settings.get()) : nullptr;
    if (!s) return;
    const optional_byte cell4 = s->bank2->cells[mode_cell], cell5 = s->bank2->cells[channel_mask_cell];
    // After a read both cells must be there: an assumed mode could remove parts wrongly. After a
    // write a missing mode counts as independent, which removes no part on account of the mode.
    if (after_read && !(cell4.has_value() && cell5.has_value())) return;
    // A channel mask never read says nothing about the channels: taken as
    // no channel, it would drop every part of the driver, and with them
    // their settings, from the document.
    if (!cell5.has_value()) return;
    const uint8_t m = cell4.value_or(driver_mode::independent), mask = cell5.value_or(0);
    // A list of its own, so removing parts from the tree does not disturb the loop.
    const std::vector<device_ptr> parts = d->get_all_device_parts();
    if (parts.empty()) return;
    const std::shared_ptr<CDALINetwork> net = parent_page->get_network();
    const device_ptr holder = after_read ? std::static_pointer_cast<CDALIDevice>(net) : d->get_parent();
    device_ptr kept;
    bool removed = false, shown_removed = false;
    for (const device_ptr& part : parts) {
        if (composite_part_stays(m, mask, part->part_index())) {
            // The first part that stays is the one to show if the shown part itself is removed.
            if (!kept) kept = part;
            continue;
        }
        // A part leaves whatever holds it in the tree: the tree removes only
        // direct children, and a part kept in a folder of its own would
        // stay in the tree if only the network (after a read) or the shown
        // part's parent (after a write) were asked to let it go.
        const device_ptr owner = part->get_parent() ? part->get_parent() : holder;
        if (owner && owner->remove_sub_device(part, false)) {
            removed = true;
            if (part->id == d->id) shown_removed = true;
        }
    }
    // The page leaves the removed part before the tree is rebuilt, so that the rebuild finds a
    // shown device that is still in it.
    if (shown_removed && kept) parent_page->switch_to_device(kept->id);
    if (removed) {
        parent_page->rebuild_device_tree(0);
        if (after_read && !kept) parent_page->post_view_refresh();
    }
}

void DALI2DimmersCompositePage::on_after_read()
{
    modified = false;
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d || !parent_page->get_network()) return;
    auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(d->settings.get());
    if (!s) return;
    // working_ is filled before reconcile_parts, which may switch to another part. Afterwards s
    // need no longer belong to the shown device.
    if (s != &working_) working_ = *s;
    reconcile_parts(true);
    update_device_view();
}

void DALI2DimmersCompositePage::on_after_write()
{
    modified = false;
    std::shared_ptr<CDALIDevice> d = device();
    auto* s = d ? dynamic_cast<DALI2DimmerDeviceSettings*>(d->settings.get()) : nullptr;
    if (!s) return;
    // Must come before the view update and reconcile_parts: both read mode and mask from the
    // device's settings and would otherwise still see the old ones.
    if (s != &working_) *s = working_;
    update_device_view();
    reconcile_parts(false);
    // Fetched again because reconcile_parts may have switched the page to the part that was kept.
    d = device();
    DALI2DimmerDeviceSettings* now = ensure_dimmer_settings();
    if (d && now && mode() == driver_mode::colour_dim &&
        !now->bank3->has_values(DALI2DimmerDeviceSettings::table_first_cell, DALI2DimmerDeviceSettings::table_cells)) {
        // The colour-and-dim table is read once the driver works in that mode.
        post_bus_action<void>(this, bus_action::on(*d, "Reading the colour table"),
                              [d](bus_action_progress&) { DALI2LedDimmersIO::read_color_dim_table(*d); }, {});
    }
    update_device_view();
}

// Gives bank 2 a start from the tree when the user skips the read. One cell with a value is enough
// to leave the bank alone, so values already read are not overwritten.
void DALI2DimmersCompositePage::on_read_skipped()
{
    const std::shared_ptr<CDALIDevice> d = device();
    DALI2DimmerDeviceSettings* s = d ? ensure_dimmer_settings() : nullptr;
    if (!s) return;
    for (const optional_byte& cell : s->bank2->cells)
        if (cell.has_value()) return;
    uint8_t mask = 0;
    for (const device_ptr& part : d->get_all_device_parts()) {
        const int k = part->part_index();
        if (k < 1 || k > 7) continue;
        mask = static_cast<uint8_t>(mask | (1u << (k - 1)));
        // The address is stored in its DALI form, shifted left with the lowest bit set: 5 becomes
        // 11. open_operating_mode turns it back with (11 >> 1) & 0x3F. For channel 1 this is cell
        // 33, first_address_cell.
        s->bank2->cells[32 + k] = static_cast<uint8_t>((part->short_address << 1) | 1);
    }
    s->bank2->cells[channel_mask_cell] = mask;
    // These values are derived and not read. Bit 0 makes is_full_read_required return true, so a
    // full read is still asked for.
    s->validity.set(0);
}

// True as long as something the page relies on has not been read: the marks in validity, the
// device type list or parameter 4. As a side effect, plain DALI-2 settings become dimmer settings
// here. Settings of another class give false.
bool DALI2DimmersCompositePage::is_full_read_required()
{
    DALI2DimmerDeviceSettings* s = ensure_dimmer_settings();
    if (!s) return false;
    if (s->validity.test(0) || !s->validity.test(11)) return true;
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d) return false;
    if (!d->has_device_type_list()) return true;
    return !s->has_parameters(mode_parameter, 1);
}

void DALI2DimmersCompositePage::disable_controls()
{
    // The controls go out of use even when the view cannot be brought up
    // to date (settings the page cannot show).
    try {
        // Must run before the loop, as the view update switches some controls on again.
        update_device_view();
    } catch (const std::exception& e) {
        logging::warning("LED driver page: {}", e.what());
    }
    for (QWidget* w : all_controls()) w->setEnabled(false);
}

void DALI2DimmersCompositePage::enable_controls()
{
    // Every control of the groups, not only the groups: a control the view
    // had put out of use (the mode change button) is in use again after a
    // read, until the next view update decides once more.
    for (QWidget* w : all_controls()) {
        w->setEnabled(true);
        // Enabling a group does not bring back a child that was switched off by itself, so the
        // children are enabled one by one.
        for (QWidget* child : w->findChildren<QWidget*>()) child->setEnabled(true);
    }
}

// After the dialog has changed the mode, parts whose short address the driver no longer lists are
// removed. If cell 33 holds 11 and cell 34 holds 0xFF, just address 5 is assigned and a part with
// address 7 goes. A cancelled dialog or a missing hook changes nothing.
void DALI2DimmersCompositePage::open_operating_mode()
{
    const std::shared_ptr<CDALIDevice> d = device();
    const auto& open = led_driver_dialog_hooks().operating_mode_change;
    if (!d || !open || !open(this, d)) return;
    std::set<int> assigned;
    if (DALI2DimmerDeviceSettings* s = ensure_dimmer_settings())
        for (int k = 0; k < 4; ++k)
            if (const optional_byte b = s->bank2->cells[first_address_cell + k]; b.has_value() && b.value() != 0xFF)
                assigned.insert((b.value() >> 1) & 0x3F);
    // Taken before the loop, because the shown part may itself be among those removed.
    const device_ptr owner = d->get_parent();
    for (const device_ptr& part : d->get_all_device_parts())
        if (!assigned.count(part->short_address) && owner) owner->remove_sub_device(part, false);
    parent_page->rebuild_device_tree(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    parent_page->post_view_refresh();
}

void DALI2DimmersCompositePage::open_output_mode()
{
    const std::shared_ptr<CDALIDevice> d = device();
    const auto& open = led_driver_dialog_hooks().output_mode_change;
    if (!d || !open || !open(this, d)) return;
    // The dialog works on the device's settings. The cell is copied to working_ because
    // on_after_write copies working_ back and would restore the old output mode. Copying this one
    // cell keeps the other pending choices.
    if (auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(d->settings.get()))
        if (s->bank2->cells[output_mode_cell].has_value())
            working_.bank2->cells[output_mode_cell] = s->bank2->cells[output_mode_cell];
    update_output_mode();
}

void DALI2DimmersCompositePage::open_calibration()
{
    const std::shared_ptr<CDALIDevice> d = device();
    if (!d) return;
    const led_driver_dialog_services& hooks = led_driver_dialog_hooks();
    if (device_supports_feature(d.get(), 7)) {
        if (hooks.led_calibration) hooks.led_calibration(this, d);
        return;
    }
    const unsigned n = channels();
    if (!device_supports_feature(d.get(), 3) || n < 2 || n > 4 || !hooks.pwm_user_calibration) return;
    hooks.pwm_user_calibration(this, d);
    // As with the output mode, the new values must reach working_. There are two cells for a
    // channel, so two channels cover cells 17 to 20 and four cover 17 to 24; cells without a value
    // are passed over.
    if (auto* s = dynamic_cast<DALI2DimmerDeviceSettings*>(d->settings.get()))
        for (unsigned c = calibration_first_cell; c < calibration_first_cell + 2 * n; ++c)
            if (s->bank2->cells[c].has_value()) working_.bank2->cells[c] = s->bank2->cells[c];
}

void DALI2DimmersCompositePage::open_reset_behaviour()
{
    if (const std::shared_ptr<CDALIDevice> d = device()) {
        DALI2LD_ResetBehavior_Dialog dialog(d, this);
        dialog.exec();
    }
}

void DALI2DimmersCompositePage::open_vor2ezir_table()
{
    DALI2DimmerDeviceSettings* s = ensure_dimmer_settings();
    const std::shared_ptr<CDALIDevice> d = device();
    vor2ezir_table points;
    if (!s || !d || !vor2ezir_bank_to_table(*s->bank5, points)) return;
    {
        // The block ends the dialog's life before the settings are looked at again.
        DALI2Vor2EzirTableEditDialog dialog(d, points, this);
        dialog.set_write_enabled(true);
        // The curve follows the edits as a preview; it is not the page's value.
        auto preview = std::make_shared<vor2ezir_table>(points);
        // The second argument packs two shares into one number, the first in the low 16 bits and
        // the second in the next 16, where 65535 is 1.0. The callback holds its own copy of the
        // table and a QPointer, which turns null if the curve is destroyed first.
        dialog.set_notify(vor2ezir_curve_, [curve = QPointer<Vor2Ezir_Panel>(vor2ezir_curve_), preview](int point,
                                                                                                   intptr_t shares) {
            if (!curve || point < 0 || static_cast<size_t>(point) >= preview->size()) return;
            (*preview)[static_cast<size_t>(point)] = {(shares & 0xFFFF) / 65535.0, ((shares >> 16) & 0xFFFF) / 65535.0};
            curve->set_points(*preview);
        });
        dialog.exec();
    }
    // Whatever the dialog did, the page goes on with what the device's settings hold.
    if (auto* now = dynamic_cast<DALI2DimmerDeviceSettings*>(d->settings.get())) {
        *working_.bank5 = *now->bank5;
        // Drawing from the settings also takes back a preview of edits that were not kept. Bank 5
        // goes to working_ beforehand, so that a later write does not bring the old table back.
        vor2ezir_table shown;
        if (vor2ezir_bank_to_table(*now->bank5, shown)) vor2ezir_curve_->set_points(shown);
    }
}

// Registers the page for single dimmer parts. It must run before such a part is opened, or this
// page is not found for it.
void install_dimmer_composite_page()
{
    composite_subpage_entry entry;
    entry.kind = composite_kind::dali2_dimmer_part;
    entry.serves = [](const CDALIDevice& device) {
        if (!device.is_dali2_dimmer_part() || device.is_multichannel_composite()) return false;
        // The family's read and write take DALI-2 settings only: for a part
        // holding any other class the page could show nothing, every Read
        // would fail and a Write would send a working copy nobody read.
        return dynamic_cast<const BaseDALI2DeviceSettings*>(device.settings.get()) != nullptr;
    };
    // Qt's parent owns the new page. parent_page is not set here, so device() gives null and the
    // page shows nothing until it is.
    entry.make = [](DALICompositePage&, QWidget* parent) -> QWidget* {
        auto* page = new DALI2DimmersCompositePage(parent);
        page->hide_all_controls();
        return page;
    };
    register_composite_subpage(std::move(entry));
}
