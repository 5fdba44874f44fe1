#include "configurator/settings/expander_settings.h"

#include "configurator/settings/settings_record.h"

DALI_IMPLEMENT_SERIAL(Expander_DeviceSettings, "Expander_DeviceSettings", platform::VERSIONABLE_SCHEMA | 2)

Expander_DeviceSettings::~Expander_DeviceSettings() = default;

void Expander_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_i32(record_version);
        ar.write_u16(groups);
        ar.Write(scene_levels.data(), scene_levels.size());
        for (uint8_t b : {min_level, max_level, power_on_level, system_failure_level, fade_time, fade_rate})
            ar.write_u8(b);
        settings_record::write_bytes(ar, bank_bytes);
        ar.write_u8(phys_min_level);
        return;
    }
    const int32_t version = settings_record::read_version(ar, record_version);
    // Read into a copy: a record that breaks off leaves the object as it was.
    Expander_DeviceSettings next(*this);
    if (version >= 1) {
        next.groups = ar.read_u16();
        ar.Read(next.scene_levels.data(), next.scene_levels.size());
        for (uint8_t* b : {&next.min_level, &next.max_level, &next.power_on_level, &next.system_failure_level,
                           &next.fade_time, &next.fade_rate})
            *b = ar.read_u8();
        next.bank_bytes = settings_record::read_bytes(ar);
    }
    if (version >= 2) next.phys_min_level = ar.read_u8();
    *this = next;
}

std::unique_ptr<BaseDeviceSettings> Expander_DeviceSettings::clone() const
{
    return std::make_unique<Expander_DeviceSettings>(*this);
}

bool Expander_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

bool Expander_DeviceSettings::get_groups(uint32_t& mask) const
{
    if (!validity.test(groups_bit)) return false;
    mask = groups;
    return true;
}

void Expander_DeviceSettings::set_groups(uint32_t mask)
{
    groups = static_cast<uint16_t>(mask);
    validity.set(groups_bit);
}

std::optional<uint8_t> Expander_DeviceSettings::bank_byte(size_t index) const
{
    if (index >= bank_bytes.size()) return std::nullopt;
    return bank_bytes[index];
}

void Expander_DeviceSettings::set_bank_byte(size_t index, uint8_t value)
{
    if (index >= bank_bytes.size()) bank_bytes.resize(index + 1);
    bank_bytes[index] = value;
}
