/*
 * Sets a temporary colour on a DT8 gear as colour temperature, RGBWAF levels or xy coordinates.
 * load_from_settings chooses the mode from the device's settings and lays out one shared set of
 * sliders and entries for it. Slider and entry handlers keep each other in step, with signals
 * blocked where one would overwrite the other. The entries hold the truth: set_colour reads them,
 * not the sliders, and queue hands the commands to the page's background work. Kept texts carry
 * the RGB, WAF and xy entries over a change of mode.
 */
#include "configurator/pages/framework/dt8_colour_set_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/adapters/adapter_utilities.h"
#include "configurator/adapters/gear_adapters.h"
#include "configurator/dali/dali_utilities.h"
#include "configurator/model/dali_device.h"
#include "configurator/pages/framework/main_page.h"
#include "configurator/pages/framework/page_base.h"
#include "configurator/pages/framework/slider_panels.h"
#include "configurator/settings/extension_settings.h"
#include "configurator/tree/tree_utilities.h"
#include "configurator/ui/colour_pickers.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"

namespace {

// Without known physical limits the slider runs over these (mirek).
inline constexpr uint16_t default_coolest_mirek = 142;
// Mirek is a million divided by kelvin, so the larger number is the warmer light: 400 is 2500 K,
// and the coolest limit of 142 is about 7042 K.
inline constexpr uint16_t default_warmest_mirek = 400;
inline constexpr int left_arrow_picture = 37;
inline constexpr int right_arrow_picture = 38;

// The letters of the gear's channels by colour code 1..6, split into the
// red-green-blue and the white-amber-free group.
std::pair<QString, QString> channel_letters(const DALIDT8_DeviceSettings& dt8)
{
    std::wstring rgb, waf;
    dt8.get_channel_labels(rgb, waf);
    return {QString::fromStdWString(rgb), QString::fromStdWString(waf)};
}

// Red sits in bits 16 to 23 here, while a COLORREF, as read in first_slider_moved, has red in its
// low byte; the two must not be mixed. argb(254, 191, 0) gives 0xFFFEBF00.
uint32_t argb(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b; }

void set_silently(CEdit_new* edit, const QString& text) { edit->set_text_silently(text.toStdWString().c_str()); }

// The kelvin a slider position stands for: its left end is the warm end.
int slider_kelvin(const CMySliderControl* slider)
{
    // The position is mirrored within the range. With 142 to 400, the left end 142 gives 400 mirek
    // or 2500 K, and the right end 400 gives 142 mirek or 7042 K. A result of 0 is caught before
    // the division.
    const int mirek = slider->maximum() + slider->minimum() - slider->value();
    return mirek == 0 ? 0 : static_cast<int>(std::lround(1e6 / mirek));
}

}  // namespace

QString xy_coordinate_text(uint16_t value)
{
    // 0xFFFF is the MASK value and no coordinate. For the rest 65536 stands for 1.0, so 32768 is
    // one half.
    if (value == 0xFFFF) return "MASK";
    return QString::fromStdWString(tree_util::format_double_compact(value / 65536.0, 0.01));
}

dt8_rgbwaf_set_tool_panel::dt8_rgbwaf_set_tool_panel(CommonDeviceMainPage* page, QWidget* parent) : panel_base(page, parent)
{
    setObjectName("dt8_rgbwaf_set_tool_panel");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(QString::fromUtf8("Farbe einstellen"), this);
    outer->addWidget(box_);
    auto* grid = new QGridLayout(box_);

    const auto arrow = [this](int picture, int tooltip_id, const wchar_t* tooltip) {
        auto* p = new CPictureCtrl(box_);
        p->set_picture(picture);
        p->click_notify = true;
        p->setFixedSize(24, 24);
        p->set_tooltip(QString::fromStdWString(page_text(tooltip_id, tooltip)));
        return p;
    };
    previous_ = arrow(left_arrow_picture, 1478, L"Previous Colour type");
    previous_->setObjectName("previous_mode");
    next_ = arrow(right_arrow_picture, 1479, L"Next Colour type");
    next_->setObjectName("next_mode");
    auto* arrows = new QHBoxLayout;
    arrows->addStretch(1);
    arrows->addWidget(previous_);
    arrows->addWidget(next_);
    grid->addLayout(arrows, 0, 0, 1, 4);

    first_slider_ = new CMySliderControl(Qt::Horizontal, box_);
    first_slider_->setObjectName("first_slider");
    first_slider_->setRange(0, 254);
    grid->addWidget(first_slider_, 1, 0, 1, 4);
    second_slider_ = new CMySliderControl(Qt::Horizontal, box_);
    second_slider_->setObjectName("second_slider");
    second_slider_->setRange(0, 255);
    grid->addWidget(second_slider_, 2, 0, 1, 4);

    first_label_ = new QLabel("RGB", box_);
    first_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    first_edit_ = new CEdit_new(box_);
    first_edit_->setObjectName("first_entry");
    unit_ = new QLabel("K", box_);
    swatch_ = new CPictureCtrl(box_);
    swatch_->setObjectName("colour_swatch");
    swatch_->swatch_mode = true;
    swatch_->swatch_frame = true;
    swatch_->click_notify = true;
    swatch_->setFixedSize(24, 24);
    grid->addWidget(first_label_, 3, 0);
    grid->addWidget(first_edit_, 3, 1);
    grid->addWidget(unit_, 3, 2);
    grid->addWidget(swatch_, 3, 3);
    second_label_ = new QLabel("WAF", box_);
    second_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    second_edit_ = new CEdit_new(box_);
    second_edit_->setObjectName("second_entry");
    grid->addWidget(second_label_, 4, 0);
    grid->addWidget(second_edit_, 4, 1);
    apply_ = new QPushButton(QString::fromUtf8("Übernehmen"), box_);
    apply_->setObjectName("set_colour");
    grid->addWidget(apply_, 5, 1);

    QObject::connect(previous_, &CPictureCtrl::notify, this, [this] { previous_mode(); });
    QObject::connect(next_, &CPictureCtrl::notify, this, [this] { next_mode(); });
    QObject::connect(swatch_, &CPictureCtrl::notify, this, [this] { pick_colour(); });
    QObject::connect(apply_, &QPushButton::clicked, this, [this] { set_colour(); });
    QObject::connect(first_slider_, &QSlider::valueChanged, this, [this] {
        // A signal from the slider means that it leads again, so typing_ is dropped and the entry
        // gets rewritten. load_from_settings calls first_slider_moved directly instead, and a
        // typed text then survives the reload.
        if (current_mode_ == colour_mode::rgbwaf) typing_ = false;
        first_slider_moved();
    });
    QObject::connect(second_slider_, &QSlider::valueChanged, this, [this] { second_slider_moved(); });
    QObject::connect(first_edit_, &CEdit_new::user_changed, this, [this] { first_edit_changed(); });
    QObject::connect(second_edit_, &CEdit_new::user_changed, this, [this] { second_edit_changed(); });

    // The pickers are held as replaceable functions. An empty result means the dialog was
    // cancelled, and pick_colour then leaves the entries as they are.
    run_rgb_picker = [](QWidget* parent, int start) -> std::optional<uint32_t> {
        RGBColourPicker picker(parent, false);
        picker.set_colour(start);
        if (picker.exec() != QDialog::Accepted) return std::nullopt;
        return static_cast<uint32_t>(picker.current_colour());
    };
    run_xy_picker = [](QWidget* parent, std::optional<std::pair<double, double>> start)
        -> std::optional<std::pair<double, double>> {
        XYColourPicker picker(parent, false);
        if (start) picker.set_initial_xy(start->first, start->second);
        if (picker.exec() != QDialog::Accepted) return std::nullopt;
        std::pair<double, double> xy;
        picker.get_xy(xy.first, xy.second);
        return xy;
    };
    // Until settings are loaded no mode is known, so the entries, sliders and apply button start
    // hidden.
    show_mode_controls(colour_mode::none, false, false, false);
}

// Null without a device, without valid DT8 settings or when the settings are of another class. The
// callers check for that before they use the pointer.
DALIDT8_DeviceSettings* dt8_rgbwaf_set_tool_panel::colour_settings() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return nullptr;
    dt8_settings_adapter dt8(*device);
    if (!dt8.is_valid()) return nullptr;
    return dynamic_cast<DALIDT8_DeviceSettings*>(dt8.get_settings(false));
}

bool dt8_rgbwaf_set_tool_panel::supports(const DALIDT8_DeviceSettings& dt8, int mode) const
{
    // An unknown features byte supports nothing.
    switch (mode) {
    case colour_mode::colour_temperature: return dt8.supports_tc();
    case colour_mode::rgbwaf: return dt8.rgbwaf_channel_count() > 0;
    case colour_mode::xy: return dt8.supports_xy();
    default: return false;
    }
}

bool dt8_rgbwaf_set_tool_panel::arrows_shown() const { return arrows_; }

void dt8_rgbwaf_set_tool_panel::show_mode_controls(int mode, bool has_waf, bool first_visible, bool second_visible)
{
    const bool tc = mode == colour_mode::colour_temperature, rgb = mode == colour_mode::rgbwaf, xy = mode == colour_mode::xy;
    // The temperature slider is shown whatever first_visible says; the flag decides for RGBWAF
    // alone. The xy mode has two entries and a swatch but no slider.
    first_slider_->setVisible(tc || (rgb && first_visible));
    second_slider_->setVisible(rgb && has_waf && second_visible);
    first_label_->setVisible(mode != colour_mode::none);
    first_edit_->setVisible(mode != colour_mode::none);
    unit_->setVisible(tc);
    swatch_->setVisible(rgb || xy);
    apply_->setVisible(mode != colour_mode::none);
    second_label_->setVisible((rgb && has_waf) || xy);
    second_edit_->setVisible((rgb && has_waf) || xy);
}

void dt8_rgbwaf_set_tool_panel::load_from_settings(int)
{
    DALIDT8_DeviceSettings* dt8 = colour_settings();
    if (!dt8) return;
    const int before = current_mode_;
    arrows_ = dt8->get_supported_colour_type_count() > 1;

    int mode = colour_mode::none;
    // The mode picked with the arrows wins as long as the gear supports it. After that comes the
    // colour type the gear reports, and last the first supported one of RGBWAF, xy and colour
    // temperature. With none of them the panel shows no controls.
    if (supports(*dt8, requested_mode_)) {
        mode = requested_mode_;
    } else {
        const uint8_t active = dt8->has_actual_colour_type() ? dt8->get_actual_colour_type() : 0xFF;
        // The whole byte is compared, so a value with more than one of these bits set counts as
        // none, as does the 0xFF used when no type is known.
        const int reported = active == 16 ? colour_mode::xy : active == 32 ? colour_mode::colour_temperature
                                                         : active == 128 ? colour_mode::rgbwaf : colour_mode::none;
        if (supports(*dt8, reported))
            mode = reported;
        else
            for (int m : {colour_mode::rgbwaf, colour_mode::xy, colour_mode::colour_temperature})
                if (supports(*dt8, m)) {
                    mode = m;
                    break;
                }
    }
    // Has to be set before the handlers are called below, because they choose what to do by
    // current_mode_.
    current_mode_ = mode;

    if (mode == colour_mode::colour_temperature) {
        show_mode_controls(mode, false, true, false);
        const uint16_t coolest = dt8->has_tc_physical_coolest() ? dt8->get_tc_physical_coolest() : default_coolest_mirek;
        const uint16_t warmest = dt8->has_tc_physical_warmest() ? dt8->get_tc_physical_warmest() : default_warmest_mirek;
        {
            // A new range can push the slider's value to a limit. Unblocked, that would run the
            // handler, which sends a colour to the gear while Ctrl is held. The minimum and
            // maximum are sorted in case the two limits come in the other order.
            const QSignalBlocker quiet(first_slider_);
            first_slider_->setRange(std::min(coolest, warmest), std::max(coolest, warmest));
        }
        if (g_picture_registry) {
            shared_picture bar;
            const auto kelvin = [](uint16_t mirek) { return static_cast<uint16_t>(mirek ? 1000000u / mirek : 0u); };
            g_picture_registry->make_colour_temperature_bar(bar, 500, 50, kelvin(warmest), kelvin(coolest));
            first_slider_->set_thumb_shared_picture(bar);
        }
        first_label_->setText("Tc:");
        // The range was set with signals blocked, so the kelvin text is brought up to date by this
        // direct call.
        first_slider_moved();
    } else if (mode == colour_mode::rgbwaf) {
        const auto [first_letters, second_letters] = channel_letters(*dt8);
        first_label_->setText(first_letters);
        second_label_->setText(second_letters);
        // The hue slider needs all three of red, green and blue. With fewer of them the levels are
        // typed. In the same way the second slider stands for one number, so it is laid out for a
        // single white, amber or free channel and not for two or three.
        const bool hue = first_letters == "RGB";
        const bool has_waf = !second_letters.isEmpty();
        const bool single_waf = second_letters.size() == 1;
        show_mode_controls(mode, has_waf, hue, single_waf);
        if (hue) {
            {
                const QSignalBlocker quiet(first_slider_);
                first_slider_->setRange(0, 100);
            }
            // The first and last stop are both red because the hue circle closes: the two ends of
            // the slider stand for the same colour.
            const uint32_t stops[5] = {argb(254, 0, 0), argb(224, 224, 0), argb(0, 254, 0), argb(0, 0, 254), argb(254, 0, 0)};
            first_slider_->set_thumb_bitmap(picture_registry::make_gradient_bitmap(stops, 5, 250, 32));
            first_slider_moved();
        }
        if (single_waf) {
            const uint32_t stops[2] = {argb(2, 2, 2), second_letters == "A" ? argb(254, 191, 0) : argb(254, 254, 254)};
            second_slider_->set_thumb_bitmap(picture_registry::make_gradient_bitmap(stops, 2, 250, 32));
            second_slider_moved();
        }
        if (dt8->get_assigned_colours().size() > 3) {
            // Both rows are laid out: the entries show the texts kept.
            first_edit_->setText(rgb_text_);
            // With the hue slider laid out this repaints the swatch and sets typing_, so later
            // loads leave the entry alone until the slider is moved.
            first_edit_changed();
            set_silently(second_edit_, waf_text_);
        }
    } else if (mode == colour_mode::xy) {
        show_mode_controls(mode, false, false, false);
        first_label_->setText("X:");
        second_label_->setText("Y:");
        if (x_text_.isEmpty()) x_text_ = "MASK";
        if (y_text_.isEmpty()) y_text_ = "MASK";
        // Both entries must hold their xy texts before second_edit_changed runs. It reads the two
        // entries back into x_text_ and y_text_, so a text left from another mode would replace
        // the kept coordinate.
        set_silently(first_edit_, x_text_);
        second_edit_->setText(y_text_);
        second_edit_changed();
    } else {
        show_mode_controls(mode, false, false, false);
    }
    previous_->setVisible(arrows_);
    next_->setVisible(arrows_);
    if (mode != before) update();
}

void dt8_rgbwaf_set_tool_panel::step_mode(int direction)
{
    DALIDT8_DeviceSettings* dt8 = colour_settings();
    if (!dt8) return;
    const int start = current_mode_;
    int d = start;
    // Around the three modes 1..3, stopping at the first the gear supports
    // or when the walk comes back to the mode shown.
    for (int i = 0; i < 3; ++i) {
        // Steps with a wrap at both ends: back from 1 goes to 3, forward from 3 goes to 1. For a
        // gear with modes 1 and 3, a step forward from 1 passes 2 and stops at 3. If nothing else
        // is supported, requested_mode_ stays as it was.
        d = direction < 0 ? (d <= 1 ? 3 : d - 1) : (d >= 3 ? 1 : d + 1);
        if (d == start) break;
        if (supports(*dt8, d)) {
            requested_mode_ = d;
            break;
        }
    }
    load_from_settings(0);
}

void dt8_rgbwaf_set_tool_panel::previous_mode() { step_mode(-1); }
void dt8_rgbwaf_set_tool_panel::next_mode() { step_mode(+1); }

void dt8_rgbwaf_set_tool_panel::first_slider_moved()
{
    // With Ctrl held each move is sent at once, without the apply button. set_colour reads the
    // entry, so the sending comes last, after the new text is in place.
    const bool live = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    if (current_mode_ == colour_mode::colour_temperature) {
        set_silently(first_edit_, QString::number(slider_kelvin(first_slider_)));
    } else if (current_mode_ == colour_mode::rgbwaf && !typing_) {
        const COLORREF c = picture_registry::hue_colour_at(first_slider_->value());
        const uint8_t bytes[3] = {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8 & 0xFF),
                                  static_cast<uint8_t>(c >> 16 & 0xFF)};
        rgb_text_ = QString::fromStdWString(tree_util::format_rgb_text(bytes));
        set_silently(first_edit_, rgb_text_);
        // 255 is the MASK level and no brightness, so the flag is false as soon as one of the
        // three has it. first_edit_changed applies the same test to typed values.
        swatch_->set_fill_colour(c & 0xFFFFFF, bytes[0] != 255 && bytes[1] != 255 && bytes[2] != 255);
    }
    if (live) set_colour();
}

void dt8_rgbwaf_set_tool_panel::second_slider_moved()
{
    const bool live = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    if (current_mode_ == colour_mode::rgbwaf) {
        const int p = second_slider_->value();
        waf_text_ = p == 255 ? QString("MASK") : QString::number(p);
        set_silently(second_edit_, waf_text_);
    }
    if (live) set_colour();
}

void dt8_rgbwaf_set_tool_panel::first_edit_changed()
{
    if (current_mode_ == colour_mode::colour_temperature) {
        if (const std::optional<uint16_t> mirek = kelvin_text_to_mirek(first_edit_->text())) {
            const QSignalBlocker quiet(first_slider_);
            // The reverse of slider_kelvin: in a range of 142 to 400, a typed 2500 K is 400 mirek
            // and puts the slider at 142, its warm left end. Outside the range the slider stops at
            // its limit, while the entry keeps the typed value, which is what gets sent. The
            // blocker keeps the handler from rewriting the text during typing.
            first_slider_->setValue(first_slider_->maximum() + first_slider_->minimum() - *mirek);
        }
    } else if (current_mode_ == colour_mode::rgbwaf) {
        if (!first_slider_->isVisibleTo(this)) return;
        typing_ = true;
        rgb_text_ = first_edit_->text();
        if (const auto rgb = parse_rgb_entry(rgb_text_))
            swatch_->set_fill_colour(tree_util::pack_rgb((*rgb)[0], (*rgb)[1], (*rgb)[2]),
                                     (*rgb)[0] != 255 && (*rgb)[1] != 255 && (*rgb)[2] != 255);
    } else if (current_mode_ == colour_mode::xy) {
        update_xy_swatch();
    }
}

void dt8_rgbwaf_set_tool_panel::second_edit_changed()
{
    if (current_mode_ == colour_mode::rgbwaf) {
        // Without the slider, as with two or three WAF channels, the text stays in the entry and
        // set_colour picks it up from there.
        if (!second_slider_->isVisibleTo(this)) return;
        waf_text_ = second_edit_->text();
        if (const std::optional<int> v = whole_number_text(waf_text_); v && *v >= 0 && *v <= 255) {
            // Otherwise second_slider_moved would write its own text over the one being typed. A
            // text that is no number from 0 to 255 leaves the slider where it is.
            const QSignalBlocker quiet(second_slider_);
            second_slider_->setValue(*v);
        }
    } else if (current_mode_ == colour_mode::xy) {
        update_xy_swatch();
    }
}

std::optional<uint16_t> dt8_rgbwaf_set_tool_panel::xy_text_to_coordinate(const QString& text)
{
    const std::optional<double> v = dialog_text_to_double(text.trimmed().toStdWString());
    if (!v || *v < 0 || *v > 1) return std::nullopt;
    // 0.5 becomes 32768. 0.99999 would round to 65535 and is refused below, since that value has
    // another meaning.
    const long scaled = std::lround(*v * 65536.0);
    // 1.0 (65536) does not fit the 16 bits and 65535 is MASK.
    if (scaled >= 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(scaled);
}

std::optional<uint16_t> dt8_rgbwaf_set_tool_panel::kelvin_text_to_mirek(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const uint kelvin = t.toUInt(&ok, 10);
    // toUInt accepts a leading plus sign, so it is refused separately. 4000 K gives 250 mirek, 0
    // stays 0 instead of dividing by it, and 10 K would give 100000 and is held at 65535.
    if (!ok || t.startsWith('+')) return std::nullopt;
    if (kelvin == 0) return uint16_t{0};
    return static_cast<uint16_t>(std::min<long>(std::lround(1e6 / kelvin), 0xFFFF));
}

std::pair<std::optional<uint16_t>, std::optional<uint16_t>> dt8_rgbwaf_set_tool_panel::read_xy()
{
    // Reading also stores the texts, so they are there again when the user comes back to the xy
    // mode.
    x_text_ = first_edit_->text();
    y_text_ = second_edit_->text();
    return {xy_text_to_coordinate(x_text_), xy_text_to_coordinate(y_text_)};
}

void dt8_rgbwaf_set_tool_panel::update_xy_swatch()
{
    const auto [x, y] = read_xy();
    tree_util::packed_colour c = 0;
    // x goes into the upper 16 bits and y into the lower. If one coordinate is not usable or the
    // conversion fails, the swatch shows no colour.
    if (x && y && tree_util::cie_xy_to_rgb(uint32_t{*x} << 16 | *y, c))
        swatch_->set_fill_colour(c, true);
    else
        swatch_->set_fill_colour(0, false);
}

bool dt8_rgbwaf_set_tool_panel::queue(std::function<void(CDALIDevice&)> send)
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !parent_page) return false;
    // Never a broadcast for a gear without short address.
    if (device->short_address >= 64) return false;
    // The command runs later in the background, so send has to own its values: the lambdas in
    // set_colour capture by copy and do not touch the panel or its controls.
    const bool queued = parent_page->queue_background_command([send = std::move(send)](std::shared_ptr<CDALIDevice> d) {
        if (!d) return;
        send(*d);
        // The commands before this one fill the gear's temporary colour values, which take effect
        // with the activate command. It must therefore come last.
        d->send_frame(make_dt8_activate_frame(0xFB));
    });
    // Tells the listener that the command was queued, not that the gear has taken the colour.
    if (queued && colour_sent) colour_sent();
    return queued;
}

bool dt8_rgbwaf_set_tool_panel::set_colour()
{
    if (!get_device()) return false;
    switch (current_mode_) {
    case colour_mode::colour_temperature: {
        const std::optional<uint16_t> mirek = kelvin_text_to_mirek(first_edit_->text());
        if (!mirek) return false;
        return queue([m = *mirek](CDALIDevice& d) {
            // The low byte goes first, here and for the xy coordinates below: 250 mirek is sent as
            // 250, 0.
            const uint8_t value[2] = {static_cast<uint8_t>(m & 0xFF), static_cast<uint8_t>(m >> 8)};
            dali_utilities::DALI::set_temporary_colour_temperature(d, value);
        });
    }
    case colour_mode::rgbwaf: {
        DALIDT8_DeviceSettings* dt8 = colour_settings();
        if (!dt8) return false;
        std::array<uint8_t, 6> levels;
        levels.fill(255);
        const std::vector<uint8_t> channels = dt8->get_assigned_colours();
        bool white = false, amber = false, free_colour = false;
        dt8->get_waf_channels(white, amber, free_colour);
        const bool has_waf = white || amber || free_colour;
        // The entry's values go to the gear's channels of the group in the
        // order of its sorted channel list.
        const auto give = [&](const std::array<uint8_t, 3>& values, uint8_t low, uint8_t high) {
            // Values go by position, not by colour. For a gear with channel codes 1 and 3 and an
            // entry of 10, 20, 30, code 1 gets 10 and code 3 gets 20; 30 is left over and
            // levels[1] stays 255.
            size_t next = 0;
            for (uint8_t code : channels)
                if (code >= low && code <= high && next < 3) levels[code - 1] = values[next++];
        };
        const std::optional<std::array<uint8_t, 3>> rgb = parse_rgb_entry(first_edit_->text());
        // An RGB entry that cannot be read stops here, before anything is queued.
        if (!rgb) return false;
        give(*rgb, 1, 3);
        if (has_waf) {
            // One to three values; the ones not given stay MASK.
            waf_text_ = second_edit_->text();
            std::array<uint8_t, 3> waf{};
            tree_util::parse_rgb_text(waf_text_.toStdWString(), waf[0], waf[1], waf[2]);
            give(waf, 4, 6);
        }
        return queue([levels, has_waf](CDALIDevice& d) {
            dali_utilities::DALI::set_temporary_rgb_dimlevel(d, levels[0], levels[1], levels[2]);
            if (has_waf) dali_utilities::DALI::set_temporary_waf_dimlevel(d, levels[3], levels[4], levels[5]);
        });
    }
    case colour_mode::xy: {
        const auto [x, y] = read_xy();
        // A coordinate that cannot be read is sent as MASK, so unlike the other two modes this one
        // does not refuse an unreadable entry.
        const uint16_t xv = x.value_or(0xFFFF), yv = y.value_or(0xFFFF);
        return queue([xv, yv](CDALIDevice& d) {
            const uint8_t xb[2] = {static_cast<uint8_t>(xv & 0xFF), static_cast<uint8_t>(xv >> 8)};
            const uint8_t yb[2] = {static_cast<uint8_t>(yv & 0xFF), static_cast<uint8_t>(yv >> 8)};
            dali_utilities::DALI::set_temporary_xy(d, xb, yb);
        });
    }
    default:
        return false;
    }
}

void dt8_rgbwaf_set_tool_panel::pick_colour()
{
    if (current_mode_ == colour_mode::rgbwaf) {
        // -1 tells the picker that there is no start colour; it stays when the entry cannot be
        // read.
        int start = -1;
        if (const auto rgb = parse_rgb_entry(first_edit_->text()))
            start = static_cast<int>(tree_util::pack_rgb((*rgb)[0], (*rgb)[1], (*rgb)[2]));
        const std::optional<uint32_t> picked = run_rgb_picker ? run_rgb_picker(this, start) : std::nullopt;
        if (!picked) return;
        const uint8_t bytes[3] = {static_cast<uint8_t>(*picked & 0xFF), static_cast<uint8_t>(*picked >> 8 & 0xFF),
                                  static_cast<uint8_t>(*picked >> 16 & 0xFF)};
        rgb_text_ = QString::fromStdWString(tree_util::format_rgb_text(bytes));
        first_edit_->setText(rgb_text_);
        // Takes the picked colour over like a typed one: the swatch follows, and typing_ guards
        // the text where the hue slider is shown. Nothing is sent until the colour is applied.
        first_edit_changed();
    } else if (current_mode_ == colour_mode::xy) {
        const auto [x, y] = read_xy();
        std::optional<std::pair<double, double>> start;
        if (x && y) start = std::pair{*x / 65536.0, *y / 65536.0};
        const auto picked = run_xy_picker ? run_xy_picker(this, start) : std::nullopt;
        if (!picked) return;
        const auto coordinate = [](double v) {
            const long scaled = std::lround(v * 65536.0);
            // The upper limit is 65534, so a picked 1.0, which scales to 65536, cannot turn into
            // MASK or wrap round to 0.
            return static_cast<uint16_t>(std::clamp(scaled, 0L, 0xFFFEL));
        };
        // x goes in first without its handler; second_edit_changed then reads both entries and
        // updates the swatch once, with the complete pair.
        set_silently(first_edit_, xy_coordinate_text(coordinate(picked->first)));
        second_edit_->setText(xy_coordinate_text(coordinate(picked->second)));
        second_edit_changed();
    }
}

void dt8_rgbwaf_set_tool_panel::show(bool on)
{
    setVisible(on);
    DeviceSubpageInterface::show(on);
}

void register_dt8_colour_set_panel()
{
    // Nothing is built here: a panel comes into being when the factory is called with a page, and
    // that page's tools area becomes its parent.
    register_subpage_factory(dt8_rgbwaf_set_tool_panel::panel_id, [](CommonDeviceMainPage* page) -> DeviceSubpageInterface* {
        return new dt8_rgbwaf_set_tool_panel(page, page->tools_area());
    });
}
