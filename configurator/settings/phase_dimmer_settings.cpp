#include "configurator/settings/phase_dimmer_settings.h"

#include <iterator>

#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(DALIPD_DeviceSettings, "DALIPD_DeviceSettings", platform::VERSIONABLE_SCHEMA | 5)

DALIPD_DeviceSettings::~DALIPD_DeviceSettings() = default;

namespace {

void write_parameters(platform::CArchive& ar, const DALIPD_DeviceSettings& s, size_t first, size_t count)
{
    ar.Write(s.parameters.data() + first, count);
}

void read_parameters(platform::CArchive& ar, DALIPD_DeviceSettings& s, size_t first, size_t count)
{
    ar.Read(s.parameters.data() + first, count);
}

}  // namespace

void DALIPD_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_i32(record_version);
        ar.write_u16(groups);
        write_parameters(ar, *this, scene_levels_index, 16);
        write_parameters(ar, *this, min_level_index, 3);
        write_parameters(ar, *this, system_failure_level_index, 1);
        write_parameters(ar, *this, fade_time_index, 6);
        settings_record::write_bytes(ar, bank_bytes);
        ar.write_i32(dt7_capabilities);
        write_parameters(ar, *this, dt7_features_index, 14);
        ar.write_u16(real_load_power);
        ar.write_u8(load_rating);
        ar.write_u32(power_100_pct);
        ar.write_u8(phys_min_level);
        return;
    }
    const int32_t version = settings_record::read_version(ar, record_version);
    // Read into a copy: a record that breaks off leaves the object as it was.
    DALIPD_DeviceSettings next(*this);
    if (version >= 1) {
        next.groups = ar.read_u16();
        read_parameters(ar, next, scene_levels_index, 16);
        read_parameters(ar, next, min_level_index, 3);
        // Before version 3 this byte is not the system failure level.
        const uint8_t failure_level = ar.read_u8();
        if (version >= 3) next.parameters[system_failure_level_index] = failure_level;
        read_parameters(ar, next, fade_time_index, 6);
        next.bank_bytes = settings_record::read_bytes(ar);
        next.dt7_capabilities = ar.read_i32();
    }
    if (version >= 2) {
        read_parameters(ar, next, dt7_features_index, 14);
        next.real_load_power = ar.read_u16();
        next.load_rating = ar.read_u8();
    }
    if (version >= 4) next.power_100_pct = ar.read_u32();
    if (version >= 5) next.phys_min_level = ar.read_u8();
    *this = next;
}

std::unique_ptr<BaseDeviceSettings> DALIPD_DeviceSettings::clone() const
{
    return std::make_unique<DALIPD_DeviceSettings>(*this);
}

bool DALIPD_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

bool DALIPD_DeviceSettings::get_groups(uint32_t& mask) const
{
    if (!validity.test(groups_bit)) return false;
    mask = groups;
    return true;
}

void DALIPD_DeviceSettings::set_groups(uint32_t mask)
{
    groups = static_cast<uint16_t>(mask);
    validity.set(groups_bit);
}

int32_t DALIPD_DeviceSettings::dt7_capabilities_from_features(uint8_t features)
{
    static constexpr unsigned feature_bits[] = {0, 3, 4, 6, 7};
    int32_t capabilities = 0;
    for (unsigned i = 0; i < std::size(feature_bits); ++i)
        if (features >> feature_bits[i] & 1) capabilities |= 1 << i;
    return capabilities;
}
