/*
 * Moves the circadian controller's settings between the object, the network archive and XML, and
 * registers both settings classes with the factory and the archive. For the older class, Serialize
 * and import_xml gather its own fields aside and copy them in last, after the base part has
 * already been read into the object. The DALI-2 class takes a copy of itself before reading and
 * puts it back on failure. The archive holds no field names, so the storing and loading halves of
 * Serialize must keep the same order.
 */
#include "configurator/pages/controllers/circadian/circadian_settings.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <charconv>
#include <string>
#include <string_view>

#include "configurator/model/dali_device.h"
#include "configurator/settings/settings_factory.h"
#include "platform/archive/archive.h"

using platform::CArchive;

// The schema number equals record_version, but Serialize decides which parts to read from the
// uint32 it stores itself.
DALI_IMPLEMENT_SERIAL(DALICircadian_DeviceSettings, "DALICircadian_DeviceSettings", platform::VERSIONABLE_SCHEMA | 4)

namespace {

// Stored before each alarm's six bytes; a higher number on loading refuses the whole record.
constexpr uint32_t alarm_version = 1;

// Accepts a text only if the number fills it: from_chars skips no leading blanks and takes no "0x"
// prefix, and the end check refuses a tail. On a tail such as "7x", out already holds 7 although
// the result is false, so callers must not use out after a failure.
template <class T>
bool parse_whole(std::string_view text, T& out, int base)
{
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return error == std::errc() && end == text.data() + text.size();
}

// The low byte of a whole unsigned decimal text; 0 otherwise.
uint8_t decimal_byte(pugi::xml_node child)
{
    // "300" is 0x12C and gives 44; "-5", an empty text or a missing child gives 0.
    unsigned long v = 0;
    return parse_whole(std::string_view(child.text().get()), v, 10) ? static_cast<uint8_t>(v & 0xFF) : uint8_t{0};
}

void append_text(pugi::xml_node node, const char* name, const std::string& text)
{
    node.append_child(name).text().set(text.c_str());
}

// Reads a count byte and that many bytes. Extra bytes are still consumed, because the next field
// would otherwise start in the middle of them; with fewer, the rest of out keeps its values.
void read_counted(CArchive& ar, uint8_t* out, size_t size)
{
    const uint8_t count = ar.read_u8();
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t b = ar.read_u8();
        if (i < size) out[i] = b;
    }
}

}  // namespace

DALICircadian_DeviceSettings::~DALICircadian_DeviceSettings() = default;

void DALICircadian_DeviceSettings::Serialize(CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        ar.write_u32(capabilities);
        // The order is the file format. The offset travels as its raw byte, so -1 is stored as 255
        // and the cast on loading restores it.
        for (uint8_t v : {total_alarms, alarms_size, daylight_saving_mode, static_cast<uint8_t>(utc_offset), data_bank,
                          macro_bank, mode, destination_address})
            ar.write_u8(v);
        for (uint16_t t : colour_temperature) ar.write_u16(t);
        ar.write_u32(static_cast<uint32_t>(alarms.size()));
        for (const alarm_record& a : alarms) {
            ar.write_u32(alarm_version);
            for (uint8_t b : a) ar.write_u8(b);
        }
        ar.write_u8(scenes_bank);
        ar.write_u8(static_cast<uint8_t>(scene_flags.size()));
        for (uint8_t f : scene_flags) ar.write_u8(f);
        for (uint8_t b : brightness) ar.write_u8(b);
        ar.write_u8(static_cast<uint8_t>(scene_times.size()));
        for (uint8_t t : scene_times) ar.write_u8(t);
        return;
    }
    const uint32_t version = ar.read_u32();
    // Only newer records are refused; older ones load with fewer parts.
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // A record that ends early changes nothing.
    DALICircadian_DeviceSettings read(*this);
    read.capabilities = ar.read_u32();
    read.total_alarms = ar.read_u8();
    read.alarms_size = ar.read_u8();
    read.daylight_saving_mode = ar.read_u8();
    read.utc_offset = static_cast<int8_t>(ar.read_u8());
    read.data_bank = ar.read_u8();
    read.macro_bank = ar.read_u8();
    read.mode = ar.read_u8();
    read.destination_address = ar.read_u8();
    for (uint16_t& t : read.colour_temperature) t = ar.read_u16();
    // 4 + 6 is the stored size of one alarm: its uint32 version and six bytes.
    const uint32_t count = ar.read_count(4 + 6);
    // The working copy began with this object's alarms, which the loaded ones must replace, not
    // extend.
    read.alarms.clear();
    for (uint32_t i = 0; i < count; ++i) {
        if (ar.read_u32() > alarm_version) throw platform::CUserException(platform::file_newer_version_text_id);
        alarm_record a{};
        for (uint8_t& b : a) b = ar.read_u8();
        read.alarms.push_back(a);
    }
    // Parts were appended version by version. What an older record lacks keeps the value the
    // object had before loading.
    if (version >= 2) {
        read.scenes_bank = ar.read_u8();
        read_counted(ar, read.scene_flags.data(), read.scene_flags.size());
    }
    if (version >= 3)
        for (uint8_t& b : read.brightness) b = ar.read_u8();
    if (version >= 4) read_counted(ar, read.scene_times.data(), read.scene_times.size());
    *this = read;
}

std::unique_ptr<BaseDeviceSettings> DALICircadian_DeviceSettings::clone() const
{
    return std::make_unique<DALICircadian_DeviceSettings>(*this);
}

bool DALICircadian_DeviceSettings::assign(const BaseDeviceSettings& other)
{
    // The cast fails for settings of another class, and the object then stays unchanged.
    const auto* from = dynamic_cast<const DALICircadian_DeviceSettings*>(&other);
    if (!from) return false;
    if (from != this) *this = *from;
    return true;
}

void DALICircadian_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    node.remove_child("groups");
    node.remove_child("scenes");
    // Lower-case hexadecimal without a prefix: 0xA800 becomes "a800".
    append_text(node, "capabilities", fmt::format("{:x}", capabilities));
    // The offset is written as an unsigned byte, so -2 appears as "254"; import_xml casts it back
    // to -2.
    for (const auto& [name, value] : {std::pair{"total-alarms", total_alarms}, std::pair{"alarms-size", alarms_size},
                                      std::pair{"daylight-saving-mode", daylight_saving_mode},
                                      std::pair{"utc-offset", static_cast<uint8_t>(utc_offset)},
                                      std::pair{"data-bank", data_bank}, std::pair{"macro-bank", macro_bank},
                                      std::pair{"mode", mode}})
        append_text(node, name, std::to_string(value));
    append_text(node, "destination-address", dali_address_to_text(destination_address));
    pugi::xml_node table = node.append_child("circadian-table");
    for (unsigned i = 0; i < 24; ++i) {
        pugi::xml_node item = table.append_child("item");
        // Hexadecimal, unlike the scene values below: 4000 is written as "FA0", and import_xml
        // parses it in base 16.
        item.text().set(fmt::format("{:X}", colour_temperature[i]).c_str());
        item.append_attribute("index") = i;
        pugi::xml_node b = table.append_child("brightness");
        b.text().set(fmt::format("{:X}", brightness[i]).c_str());
        b.append_attribute("index") = i;
    }
    // This one bit decides for bank, flags and times together. Without these nodes an import falls
    // back to bank 6 and zeros.
    if (!valid(circadian_valid::scenes)) return;
    append_text(node, "scenes-bank", std::to_string(scenes_bank));
    pugi::xml_node scenes = node.append_child("scenes-settings");
    for (unsigned s = 0; s < 16; ++s) {
        pugi::xml_node scene = scenes.append_child("scene");
        scene.text().set(std::to_string(scene_flags[s]).c_str());
        scene.append_attribute("index") = s;
        pugi::xml_node time = scenes.append_child("time");
        time.text().set(std::to_string(scene_times[s]).c_str());
        time.append_attribute("index") = s;
    }
}

// Takes back less than export_xml writes: capabilities, the alarm counts, the data bank and the
// macro bank are not read here. False means the base import refused or an exception was caught.
bool DALICircadian_DeviceSettings::import_xml(pugi::xml_node node)
{
    try {
        if (!BaseDeviceSettings::import_xml(node)) return false;
        const uint8_t dst = decimal_byte(node.child("daylight-saving-mode"));
        const auto utc = static_cast<int8_t>(decimal_byte(node.child("utc-offset")));
        const uint8_t m = decimal_byte(node.child("mode"));
        // Stored as the parser gives it (group 3 0x87, "B" 0xFF): the page shows
        // it and its Write sends the shown byte with bit 0 cleared.
        const uint8_t destination = dali_address_from_text(node.child("destination-address").text().get());
        std::array<uint16_t, 24> ct{};
        std::array<uint8_t, 24> level;
        // An hour without a usable brightness entry ends as 255, one without a colour temperature
        // as 0.
        level.fill(255);
        for (pugi::xml_node c : node.child("circadian-table").children()) {
            unsigned index = 0;
            // Entries without a whole index from 0 to 23 are skipped; when an index repeats, the
            // last usable entry counts.
            if (!parse_whole(std::string_view(c.attribute("index").value()), index, 10) || index >= 24) continue;
            unsigned value = 0;
            if (!parse_whole(std::string_view(c.text().get()), value, 16)) continue;
            // Values too large for the field are dropped, not cut: "10000" leaves the hour at 0.
            if (std::string_view(c.name()) == "item" && value <= 0xFFFF) ct[index] = static_cast<uint16_t>(value);
            if (std::string_view(c.name()) == "brightness" && value < 256) level[index] = static_cast<uint8_t>(value);
        }
        unsigned bank = 6;
        // Sets 6 again because a failed parse may already have changed bank.
        if (!parse_whole(std::string_view(node.child("scenes-bank").text().get()), bank, 10)) bank = 6;
        std::array<uint8_t, 16> flags{}, times{};
        for (pugi::xml_node c : node.child("scenes-settings").children()) {
            unsigned index = 0, value = 0;
            if (!parse_whole(std::string_view(c.attribute("index").value()), index, 10) || index >= 16) continue;
            if (!parse_whole(std::string_view(c.text().get()), value, 10)) continue;
            // Scene values keep their low byte instead of being dropped: 257 becomes 1.
            if (std::string_view(c.name()) == "scene") flags[index] = static_cast<uint8_t>(value & 0xFF);
            if (std::string_view(c.name()) == "time") times[index] = static_cast<uint8_t>(value & 0xFF);
        }
        // Assigned only once all parsing is done, so an exception above leaves these fields as
        // they were.
        daylight_saving_mode = dst;
        utc_offset = utc;
        mode = m;
        destination_address = destination;
        colour_temperature = ct;
        brightness = level;
        scenes_bank = static_cast<uint8_t>(bank & 0xFF);
        scene_flags = flags;
        scene_times = times;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void init_circadian_offline_defaults(CDALIDevice& device)
{
    // Also yields null when the device has no settings, so such a device is left alone.
    auto* s = dynamic_cast<DALICircadian_DeviceSettings*>(device.settings.get());
    if (!s) return;
    // Contains clock_capability (0x0800) and banks_capability (0x8000).
    s->capabilities = 0xA800;
    s->daylight_saving_mode = 0;
    s->utc_offset = 0;
    s->colour_temperature.fill(0);
    s->brightness.fill(255);
    s->scenes_bank = 6;
    s->scene_flags.fill(0);
    s->scene_times.fill(0);
    // 0x01 + 0x02 + 0x10 + 0x20 + 0x40: base, capabilities, time zone, table and scenes. Clock and
    // scene times stay out, although the times were set to 0 above.
    s->set_valid_flags(0x73);
}

void register_circadian_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    // Each name must equal the one given to DALI_IMPLEMENT_SERIAL for its class.
    makers.add("DALICircadian_DeviceSettings", [] { return std::make_unique<DALICircadian_DeviceSettings>(); });
    archive.add(DALICircadian_DeviceSettings::runtime_class);
    makers.add("DALICircadian_DeviceSettings_2", [] { return std::make_unique<DALICircadian_DeviceSettings_2>(); });
    archive.add(DALICircadian_DeviceSettings_2::runtime_class);
}

DALI_IMPLEMENT_SERIAL(DALICircadian_DeviceSettings_2, "DALICircadian_DeviceSettings_2", platform::VERSIONABLE_SCHEMA | 1)

void DALICircadian_DeviceSettings_2::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        BaseDALI2Gear_DeviceSettings::Serialize(ar);
        ar.write_u32(record_version);
        return;
    }
    // The base class reads straight into this object, so a failure there or at the version check
    // needs this copy to undo it.
    const DALICircadian_DeviceSettings_2 saved(*this);
    try {
        BaseDALI2Gear_DeviceSettings::Serialize(ar);
        if (ar.read_u32() > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    } catch (...) {
        *this = saved;
        // Rethrows the same exception, so the caller still learns why loading failed.
        throw;
    }
}

std::unique_ptr<BaseDeviceSettings> DALICircadian_DeviceSettings_2::clone() const
{
    return std::make_unique<DALICircadian_DeviceSettings_2>(*this);
}

bool DALICircadian_DeviceSettings_2::assign(const BaseDeviceSettings& other)
{
    const auto* same = dynamic_cast<const DALICircadian_DeviceSettings_2*>(&other);
    if (!same) return false;
    if (same != this) *this = *same;
    return true;
}
