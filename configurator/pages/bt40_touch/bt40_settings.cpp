#include "configurator/pages/bt40_touch/bt40_settings.h"

#include <stdexcept>

#include "configurator/settings/settings_factory.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive_object.h"

DALI_IMPLEMENT_SERIAL(DALITouchBT40DeviceSettings, "DALITouchBT40DeviceSettings", platform::VERSIONABLE_SCHEMA | 2)

void layout_record::Serialize(platform::CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.Write(image.data(), image.size());
        ar.write_u8(loaded ? 1 : 0);
        return;
    }
    const int32_t version = settings_record::read_version(ar, static_cast<int32_t>(record_version));
    std::array<uint8_t, image_size> bytes{};
    ar.Read(bytes.data(), bytes.size());
    if (version >= 2) loaded = ar.read_u8() != 0;
    image = bytes;
}

DALITouchBT40DeviceSettings::~DALITouchBT40DeviceSettings() = default;

void DALITouchBT40DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(reserved_word);
        ar.write_u32(layout_slot_mask);
        ar.write_u8(layout_slot_count);
        ar.write_u8(startup_layout);
        ar.write_u16(pin_code);
        ar.write_u8(bt_version);
        ar.write_u8(feature_flags);
        ar.write_u8(power_up);
        ar.write_u8(power_up_destination);
        for (layout_record& r : layouts) r.Serialize(ar);
        ar.write_u8(active_layout);
        return;
    }
    const int32_t version = settings_record::read_version(ar, static_cast<int32_t>(record_version));
    // Read into a copy: a record that breaks off leaves the object as it was.
    DALITouchBT40DeviceSettings next(*this);
    next.reserved_word = ar.read_u32();
    next.layout_slot_mask = ar.read_u32();
    next.layout_slot_count = ar.read_u8();
    next.startup_layout = ar.read_u8();
    next.pin_code = ar.read_u16();
    next.bt_version = ar.read_u8();
    next.feature_flags = ar.read_u8();
    next.power_up = ar.read_u8();
    next.power_up_destination = ar.read_u8();
    for (layout_record& r : next.layouts) r.Serialize(ar);
    if (version >= 2) next.active_layout = ar.read_u8();
    *this = next;
}

std::unique_ptr<BaseDeviceSettings> DALITouchBT40DeviceSettings::clone() const
{
    return settings_record::copy_or_nothing(*this);
}

bool DALITouchBT40DeviceSettings::assign(const BaseDeviceSettings& other)
{
    return settings_record::assign_same_class(*this, other);
}

layout_record& DALITouchBT40DeviceSettings::layout_record_at(size_t slot)
{
    if (slot >= record_count) throw std::runtime_error("invalid layout index");
    return layouts[slot];
}

const layout_record& DALITouchBT40DeviceSettings::layout_record_at(size_t slot) const
{
    return const_cast<DALITouchBT40DeviceSettings*>(this)->layout_record_at(slot);
}

uint8_t& layout_byte_at(layout_record& record, size_t position)
{
    if (position >= layout_record::image_size) throw std::runtime_error("invalid layout channel index");
    return record.image[position];
}

uint8_t layout_byte_at(const layout_record& record, size_t position)
{
    return layout_byte_at(const_cast<layout_record&>(record), position);
}

void register_bt40_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    makers.add("DALITouchBT40DeviceSettings",
               [] { return std::unique_ptr<BaseDeviceSettings>(std::make_unique<DALITouchBT40DeviceSettings>()); });
    archive.add(DALITouchBT40DeviceSettings::runtime_class);
}
