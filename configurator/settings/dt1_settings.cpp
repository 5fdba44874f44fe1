/*
 * Copies, compares and stores the emergency values of a device-type-1 part. Copying and equality
 * include the root's part, while Serialize handles the short record alone and leaves the validity
 * bits as they were before loading. The store and load branches list the five bytes in the same
 * order, so a change to one has to be made in the other.
 */
#include "configurator/settings/dt1_settings.h"

#include "configurator/settings/settings_record.h"

DALIDT1_DeviceSettings::DALIDT1_DeviceSettings() = default;

// The spare cells are left out, so a copy starts with them zeroed by their own initializer. A new
// field needs adding here, in operator=, in equals and in Serialize.
DALIDT1_DeviceSettings::DALIDT1_DeviceSettings(const DALIDT1_DeviceSettings& other)
    : BaseDeviceSettings(other),
      reserved(other.reserved),
      emergency_min_level(other.emergency_min_level),
      emergency_max_level(other.emergency_max_level),
      emergency_level(other.emergency_level),
      emergency_mode(other.emergency_mode),
      failure_status(other.failure_status)
{
}

DALIDT1_DeviceSettings& DALIDT1_DeviceSettings::operator=(const DALIDT1_DeviceSettings& other)
{
    if (this == &other) return *this;
    BaseDeviceSettings::operator=(other);
    reserved = other.reserved;
    emergency_min_level = other.emergency_min_level;
    emergency_max_level = other.emergency_max_level;
    emergency_level = other.emergency_level;
    emergency_mode = other.emergency_mode;
    failure_status = other.failure_status;
    return *this;
}

DALIDT1_DeviceSettings::~DALIDT1_DeviceSettings() = default;

void DALIDT1_DeviceSettings::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.write_u32(archive_version);
        ar.write_i32(reserved);
        for (uint8_t v : {emergency_min_level, emergency_max_level, emergency_level, emergency_mode, failure_status})
            ar.write_u8(v);
        return;
    }
    // Versions 0 and 1 are both read with the layout below; 2 throws before a member has changed.
    if (ar.read_u32() > archive_version) throw platform::CUserException(platform::file_newer_version_text_id);
    const int32_t next_reserved = ar.read_i32();
    // The bytes wait in a local array, so a read that throws midway changes no field. Positions
    // follow the write loop: values[3] is the emergency mode.
    std::array<uint8_t, 5> values{};
    for (uint8_t& v : values) v = ar.read_u8();
    reserved = next_reserved;
    emergency_min_level = values[0];
    emergency_max_level = values[1];
    emergency_level = values[2];
    emergency_mode = values[3];
    failure_status = values[4];
}

std::unique_ptr<BaseDeviceSettings> DALIDT1_DeviceSettings::clone() const
{
    return std::make_unique<DALIDT1_DeviceSettings>(*this);
}

bool DALIDT1_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

bool DALIDT1_DeviceSettings::equals(const DALIDT1_DeviceSettings& other) const
{
    return BaseDeviceSettings::operator==(other) && reserved == other.reserved &&
           emergency_min_level == other.emergency_min_level && emergency_max_level == other.emergency_max_level &&
           emergency_level == other.emergency_level && emergency_mode == other.emergency_mode &&
           failure_status == other.failure_status;
}
