#include "configurator/pages/colour_gear/tunable_white/cwww_page.h"

#include <QPointer>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>
#include <utility>

#include "configurator/dali/colour_temperature.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/framework/panel_helpers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/dialog_template.h"
#include "configurator/ui/picture_control.h"

namespace tc_scale {

unsigned slider_to_kelvin(int p)
{
    if (p < 90) return static_cast<unsigned>(10 * std::max(p, 0) + 100);
    if (p >= 1090) return 0;
    return 1000000u / static_cast<unsigned>(1090 - p);
}

int kelvin_to_slider(unsigned k)
{
    if (k < 100) return 0;
    // The nearest position, as a position goes to the nearest mirek on a
    // store: 150 K is stored as 6667 mirek, reads back as 149 K and must
    // return to position 5 (a cut to 4 would write 140 K, 7143 mirek, on
    // the next store: a limit nobody touched drifting down 10 K each time).
    if (k < 1000) return static_cast<int>((k - 95) / 10);
    if (k >= 20000) return 1040;
    return static_cast<int>(1090 - 1000000u / k);
}

unsigned kelvin_of_mirek(uint16_t mirek) { return static_cast<unsigned>(colour_temperature::kelvin_of_mirek(mirek)); }

uint16_t slider_to_mirek(int p)
{
    if (p >= 1090) return 0;
    // From 1000 K on the positions are a mirek scale: each stands for its own
    // mirek value exactly; below, for whole tens of kelvin, which go to the
    // nearest mirek, never truncated (150 K is 6666.7 mirek, so 6667).
    if (p >= 90) return static_cast<uint16_t>(1090 - p);
    return colour_temperature::mirek_of_kelvin(slider_to_kelvin(p));
}

}  // namespace tc_scale

namespace {

constexpr const char* output_mode_texts[] = {
    "Mode 0 - ch1:Cold, ch2:Warm",           "Mode 1 - ch1:Intensity, ch2:100% is Warm",
    "Mode 2 - ch1:Intensity, ch2:100% is Cold", "Mode 3 - ch1:Warm, ch2:Cold",
    "Mode 4 - ch1:100% is Warm, ch2:Intensity", "Mode 5 - ch1:100% is Cold, ch2:Intensity",
};

// Shows its widget's tooltip for up to 32767 ms (the transmit modes' texts
// are read at leisure) rather than for Qt's short default time. A plain-text
// tip keeps its own line breaks and is never wrapped, so the two short
// lines of each text stand as written without a width limit.
class long_tooltip : public QObject {
public:
    explicit long_tooltip(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || event->type() != QEvent::ToolTip || widget->toolTip().isEmpty()) return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget, QRect(), 32767);
        return true;
    }
};

// Radio buttons of one group may all be unchecked only while they are not
// exclusive.
void clear_radios(std::initializer_list<QRadioButton*> radios)
{
    for (QRadioButton* r : radios) {
        r->setAutoExclusive(false);
        r->setChecked(false);
    }
    for (QRadioButton* r : radios) r->setAutoExclusive(true);
}

// A whole base-10 number with an optional sign; its size only matters up
// to the clamp, so long ones saturate.
std::optional<long long> whole_number(const QString& text)
{
    std::wstring t = text.toStdWString();
    bool negative = false;
    if (!t.empty() && (t.front() == L'-' || t.front() == L'+')) {
        negative = t.front() == L'-';
        t.erase(0, 1);
    }
    if (t.empty()) return std::nullopt;
    long long v = 0;
    for (wchar_t c : t) {
        if (c < L'0' || c > L'9') return std::nullopt;
        v = std::min(v * 10 + (c - L'0'), 1'000'000'000LL);
    }
    return negative ? -v : v;
}

}  // namespace

CDALICWWWProperties::CDALICWWWProperties()
{
    // The fade rate's lowest position shows "not app" (sent as 1); the level
    // to send is chosen in whole percent.
    rows[fade_rate_row].slider->setRange(0, 15);
    use_percent_set_level();
    constexpr int device_picture_id = 509;
    device_picture = new CPictureCtrl(this);
    device_picture->setObjectName("device_picture");
    device_picture->setFixedSize(64, 64);
    device_picture->set_picture(device_picture_id);
    rows_layout()->insertWidget(1, device_picture, 0, Qt::AlignLeft);
    build_tc_boxes();
    limits_box = new QGroupBox("Tc Limits", this);
    limits_box->setObjectName("tc_limits_box");
    auto* grid = new QGridLayout(limits_box);
    static constexpr const char* captions[] = {"Physical Coolest:", "Physical Warmest:", "Tc Coolest:", "Tc Warmest:"};
    // Shown warmest first: physical warmest, physical coolest, warmest, coolest.
    static constexpr int shown_row[] = {1, 0, 3, 2};
    for (size_t i = 0; i < 4; ++i) {
        auto* slider = new CEnhancedSliderCtrl(Qt::Horizontal, limits_box);
        slider->setObjectName(QString("tc_limit_slider_%1").arg(i));
        slider->setRange(i == physical_warmest ? 0 : 1, 1040);
        auto* edit = new QLineEdit(limits_box);
        edit->setObjectName(QString("tc_limit_edit_%1").arg(i));
        edit->setReadOnly(true);
        const int row = shown_row[i];
        limit_captions[i] = new QLabel(captions[i], limits_box);
        limit_units[i] = new QLabel("K", limits_box);
        grid->addWidget(limit_captions[i], row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
        grid->addWidget(limit_units[i], row, 3);
        connect(slider, &QSlider::valueChanged, this, [this, i] {
            if (loading_) return;
            keep_order(i);
            show_limit_texts();
            limits_moved_ = true;
            modified = 1;
        });
        limit_sliders[i] = slider;
        limit_edits[i] = edit;
    }
    rows_layout()->addWidget(limits_box);

    build_tc_set_row();
    build_tabs();
    rows_layout()->addStretch(1);
    set_dialog_ids();
    // A scene's Tc typed alone marks the page like its level does: unmarked,
    // leaving the page would not ask and the typed Tc would be dropped.
}

DALICWWW_QXExtPanel::DALICWWW_QXExtPanel(QWidget* parent) : QWidget(parent)
{
    // Its template's id and font (the tab sizes it) and, with a visual
    // style, the wizard tab's themed background, as on the other tab.
    apply_dialog_template(this, {349, 0, 0, L"Tahoma", 8});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
    calibration_box = new QGroupBox("Auto Calibration", this);
    calibration_box->setObjectName("calibration_box");
    auto* calibration_row = new QHBoxLayout(calibration_box);
    calibration_enable = new QCheckBox("Enable feature", calibration_box);
    calibration_enable->setObjectName("calibration_enable");
    connect(calibration_enable, &QCheckBox::toggled, this, [this] { mark_modified(); });
    calibration_row->addWidget(calibration_enable);
    auto* status_label = new QLabel("Status:", calibration_box);
    status_label->setProperty("dlg_item_id", 1581);
    calibration_row->addWidget(status_label);
    calibration_status = new QLabel("-", calibration_box);
    calibration_status->setObjectName("calibration_status");
    calibration_row->addWidget(calibration_status, 1);
    calibration_button = new QPushButton("Start Calibration", calibration_box);
    calibration_button->setObjectName("calibration_button");
    calibration_row->addWidget(calibration_button);
    connect(calibration_button, &QPushButton::clicked, this, [this] { on_start_calibration(); });
    calibration_poll = new QCheckBox("poll", calibration_box);
    calibration_poll->setObjectName("calibration_poll");
    calibration_row->addWidget(calibration_poll);
    calibration_timer = new QTimer(this);
    calibration_timer->setInterval(1000);
    connect(calibration_timer, &QTimer::timeout, this, [this] { poll_calibration(); });
    connect(calibration_poll, &QCheckBox::toggled, this, [this](bool on) { on_poll_check(on); });
    calibration_box->hide();

    const auto marks = [this] { mark_modified(); };
    options_box = new QGroupBox(this);
    options_box->setObjectName("maker_options_box");
    auto* options = new QVBoxLayout(options_box);
    tc_step_row = new QWidget(options_box);
    auto* step_row = new QHBoxLayout(tc_step_row);
    step_row->setContentsMargins(0, 0, 0, 0);
    auto* step_label = new QLabel("Tc Step:", tc_step_row);
    step_label->setProperty("dlg_item_id", 1977);
    step_row->addWidget(step_label);
    tc_step_edit = new QLineEdit(tc_step_row);
    tc_step_edit->setObjectName("tc_step_edit");
    connect(tc_step_edit, &QLineEdit::textChanged, this, marks);
    step_row->addWidget(tc_step_edit);
    step_row->addStretch(1);
    options->addWidget(tc_step_row);

    activation_box = new QGroupBox("Auto Activation bit on Reset / Power On", options_box);
    activation_box->setObjectName("auto_activation_box");
    auto* activation = new QHBoxLayout(activation_box);
    activation_on = new QRadioButton("On", activation_box);
    activation_off = new QRadioButton("Off", activation_box);
    activation_last = new QRadioButton("Last Value", activation_box);
    for (QRadioButton* r : {activation_on, activation_off, activation_last}) {
        activation->addWidget(r);
        connect(r, &QRadioButton::toggled, this, marks);
    }
    options->addWidget(activation_box);

    output_mode_row = new QWidget(options_box);
    auto* mode_row = new QHBoxLayout(output_mode_row);
    mode_row->setContentsMargins(0, 0, 0, 0);
    auto* mode_label = new QLabel("Output Mode:", output_mode_row);
    mode_label->setProperty("dlg_item_id", 2088);
    mode_row->addWidget(mode_label);
    output_mode_combo = new QComboBox(output_mode_row);
    output_mode_combo->setObjectName("output_mode_combo");
    for (const char* text : output_mode_texts) output_mode_combo->addItem(text);
    connect(output_mode_combo, &QComboBox::currentIndexChanged, this, marks);
    mode_row->addWidget(output_mode_combo, 1);
    options->addWidget(output_mode_row);

    transmit_box = new QGroupBox("DT8 to DT6 Ttransmit Mode", options_box);
    transmit_box->setObjectName("transmit_mode_box");
    auto* transmit = new QHBoxLayout(transmit_box);
    // Each radio's tooltip: the title string in bold over its text string's lines.
    const auto tooltip = [](int title_id, const wchar_t* title, int text_id, const wchar_t* text) {
        const QStringList lines = QString::fromStdWString(page_text(text_id, text)).split(QLatin1Char('\n'));
        QStringList escaped;
        for (const QString& line : lines) escaped << line.toHtmlEscaped();
        return QStringLiteral("<b>") + QString::fromStdWString(page_text(title_id, title)).toHtmlEscaped() +
               QStringLiteral("</b><br>") + escaped.join(QStringLiteral("<br>"));
    };
    transmit_mode_1 = new QRadioButton("Tx Mode 1", transmit_box);
    transmit_mode_1->setToolTip(tooltip(938, L"Tx Mode 1", 937,
                                        L"   \u25AB Cold White commands are sent to output 1 (Broadcast)\n"
                                        L"   \u25AB Warm White commands are sent to output 2 (Broadcast)"));
    transmit_mode_2 = new QRadioButton("Tx Mode 2", transmit_box);
    transmit_mode_2->setToolTip(tooltip(940, L"Tx Mode 2", 939,
                                        L"   \u25AB Cold White commands are sent to both outputs 1 and 2 (G0)\n"
                                        L"   \u25AB Warm White commands are sent to both outputs 1 and 2 (G1)"));
    for (QRadioButton* r : {transmit_mode_1, transmit_mode_2}) {
        new long_tooltip(r);
        transmit->addWidget(r);
        connect(r, &QRadioButton::toggled, this, marks);
    }
    transmit_box->hide();
    options->addWidget(transmit_box);

    broadcast_box = new QCheckBox("Disable Broadcast for Arc Power and Config Commands", options_box);
    broadcast_box->setObjectName("broadcast_box");
    connect(broadcast_box, &QCheckBox::toggled, this, marks);
    options->addWidget(broadcast_box);

    auto* column = new QVBoxLayout(this);
    column->addWidget(options_box);
    column->addWidget(calibration_box);
    column->addStretch(1);
}

void DALICWWW_QXExtPanel::mark_modified()
{
    if (page && page->loading_) return;
    modified = true;
    if (page) page->modified = 1;
}

void DALICWWW_QXExtPanel::on_poll_check(bool checked)
{
    if (checked) {
        calibration_timer->start();
    } else {
        calibration_timer->stop();
        calibration_status->setText("-");
    }
}

void CDALICWWWProperties::set_dialog_ids()
{
    const auto id = [](QWidget* w, int value) {
        if (w) w->setProperty("dlg_item_id", value);
    };
    // The groups, switch buttons, actual level and level to send.
    set_colour_gear_item_ids();
    id(device_picture, 1205);
    id(tabs, 1878);
    id(actual_tc, 1239);
    id(tc_slider, 1237);
    id(tc_edit, 1110);
    id(tc_send, 1260);
    // MIN, MAX, power-on, system-failure level, fade time, fade rate.
    static constexpr int slider_ids[row_count] = {2070, 2071, 2072, 2073, 2074, 2075};
    static constexpr int edit_ids[row_count] = {1212, 1069, 1075, 1079, 1080, 1083};
    for (size_t r = 0; r < row_count; ++r) {
        id(rows[r].slider, slider_ids[r]);
        id(rows[r].edit, edit_ids[r]);
    }
    // Physical coolest, physical warmest, coolest, warmest.
    static constexpr int limit_slider_ids[] = {2076, 2077, 2078, 2079};
    static constexpr int limit_edit_ids[] = {1565, 1566, 1567, 1568};
    static constexpr int limit_caption_ids[] = {1776, 1777, 1778, 1779};
    static constexpr int limit_unit_ids[] = {1256, 1257, 1261, 1262};
    for (size_t i = 0; i < 4; ++i) {
        id(limit_sliders[i], limit_slider_ids[i]);
        id(limit_edits[i], limit_edit_ids[i]);
        id(limit_captions[i], limit_caption_ids[i]);
        id(limit_units[i], limit_unit_ids[i]);
    }
    id(power_on_tc_box, 1579);
    id(system_failure_tc_box, 1586);
    id(power_on_colour_edits[0], 1569);
    id(system_failure_colour_edits[0], 1570);
    for (size_t n = 0; n < 16; ++n) {
        id(scene_boxes[n], 1018 + 3 * static_cast<int>(n));
        id(scene_edits[n], 1019 + 3 * static_cast<int>(n));
        id(scene_colour_edits[n][0], n < 15 ? 1222 + static_cast<int>(n) : 1238);
        id(scene_tc_units[n], 1240 + static_cast<int>(n));
    }
    id(findChild<QGroupBox*>("scenes_box"), 1017);
    // The maker's options and the calibration.
    id(extensions_tab->tc_step_edit, 1571);
    id(extensions_tab->activation_box, 1978);
    id(extensions_tab->activation_on, 1979);
    id(extensions_tab->activation_off, 1980);
    id(extensions_tab->activation_last, 1976);
    id(extensions_tab->calibration_box, 1584);
    id(extensions_tab->calibration_enable, 1580);
    id(extensions_tab->calibration_status, 1582);
    id(extensions_tab->calibration_button, 1583);
    id(extensions_tab->calibration_poll, 1585);
    id(extensions_tab->output_mode_combo, 1598);
    id(extensions_tab->transmit_box, 2233);
    id(extensions_tab->transmit_mode_1, 2234);
    id(extensions_tab->transmit_mode_2, 2237);
    id(extensions_tab->broadcast_box, 1801);
    id(limits_box, 1780);
    id(findChild<QGroupBox*>("parameters_box"), 2056);
}

void CDALICWWWProperties::build_tc_set_row()
{
    auto* row = new QWidget(this);
    row->setObjectName("tc_set_row");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The colour-temperature picture (186) along the channel; the slider
    // moves by pages of 100 K only (no line steps).
    constexpr int tc_track_picture = 186;
    auto* slider = new CMySliderControl(Qt::Horizontal, row);
    slider->set_thumb_picture(tc_track_picture);
    tc_slider = slider;
    tc_slider->setObjectName("tc_set_slider");
    tc_slider->setRange(100, 20000);
    tc_slider->setPageStep(100);
    tc_slider->setSingleStep(0);
    tc_edit = new QLineEdit(row);
    tc_edit->setObjectName("tc_set_edit");
    tc_send = new QPushButton(QString::fromUtf8("Übernehmen"), row);
    tc_send->setObjectName("tc_send");
    auto* caption = new QLabel("Actual Colour Value Tc (K):", row);
    actual_tc = new QLineEdit(row);
    actual_tc->setObjectName("actual_tc");
    actual_tc->setReadOnly(true);
    line->addWidget(tc_slider);
    line->addWidget(tc_edit);
    line->addWidget(new QLabel("K", row));
    line->addWidget(tc_send);
    // The level row and this one share the box of the values to send.
    if (auto* level_line = qobject_cast<QHBoxLayout*>(set_level_box->layout())) {
        auto* level_row = new QWidget(set_level_box);
        auto* moved = new QHBoxLayout(level_row);
        moved->setContentsMargins(0, 0, 0, 0);
        while (QLayoutItem* item = level_line->takeAt(0)) {
            if (QWidget* w = item->widget()) moved->addWidget(w);
            delete item;
        }
        delete level_line;
        auto* column = new QVBoxLayout(set_level_box);
        column->addWidget(level_row);
        column->addWidget(row);
    }
    set_level_box->setTitle("Set Values");
    // The actual colour temperature beside the actual level.
    for (int i = 0; i < rows_layout()->count(); ++i) {
        auto* direct = qobject_cast<QHBoxLayout*>(rows_layout()->itemAt(i)->layout());
        if (!direct || direct->indexOf(actual_level) < 0) continue;
        direct->addWidget(caption);
        direct->addWidget(actual_tc);
        break;
    }

    tc_poll_timer = new QTimer(this);
    tc_poll_timer->setSingleShot(true);
    tc_poll_timer->setInterval(500);
    connect(tc_poll_timer, &QTimer::timeout, this, [this] { poll_actual_tc(); });
    tc_entry_timer = new QTimer(this);
    tc_entry_timer->setSingleShot(true);
    tc_entry_timer->setInterval(1500);
    connect(tc_entry_timer, &QTimer::timeout, this, [this] { take_tc_entry(); });
    connect(tc_slider, &QSlider::valueChanged, this, [this](int k) { tc_edit->setText(QString::number(k)); });
    connect(tc_edit, &QLineEdit::textChanged, this, [this] { tc_entry_timer->start(); });
    connect(tc_send, &QPushButton::clicked, this, [this] { send_colour_temperature(); });
}

void CDALICWWWProperties::show_tc_set_row()
{
    const bool limits = page_copy.validity.test(DALICWWW_DeviceSettings::tc_limits_bit);
    int low = 100, high = 20000;
    if (limits) {
        const int a = static_cast<int>(tc_scale::kelvin_of_mirek(page_copy.tc_physical_warmest));
        const int b = static_cast<int>(tc_scale::kelvin_of_mirek(page_copy.tc_physical_coolest));
        low = std::min(a, b);
        high = std::max(a, b);
    }
    const QSignalBlocker block_slider(tc_slider);
    tc_slider->setRange(low, high);
    const bool known = page_copy.validity.test(DALICWWW_DeviceSettings::actual_tc_bit) &&
                       page_copy.actual_tc != cwww_traits::colour_mask;
    const int k = static_cast<int>(tc_scale::kelvin_of_mirek(page_copy.actual_tc));
    actual_tc->setText(known ? QString::number(k) : QString("-"));
    // The entry always shows this device's value (0 K for none), never one
    // left from the device shown before; as a typed entry it is brought into
    // the slider's range once the entry timer runs out.
    tc_slider->setValue(k);
    tc_edit->setText(QString::number(k));
}

void CDALICWWWProperties::take_tc_entry()
{
    if (firmware_dialog_open() || !isVisible()) return;
    bool number = false;
    int k = tc_edit->text().trimmed().toInt(&number);
    if (!number) k = 0;
    if (k < tc_slider->minimum()) {
        tc_edit->setText(QString::number(tc_slider->minimum()));
    } else if (k > tc_slider->maximum()) {
        tc_edit->setText(QString::number(tc_slider->maximum()));
    } else {
        const QSignalBlocker block(tc_slider);
        tc_slider->setValue(k);
    }
}

std::optional<std::chrono::milliseconds> CDALICWWWProperties::level_poll_span(bool after_level) const
{
    return after_level ? span_with_fade() : std::chrono::milliseconds(1000);
}

void CDALICWWWProperties::send_colour_temperature()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    // The colour temperature as typed (the gear keeps it within its own
    // limits); an entry that is no number sends 0.
    bool number = false;
    int k = tc_edit->text().trimmed().toInt(&number);
    if (!number) k = 0;
    // Kelvin to mirek rounds to nearest, never truncates: 6500 K is 154 mirek.
    const uint16_t mirek = colour_temperature::mirek_of_kelvin(k);
    try {
        get_cwww_settings().actual_tc = mirek;
    } catch (const std::runtime_error&) {
        return;
    }
    page_copy.actual_tc = mirek;
    post_bus_action<bool>(
        this, bus_action::on(*device, "Sending the colour temperature"),
        [device, mirek](bus_action_progress&) {
            // SET TEMPORARY COLOUR TEMPERATURE from DTR1:DTR0, then ACTIVATE;
            // one attempt each.
            constexpr uint8_t set_temporary_tc = 231, activate = 226;
            return gear_bus::set_dtr1(*device, static_cast<uint8_t>(mirek >> 8), 1) &&
                   gear_bus::send(*device, set_temporary_tc, static_cast<uint8_t>(mirek & 0xFF),
                                  gear_bus::colour_device_type, false, 1) &&
                   gear_bus::send(*device, activate, std::nullopt, gear_bus::colour_device_type, false, 1);
        },
        [this](bus_action_outcome<bool> outcome) {
            if (outcome.end != bus_action_end::done) return;
            // The gear fades to it: read until a second and the fade time have passed.
            arm_refresh_timer(true);
        });
}

void CDALICWWWProperties::arm_refresh_timer(bool with_fade)
{
    tc_deadline_ = std::chrono::steady_clock::now() +
                   (with_fade ? span_with_fade() : std::chrono::milliseconds(1000));
    tc_poll_timer->start();
}

void CDALICWWWProperties::poll_actual_tc()
{
    tc_poll_timer->stop();
    // The firmware update owns the bus while its dialog is open.
    if (firmware_dialog_open() || !isVisible()) {
        tc_entry_timer->stop();
        poll_timer->stop();
        return;
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    post_bus_action<std::optional<uint16_t>>(
        this, bus_action::on(*device, "Reading the actual colour temperature").poll(),
        [device](bus_action_progress&) { return cwww_traits::read_actual_colour_temperature(*device); },
        [this](bus_action_outcome<std::optional<uint16_t>> outcome) {
            if (outcome.end == bus_action_end::busy) {
                tc_poll_timer->start();
                return;
            }
            if (outcome.end != bus_action_end::done || !outcome.value) return;
            const std::optional<uint16_t> value = *outcome.value;
            if (value && *value != 0)
                actual_tc->setText(*value == cwww_traits::colour_mask
                                       ? QString("-")
                                       : QString::number(tc_scale::kelvin_of_mirek(*value)));
            if (std::chrono::steady_clock::now() < tc_deadline_) tc_poll_timer->start();
        });
}

void CDALICWWWProperties::hideEvent(QHideEvent* event)
{
    deactivate();
    dali1_gear_page<cwww_traits>::hideEvent(event);
}

void CDALICWWWProperties::deactivate()
{
    tc_poll_timer->stop();
    tc_entry_timer->stop();
    dali1_gear_page<cwww_traits>::deactivate();
}

bool CDALICWWWProperties::block_answered(const DALICWWW_DeviceSettings& s) const
{
    for (size_t bit = 1; bit <= 9; ++bit)
        if (s.validity.test(bit)) return true;
    return false;
}

void CDALICWWWProperties::restrict_write(DALICWWW_DeviceSettings& known) const
{
    if (!limits_moved_ && cwww_traits::has_placeholder_limits(known))
        known.validity.reset(DALICWWW_DeviceSettings::tc_limits_bit);
}

void CDALICWWWProperties::on_read_skipped()
{
    limits_moved_ = false;
    dali1_gear_page<cwww_traits>::on_read_skipped();
}

void CDALICWWWProperties::build_tabs()
{
    // The groups, the direct commands and the level to send stay above the
    // tabs; the DALI values and the maker's options each get a tab. The
    // scene, limit and parameter boxes are the page's own (it loads and
    // stores them with the rest of its controls); the parameter panel holds
    // them in its tab.
    tabs = new QTabWidget(this);
    tabs->setObjectName("cwww_tabs");
    const auto tab_of = [this](auto* tab, std::initializer_list<QWidget*> widgets) {
        auto* column = new QVBoxLayout(tab);
        for (QWidget* w : widgets) {
            if (!w) continue;
            rows_layout()->removeWidget(w);
            column->addWidget(w);
        }
        column->addStretch(1);
        return tab;
    };
    dali_parameters_tab =
        tab_of(new DALICWWW_DALIPropertiesPanel(tabs),
               {findChild<QGroupBox*>("scenes_box"), limits_box, findChild<QGroupBox*>("parameters_box")});
    extensions_tab = new DALICWWW_QXExtPanel(tabs);
    extensions_tab->page = this;
    tabs->addTab(dali_parameters_tab, "DALI Parameters");
    tabs->addTab(extensions_tab, "Tavrish Extensions");
    tabs->setCurrentIndex(0);
    rows_layout()->addWidget(tabs);
    // Both panels stand 5 px in and 1.8 heights of "|Qjf|" in the page's
    // font below the tab control's top edge.
    keep_tab_pages_at(tabs, [this] { return text_height_place(font(), 5, 1.8); });
}

DALICWWW_DALIPropertiesPanel::DALICWWW_DALIPropertiesPanel(QWidget* parent) : QWidget(parent) { OnInitDialog(); }

void DALICWWW_DALIPropertiesPanel::OnInitDialog()
{
    // Its template's id and font; its size is the tab area the page gives
    // it (the tab widget lays it out), not the template's 385 x 283.
    apply_dialog_template(this, {347, 0, 0, L"Tahoma", 8});
    enable_theme_dialog_texture_when_themed(this, theme_texture::enable_aero_wizard_tab);
}

void CDALICWWWProperties::read_device()
{
    limits_moved_ = false;
    {
        std::lock_guard lock(read_status_lock_);
        read_status_.reset();
    }
    dali1_gear_page<cwww_traits>::read_device();
    if (closing()) return;
    read_failed_ = operation_result == 0;
    device_picture->update();
    std::lock_guard lock(read_status_lock_);
    calibration_ = read_status_;
    extensions_tab->update_calibration_status();
}

int CDALICWWWProperties::do_read_device()
{
    // The calibrating variant's status is read within the read, right after
    // its calibration options (before the gear and colour status queries).
    cwww_traits::read_calibration_status = [this](CDALIDevice& device) {
        const cwww_calibration::status found = cwww_calibration::read_calibration_status(device);
        std::lock_guard lock(read_status_lock_);
        read_status_ = found;
    };
    struct reset_reader {
        ~reset_reader() { cwww_traits::read_calibration_status = nullptr; }
    } reset;
    return dali1_gear_page<cwww_traits>::do_read_device();
}

void CDALICWWWProperties::on_power_on_tc_check()
{
    on_tc_box(power_on_tc_box, power_on_colour_edits, power_on_tc_unit, power_on_tc_shown);
}

void CDALICWWWProperties::on_system_failure_tc_check()
{
    on_tc_box(system_failure_tc_box, system_failure_colour_edits, system_failure_tc_unit, system_failure_tc_shown);
}

void DALICWWW_QXExtPanel::update_calibration_status()
{
    if (!page) return;
    const std::optional<cwww_calibration::status>& calibration_ = page->calibration_;
    const bool offered = page->page_copy.validity.test(DALICWWW_DeviceSettings::calibration_available_bit);
    calibration_box->setVisible(offered);
    calibration_status->setText(QString::fromStdWString(cwww_calibration::status_text(calibration_)));
    calibration_button->setText(
        QString::fromStdWString(cwww_calibration::button_text(calibration_.value_or(cwww_calibration::status{}))));
}

void DALICWWW_QXExtPanel::on_start_calibration()
{
    if (!page) return;
    const bool running = page->calibration_step() != 0 && page->calibration_running() != 0;
    if (running)
        page->stop_calibration();
    else
        page->start_calibration();
}

void CDALICWWWProperties::start_calibration() { send_calibration(cwww_calibration::start); }

void CDALICWWWProperties::stop_calibration() { send_calibration(cwww_calibration::stop); }

void CDALICWWWProperties::send_calibration(uint8_t command)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !page_copy.validity.test(DALICWWW_DeviceSettings::calibration_available_bit)) return;
    // Whether the command went out, and the status read after it (unknown
    // when the cells did not answer). The status is read whether or not the
    // command went out: what the gear reports is what it does. A command
    // that did not go out is said so beside that status, so that the status
    // does not pass for the command's outcome.
    struct result {
        bool sent = false;
        cwww_calibration::status status;
    };
    post_bus_action<result>(
        this, bus_action::on(*device, "Calibrating the outputs"),
        [device, command](bus_action_progress&) -> result {
            const bool sent = cwww_calibration::send_calibration_command(*device, command);
            return {sent, cwww_calibration::read_calibration_status(*device)};
        },
        [this](bus_action_outcome<result> outcome) {
            if (outcome.end != bus_action_end::done || !outcome.value) return;
            const QString not_sent = QStringLiteral("The calibration command did not reach the gear.");
            // A status read that failed leaves the state unknown (-1, -1),
            // and with it the next press stops the calibration; the status
            // then shows "-" and the button "Stop Calibration", so that the
            // button says what its next press sends.
            calibration_ = outcome.value->status;
            extensions_tab->update_calibration_status();
            // An unknown status ("-") gives its place to the note.
            if (!outcome.value->sent)
                extensions_tab->calibration_status->setText(
                    outcome.value->status == cwww_calibration::unknown_status
                        ? not_sent
                        : extensions_tab->calibration_status->text() + " - " + not_sent);
        });
}

void DALICWWW_QXExtPanel::poll_calibration()
{
    // The firmware update owns the bus while its dialog is open; the poll
    // ends when this tab is no longer shown (another tab of the page
    // selected, or the page left): the next activation of the page starts
    // it again while "poll" is checked.
    if (firmware_dialog_open() || !page || !isVisible()) {
        calibration_timer->stop();
        return;
    }
    if (!calibration_poll->isChecked() || poll_pending_) return;
    poll_pending_ = true;
    QPointer<DALICWWW_QXExtPanel> self(this);
    page->read_calibration_state([self](bool read) {
        if (!self) return;
        self->poll_pending_ = false;
        // A status that did not answer shows as unknown.
        if (read) self->update_calibration_status();
    });
}

void CDALICWWWProperties::read_calibration_state(std::function<void(bool answered)> done)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) {
        if (done) done(false);
        return;
    }
    using result = cwww_calibration::status;
    post_bus_action<result>(
        this, bus_action::on(*device, "Reading the calibration status").poll(),
        [device](bus_action_progress&) -> result { return cwww_calibration::read_calibration_status(*device); },
        [this, done](bus_action_outcome<result> outcome) {
            const bool read = outcome.end == bus_action_end::done && outcome.value;
            if (read) calibration_ = *outcome.value;
            if (done) done(read);
        });
}

void CDALICWWWProperties::showEvent(QShowEvent* event)
{
    dali1_gear_page<cwww_traits>::showEvent(event);
    extensions_tab->start_status_polling();
}

void DALICWWW_QXExtPanel::start_status_polling()
{
    const std::shared_ptr<CDALIDevice> device = page ? page->get_device() : nullptr;
    if (!device || !calibration_poll->isChecked()) return;
    const int variant = cwww_traits::device_variant(device->type);
    if (variant == 2 || variant == 3) calibration_timer->start();
}

void CDALICWWWProperties::keep_order(size_t moved)
{
    const QSignalBlocker b0(limit_sliders[0]), b1(limit_sliders[1]), b2(limit_sliders[2]), b3(limit_sliders[3]);
    QSlider* pc = limit_sliders[physical_coolest];
    QSlider* pw = limit_sliders[physical_warmest];
    QSlider* c = limit_sliders[coolest];
    QSlider* w = limit_sliders[warmest];
    switch (moved) {
    case physical_coolest:
        if (pc->value() < pw->value()) pc->setValue(pw->value() + 1);
        if (pc->value() < c->value()) {
            c->setValue(pc->value());
            if (w->value() > c->value()) w->setValue(c->value() - 1);
        }
        break;
    case physical_warmest:
        if (pw->value() > pc->value()) pw->setValue(pc->value() - 1);
        if (w->value() < pw->value()) {
            w->setValue(pw->value());
            if (c->value() < w->value()) c->setValue(w->value() + 1);
        }
        break;
    case coolest:
        if (c->value() > pc->value()) c->setValue(pc->value());
        if (c->value() < w->value()) c->setValue(w->value() + 1);
        break;
    case warmest:
        if (w->value() < pw->value()) w->setValue(pw->value());
        if (w->value() > c->value()) w->setValue(c->value() - 1);
        break;
    default: break;
    }
}

void CDALICWWWProperties::show_limit_texts()
{
    for (size_t i = 0; i < 4; ++i) limit_edits[i]->setText(QString::number(tc_scale::slider_to_kelvin(limit_sliders[i]->value())));
}

void CDALICWWWProperties::refresh_page()
{
    dali1_gear_page<cwww_traits>::refresh_page();
    loading_ = true;
    const bool known = page_copy.validity.test(DALICWWW_DeviceSettings::tc_limits_bit);
    enable_tc_limit_controls(known);
    if (known) {
        const uint16_t mireks[] = {page_copy.tc_physical_coolest, page_copy.tc_physical_warmest, page_copy.tc_coolest,
                                   page_copy.tc_warmest};
        // The limits show as the gear holds them. The order rules follow a
        // user's move only: run on a load, they would depend on where the
        // sliders stood before (another device's limits) and move a limit
        // nobody touched into the next STORE COLOUR TEMPERATURE LIMIT.
        for (size_t i = 0; i < 4; ++i)
            limit_sliders[i]->setValue(tc_scale::kelvin_to_slider(tc_scale::kelvin_of_mirek(mireks[i])));
    }
    show_limit_texts();
    extensions_tab->load_from_settings();
    show_tc_boxes();
    show_scene_rows();
    show_tc_set_row();
    const std::shared_ptr<CDALIDevice> device = get_device();
    show_set_level(device && device->validity.test_all(device_valid::actual_level)
                       ? std::optional<uint8_t>(device->actual_level)
                       : std::nullopt);
    loading_ = false;
    if (read_failed_) {
        read_failed_ = false;
        disable_controls();
    }
}

void CDALICWWWProperties::bus_command(int command)
{
    constexpr int command_read = 156;
    if (command != command_read) {
        dali1_gear_page<cwww_traits>::bus_command(command);
        return;
    }
    force_device_read = 1;
    if (tree_rebuild_active) return;
    read_device();
    if (!closing()) refresh_page();
}

// ---- the colour temperature of the scenes and levels ----

void CDALICWWWProperties::build_tc_boxes()
{
    auto* scenes = findChild<QGroupBox*>("scenes_box");
    auto* scene_grid = scenes ? qobject_cast<QGridLayout*>(scenes->layout()) : nullptr;
    auto* parameters = findChild<QGroupBox*>("parameters_box");
    auto* parameter_grid = parameters ? qobject_cast<QGridLayout*>(parameters->layout()) : nullptr;
    if (!scene_grid || !parameter_grid) return;
    // Each scene's row: its box, level and "%", then its Tc and "K"; scenes
    // 0..7 on the left, 8..15 on the right.
    for (size_t n = 0; n < 16; ++n) {
        const int row = static_cast<int>(n % 8), first = n < 8 ? 0 : 5;
        const std::pair<QWidget*, int> cells[] = {
            {scene_boxes[n], 0}, {scene_edits[n], 1}, {scene_units[n], 2}, {scene_colour_edits[n][0], 3}};
        for (const auto& [widget, column] : cells) {
            scene_grid->removeWidget(widget);
            scene_grid->addWidget(widget, row, first + column);
        }
        scene_tc_units[n] = new QLabel("K", scenes);
        scene_grid->addWidget(scene_tc_units[n], row, first + 4);
    }
    // The power-on and the system-failure Tc beside their levels.
    const auto tc_row = [&](int row, const char* caption, const char* name, QLineEdit* edit) {
        auto* box = new QCheckBox(caption, parameters);
        box->setObjectName(name);
        auto* unit = new QLabel("K", parameters);
        parameter_grid->addWidget(box, row, 4);
        parameter_grid->addWidget(edit, row, 5);
        parameter_grid->addWidget(unit, row, 6);
        return std::pair{box, unit};
    };
    std::tie(power_on_tc_box, power_on_tc_unit) =
        tc_row(power_on_row, "Power On Tc", "power_on_tc_box", power_on_colour_edits[0]);
    std::tie(system_failure_tc_box, system_failure_tc_unit) =
        tc_row(system_failure_row, "System Fail Tc", "system_failure_tc_box", system_failure_colour_edits[0]);
    // Every colour edit now stands with its level: the shared colour group
    // is left empty.
    if (auto* colours = findChild<QGroupBox*>("colour_box")) colours->hide();
    connect(power_on_tc_box, &QCheckBox::clicked, this, [this] { on_power_on_tc_check(); });
    connect(system_failure_tc_box, &QCheckBox::clicked, this, [this] { on_system_failure_tc_check(); });
    for (size_t n = 0; n < 16; ++n) connect(scene_boxes[n], &QCheckBox::clicked, this, [this] { on_scene_check(); });
}

void CDALICWWWProperties::on_scene_check()
{
    // Every scene's Tc follows its box on any click: MASK and off for each
    // scene left unchecked, on for each checked one (the level follows in
    // the shared gear rows).
    for (size_t row = 0; row < 16; ++row) {
        QLineEdit* edit = scene_colour_edits[row][0];
        const bool on = scene_boxes[row]->isChecked();
        if (!on) edit->setText("MASK");
        edit->setEnabled(on);
        scene_tc_units[row]->setEnabled(on);
    }
}

void CDALICWWWProperties::enable_tc_limit_controls(bool enable) { limits_box->setEnabled(enable); }

void CDALICWWWProperties::on_tc_box(QCheckBox* box, const std::array<QLineEdit*, 1>& edits, QLabel* unit,
                                    uint16_t shown)
{
    QLineEdit* edit = edits[0];
    unit->setEnabled(box->isChecked());
    if (box->isChecked()) {
        edit->setEnabled(true);
        // Kelvin by integer division, MASK too (15 K, which a store refuses).
        edit->setText(QString::number(tc_scale::kelvin_of_mirek(shown)));
    } else {
        edit->setText("MASK");
        edit->setEnabled(false);
    }
    if (!loading_) modified = 1;
}

void CDALICWWWProperties::show_tc_boxes()
{
    if (!power_on_tc_box) return;
    power_on_tc_shown = page_copy.power_on_tc;
    system_failure_tc_shown = page_copy.system_failure_tc;
    const auto show = [this](QCheckBox* box, const std::array<QLineEdit*, 1>& edits, QLabel* unit, uint16_t tc,
                             size_t bit) {
        const bool known = page_copy.validity.test(bit);
        box->setEnabled(known);
        box->setChecked(known && tc != cwww_traits::colour_mask);
        unit->setEnabled(false);
        if (known) on_tc_box(box, edits, unit, tc);
    };
    show(power_on_tc_box, power_on_colour_edits, power_on_tc_unit, page_copy.power_on_tc, cwww_traits::bits.power_on);
    show(system_failure_tc_box, system_failure_colour_edits, system_failure_tc_unit, page_copy.system_failure_tc,
         cwww_traits::bits.system_failure);
}

void CDALICWWWProperties::show_scene_rows()
{
    const bool limits = page_copy.validity.test(DALICWWW_DeviceSettings::tc_limits_bit);
    const unsigned warm = limits ? tc_scale::kelvin_of_mirek(page_copy.tc_physical_warmest) : 100;
    const unsigned cool = limits ? tc_scale::kelvin_of_mirek(page_copy.tc_physical_coolest) : 20000;
    if (auto* box = findChild<QGroupBox*>("scenes_box"))
        box->setTitle(QString::fromStdWString(page_text(682, L" Szenen- Lichtpegel [0..100%], MASK, Farbtemperatur")) +
                      QString(" (%1K-%2K)").arg(warm).arg(cool));
    if (!page_copy.validity.test(cwww_traits::bits.scenes)) return;
    for (size_t n = 0; n < 16; ++n) show_scene(n);
}

void CDALICWWWProperties::show_scene(size_t n)
{
    // A scene holds the gear's level or its colour temperature, or both.
    const bool in_scene = page_copy.scenes[n].level != 255 || page_copy.scenes[n].colour_temperature != 0xFFFF;
    scene_boxes[n]->setChecked(in_scene);
    scene_edits[n]->setEnabled(in_scene);
    scene_units[n]->setEnabled(in_scene);
    scene_colour_edits[n][0]->setEnabled(in_scene);
    scene_tc_units[n]->setEnabled(in_scene);
    // The Tc edit keeps the scene's colour temperature (Kelvin or MASK) even
    // with a MASK level: a scene may hold a colour alone, and an emptied
    // edit would store MASK and take that colour off the gear on the next
    // write.
}

bool CDALICWWWProperties::tc_limits_in_order()
{
    // Limits that were never read are not written (the write leaves the
    // gear's own alone), so their placeholders are not checked either: a
    // refusal would stop the store over values that are never sent.
    if (!page_copy.validity.test(DALICWWW_DeviceSettings::tc_limits_bit)) return true;
    const auto mirek = [this](size_t i) { return tc_scale::slider_to_mirek(limit_sliders[i]->value()); };
    const wchar_t* fault = nullptr;
    if (mirek(physical_coolest) > mirek(physical_warmest))
        fault = L"The physical coolest value should be greater than physical warmest!";
    else if (mirek(coolest) < mirek(physical_coolest))
        fault = L"The coolest value should be smaller than the physical coolest!";
    else if (mirek(coolest) > mirek(warmest))
        fault = L"The coolest value should be greater than warmest!";
    else if (mirek(warmest) > mirek(physical_warmest))
        fault = L"The warmest value should be greater than  physical warmest!";
    if (!fault) return true;
    app_message_box(fault, MB_OK | MB_ICONERROR, 0, this);
    return false;
}

bool DALICWWW_QXExtPanel::broadcast_offered() const
{
    if (!page) return false;
    const DALICWWW_DeviceSettings& page_copy = page->page_copy;
    const std::shared_ptr<CDALIDevice> device = page->get_device();
    if (!device || device->type == 336 || device->type == 377) return false;
    return page_copy.validity.test(DALICWWW_DeviceSettings::feature_bytes_bit) && (page_copy.feature_bytes[1] & 0x10);
}

bool DALICWWW_QXExtPanel::activation_offered() const
{
    if (!page) return false;
    const DALICWWW_DeviceSettings& page_copy = page->page_copy;
    return page_copy.validity.test(DALICWWW_DeviceSettings::feature_bytes_bit) && (page_copy.feature_bytes[2] & 0x01);
}

bool DALICWWW_QXExtPanel::tc_step_offered() const
{
    if (!page) return false;
    const DALICWWW_DeviceSettings& page_copy = page->page_copy;
    return page_copy.validity.test(DALICWWW_DeviceSettings::feature_bytes_bit) && (page_copy.feature_bytes[2] & 0x02);
}

bool DALICWWW_QXExtPanel::transmit_offered() const
{
    if (!page) return false;
    const std::shared_ptr<CDALIDevice> device = page->get_device();
    return device && cwww_traits::transmit_cells_offered(*device);
}

void DALICWWW_QXExtPanel::load_from_settings()
{
    if (!page) return;
    const DALICWWW_DeviceSettings& page_copy = page->page_copy;
    update_calibration_status();
    const CWWWSettingsBank& bank = page_copy.bank4;
    const auto cell = [&bank](size_t c) { return bank[c].value_or(0); };

    const bool broadcast = broadcast_offered();
    broadcast_box->setEnabled(broadcast);
    broadcast_box->setChecked(broadcast && page_copy.validity.test(DALICWWW_DeviceSettings::bank4_bit) &&
                              (cell(3) & 0x10));

    clear_radios({activation_on, activation_off, activation_last});
    const bool activation = activation_offered();
    activation_box->setEnabled(activation);
    if (activation) {
        const uint8_t u = cell(8);
        if (u & 0x80)
            activation_last->setChecked(true);
        else
            (u & 0x01 ? activation_on : activation_off)->setChecked(true);
    }

    const bool step = tc_step_offered();
    tc_step_row->setEnabled(step);
    tc_step_edit->setText(step ? QString::number(cell(9)) : QString());

    const bool calibration = page_copy.validity.test(DALICWWW_DeviceSettings::calibration_available_bit);
    output_mode_row->setVisible(calibration);
    if (calibration) {
        calibration_enable->setChecked(cell(4) & 0x02);
        output_mode_combo->setCurrentIndex(cell(7) < 6 ? cell(7) : -1);
    }

    const bool transmit = transmit_offered();
    transmit_box->setVisible(transmit);
    if (transmit) {
        output_mode_row->hide();
        const bool present = bank[10] && bank[11] && bank[12];
        // Only gear whose feature bytes offer an option takes these cells
        // on a write: elsewhere a choice would be lost.
        transmit_box->setEnabled(present && cwww_traits::feature_options_offered(page_copy));
        clear_radios({transmit_mode_1, transmit_mode_2});
        if (present && cell(12) == 0) transmit_mode_1->setChecked(true);
        if (present && cell(12) == 3) transmit_mode_2->setChecked(true);
    }
    modified = false;
}

bool DALICWWW_QXExtPanel::store_to_settings()
{
    if (!page) return true;
    CWWWSettingsBank& bank = page->page_copy.bank4;
    const auto old = [&bank](size_t c) { return static_cast<uint8_t>(bank[c].value_or(0)); };
    if (broadcast_offered())
        bank[3] = static_cast<uint8_t>((old(3) & ~0x10) | (broadcast_box->isChecked() ? 0x10 : 0));
    if (activation_offered()) {
        const uint8_t kept = old(8) & 0x7E;
        bank[8] = static_cast<uint8_t>(activation_last->isChecked() ? kept | 0x80
                                       : activation_on->isChecked() ? kept | 0x01
                                                                    : kept);
    }
    if (tc_step_offered()) {
        const std::optional<long long> v = whole_number(tc_step_edit->text());
        if (!v) {
            app_message_box(L"Invalid value Color temperature Step!", MB_OK | MB_ICONERROR, 0, page);
            return false;
        }
        bank[9] = static_cast<uint8_t>(std::clamp(*v, 1LL, 255LL));
    }
    const std::shared_ptr<CDALIDevice> device = page->get_device();
    if (device && cwww_traits::device_variant(device->type) == cwww_traits::calibrating_variant) {
        bank[4] = static_cast<uint8_t>((old(4) & ~0x02) | (calibration_enable->isChecked() ? 0x02 : 0));
        bank[7] = output_mode_combo->currentIndex() >= 0 ? static_cast<uint8_t>(output_mode_combo->currentIndex())
                                                          : old(7);
    }
    if (transmit_offered()) {
        std::array<uint8_t, 3> cells{254, 254, 0};
        if (bank[10] && bank[11] && bank[12]) cells = {old(10), old(11), old(12)};
        if (transmit_mode_1->isChecked()) cells = {254, 254, 0};
        if (transmit_mode_2->isChecked()) cells = {128, 130, 3};
        for (size_t i = 0; i < 3; ++i) bank[10 + i] = cells[i];
    }
    return true;
}

void CDALICWWWProperties::disable_controls()
{
    dali1_gear_page<cwww_traits>::disable_controls();
    // The level Tc stand with the level rows, which the gear page disables.
    for (QWidget* w : {static_cast<QWidget*>(power_on_tc_box), static_cast<QWidget*>(power_on_colour_edits[0]),
                       static_cast<QWidget*>(power_on_tc_unit), static_cast<QWidget*>(system_failure_tc_box),
                       static_cast<QWidget*>(system_failure_colour_edits[0]),
                       static_cast<QWidget*>(system_failure_tc_unit)})
        if (w) w->setEnabled(false);
    enable_tc_limit_controls(false);
    extensions_tab->calibration_box->setEnabled(false);
    extensions_tab->options_box->setEnabled(false);
}

void CDALICWWWProperties::enable_controls()
{
    // Each row comes back as its value was read: a row never read (its
    // validity clear) stays off, since the store and the write leave it
    // alone and a move there would be dropped without a word. The same holds
    // for the Tc limits.
    dali1_gear_page<cwww_traits>::enable_controls();
    enable_tc_limit_controls(page_copy.validity.test(DALICWWW_DeviceSettings::tc_limits_bit));
    // The maker's options are switched through their two group boxes: the
    // option lists inside keep the states the load gave them (offered or
    // not by the feature bytes), which a blanket enable would override.
    extensions_tab->calibration_box->setEnabled(true);
    extensions_tab->options_box->setEnabled(true);
}

bool CDALICWWWProperties::store_controls()
{
    if (!tc_limits_in_order()) return false;
    // Placeholder limits of a skipped read stay as they are until a slider moves.
    if (page_copy.validity.test(DALICWWW_DeviceSettings::tc_limits_bit) &&
        (limits_moved_ || !cwww_traits::has_placeholder_limits(page_copy))) {
        const auto mirek = [this](size_t i) { return tc_scale::slider_to_mirek(limit_sliders[i]->value()); };
        page_copy.tc_physical_coolest = mirek(physical_coolest);
        page_copy.tc_physical_warmest = mirek(physical_warmest);
        page_copy.tc_coolest = mirek(coolest);
        page_copy.tc_warmest = mirek(warmest);
    }
    // The shared store takes the scenes, levels and fades in one pass and
    // then the level colours with a message of its own, so the two level
    // Tc entries are checked before it. What a refused store leaves in the
    // page copy is neither written nor shown: the next store takes every
    // control again.
    // A switched-on level Tc must be one.
    const auto tc_entry_ok = [this](QCheckBox* box, QLineEdit* edit, const wchar_t* fault) {
        if (!box || !box->isChecked() || box->isHidden() || !box->isEnabled()) return true;
        const QString text = edit->text().trimmed();
        if (!text.isEmpty() && text.compare("MASK", Qt::CaseInsensitive) != 0 && cwww_traits::colour_value(text))
            return true;
        app_message_box(fault, MB_OK | MB_ICONERROR, 0, this);
        return false;
    };
    if (!tc_entry_ok(power_on_tc_box, power_on_colour_edits[0], L"Invalid value for power on Tc!") ||
        !tc_entry_ok(system_failure_tc_box, system_failure_colour_edits[0], L"Invalid value for system fail Tc!"))
        return false;
    if (!dali1_gear_page<cwww_traits>::store_controls()) return false;
    return extensions_tab->store_to_settings();
}
