/*
 * Saves and loads the settings of one LED driver type as a binary record and gives callers access
 * to its group mask. Serialize writes and reads the same fields in one fixed order, and a validity
 * bit decides whether get_groups reports a mask. Copying and assigning through the base class go
 * through the settings_record helpers.
 */
#include "configurator/settings/nor_settings.h"

#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(DALINor_DeviceSettings, "DALINor_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

DALINor_DeviceSettings::~DALINor_DeviceSettings() = default;

void DALINor_DeviceSettings::Serialize(platform::CArchive& ar)
{
    // The base part comes first in the record. On loading it is read before the copy below is
    // made, so the final assignment carries it along.
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(reserved);
        ar.write_u16(groups);
        ar.Write(scene_levels.data(), scene_levels.size());
        // The order of this list is the byte order in the file and must match the pointer list in
        // the loading half.
        for (const uint8_t v : {min_level, max_level, power_on_level, fade_time, fade_rate, options, clo_intensity,
                                led_lifetime, corridor_fade_1, corridor_level_1})
            ar.write_u8(v);
        ar.write_u16(corridor_time_1);
        ar.write_u8(corridor_fade_2);
        ar.write_u8(corridor_level_2);
        ar.write_u16(corridor_time_2);
        for (const uint8_t v : {corridor_fade_3, corridor_level_3, dc_level, system_failure_level, physical_minimum})
            ar.write_u8(v);
        ar.write_u32(led_operating_hours);
        return;
    }
    const uint32_t version = ar.read_u32();
    // Version 2 or above stops here, before a field is read in the wrong layout.
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read into a copy: a record that breaks off leaves the object as it was.
    DALINor_DeviceSettings next(*this);
    next.reserved = ar.read_u32();
    next.groups = ar.read_u16();
    ar.Read(next.scene_levels.data(), next.scene_levels.size());
    for (uint8_t* v : {&next.min_level, &next.max_level, &next.power_on_level, &next.fade_time, &next.fade_rate,
                       &next.options, &next.clo_intensity, &next.led_lifetime, &next.corridor_fade_1,
                       &next.corridor_level_1})
        *v = ar.read_u8();
    next.corridor_time_1 = ar.read_u16();
    next.corridor_fade_2 = ar.read_u8();
    next.corridor_level_2 = ar.read_u8();
    next.corridor_time_2 = ar.read_u16();
    for (uint8_t* v : {&next.corridor_fade_3, &next.corridor_level_3, &next.dc_level, &next.system_failure_level,
                       &next.physical_minimum})
        *v = ar.read_u8();
    next.led_operating_hours = ar.read_u32();
    *this = next;
}

std::unique_ptr<BaseDeviceSettings> DALINor_DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALINor_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

bool DALINor_DeviceSettings::get_groups(uint32_t& mask) const
{
    // Without the bit the caller's mask stays untouched.
    if (!validity.test(groups_bit)) return false;
    mask = groups;
    return true;
}

void DALINor_DeviceSettings::set_groups(uint32_t mask)
{
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
    groups = static_cast<uint16_t>(mask);
    validity.set(groups_bit);
}
