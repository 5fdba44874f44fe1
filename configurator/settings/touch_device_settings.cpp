/*
 * Moves touch device settings to and from the network file and gives checked access to the button
 * channels. One Serialize serves both directions, so the items must be read in the order they are
 * written. The device record hands each channel to ButtonInfo::Serialize, which checks a version
 * of its own.
 */
#include "configurator/settings/touch_device_settings.h"

#include <stdexcept>

#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(DALITouchDeviceSettings, "DALITouchDeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

void ButtonInfo::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.write_i32(record_version);
        ar.Write(data.data(), data.size());
        ar.write_u8(flag ? 1 : 0);
        return;
    }
    settings_record::read_version(ar, record_version);
    // The bytes wait here until the flag has been read too, so a button record that breaks off
    // changes neither member.
    std::array<uint8_t, 6> bytes{};
    ar.Read(bytes.data(), bytes.size());
    flag = ar.read_u8() != 0;
    data = bytes;
}

DALITouchDeviceSettings::~DALITouchDeviceSettings() = default;

void DALITouchDeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_i32(record_version);
        ar.write_u8(layout);
        ar.write_u8(option_byte);
        // No count is written, so another button_count would change the record's layout.
        for (auto& b : buttons) b.Serialize(ar);
        return;
    }
    settings_record::read_version(ar, record_version);
    // Read into a copy: a record that breaks off leaves the object as it was.
    DALITouchDeviceSettings next(*this);
    next.layout = ar.read_u8();
    next.option_byte = ar.read_u8();
    for (auto& b : next.buttons) b.Serialize(ar);
    *this = next;
}

std::unique_ptr<BaseDeviceSettings> DALITouchDeviceSettings::clone() const
{
    return std::make_unique<DALITouchDeviceSettings>(*this);
}

bool DALITouchDeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

ButtonInfo& DALITouchDeviceSettings::button_at(size_t n)
{
    if (n >= button_count) throw std::runtime_error("invalid layout channel index");
    return buttons[n];
}

const ButtonInfo& DALITouchDeviceSettings::button_at(size_t n) const
{
    // Shares the range check of the other overload; nothing is written, and the result is const
    // again.
    return const_cast<DALITouchDeviceSettings*>(this)->button_at(n);
}
