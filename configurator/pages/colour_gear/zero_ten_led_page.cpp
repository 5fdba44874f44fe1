#include "configurator/pages/colour_gear/zero_ten_led_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/device_types/dt1_page.h"
#include "configurator/settings/class0_gear_settings.h"

namespace {
constexpr uint8_t emergency_device_type = 1;
constexpr uint8_t converter_device_type = 5;
constexpr uint8_t reset_converter_command = 230;
using bits = DALI0_10LEDeviceSettings::bit;
}

DALI0_10LEProperties::DALI0_10LEProperties()
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Physikalisches Minimum:", this));
    physical_minimum = new QLabel("-", this);
    physical_minimum->setObjectName("physical_minimum");
    row->addWidget(physical_minimum);
    row->addStretch(1);
    rows_layout()->addLayout(row);

    dt5_box = new QGroupBox("DT5-Einstellungen", this);
    dt5_box->setObjectName("dt5_box");
    auto* dt5 = new QGridLayout(dt5_box);
    auto* range_box = new QGroupBox("Output Range", dt5_box);
    auto* range_row = new QHBoxLayout(range_box);
    range_0_10 = new QRadioButton("0-10V", range_box);
    range_1_10 = new QRadioButton("1-10V", range_box);
    range_customised = new QRadioButton("Customized", range_box);
    range_customised->setEnabled(false);
    for (QRadioButton* r : {range_0_10, range_1_10, range_customised}) range_row->addWidget(r);
    auto* curve_box = new QGroupBox("Dimming Curve", dt5_box);
    auto* curve_row = new QHBoxLayout(curve_box);
    curve_logarithmic = new QRadioButton("Logarithmic", curve_box);
    curve_linear = new QRadioButton("Linear", curve_box);
    curve_row->addWidget(curve_logarithmic);
    curve_row->addWidget(curve_linear);
    physical_min_slider = new QSlider(Qt::Horizontal, dt5_box);
    physical_min_slider->setObjectName("physical_min_slider");
    physical_min_slider->setRange(1, 254);
    physical_min_edit = new QLineEdit(dt5_box);
    physical_min_edit->setObjectName("physical_min_edit");
    physical_min_edit->setReadOnly(true);
    reset_converter = new QPushButton("Reset settings", dt5_box);
    reset_converter->setObjectName("reset_converter");
    dt5->addWidget(range_box, 0, 0, 1, 3);
    dt5->addWidget(curve_box, 1, 0, 1, 3);
    dt5->addWidget(new QLabel("Physical Minimum Level:", dt5_box), 2, 0);
    dt5->addWidget(physical_min_slider, 2, 1);
    dt5->addWidget(physical_min_edit, 2, 2);
    dt5->addWidget(reset_converter, 3, 0);
    for (QRadioButton* r : {range_0_10, range_1_10, curve_logarithmic, curve_linear})
        connect(r, &QRadioButton::clicked, this, [this] { modified = 1; });
    connect(physical_min_slider, &QSlider::valueChanged, this, [this](int position) {
        physical_min_edit->setText(QString::number(position));
        if (!loading_dt5_) modified = 1;
    });
    connect(reset_converter, &QPushButton::clicked, this, [this] { reset_converter_settings(); });
    rows_layout()->addWidget(dt5_box);

    emergency_box = new QGroupBox("Notbeleuchtung", this);
    emergency_box->setObjectName("emergency_box");
    auto* box = new QVBoxLayout(emergency_box);
    emergency_tab = new DALI0_10LE_DT1Page(emergency_box);
    emergency_tab->on_modified = [this] { modified = 1; };
    box->addWidget(emergency_tab);
    rows_layout()->addWidget(emergency_box);
    rows_layout()->addStretch(1);
    emergency_box->hide();
}

bool DALI0_10LEProperties::has_emergency_part() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && device->supports_device_type(emergency_device_type);
}

void DALI0_10LEProperties::read_device()
{
    // Plain gear settings of an interface the tree made before its family
    // was known: their values go over into the interface's settings.
    if (const std::shared_ptr<CDALIDevice> device = get_device())
        if (const auto* plain = dynamic_cast<const BaseClass0_DeviceSettings*>(device->settings.get()))
            device->settings = std::make_shared<DALI0_10LEDeviceSettings>(*plain);
    dali1_gear_page<led_0_10_traits>::read_device();
}

int DALI0_10LEProperties::do_read_device()
{
    const int result = dali1_gear_page<led_0_10_traits>::do_read_device();
    if (result == 0 || is_offline() || !has_emergency_part()) return result;
    DALI0_10LEDeviceSettings& s = device_settings();
    DALI0_10LE_DT1Page::read_from_device(get_device_or_throw(), s.dt1_settings);
    return result;
}

int DALI0_10LEProperties::do_write_device()
{
    const int result = dali1_gear_page<led_0_10_traits>::do_write_device();
    if (result == 0 || is_offline() || !has_emergency_part()) return result;
    if (DALI0_10LE_DT1Page::write_to_device(get_device().get(), page_copy.dt1_settings) == 0) {
        status_text = L"The device did not take the emergency level.";
        return 0;
    }
    return result;
}

void DALI0_10LEProperties::refresh_page()
{
    dali1_gear_page<led_0_10_traits>::refresh_page();
    const bool known = page_copy.validity.test(DALI0_10LEDeviceSettings::physical_min_bit);
    physical_minimum->setText(
        known ? QString::fromStdWString(dali_utilities::DALI::arc_power_percent_string(page_copy.physical_min_level, true))
              : QString("-"));
    emergency_box->setVisible(has_emergency_part());
    if (has_emergency_part()) emergency_tab->show_settings(page_copy.dt1_settings);
    show_dt5();
}

void DALI0_10LEProperties::show_dt5()
{
    loading_dt5_ = true;
    const DALI0_10LEDeviceSettings& s = page_copy;
    const bool range = s.validity.test(bits::output_range_bit);
    const std::shared_ptr<CDALIDevice> device = get_device();
    const bool choice = range && device && led_0_10_traits::range_choice_supported(*device);
    for (QRadioButton* r : {range_0_10, range_1_10, range_customised}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    if (range) {
        if (s.output_range == 0) range_1_10->setChecked(true);
        if (s.output_range == 1) range_0_10->setChecked(true);
        if (s.output_range == 2) range_customised->setChecked(true);
    }
    range_0_10->setEnabled(choice);
    range_1_10->setEnabled(choice);
    const bool curve = s.validity.test(bits::dimming_curve_bit);
    for (QRadioButton* r : {curve_logarithmic, curve_linear}) {
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
        r->setEnabled(curve);
    }
    if (curve) (s.dimming_curve == 0 ? curve_logarithmic : curve_linear)->setChecked(true);
    const bool minimum = s.validity.test(bits::physical_min_bit);
    physical_min_slider->setEnabled(minimum);
    physical_min_slider->setValue(minimum ? std::max<int>(s.physical_min_level, 1) : 1);
    if (minimum)
        physical_min_edit->setText(QString::number(physical_min_slider->value()));
    else
        physical_min_edit->clear();
    loading_dt5_ = false;
}

void DALI0_10LEProperties::reset_converter_settings()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || is_offline()) return;
    if (app_message_box(L"That will reset the device settings! Do You want to proceed?", MB_YESNO | MB_ICONQUESTION, 0,
                        this) != IDYES)
        return;
    post_bus_action<bool>(
        this, bus_action::on(*device, "Resetting the converter settings"),
        [device](bus_action_progress&) {
            return gear_bus::send(*device, reset_converter_command, std::nullopt, converter_device_type, true);
        },
        [this](bus_action_outcome<bool> outcome) {
            if (outcome.end != bus_action_end::done) return;
            if (outcome.value && *outcome.value)
                bus_command(156);
            else
                app_message_box(L"The converter settings could not be reset.", MB_OK | MB_ICONERROR, 0, this);
        });
}

void DALI0_10LEProperties::disable_controls()
{
    dali1_gear_page<led_0_10_traits>::disable_controls();
    emergency_tab->disable_controls();
    dt5_box->setEnabled(false);
}

void DALI0_10LEProperties::enable_controls()
{
    dali1_gear_page<led_0_10_traits>::enable_controls();
    emergency_tab->enable_controls();
    dt5_box->setEnabled(true);
}

bool DALI0_10LEProperties::store_controls()
{
    if (!dali1_gear_page<led_0_10_traits>::store_controls()) return false;
    if (page_copy.validity.test(bits::output_range_bit))
        page_copy.output_range = range_customised->isChecked() ? 2 : range_0_10->isChecked() ? 1 : 0;
    if (page_copy.validity.test(bits::dimming_curve_bit)) page_copy.dimming_curve = curve_linear->isChecked() ? 1 : 0;
    if (page_copy.validity.test(bits::physical_min_bit))
        page_copy.physical_min_level = static_cast<uint8_t>(physical_min_slider->value());
    if (has_emergency_part()) {
        try {
            const DALI0_10LEDeviceSettings& s = device_settings();
            emergency_tab->store_to_page_copy(s.dt1_settings, s.validity.test(0), page_copy.dt1_settings);
        } catch (const std::runtime_error&) {
            return false;
        }
    }
    return true;
}
