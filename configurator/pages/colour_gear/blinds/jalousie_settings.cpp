/*
 * Moves the blinds controller's groups and scene rules between memory and three outer forms: the
 * archive record, the raw cells of the bank and a CSV record. Serialize handles the archive in
 * both directions, while table_bytes and entries_from_bytes are each other's inverse for the bank
 * cells. The groups leave through get_groups and make_csv_data only once their validity bit is
 * set, which set_groups does. The registration function at the end makes the class known by name
 * to the settings factory, the archive and the settings families.
 */
#include "configurator/pages/colour_gear/blinds/jalousie_settings.h"

#include "configurator/adapters/settings_adapter.h"
#include "configurator/model/csv_data.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

using platform::CArchive;

DALI_IMPLEMENT_SERIAL(DALIJalousie_DeviceSettings, "DALIJalousie_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t entry_version = 1;
}

void DALIJalousie_DeviceSettings::Serialize(CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u16(groups);
        ar.write_u32(static_cast<uint32_t>(commands.size()));
        for (const jalousie_command_entry& e : commands) {
            ar.write_u32(entry_version);
            ar.write_u8(e.flags);
            ar.write_u8(e.reserved);
            ar.write_u8(e.command);
            ar.write_u16(e.travel_time);
        }
        return;
    }
    if (ar.read_u32() > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    const uint16_t read_groups = ar.read_u16();
    const uint32_t count = ar.read_u32();
    // Checked before the vector is sized, so a corrupt count cannot trigger a huge allocation.
    if (count > max_entries)
        throw platform::CArchiveException(platform::CArchiveException::badIndex, "blinds rule table longer than 63");
    // Rules are read into a local vector and the groups into a local value. If a later entry
    // throws, this object's own groups and commands keep their old content, though the base part
    // has been through its Serialize by then.
    std::vector<jalousie_command_entry> read(count);
    for (jalousie_command_entry& e : read) {
        if (ar.read_u32() > entry_version) throw platform::CUserException(platform::file_newer_version_text_id);
        e.flags = ar.read_u8();
        e.reserved = ar.read_u8();
        e.command = ar.read_u8();
        e.travel_time = ar.read_u16();
    }
    groups = read_groups;
    commands = std::move(read);
}

std::unique_ptr<BaseDeviceSettings> DALIJalousie_DeviceSettings::clone() const
{
    return std::make_unique<DALIJalousie_DeviceSettings>(*this);
}

// Another settings class gives false and leaves this object untouched. A match copies everything,
// base part included.
bool DALIJalousie_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    const auto* source = dynamic_cast<const DALIJalousie_DeviceSettings*>(&other);
    if (!source) return false;
    if (source != this) *this = *source;
    return true;
}

bool DALIJalousie_DeviceSettings::get_groups(uint32_t& mask) const
{
    if (!validity.test(groups_bit)) return false;
    mask = groups;
    return true;
}

void DALIJalousie_DeviceSettings::set_groups(uint32_t mask)
{
    // DALI has 16 groups, so higher mask bits are dropped: 0x10003 is stored as 0x0003.
    groups = static_cast<uint16_t>(mask);
    validity.set(groups_bit);
}

std::vector<uint8_t> DALIJalousie_DeviceSettings::table_bytes() const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(commands.size() * 5);
    for (const jalousie_command_entry& e : commands) {
        bytes.push_back(e.flags);
        bytes.push_back(e.reserved);
        bytes.push_back(e.command);
        // Low byte first: 300 tenths (30 s) is 0x012C and goes out as 0x2C, 0x01.
        bytes.push_back(static_cast<uint8_t>(e.travel_time & 0xFF));
        bytes.push_back(static_cast<uint8_t>(e.travel_time >> 8));
    }
    return bytes;
}

std::vector<jalousie_command_entry> DALIJalousie_DeviceSettings::entries_from_bytes(const std::vector<uint8_t>& bytes)
{
    std::vector<jalousie_command_entry> entries;
    // A trailing partial rule is ignored: 13 bytes give two rules and the last three are dropped.
    for (size_t at = 0; at + 5 <= bytes.size() && entries.size() < max_entries; at += 5)
        entries.push_back({bytes[at], bytes[at + 1], bytes[at + 2],
                           static_cast<uint16_t>(bytes[at + 3] | bytes[at + 4] << 8)});
    return entries;
}

bool DALIJalousie_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& kind) const
{
    // The slot is filled whatever it held: a record there belongs to the caller.
    if (kind != 0) return false;
    try {
        // The unique_ptr owns the record until release, so an exception frees it and leaves out
        // unchanged. With unknown groups the call still succeeds, but the groups field stays
        // unmarked.
        auto record = std::make_unique<DALIGearsData>();
        if (validity.test(groups_bit)) {
            record->groups = groups;
            record->set_field_valid(DALIGearsData::groups_field);
        }
        out = record.release();
        return true;
    } catch (...) {
        return false;
    }
}

void register_jalousie_settings(settings_class_registry& settings, platform::archive_class_registry& archive)
{
    settings.add("DALIJalousie_DeviceSettings", [] { return std::make_unique<DALIJalousie_DeviceSettings>(); });
    archive.add(DALIJalousie_DeviceSettings::runtime_class);
    settings_family family = family_of<DALIJalousie_DeviceSettings>();
    family.dali1_fields = [](BaseDeviceSettings& s) {
        dali1_settings_fields f;
        // Points into the settings object itself, so it must not outlive it. Writing through it
        // does not set groups_bit as set_groups does.
        f.groups = &static_cast<DALIJalousie_DeviceSettings&>(s).groups;
        return f;
    };
    settings_families().add("DALIJalousie_DeviceSettings", std::move(family));
}
