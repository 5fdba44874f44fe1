#include "configurator/pages/colour_gear/rgb_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>

#include "configurator/dali/dali_utilities.h"
#include "configurator/firmware/firmware_download_model.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"

namespace {

constexpr int watch_interval_ms = 500;
constexpr uint8_t activate_opcode = 226;
constexpr int device_picture_id = 509;

// The maker's scene colours, scene 0 to 15: red through blue to green and
// back to red.
constexpr std::array<std::array<uint8_t, 3>, 16> default_scene_colours{{
    {211, 0, 42}, {169, 0, 84}, {127, 0, 127}, {84, 0, 169}, {42, 0, 211}, {0, 0, 254}, {0, 50, 203}, {0, 101, 152},
    {0, 152, 101}, {0, 203, 50}, {0, 254, 0}, {50, 203, 0}, {101, 152, 0}, {152, 101, 0}, {203, 50, 0}, {254, 0, 0},
}};

CPictureCtrl* make_swatch(QWidget* parent, const QString& name)
{
    auto* swatch = new CPictureCtrl(parent);
    swatch->setObjectName(name);
    swatch->swatch_mode = true;
    swatch->setMinimumSize(24, 18);
    swatch->set_fill_colour(0, false);
    return swatch;
}

uint32_t packed(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
}

// A colour is shown as known only when none of its channels is MASK.
void show_colour(CPictureCtrl* swatch, const std::array<uint16_t, 3>& c)
{
    const bool known = c[0] != 255 && c[1] != 255 && c[2] != 255;
    swatch->set_fill_colour(known ? packed(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]),
                                           static_cast<uint8_t>(c[2]))
                                  : 0,
                            known);
    swatch->update();
}

QString rgb_text(uint32_t rgb)
{
    return QString::asprintf("%3d,%3d,%3d", static_cast<int>(rgb & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                             static_cast<int>(rgb >> 16 & 0xFF));
}

}  // namespace

CDALIRGBProperties::CDALIRGBProperties()
{
    // The fade rate's lowest position shows "not app" (sent as 1); the level
    // to send is chosen in whole percent.
    rows[fade_rate_row].slider->setRange(0, 15);
    use_percent_set_level();
    build_scene_table();
    build_level_colours();
    build_colour_rows();
    colour_timer = new QTimer(this);
    colour_timer->setSingleShot(true);
    colour_timer->setInterval(watch_interval_ms);
    connect(colour_timer, &QTimer::timeout, this, [this] { poll_actual_colour(); });
}

// ---- the controls ----

void CDALIRGBProperties::build_scene_table()
{
    auto* box = findChild<QGroupBox*>("scenes_box");
    auto* grid = box ? qobject_cast<QGridLayout*>(box->layout()) : nullptr;
    if (!grid) return;
    box->setTitle(QString::fromUtf8("     Szenen- Lichtpegel [0..100%], MASK, Farbe RGB"));
    for (size_t n = 0; n < 16; ++n)
        for (QWidget* w : {static_cast<QWidget*>(scene_boxes[n]), static_cast<QWidget*>(scene_edits[n]),
                           static_cast<QWidget*>(scene_units[n])})
            grid->removeWidget(w);
    // Two halves of eight scenes: check box, percent, "%", red, green, blue
    // and the scene's swatch, under the column heads R, G, B.
    constexpr int half_columns = 7;
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 3; ++i) {
            auto* head = new QLabel(rgb_traits::column_heads[static_cast<size_t>(i)], box);
            head->setObjectName(QString("colour_head_%1").arg(half * 3 + i));
            grid->addWidget(head, 0, half * half_columns + 3 + i);
        }
    for (size_t n = 0; n < 16; ++n) {
        const int row = static_cast<int>(n % 8) + 1;
        const int first = static_cast<int>(n / 8) * half_columns;
        grid->addWidget(scene_boxes[n], row, first);
        grid->addWidget(scene_edits[n], row, first + 1);
        grid->addWidget(scene_units[n], row, first + 2);
        for (size_t i = 0; i < 3; ++i) {
            grid->addWidget(scene_colour_edits[n][i], row, first + 3 + static_cast<int>(i));
            connect(scene_colour_edits[n][i], &QLineEdit::textChanged, this, [this, n] { update_scene_swatch(n); });
        }
        scene_swatches[n] = make_swatch(box, QString("scene_swatch_%1").arg(n));
        grid->addWidget(scene_swatches[n], row, first + 6);
        // After the shared rows' own handling of the box.
        connect(scene_boxes[n], &QCheckBox::clicked, this, [this, n] { on_scene_box_clicked(n); });
    }
    load_defaults = new QPushButton("Load Tavrish Default Values", box);
    load_defaults->setObjectName("load_defaults");
    grid->addWidget(load_defaults, 9, 0, 1, 2 * half_columns, Qt::AlignLeft);
    connect(load_defaults, &QPushButton::clicked, this, [this] { load_default_colours(); });
}

void CDALIRGBProperties::build_level_colours()
{
    auto* parameters = findChild<QGroupBox*>("parameters_box");
    auto* grid = parameters ? qobject_cast<QGridLayout*>(parameters->layout()) : nullptr;
    if (!grid) return;
    const auto add_row = [&](int row, const char* caption, std::array<QLineEdit*, 3>& edits, CPictureCtrl*& swatch,
                             const QString& name) {
        auto* line = new QHBoxLayout;
        grid->addWidget(new QLabel(caption, parameters), row, 0);
        grid->addLayout(line, row, 1, 1, 3);
        for (size_t i = 0; i < 3; ++i) {
            line->addWidget(new QLabel(rgb_traits::column_heads[i], parameters));
            line->addWidget(edits[i]);
            connect(edits[i], &QLineEdit::textChanged, this, [this] { update_level_swatches(); });
        }
        swatch = make_swatch(parameters, name);
        line->addWidget(swatch);
        line->addStretch(1);
    };
    add_row(row_count, "Power On Colour", power_on_colour_edits, power_on_swatch, "power_on_swatch");
    add_row(row_count + 1, "System Fail Colour", system_failure_colour_edits, system_failure_swatch,
            "system_failure_swatch");
    // The colours now sit with their scenes and levels.
    if (auto* colours = findChild<QGroupBox*>("colour_box")) colours->hide();
}

void CDALIRGBProperties::build_colour_rows()
{
    device_picture = new CPictureCtrl(this);
    device_picture->setObjectName("device_picture");
    device_picture->setFixedSize(64, 64);
    device_picture->set_picture(device_picture_id);
    rows_layout()->insertWidget(1, device_picture, 0, Qt::AlignLeft);

    auto* actual = new QHBoxLayout;
    actual->addWidget(new QLabel("Actual RGB:", this));
    actual_rgb_edit = new QLineEdit(this);
    actual_rgb_edit->setObjectName("actual_rgb");
    actual_rgb_edit->setReadOnly(true);
    actual->addWidget(actual_rgb_edit);
    actual_swatch = make_swatch(this, "actual_swatch");
    actual->addWidget(actual_swatch);
    actual->addStretch(1);
    rows_layout()->addLayout(actual);

    auto* pick = new QHBoxLayout;
    hue_slider = new CMySliderControl(Qt::Horizontal, this);
    hue_slider->setObjectName("hue_slider");
    hue_slider->set_thumb_bitmap(picture_registry::make_hue_bar_bitmap());
    hue_slider->setRange(0, 100);
    hue_slider->setPageStep(10);
    pick->addWidget(hue_slider, 1);
    const char* names[] = {"hue_red", "hue_green", "hue_blue"};
    for (size_t i = 0; i < 3; ++i) {
        hue_edits[i] = new QLineEdit(this);
        hue_edits[i]->setObjectName(names[i]);
        hue_edits[i]->setReadOnly(true);
        pick->addWidget(hue_edits[i]);
    }
    hue_swatch = make_swatch(this, "hue_swatch");
    pick->addWidget(hue_swatch);
    send_colour = new QPushButton(QString::fromUtf8("Übernehmen"), this);
    send_colour->setObjectName("send_colour");
    pick->addWidget(send_colour);
    rows_layout()->addLayout(pick);
    connect(hue_slider, &QSlider::valueChanged, this, [this] { update_hue(); });
    connect(send_colour, &QPushButton::clicked, this, [this] { send_hue_colour(); });
    update_hue();
}

void CDALIRGBProperties::on_scene_box_clicked(size_t clicked)
{
    // The scene just taken gets a level, as on the other gear pages: with
    // MASK as level and colour it would be taken out of the scene on the
    // write. The other scenes keep what they show (a MASK level beside a
    // colour among them).
    if (scene_boxes[clicked]->isChecked() && scene_edits[clicked]->text() == "MASK") {
        scene_edits[clicked]->setText("100");
    }
    // A scene left holds no colour; a scene taken gets its edits back.
    for (size_t n = 0; n < 16; ++n) {
        const bool on = scene_boxes[n]->isChecked();
        for (QLineEdit* edit : scene_colour_edits[n]) {
            if (!on) edit->setText("MASK");
            edit->setEnabled(on);
        }
        update_scene_swatch(n);
    }
}

void CDALIRGBProperties::update_scene_swatch(size_t n)
{
    std::array<uint16_t, 3> c{};
    for (size_t i = 0; i < 3; ++i) c[i] = rgb_traits::colour_value(scene_colour_edits[n][i]->text()).value_or(255);
    show_colour(scene_swatches[n], c);
}

void CDALIRGBProperties::update_level_swatches()
{
    const auto colour_of = [](const std::array<QLineEdit*, 3>& edits) {
        std::array<uint16_t, 3> c{};
        for (size_t i = 0; i < 3; ++i) c[i] = rgb_traits::level_colour_value(edits[i]->text());
        return c;
    };
    if (power_on_swatch) show_colour(power_on_swatch, colour_of(power_on_colour_edits));
    if (system_failure_swatch) show_colour(system_failure_swatch, colour_of(system_failure_colour_edits));
}

void CDALIRGBProperties::update_hue()
{
    const COLORREF c = picture_registry::hue_colour_at(hue_slider->value());
    const std::array<uint16_t, 3> rgb{static_cast<uint16_t>(c & 0xFF), static_cast<uint16_t>(c >> 8 & 0xFF),
                                      static_cast<uint16_t>(c >> 16 & 0xFF)};
    for (size_t i = 0; i < 3; ++i) hue_edits[i]->setText(QString::number(rgb[i]));
    show_colour(hue_swatch, rgb);
}

void CDALIRGBProperties::load_default_colours()
{
    for (size_t n = 0; n < 16; ++n) {
        scene_edits[n]->setText("MASK");
        scene_boxes[n]->setChecked(true);
        scene_edits[n]->setEnabled(true);
        scene_units[n]->setEnabled(true);
        for (size_t i = 0; i < 3; ++i) {
            scene_colour_edits[n][i]->setEnabled(true);
            scene_colour_edits[n][i]->setText(QString::number(default_scene_colours[n][i]));
        }
        update_scene_swatch(n);
    }
    modified = 1;
}

void CDALIRGBProperties::show_actual_rgb()
{
    if (!actual_rgb) {
        actual_rgb_edit->clear();
        actual_swatch->set_fill_colour(0, false);
        actual_swatch->update();
        return;
    }
    actual_rgb_edit->setText(rgb_text(*actual_rgb));
    actual_swatch->set_fill_colour(*actual_rgb, true);
    actual_swatch->update();
}

// ---- refresh, enabling ----

void CDALIRGBProperties::refresh_page()
{
    dali1_gear_page<rgb_traits>::refresh_page();
    if (!get_device()) return;
    loading_ = true;
    const bool scenes = page_copy.validity.test(rgb_traits::bits.scenes);
    for (size_t n = 0; n < 16 && scenes; ++n) {
        // A scene is used when it holds a level or a colour.
        const bool used = page_copy.scenes[n].level != 255 || !dali1_gear_core::is_mask<rgb_traits>(
                                                                  rgb_traits::scene_colour(page_copy, n));
        scene_boxes[n]->setChecked(used);
        scene_edits[n]->setEnabled(used);
        scene_units[n]->setEnabled(used);
        for (QLineEdit* edit : scene_colour_edits[n]) edit->setEnabled(used);
    }
    for (size_t n = 0; n < 16; ++n) update_scene_swatch(n);
    update_level_swatches();
    // The actual colour as the read found it.
    bool known = true;
    for (size_t i = 0; i < 3; ++i) known = known && page_copy.validity.test(DALIRGB_DeviceSettings::channel_levels_bit + i);
    if (known) actual_rgb = packed(page_copy.channel_levels[0], page_copy.channel_levels[1], page_copy.channel_levels[2]);
    show_actual_rgb();
    const std::shared_ptr<CDALIDevice> device = get_device();
    show_set_level(device && device->validity.test_all(device_valid::actual_level)
                       ? std::optional<uint8_t>(device->actual_level)
                       : std::nullopt);
    loading_ = false;
}

void CDALIRGBProperties::disable_controls()
{
    dali1_gear_page<rgb_traits>::disable_controls();
    for (auto& edits : scene_colour_edits)
        for (QLineEdit* edit : edits) edit->setEnabled(false);
    for (QLineEdit* edit : power_on_colour_edits) edit->setEnabled(false);
    for (QLineEdit* edit : system_failure_colour_edits) edit->setEnabled(false);
    if (load_defaults) load_defaults->setEnabled(false);
}

void CDALIRGBProperties::enable_controls()
{
    dali1_gear_page<rgb_traits>::enable_controls();
    for (auto& edits : scene_colour_edits)
        for (QLineEdit* edit : edits) edit->setEnabled(true);
    for (QLineEdit* edit : power_on_colour_edits) edit->setEnabled(true);
    for (QLineEdit* edit : system_failure_colour_edits) edit->setEnabled(true);
    if (load_defaults) load_defaults->setEnabled(true);
}

// ---- the colour to send and the watches ----

std::chrono::milliseconds CDALIRGBProperties::span_with_fade() const
{
    double fade = 0;
    if (page_copy.validity.test(rgb_traits::bits.fade_time))
        fade = std::ceil(dali_utilities::DALI::fade_time_seconds(page_copy.fade_time));
    return std::chrono::milliseconds(1000 + 1000 * static_cast<long>(fade));
}

std::optional<std::chrono::milliseconds> CDALIRGBProperties::level_poll_span(bool after_level) const
{
    return after_level ? span_with_fade() : std::chrono::milliseconds(1000);
}

void CDALIRGBProperties::send_hue_colour()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    const COLORREF c = picture_registry::hue_colour_at(hue_slider->value());
    const rgb_traits::colour colour{static_cast<uint16_t>(c & 0xFF), static_cast<uint16_t>(c >> 8 & 0xFF),
                                    static_cast<uint16_t>(c >> 16 & 0xFF)};
    actual_rgb = packed(static_cast<uint8_t>(colour[0]), static_cast<uint8_t>(colour[1]), static_cast<uint8_t>(colour[2]));
    post_bus_action<bool>(
        this, bus_action::on(*device, "Sending the colour"),
        [device, colour](bus_action_progress&) {
            if (!rgb_traits::set_temporary(*device, colour)) return false;
            // One more ACTIVATE, once.
            gear_bus::send(*device, activate_opcode, std::nullopt, gear_bus::colour_device_type, false, 1);
            return true;
        },
        [this](bus_action_outcome<bool> outcome) {
            if (outcome.end != bus_action_end::done) return;
            // The gear fades to the colour: it is read until it settles.
            colour_deadline_ = std::chrono::steady_clock::now() + span_with_fade();
            last_colour_ = 0;
            colour_timer->start();
        });
}

void CDALIRGBProperties::poll_actual_colour()
{
    colour_timer->stop();
    // The firmware update owns the bus while its dialog is open.
    if (firmware_dialog_open()) {
        if (poll_timer) poll_timer->stop();
        return;
    }
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    post_bus_action<std::optional<uint32_t>>(
        this, bus_action::on(*device, "Reading the actual colour").poll(),
        [device](bus_action_progress&) { return rgb_traits::query_actual_rgb(*device, true); },
        [this](bus_action_outcome<std::optional<uint32_t>> outcome) {
            // Busy: the tick is tried again.
            if (outcome.end == bus_action_end::busy) {
                colour_timer->start();
                return;
            }
            // A gear that stops answering ends the watch.
            if (outcome.end != bus_action_end::done || !outcome.value || !*outcome.value) return;
            const uint32_t rgb = **outcome.value;
            actual_rgb = rgb;
            show_actual_rgb();
            if (std::chrono::steady_clock::now() < colour_deadline_ || rgb != last_colour_) colour_timer->start();
            last_colour_ = rgb;
        });
}

void CDALIRGBProperties::hideEvent(QHideEvent* event)
{
    // Leaving the page ends both watches.
    colour_timer->stop();
    if (poll_timer) poll_timer->stop();
    dali1_gear_page<rgb_traits>::hideEvent(event);
}
