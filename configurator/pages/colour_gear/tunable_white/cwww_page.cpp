#include "configurator/pages/colour_gear/tunable_white/cwww_page.h"

#include <QGridLayout>

#include <algorithm>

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
    if (k < 1000) return static_cast<int>((k - 100) / 10);
    if (k >= 20000) return 1040;
    return static_cast<int>(1090 - 1000000u / k);
}

unsigned kelvin_of_mirek(unsigned mirek) { return mirek == 0 ? 0 : 1000000u / mirek; }
unsigned mirek_of_kelvin(unsigned kelvin) { return kelvin == 0 ? 0 : 1000000u / kelvin; }

}  // namespace tc_scale

CDALICWWWProperties::CDALICWWWProperties()
{
    limits_box = new QGroupBox("Farbtemperatur-Grenzen", this);
    limits_box->setObjectName("tc_limits_box");
    auto* grid = new QGridLayout(limits_box);
    static constexpr const char* captions[] = {"Tc Physical Coolest", "Tc Physical Warmest", "Tc Coolest", "Tc Warmest"};
    for (size_t i = 0; i < 4; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, limits_box);
        slider->setObjectName(QString("tc_limit_slider_%1").arg(i));
        slider->setRange(i == physical_warmest ? 0 : 1, 1040);
        auto* edit = new QLineEdit(limits_box);
        edit->setObjectName(QString("tc_limit_edit_%1").arg(i));
        edit->setReadOnly(true);
        const int row = static_cast<int>(i);
        grid->addWidget(new QLabel(captions[i], limits_box), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
        grid->addWidget(new QLabel("K", limits_box), row, 3);
        connect(slider, &QSlider::valueChanged, this, [this, i] {
            if (loading_) return;
            keep_order(i);
            show_limit_texts();
            modified = 1;
        });
        limit_sliders[i] = slider;
        limit_edits[i] = edit;
    }
    rows_layout()->addWidget(limits_box);
    rows_layout()->addStretch(1);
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
    limits_box->setEnabled(known);
    if (known) {
        const uint16_t mireks[] = {page_copy.tc_physical_coolest, page_copy.tc_physical_warmest, page_copy.tc_coolest,
                                   page_copy.tc_warmest};
        for (size_t i = 0; i < 4; ++i)
            limit_sliders[i]->setValue(tc_scale::kelvin_to_slider(tc_scale::kelvin_of_mirek(mireks[i])));
    }
    show_limit_texts();
    loading_ = false;
}

void CDALICWWWProperties::disable_controls()
{
    dali1_gear_page<cwww_traits>::disable_controls();
    limits_box->setEnabled(false);
}

void CDALICWWWProperties::enable_controls()
{
    dali1_gear_page<cwww_traits>::enable_controls();
    limits_box->setEnabled(page_copy.validity.test(DALICWWW_DeviceSettings::tc_limits_bit));
}

bool CDALICWWWProperties::store_controls()
{
    if (!dali1_gear_page<cwww_traits>::store_controls()) return false;
    if (page_copy.validity.test(DALICWWW_DeviceSettings::tc_limits_bit)) {
        const auto mirek = [this](size_t i) {
            return static_cast<uint16_t>(tc_scale::mirek_of_kelvin(tc_scale::slider_to_kelvin(limit_sliders[i]->value())));
        };
        page_copy.tc_physical_coolest = mirek(physical_coolest);
        page_copy.tc_physical_warmest = mirek(physical_warmest);
        page_copy.tc_coolest = mirek(coolest);
        page_copy.tc_warmest = mirek(warmest);
    }
    return true;
}
