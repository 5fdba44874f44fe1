/*
 * Saves and loads the settings of a bus interface as a versioned archive record, and copies them
 * through the base class interface. Storing writes the newest layout; loading also accepts older,
 * shorter ones. The order of reads must mirror the order of writes, since the fields carry no
 * tags.
 */
#include "configurator/settings/bus_settings.h"

DALI_IMPLEMENT_SERIAL(DALIBusSettings, "DALIBusSettings", 4)

void DALIBusSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_string(vendor_name);
        ar.write_string(interface_name);
        ar.write_u32(static_cast<uint32_t>(interface_model));
        ar.write_u8(has_flash ? 1 : 0);
        ar.write_u32(flash_size);
        // No element count is stored, so resizing either description array changes the record
        // layout and needs a new version.
        for (uint8_t b : flash_description_bytes) ar.write_u8(b);
        for (uint16_t w : flash_description_words) ar.write_u16(w);
        ar.write_u8(flash_usable ? 1 : 0);
        parameters.Serialize(ar);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read into a copy, so that a truncated record changes nothing.
    DALIBusSettings in(*this);
    // Fields an older record lacks keep the object's current values, because the copy started from
    // them: a version 2 record stops after the description words, leaving flash_usable and
    // parameters as they were.
    in.vendor_name = ar.read_string();
    in.interface_name = ar.read_string();
    in.interface_model = static_cast<int32_t>(ar.read_u32());
    if (version >= 2) {
        in.has_flash = ar.read_u8() ? 1 : 0;
        in.flash_size = ar.read_u32();
        for (uint8_t& b : in.flash_description_bytes) b = ar.read_u8();
        for (uint16_t& w : in.flash_description_words) w = ar.read_u16();
        if (version == 2) in.validity.reset(3);  // no flash_usable: the flash is not known
    }
    if (version >= 3) in.flash_usable = ar.read_u8() ? 1 : 0;
    if (version >= 4) in.parameters.Serialize(ar);
    vendor_name = std::move(in.vendor_name);
    interface_name = std::move(in.interface_name);
    interface_model = in.interface_model;
    has_flash = in.has_flash;
    flash_size = in.flash_size;
    flash_description_bytes = in.flash_description_bytes;
    flash_description_words = in.flash_description_words;
    flash_usable = in.flash_usable;
    parameters = in.parameters;
    // Repeated on the object itself because validity is not among the members taken over from the
    // copy.
    if (version == 2) validity.reset(3);
}

std::unique_ptr<BaseDeviceSettings> DALIBusSettings::clone() const { return std::make_unique<DALIBusSettings>(*this); }

// Returns false and changes nothing when other is not a DALIBusSettings.
bool DALIBusSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DALIBusSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

void register_bus_io_archive_classes(platform::archive_class_registry& registry)
{
    registry.add(DALIBusSettings::runtime_class);
}
