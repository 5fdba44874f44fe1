#include "configurator/pages/framework/slider_panels.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "configurator/adapters/adapter_utilities.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/colour_temperature.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/model/frames.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/settings/dali2_dimmer_settings.h"
#include "configurator/settings/dali2_gear_family_settings.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/profile/profile_settings.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/message_boxes.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_registry.h"

namespace {

// Default colour-temperature range when the gear names no physical limits.
inline constexpr int default_coolest_kelvin = 7042;
inline constexpr int default_warmest_kelvin = 2500;
// The dimmer's operating mode (parameter cell 4) when it was not read.
inline constexpr uint8_t default_dimmer_mode = 144;
inline constexpr uint8_t relay_module_mode = 145;

// Replaces the "%d" of a text in order.
QString fill_numbers(const std::wstring& format, std::initializer_list<int> values)
{
    QString out = QString::fromStdWString(format);
    for (int v : values) {
        const qsizetype at = out.indexOf("%d");
        if (at < 0) break;
        out.replace(at, 2, QString::number(v));
    }
    return out;
}

DALIDT8_DeviceSettings* dt8_of(CDALIDevice& device)
{
    dt8_settings_adapter dt8(device);
    if (!dt8.is_valid()) return nullptr;
    return dynamic_cast<DALIDT8_DeviceSettings*>(dt8.get_settings(false));
}

// The colour-temperature range in kelvin from the physical limits in
// mirek (0 or absent: the defaults), in the whole kelvin every page shows
// for a device's mirek value.
std::pair<int, int> kelvin_range(CDALIDevice* device)
{
    int coolest = default_coolest_kelvin, warmest = default_warmest_kelvin;
    if (DALIDT8_DeviceSettings* dt8 = device ? dt8_of(*device) : nullptr) {
        if (dt8->has_tc_physical_coolest() && dt8->get_tc_physical_coolest() != 0)
            coolest = colour_temperature::kelvin_of_mirek(dt8->get_tc_physical_coolest());
        if (dt8->has_tc_physical_warmest() && dt8->get_tc_physical_warmest() != 0)
            warmest = colour_temperature::kelvin_of_mirek(dt8->get_tc_physical_warmest());
    }
    return {std::min(coolest, warmest), std::max(coolest, warmest)};
}

bool is_dimmer(const BaseDeviceSettings* s) { return dynamic_cast<const DALI2DimmerDeviceSettings*>(s) != nullptr; }
bool is_relay_module(const BaseDeviceSettings* s) { return dynamic_cast<const DALI2_RM_DeviceSettings*>(s) != nullptr; }

QString two_decimals(double v) { return QString::asprintf("%.2f", v); }

bool is_number_text(const QString& text) { return dialog_text_to_double(text.trimmed().toStdWString()).has_value(); }

}  // namespace

// Percent to arc power level rounds to nearest, never truncates: 25 % is
// 63.5 and goes out as 64 (a cut would send 63).
uint8_t percent_text_to_level(const QString& text)
{
    const std::optional<double> v = dialog_text_to_double(text.trimmed().toStdWString());
    if (!v || *v < 0 || *v > 100) return 255;
    return static_cast<uint8_t>(std::lround(*v / 100.0 * 254.0));
}

std::optional<std::array<uint8_t, 3>> parse_rgb_entry(const QString& input)
{
    const QString text = input.trimmed();
    std::array<uint8_t, 3> out{};
    if (text.startsWith('#')) {
        bool ok = false;
        const uint v = text.mid(1).toUInt(&ok, 16);
        if (!ok || text.size() != 7) return std::nullopt;
        tree_util::parse_rgb_text(text.toStdWString(), out[0], out[1], out[2]);
        (void)v;
        return out;
    }
    const QStringList parts = text.split(QRegularExpression("[ ,./-]+"), Qt::SkipEmptyParts);
    if (parts.size() != 3) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int v = parts[i].toInt(&ok, 10);
        if (!ok || v < 0 || v > 255) return std::nullopt;
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    return out;
}

std::optional<int> whole_number_text(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// ---- shared part ----

slider_panel_base::slider_panel_base(CommonDeviceMainPage* page, QWidget* parent, uint8_t ch)
    : default_panel(page, parent), channel(ch)
{
}

std::shared_ptr<CDALIDevice> slider_panel_base::channel_part() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return nullptr;
    for (const device_ptr& part : device->get_all_device_parts())
        if (part && part->is_valid(device_valid::part_index) && part->part_index() == channel + 1) return part;
    return nullptr;
}

bool slider_panel_base::send_to(const std::shared_ptr<CDALIDevice>& target, std::function<void(CDALIDevice&)> send)
{
    error_text_.clear();
    if (!target || !parent_page) return false;
    // A part without a short address is not reached by broadcast in its
    // place: that would set every gear on the line. The user is told and no
    // frame goes out.
    if (target->short_address >= 64) {
        error_text_ = QString::fromStdWString(settings().language_id == 0
                                                  ? L"Das Ger\u00e4t hat keine Kurzadresse; es wird nichts gesendet."
                                                  : L"The device has no short address; nothing is sent.");
        setToolTip(error_text_);
        return false;
    }
    const bool queued = parent_page->queue_background_command_for(target, [send = std::move(send)](std::shared_ptr<CDALIDevice> d) {
        if (d) send(*d);
    });
    if (!queued)
        error_text_ = QString::fromStdWString(settings().language_id == 0 ? L"Die Befehlswarteschlange ist voll."
                                                                           : L"The command queue is full.");
    setToolTip(error_text_);
    return queued;
}

bool slider_panel_base::send_level_to(const std::shared_ptr<CDALIDevice>& target, uint8_t level)
{
    return send_to(target, [level](CDALIDevice& d) { dali_utilities::DALI::send_own_direct_arc_power(d, level); });
}

bool slider_panel_base::refuse_level_text()
{
    error_text_ = QString::fromStdWString(settings().language_id == 0
                                              ? L"Der eingegebene Wert ist keine Prozentzahl; es wird nichts gesendet."
                                              : L"The level entered is no number of percent; nothing is sent.");
    setToolTip(error_text_);
    return false;
}

void slider_panel_base::tell_refusal()
{
    // A refused Apply is told, not only left in the tooltip.
    if (!error_text_.isEmpty()) app_message_box(error_text_.toStdWString(), MB_OK | MB_ICONWARNING, 0, this);
}

void slider_panel_base::set_box_title(QGroupBox* box, int id, const wchar_t* fallback,
                                      const std::shared_ptr<CDALIDevice>& target, bool with_channel)
{
    const int address = target ? target->short_address : 255;
    box->setTitle(with_channel ? fill_numbers(page_text(id, fallback), {channel + 1, address})
                               : fill_numbers(page_text(id, fallback), {address}));
}

// ---- ActSliderPanel ----

ActSliderPanel::ActSliderPanel(CommonDeviceMainPage* page, QWidget* parent, uint8_t ch, unsigned k)
    : slider_panel_base(page, parent, ch), kind(k)
{
    setObjectName("ActSliderPanel");
    apply_dialog_template(this, {505});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(QString::fromStdWString(page_text(1963, L"Set Intensity")), this);
    outer->addWidget(box_);
    auto* row = new QHBoxLayout(box_);
    slider_ = new CMySliderControl(Qt::Horizontal, box_);
    slider_->setObjectName("slider");
    slider_->setRange(0, 254);
    edit_ = new QLineEdit(box_);
    edit_->setObjectName("value");
    edit_->setMaximumWidth(90);
    unit_ = new QLabel("%", box_);
    apply_ = new QPushButton(QString::fromUtf8("Übernehmen"), box_);
    apply_->setObjectName("apply");
    // Inside the group box: 5 dialog units, the slider, then edit, "%" and
    // the button a pixel apart, 5 dialog units; all centred vertically. A
    // box layout with these margins keeps the row so as the host resizes.
    const int margin = dialog_units_to_pixels_x(this, 5);
    row->setContentsMargins(margin, 0, margin, 0);
    row->setSpacing(1);
    row->addWidget(slider_, 1, Qt::AlignVCenter);
    row->addWidget(edit_, 0, Qt::AlignVCenter);
    row->addWidget(unit_, 0, Qt::AlignVCenter);
    row->addWidget(apply_, 0, Qt::AlignVCenter);
    setFixedHeight(dialog_units_to_pixels_y(this, 41));
    // The dialog item ids of dialog 505.
    slider_->setProperty("dlg_item_id", 2870);
    edit_->setProperty("dlg_item_id", 2871);
    unit_->setProperty("dlg_item_id", 2872);
    apply_->setProperty("dlg_item_id", 2873);
    // The host's whole width, the group box stretched across it.
    box_->setProperty("dlg_item_id", 1963);
    keep_panel_fitted_to_host(*this, 12, 1963);
    QObject::connect(slider_, &QSlider::valueChanged, this, [this] { refresh_text(); });
    QObject::connect(apply_, &QPushButton::clicked, this, [this] {
        error_text_.clear();
        if (!apply()) tell_refusal();
    });
    configure();
    refresh_text();
}

QSlider* ActSliderPanel::slider() const { return slider_; }

std::shared_ptr<CDALIDevice> ActSliderPanel::target() const
{
    if (kind == slider_kind::rgb || kind == slider_kind::white) return get_device();
    return channel_part();
}

void ActSliderPanel::configure()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const BaseDeviceSettings* settings = device ? device->settings.get() : nullptr;
    const bool known = is_dimmer(settings) || is_relay_module(settings);
    slider_->setEnabled(known);
    edit_->setEnabled(known);
    // The channel shows what the position means: the colour temperatures
    // between the range's ends, the hues, or the white picture.
    slider_->set_background_shared_picture({});
    if (is_dimmer(settings) && kind == slider_kind::colour_temperature) {
        const std::shared_ptr<CDALIDevice> part = channel_part();
        const auto [low, high] = kelvin_range(part.get());
        slider_->setRange(low, high);
        unit_->setText("K");
        shared_picture bar;
        if (g_picture_registry)
            g_picture_registry->make_colour_temperature_bar(bar, 500, 50, static_cast<uint16_t>(low),
                                                            static_cast<uint16_t>(high));
        // Picture 186 along the channel, the gradient of the range behind
        // the whole slider.
        slider_->set_thumb_picture(186);
        slider_->set_background_shared_picture(bar);
    } else if (is_dimmer(settings) && kind == slider_kind::rgb) {
        slider_->setRange(0, 100);
        unit_->clear();
        slider_->set_thumb_bitmap(picture_registry::make_hue_bar_bitmap());
    } else if (is_dimmer(settings) && kind == slider_kind::white) {
        slider_->setRange(0, 254);
        unit_->clear();
        slider_->set_thumb_picture(221);
    } else {
        slider_->setRange(0, 254);
        unit_->setText("%");
        slider_->set_thumb_shared_picture({});
    }
}

void ActSliderPanel::load_from_settings(int)
{
    configure();
    const std::shared_ptr<CDALIDevice> part = target();
    if (!part) return;
    const BaseDeviceSettings* settings = part->settings.get();
    uint8_t mode = 0;
    if (const auto* dimmer = dynamic_cast<const DALI2DimmerDeviceSettings*>(settings))
        // The driver's maker operating mode (bank 2), not the mode still
        // to be written offline (the gear parameter, 0 when none).
        mode = dimmer->bank2 ? dimmer->bank2->maker_mode() : default_dimmer_mode;
    else if (is_relay_module(settings))
        mode = relay_module_mode;
    else
        return;
    const auto take_level = [&] {
        if (part->is_valid(device_valid::actual_level)) slider_->setValue(part->actual_level);
    };
    switch (kind) {
    case slider_kind::level:
        if (mode >= 146 && mode <= 148)
            set_box_title(box_, 800, L"Intensity Control (A%d)", part, false);
        else if (mode == 149)
            set_box_title(box_, 822, L"Vor2Ezir Control (A%d)", part, false);
        else if (mode == 144 || mode == 145 || mode == 150)
            set_box_title(box_, 801, L"Channel %d Control (A%d)", part, true);
        else
            box_->setTitle({});
        take_level();
        break;
    case slider_kind::colour_temperature:
        set_box_title(box_, 799, L"Colour Temp Control (A%d)", part, false);
        if (DALIDT8_DeviceSettings* dt8 = dt8_of(*part);
            dt8 && dt8->has_actual_colour_value() && dt8->get_actual_colour_type() == 32) {
            slider_->setValue(colour_temperature::kelvin_of_mirek(dt8->get_actual_colour_word()));
        }
        break;
    case slider_kind::rgb:
        set_box_title(box_, 1255, L"RGB Colour Control (A%d)", part, false);
        break;
    case slider_kind::white:
        set_box_title(box_, 1256, L"White Colour Control (A%d)", part, false);
        break;
    case slider_kind::vor2ezir:
        set_box_title(box_, 822, L"Vor2Ezir Control (A%d)", part, false);
        take_level();
        break;
    case slider_kind::colour_percent:
        set_box_title(box_, 802, L"Colour Control (A%d)", part, false);
        take_level();
        break;
    default:
        break;
    }
    refresh_text();
}

void ActSliderPanel::refresh_text()
{
    const int p = slider_->value();
    switch (kind) {
    case slider_kind::level:
    case slider_kind::vor2ezir:
        edit_->setText(QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(static_cast<uint8_t>(p), false)));
        break;
    case slider_kind::colour_temperature:
    case slider_kind::white:
        edit_->setText(QString::number(p));
        break;
    case slider_kind::rgb: {
        const COLORREF c = picture_registry::hue_colour_at(p);
        const uint8_t bytes[3] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8 & 0xFF),
                                  static_cast<uint8_t>(c >> 16 & 0xFF)};
        edit_->setText(QString::fromStdWString(tree_util::format_rgb_text(bytes)));
        break;
    }
    case slider_kind::colour_percent:
        edit_->setText(two_decimals(p * 100.0 / 254.0));
        break;
    default:
        break;
    }
}

bool ActSliderPanel::apply()
{
    const std::shared_ptr<CDALIDevice> part = target();
    if (!part) return false;
    const QString text = edit_->text();
    switch (kind) {
    case slider_kind::colour_temperature: {
        const std::optional<int> kelvin = whole_number_text(text);
        // A text that is no whole number of kelvin sends nothing (a made-up
        // colour temperature would change the lamp for a typo).
        if (!kelvin || *kelvin < 0) return false;
        // Kelvin to mirek rounds to nearest, never truncates: 6500 K is
        // 153.8 mirek and goes out as 154. 0 K stands for mirek 0, and a
        // few kelvin give the warmest mirek, never MASK.
        const uint16_t mirek = colour_temperature::mirek_of_kelvin(*kelvin);
        return send_to(part, [mirek](CDALIDevice& d) {
            const uint8_t value[2] = {static_cast<uint8_t>(mirek & 0xFF), static_cast<uint8_t>(mirek >> 8)};
            dali_utilities::DALI::set_temporary_colour_temperature(d, value);
            d.send_frame(make_dt8_activate_frame(0xFB));
        });
    }
    case slider_kind::rgb: {
        // The shared colour-text reading: "MASK", "#rrggbb" or up to three
        // numbers (a channel left out stays MASK).
        uint8_t red = 255, green = 255, blue = 255;
        if (!tree_util::parse_rgb_text(text.toStdWString(), red, green, blue)) return false;
        return send_to(part, [r = red, g = green, b = blue](CDALIDevice& d) {
            dali_utilities::DALI::set_temporary_rgb_dimlevel(d, r, g, b);
            d.send_frame(make_dt8_activate_frame(0xFB));
        });
    }
    case slider_kind::white: {
        const std::optional<int> white = whole_number_text(text);
        if (!white) return false;
        const uint8_t w = static_cast<uint8_t>(*white & 0xFF);
        return send_to(part, [w](CDALIDevice& d) {
            dali_utilities::DALI::set_temporary_waf_dimlevel(d, w, 0, 0);
            d.send_frame(make_dt8_activate_frame(0xFB));
        });
    }
    // A level text that is no number is refused with a message: sent as
    // MASK, it would leave the lamp as it is while the panel looks as if
    // it had set the level. A number outside 0..100 % still goes out as
    // MASK.
    case slider_kind::colour_percent:
        if (!is_number_text(text)) return refuse_level_text();
        return send_level_to(part, percent_text_to_level(text));
    default: {
        // Every number gives a level 0..254: 255 stands for no number.
        const uint8_t level = dali_utilities::DALI::percent_text_to_arc_power(text.toStdWString());
        if (level == 255) return refuse_level_text();
        return send_level_to(part, level);
    }
    }
}

void ActSliderPanel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

// ---- BalanceSliderPanel ----

BalanceSliderPanel::BalanceSliderPanel(CommonDeviceMainPage* page, QWidget* parent, uint8_t ch)
    : slider_panel_base(page, parent, ch)
{
    setObjectName("BalanceSliderPanel");
    apply_dialog_template(this, {508});
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(this);
    outer->addWidget(box_);
    // Each channel's caption sits over its edit.
    // The group box's content narrowed by 5 dialog units a side, the first
    // caption 5 dialog units down; the row's items a pixel apart. A grid
    // keeps each caption over its edit and the row across the box as the
    // host resizes.
    auto* grid = new QGridLayout(box_);
    const int margin = dialog_units_to_pixels_x(this, 5);
    grid->setContentsMargins(margin, dialog_units_to_pixels_y(this, 5), margin, 0);
    grid->setHorizontalSpacing(1);
    channel_labels_[0] = new QLabel(QString::fromUtf8("Channel 1"), box_);
    channel_labels_[1] = new QLabel(QString::fromUtf8("Channel 2"), box_);
    first_ = new QLineEdit(box_);
    first_->setObjectName("channel1");
    first_->setMaximumWidth(70);
    second_ = new QLineEdit(box_);
    second_->setObjectName("channel2");
    second_->setMaximumWidth(70);
    slider_ = new QSlider(Qt::Horizontal, box_);
    slider_->setObjectName("slider");
    slider_->setRange(0, 254);
    apply_ = new QPushButton(QString::fromUtf8("Übernehmen"), box_);
    apply_->setObjectName("apply");
    grid->addWidget(channel_labels_[0], 0, 0, 1, 2);
    grid->addWidget(channel_labels_[1], 0, 3, 1, 2);
    auto* first_unit = new QLabel("%", box_);
    auto* second_unit = new QLabel("%", box_);
    grid->addWidget(first_, 1, 0);
    grid->addWidget(first_unit, 1, 1);
    grid->addWidget(slider_, 1, 2);
    grid->addWidget(second_, 1, 3);
    grid->addWidget(second_unit, 1, 4);
    grid->addWidget(apply_, 1, 5);
    // The dialog item ids of dialog 508.
    const std::pair<QWidget*, int> ids[] = {{channel_labels_[0], 1974}, {first_, 2884}, {first_unit, 2155},
                                            {slider_, 2870},            {channel_labels_[1], 1975},
                                            {second_, 2885},            {second_unit, 2872},
                                            {apply_, 2873}};
    for (const auto& [widget, id] : ids) widget->setProperty("dlg_item_id", id);
    grid->setColumnStretch(2, 1);
    setFixedHeight(dialog_units_to_pixels_y(this, 57));
    // The host's whole width, the group box stretched across it.
    box_->setProperty("dlg_item_id", 1963);
    keep_panel_fitted_to_host(*this, 12, 1963);
    QObject::connect(slider_, &QSlider::valueChanged, this, [this] { refresh_texts(); });
    // textEdited comes from typing only, so the panel's own text changes
    // run no handler.
    QObject::connect(first_, &QLineEdit::textEdited, this, [this](const QString& t) { first_edited(t); });
    QObject::connect(second_, &QLineEdit::textEdited, this, [this](const QString& t) { second_edited(t); });
    QObject::connect(apply_, &QPushButton::clicked, this, [this] {
        error_text_.clear();
        if (!apply()) tell_refusal();
    });
    configure();
    refresh_texts();
}

void BalanceSliderPanel::configure()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    const bool dimmer = device && is_dimmer(device->settings.get());
    slider_->setEnabled(dimmer);
    first_->setEnabled(dimmer);
    second_->setEnabled(dimmer);
}

void BalanceSliderPanel::load_from_settings(int)
{
    configure();
    const std::shared_ptr<CDALIDevice> part = channel_part();
    if (!part || !is_dimmer(part->settings.get())) return;
    set_box_title(box_, 936, L"Balance Control (A%d)", part, false);
    slider_->setValue(part->is_valid(device_valid::actual_level) ? part->actual_level : 127);
    refresh_texts();
}

void BalanceSliderPanel::refresh_texts()
{
    const double x = slider_->value() * 100.0 / 254.0;
    first_->setText(two_decimals(100.0 - x));
    second_->setText(two_decimals(x));
}

void BalanceSliderPanel::first_edited(const QString& text)
{
    const std::optional<double> v = dialog_text_to_double(text.trimmed().toStdWString());
    if (!v || *v < 0 || *v > 100) return;
    const QSignalBlocker quiet(slider_);
    slider_->setValue(static_cast<int>((100.0 - *v) / 100.0 * 254.0));
    second_->setText(two_decimals(slider_->value() * 100.0 / 254.0));
}

void BalanceSliderPanel::second_edited(const QString& text)
{
    const std::optional<double> v = dialog_text_to_double(text.trimmed().toStdWString());
    if (!v || *v < 0 || *v > 100) return;
    const QSignalBlocker quiet(slider_);
    slider_->setValue(static_cast<int>(*v / 100.0 * 254.0));
    first_->setText(two_decimals(100.0 - slider_->value() * 100.0 / 254.0));
}

bool BalanceSliderPanel::apply()
{
    // As the level slider: no number is refused, a number outside 0..100 %
    // goes out as MASK.
    const std::shared_ptr<CDALIDevice> part = channel_part();
    if (!part) return false;
    if (!is_number_text(second_->text())) return refuse_level_text();
    return send_level_to(part, percent_text_to_level(second_->text()));
}

void BalanceSliderPanel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

// ---- registration ----

// One row of the table per further panel id (its channel and kind), one
// factory each, in place of a class per id.
void register_slider_panels()
{
    for (const slider_panel_variant& v : slider_panel_variants) {
        const unsigned id = static_cast<unsigned>(v.panel_id);
        register_panel_factory(id, [v, id](base_modular_device_panel* m) -> DeviceSubpageInterface* {
            slider_panel_base* p = nullptr;
            if (v.second_value < 0)
                p = new BalanceSliderPanel(m->parent_page, m, static_cast<uint8_t>(v.first_value));
            else
                p = new ActSliderPanel(m->parent_page, m, static_cast<uint8_t>(v.first_value),
                                       static_cast<unsigned>(v.second_value));
            // A panel made under a further id carries that id.
            p->registry_id = id;
            return p;
        });
    }
}
