#include "configurator/pages/colour_gear/rgbw_page.h"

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

CDALIRGBWProperties::CDALIRGBWProperties() : rgbwaf_page<rgbw_traits>(false) { build_channel_rows(); }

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
        line->addWidget(new QLabel(rgbw_traits::column_heads[i], this));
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
