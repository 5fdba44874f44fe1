#include "configurator/pages/colour_gear/zero_ten_led_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "configurator/dali/dali_utilities.h"
#include "configurator/pages/device_types/dt1_page.h"
#include "configurator/settings/class0_gear_settings.h"

namespace {
constexpr uint8_t emergency_device_type = 1;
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
}

void DALI0_10LEProperties::disable_controls()
{
    dali1_gear_page<led_0_10_traits>::disable_controls();
    emergency_tab->disable_controls();
}

void DALI0_10LEProperties::enable_controls()
{
    dali1_gear_page<led_0_10_traits>::enable_controls();
    emergency_tab->enable_controls();
}

bool DALI0_10LEProperties::store_controls()
{
    if (!dali1_gear_page<led_0_10_traits>::store_controls()) return false;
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
