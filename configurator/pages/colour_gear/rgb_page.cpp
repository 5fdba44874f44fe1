#include "configurator/pages/colour_gear/rgb_page.h"
#include "configurator/ui/dialog_template.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "configurator/ui/controls.h"
#include "configurator/ui/picture_control.h"
#include "configurator/ui/picture_registry.h"

namespace {

rgb_traits::colour hue_at(int position)
{
    const COLORREF c = picture_registry::hue_colour_at(position);
    return {static_cast<uint16_t>(c & 0xFF), static_cast<uint16_t>(c >> 8 & 0xFF), static_cast<uint16_t>(c >> 16 & 0xFF)};
}

}  // namespace

CDALIRGBProperties::CDALIRGBProperties() : rgbwaf_page<rgb_traits>(true)
{
    apply_dialog_template(this, {rgb_traits::template_id});
    build_hue_row();
    set_dialog_ids();
}

void CDALIRGBProperties::set_dialog_ids()
{
    const auto id = [](QWidget* w, int value) {
        if (w) w->setProperty("dlg_item_id", value);
    };
    // The groups, scenes, levels, switch buttons, actual level and the
    // level to send.
    set_colour_gear_item_ids();
    id(device_picture, 1205);
    // Scene n: red 1408 + n, green 1424 + n, blue 1440 + n, swatch 2104 + n.
    for (int n = 0; n < 16; ++n) {
        const size_t i = static_cast<size_t>(n);
        for (size_t c = 0; c < 3; ++c) id(scene_colour_edits[i][c], 1408 + 16 * static_cast<int>(c) + n);
        id(scene_swatches[i], 2104 + n);
    }
    // The column heads R, G, B of both halves.
    for (int k = 0; k < 6; ++k) id(findChild<QLabel*>(QString("colour_head_%1").arg(k)), 2057 + k);
    id(load_defaults, 1599);
    // The power-on colour 1459..1461 with its swatch 2120, the
    // system-failure colour 1462..1464 with 2121, each row's caption.
    for (size_t c = 0; c < 3; ++c) {
        id(power_on_colour_edits[c], 1459 + static_cast<int>(c));
        id(system_failure_colour_edits[c], 1462 + static_cast<int>(c));
    }
    id(power_on_swatch, 2120);
    id(system_failure_swatch, 2121);
    // Each colour row's caption, then its R, G, B heads (2063..2065 and
    // 2066..2068), in the order they were made.
    int next_head = 0;
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->text() == "Power On Colour") {
            id(label, 1078);
            next_head = 2063;
        } else if (label->text() == "System Fail Colour") {
            id(label, 1082);
            next_head = 2066;
        } else if (next_head != 0 && (label->text() == "R" || label->text() == "G" || label->text() == "B")) {
            id(label, next_head);
            next_head = label->text() == "B" ? 0 : next_head + 1;
        }
    }
    id(actual_colour_edit, 1402);
    id(actual_swatch, 1340);
    // The colour to set: the hue bar, its red, green and blue, its swatch
    // and "Übernehmen".
    id(hue_slider, 2103);
    id(hue_edits[0], 1401);
    id(hue_edits[1], 1405);
    id(hue_edits[2], 1407);
    id(hue_swatch, 1338);
    id(send_colour, 1403);
}

void CDALIRGBProperties::build_hue_row()
{
    auto* pick = new QHBoxLayout;
    hue_slider = new CMySliderControl(Qt::Horizontal, this);
    hue_slider->setObjectName("hue_slider");
    hue_slider->set_thumb_bitmap(picture_registry::make_hue_bar_bitmap());
    hue_slider->setRange(0, 100);
    hue_slider->setPageStep(10);
    // The arrow keys leave the hue where it is; a click or a page step moves it.
    hue_slider->setSingleStep(0);
    pick->addWidget(hue_slider, 1);
    const char* names[] = {"hue_red", "hue_green", "hue_blue"};
    for (size_t i = 0; i < 3; ++i) {
        hue_edits[i] = new QLineEdit(this);
        hue_edits[i]->setObjectName(names[i]);
        hue_edits[i]->setReadOnly(true);
        pick->addWidget(hue_edits[i]);
    }
    hue_swatch = rgbwaf_page_parts::make_swatch(this, "hue_swatch");
    pick->addWidget(hue_swatch);
    send_colour = new QPushButton(QString::fromUtf8("Übernehmen"), this);
    send_colour->setObjectName("send_colour");
    pick->addWidget(send_colour);
    rows_layout()->addLayout(pick);
    connect(hue_slider, &QSlider::valueChanged, this, [this] { update_hue(); });
    connect(send_colour, &QPushButton::clicked, this, [this] { on_set_colour(); });
    update_hue();
}

void CDALIRGBProperties::update_hue()
{
    const rgb_traits::colour rgb = hue_at(hue_slider->value());
    for (size_t i = 0; i < 3; ++i) hue_edits[i]->setText(QString::number(rgb[i]));
    rgbwaf_page_parts::show_colour(hue_swatch, rgb[0], rgb[1], rgb[2]);
}

void CDALIRGBProperties::refresh_page()
{
    rgbwaf_page<rgb_traits>::refresh_page();
    if (!get_device() || !actual_colour) return;
    for (size_t i = 0; i < 3; ++i) hue_edits[i]->setText(QString::number(*actual_colour >> (8 * i) & 0xFF));
}

void CDALIRGBProperties::on_set_colour() { send_colour_value(hue_at(hue_slider->value())); }
