#include "configurator/pages/colour_gear/tunable_white/cwww_page.h"

#include <QGridLayout>
#include <QPushButton>

#include <algorithm>

#include "configurator/pages/framework/bus_action.h"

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

    calibration_box = new QGroupBox("Auto Calibration", this);
    calibration_box->setObjectName("calibration_box");
    auto* calibration_row = new QHBoxLayout(calibration_box);
    calibration_row->addWidget(new QLabel("Status:", calibration_box));
    calibration_status = new QLabel("-", calibration_box);
    calibration_status->setObjectName("calibration_status");
    calibration_row->addWidget(calibration_status, 1);
    calibration_button = new QPushButton("Start Calibration", calibration_box);
    calibration_button->setObjectName("calibration_button");
    calibration_row->addWidget(calibration_button);
    connect(calibration_button, &QPushButton::clicked, this, [this] { toggle_calibration(); });
    calibration_box->hide();
    rows_layout()->addWidget(calibration_box);
    rows_layout()->addStretch(1);
}

void CDALICWWWProperties::read_device()
{
    {
        std::lock_guard lock(read_status_lock_);
        read_status_.reset();
    }
    dali1_gear_page<cwww_traits>::read_device();
    if (closing()) return;
    std::lock_guard lock(read_status_lock_);
    calibration_ = read_status_;
    show_calibration();
}

int CDALICWWWProperties::do_read_device()
{
    const int result = dali1_gear_page<cwww_traits>::do_read_device();
    if (result == 0 || is_offline()) return result;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !device_settings().validity.test(DALICWWW_DeviceSettings::calibration_available_bit)) return result;
    const std::optional<cwww_calibration::status> found = cwww_calibration::read_status(*device);
    std::lock_guard lock(read_status_lock_);
    read_status_ = found;
    return result;
}

void CDALICWWWProperties::show_calibration()
{
    const bool offered = page_copy.validity.test(DALICWWW_DeviceSettings::calibration_available_bit);
    calibration_box->setVisible(offered);
    calibration_status->setText(QString::fromStdWString(cwww_calibration::status_text(calibration_)));
    calibration_button->setText(
        QString::fromWCharArray(cwww_calibration::button_text(calibration_.value_or(cwww_calibration::status{}))));
}

void CDALICWWWProperties::toggle_calibration()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !page_copy.validity.test(DALICWWW_DeviceSettings::calibration_available_bit)) return;
    const bool running = calibration_ && calibration_->step != 0 && calibration_->running != 0;
    const uint8_t command = running ? cwww_calibration::stop : cwww_calibration::start;
    using result = std::optional<cwww_calibration::status>;
    post_bus_action<result>(
        this, bus_action::on(*device, "Calibrating the outputs"),
        [device, command](bus_action_progress&) -> result {
            if (!cwww_calibration::send_command(*device, command)) return std::nullopt;
            return cwww_calibration::read_status(*device);
        },
        [this](bus_action_outcome<result> outcome) {
            if (outcome.end != bus_action_end::done) return;
            if (outcome.value && *outcome.value) {
                calibration_ = **outcome.value;
                show_calibration();
            } else {
                calibration_status->setText("The calibration command did not reach the gear.");
            }
        });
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
    show_calibration();
    loading_ = false;
}

void CDALICWWWProperties::disable_controls()
{
    dali1_gear_page<cwww_traits>::disable_controls();
    limits_box->setEnabled(false);
    calibration_box->setEnabled(false);
}

void CDALICWWWProperties::enable_controls()
{
    dali1_gear_page<cwww_traits>::enable_controls();
    limits_box->setEnabled(page_copy.validity.test(DALICWWW_DeviceSettings::tc_limits_bit));
    calibration_box->setEnabled(true);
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
