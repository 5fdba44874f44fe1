#include "configurator/pages/colour_gear/zero_ten_led_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/dali/dali_utilities.h"
#include "configurator/io/bank_transfer.h"
#include "configurator/pages/colour_gear/gear_bus.h"
#include "configurator/pages/framework/bus_action.h"
#include "configurator/pages/device_types/dt1_page.h"
#include "configurator/settings/class0_gear_settings.h"

namespace {
constexpr uint8_t emergency_device_type = 1;
constexpr uint8_t converter_device_type = 5;
constexpr uint8_t reset_converter_command = 230;
using bits = DALI0_10LEDeviceSettings::bit;
using kinds = DALI0_10LEDeviceSettings::feature_kind;
constexpr int calibration_poll_ms = 1000;
// The product whose minimum the device may correct (it reports the one it
// applies).
constexpr int applied_minimum_part = 8;
}

DALI0_10LEProperties::DALI0_10LEProperties()
{
    use_system_failure_choice();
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
    build_extension();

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
    read_status_.reset();
    const int result = dali1_gear_page<led_0_10_traits>::do_read_device();
    if (result == 0 || is_offline()) return result;
    DALI0_10LEDeviceSettings& s = device_settings();
    CDALIDevice& device = get_device_or_throw();
    if (has_emergency_part()) DALI0_10LE_DT1Page::read_from_device(device, s.dt1_settings);
    if (extension_offered()) {
        if (!led_extension::read(device, s, led_0_10_traits::product_part(device.type)))
            partial_ += std::wstring(partial_.empty() ? L"" : L", ") + L"the maker's extension";
        else if (s.has_feature(static_cast<uint32_t>(device.type), kinds::auto_calibration))
            read_status_ = led_extension::read_calibration_status(device);
    } else {
        s.validity.reset(bits::ext_bank_bit);
    }
    return result;
}

int DALI0_10LEProperties::do_write_device()
{
    applied_minimum_.reset();
    const int result = dali1_gear_page<led_0_10_traits>::do_write_device();
    if (result == 0 || is_offline()) return result;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (has_emergency_part() && DALI0_10LE_DT1Page::write_to_device(device.get(), page_copy.dt1_settings) == 0) {
        status_text = L"The device did not take the emergency level.";
        return 0;
    }
    const DALI0_10LEDeviceSettings& known = device_settings();
    if (extension_offered() && known.validity.test(bits::ext_bank_bit)) {
        if (!led_extension::write(*device, page_copy, known)) {
            status_text = L"The device did not take the maker's extended settings.";
            return 0;
        }
        if (led_0_10_traits::product_part(device->type) == applied_minimum_part)
            applied_minimum_ = led_extension::read_applied_minimum(*device);
    }
    return result;
}

void DALI0_10LEProperties::write_device()
{
    dali1_gear_page<led_0_10_traits>::write_device();
    if (closing() || operation_result == 0 || !applied_minimum_) return;
    // The product keeps the minimum it applies, which the page then shows.
    led_extension::set_word_at(page_copy, led_extension::minimum_cell, *applied_minimum_);
    try {
        led_extension::set_word_at(device_settings(), led_extension::minimum_cell, *applied_minimum_);
    } catch (const std::runtime_error&) {
    }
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
    if (const std::shared_ptr<CDALIDevice> device = get_device()) {
        const bool offered = led_0_10_traits::system_failure_supported(*device);
        show_system_failure_choice(offered && page_copy.validity.test(bits::system_failure_bit), !offered);
    }
    if (read_status_) calibration_status = read_status_;
    read_status_.reset();
    show_extension();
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
    extension_box->setEnabled(false);
    calibration_poll->setChecked(false);
    calibration_timer->stop();
}

void DALI0_10LEProperties::enable_controls()
{
    dali1_gear_page<led_0_10_traits>::enable_controls();
    emergency_tab->enable_controls();
    dt5_box->setEnabled(true);
    extension_box->setEnabled(true);
}

bool DALI0_10LEProperties::store_controls()
{
    if (!dali1_gear_page<led_0_10_traits>::store_controls()) return false;
    if (const std::shared_ptr<CDALIDevice> device = get_device();
        device && led_0_10_traits::system_failure_supported(*device) &&
        page_copy.validity.test(bits::system_failure_bit))
        page_copy.system_failure_level = system_failure_choice();
    if (page_copy.validity.test(bits::output_range_bit))
        page_copy.output_range = range_customised->isChecked() ? 2 : range_0_10->isChecked() ? 1 : 0;
    if (page_copy.validity.test(bits::dimming_curve_bit)) page_copy.dimming_curve = curve_linear->isChecked() ? 1 : 0;
    if (page_copy.validity.test(bits::physical_min_bit))
        page_copy.physical_min_level = static_cast<uint8_t>(physical_min_slider->value());
    if (page_copy.validity.test(bits::ext_bank_bit)) {
        const std::shared_ptr<CDALIDevice> device = get_device();
        const uint32_t type = device ? static_cast<uint32_t>(device->type) : 0;
        std::array<uint8_t, DALI0_10LEDeviceSettings::ext_cells>& cells = page_copy.ext_bank;
        const auto set_bit = [](uint8_t& cell, uint8_t bit, bool on) {
            cell = static_cast<uint8_t>(on ? cell | bit : cell & ~bit);
        };
        if (page_copy.has_feature(type, kinds::customised_range)) {
            set_bit(cells[led_extension::range_cell], led_extension::customised_range_bit,
                    custom_range_enable->isChecked());
            led_extension::set_word_at(page_copy, led_extension::minimum_cell,
                                       static_cast<uint16_t>(custom_min_slider->value()));
            led_extension::set_word_at(page_copy, led_extension::maximum_cell,
                                       static_cast<uint16_t>(custom_max_slider->value()));
        }
        // The converter's range and the maker's customised range are one
        // choice: leaving the customised range for 0-10 V or 1-10 V switches
        // it off here too, and switching it on here leaves no range command.
        try {
            const DALI0_10LEDeviceSettings& known = device_settings();
            const bool was_customised = known.ext_bank[led_extension::range_cell] & led_extension::customised_range_bit;
            const bool customised = cells[led_extension::range_cell] & led_extension::customised_range_bit;
            if (known.output_range == 2 && (page_copy.output_range == 0 || page_copy.output_range == 1))
                set_bit(cells[led_extension::range_cell], led_extension::customised_range_bit, false);
            else if (customised && !was_customised && page_copy.validity.test(bits::output_range_bit))
                page_copy.output_range = 2;
        } catch (const std::runtime_error&) {
        }
        if (page_copy.has_feature(type, kinds::auto_calibration))
            set_bit(cells[led_extension::options_cell], led_extension::option_bit, calibration_enable->isChecked());
        if (device && led_0_10_traits::invert_pwm_supported(*device) && page_copy.has_feature(type, kinds::invert_pwm))
            set_bit(cells[led_extension::options_cell], led_extension::option_bit, invert_pwm->isChecked());
    }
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

// ---- the maker's extension ----

void DALI0_10LEProperties::build_extension()
{
    using namespace led_extension;
    extension_box = new QGroupBox("Tavrish erweiterte Einstellungen", this);
    extension_box->setObjectName("extension_box");
    auto* layout = new QVBoxLayout(extension_box);

    custom_range_box = new QGroupBox("Customized Output Range", extension_box);
    custom_range_box->setObjectName("custom_range_box");
    auto* range = new QGridLayout(custom_range_box);
    custom_range_enable = new QCheckBox("Enable feature", custom_range_box);
    custom_range_enable->setObjectName("custom_range_enable");
    range->addWidget(custom_range_enable, 0, 0, 1, 4);
    const auto limit_row = [&](int row, const char* caption, int low, int high, QSlider*& slider, QLineEdit*& edit,
                               QPushButton*& test) {
        range->addWidget(new QLabel(caption, custom_range_box), row, 0);
        slider = new QSlider(Qt::Horizontal, custom_range_box);
        slider->setRange(low, high);
        edit = new QLineEdit(custom_range_box);
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        test = new QPushButton("Test", custom_range_box);
        range->addWidget(slider, row, 1);
        range->addWidget(edit, row, 2);
        range->addWidget(new QLabel("%", custom_range_box), row, 3);
        range->addWidget(test, row, 4);
        connect(slider, &QSlider::valueChanged, this, [this, edit](int position) {
            edit->setText(percent_text(position));
            if (!loading_dt5_) modified = 1;
        });
    };
    limit_row(1, "Minimum value", minimum_low, minimum_high, custom_min_slider, custom_min_edit, test_min);
    limit_row(2, "Maximum value", maximum_low, maximum_high, custom_max_slider, custom_max_edit, test_max);
    custom_min_slider->setObjectName("custom_min_slider");
    custom_max_slider->setObjectName("custom_max_slider");
    custom_min_edit->setObjectName("custom_min_edit");
    custom_max_edit->setObjectName("custom_max_edit");
    test_min->setObjectName("test_min");
    test_max->setObjectName("test_max");
    connect(test_min, &QPushButton::clicked, this,
            [this] { run_output_test(DALI0_10LE_OutputTestDialog::limit::minimum); });
    connect(test_max, &QPushButton::clicked, this,
            [this] { run_output_test(DALI0_10LE_OutputTestDialog::limit::maximum); });
    layout->addWidget(custom_range_box);

    calibration_box = new QGroupBox("Auto Calibration", extension_box);
    calibration_box->setObjectName("calibration_box");
    auto* calibration = new QGridLayout(calibration_box);
    calibration_enable = new QCheckBox("Enable feature", calibration_box);
    calibration_enable->setObjectName("calibration_enable");
    calibration_status_text = new QLabel("-", calibration_box);
    calibration_status_text->setObjectName("calibration_status");
    calibration_poll = new QCheckBox("poll", calibration_box);
    calibration_poll->setObjectName("calibration_poll");
    calibration_button = new QPushButton("Stop Calibration", calibration_box);
    calibration_button->setObjectName("calibration_button");
    calibration->addWidget(calibration_enable, 0, 0, 1, 3);
    calibration->addWidget(new QLabel("Status:", calibration_box), 1, 0);
    calibration->addWidget(calibration_status_text, 1, 1);
    calibration->addWidget(calibration_poll, 1, 2);
    calibration->addWidget(calibration_button, 2, 0, 1, 3);
    layout->addWidget(calibration_box);

    invert_pwm = new QCheckBox("Invert PWM", extension_box);
    invert_pwm->setObjectName("invert_pwm");
    layout->addWidget(invert_pwm);
    for (QCheckBox* box : {custom_range_enable, calibration_enable, invert_pwm})
        connect(box, &QCheckBox::clicked, this, [this] { modified = 1; });

    calibration_timer = new QTimer(this);
    calibration_timer->setInterval(calibration_poll_ms);
    connect(calibration_timer, &QTimer::timeout, this, [this] { poll_calibration_status(); });
    connect(calibration_poll, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            calibration_timer->start();
        } else {
            calibration_timer->stop();
            calibration_status_text->setText("-");
        }
    });
    connect(calibration_button, &QPushButton::clicked, this, [this] { toggle_calibration(); });
    rows_layout()->addWidget(extension_box);
    extension_box->hide();
}

bool DALI0_10LEProperties::extension_offered() const
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    return device && led_0_10_traits::extension_supported(*device) &&
           led_extension::bank_cells(led_0_10_traits::product_part(device->type)) > 0;
}

void DALI0_10LEProperties::show_calibration_status()
{
    calibration_status_text->setText(QString::fromStdWString(led_extension::status_text(calibration_status)));
    calibration_button->setText(QString::fromStdWString(led_extension::button_text(calibration_status)));
}

void DALI0_10LEProperties::show_extension()
{
    using namespace led_extension;
    const std::shared_ptr<CDALIDevice> device = get_device();
    const bool offered = extension_offered();
    extension_box->setVisible(offered);
    if (!offered || !device) {
        calibration_timer->stop();
        return;
    }
    extension_box->setTitle(device->type == 403 ? "Extended Settings" : "Tavrish erweiterte Einstellungen");
    loading_dt5_ = true;
    const DALI0_10LEDeviceSettings& s = page_copy;
    const auto type = static_cast<uint32_t>(device->type);
    const bool read = s.validity.test(bits::ext_bank_bit);
    const bool range = read && s.has_feature(type, kinds::customised_range);
    custom_range_box->setEnabled(range);
    if (range) {
        custom_range_enable->setChecked(s.ext_bank[range_cell] & customised_range_bit);
        custom_min_slider->setValue(word_at(s, minimum_cell));
        custom_max_slider->setValue(word_at(s, maximum_cell));
        custom_min_edit->setText(percent_text(custom_min_slider->value()));
        custom_max_edit->setText(percent_text(custom_max_slider->value()));
    }
    const bool calibration = read && s.has_feature(type, kinds::auto_calibration);
    calibration_box->setEnabled(calibration);
    if (calibration) calibration_enable->setChecked(s.ext_bank[options_cell] & option_bit);
    if (!calibration) {
        calibration_poll->setChecked(false);
        calibration_timer->stop();
    }
    show_calibration_status();
    const bool invert = read && led_0_10_traits::invert_pwm_supported(*device) && s.has_feature(type, kinds::invert_pwm);
    invert_pwm->setEnabled(invert);
    if (invert) invert_pwm->setChecked(s.ext_bank[options_cell] & option_bit);
    loading_dt5_ = false;
}

void DALI0_10LEProperties::poll_calibration_status()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || !isVisible()) {
        calibration_timer->stop();
        return;
    }
    if (operation_running() || !calibration_poll->isChecked()) return;
    post_bus_action<std::optional<int>>(
        this, bus_action::on(*device, "Polling the calibration status").poll(),
        [device](bus_action_progress&) { return led_extension::read_calibration_status(*device); },
        [this](bus_action_outcome<std::optional<int>> outcome) {
            // Busy: the tick is skipped; a status that did not answer is
            // kept as it was.
            if (outcome.end != bus_action_end::done || !outcome.value || !*outcome.value) return;
            calibration_status = **outcome.value;
            show_calibration_status();
        });
}

void DALI0_10LEProperties::toggle_calibration()
{
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device || is_offline()) return;
    const std::optional<int> status = calibration_status;
    post_bus_action<std::pair<bool, std::optional<int>>>(
        this, bus_action::on(*device, "Starting or stopping the calibration"),
        [device, status](bus_action_progress&) {
            device_io_session session(device, true);
            const bool sent = led_extension::send_calibration_command(*device, status);
            return std::make_pair(sent, led_extension::read_calibration_status(*device));
        },
        [this](bus_action_outcome<std::pair<bool, std::optional<int>>> outcome) {
            if (outcome.end != bus_action_end::done || !outcome.value) return;
            // A status that did not answer makes the next press stop.
            calibration_status = outcome.value->second;
            show_calibration_status();
            if (!outcome.value->first)
                app_message_box(L"The calibration command did not reach the device.", MB_OK | MB_ICONERROR, 0, this);
        });
}

int DALI0_10LEProperties::exec_output_test(DALI0_10LE_OutputTestDialog& dialog) { return dialog.exec(); }

void DALI0_10LEProperties::run_output_test(DALI0_10LE_OutputTestDialog::limit which)
{
    using namespace led_extension;
    const std::shared_ptr<CDALIDevice> device = get_device();
    if (!device) return;
    DALI0_10LEDeviceSettings* s = nullptr;
    try {
        s = &device_settings();
    } catch (const std::runtime_error&) {
        return;
    }
    const bool minimum = which == DALI0_10LE_OutputTestDialog::limit::minimum;
    const uint8_t cell = minimum ? minimum_cell : maximum_cell;
    const bool follows = led_0_10_traits::product_part(device->type) == applied_minimum_part;
    DALI0_10LE_OutputTestDialog dialog(this, is_offline() ? nullptr : device, which, word_at(*s, cell),
                                       s->ext_bank[range_cell], follows);
    exec_output_test(dialog);
    // The device holds the tested value now, whichever button closed the test.
    set_word_at(*s, cell, dialog.value);
    set_word_at(page_copy, cell, dialog.value);
    QSlider* slider = minimum ? custom_min_slider : custom_max_slider;
    slider->setValue(dialog.value);
}
