/*
 * Stores and loads the gateway's settings in the network file and copies them between settings
 * objects. Serialize serves both directions, and the record has no field tags, so its reads must
 * follow its writes in order and width. Loading gathers the gateway's part in locals and assigns
 * the members after the last read. The base class handles the bus part first, so that part has
 * already been read when the gateway's part fails.
 */
#include "configurator/io/control/ulvo_settings.h"

#include "platform/archive/archive.h"

DALI_IMPLEMENT_SERIAL(Ulvo_device_Settings, "Ulvo_device_Settings", 2)

namespace {

// Smallest record sizes, for bounding the counts by the bytes left.
constexpr size_t min_sensor_bytes = 4 + 4 * 3 + 8 + 4 * 2 + 4 * 3;
// Id 4, enabled 1, and 4 each for the length of an empty name and the two list counts: 17 bytes,
// so no more than 5 rules fit in 100 bytes. A figure larger than the smallest real record would
// get valid files refused.
constexpr size_t min_rule_bytes = 4 + 1 + 4 + 4 + 4;
constexpr size_t min_source_bytes = 4 + 4 + 4;
constexpr size_t min_target_bytes = 4 + 4;

// The length counts bytes, not characters: "°C" in UTF-8 is written as 3 and its 3 bytes. An empty
// string still takes 4 bytes, which the minimum sizes above rely on.
void write_text(platform::CArchive& ar, const std::string& s)
{
    ar.write_u32(static_cast<uint32_t>(s.size()));
    ar.Write(s.data(), s.size());
}

std::string read_text(platform::CArchive& ar)
{
    // A length is bounded like a list count, at one byte per element, before the string of that
    // size is allocated.
    const uint32_t n = ar.read_count(1);
    std::string s(n, '\0');
    if (n) ar.Read(s.data(), n);
    return s;
}

}  // namespace

void Ulvo_device_Settings::Serialize(platform::CArchive& ar)
{
    DALIBusSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(ulvo_record_version);
        // No count precedes these entries: the array's size of 4 is part of the file format.
        for (const ulvo_polling_entry& p : polling) {
            ar.write_i32(p.delay_between_queries);
            ar.write_u8(p.query_status ? 1 : 0);
            ar.write_u8(p.query_actual_level ? 1 : 0);
        }
        ar.write_u32(static_cast<uint32_t>(sensors.size()));
        for (const ulvo_sensor& s : sensors) {
            ar.write_i32(s.id);
            write_text(ar, s.name);
            write_text(ar, s.unit);
            write_text(ar, s.type);
            ar.write_f64(s.value);
            write_text(ar, s.timestamp);
            write_text(ar, s.address_type);
            ar.write_i32(s.line);
            ar.write_i32(s.address);
            ar.write_i32(s.instance_number);
        }
        ar.write_u32(static_cast<uint32_t>(trigger_actions.size()));
        for (const trigger_action& r : trigger_actions) {
            ar.write_i32(r.id);
            ar.write_u8(r.enabled ? 1 : 0);
            write_text(ar, r.name);
            ar.write_u32(static_cast<uint32_t>(r.sources.size()));
            for (const auto& s : r.sources) {
                write_text(ar, s.type);
                ar.write_i32(s.address);
                ar.write_i32(s.line);
            }
            ar.write_u32(static_cast<uint32_t>(r.targets.size()));
            for (const auto& t : r.targets) {
                write_text(ar, t.type);
                ar.write_i32(t.id);
            }
        }
        return;
    }
    const uint32_t version = ar.read_u32();
    // The record carries no total length to skip by, so unknown fields of a newer version would
    // shift everything read after them.
    if (version > ulvo_record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // Read into copies: a broken record changes nothing.
    std::array<ulvo_polling_entry, 4> next_polling{};
    for (ulvo_polling_entry& p : next_polling) {
        p.delay_between_queries = ar.read_i32();
        p.query_status = ar.read_u8() != 0;
        p.query_actual_level = ar.read_u8() != 0;
    }
    std::vector<ulvo_sensor> next_sensors(ar.read_count(min_sensor_bytes));
    for (ulvo_sensor& s : next_sensors) {
        s.id = ar.read_i32();
        s.name = read_text(ar);
        s.unit = read_text(ar);
        s.type = read_text(ar);
        s.value = ar.read_f64();
        s.timestamp = read_text(ar);
        s.address_type = read_text(ar);
        s.line = ar.read_i32();
        s.address = ar.read_i32();
        s.instance_number = ar.read_i32();
    }
    // Starts from the rules held now because a version 1 record has none: the assignment at the
    // end would otherwise wipe them.
    std::vector<trigger_action> next_rules = trigger_actions;
    if (version >= 2) {
        next_rules.assign(ar.read_count(min_rule_bytes), {});
        for (trigger_action& r : next_rules) {
            r.id = ar.read_i32();
            r.enabled = ar.read_u8() != 0;
            r.name = read_text(ar);
            r.sources.resize(ar.read_count(min_source_bytes));
            for (auto& s : r.sources) {
                s.type = read_text(ar);
                s.address = ar.read_i32();
                s.line = ar.read_i32();
            }
            r.targets.resize(ar.read_count(min_target_bytes));
            for (auto& t : r.targets) {
                t.type = read_text(ar);
                t.id = ar.read_i32();
            }
        }
    }
    polling = next_polling;
    sensors = std::move(next_sensors);
    trigger_actions = std::move(next_rules);
}

std::unique_ptr<BaseDeviceSettings> Ulvo_device_Settings::clone() const
{
    return std::make_unique<Ulvo_device_Settings>(*this);
}

bool Ulvo_device_Settings::assign(const BaseDeviceSettings& other)
{
    if (const auto* same = dynamic_cast<const Ulvo_device_Settings*>(&other)) {
        // The defaulted assignment takes read_trigger_action_ids along too, so a copy can still
        // tell which rules were removed since the last read.
        if (same != this) *this = *same;
        return true;
    }
    return DALIBusSettings::assign(other);
}

void register_ulvo_archive_classes(platform::archive_class_registry& registry)
{
    registry.add(Ulvo_device_Settings::runtime_class);
}
