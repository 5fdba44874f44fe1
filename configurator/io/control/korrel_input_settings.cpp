/*
 * Holds the settings of two DALI input devices and moves them between memory, the network file,
 * XML and a controls row. Serialize puts a version word in front of untagged bytes. The corridor
 * module's XML and CSV methods work on the same byte vectors, so a byte's index alone fixes its
 * meaning. The two hold functions near the end convert between a time byte and seconds and touch
 * no settings.
 */
#include "configurator/io/control/korrel_input_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "configurator/io/control/settings_class_registration.h"
#include "configurator/model/csv_data.h"
#include "configurator/settings/settings_record.h"
#include "platform/archive/archive.h"
#include "platform/archive/archive_object.h"

// The schema numbers equal each class's record_version, yet Serialize decides by the version word
// inside the record, so a layout change must raise record_version too.
DALI_IMPLEMENT_SERIAL(DALIZR_DeviceSettings, "DALIZR_DeviceSettings", platform::VERSIONABLE_SCHEMA | 1)
DALI_IMPLEMENT_SERIAL(DALICorridorModule_DeviceSettings, "DALICorridorModule_DeviceSettings",
                      platform::VERSIONABLE_SCHEMA | 2)

namespace {

void write_bytes(platform::CArchive& ar, const std::vector<uint8_t>& bytes)
{
    ar.write_u32(static_cast<uint32_t>(bytes.size()));
    ar.Write(bytes.data(), bytes.size());
}

std::vector<uint8_t> read_bytes(platform::CArchive& ar)
{
    std::vector<uint8_t> bytes(ar.read_count(1));
    ar.Read(bytes.data(), bytes.size());
    return bytes;
}

// The keys of parameter bytes 4..12.
constexpr const char* parameter_keys[] = {"max-level-command", "mid-level-command", "off-level-command",
                                          "max-level-flags",   "mid-level-flags",   "off-level-flags",
                                          "max-level-time",    "mid-level-time",    "button-config"};

// A whole text of decimal digits that fits 32 bits.
bool parse_u32(const char* text, uint32_t& out)
{
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*c - '0');
        // Checked after each digit, so v fits 32 bits before the next multiplication and the
        // 64-bit sum can't wrap, however long the text is.
        if (v > UINT32_MAX) return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

}  // namespace

// ---- ZR ----

DALIZR_DeviceSettings::~DALIZR_DeviceSettings() = default;

void DALIZR_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        // The loading loop below lists the fields in this same order; the bytes carry no tags, so
        // changing one list alone would shift values between fields.
        for (uint8_t b : {variant, destination_address, input_function, staircase_delay, cmd_x_value, cmd_x_flags,
                          cmd_y_value, cmd_y_flags, power_up})
            ar.write_u8(b);
        write_bytes(ar, macro_bytes);
        return;
    }
    if (ar.read_u32() > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    // The copy is taken after the base part has loaded, so the final assignment keeps that part;
    // if reading throws midway, the nine bytes and the macro of this object stay as they were.
    DALIZR_DeviceSettings next(*this);
    for (uint8_t* b : {&next.variant, &next.destination_address, &next.input_function, &next.staircase_delay,
                       &next.cmd_x_value, &next.cmd_x_flags, &next.cmd_y_value, &next.cmd_y_flags, &next.power_up})
        *b = ar.read_u8();
    next.macro_bytes = read_bytes(ar);
    *this = std::move(next);
}

std::unique_ptr<BaseDeviceSettings> DALIZR_DeviceSettings::clone() const
{
    return std::make_unique<DALIZR_DeviceSettings>(*this);
}

bool DALIZR_DeviceSettings::assign(const BaseDeviceSettings& other) { return settings_record::assign_same_class(*this, other); }

// ---- corridor module ----

DALICorridorModule_DeviceSettings::~DALICorridorModule_DeviceSettings() = default;

std::vector<uint8_t> DALICorridorModule_DeviceSettings::default_parameters()
{
    // Thirteen bytes: destinations 0..3, then the nine parameter_keys, which puts 254 in
    // max-level-command and 229 in mid-level-command.
    return {0, 0, 0, 0, 0xFE, 0xE5, 0, 0, 0, 0, 0, 0, 0};
}

void DALICorridorModule_DeviceSettings::Serialize(platform::CArchive& ar)
{
    BaseDeviceSettings::Serialize(ar);
    if (ar.IsStoring()) {
        ar.write_u32(record_version);
        write_bytes(ar, parameters);
        write_bytes(ar, power_up);
        return;
    }
    const uint32_t version = ar.read_u32();
    if (version > record_version) throw platform::CUserException(platform::file_newer_version_text_id);
    DALICorridorModule_DeviceSettings next(*this);
    next.parameters = read_bytes(ar);
    // A version 1 record ends after the parameter block; reading on would eat the bytes of
    // whatever follows. The empty vector makes export_xml leave out both pwron elements.
    next.power_up = version >= 2 ? read_bytes(ar) : std::vector<uint8_t>{};
    *this = std::move(next);
}

std::unique_ptr<BaseDeviceSettings> DALICorridorModule_DeviceSettings::clone() const
{
    return std::make_unique<DALICorridorModule_DeviceSettings>(*this);
}

bool DALICorridorModule_DeviceSettings::assign(const BaseDeviceSettings& other) { return settings_record::assign_same_class(*this, other); }

void DALICorridorModule_DeviceSettings::export_xml(pugi::xml_node node) const
{
    BaseDeviceSettings::export_xml(node);
    node.remove_child("groups");
    node.remove_child("scenes");
    if (parameters.size() > 3) {
        pugi::xml_node list = node.append_child("destinations");
        for (int i = 0; i < 4; ++i) {
            pugi::xml_node d = list.append_child("destination");
            d.append_attribute("index") = i;
            d.text() = dali_address_to_text(parameters[static_cast<size_t>(i)]).c_str();
        }
    }
    // Key k stands for byte 4 + k, so button-config (k = 8) is byte 12; a shorter block drops the
    // elements it has no byte for.
    for (size_t k = 0; k < std::size(parameter_keys); ++k)
        if (parameters.size() > 4 + k) node.append_child(parameter_keys[k]).text() = std::to_string(parameters[4 + k]).c_str();
    if (power_up.size() >= 2) {
        node.append_child("pwron-command").text() = std::to_string(power_up[0]).c_str();
        node.append_child("pwron-flags").text() = std::to_string(power_up[1]).c_str();
    }
}

bool DALICorridorModule_DeviceSettings::import_xml(pugi::xml_node node)
{
    try {
        if (!BaseDeviceSettings::import_xml(node)) return false;
        // Both blocks start at 0xFF and not from the present values: an element missing from the
        // file leaves 255 in its byte. The two members are replaced only once everything is
        // parsed.
        std::vector<uint8_t> p(13, 0xFF), up(2, 0xFF);
        if (pugi::xml_node first = node.child("destinations").child("destination"))
            for (pugi::xml_node d = first; d; d = d.next_sibling()) {
                uint32_t index = 0;
                // Only the block's own bytes: an index past it is no destination.
                if (!parse_u32(d.attribute("index").value(), index) || index >= p.size()) continue;
                p[index] = dali_address_from_text(d.text().get());
            }
        // A missing element, or one that isn't plain decimal, leaves the byte as it was; of a
        // larger number the low byte remains, so 300 gives 44.
        const auto take = [&](const char* key, uint8_t& out) {
            pugi::xml_node e = node.child(key);
            uint32_t v = 0;
            if (e && parse_u32(e.text().get(), v)) out = static_cast<uint8_t>(v & 0xFF);
        };
        for (size_t k = 0; k < std::size(parameter_keys); ++k) take(parameter_keys[k], p[4 + k]);
        take("pwron-command", up[0]);
        take("pwron-flags", up[1]);
        parameters = std::move(p);
        power_up = std::move(up);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The module has a single row: index 0 yields a record, which the caller then owns, and any other
// index leaves the pointer untouched.
bool DALICorridorModule_DeviceSettings::make_csv_data(CommonCSVData*& out, const uint32_t& index) const
{
    if (index != 0) return false;
    auto record = std::make_unique<DALIControlsData>();
    record->dali2 = 0;
    record->instance_number = 0;
    record->instance_type = 0;
    for (int32_t field : {DALIControlsData::dali2_field, DALIControlsData::instance_number_field,
                          DALIControlsData::instance_type_field})
        record->set_field_valid(field);
    // Without this flag the row still goes out, but its function values and count are not marked
    // valid here.
    if (validity.test(parameters_bit)) {
        const size_t n = std::min<size_t>(parameters.size(), record->function_values.size());
        std::copy_n(parameters.begin(), n, record->function_values.begin());
        record->counts[0] = static_cast<int32_t>(n);
        record->set_field_valid(DALIControlsData::function_values_field);
        record->set_field_valid(DALIControlsData::function_count_field);
    }
    out = record.release();
    return true;
}

// Each extended formula continues the one before: 10 gives 10 s, 11 gives 15, 20 gives 60, 21
// gives 70, 73 gives 590, 74 gives 600 and 255 gives 11460. Without the feature, 255 gives 3825 s.
int corridor_hold_seconds(uint8_t code, bool extended)
{
    if (!extended) return code * 15;
    if (code <= 10) return code;
    if (code <= 20) return (code - 8) * 5;
    if (code <= 73) return (code - 14) * 10;
    return (code - 64) * 60;
}

// Durations beyond the longest code take the longest code (255), never a
// wrapped byte that would hold the light for a moment only.
uint8_t corridor_hold_code(int d, bool extended)
{
    if (d < 0) d = 0;
    // Integer division rounds down: 44 s becomes code 2, which reads back as 30 s.
    if (!extended) return static_cast<uint8_t>(std::min(d / 15, 255));
    if (d <= 10) return static_cast<uint8_t>(d);
    // 11..14 s are below the first 5-second step: they take 15 s.
    if (d <= 60) return static_cast<uint8_t>(std::max(d - 15, 0) / 5 + 11);
    // 61..69 s give a negative numerator that truncates to 0, so they take code 21, 70 s; from 70
    // on times round down, 79 s also giving 21.
    if (d <= 600) return static_cast<uint8_t>((d - 70) / 10 + 21);
    return static_cast<uint8_t>(std::min((d - 600) / 60 + 74, 255));
}

void register_korrel_input_settings(settings_class_registry& makers, platform::archive_class_registry& archive)
{
    register_settings_class<DALIZR_DeviceSettings>(makers, archive, "DALIZR_DeviceSettings");
    register_settings_class<DALICorridorModule_DeviceSettings>(makers, archive, "DALICorridorModule_DeviceSettings");
}
