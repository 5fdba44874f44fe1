#include "configurator/pages/colour_gear/rgb_page.h"

#include <QHBoxLayout>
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

CDALIRGBProperties::CDALIRGBProperties() : rgbwaf_page<rgb_traits>(true) { build_hue_row(); }

void CDALIRGBProperties::build_hue_row()
{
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
    hue_swatch = rgbwaf_page_parts::make_swatch(this, "hue_swatch");
    pick->addWidget(hue_swatch);
    send_colour = new QPushButton(QString::fromUtf8("Übernehmen"), this);
    send_colour->setObjectName("send_colour");
    pick->addWidget(send_colour);
    rows_layout()->addLayout(pick);
    connect(hue_slider, &QSlider::valueChanged, this, [this] { update_hue(); });
    connect(send_colour, &QPushButton::clicked, this, [this] { send_hue_colour(); });
    update_hue();
}

void CDALIRGBProperties::update_hue()
{
    const rgb_traits::colour rgb = hue_at(hue_slider->value());
    for (size_t i = 0; i < 3; ++i) hue_edits[i]->setText(QString::number(rgb[i]));
    rgbwaf_page_parts::show_colour(hue_swatch, rgb[0], rgb[1], rgb[2]);
}

void CDALIRGBProperties::send_hue_colour() { send_colour_value(hue_at(hue_slider->value())); }
