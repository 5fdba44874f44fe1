#include "configurator/pages/colour_gear/rgbw_page.h"
#include "configurator/ui/dialog_template.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"

namespace {

// The track pictures of the red, green, blue and white sliders.
constexpr std::array<int, 4> channel_pictures{214, 215, 216, 221};
constexpr int channel_max = 254;

}  // namespace

CDALIRGBWProperties::CDALIRGBWProperties() : rgbwaf_page<rgbw_traits>(false)
{
    apply_dialog_template(this, {rgbw_traits::template_id});
    // This dialog names its level button as its colour button.
    set_level->setText("Set");
    build_channel_rows();
    set_dialog_ids();
}

void CDALIRGBWProperties::set_dialog_ids()
{
    const auto id = [](QWidget* w, int value) {
        if (w) w->setProperty("dlg_item_id", value);
    };
    // The groups, scenes, levels, switch buttons, actual level and the
    // level to send.
    set_colour_gear_item_ids();
    id(device_picture, 1205);
    id(load_defaults, 1599);
    // Scene n: red 1408 + n, green 1424 + n, blue 1440 + n; white 1458 for
    // scene 0, 1459 + n for the others.
    for (int n = 0; n < 16; ++n) {
        const size_t i = static_cast<size_t>(n);
        for (size_t c = 0; c < 3; ++c) id(scene_colour_edits[i][c], 1408 + 16 * static_cast<int>(c) + n);
        id(scene_colour_edits[i][3], n == 0 ? 1458 : 1459 + n);
    }
    // The column heads R, G, B (2057..2059, 2060..2062) and W (1475, 1476)
    // of both halves.
    for (int half = 0; half < 2; ++half) {
        for (int c = 0; c < 3; ++c) id(findChild<QLabel*>(QString("colour_head_%1").arg(half * 4 + c)), 2057 + 3 * half + c);
        id(findChild<QLabel*>(QString("colour_head_%1").arg(half * 4 + 3)), 1475 + half);
    }
    // The power-on colour R, G, B, W and the system-failure colour.
    constexpr std::array<int, 4> power_on_edits{1478, 1479, 1480, 1484};
    constexpr std::array<int, 4> system_failure_edits{1481, 1482, 1483, 1485};
    for (size_t c = 0; c < 4; ++c) {
        id(power_on_colour_edits[c], power_on_edits[c]);
        id(system_failure_colour_edits[c], system_failure_edits[c]);
    }
    // Each colour row's caption, then its R, G, B, W heads, in the order
    // they were made.
    constexpr std::array<int, 4> power_on_heads{2066, 2067, 2068, 2078};
    constexpr std::array<int, 4> system_failure_heads{2069, 2076, 2077, 2079};
    const std::array<int, 4>* heads = nullptr;
    size_t next = 0;
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->text() == "Power On Colour") {
            id(label, 1078);
            heads = &power_on_heads;
            next = 0;
        } else if (label->text() == "System Fail Colour") {
            id(label, 1082);
            heads = &system_failure_heads;
            next = 0;
        } else if (heads && next < 4 && label->text() == rgbw_traits::column_heads[next]) {
            id(label, (*heads)[next]);
            if (++next == 4) heads = nullptr;
        }
    }
    id(actual_colour_edit, 1402);
    id(actual_swatch, 1340);
    // The colour to set: the four sliders, their edits and heads, the
    // swatch and "Set".
    constexpr std::array<int, 4> slider_ids{1400, 1404, 1406, 1457};
    constexpr std::array<int, 4> edit_ids{1401, 1405, 1407, 1459};
    constexpr std::array<int, 4> label_ids{2063, 2064, 2065, 1477};
    for (size_t c = 0; c < 4; ++c) {
        id(channel_sliders[c], slider_ids[c]);
        id(channel_edits[c], edit_ids[c]);
        id(channel_labels[c], label_ids[c]);
    }
    id(channel_swatch, 1338);
    id(set_colour, 1403);
}

void CDALIRGBWProperties::build_channel_rows()
{
    auto* line = new QHBoxLayout;
    const char* names[] = {"red", "green", "blue", "white"};
    for (size_t i = 0; i < 4; ++i) {
        auto* slider = new CMySliderControl(Qt::Horizontal, this);
        slider->setObjectName(QString("%1_slider").arg(names[i]));
        slider->set_thumb_picture(channel_pictures[i]);
        slider->setRange(0, channel_max);
        slider->setPageStep(10);
        slider->setSingleStep(0);
        channel_sliders[i] = slider;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString("%1_edit").arg(names[i]));
        channel_edits[i] = edit;
        channel_labels[i] = new QLabel(rgbw_traits::column_heads[i], this);
        line->addWidget(channel_labels[i]);
        line->addWidget(slider, 1);
        line->addWidget(edit);
        // A slider moved shows its position in its edit; an edit changed
        // moves its slider.
        connect(slider, &QSlider::valueChanged, this, [edit](int v) { edit->setText(QString::number(v)); });
        connect(edit, &QLineEdit::textChanged, this, [this, i] { on_channel_edit_change(i); });
    }
    channel_swatch = rgbwaf_page_parts::make_swatch(this, "channel_swatch");
    line->addWidget(channel_swatch);
    set_colour = new QPushButton("Set", this);
    set_colour->setObjectName("set_colour");
    line->addWidget(set_colour);
    rows_layout()->addLayout(line);
    connect(set_colour, &QPushButton::clicked, this, [this] { on_set_colour(); });
    for (size_t i = 0; i < 4; ++i) channel_edits[i]->setText("0");
}

void CDALIRGBWProperties::on_channel_edit_change(size_t channel)
{
    bool ok = false;
    const int v = channel_edits[channel]->text().trimmed().toInt(&ok);
    // A negative value is left as typed.
    if (!ok || v < 0) return;
    if (v > channel_max) {
        // Its own change handler moves the slider.
        channel_edits[channel]->setText(QString::number(channel_max));
        return;
    }
    {
        const QSignalBlocker block(channel_sliders[channel]);
        channel_sliders[channel]->setValue(v);
    }
    if (channel < 3)
        rgbwaf_page_parts::show_colour(channel_swatch, static_cast<uint16_t>(channel_sliders[0]->value()),
                                       static_cast<uint16_t>(channel_sliders[1]->value()),
                                       static_cast<uint16_t>(channel_sliders[2]->value()));
}

void CDALIRGBWProperties::on_set_colour()
{
    rgbw_traits::colour c{};
    for (size_t i = 0; i < 4; ++i) c[i] = static_cast<uint16_t>(channel_sliders[i]->value());
    send_colour_value(c);
}

void CDALIRGBWProperties::refresh_page()
{
    rgbwaf_page<rgbw_traits>::refresh_page();
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    // The actual level as a number, also before it was read.
    actual_level->setText(QString::number(device->actual_level));
    // The channel controls take the actual colour the read found.
    if (actual_colour)
        for (size_t i = 0; i < 4; ++i) channel_edits[i]->setText(QString::number(*actual_colour >> (8 * i) & 0xFF));
}
